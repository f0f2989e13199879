#pragma once
// Text output on the innermost open window (or the whole screen).

#include <string>
#include <string_view>

namespace screen {

// Texts are UTF-8 (a byte that is not part of a UTF-8 sequence is taken as
// code page 437); variables shown by display() are code page 437 bytes.
// Output takes the colours of set_colors(), or keeps those on the screen.
void show(int row, int col, std::string_view text);
void blank();  // whole screen (or window)
void blank(int row, int col, int rows, int cols);
void scroll(int row, int col, int rows, int cols, int n);  // n > 0 up, n < 0 down; 0 or
                                                           // outside -25..25: 1 up
void set_cursor(int row, int col);
void hide_cursor();
void set_colors(int foreground, int background);
void set_colors();  // the screens' own colours
// True when the terminal shows no colours, only reverse video and bold.
bool monochrome();
std::string center(std::string_view text, int width);
std::string repeated(std::string_view text, int n);  // text n times over ("─", 7): a rule, a shade
void beep();

}  // namespace screen
