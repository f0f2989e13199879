#pragma once
// Code page 437: the character set of the screen model, printed output and
// typed characters. One 256-entry table maps each byte to the Unicode
// character a terminal draws for it, the PC glyphs of 0x01-0x1F and 0x7F
// included (0x00 draws as a blank).

#include <cstdint>
#include <string>
#include <string_view>

namespace text {

// The Unicode character drawn for a code page 437 byte.
char32_t cp437_to_unicode(std::uint8_t byte);

// The code page 437 byte for a Unicode character, -1 when it has none.
// ASCII maps to itself (controls included); the glyphs of 0x01-0x1F and 0x7F
// map to their bytes as well, and a few look-alike characters (Greek small
// beta, micro, ohm...) to the byte that shows them.
int unicode_to_cp437(char32_t c);

// Decodes one UTF-8 character from the front of `in`. Returns its code point
// and sets `used` to the bytes it took (at least 1). A malformed or cut short
// sequence gives U+FFFD and takes one byte.
char32_t utf8_decode(std::string_view in, std::size_t& used);

// UTF-8 encoding of one character.
std::string utf8_encode(char32_t c);

// True when code page 437 text shows nothing where it is drawn: it holds
// only blanks, no-break spaces (0xFF) and NULs (which draw as blanks), or
// nothing at all. A field that must not be blank is blank then.
bool blank_cp437(std::string_view bytes);

// Whole strings. A character without a code page 437 byte becomes
// `replacement`.
std::string utf8_to_cp437(std::string_view utf8, char replacement = '?');
std::string cp437_to_utf8(std::string_view bytes);

}  // namespace text
