#pragma once
// Terminal input to key codes (screen/keys.h).
//
// The terminal gives characters (already decoded from UTF-8) and function
// keys that the terminal library recognised, named by their keyname()
// strings ("KEY_HOME", "KEY_F(13)", "kPRV5"...; their numbers change between
// terminals, their names do not). Escape sequences the library did not know
// arrive as characters and are parsed here: CSI and SS3 sequences with
// modifiers, xterm's modifyOtherKeys (CSI 27;m;c~) and the CSI c;m u form.
// A lone ESC is Esc only once the escape delay has passed with nothing after
// it; the caller says so with delay_passed(). Sequences that name no key of the
// program are dropped whole, and so are the control strings a terminal sends
// (OSC, DCS, APC, PM, SOS: ESC ] ... BEL or ST, ESC P ... ST).
//
// Besides key codes the decoder gives three reports that are not keys (all
// below zero), for the terminal to act on: Ctrl+C and Ctrl+Z arriving as
// modified keys (under modifyOtherKeys or the kitty keyboard protocol they
// come as sequences, not as the characters that raise the signals), and the
// terminal's answer to the kitty keyboard protocol's query (CSI ? flags u).
// F2..F6 are reported as the keys they stand for (key::alternates()).

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace screen {

inline constexpr int kInterruptReport = -1;  // Ctrl+C as a sequence
inline constexpr int kSuspendReport = -2;    // Ctrl+Z as a sequence
inline constexpr int kKeyboardReport = -3;   // CSI ? flags u: the kitty protocol is there

class KeyDecoder {
 public:
  void feed_char(char32_t c);
  void feed_name(std::string_view keyname);
  // Nothing more came within the escape delay.
  void delay_passed();
  // An escape sequence is open: wait (at most the escape delay) for more.
  bool pending() const { return !buf_.empty() || discarding_ || in_string_; }
  // The next decoded key code; false when none is ready.
  bool next(int& code);

 private:
  void run(bool at_end);
  void emit(int code);
  std::u32string buf_;  // open escape sequence, ESC first
  std::deque<int> out_;
  bool discarding_ = false;  // inside the rest of an overlong sequence
  bool in_string_ = false;   // inside a control string, dropped as it comes
  bool string_esc_ = false;  // ... and an ESC came: ST if a backslash follows
  void feed_string(char32_t c);
};

// Key code of a function key by its keyname() string; 0 for keys the
// program has no code for.
int decode_keyname(std::string_view keyname);

// Key code of one character arriving on its own (not after ESC); 0 when it
// names no key. Characters outside ASCII become their code page 437 byte; a
// Latin-1 letter or digit with the eighth bit set that is not a character of
// the code page is Alt and the key (a terminal sending Alt as the eighth
// bit: Alt+x arrives as U+00F8).
int decode_char(char32_t c);

// Decodes whole input: each chunk's bytes (UTF-8) arrive together and the
// escape delay passes after each chunk. For tests and tools.
std::vector<int> decode_keys(const std::vector<std::string_view>& chunks);

}  // namespace screen
