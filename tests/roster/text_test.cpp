// UTF-8 text of the CSV files to code page 437 record bytes and back.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "roster/roster_text.h"
#include "text/escaped.h"

namespace roster::encoding {
namespace {

TEST(Cp437Text, StoresTheLettersOfTheRosterAsTheirCodePageBytes) {
  struct Case {
    std::string utf8;
    std::string bytes;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {"Smith, John",            "Smith, John"},
      {"Gonz\u00E1lez, Henry B.", "Gonz\xA0lez, Henry B."},
      {"Guti\u00E9rrez",          "Guti\x82rrez"},
      {"Mart\u00EDnez",           "Mart\xA1nez"},
      {"Romero-Barcel\u00F3",     "Romero-Barcel\xA2"},
      {"\u00C9\u00D1\u00FC\u00DF", "\x90\xA5\x81\xE1"},
      {"\u2500\u2502\u2588",      "\xC4\xB3\xDB"},
  };
  // clang-format on
  for (const Case& c : cases) {
    Converted out;
    std::string error;
    // A refused row ends the whole test, because its bytes would mean nothing; a wrong byte is
    // only an EXPECT, so the later rows still run.
    ASSERT_TRUE(to_cp437(c.utf8, out, error)) << c.utf8 << ": " << error;
    EXPECT_EQ(out.bytes, c.bytes) << c.utf8;
    EXPECT_TRUE(out.replaced.empty());
  }
}

TEST(Cp437Text, WritesStatedFallbacksAndSaysWhichCharactersItReplaced) {
  Converted out;
  std::string error;
  ASSERT_TRUE(to_cp437("D\u2019Amato \u201Cthe\u201D \u2013 \u2014 \u2212 \u2018x\u2019", out, error))
      << error;
  EXPECT_EQ(out.bytes, "D'Amato \"the\" - - - 'x'");
  EXPECT_EQ(out.replaced, (std::vector<char32_t>{U'\u2019', U'\u201C', U'\u201D', U'\u2013', U'\u2014',
                                                 U'\u2212', U'\u2018', U'\u2019'}));
}

TEST(Cp437Text, RefusesWhatTheCodePageCannotHold) {
  struct Case {
    std::string utf8;
    // A part the error text must contain. In the "bad \xFF byte" row the position counts from 1:
    // four good bytes come first, so the bad one is byte 5.
    const char* says;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {"Tokyo \u4E2D",        "character \u4E2D (U+4E2D) is not in code page 437"},
      {"\u0160koda",          "(U+0160) is not in code page 437"},
      {"smile \U0001F600",    "(U+1F600) is not in code page 437"},
      {"tab\there",           "control character U+0009"},
      {"nul\0x",              "control character U+0000"},
      {"\xC2\x85",            "control character U+0085"},
      {"page \u2640 break",    "character \u2640 (U+2640) is the control byte 0x0C in code page 437"},
      {"esc \u2190 seq",       "character \u2190 (U+2190) is the control byte 0x1B"},
      {"note \u266A",          "character \u266A (U+266A) is the control byte 0x0D"},
      {"bullet \u2022",        "character \u2022 (U+2022) is the control byte 0x07"},
      {"house \u2302",         "character \u2302 (U+2302) is the control byte 0x7F"},
      {"smile \u263A",         "character \u263A (U+263A) is the control byte 0x01"},
      {"bad \xFF byte",       "invalid UTF-8 at byte 5"},
      {"overlong \xC0\xAF",   "invalid UTF-8"},
      {"cut \xE2\x80",        "invalid UTF-8"},
      {"surrogate \xED\xA0\x80", "invalid UTF-8"},
      {"stray \x80",          "invalid UTF-8"},
  };
  // clang-format on
  for (const Case& c : cases) {
    Converted out;
    std::string error;
    std::string input = c.utf8;
    // A std::string built from a literal stops at the first NUL, so the table row holds just
    // "nul". The input is rebuilt here with an explicit length of 5 (n, u, l, NUL, x); otherwise
    // it would be plain ASCII and be accepted.
    if (input.starts_with("nul")) input = std::string("nul\0x", 5);
    EXPECT_FALSE(to_cp437(input, out, error)) << c.utf8;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.utf8 << " -> " << error;
  }
}

// Every byte above the control range comes back from its UTF-8 form; the
// glyphs of the control bytes are refused, so that no record text ever
// carries one to the printer.
TEST(Cp437Text, EveryStoredByteComesBackFromItsUtf8Form) {
  // Of the bytes 1 to 255, the 31 below 0x20 and 0x7F must be refused, and the other 223 must
  // survive the round trip.
  for (int b = 1; b < 256; ++b) {
    if (b < 0x20 || b == 0x7F) {
      Converted out;
      std::string error;
      EXPECT_FALSE(to_cp437(to_utf8(std::string(1, static_cast<char>(b))), out, error)) << "byte " << b;
      EXPECT_NE(error.find("control byte"), std::string::npos) << "byte " << b << ": " << error;
      continue;
    }
    std::string byte(1, static_cast<char>(b));
    std::string utf8 = to_utf8(byte);
    Converted out;
    std::string error;
    ASSERT_TRUE(to_cp437(utf8, out, error)) << "byte " << b << ": " << error;
    EXPECT_EQ(out.bytes, byte) << "byte " << b;
  }
}

// What a terminal would obey is escaped; everything else stands.
TEST(EscapedText, ControlsAndBidirectionalControlsAreEscaped) {
  struct Case {
    std::string in, out;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {"Doe, Jane",                       "Doe, Jane"},
      {"\x1b[2J\x1b]0;pwned\x07",          "\\x1b[2J\\x1b]0;pwned\\x07"},
      {"tab\there\r\n",                   "tab\\x09here\\x0d\\x0a"},
      {"del\x7f",                          "del\\x7f"},
      {"c1 \u0085 \u009b",                 "c1 \\u0085 \\u009b"},
      {"\u202eevil\u202c \u2066x\u2069",    "\\u202eevil\\u202c \\u2066x\\u2069"},
      {"\u200e\u200f\u061c\u2028",          "\\u200e\\u200f\\u061c\\u2028"},
      {"bad \xc3 byte \xff",               "bad \\xc3 byte \\xff"},
      {"\u00e9t\u00e9 \u2302 \ufffd \\x",    "\u00e9t\u00e9 \u2302 \ufffd \\x"},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(text::escaped(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace roster::encoding
