#include "text/cp437.h"

#include <algorithm>
#include <array>
#include <vector>

namespace text {
namespace {

// clang-format off
constexpr std::array<char32_t, 256> kTable = {
  // 0x00-0x1F: the PC glyphs of the control bytes (NUL draws blank)
  U' ',    U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
  U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
  U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
  U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
  // 0x20-0x7F: ASCII, 0x7F the house
  U' ', U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
  U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
  U'@', U'A', U'B', U'C', U'D', U'E', U'F', U'G', U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
  U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W', U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
  U'`', U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
  U'p', U'q', U'r', U's', U't', U'u', U'v', U'w', U'x', U'y', U'z', U'{', U'|', U'}', U'~', U'\u2302',
  // 0x80-0xAF: accented letters, currency, punctuation
  U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',
  U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',
  U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',
  U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',
  U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',
  U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',
  // 0xB0-0xDF: shades, box drawing, blocks
  U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',
  U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
  U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',
  U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
  U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
  U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
  // 0xE0-0xFF: Greek and mathematics
  U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',
  U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',
  U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',
  U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0',
};

// Other code points that show the same PC glyph.
struct Alias { char32_t c; std::uint8_t byte; };
constexpr Alias kAliases[] = {
  { U'\u03B2', 0xE1 },  // Greek small beta for the sharp s
  { U'\u03BC', 0xE6 },  // Greek small mu for the micro sign
  { U'\u2126', 0xEA },  // ohm sign
  { U'\u2205', 0xED },  // empty set
  { U'\u03D5', 0xED },  // phi symbol
  { U'\u2208', 0xEE },  // element of
  { U'\u2211', 0xE4 },  // n-ary summation
  { U'\u25AA', 0xFE },  // small black square
};
// clang-format on

}  // namespace

char32_t cp437_to_unicode(std::uint8_t byte) { return kTable[byte]; }

int unicode_to_cp437(char32_t c) {
  if (c < 0x80) return static_cast<int>(c);
  // Every code point beyond ASCII that has a byte, in code point order (the
  // first byte of the table for a code point it holds twice, then the
  // aliases), built once: screens convert their texts at every drawing.
  struct Entry {
    char32_t c;
    int byte;
    bool operator<(const Entry& o) const { return c < o.c; }
  };
  static const std::vector<Entry> sorted = [] {
    std::vector<Entry> v;
    for (int b = 0; b < 256; ++b)
      if ((b < 0x20 || b >= 0x7F) && kTable[static_cast<std::size_t>(b)] >= 0x80)
        v.push_back({kTable[static_cast<std::size_t>(b)], b});
    for (const Alias& a : kAliases) v.push_back({a.c, a.byte});
    std::stable_sort(v.begin(), v.end());
    return v;
  }();
  // Every code point up to the highest of them, by index: the byte, or -1.
  static const std::vector<std::int16_t> direct = [] {
    std::vector<std::int16_t> d(static_cast<std::size_t>(sorted.back().c) + 1, -1);
    for (auto e = sorted.rbegin(); e != sorted.rend(); ++e)  // the first entry for a code point wins
      d[static_cast<std::size_t>(e->c)] = static_cast<std::int16_t>(e->byte);
    return d;
  }();
  return c < direct.size() ? direct[static_cast<std::size_t>(c)] : -1;
}

char32_t utf8_decode(std::string_view in, std::size_t& used) {
  used = 1;
  if (in.empty()) return U'\uFFFD';
  const auto b0 = static_cast<unsigned char>(in[0]);
  if (b0 < 0x80) return b0;
  std::size_t len = 0;
  char32_t c = 0;
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, c = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, c = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, c = b0 & 0x07, min = 0x10000;
  } else {
    return U'\uFFFD';
  }
  if (in.size() < len) return U'\uFFFD';
  for (std::size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(in[i]);
    if ((b & 0xC0) != 0x80) return U'\uFFFD';
    c = (c << 6) | (b & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return U'\uFFFD';
  used = len;
  return c;
}

std::string utf8_encode(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

std::string utf8_to_cp437(std::string_view utf8, char replacement) {
  std::string out;
  out.reserve(utf8.size());
  while (!utf8.empty()) {
    std::size_t used = 0;
    const char32_t c = utf8_decode(utf8, used);
    utf8.remove_prefix(used);
    const int b = unicode_to_cp437(c);
    out += b < 0 ? replacement : static_cast<char>(b);
  }
  return out;
}

std::string cp437_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) out += utf8_encode(cp437_to_unicode(static_cast<std::uint8_t>(ch)));
  return out;
}

bool blank_cp437(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == ' ' || c == '\xFF' || c == '\0'; });
}

}  // namespace text
