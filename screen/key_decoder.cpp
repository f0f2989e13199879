#include "screen/key_decoder.h"

#include <array>
#include <charconv>
#include <optional>

#include "screen/keys.h"
#include "text/cp437.h"

namespace screen {
namespace {

constexpr char32_t kEsc = 0x1B;

// Modifier bits as terminals number them (parameter value minus 1).
enum Mod : int { kShift = 1, kAlt = 2, kCtrl = 4, kMeta = 8 };

// clang-format off

// Function keys by keyname(). Modified keys the library knows are named
// with the modifier parameter as suffix ("kPRV5" = Ctrl+PgUp); see
// kModifiedNames.
struct NamedKey { std::string_view name; int code; };
constexpr std::array kNames = {
  NamedKey{"KEY_UP",        key::Up},
  NamedKey{"KEY_DOWN",      key::Down},
  NamedKey{"KEY_LEFT",      key::Left},
  NamedKey{"KEY_RIGHT",     key::Right},
  NamedKey{"KEY_HOME",      key::Home},
  NamedKey{"KEY_END",       key::End},
  NamedKey{"KEY_FIND",      key::Home},       // vt220 keypad: CSI 1~
  NamedKey{"KEY_SELECT",    key::End},        // vt220 keypad: CSI 4~
  NamedKey{"KEY_A1",        key::Home},       // keypad 7
  NamedKey{"KEY_A3",        key::PgUp},       // keypad 9
  NamedKey{"KEY_C1",        key::End},        // keypad 1
  NamedKey{"KEY_C3",        key::PgDn},       // keypad 3
  NamedKey{"KEY_PPAGE",     key::PgUp},
  NamedKey{"KEY_NPAGE",     key::PgDn},
  NamedKey{"KEY_IC",        key::Ins},
  NamedKey{"KEY_DC",        key::Del},
  NamedKey{"KEY_BTAB",      key::ShiftTab},
  NamedKey{"KEY_BACKSPACE", key::Backspace},
  NamedKey{"KEY_ENTER",     key::Enter},      // keypad Enter
};

struct ModifiedName { std::string_view prefix; int base; };
constexpr std::array kModifiedNames = {
  ModifiedName{"kPRV", key::PgUp},
  ModifiedName{"kNXT", key::PgDn},
  ModifiedName{"kHOM", key::Home},
  ModifiedName{"kEND", key::End},
  ModifiedName{"kIC",  key::Ins},
  ModifiedName{"kDC",  key::Del},
  ModifiedName{"kUP",  key::Up},
  ModifiedName{"kDN",  key::Down},
  ModifiedName{"kLFT", key::Left},
  ModifiedName{"kRIT", key::Right},
};

// CSI n ~ (and CSI n;m ~).
struct TildeKey { int n; int code; };
constexpr std::array kTilde = {
  TildeKey{ 1, key::Home},  TildeKey{ 2, key::Ins},   TildeKey{ 3, key::Del},
  TildeKey{ 4, key::End},   TildeKey{ 5, key::PgUp},  TildeKey{ 6, key::PgDn},
  TildeKey{ 7, key::Home},  TildeKey{ 8, key::End},
  TildeKey{11, key::f(1)},  TildeKey{12, key::f(2)},  TildeKey{13, key::f(3)},
  TildeKey{14, key::f(4)},  TildeKey{15, key::f(5)},  TildeKey{17, key::f(6)},
  TildeKey{18, key::f(7)},  TildeKey{19, key::f(8)},  TildeKey{20, key::f(9)},
  TildeKey{21, key::f(10)}, TildeKey{23, key::f(11)}, TildeKey{24, key::f(12)},
};

// The kitty protocol's keypad keys (private-use code points) that the
// program knows: keypad digits, Enter and operators.
struct KeypadKey { long codepoint; int code; };
constexpr std::array kKittyKeypad = {
  KeypadKey{57399, '0'}, KeypadKey{57400, '1'}, KeypadKey{57401, '2'}, KeypadKey{57402, '3'},
  KeypadKey{57403, '4'}, KeypadKey{57404, '5'}, KeypadKey{57405, '6'}, KeypadKey{57406, '7'},
  KeypadKey{57407, '8'}, KeypadKey{57408, '9'}, KeypadKey{57409, '.'}, KeypadKey{57410, '/'},
  KeypadKey{57411, '*'}, KeypadKey{57412, '-'}, KeypadKey{57413, '+'}, KeypadKey{57414, key::Enter},
  KeypadKey{57415, '='}, KeypadKey{57417, key::Left}, KeypadKey{57418, key::Right},
  KeypadKey{57419, key::Up}, KeypadKey{57420, key::Down}, KeypadKey{57421, key::PgUp},
  KeypadKey{57422, key::PgDn}, KeypadKey{57423, key::Home}, KeypadKey{57424, key::End},
  KeypadKey{57425, key::Ins}, KeypadKey{57426, key::Del},
};

// Final characters of CSI and SS3 sequences (CSI 1;m X, ESC O X).
struct FinalKey { char32_t final; int code; bool ss3_only; };
constexpr std::array kFinals = {
  FinalKey{U'A', key::Up,    false},
  FinalKey{U'B', key::Down,  false},
  FinalKey{U'C', key::Right, false},
  FinalKey{U'D', key::Left,  false},
  FinalKey{U'H', key::Home,  false},
  FinalKey{U'F', key::End,   false},
  FinalKey{U'P', key::f(1),  false},
  FinalKey{U'Q', key::f(2),  false},
  FinalKey{U'R', key::f(3),  false},
  FinalKey{U'S', key::f(4),  false},
  FinalKey{U'M', key::Enter, true},   // keypad Enter in application mode
  FinalKey{U'j', '*',        true},   // keypad operators and digits
  FinalKey{U'k', '+',        true},
  FinalKey{U'l', ',',        true},
  FinalKey{U'm', '-',        true},
  FinalKey{U'n', '.',        true},
  FinalKey{U'o', '/',        true},
  FinalKey{U'p', '0',        true},
  FinalKey{U'q', '1',        true},
  FinalKey{U'r', '2',        true},
  FinalKey{U's', '3',        true},
  FinalKey{U't', '4',        true},
  FinalKey{U'u', '5',        true},
  FinalKey{U'v', '6',        true},
  FinalKey{U'w', '7',        true},
  FinalKey{U'x', '8',        true},
  FinalKey{U'y', '9',        true},
  FinalKey{U'X', '=',        true},
};

// Control characters arriving on their own.
struct ControlKey { char32_t c; int code; };
constexpr std::array kControls = {
  ControlKey{0x08, key::Backspace},  // ^H
  ControlKey{0x09, key::Tab},
  ControlKey{0x0A, key::CtrlEnter},  // Ctrl+J (LF; nonl() keeps it apart from CR)
  ControlKey{0x0D, key::Enter},
  ControlKey{0x1D, key::CtrlEsc},    // Ctrl+]
  ControlKey{0x7F, key::Backspace},  // DEL
};

// clang-format on

bool is_letter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
int upper(int c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

int function_number(int code) { return code > key::f(0) && code <= key::f(12) ? code - key::f(0) : 0; }

// The code of `base` pressed with modifier bits `mod`; 0 when the program
// has no code for that combination.
int with_modifiers(int base, int mod) {
  if (base == 0) return 0;
  if (mod & kMeta) mod = (mod & ~kMeta) | kAlt;
  if (mod == 0) return base;
  if (const int n = function_number(base)) {
    switch (mod) {
      case kShift:
        return key::shift_f(n);
      case kCtrl:
        return key::ctrl_f(n);
      case kAlt:
        return key::alt_f(n);
      default:
        return 0;
    }
  }
  switch (base) {
    case key::PgUp:
      return mod == kCtrl ? key::CtrlPgUp : 0;
    case key::PgDn:
      return mod == kCtrl ? key::CtrlPgDn : 0;
    case key::Tab:
      return mod == kShift ? key::ShiftTab : 0;
    case key::Enter:
      return mod == kShift ? key::Enter : (mod == kCtrl || mod == kAlt) ? key::CtrlEnter : 0;
    case key::Esc:
      return (mod == kCtrl || mod == kAlt) ? key::CtrlEsc : 0;
    case key::Backspace:
      return mod == kShift ? key::Backspace : 0;
    default:
      break;
  }
  if (base < 32 || base > 255) return 0;  // not a character
  if (mod == kShift) return is_letter(base) ? upper(base) : base;
  if (mod == kCtrl) {
    // What these keys give as characters: the signal keys, LF, GS and ESC.
    if (base == 'c' || base == 'C') return kInterruptReport;
    if (base == 'z' || base == 'Z') return kSuspendReport;
    if (base == 'j' || base == 'J') return key::CtrlEnter;
    if (base == ']') return key::CtrlEsc;
    if (base == '[') return key::Esc;
    return is_letter(base) ? key::ctrl(static_cast<char>(base)) : 0;
  }
  if (mod == kAlt) return (is_letter(base) || is_digit(base)) ? key::alt(static_cast<char>(base)) : 0;
  return 0;
}

// Key of a character code point as a CSI u or modifyOtherKeys sequence
// gives it (before modifiers).
int base_of_codepoint(long c) {
  switch (c) {
    case 13:
      return key::Enter;
    case 27:
      return key::Esc;
    case 9:
      return key::Tab;
    case 8:
    case 127:
      return key::Backspace;
    default:
      break;
  }
  for (const KeypadKey& k : kKittyKeypad) {
    if (k.codepoint == c) return k.code;
  }
  if (c < 32 || c > 0x10FFFF) return 0;
  const int b = text::unicode_to_cp437(static_cast<char32_t>(c));
  return b >= 32 ? b : 0;
}

struct Step {
  bool need_more = false;
  int code = 0;           // 0: dropped
  std::size_t used = 0;   // characters taken from the front
  bool overflow = false;  // too long: drop it and the rest of it as it comes
  bool string = false;    // a control string starts: drop it up to its end
};

// ESC and these open a control string: OSC, DCS, SOS, PM, APC.
bool opens_string(char32_t c) { return c == U']' || c == U'P' || c == U'X' || c == U'^' || c == U'_'; }
// The same as one C1 character.
bool is_c1_string(char32_t c) { return c == 0x9D || c == 0x90 || c == 0x98 || c == 0x9E || c == 0x9F; }

constexpr std::size_t kMaxSequence = 64;

// Numeric parameters of a CSI or SS3 sequence; empty ones are 0. Sub
// parameters (after ':') are ignored. nullopt when a parameter is not a
// plain number (private markers and the like).
std::optional<std::vector<long>> parse_params(std::u32string_view p) {
  std::vector<long> out;
  if (p.empty()) return out;
  std::string ascii;
  for (char32_t c : p) ascii += static_cast<char>(c);
  std::size_t start = 0;
  while (true) {
    const std::size_t semi = ascii.find(';', start);
    std::string_view part(ascii.data() + start, (semi == std::string::npos ? ascii.size() : semi) - start);
    if (const std::size_t colon = part.find(':'); colon != std::string_view::npos)
      part = part.substr(0, colon);
    long v = 0;
    if (!part.empty()) {
      auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), v);
      if (ec != std::errc() || ptr != part.data() + part.size()) return std::nullopt;
    }
    out.push_back(v);
    if (semi == std::string::npos) break;
    start = semi + 1;
  }
  return out;
}

long param(const std::vector<long>& p, std::size_t i, long dflt) {
  return i < p.size() && p[i] != 0 ? p[i] : dflt;
}

// The kitty protocol adds Caps Lock (64) and Num Lock (128): not modifiers
// of the key.
int modifier_bits(long param_value) {
  return param_value > 1 && param_value <= 256 ? static_cast<int>((param_value - 1) & 63) : 0;
}

int csi_key(const std::vector<long>& p, char32_t final) {
  const int mod = modifier_bits(param(p, 1, 1));
  if (final == U'~') {
    const long n = param(p, 0, 0);
    if (n == 27 && p.size() >= 3) {  // modifyOtherKeys: CSI 27;m;c~
      return with_modifiers(base_of_codepoint(p[2]), mod);
    }
    for (const TildeKey& t : kTilde) {
      if (t.n == n) return with_modifiers(t.code, mod);
    }
    return 0;
  }
  if (final == U'u') return with_modifiers(base_of_codepoint(param(p, 0, 0)), mod);
  if (final == U'Z') return key::ShiftTab;
  if (p.size() > 2 || param(p, 0, 1) != 1) return 0;
  for (const FinalKey& f : kFinals) {
    if (f.final == final && !f.ss3_only) return with_modifiers(f.code, mod);
  }
  return 0;
}

int ss3_key(const std::vector<long>& p, char32_t final) {
  // ESC O P, ESC O 2 P and ESC O 1;2 P all occur: the last number is the modifier.
  const int mod = p.empty() ? 0 : modifier_bits(p.back());
  for (const FinalKey& f : kFinals) {
    if (f.final == final) return with_modifiers(f.code, mod);
  }
  return 0;
}

bool is_param(char32_t c) { return c >= 0x30 && c <= 0x3F; }
bool is_intermediate(char32_t c) { return c >= 0x20 && c <= 0x2F; }
bool is_final(char32_t c) { return c >= 0x40 && c <= 0x7E; }

// A CSI (start 2) or SS3 (start 2) sequence at the front of `b`.
Step parse_sequence(std::u32string_view b, bool ss3, bool at_end) {
  std::size_t i = 2;
  if (!ss3 && b.size() > 2 && b[2] == U'[') {  // Linux console F1..F5: ESC [ [ A..E
    if (b.size() < 4) return at_end ? Step{false, 0, b.size()} : Step{true};
    const char32_t c = b[3];
    return {false, (c >= U'A' && c <= U'E') ? key::f(static_cast<int>(c - U'A') + 1) : 0, 4};
  }
  while (i < b.size() && is_param(b[i])) ++i;
  const std::size_t params_end = i;
  while (i < b.size() && is_intermediate(b[i])) ++i;
  if (i == b.size()) {
    if (i >= kMaxSequence) return {false, 0, i, true};
    if (!at_end) return {true};
    // Cut short. ESC O alone is Alt+O; ESC [ alone is dropped, never Alt+[.
    if (ss3 && i == 2) return {false, key::alt('O'), 2};
    return {false, 0, i};
  }
  if (!is_final(b[i])) return {false, 0, i};  // broken off: drop what came, keep the rest
  const char32_t final = b[i];
  const std::size_t used = i + 1;
  if (params_end != i) return {false, 0, used};  // intermediates: nothing of ours
  const std::u32string_view raw = b.substr(2, params_end - 2);
  // The answer to the kitty keyboard query: CSI ? flags u.
  if (!ss3 && final == U'u' && !raw.empty() && raw[0] == U'?') return {false, kKeyboardReport, used};
  const auto p = parse_params(raw);
  if (!p) return {false, 0, used};
  return {false, ss3 ? ss3_key(*p, final) : csi_key(*p, final), used};
}

Step parse(std::u32string_view b, bool at_end) {
  if (b[0] != kEsc) {
    if (is_c1_string(b[0])) return {false, 0, 1, false, true};
    return {false, decode_char(b[0]), 1};
  }
  if (b.size() == 1) return at_end ? Step{false, key::Esc, 1} : Step{true};
  const char32_t c = b[1];
  if (c == U'[') return parse_sequence(b, false, at_end);
  if (c == U'O') return parse_sequence(b, true, at_end);
  if (opens_string(c)) return {false, 0, 2, false, true};
  if (c == U'\t') return {false, key::ShiftTab, 2};  // the Linux console's Shift+Tab
  if (c == kEsc) {
    // ESC ESC: Alt+Esc, or Alt and a sequence (ESC ESC [ 1 1 ~ = Alt+F1).
    if (b.size() == 2) return at_end ? Step{false, key::CtrlEsc, 2} : Step{true};
    if (b[2] == U'[' || b[2] == U'O') {
      Step inner = parse_sequence(b.substr(1), b[2] == U'O', at_end);
      if (inner.need_more) return inner;
      return {false, with_modifiers(inner.code, kAlt), inner.used + 1};
    }
    return {false, key::CtrlEsc, 2};
  }
  if (c == 0x0D || c == 0x0A) return {false, key::CtrlEnter, 2};  // Alt+Enter
  if (c < 0x80 && (is_letter(static_cast<int>(c)) || is_digit(static_cast<int>(c)))) {
    return {false, key::alt(static_cast<char>(c)), 2};
  }
  return {false, 0, 2};  // Alt with a key the program has no code for
}

}  // namespace

