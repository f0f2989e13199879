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
// program are dropped whole.

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace screen {

class KeyDecoder {
 public:
  void feed_char(char32_t c);
  void feed_name(std::string_view keyname);
  // Nothing more came within the escape delay.
  void delay_passed();
  // An escape sequence is open: wait (at most the escape delay) for more.
  bool pending() const { return !buf_.empty() || discarding_; }
  // The next decoded key code; false when none is ready.
  bool next(int& code);

 private:
  void run(bool at_end);
  void emit(int code);
  std::u32string buf_;  // open escape sequence, ESC first
  std::deque<int> out_;
  bool discarding_ = false;  // inside the rest of an overlong sequence
};

// Key code of a function key by its keyname() string; 0 for keys the
// program has no code for.
int decode_keyname(std::string_view keyname);

// Key code of one character arriving on its own (not after ESC); 0 when it
// names no key. Characters outside ASCII become their code page 437 byte.
int decode_char(char32_t c);

// Decodes whole input: each chunk's bytes (UTF-8) arrive together and the
// escape delay passes after each chunk. For tests and tools.
std::vector<int> decode_keys(const std::vector<std::string_view>& chunks);

}  // namespace screen
