/*
 * Checks the conversion between code page 437 and Unicode both ways, first for single characters,
 * then for UTF-8 strings with unmappable and malformed input. The tests share no state and can run
 * in any order.
 */
#include "text/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(Cp437, EveryByteHasOneDistinctGlyphThatMapsBack) {
  std::set<char32_t> seen;
  // Byte 0 is left out because it draws as a space, which would repeat the glyph of 0x20 and map
  // back to that byte.
  for (int b = 1; b < 256; ++b) {
    const char32_t u = text::cp437_to_unicode(static_cast<std::uint8_t>(b));
    EXPECT_TRUE(seen.insert(u).second) << "byte " << b << " repeats a glyph";
    EXPECT_EQ(text::unicode_to_cp437(u), b) << "byte " << b;
  }
  EXPECT_EQ(text::cp437_to_unicode(0x00), U' ');  // NUL draws blank
}

// Pins real glyphs, since a table with two entries swapped would still pass the round trip above.
TEST(Cp437, KnownGlyphs) {
  struct Case {
    std::uint8_t byte;
    char32_t glyph;
  };
  // clang-format off
  const Case cases[] = {
      {0x01, U'\u263A'}, {0x10, U'\u25BA'}, {0x1F, U'\u25BC'}, {0x7F, U'\u2302'},
      {0x41, U'A'},      {0x81, U'\u00FC'}, {0xB3, U'\u2502'}, {0xC4, U'\u2500'},
      {0xC9, U'\u2554'}, {0xBB, U'\u2557'}, {0xDB, U'\u2588'}, {0xE1, U'\u00DF'},
      {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(text::cp437_to_unicode(c.byte), c.glyph) << int(c.byte);
}

TEST(Cp437, ReverseMappingOfAsciiControlsAliasesAndStrangers) {
  EXPECT_EQ(text::unicode_to_cp437(U'\n'), '\n');
  EXPECT_EQ(text::unicode_to_cp437(U' '), 0x20);
  // The reverse mapping is many to one: 0xE1 itself gives U+00DF, yet beta leads to it too.
  EXPECT_EQ(text::unicode_to_cp437(U'\u03B2'), 0xE1);  // beta shown as the sharp s
  EXPECT_EQ(text::unicode_to_cp437(U'\u03BC'), 0xE6);
  EXPECT_EQ(text::unicode_to_cp437(U'\u20AC'), -1);  // euro sign
  EXPECT_EQ(text::unicode_to_cp437(U'\u4E2D'), -1);
}

TEST(Cp437, Utf8StringsBothWays) {
  EXPECT_EQ(text::utf8_to_cp437("caf\xC3\xA9 \xE2\x95\x94\xE2\x95\x90"), "caf\x82 \xC9\xCD");
  // A well-formed character without a byte costs one replacement, not one for each of its three
  // bytes.
  EXPECT_EQ(text::utf8_to_cp437("\xE2\x82\xAC!"), "?!");
  EXPECT_EQ(text::utf8_to_cp437("\xE2\x82\xAC", '_'), "_");
  EXPECT_EQ(text::cp437_to_utf8("\xC9\xCD\xBB"), "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97");
  // Malformed input: a stray continuation byte, a cut-short sequence, an
  // overlong encoding. Each bad byte is one replacement; nothing is lost after it.
  EXPECT_EQ(text::utf8_to_cp437("a\x80"
                                "b"),
            "a?b");
  EXPECT_EQ(text::utf8_to_cp437("a\xC3"), "a?");
  EXPECT_EQ(text::utf8_to_cp437("\xC0\xAF"
                                "x"),
            "??x");
}

TEST(Cp437, Utf8EncodeDecodeRoundTrip) {
  // One character for each UTF-8 length, from one byte to four.
  for (char32_t c : {U'A', U'\u00E9', U'\u2554', U'\U0001F600'}) {
    const std::string s = text::utf8_encode(c);
    std::size_t used = 0;
    EXPECT_EQ(text::utf8_decode(s, used), c);
    EXPECT_EQ(used, s.size());
  }
}

}  // namespace
