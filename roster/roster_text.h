#pragma once
// Text between the roster's CSV files (UTF-8) and the record fields (one
// code page 437 byte per character).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace roster::encoding {

// A character that code page 437 lacks, written as its stated fallback.
struct Fallback {
  char32_t from;
  char to;
};

// The stated fallbacks: typographic apostrophes and primes to "'",
// typographic quotes to '"', hyphens, dashes and the minus sign to "-".
const std::vector<Fallback>& fallbacks();

struct Converted {
  std::string bytes;               // code page 437, one byte per character
  std::vector<char32_t> replaced;  // characters written as their fallback, in order
};

// Converts UTF-8 text to code page 437. Returns false and sets error (a
// sentence naming the character, e.g. "character U+4E2D is not in code page
// 437") for invalid UTF-8, a control character, a character whose code page
// 437 byte is a control byte (the glyphs of 0x01-0x1F and 0x7F, such as the
// form feed's female sign), or a character that neither code page 437 nor a
// fallback can hold.
bool to_cp437(std::string_view utf8, Converted& out, std::string& error);

// Code page 437 bytes to UTF-8.
std::string to_utf8(std::string_view cp437);

// "U+2019".
std::string code_point_name(char32_t c);

// Appends c as UTF-8.
void append_utf8(std::string& out, char32_t c);

}  // namespace roster::encoding
