#pragma once
// Key codes reported for the key that ended a field.
//
// Printable characters report their own code (32..255). Ctrl+letter is
// 512 + the upper-case letter, Alt+letter or digit 1024 + the upper-case
// character, F1..F12 2049..2060, Ctrl+F1..F12 2561..2572, Alt+F1..F12
// 3073..3084, Shift+F1..F12 3585..3596.

#include <span>
#include <string>
#include <string_view>

namespace key {

inline constexpr int Esc = 256;
inline constexpr int Enter = 257;
inline constexpr int Backspace = 258;
inline constexpr int Tab = 259;
inline constexpr int Home = 261;
inline constexpr int Up = 262;
inline constexpr int PgUp = 263;
inline constexpr int Left = 265;
inline constexpr int Right = 266;
inline constexpr int End = 268;
inline constexpr int Down = 269;
inline constexpr int PgDn = 270;
inline constexpr int Ins = 271;
inline constexpr int Del = 272;
// Shift+key 273..278 and 289.
inline constexpr int ShiftTab = 273;
inline constexpr int CtrlEsc = 279;
inline constexpr int CtrlEnter = 280;
inline constexpr int CtrlPgUp = 284;
inline constexpr int CtrlPgDn = 288;

constexpr int ctrl(char letter) { return 512 + (letter >= 'a' && letter <= 'z' ? letter - 32 : letter); }
constexpr int alt(char c) { return 1024 + (c >= 'a' && c <= 'z' ? c - 32 : c); }
constexpr int f(int n) { return 2048 + n; }
constexpr int ctrl_f(int n) { return 2560 + n; }
constexpr int alt_f(int n) { return 3072 + n; }
constexpr int shift_f(int n) { return 3584 + n; }

inline constexpr int CtrlQ = ctrl('Q');  // 593
inline constexpr int F1 = f(1);
inline constexpr int ShiftF1 = shift_f(1);
inline constexpr int CtrlF12 = ctrl_f(12);  // 2572

bool is_char(int code);  // 32..255

// Names for tests, help and the README: "Esc", "Enter", "C-Esc", "C-Enter",
// "Up", "PgDn", "C-PgUp", "S-Tab", "F1", "S-F1", "C-F12", "C-Q", "M-A", "a"...
// name() of an unnamed code gives its number; code() of an unknown name 0.
std::string name(int code);
int code(std::string_view name);

// Every named key, in the order help lists them: the editing and moving keys,
// then F1..F12, C-F1.., M-F1.., S-F1.., C-A..C-Z, M-A..M-Z, M-0..M-9.
// Harness aliases accepted by code() as well: Escape, Return, BS, BSpace,
// BTab, PPage, NPage, IC, DC, C-PPage, C-NPage; a lone character names
// itself, a number its own code.
struct KeyName {
  int code;
  std::string_view name;
  std::string_view what;  // short description (empty for the families)
};
std::span<const KeyName> named_keys();

// Function keys that stand for keys many terminals cannot report (they send
// Ctrl+Enter as Enter, Ctrl+Esc as Esc...): the decoder reports the key
// stood for, never the function key's own code. Help and the README list
// them beside their keys.
struct Alternate {
  int function_key;  // F2..F6
  int stands_for;
};
std::span<const Alternate> alternates();
// "F2" for Ctrl+Enter; empty for a key without an alternate.
std::string alternate_name(int code);

}  // namespace key
