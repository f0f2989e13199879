#include "roster/roster_text.h"

#include <cstdint>
#include <cstdio>

#include "store/rules.h"
#include "text/cp437.h"

namespace roster::encoding {
namespace {

// Decodes one UTF-8 sequence at s[i]; advances i. Returns false for an
// invalid sequence (overlong forms, surrogates and values above U+10FFFF
// included).
bool decode(std::string_view s, std::size_t& i, char32_t& c) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b0 = byte(i);
  int more = 0;
  char32_t min = 0;
  if (b0 < 0x80) {
    c = b0;
    ++i;
    return true;
  }
  if ((b0 & 0xE0) == 0xC0) {
    c = b0 & 0x1F;
    more = 1;
    min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    c = b0 & 0x0F;
    more = 2;
    min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    c = b0 & 0x07;
    more = 3;
    min = 0x10000;
  } else {
    return false;
  }
  if (i + static_cast<std::size_t>(more) >= s.size()) return false;
  for (int k = 1; k <= more; ++k) {
    unsigned char b = byte(i + static_cast<std::size_t>(k));
    if ((b & 0xC0) != 0x80) return false;
    c = (c << 6) | (b & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
  i += static_cast<std::size_t>(more) + 1;
  return true;
}

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

}  // namespace

const std::vector<Fallback>& fallbacks() {
  static const std::vector<Fallback> table = {
      {U'\u2018', '\''},  // left single quotation mark
      {U'\u2019', '\''},  // right single quotation mark (typographic apostrophe)
      {U'\u201A', '\''},  // single low-9 quotation mark
      {U'\u201B', '\''},  // single high-reversed-9 quotation mark
      {U'\u2032', '\''},  // prime
      {U'\u201C', '"'},   // left double quotation mark
      {U'\u201D', '"'},   // right double quotation mark
      {U'\u201E', '"'},   // double low-9 quotation mark
      {U'\u201F', '"'},   // double high-reversed-9 quotation mark
      {U'\u2033', '"'},   // double prime
      {U'\u2010', '-'},   // hyphen
      {U'\u2011', '-'},   // non-breaking hyphen
      {U'\u2012', '-'},   // figure dash
      {U'\u2013', '-'},   // en dash
      {U'\u2014', '-'},   // em dash
      {U'\u2015', '-'},   // horizontal bar
      {U'\u2212', '-'},   // minus sign
  };
  return table;
}

std::string code_point_name(char32_t c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
  return buf;
}

void append_utf8(std::string& out, char32_t c) {
  auto put = [&](unsigned v) { out.push_back(static_cast<char>(v)); };
  if (c < 0x80) {
    put(c);
  } else if (c < 0x800) {
    put(0xC0 | (c >> 6));
    put(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    put(0xE0 | (c >> 12));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  } else {
    put(0xF0 | (c >> 18));
    put(0x80 | ((c >> 12) & 0x3F));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  }
}

bool to_cp437(std::string_view utf8, Converted& out, std::string& error) {
  out = {};
  out.bytes.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    std::size_t at = i;
    char32_t c = 0;
    if (!decode(utf8, i, c)) {
      error = "invalid UTF-8 at byte " + std::to_string(at + 1) + " of the field";
      return false;
    }
    if (c < 0x80 && !is_control(c)) {
      out.bytes.push_back(static_cast<char>(c));
      continue;
    }
    if (is_control(c)) {
      error = "control character " + code_point_name(c) + " cannot be stored";
      return false;
    }
    int b = text::unicode_to_cp437(c);
    // Code page 437 shows glyphs for the bytes below 0x20 and 0x7F as well,
    // but those bytes are control characters to a printer (a form feed, an
    // escape): they are not stored.
    if (b >= 0 && b <= 0xFF && !store::rules::storable(static_cast<unsigned char>(b))) {
      std::string shown;
      append_utf8(shown, c);
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned>(b));
      error = "character " + shown + " (" + code_point_name(c) + ") is the control byte " + hex +
              " in code page 437 and cannot be stored";
      return false;
    }
    if (b > 0 && b <= 0xFF) {
      out.bytes.push_back(static_cast<char>(static_cast<unsigned char>(b)));
      continue;
    }
    bool found = false;
    for (const Fallback& f : fallbacks()) {
      if (f.from == c) {
        out.bytes.push_back(f.to);
        out.replaced.push_back(c);
        found = true;
        break;
      }
    }
    if (!found) {
      std::string shown;
      append_utf8(shown, c);
      error = "character " + shown + " (" + code_point_name(c) + ") is not in code page 437";
      return false;
    }
  }
  return true;
}

std::string to_utf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (char ch : cp437) {
    auto b = static_cast<std::uint8_t>(ch);
    if (b >= 0x20 && b < 0x7F) {
      out.push_back(ch);
      continue;
    }
    append_utf8(out, text::cp437_to_unicode(b));
  }
  return out;
}

}  // namespace roster::encoding
