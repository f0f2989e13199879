#pragma once
// Screen descriptions: the items of a screen and the helpers that build them.
//
// The screen is 25 rows by 80 columns, each cell a code page 437 character
// and a colour byte (high nibble background, bit 7 blink; low nibble
// foreground). Rows and columns are 1-based; inside an open window they count
// from the window's top-left corner.
//
// A screen is one declarative description: a list of items built with the
// helpers below, one item a line, e.g.
//
//   static const screen::Screen s = {25, 80, 0x07, 0, 0, {
//     screen::area  ( 1,  1, 25, 80, 0x07),
//     screen::text  ( 2, 33, 0x0E, "M A I N    M E N U"),
//     screen::hidden(22, 68).named(screen::kFirstStop),
//     screen::hidden(22, 68).named(screen::kPreMenuStop),
//     screen::menu  (22, 68, choice.span(), screen::kWrap, {
//       { 8, 53, " Members ", 0x4F, 0x70, MBR_MNU },
//       ...
//     }).named(screen::kMenuField),
//   }};
//
// Fields are numbered in item order; a field may also carry a name, by which
// a procedure selects it and tells which one was accepted, so that inserting
// a field does not shift the procedure's handlers. The menu cycle, the page
// cycle, the browse engine and the form engine find their fields by name.
//
// Variables are bound as std::span<char> over blank-filled bytes (a record
// field's span() or a state::Text<N>'s span()); a description that binds
// globals is built in a function-local static so that the globals exist.
//
// Two kinds of text: program text (literal texts, menu items, prompts and the
// text given to show() and stop()) is UTF-8 source text, converted to code
// page 437 when drawn; variables (record fields, locals) hold code page 437
// bytes and are drawn as they are. Record text therefore reaches the screen
// through display and entry fields, never through show().

#include <span>
#include <string_view>
#include <vector>

namespace screen {

using Color = int;                     // a colour byte 0x00..0xFF
inline constexpr Color kNoColor = -1;  // take the colour of the area below
// The selection bar of every list: bright white on blue, which stands out on
// the light grey of every list area (and shows in reverse video without
// colours).
inline constexpr Color kBar = 0x1F;

using Procedure = void (*)();

enum class Kind { Area, Text, Box, Divider, Display, Entry, Menu, Point, Pause, Repeat };

// Entry field attributes.
enum EntryFlags : int {
  kRequired = 1,       // blank refused: beep, solid blocks until the next key
  kUpper = 2,          // letters turned into capitals
  kLeft = 4,           // leading blanks removed when the field completes
  kNumLock = 8,        // numeric keypad while edited
  kCompleteFull = 16,  // typing into the last position completes the field
};
// Menu field settings.
enum MenuFlags : int {
  kWrap = 32,    // Tab/Shift+Tab wrap; Down with no item below chooses
  kLetter = 64,  // a typed item letter chooses that item
};

// A menu item and what choosing it does in the menu cycle (screen/menu_cycle.h):
// call a procedure and then wait again, or leave the menu. An item with
// neither only beeps.
struct MenuItem {
  int row, col;
  std::string_view text;
  Color normal, selected;
  Procedure call = nullptr;
  bool leave = false;
};
inline constexpr bool kLeaves = true;  // MenuItem::leave, for aligned tables

// Box lines: code page 437 single or double box-drawing characters.
enum class Line { kSingle, kDouble };
// Columns (in a top or bottom border) or rows (in the sides) of a box left
// blank: from..to, none when from is 0.
struct Gap {
  int from = 0, to = 0;
  bool holds(int n) const { return from > 0 && n >= from && n <= to; }
};
struct BoxGaps {
  Gap top = {}, bottom = {};  // columns, e.g. for a title or a prompt set into the border
  Gap sides = {};             // rows without side lines
};

struct Item {
  Kind kind = Kind::Text;
  int row = 1, col = 1;
  int rows = 1;            // area height; literal text repeated down; repeat group row count
  int cols = 0;            // area width; display width; entry width; point bar width
  Color color = kNoColor;  // area, text or display colour; entry, point or pause selected colour
  std::string_view text;   // literal text; pause prompt
  std::span<char> var;     // entry, menu or display variable
  int flags = 0;
  std::vector<MenuItem> items;  // menu items
  Line line = Line::kSingle;    // box and divider lines
  BoxGaps gaps;                 // box
  std::string_view name;        // a field's name ("" for none)

  // The item under a name: screen::hidden(22, 68).named(kFirstStop).
  Item named(std::string_view n) const {
    Item i = *this;
    i.name = n;
    return i;
  }
};

struct Screen {
  int height = 25, width = 80;
  Color fill = 0x07;
  int row = 0, col = 0;  // fixed window position (0 = placement rule)
  std::vector<Item> items;
  std::string_view help;  // help topic shown by F1 (the procedure's name)
};

Item area(int row, int col, int rows, int cols, Color color);
Item text(int row, int col, Color color, std::string_view text);
Item text_down(int row, int col, int rows, Color color, std::string_view text);
// A frame of rows x cols whose top-left corner is row, col (joined, as
// dividers are, to lines it is drawn over).
Item box(int row, int col, int rows, int cols, Color color, Line line, BoxGaps gaps = {});
// A line across cols columns, or down rows rows. Lines join what they are
// drawn over in the same screen: a divider's ends on a box's sides become
// T-pieces, a box's corner on another box's border a junction.
Item divider(int row, int col, int cols, Color color, Line line);
Item divider_down(int row, int col, int rows, Color color, Line line);
Item display(int row, int col, int width, std::span<char> var, Color color = kNoColor);
Item entry(int row, int col, int width, std::span<char> var, Color selected, int flags = 0);
Item hidden(int row, int col);  // entry field without picture or variable: a hidden stop
Item menu(int row, int col, std::span<char> var, int flags, std::vector<MenuItem> items);
Item point(int row, int col, int width, Color selected);
Item pause(int row, int col, std::string_view prompt, Color color);
Item repeat(int row, int rows);  // the display and point fields after it, up to the next repeat, repeat per
                                 // row (repeat(0, 0) ends a group without starting one)

}  // namespace screen
