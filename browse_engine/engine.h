#pragma once
// The browse table engine: a page of rows over one file in the order of one
// key, a bar on the current row, a typed locator, adds, changes and deletes
// through the file's update form, and a lookup mode (G_ACTION 4 on entry:
// Enter picks the record under the bar, G_ACTION 0 on return and the record
// in the buffer; any other way out leaves 4).
//
// Every list of the program is one constant `Browse` description plus the
// few lines that are its own:
//
//   static browse::Row row{{MBR.NAME, MBR.PARTY, ...}};      // page-table row
//   static state::Text<25> locator;                          // locator text
//   static const browse::Browse b{
//       .file = MBR, .key = MBR.BY_HS,
//       .selection = browse::Selection::kKeyRange, .range = [] { MBR.HS = "S"; },
//       .chamber = "S", .page_rows = 15, .row = row,
//       .key_from_row = {MBR.HS, MBR.NAME},
//       .locator_field = MBR.NAME, .locator = {locator.span()},
//       .form = UPD_MBRS_FRM, .number_key = &MBR.BY_NUMBER,
//       .screen = { ... the screen: hidden(3, 36).named(browse::kFirstStop),
//                   hidden(3, 36).named(browse::kPreFieldStop), the repeat
//                   group's display fields bound to row.show(...), and
//                   point(7, 3, 70, kBar).named(browse::kListField) ... }};
//   browse::run(b);                                          // in S_NAME_TAB()
//
// The screen has exactly three fields, named so that the engine finds them
// when the screen opens (a missing name stops the program there, "NO FIELD
// name"): field 1 the hidden first-field stop (kFirstStop), field 2 the
// hidden pre-field stop (kPreFieldStop), field 3 the point field over the
// repeat group of the list rows (kListField), whose display fields show the
// row buffer's columns.
//
// Only the page on screen is held in memory; every move reads the file
// around it again, so the list always shows the file as it is.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "screen/screen.h"
#include "state/globals.h"
#include "store/fields.h"

namespace browse {

inline constexpr std::string_view kFirstStop = "first";
inline constexpr std::string_view kPreFieldStop = "pre-field";
inline constexpr std::string_view kListField = "list";  // the point field

// The row buffer of a browse: its row fields at full width, back to back
// (a field may be kept cut to a width of its own: {COM.NAME, 70}).
struct RowField {
  store::FieldRef field;
  int width = 0;                                                  // 0: the field's whole length
  RowField(store::FieldRef f, int w = 0) : field(f), width(w) {}  // NOLINT: on purpose
  template <class Accessor>
  RowField(const Accessor& f, int w = 0) : field(store::FieldRef(f)), width(w) {}  // NOLINT: on purpose
};

class Row {
 public:
  Row(std::initializer_list<RowField> fields);
  // The first `width` bytes of a row field, for a display field of the list
  // (the first row field of that file field, or the one cut to `cut`).
  std::span<char> show(const store::FieldRef& field, int width, int cut = 0);

  void from_record();                                       // row fields from their record buffers
  void to_record(std::span<const store::FieldRef> fields);  // those fields back into the records
  std::vector<char>& bytes() { return bytes_; }

 private:
  struct Slot {
    RowField field;
    std::size_t offset, length;
  };
  const Slot* find(const store::FieldRef& field, int cut) const;
  std::vector<Slot> slots_;
  std::vector<char> bytes_;
};

enum class Selection {
  kWholeKey,  // every record of the key
  kKeyRange,  // the leading key component held at the range value
  kFilter,    // records failing `filter` are skipped
};

enum class Start {
  kOnFirstStop,  // the first page is built when the first-field stop is accepted
  kBeforeCycle,  // ... once, before the accept cycle starts
};

struct Locator {
  std::span<char> text;  // the locator field's variable; its width is the locator's length
};

class Engine;

struct Browse {
  store::File& file;
  store::Key& key;
  Selection selection = Selection::kWholeKey;
  // Key range: puts the range value into the leading key component of the
  // record buffer (at start). Filter: true for a record the list shows.
  void (*range)() = nullptr;
  bool (*filter)() = nullptr;
  const char* chamber = nullptr;  // written to G_HSJ at start (nullptr: not written)
  Start start = Start::kOnFirstStop;
  int page_rows = 15;
  Row& row;
  std::vector<store::FieldRef> key_from_row;
  std::optional<store::FieldRef> locator_field;  // the key field the typed text goes into (none: no locator)
  Locator locator{};
  screen::Procedure form = nullptr;  // the update form (none: nothing is updated)
  store::Key* number_key = nullptr;  // new records get its highest value plus 1
  screen::Screen screen;

  // Additions of an instance.
  void (*at_start)(Engine&) = nullptr;      // after G_HSJ, before the range value is taken
  void (*top_of_pass)() = nullptr;          // after the saved action and range value are put back
  int extra_key = 0;                        // a further alerted key (Ctrl+F12) ...
  void (*on_extra_key)(Engine&) = nullptr;  // ... and what it does
  void (*before_row)() = nullptr;           // before a record becomes a row (read a second file)
};

// Runs a browse until the user leaves it.
void run(const Browse& b);

// A running browse, as the additions of an instance see it.
class Engine {
 public:
  explicit Engine(const Browse& b);
  void run();

  // After the range's number was chosen again (Ctrl+F12): a new number is
  // put by the description's range() and listed from its first page; the
  // same one has its page read again.
  void range_chosen(std::int64_t number);

 private:
  struct PageRow {
    std::uint32_t position;
    std::vector<char> bytes;
  };

  void first_page();  // current row 1
  void rebuild_page();
  // The range value: the leading key component as the record buffer holds it.
  void take_range();
  bool range_is(std::int64_t number) const;
  void pass_top();
  screen::Step handle();
  void list_handling();
  void position_at_start();
  bool typing_pause();
  void locate();
  bool prepare_new_record();  // false: no number is left, and the user was told

  bool in_selection(bool& end);
  void put_range();
  bool at_end(bool forward);
  bool fill_one(bool forward);
  void last_page();
  void next_page();
  void previous_page();
  void locate_and_fill();
  void reread_row(int i, bool forward);
  bool fetch_bar_record();
  void show_page();
  void row_from_record();
  void key_from_row();
  void row_to_screen();
  bool get_row(int i);
  void exit();

  void locator_cursor();
  int locator_width() const;

  const Browse& b_;
  store::FieldRef leading_;
  // The three fields by number, as the accept cycle tells them, bound by
  // name once the screen is open.
  int first_stop_ = 0, pre_field_stop_ = 0, list_field_ = 0;
  std::vector<PageRow> page_;
  std::uint32_t row_position_ = 0;
  int current_row_ = 1;
  int top_ = 1, left_ = 1, width_ = 0;
  // The record the next page is built around: locate_and_fill() reads from
  // it, show_page() puts the bar on its row and forgets it (0: none).
  std::uint32_t target_ = 0;
  // False once an empty list has offered an add that was not made: the
  // first-field stop then leaves the browse.
  bool records_ = true;
  std::int16_t saved_action_ = 0;
  int locator_length_ = 0;
  std::string range_;
  bool done_ = false;
  screen::PassOptions options_;
  int extra_keys_[1] = {0};
};

}  // namespace browse
