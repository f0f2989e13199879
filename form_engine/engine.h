#pragma once
// The one form cycle that every update form runs. A form is one constant
// description (its screen, file and options) plus the few handlers that are
// its own; run() does the rest:
//
//   G_ACTION on entry   1 add the record buffer, 2 change the current record,
//                       3 delete it (the caller has read it into the buffer)
//   G_ACTION on return  0 when the form reached the end of its write,
//                       unchanged when the user left it without writing
//
// A form's screen names the fields the cycle handles itself: the hidden
// first-field stop (kFirstStop), which field 1 is; the hidden completion
// field (kCompletion: reaching it writes the record), and the delete
// confirmation pause field (kConfirmation). The first data field is the one
// after the first-field stop. A handler is bound to its field by the field's
// name when the screen opens; a name the screen lacks stops the program
// there ("NO FIELD name") before the first key is read.
//
// The message line shows G_MESSAGE: "Record will be Added", "Record will be
// Changed", "Press Enter to Delete", or the text that a handler or a refused
// write left there, until the next field completes.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "screen/screen.h"
#include "store/fields.h"
#include "store/file.h"
#include "store/store.h"

namespace forms {

inline constexpr std::string_view kLog = "TRANSACT";  // the forms' transaction log

inline constexpr std::string_view kFirstStop = "first";
inline constexpr std::string_view kCompletion = "completion";
inline constexpr std::string_view kConfirmation = "confirmation";
inline constexpr std::string_view kLookupField = "lookup";  // the hidden field that opens a list

// A data field's own code, run each time the field completes. It refuses the
// field with refuse(), which may be called more than once (each beeps).
struct FieldHandler {
  std::string_view field;  // the field's name: screen::entry(...).named("party")
  void (*run)();
};

// The membership records that carry a copy of the record's name and its
// number: after a rename each gets the new name, after a delete each is
// deleted. They are visited along `key` from (record number, lowest name).
struct Dependents {
  store::Key& key;         // e.g. JOI.BY_MEM; its file holds the memberships
  store::FieldRef number;  // the key's number component, e.g. JOI.MBR_NUMBER
  store::FieldRef copy;    // the membership's copy of the name, e.g. JOI.CONG_NAME
  store::FieldRef name;    // the record's name, e.g. MBR.NAME (a saved value)
  store::FieldRef owner;   // the record's number, e.g. MBR.NUMBER
};

struct Form {
  const screen::Screen& (*screen)() = nullptr;
  store::File* file = nullptr;
  void (*add_preset)() = nullptr;                // G_ACTION 1, before the screen is shown
  std::vector<store::FieldRef> saved = {};       // copied when G_ACTION is 2
  std::vector<FieldHandler> handlers = {};       // by field name
  bool transaction = false;                      // the write and its dependents logged as "TRANSACT"
  std::array<std::string_view, 3> operations{};  // add, change, delete: end of a failed write's message
  std::optional<Dependents> dependents = std::nullopt;
  void (*refresh)() = nullptr;  // sets further display fields' variables at the top of the loop
  // A lookup (run(const Lookup&) below sets it): no file and nothing
  // written. G_ACTION on entry is no request and G_MESSAGE is left alone; the
  // completion field sets G_ACTION 0 and returns; there is no delete
  // confirmation.
  bool lookup = false;
};

// Runs the form cycle on the form's record buffer as G_ACTION asks.
void run(const Form& form);

// For field handlers: the field is selected again and a beep sounds; an
// automatic completion run ends there.
void refuse();

// For field handlers: the form returns once the handler has run, without
// writing and with G_ACTION as it is (a lookup whose list has nothing to
// offer).
void leave();

// The value a saved field had when the form opened on a change (blanks when
// the field is not among the form's saved values or the form adds or deletes).
std::string saved(const store::FieldRef& field);

// ---------------------------------------------------------------------------
// The lookup contract: a list called with G_ACTION action::kSelect sets
// action::kNone when the user picks a record, which it leaves in its file's
// record buffer; any other value after the call is a list left without a
// pick (Esc, Ctrl+Esc, or nothing to offer even after offering an add).
//
// pick() is the one call of a list in lookup mode, for a lookup field's
// handler: G_ACTION saved, set to action::kSelect, the list called, G_ACTION
// put back. True for a pick; without one the form is left (leave()).
bool pick(screen::Procedure list);

// A lookup (GET_MBRS, GET_COM): a form over a tiny window whose lookup field
// opens the list at once, on the record of the number picked last; a pick
// shows the record's number and hands it back in the number global, and
// the completion field returns G_ACTION action::kNone. The window's fields:
// the first-field stop, the lookup field (kLookupField), the completion
// field, and a display of `shown`.
struct Lookup {
  const screen::Screen& (*screen)();
  screen::Procedure list;  // called in lookup mode: LU_REP, COMMIT_TAB2
  store::Key& number_key;  // the record's unique number key: MBR.BY_NUMBER
  std::int32_t& number;    // the number picked, in and out: G_MBR_NUMBER
  std::span<char> shown;   // the number display: right-aligned, blanks for leading zeros
};

void run(const Lookup& lookup);

}  // namespace forms
