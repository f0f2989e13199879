// The browse table engine. The steps keep the names they have in the
// description of a browse: position at start, list handling, locate,
// prepare new record, and the page steps (fill forward one, first page,
// next page ...), each a member function of Engine.
//
// Reading past either end of the selection is not an error: the fill steps
// report "not found" and the page stays. Any other failure of a read (a
// damaged key page, an I/O error) is shown in the stop box and then ends the
// reading like the end of the file, so the list never ends quietly on a fault.

#include "browse_engine/engine.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "screen/keys.h"
#include "state/globals.h"
#include "store/rules.h"

namespace browse {

namespace {

constexpr std::uint32_t kHighestPosition = 0xFFFFFFFF;

// A read failed for another reason than the end of the sequence: the user
// is told in the stop box. True when it did.
bool read_fault() { return store::report_fault(screen::stop); }

std::string folded(std::span<const char> bytes) {
  std::string s(bytes.begin(), bytes.end());
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// ---- Row -------------------------------------------------------------------

Row::Row(std::initializer_list<RowField> fields) {
  std::size_t offset = 0;
  for (const RowField& f : fields) {
    std::size_t length = f.width > 0 ? static_cast<std::size_t>(f.width) : f.field.length();
    slots_.push_back({f, offset, length});
    offset += length;
  }
  bytes_.assign(offset, ' ');
}

const Row::Slot* Row::find(const store::FieldRef& field, int cut) const {
  for (const Slot& s : slots_)
    if (s.field.field == field && s.field.width == cut) return &s;
  return nullptr;
}

std::span<char> Row::show(const store::FieldRef& field, int width, int cut) {
  const Slot* s = find(field, cut);
  if (s == nullptr) return {};
  return std::span<char>(bytes_).subspan(s->offset, std::min(static_cast<std::size_t>(width), s->length));
}

void Row::from_record() {
  for (const Slot& s : slots_) {
    std::span<const char> src = s.field.field.bytes();
    std::memcpy(bytes_.data() + s.offset, src.data(), std::min(s.length, src.size()));
  }
}

void Row::to_record(std::span<const store::FieldRef> fields) {
  for (const store::FieldRef& f : fields) {
    const Slot* s = find(f, 0);
    if (s == nullptr) continue;
    std::span<char> dst = f.bytes();
    std::memcpy(dst.data(), bytes_.data() + s->offset, std::min(s->length, dst.size()));
  }
}

// ---- Start -----------------------------------------------------------------

void run(const Browse& b) {
  Engine e(b);
  e.run();
}

Engine::Engine(const Browse& b) : b_(b), leading_(store::components(b.key).front()) {}

void Engine::run() {
  saved_action_ = G_ACTION;
  screen::Window window(b_.screen);
  first_stop_ = screen::named_field(kFirstStop);
  pre_field_stop_ = screen::named_field(kPreFieldStop);
  list_field_ = screen::named_field(kListField);
  screen::hide_cursor();
  if (b_.chamber != nullptr) G_HSJ = b_.chamber;
  if (b_.at_start != nullptr) b_.at_start(*this);
  if (b_.selection == Selection::kKeyRange) {
    if (b_.range != nullptr) b_.range();
    take_range();
  }
  current_row_ = 1;
  top_ = screen::field_row(list_field_);
  left_ = screen::field_col(list_field_);
  width_ = screen::field_width(list_field_);
  records_ = true;
  store::cache(b_.key, 0.25);
  if (b_.start == Start::kBeforeCycle) {
    position_at_start();
    records_ = true;
  }
  extra_keys_[0] = b_.extra_key;
  options_.alerts = b_.extra_key != 0 ? std::span<const int>(extra_keys_) : std::span<const int>();
  options_.ctrl_enter_field = list_field_;
  screen::cycle(
      options_, [this] { pass_top(); }, [this] { return handle(); });
  exit();
}

void Engine::take_range() {
  std::span<const char> b = leading_.bytes();
  range_.assign(b.begin(), b.end());
}

bool Engine::range_is(std::int64_t number) const {
  std::string saved(leading_.bytes().begin(), leading_.bytes().end());
  std::memcpy(leading_.bytes().data(), range_.data(), range_.size());
  bool same = leading_.number_value() == number;
  std::memcpy(leading_.bytes().data(), saved.data(), saved.size());
  return same;
}

void Engine::range_chosen(std::int64_t number) {
  if (range_is(number)) {
    rebuild_page();
    return;
  }
  if (b_.range != nullptr) b_.range();
  take_range();
  first_page();
}

void Engine::put_range() {
  if (b_.selection != Selection::kKeyRange) return;
  std::memcpy(leading_.bytes().data(), range_.data(), std::min(range_.size(), leading_.length()));
}

void Engine::position_at_start() {
  if (saved_action_ == action::kSelect) {
    put_range();
    target_ = store::pointer(b_.file);
    if (target_ == 0) {
      store::set(b_.key, b_.key);
      store::next(b_.file);
      read_fault();
      target_ = store::pointer(b_.file);
    }
    locate_and_fill();
    return;
  }
  current_row_ = 1;
  first_page();
}

// ---- The accept cycle --------------------------------------------------------

void Engine::pass_top() {
  G_ACTION = saved_action_;
  put_range();
  if (b_.top_of_pass != nullptr) b_.top_of_pass();
}

screen::Step Engine::handle() {
  const int k = screen::keycode();
  if (b_.extra_key != 0 && k == b_.extra_key) {
    // The bar may have moved within the list before the key: its row is the current row.
    if (screen::field() == list_field_) current_row_ = std::clamp(screen::choice(), 1, b_.page_rows);
    if (b_.on_extra_key != nullptr) b_.on_extra_key(*this);
    return screen::Step::kGoOn;
  }
  const int n = screen::field();
  if (n == first_stop_) {
    if (k == key::Esc || !records_) return screen::Step::kReturn;
    if (b_.start == Start::kOnFirstStop) {
      position_at_start();
      records_ = true;
    }
  } else if (n == pre_field_stop_) {
    if (k == key::Esc) {
      screen::select(first_stop_);
      if (b_.locator_field) {
        std::fill(b_.locator.text.begin(), b_.locator.text.end(), ' ');
        screen::display(b_.locator.text);
      }
      screen::hide_cursor();
    } else {
      screen::select(list_field_);
      if (b_.locator_field) {
        locator_length_ = 0;
        locator_cursor();
      }
    }
  } else if (n == list_field_) {
    current_row_ = std::clamp(screen::choice(), 1, b_.page_rows);
    list_handling();
  }
  return done_ ? screen::Step::kReturn : screen::Step::kGoOn;
}

// The cursor in the locator field, just after the typed characters.
void Engine::locator_cursor() {
  for (const screen::Item& it : b_.screen.items) {
    if (it.kind == screen::Kind::Display && it.var.data() == b_.locator.text.data()) {
      screen::set_cursor(it.row, it.col + locator_length_);
      return;
    }
  }
}

int Engine::locator_width() const { return static_cast<int>(b_.locator.text.size()); }

// ---- List handling -----------------------------------------------------------

void Engine::list_handling() {
  // Automatic add: an empty list offers a new record at once.
  if (page_.empty()) {
    if (prepare_new_record() && b_.form != nullptr) b_.form();
    target_ = store::pointer(b_.file);
    first_page();
    if (page_.empty()) {
      records_ = false;
      screen::select(first_stop_);
    }
    return;
  }
  int k = screen::keycode();
  if (k == 0) {
    // The page holds records but every row shows blank, so the bar has
    // nowhere to go and the point field ended without a key. Rather than
    // passing again and again, read the key here and take it as the list's:
    // the blank records can still be changed or deleted, and Esc leaves.
    current_row_ = 1;
    k = screen::wait_key();
    if (k == key::Esc || k == key::CtrlEsc) {
      done_ = true;
      return;
    }
  }
  if (b_.locator_field) {
    std::span<char> text = b_.locator.text;
    if (k > 31 && k < 255) {
      if (locator_length_ < locator_width()) {
        std::fill(text.begin() + locator_length_, text.end(), ' ');
        text[static_cast<std::size_t>(locator_length_)] = static_cast<char>(k);
        ++locator_length_;
      }
    } else if (k == key::Backspace) {
      if (locator_length_ > 0) {
        --locator_length_;
        std::fill(text.begin() + locator_length_, text.end(), ' ');
      }
    } else {
      locator_length_ = 0;
      std::fill(text.begin(), text.end(), ' ');
    }
    screen::display(text);
    locator_cursor();
    if (typing_pause()) return;
    if (locator_length_ > 0) locate();
  }
  switch (k) {
    case key::Ins:
      if (prepare_new_record() && b_.form != nullptr) b_.form();
      if (G_ACTION == action::kNone) {
        target_ = store::pointer(b_.file);
        locate_and_fill();
      }
      break;
    case key::Enter:
    case key::CtrlEnter: {
      const bool fetched = fetch_bar_record();
      if (saved_action_ == action::kSelect && k == key::Enter) {
        G_ACTION = action::kNone;
        done_ = true;
        return;
      }
      if (fetched) {
        G_ACTION = action::kChange;
        if (b_.form != nullptr) b_.form();
        if (G_ACTION != action::kNone) break;
      }
      target_ = store::pointer(b_.file);
      locate_and_fill();
      break;
    }
    case key::Del: {
      if (!fetch_bar_record()) break;
      G_ACTION = action::kDelete;
      if (b_.form != nullptr) b_.form();
      if (G_ACTION != action::kNone) break;
      const int kept = current_row_;
      rebuild_page();
      current_row_ = kept;
      screen::set_choice(current_row_);
      break;
    }
    case key::Down:
      reread_row(static_cast<int>(page_.size()), true);
      if (fill_one(true)) {
        if (static_cast<int>(page_.size()) < b_.page_rows) {
          show_page();
        } else {
          screen::scroll(top_, left_, b_.page_rows, width_, 1);
          get_row(static_cast<int>(page_.size()));
          current_row_ = b_.page_rows;
          row_to_screen();
        }
      }
      break;
    case key::PgDn:
      reread_row(static_cast<int>(page_.size()), true);
      next_page();
      break;
    case key::CtrlPgDn:
      last_page();
      current_row_ = static_cast<int>(page_.size());
      screen::set_choice(current_row_);
      break;
    case key::Up:
      reread_row(1, false);
      if (fill_one(false)) {
        screen::scroll(top_, left_, b_.page_rows, width_, -1);
        get_row(1);
        current_row_ = 1;
        row_to_screen();
      }
      break;
    case key::PgUp:
      reread_row(1, false);
      previous_page();
      break;
    case key::CtrlPgUp:
      first_page();
      current_row_ = 1;
      screen::set_choice(current_row_);
      break;
    default:
      break;
  }
}

// Waits up to half a second for the next key; true when it is one that goes
// on with the locator (a character or Backspace), which the next pass reads.
// The pause ends when the time of day has moved on by 50 hundredths (or has
// gone back, past midnight), each wait lasting until then.
bool Engine::typing_pause() {
  constexpr long kPause = 50;
  const long noted = screen::hundredths();
  for (long waited = 0; waited < kPause; waited = screen::hundredths() - noted) {
    if (waited < 0) return false;
    const int k = screen::peek_key(static_cast<int>(kPause - waited));
    if (k != 0) return (k > 31 && k < 255) || k == key::Backspace;
  }
  return false;
}

void Engine::locate() {
  put_range();
  std::string text(b_.locator.text.begin(), b_.locator.text.begin() + locator_length_);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  b_.locator_field->set_text(text);
  store::set(b_.key, b_.key);
  store::next(b_.file);
  const bool failed = !store::ok();
  if (failed) read_fault();
  if (failed && at_end(true)) {
    store::set(b_.key);
    store::previous(b_.file);
    read_fault();
  }
  target_ = store::pointer(b_.file);
  store::skip(b_.file, -1);
  page_.clear();
  next_page();
}

bool Engine::prepare_new_record() {
  store::clear(b_.file);
  G_ACTION = action::kAdd;
  if (b_.number_key != nullptr) {
    std::int64_t n = store::next_number(*b_.number_key);
    if (n == 0) {
      read_fault();
      n = 1;
    }
    // The highest number is taken: nothing is added, rather than a number
    // the field cannot hold (or a seat cannot name).
    if (const std::string fault = store::rules::new_number_fault(*b_.number_key, n); !fault.empty()) {
      screen::stop(fault);
      return false;
    }
    store::clear(b_.file);
    store::components(*b_.number_key).front().set_number(n);
  }
  put_range();
  store::get(b_.file, std::uint32_t{0});
  return true;
}

// ---- Page steps --------------------------------------------------------------

// End of file (forward) or start of file (backward); a failed read is shown
// and counts as the end.
bool Engine::at_end(bool forward) {
  const bool end = forward ? store::eof(b_.file) : store::bof(b_.file);
  if (end) read_fault();
  return end;
}

// The range check on the record just read: false to skip it; `end` is set
// when it ends the selection.
bool Engine::in_selection(bool& end) {
  end = false;
  if (b_.selection == Selection::kKeyRange) {
    // Text keys compare without regard to case; a number's bytes are not
    // letters (packed 6 and 4 would fold to the same byte).
    const bool text = leading_.type() == store::kStringType;
    const std::span<const char> now = leading_.bytes();
    if (text ? folded(now) != folded(range_) : std::string(now.begin(), now.end()) != range_) {
      put_range();
      end = true;
      return false;
    }
  } else if (b_.selection == Selection::kFilter && b_.filter != nullptr) {
    return b_.filter();
  }
  return true;
}

// Fill forward one and fill backward one: the next (previous) record of the
// selection becomes the last (first) page row, the page keeping at most
// page rows rows. False when there is none (the end of the selection, or a
// fault, which the user has been shown).
bool Engine::fill_one(bool forward) {
  while (!at_end(forward)) {
    if (forward) {
      store::next(b_.file);
    } else {
      store::previous(b_.file);
    }
    if (!store::ok()) {
      read_fault();
      return false;
    }
    bool end = false;
    if (!in_selection(end)) {
      if (end) return false;
      continue;
    }
    row_from_record();
    if (forward) {
      page_.push_back({row_position_, b_.row.bytes()});
      if (static_cast<int>(page_.size()) > b_.page_rows) page_.erase(page_.begin());
    } else {
      page_.insert(page_.begin(), {row_position_, b_.row.bytes()});
      if (static_cast<int>(page_.size()) > b_.page_rows) page_.pop_back();
    }
    return true;
  }
  return false;
}

void Engine::first_page() {
  page_.clear();
  store::clear(b_.file, -1);
  row_position_ = 0;
  if (b_.selection == Selection::kKeyRange) {
    put_range();
    store::set(b_.key, b_.key, 0);
  } else {
    store::set(b_.key);
  }
  for (int i = 0; i < b_.page_rows; ++i) {
    if (!fill_one(true)) break;
  }
  current_row_ = 1;
  show_page();
}

void Engine::last_page() {
  const int kept = current_row_;
  page_.clear();
  store::clear(b_.file, 1);
  row_position_ = kHighestPosition;
  if (b_.selection == Selection::kKeyRange) {
    put_range();
    store::set(b_.key, b_.key, kHighestPosition);
  } else {
    store::set(b_.key);
  }
  for (int i = 0; i < b_.page_rows; ++i) {
    if (!fill_one(false)) break;
  }
  current_row_ = kept;
  show_page();
}

void Engine::next_page() {
  const bool was_empty = page_.empty();
  for (int i = 0; i < b_.page_rows; ++i) {
    if (fill_one(true)) continue;
    if (was_empty) {
      last_page();
      return;
    }
    break;
  }
  show_page();
}

void Engine::previous_page() {
  for (int i = 0; i < b_.page_rows; ++i) {
    if (!fill_one(false)) break;
  }
  show_page();
}

void Engine::locate_and_fill() {
  store::set(b_.key, b_.key, target_);
  if (target_ == 0) {
    store::next(b_.file);
    read_fault();
    target_ = store::pointer(b_.file);
    store::skip(b_.file, -1);
  }
  page_.clear();
  next_page();
}

// Reread last row (forward) or first row (backward): the row's record
// itself is read again, so that the next fill goes on from it.
void Engine::reread_row(int i, bool forward) {
  get_row(i);
  key_from_row();
  store::set(b_.key, b_.key, row_position_);
  if (forward) {
    store::next(b_.file);
  } else {
    store::previous(b_.file);
  }
  read_fault();
}

void Engine::rebuild_page() {
  get_row(1);
  key_from_row();
  store::set(b_.key, b_.key, row_position_);
  page_.clear();
  next_page();
}

bool Engine::fetch_bar_record() {
  if (!get_row(current_row_)) return false;
  store::get(b_.file, row_position_);
  if (store::ok()) return true;
  read_fault();  // a record gone meanwhile is no fault
  return false;
}

void Engine::show_page() {
  int kept = current_row_;
  for (int i = 1; i <= static_cast<int>(page_.size()); ++i) {
    current_row_ = i;
    get_row(i);
    row_to_screen();
    if (target_ != 0 && row_position_ == target_) kept = i;
  }
  for (int i = static_cast<int>(page_.size()) + 1; i <= b_.page_rows; ++i)
    screen::blank(top_ + i - 1, left_, 1, width_);
  current_row_ = kept;
  screen::set_choice(current_row_);
  target_ = 0;
  store::clear(b_.file);
}

void Engine::row_from_record() {
  if (b_.before_row != nullptr) b_.before_row();
  b_.row.from_record();
  row_position_ = store::pointer(b_.file);
}

void Engine::key_from_row() { b_.row.to_record(b_.key_from_row); }

void Engine::row_to_screen() {
  screen::set_choice(current_row_);
  screen::display();
}

// Page row i into the row buffer; false (the buffer unchanged) outside the page.
bool Engine::get_row(int i) {
  if (i < 1 || i > static_cast<int>(page_.size())) return false;
  const PageRow& r = page_[static_cast<std::size_t>(i - 1)];
  b_.row.bytes() = r.bytes;
  row_position_ = r.position;
  return true;
}

void Engine::exit() {
  page_.clear();
  store::release(b_.key);
}

}  // namespace browse
