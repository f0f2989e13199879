/*
 * Decodes the input one character at a time, copying its bytes unchanged or writing a hex escape
 * in their place.
 */
#include "text/escaped.h"

#include <cstdio>

#include "text/cp437.h"

namespace text {
namespace {

bool needs_escape(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x2028 || c == 0x2029;
}

void append_hex(std::string& out, const char* format, unsigned value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, format, value);
  out += buf;
}

}  // namespace

std::string escaped(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    std::size_t used = 0;
    const char32_t c = utf8_decode(utf8.substr(i), used);
    const std::string_view raw = utf8.substr(i, used);
    // A malformed sequence decodes as U+FFFD from one byte; a true U+FFFD
    // takes three.
    if (c == 0xFFFD && used == 1) {
      // Without the cast, byte 0xC3 could sign-extend and print as \xffffffc3.
      append_hex(out, "\\x%02x", static_cast<unsigned char>(raw[0]));
    } else if (needs_escape(c)) {
      append_hex(out, c < 0x80 ? "\\x%02x" : "\\u%04x", static_cast<unsigned>(c));
    } else {
      out += raw;
    }
    // At least 1 even after a malformed byte, so the loop ends.
    i += used;
  }
  return out;
}

}  // namespace text
