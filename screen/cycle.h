#pragma once
// Windows and the accept cycle: opening a screen, working on its fields,
// and the cycle of passes every interactive procedure runs.

#include <span>
#include <string_view>

#include "screen/items.h"

namespace screen {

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

}  // namespace screen