int decode_char(char32_t c) {
  for (const ControlKey& k : kControls) {
    if (k.c == c) return k.code;
  }
  if (c >= 0x01 && c <= 0x1A) return key::ctrl(static_cast<char>('A' + (c - 1)));
  if (c < 0x20 || (c >= 0x80 && c < 0xA0)) return 0;
  const int b = text::unicode_to_cp437(c);
  if (b >= 32) return b;
  if (c >= 0xA0 && c <= 0xFF) {  // Alt as the eighth bit
    const int seven = static_cast<int>(c) - 0x80;
    if (is_letter(seven) || is_digit(seven)) return key::alt(static_cast<char>(seven));
  }
  return 0;
}

int decode_keyname(std::string_view name) {
  for (const NamedKey& k : kNames) {
    if (k.name == name) return k.code;
  }
  if (name.starts_with("KEY_F(") && name.ends_with(")")) {
    // Function keys 13..: the same twelve keys with Shift, Ctrl, Ctrl+Shift,
    // Alt, Alt+Shift, in groups of twelve.
    int n = 0;
    const std::string_view digits = name.substr(6, name.size() - 7);
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (ec != std::errc() || ptr != digits.data() + digits.size() || n < 1 || n > 72) return 0;
    constexpr std::array<int, 6> kGroupMods = {0, kShift, kCtrl, kCtrl | kShift, kAlt, kAlt | kShift};
    return with_modifiers(key::f((n - 1) % 12 + 1), kGroupMods[static_cast<std::size_t>((n - 1) / 12)]);
  }
  for (const ModifiedName& m : kModifiedNames) {
    if (name.size() == m.prefix.size() + 1 && name.starts_with(m.prefix)) {
      const char d = name.back();
      if (d >= '2' && d <= '8') return with_modifiers(m.base, d - '1');
    }
  }
  return 0;
}

