#pragma once
// Screen and keyboard services: screen descriptions, the accept cycle's
// field operations, text output, keys, the clock, help, the stop box and the
// restart of the program at a named procedure.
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
// field's span() or a store::Text<N>'s span()); a description that binds
// globals is built in a function-local static so that the globals exist.
//
// Two kinds of text: program text (literal texts, menu items, prompts and the
// text given to show() and stop()) is UTF-8 source text, converted to code
// page 437 when drawn; variables (record fields, locals) hold code page 437
// bytes and are drawn as they are. Record text therefore reaches the screen
// through display and entry fields, never through show().

#include <cstdint>
#include <span>
#include <string>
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

// Opens a screen over what is shown; destroying it (by any way out of the
// procedure, a restart included) puts back what was under it.
class Window {
 public:
  explicit Window(const Screen& s);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
};

// The accept cycle on the innermost open window.
//
// accept() works on the selected field until it ends:
// - Enter (Tab and Down too in an entry field), an alerted key, or a key that
//   ends a menu or point field: accept returns; the next field is the
//   following one (after the last, field 1), a point field stays selected.
//   An entry field's text goes into its variable as it ends.
// - Esc, Up (Shift+Tab in a menu or entry field; Shift+Tab and Left on row 1
//   of a point field): the previous field passed is selected; a hidden stop
//   reached so returns at once with that key, any other field is worked on.
//   With no field passed before, the field itself returns with the key.
// - a menu field left forwards without a choice (Tab on the last item or
//   Down with no item below, without kWrap): on to the next field.
// A hidden stop returns at once with the key that led to it (0 after open and
// while passing through). A pause field returns with any key but Esc and Up
// (which go back). A screen without fields returns the next key, field() 0.
// F1 and Shift+F1 never reach a field: they show the help.
void accept();                            // fatal "NO OPEN SCREEN" without one
int field();                              // number of the field accepted last
std::string_view field_name();            // name of the field accepted last ("" for none)
int field_number(std::string_view name);  // number of the field of that name, 0 for none
// The number of the field of that name, for an engine binding its fields when
// its screen opens: fatal "NO FIELD name" without one, so that a description
// missing a name stops before the first key is read.
int named_field(std::string_view name);
int keycode();                       // key that ended it (0 after open and while passing through)
int next_field();                    // number of the field selected next
int choice();                        // menu item (0: none chosen) or, after a point field, its row
const MenuItem* chosen_item();       // the item chosen in the menu field accepted last, or nullptr
void select(int n);                  // absolute
void select(std::string_view name);  // the field of that name (fatal "NO FIELD name" without one)
void select_current();
void select_relative(int k);
void select_all();  // select with no field: pass through all remaining fields
                    // from the selected one as if Enter, keycode() 0, until
                    // the last is passed, a select(), or a blank kRequired field
// One pass of the accept cycle's common steps: clear the alerted keys, alert
// Ctrl+Esc, Ctrl+Enter and the pass's further keys, accept. Ctrl+Esc gives
// kLeave; Ctrl+Enter copies the entry fields into their variables, selects
// the current field and then passes through the remaining ones, and gives
// kAgain (except on the field `ctrl_enter_field`, where it reaches the
// procedure); any other key gives kField, for the procedure to handle field()
// and keycode().
enum class Pass { kField, kAgain, kLeave };
struct PassOptions {
  std::span<const int> alerts;  // further alerted keys (Ctrl+F12 in some lists)
  int ctrl_enter_field = 0;     // a field whose Ctrl+Enter the procedure handles
};
Pass accept_pass(const PassOptions& options = {});

// The accept cycle every interactive procedure runs: passes until Ctrl+Esc
// or until `handle` returns false. `top` (optional) runs at the top of every
// pass, before the alerts and the accept; `options` may be changed by `top`.
enum class Step { kGoOn, kReturn };
using PassHook = void (*)(void* context);
using FieldHandler = Step (*)(void* context);
void cycle(PassOptions& options, void* context, PassHook top, FieldHandler handle);
// The same with lambdas: cycle(options, [&] { ... }, [&] { return Step::kGoOn; }).
template <class Top, class Handle>
void cycle(PassOptions& options, Top&& top, Handle&& handle) {
  struct Both {
    Top& t;
    Handle& h;
  } both{top, handle};
  cycle(
      options, &both, [](void* c) { static_cast<Both*>(c)->t(); },
      [](void* c) { return static_cast<Both*>(c)->h(); });
}
template <class Handle>
void cycle(Handle&& handle) {
  PassOptions options;
  cycle(
      options, [] {}, handle);
}

void display();                           // variables into fields (a repeat group's on the point row)
void display_fields();                    // variables into the display fields only: entry and
                                          // menu fields keep what they show (text typed, not taken)
void update();                            // entry fields into variables
void display(std::span<const char> var);  // only the display fields showing var
void alert(int code);
void alert(int low, int high);  // at most 16 ranges
void clear_alerts();
int field_row(int n);
int field_col(int n);
int field_height(int n);  // 1 (a point field's list height is its repeat group's rows)
int field_width(int n);
void set_choice(int row);  // a point field's current row

// True while an entry field with kNumLock is edited. A terminal cannot switch
// Num Lock, so the state is only recorded; the keypad keys arrive as they are.
bool numeric_keypad();

// Text output and other services.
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
int peek_key();                     // 0 when none waiting
int peek_key(int wait_hundredths);  // waits at most that long for a key to arrive
int wait_key();
long hundredths();  // time of day in hundredths of a second

// The stop box: returns when the user continues (Enter, Ctrl+Enter); Esc,
// Ctrl+Esc or Ctrl+Q end the program. The box has room for 46 characters of
// the message; the whole message, and the reason the caller gives (the
// system's, where it gave one), is kept for stop_reports().
void stop(std::string_view message, std::string_view reason = {});

// Each stop box of the run, once: "MESSAGE (REASON)", UTF-8, with control
// and direction characters escaped (\x1b, \u202e). The program writes
// them to standard error once the terminal is given back.
std::vector<std::string> stop_reports();

// Program control. run() calls the procedure and returns when it returns,
// when the program is ended (stop box, device-error Abort) or after the
// procedure named by a restart returns.
void run(Procedure first);
[[noreturn]] void restart(Procedure proc);
[[noreturn]] void end_program();
// Ends the program as end_program() does, because the user gave it up
// (Abort in the device-error prompt); aborted() tells the caller of run().
[[noreturn]] void abort_program();
bool aborted();

// Help: the file named at start-up; F1 and Shift+F1 show the topic of the
// innermost window. A name without a folder is looked for in the current
// directory and then in each of `folders`.
void set_help_file(std::string_view name, std::vector<std::string> folders = {});

// The standard printer: raw bytes to the spooler or to LAWDESK_PRINTER.
// A failing write raises the device-error prompt; false when it failed.
bool printer_write(std::string_view bytes);

}  // namespace screen
