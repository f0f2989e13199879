#include "screen/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/keys.h"

namespace {

using screen::decode_keys;

std::string printable(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    if (c == 0x1B) {
      out += "ESC ";
    } else if (c < 0x20 || c >= 0x7F) {
      out += "\\x" + std::string(1, "0123456789ABCDEF"[c >> 4]) + "0123456789ABCDEF"[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

struct Case {
  std::string_view bytes;  // arriving together, the escape delay passing after them
  std::vector<int> codes;
};

void check(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(decode_keys({c.bytes}), c.codes) << "input: " << printable(c.bytes);
  }
}

TEST(KeyDecoder, PlainCharactersAndControls) {
  // clang-format off
  check({
      {"a", {'a'}},
      {"Z9 ~", {'Z', '9', ' ', '~'}},
      {"\r", {key::Enter}},
      {"\n", {key::CtrlEnter}},   // Ctrl+J
      {"\t", {key::Tab}},
      {"\x7F", {key::Backspace}},
      {"\x08", {key::Backspace}},  // ^H
      {"\x11", {key::CtrlQ}},
      {"\x01\x1A", {key::ctrl('A'), key::ctrl('Z')}},
      {"\x1D", {key::CtrlEsc}},    // Ctrl+]
      {std::string_view("\0\x1C\x1E\x1F", 4), {}},
  });
  // clang-format on
  EXPECT_EQ(key::CtrlQ, 593);
}

TEST(KeyDecoder, Utf8InputBecomesCodePage437AndStrangersAreDropped) {
  // clang-format off
  check({
      {"\xC3\xA9", {0x82}},              // e acute
      {"\xC3\x91o", {0xA5, 'o'}},        // N tilde
      {"\xE2\x95\x94", {0xC9}},          // box corner typed or pasted
      {"\xE2\x82\xAC" "x", {'x'}},       // euro sign: no byte, dropped
      {"\xC2\x85", {}},                  // C1 control
      {"\xE2\x98\xBA", {}},              // the smiley glyph is byte 1: a control, not a character
  });
  // clang-format on
}

TEST(KeyDecoder, EscapeAloneAndTogetherWithOtherKeys) {
  // clang-format off
  check({
      {"\x1B", {key::Esc}},
      {"\x1B[27u", {key::Esc}},
      {"\x1B\x1B", {key::CtrlEsc}},      // Alt+Esc
      {"\x1B" "a", {key::alt('A')}},
      {"\x1B" "Q", {key::alt('Q')}},
      {"\x1B" "7", {key::alt('7')}},
      {"\x1B\r", {key::CtrlEnter}},      // Alt+Enter
      {"\x1B,", {}},                     // Alt+comma: no code
      {"\x1B\x1B" "a", {key::CtrlEsc, 'a'}},
  });
  // clang-format on
  // Separate presses: the delay passes between them.
  EXPECT_EQ(decode_keys({"\x1B", "\x1B"}), (std::vector<int>{key::Esc, key::Esc}));
  EXPECT_EQ(decode_keys({"\x1B", "a"}), (std::vector<int>{key::Esc, 'a'}));
}

TEST(KeyDecoder, CtrlEnterAndCtrlEscAlternates) {
  // clang-format off
  check({
      {"\x1B[27;5;13~", {key::CtrlEnter}},  // modifyOtherKeys
      {"\x1B[13;5u", {key::CtrlEnter}},
      {"\x1B[27;3;13~", {key::CtrlEnter}},  // Alt+Enter
      {"\x1B[27;2;13~", {key::Enter}},      // Shift+Enter
      {"\x1B[27;5;106~", {key::CtrlEnter}}, // Ctrl+J reported as a letter
      {"\x1B[27;5;27~", {key::CtrlEsc}},
      {"\x1B[27;5u", {key::CtrlEsc}},
      {"\x1B[27;3u", {key::CtrlEsc}},
      {"\x1B[93;5u", {key::CtrlEsc}},       // Ctrl+] reported as a character
  });
  // clang-format on
}

TEST(KeyDecoder, NavigationAndFunctionKeySequences) {
  // clang-format off
  check({
      {"\x1B[A\x1B[B\x1B[C\x1B[D", {key::Up, key::Down, key::Right, key::Left}},
      {"\x1BOA\x1BOD", {key::Up, key::Left}},
      {"\x1B[H\x1B[F", {key::Home, key::End}},
      {"\x1BOH\x1BOF", {key::Home, key::End}},
      {"\x1B[1~\x1B[4~\x1B[7~\x1B[8~", {key::Home, key::End, key::Home, key::End}},
      {"\x1B[2~\x1B[3~", {key::Ins, key::Del}},
      {"\x1B[5~\x1B[6~", {key::PgUp, key::PgDn}},
      {"\x1B[5;5~\x1B[6;5~", {key::CtrlPgUp, key::CtrlPgDn}},
      {"\x1B[Z", {key::ShiftTab}},
      {"\x1B[9;2u", {key::ShiftTab}},
      {"\x1BOP", {key::F1}},
      {"\x1B[11~", {key::F1}},
      {"\x1B[[A", {key::F1}},               // Linux console
      {"\x1B[[E", {key::CtrlPgUp}},         // F5, the alternate of Ctrl+PgUp
      {"\x1B[1;2P", {key::ShiftF1}},
      {"\x1BO2P", {key::ShiftF1}},
      {"\x1BO1;2P", {key::ShiftF1}},
      {"\x1B[1;5P", {key::ctrl_f(1)}},
      {"\x1B[1;3P", {key::alt_f(1)}},
      {"\x1B\x1BOP", {key::alt_f(1)}},      // Alt as a leading ESC
      {"\x1B[24;5~", {key::CtrlF12}},
      {"\x1B[24~\x1B[23~\x1B[17~", {key::f(12), key::f(11), key::CtrlPgDn}},
      {"\x1B[27;3;97~", {key::alt('A')}},
      {"\x1B[27;5;113~", {key::CtrlQ}},
      {"\x1B[97;5u", {key::ctrl('A')}},
      {"\x1B[97;2u", {'A'}},
      {"\x1BOM", {key::Enter}},             // keypad Enter
      {"\x1BOq\x1BOk", {'1', '+'}},         // keypad in application mode
  });
  // clang-format on
  EXPECT_EQ(key::CtrlF12, 2572);
  EXPECT_EQ(key::ShiftF1, 3585);
}

TEST(KeyDecoder, UnknownSequencesAreDroppedWhole) {
  // clang-format off
  check({
      {"\x1B[", {}},                        // never Alt+[
      {"\x1B[1;5A", {}},                    // Ctrl+Up: no code
      {"\x1B[99~x", {'x'}},
      {"\x1B[<0;10;5M", {}},                // mouse report
      {"\x1B[?1;2c", {}},                   // device attributes
      {"\x1B[I\x1B[O", {}},                 // focus in and out
      {"\x1B[1 q" "b", {'b'}},              // intermediate byte
      {"\x1B[12;3", {}},                    // cut short
      {"\x1B[2\x01", {key::ctrl('A')}},     // broken off by a control: that control stays
      {"\x1B[27;5;8364~", {}},              // Ctrl and a character without a byte
  });
  // clang-format on
  // An overlong run of parameters ends the sequence without a key.
  const std::string longseq = "\x1B[" + std::string(100, '1') + "~z";
  EXPECT_EQ(decode_keys({longseq}), std::vector<int>{'z'});
}

// What xterm (modifyOtherKeys 2, metaSendsEscape), tmux with its default
// configuration, a terminal of the kitty keyboard protocol ("disambiguate")
// and the Linux console send for each key the program names, and for its
// alternate. Empty where that terminal cannot tell the key from another.
TEST(KeyDecoder, EveryKeyAsEachTerminalSendsIt) {
  struct TerminalCase {
    int code;
    std::string_view xterm, tmux, kitty, console;
  };
  // clang-format off
  const TerminalCase cases[] = {
      {key::Esc,        "\x1B",          "\x1B",         "\x1B[27u",       "\x1B"},
      {key::Enter,      "\r",            "\r",           "\r",             "\r"},
      {key::CtrlEnter,  "\x1B[27;5;13~", "",             "\x1B[13;5u",     ""},
      {key::CtrlEnter,  "\x1BOQ",        "\x1BOQ",       "\x1B[Q",         "\x1B[[B"},      // F2
      {key::CtrlEnter,  "\x1B[27;5;106~","\n",           "\x1B[106;5u",    "\n"},           // Ctrl+J
      {key::CtrlEsc,    "\x1B[27;5;27~", "",             "\x1B[27;5u",     ""},
      {key::CtrlEsc,    "\x1BOR",        "\x1BOR",       "\x1B[13~",       "\x1B[[C"},      // F3
      {key::CtrlEsc,    "\x1B[27;5;93~", "\x1D",         "\x1B[93;5u",     "\x1D"},         // Ctrl+]
      {key::Tab,        "\t",            "\t",           "\t",             "\t"},
      {key::ShiftTab,   "\x1B[Z",        "\x1B[Z",       "\x1B[Z",         "\x1B\t"},
      {key::Backspace,  "\x7F",          "\x7F",         "\x7F",           "\x7F"},
      {key::Up,         "\x1BOA",        "\x1BOA",       "\x1B[A",         "\x1B[A"},
      {key::Down,       "\x1BOB",        "\x1BOB",       "\x1B[B",         "\x1B[B"},
      {key::Left,       "\x1BOD",        "\x1BOD",       "\x1B[D",         "\x1B[D"},
      {key::Right,      "\x1BOC",        "\x1BOC",       "\x1B[C",         "\x1B[C"},
      {key::Home,       "\x1BOH",        "\x1B[1~",      "\x1B[H",         "\x1B[1~"},
      {key::End,        "\x1BOF",        "\x1B[4~",      "\x1B[F",         "\x1B[4~"},
      {key::PgUp,       "\x1B[5~",       "\x1B[5~",      "\x1B[5~",        "\x1B[5~"},
      {key::PgDn,       "\x1B[6~",       "\x1B[6~",      "\x1B[6~",        "\x1B[6~"},
      {key::CtrlPgUp,   "\x1B[5;5~",     "\x1B[5;5~",    "\x1B[5;5~",      ""},
      {key::CtrlPgUp,   "\x1B[15~",      "\x1B[15~",     "\x1B[15~",       "\x1B[[E"},      // F5
      {key::CtrlPgDn,   "\x1B[6;5~",     "\x1B[6;5~",    "\x1B[6;5~",      ""},
      {key::CtrlPgDn,   "\x1B[17~",      "\x1B[17~",     "\x1B[17~",       "\x1B[17~"},     // F6
      {key::Ins,        "\x1B[2~",       "\x1B[2~",      "\x1B[2~",        "\x1B[2~"},
      {key::Del,        "\x1B[3~",       "\x1B[3~",      "\x1B[3~",        "\x1B[3~"},
      {key::F1,         "\x1BOP",        "\x1BOP",       "\x1B[P",         "\x1B[[A"},
      {key::ShiftF1,    "\x1B[1;2P",     "\x1B[1;2P",    "\x1B[1;2P",      ""},
      {key::CtrlF12,    "\x1B[24;5~",    "\x1B[24;5~",   "\x1B[24;5~",     ""},
      {key::CtrlF12,    "\x1BOS",        "\x1BOS",       "\x1B[S",         "\x1B[[D"},      // F4
      {key::CtrlQ,      "\x1B[27;5;113~","\x11",         "\x1B[113;5u",    "\x11"},
      {key::alt('B'),   "\x1B" "b",      "\x1B" "b",     "\x1B[98;3u",     "\x1B" "b"},
      {key::alt('X'),   "\x1B[27;3;120~","\xC3\xB8",     "\x1B[120;3u",    "\x1B" "x"},    // tmux under xterm: ø
      {key::alt('7'),   "\x1B" "7",      "\x1B" "7",     "\x1B[55;3u",     "\x1B" "7"},
      {'a',             "a",             "a",            "a",              "a"},
      {0x82,            "\xC3\xA9",      "\xC3\xA9",     "\xC3\xA9",       "\xC3\xA9"},     // é stays a letter
      {screen::kInterruptReport, "\x1B[27;5;99~", "", "\x1B[99;5u", ""},                   // Ctrl+C
      {screen::kSuspendReport,   "\x1B[27;5;122~", "", "\x1B[122;5u", ""},                 // Ctrl+Z
      {0,               "\x1B[27;5;92~", "\x1C",         "\x1B[92;5u",     "\x1C"},         // Ctrl+\: nothing
  };
  // clang-format on
  for (const TerminalCase& c : cases) {
    const std::vector<int> want = c.code == 0 ? std::vector<int>{} : std::vector<int>{c.code};
    for (std::string_view bytes : {c.xterm, c.tmux, c.kitty, c.console}) {
      if (!bytes.empty()) {
        EXPECT_EQ(decode_keys({bytes}), want) << key::name(c.code) << ": " << printable(bytes);
      }
    }
  }
  // Num Lock and Caps Lock (kitty's 128 and 64) are no modifiers of the key.
  EXPECT_EQ(decode_keys({"\x1B[13;133u"}), std::vector<int>{key::CtrlEnter});
  EXPECT_EQ(decode_keys({"\x1B[57414u"}), std::vector<int>{key::Enter});  // kitty keypad Enter
  // The answer to the kitty protocol's query, and device attributes.
  EXPECT_EQ(decode_keys({"\x1B[?0u\x1B[?62;22c"}), std::vector<int>{screen::kKeyboardReport});
}

TEST(KeyDecoder, ControlStringsAreConsumedWholeAndDropped) {
  // clang-format off
  check({
      {"\x1B]0;pwned title\x07x", {'x'}},                          // OSC ended by BEL
      {"\x1B]11;rgb:ffff/ffff/ffff\x1B\\y", {'y'}},              // ... by ST
      {"\x1BP1$r0m\x1B\\z", {'z'}},                                // DCS
      {"\x1BP>|xterm(390)\x1B\\", {}},
      {"\x1B_Gi=1;OK\x1B\\a", {'a'}},                              // APC
      {"\x1B^private\x1B\\\x1B^more\x1B\\b", {'b'}},              // PM, twice
      {"\xC2\x9D" "0;c1 title\xC2\x9C" "c", {'c'}},                 // C1 OSC and ST
      {"\x1B]0;cut off\x1B[A", {key::Up}},                         // an ESC ends it; a key follows
  });
  // clang-format on
  const std::string long_string = "\x1B]52;c;" + std::string(5000, 'A') + "\x07q";
  EXPECT_EQ(decode_keys({long_string}), std::vector<int>{'q'});
  // Split over reads without a pause: still one string.
  screen::KeyDecoder d;
  for (char32_t c : std::u32string(U"\x1B]10;rgb:00")) d.feed_char(c);
  EXPECT_TRUE(d.pending());
  for (char32_t c : std::u32string(U"00/0000/0000\x1B")) d.feed_char(c);
  for (char32_t c : std::u32string(U"\\k")) d.feed_char(c);
  int code = 0;
  ASSERT_TRUE(d.next(code));
  EXPECT_EQ(code, 'k');
  EXPECT_FALSE(d.next(code));
  // A string cut off by a pause ends there: what is typed later counts.
  EXPECT_EQ(decode_keys({"\x1B]0;never ended", "ok"}), (std::vector<int>{'o', 'k'}));
}

TEST(KeyDecoder, SequenceSplitAcrossReadsStillDecodes) {
  screen::KeyDecoder d;
  for (char32_t c : std::u32string(U"\x1B[5;5")) d.feed_char(c);
  EXPECT_TRUE(d.pending());
  int code = 0;
  EXPECT_FALSE(d.next(code));
  d.feed_char(U'~');
  EXPECT_FALSE(d.pending());
  ASSERT_TRUE(d.next(code));
  EXPECT_EQ(code, key::CtrlPgUp);
}

TEST(KeyDecoder, LibraryKeyNames) {
  struct NameCase {
    std::string_view name;
    int code;
  };
  // clang-format off
  const NameCase cases[] = {
      {"KEY_UP", key::Up},          {"KEY_DOWN", key::Down},       {"KEY_LEFT", key::Left},
      {"KEY_RIGHT", key::Right},    {"KEY_HOME", key::Home},       {"KEY_END", key::End},
      {"KEY_PPAGE", key::PgUp},     {"KEY_NPAGE", key::PgDn},      {"KEY_IC", key::Ins},
      {"KEY_DC", key::Del},         {"KEY_BTAB", key::ShiftTab},   {"KEY_BACKSPACE", key::Backspace},
      {"KEY_ENTER", key::Enter},    {"KEY_FIND", key::Home},       {"KEY_SELECT", key::End},
      {"kPRV5", key::CtrlPgUp},     {"kNXT5", key::CtrlPgDn},      {"kPRV3", 0},
      {"kUP5", 0},                  {"KEY_F(1)", key::F1},         {"KEY_F(12)", key::f(12)},
      {"KEY_F(13)", key::ShiftF1},  {"KEY_F(25)", key::ctrl_f(1)}, {"KEY_F(36)", key::CtrlF12},
      {"KEY_F(49)", key::alt_f(1)}, {"KEY_F(40)", 0},              {"KEY_F(0)", 0},
      {"KEY_F(x)", 0},              {"KEY_MOUSE", 0},              {"KEY_RESIZE", 0},
  };
  // clang-format on
  for (const NameCase& c : cases) EXPECT_EQ(screen::decode_keyname(c.name), c.code) << c.name;
}

TEST(KeyDecoder, LibraryKeyAfterEscapeTakesAlt) {
  screen::KeyDecoder d;
  d.feed_char(0x1B);
  d.feed_name("KEY_F(1)");
  int code = 0;
  ASSERT_TRUE(d.next(code));
  EXPECT_EQ(code, key::alt_f(1));
  // A half sequence broken off by a library key is dropped; the key stays.
  for (char32_t c : std::u32string(U"\x1B[2")) d.feed_char(c);
  d.feed_name("KEY_DC");
  ASSERT_TRUE(d.next(code));
  EXPECT_EQ(code, key::Del);
  EXPECT_FALSE(d.next(code));
  EXPECT_FALSE(d.pending());
}

}  // namespace