void KeyDecoder::emit(int code) {
  if (code == 0) return;
  for (const key::Alternate& a : key::alternates()) {
    if (a.function_key == code) code = a.stands_for;
  }
  out_.push_back(code);
}

void KeyDecoder::run(bool at_end) {
  while (!buf_.empty()) {
    const Step s = parse(buf_, at_end);
    if (s.need_more) return;
    emit(s.code);
    if (s.string) {
      // The rest of the buffer is the string's start: fed again below.
      const std::u32string rest = buf_.substr(s.used);
      buf_.clear();
      in_string_ = true;
      string_esc_ = false;
      for (char32_t r : rest) feed_char(r);
      return;
    }
    buf_.erase(0, s.used);
    if (s.overflow) discarding_ = true;
  }
}

// Inside a control string: everything up to BEL, ST (ESC \ or the C1
// character) is dropped. An ESC followed by anything else ends the string
// too (a terminal never sends one inside) and begins what follows.
void KeyDecoder::feed_string(char32_t c) {
  if (string_esc_) {
    string_esc_ = false;
    in_string_ = false;
    if (c == U'\\') return;
    buf_ = kEsc;
    feed_char(c);
    return;
  }
  if (c == kEsc) {
    string_esc_ = true;
  } else if (c == 0x07 || c == 0x9C) {
    in_string_ = false;
  }
}

