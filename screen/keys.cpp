// The one table of key names. Tests type keys by these names, the help
// viewer and the README list them.

#include "screen/keys.h"

#include <array>
#include <string>
#include <vector>

namespace key {
namespace {

// Named keys other than the generated families (Ctrl/Alt letters, function
// keys). The first name of a code is the one name() gives.
struct Alias {
  int code;
  std::string_view name;
};

// clang-format off
constexpr std::array kFixed = {
  KeyName{Esc,        "Esc",       "Escape: back one field, or leave"},
  KeyName{Enter,      "Enter",     "complete the field"},
  KeyName{Backspace,  "Backspace", "delete the character before the cursor"},
  KeyName{Tab,        "Tab",       "next item"},
  KeyName{Home,       "Home",      "first item or position"},
  KeyName{Up,         "Up",        "up one row, or back one field"},
  KeyName{PgUp,       "PgUp",      "previous page"},
  KeyName{Left,       "Left",      "left"},
  KeyName{Right,      "Right",     "right"},
  KeyName{End,        "End",       "last item or position"},
  KeyName{Down,       "Down",      "down one row"},
  KeyName{PgDn,       "PgDn",      "next page"},
  KeyName{Ins,        "Ins",       "insert a record; in a field, insert mode"},
  KeyName{Del,        "Del",       "delete a record; in a field, the character"},
  KeyName{ShiftTab,   "S-Tab",     "previous item"},
  KeyName{CtrlEsc,    "C-Esc",     "leave the screen at once, saving nothing"},
  KeyName{CtrlEnter,  "C-Enter",   "complete every remaining field"},
  KeyName{CtrlPgUp,   "C-PgUp",    "first page"},
  KeyName{CtrlPgDn,   "C-PgDn",    "last page"},
  KeyName{' ',        "Space",     "a blank"},
};

// Only code() reads these, after the table, so name() never gives one back: "BS" goes in as 258,
// and 258 comes out as "Backspace".
constexpr std::array kAliases = {
  Alias{Esc,       "Escape"},
  Alias{Enter,     "Return"},
  Alias{Backspace, "BS"},
  Alias{Backspace, "BSpace"},
  Alias{ShiftTab,  "BTab"},
  Alias{PgUp,      "PPage"},
  Alias{PgDn,      "NPage"},
  Alias{Ins,       "IC"},
  Alias{Del,       "DC"},
  Alias{CtrlPgUp,  "C-PPage"},
  Alias{CtrlPgDn,  "C-NPage"},
};
// clang-format on

struct Family {
  int base;  // code of the first member
  std::string_view prefix;
  bool function_keys;  // members F1..F12, else letters A..Z (Alt: digits too)
};

// Members count from 1 and are added to the base, so C-F12 is 2560 + 12 = 2572. The bases must
// agree with f(), ctrl_f(), alt_f() and shift_f() in keys.h, or names and decoded codes drift
// apart.
constexpr std::array kFamilies = {
    Family{2048, "F", true},
    Family{2560, "C-F", true},
    Family{3072, "M-F", true},
    Family{3584, "S-F", true},
};

// Built once, on the first call, with the fixed keys ahead of the generated ones. Lookups here
// take the first match, so this order decides which name a code gets.
const std::vector<KeyName>& table() {
  static const std::vector<KeyName> all = [] {
    std::vector<KeyName> t(kFixed.begin(), kFixed.end());
    // KeyName holds only a view of its name, so these strings must outlive the lambda, hence
    // static.
    static std::vector<std::string> names;  // storage for the generated names
    names.reserve(4 * 12 + 26 + 36);
    for (const Family& f : kFamilies) {
      for (int n = 1; n <= 12; ++n) names.push_back(std::string(f.prefix) + std::to_string(n));
    }
    for (char c = 'A'; c <= 'Z'; ++c) names.push_back(std::string("C-") + c);
    for (char c = 'A'; c <= 'Z'; ++c) names.push_back(std::string("M-") + c);
    for (char c = '0'; c <= '9'; ++c) names.push_back(std::string("M-") + c);
    // A second pass, because a view taken while the vector could still grow might dangle. It must
    // visit the keys in the same order as the pass above, since only i pairs a name with its code:
    // index 48 is "C-A", the first after 4 * 12 function keys.
    std::size_t i = 0;
    for (const Family& f : kFamilies) {
      for (int n = 1; n <= 12; ++n) t.push_back({f.base + n, names[i++], ""});
    }
    for (char c = 'A'; c <= 'Z'; ++c) t.push_back({ctrl(c), names[i++], ""});
    for (char c = 'A'; c <= 'Z'; ++c) t.push_back({alt(c), names[i++], ""});
    for (char c = '0'; c <= '9'; ++c) t.push_back({alt(c), names[i++], ""});
    return t;
  }();
  return all;
}

}  // namespace

bool is_char(int code) { return code >= 32 && code <= 255; }

std::span<const KeyName> named_keys() { return table(); }

namespace {
// KeyDecoder::emit() goes on scanning after a replacement, so a stands_for that is also a later
// entry's function_key would be translated twice.
constexpr std::array kAlternates = {
    Alternate{f(2), CtrlEnter}, Alternate{f(3), CtrlEsc},  Alternate{f(4), CtrlF12},
    Alternate{f(5), CtrlPgUp},  Alternate{f(6), CtrlPgDn},
};
}  // namespace

std::span<const Alternate> alternates() { return kAlternates; }

std::string alternate_name(int code) {
  for (const Alternate& a : kAlternates)
    if (a.stands_for == code) return name(a.function_key);
  return {};
}

std::string name(int code) {
  for (const KeyName& k : table()) {
    if (k.code == code) return std::string(k.name);
  }
  // From 127 up the number is given instead, which keeps the result ASCII: 200 becomes "200", and
  // code() reads that back as 200.
  if (is_char(code) && code < 127) return std::string(1, static_cast<char>(code));
  return std::to_string(code);
}

// The order of the tests matters: a lone digit is taken as a character before numbers are tried,
// so "5" gives 53, while "53" gives 53 as a number.
int code(std::string_view text) {
  if (text.empty()) return 0;
  for (const KeyName& k : table()) {
    if (k.name == text) return k.code;
  }
  for (const Alias& a : kAliases) {
    if (a.name == text) return a.code;
  }
  if (text.size() == 1) {
    // Where char is signed, a byte such as 0xE9 would be negative and fail is_char(); unsigned, it
    // is 233.
    auto c = static_cast<unsigned char>(text[0]);
    return is_char(c) ? c : 0;
  }
  // Lower-case letters after a modifier name the same key: "C-q", "M-a".
  if (text.size() == 3 && text[1] == '-' && text[2] >= 'a' && text[2] <= 'z') {
    if (text[0] == 'C') return ctrl(text[2]);
    if (text[0] == 'M') return alt(text[2]);
  }
  // A number names its own code.
  int n = 0;
  for (char c : text) {
    // Testing n before the multiplication keeps it within int: the largest value that can be
    // reached is 1000009, and a further digit returns 0.
    if (c < '0' || c > '9' || n > 100000) return 0;
    n = n * 10 + (c - '0');
  }
  return n;
}

}  // namespace key