void KeyDecoder::feed_char(char32_t c) {
  if (in_string_) {
    feed_string(c);
    return;
  }
  if (discarding_) {
    if (is_param(c) || is_intermediate(c)) return;
    discarding_ = false;
    if (is_final(c)) return;
  }
  buf_ += c;
  run(false);
}

void KeyDecoder::feed_name(std::string_view keyname) {
  const int code = decode_keyname(keyname);
  if (buf_.size() == 1) {  // ESC just before: Alt and the key
    buf_.clear();
    emit(with_modifiers(code, kAlt));
    return;
  }
  run(true);  // a sequence broken off by a key is dropped
  buf_.clear();
  discarding_ = false;
  in_string_ = string_esc_ = false;
  emit(code);
}

// A control string cut off by a pause ends there: keys typed after it are
// keys again.
void KeyDecoder::delay_passed() {
  discarding_ = false;
  in_string_ = string_esc_ = false;
  run(true);
}

bool KeyDecoder::next(int& code) {
  if (out_.empty()) return false;
  code = out_.front();
  out_.pop_front();
  return true;
}

std::vector<int> decode_keys(const std::vector<std::string_view>& chunks) {
  KeyDecoder d;
  std::vector<int> out;
  for (std::string_view chunk : chunks) {
    while (!chunk.empty()) {
      std::size_t used = 0;
      d.feed_char(text::utf8_decode(chunk, used));
      chunk.remove_prefix(used);
    }
    d.delay_passed();
    for (int code = 0; d.next(code);) out.push_back(code);
  }
  return out;
}

}  // namespace screen
