/*
 * Plays a program against a terminal that exists only in memory, with the program's thread and the
 * test's thread taking turns. The program blocks in read_key() when no key is queued; the test
 * queues keys, wakes it, and sleeps in wait_idle() until the queue is empty and the program
 * blocked again, or ended. Between such calls the program stands still, so the screen, cursor and
 * clock can be read in peace. Both threads share the Backend, whose one mutex guards its fields,
 * bar the atomic mono, and whose one condition variable carries the wakeups both ways.
 */
#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

#include "screen/keys.h"
#include "text/cp437.h"

namespace {

// How long a test waits for its program to reach the next key wait; only a
// program that runs away without reading keys gets near it.
constexpr auto kRunaway = std::chrono::seconds(30);

// Printable ASCII is the same in both encodings and passes through; the other bytes, control codes
// included, go through the code page table, so one cell may become several bytes.
void append_utf8(std::string& out, std::uint8_t ch) {
  out += ch >= 0x20 && ch < 0x7F ? std::string(1, static_cast<char>(ch))
                                 : text::utf8_encode(text::cp437_to_unicode(ch));
}

std::string cp437_of(std::string_view utf8);

}  // namespace

// The program's thread calls the overrides while the test's thread reaches the fields through
// Harness, so each side takes m first.
class Harness::Backend : public screen::Backend {
 public:
  void present(const screen::Cells& cells, int row, int col, bool visible) override {
    std::lock_guard l(m);
    // A copy, so the test reads the screen as last presented and not a buffer the program is still
    // drawing in.
    shown = cells;
    cursor_row = row;
    cursor_col = col;
    cursor_visible = visible;
    view_top = screen::view_top(24);
    // Rows 1 and 25, one of which an 80x24 terminal leaves out, kept for
    // ever_in_view() and ever_out_of_view(); a row shown again is kept once.
    for (const int r : {1, screen::kRows}) {
      std::string line;
      for (int c = 0; c < screen::kCols; ++c)
        line += static_cast<char>(cells[(r - 1) * screen::kCols + c].ch);
      // With view_top 1 the terminal shows rows 1 to 24 and row 25 is out; otherwise it shows rows
      // 2 to 25 and row 1 is out.
      const bool out = r == (view_top == 1 ? screen::kRows : 1);
      std::set<std::string>& kept = out ? rows_out_of_view : edge_rows_in_view;
      // The limit bounds memory in a long run; a new row that comes after it is not remembered.
      if (kept.size() < 4096) kept.insert(line);
    }
  }

  int read_key(int timeout_ms) override {
    std::unique_lock l(m);
    if (stopping) {
      // The lock is given up first: m is not recursive, so a call from the ending program back
      // into present() or beep() would lock it twice.
      l.unlock();
      screen::end_program();
    }
    // Queued keys come before the time limit, so the clock stands still while there is typing left
    // to read.
    if (!queue.empty()) return pop();
    if (timeout_ms >= 0) {
      // Milliseconds are rounded up to hundredths: 55 becomes 6. A limit of 0 still counts as 1,
      // or a program polling until some time has passed would never get there.
      clock += std::max(1, (timeout_ms + 9) / 10);
      return 0;
    }
    // Set under the lock that cv.wait() then releases, so wait_idle() cannot see it before this
    // thread is ready to be woken.
    blocked = true;
    cv.notify_all();
    cv.wait(l, [&] { return !queue.empty() || stopping; });
    blocked = false;
    if (stopping) {
      l.unlock();
      screen::end_program();
    }
    return pop();
  }

  void beep() override {
    std::lock_guard l(m);
    ++beeps;
  }

  long hundredths() override {
    std::lock_guard l(m);
    return clock;
  }

  bool monochrome() const override { return mono; }

  // The caller holds m and has made sure that the queue is not empty.
  int pop() {
    int k = queue.front();
    queue.pop_front();
    return k;
  }

  mutable std::mutex m;
  std::condition_variable cv;
  std::deque<int> queue;
  screen::Cells shown{};
  int cursor_row = 1, cursor_col = 1;
  bool cursor_visible = false;
  int view_top = 1;
  std::set<std::string> rows_out_of_view, edge_rows_in_view;  // code page 437
  long clock = 0;
  int beeps = 0;
  // The program's thread sets blocked and clears running; the test's thread sets running in
  // start() and stopping in the destructor.
  bool blocked = false;
  bool running = false;
  bool stopping = false;
  // Atomic because monochrome() reads it without taking m.
  std::atomic<bool> mono = false;
  std::string failure;  // what escaped the program, if anything
};

Harness::Harness() : backend_(std::make_unique<Backend>()) {}

// The thread is joined before the backend goes away, since the program uses it to its last step,
// and destroying a joinable thread would end the whole process.
Harness::~Harness() {
  if (thread_.joinable()) {
    {
      std::lock_guard l(backend_->m);
      backend_->stopping = true;
    }
    backend_->cv.notify_all();
    thread_.join();
  }
  screen::set_backend(nullptr);
  if (::testing::Test::HasFailure()) std::cerr << "The screen at the end of the test:\n" << dump();
}

// A second program may be started once the first has ended; the clock, the beeps and any unread
// keys carry over to it.
void Harness::start(screen::Procedure proc) {
  if (thread_.joinable()) {
    ADD_FAILURE() << "Harness::start: a program is already running";
    return;
  }
  {
    std::lock_guard l(backend_->m);
    // Set before the thread exists, or wait_idle() could take a program that has not begun for one
    // that has ended.
    backend_->running = true;
    backend_->stopping = false;
    backend_->failure.clear();
  }
  screen::set_backend(backend_.get());
  Backend* b = backend_.get();
  thread_ = std::thread([b, proc] {
    std::string failure;
    // An exception leaving a thread's function would terminate the test process; its text is kept
    // instead for wait_idle() to report.
    try {
      screen::run(proc);
    } catch (const std::exception& e) {
      failure = e.what();
    } catch (...) {
      failure = "an exception that is not a std::exception";
    }
    std::lock_guard l(b->m);
    b->running = false;
    b->failure = failure;
    b->cv.notify_all();
  });
  wait_idle();
}

void Harness::wait_idle() {
  std::unique_lock l(backend_->m);
  // Being blocked is not enough: after enqueue() the flag stays true until the program wakes, and
  // only the filled queue shows that it still has work.
  bool idle = backend_->cv.wait_for(
      l, kRunaway, [&] { return !backend_->running || (backend_->blocked && backend_->queue.empty()); });
  if (!idle) {
    // dump() takes m in each of its accessors, so it must not be held here. The thread cannot be
    // stopped from outside, hence the abort.
    l.unlock();
    std::cerr << "The program ran for " << kRunaway.count() << " s without waiting for a key.\n" << dump();
    std::abort();
  }
  // Joining makes the thread no longer joinable, which lets start() run again and has the failure
  // reported once.
  if (!backend_->running && thread_.joinable()) {
    std::string failure = backend_->failure;
    l.unlock();
    thread_.join();
    if (!failure.empty()) ADD_FAILURE() << "The program ended by an exception: " << failure;
  }
}

void Harness::keys(std::string_view names) {
  std::deque<int> codes;
  std::size_t i = 0;
  while (i < names.size()) {
    if (names[i] == ' ') {
      ++i;
      continue;
    }
    std::size_t e = names.find(' ', i);
    if (e == std::string_view::npos) e = names.size();
    std::string_view name = names.substr(i, e - i);
    int code = key::code(name);
    // An unknown name fails the test, but the keys around it are still typed.
    if (code == 0)
      ADD_FAILURE() << "Harness::keys: no key is named \"" << name << "\"";
    else
      codes.push_back(code);
    i = e;
  }
  enqueue(codes);
}

void Harness::type(std::string_view text) {
  std::deque<int> codes;
  // Without the cast, a byte such as 0x82 would become -126 instead of 130 where char is signed.
  for (char c : cp437_of(text)) codes.push_back(static_cast<unsigned char>(c));
  enqueue(codes);
}

void Harness::press(int code) { enqueue({code}); }

void Harness::enqueue(const std::deque<int>& codes) {
  {
    std::lock_guard l(backend_->m);
    if (!backend_->running) {
      // Keys for an ended program are dropped and fail the test; an empty batch passes quietly.
      if (!codes.empty()) ADD_FAILURE() << "Harness: keys typed after the program ended";
      return;
    }
    backend_->queue.insert(backend_->queue.end(), codes.begin(), codes.end());
  }
  // The block above has released m, which wait_idle() is about to lock again.
  backend_->cv.notify_all();
  wait_idle();
}

bool Harness::finished() const {
  std::lock_guard l(backend_->m);
  return !backend_->running;
}

bool Harness::waiting() const {
  std::lock_guard l(backend_->m);
  return backend_->running && backend_->blocked;
}

std::uint8_t Harness::ch(int row, int col) const {
  if (row < 1 || row > screen::kRows || col < 1 || col > screen::kCols) return 0;
  std::lock_guard l(backend_->m);
  // Positions start at 1 and cells at 0: with 80 columns, row 2, column 33 is cell 112.
  return backend_->shown[static_cast<std::size_t>((row - 1) * screen::kCols + col - 1)].ch;
}

int Harness::color(int row, int col) const {
  // No colour byte equals -1, so a position off the screen cannot match an expected colour by
  // chance.
  if (row < 1 || row > screen::kRows || col < 1 || col > screen::kCols) return -1;
  std::lock_guard l(backend_->m);
  return backend_->shown[static_cast<std::size_t>((row - 1) * screen::kCols + col - 1)].attr;
}

// The width counts cells, not bytes, and is cut at the right edge: column 75 with width 10 gives
// six characters.
std::string Harness::text(int row, int col, int width) const {
  std::string out;
  for (int c = col; c < col + width && c <= screen::kCols; ++c) append_utf8(out, ch(row, c));
  return out;
}

std::string Harness::row(int r) const { return text(r, 1, screen::kCols); }

// Rows are searched one at a time, so text that wraps onto the next row is not found.
bool Harness::contains(std::string_view utf8) const {
  for (int r = 1; r <= screen::kRows; ++r)
    if (row(r).find(utf8) != std::string::npos) return true;
  return false;
}

std::string Harness::picture() const {
  std::string out;
  for (int r = 1; r <= screen::kRows; ++r) {
    std::string line = row(r);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
  }
  return out;
}

std::string Harness::color_map() const {
  std::map<int, char> letters;
  std::string order, out;
  for (int r = 1; r <= screen::kRows; ++r) {
    for (int c = 1; c <= screen::kCols; ++c) {
      int a = color(r, c);
      // The letter comes from the count before insertion, so the first colour is a, the second b;
      // after 26 colours the letters start over.
      auto [it, added] = letters.emplace(a, static_cast<char>('a' + letters.size() % 26));
      if (added) order.push_back(static_cast<char>(a));
      out.push_back(it->second);
    }
    out.push_back('\n');
  }
  for (std::size_t i = 0; i < order.size(); ++i) {
    char buf[16];
    // The bytes were stored as char, so they are cast back: 0x9F must be looked up as 159, not as
    // a negative key.
    std::snprintf(buf, sizeof buf, "%s%c=%02X", i ? " " : "", letters[static_cast<unsigned char>(order[i])],
                  static_cast<unsigned char>(order[i]));
    out += buf;
  }
  return out + "\n";
}

std::string Harness::dump() const {
  std::ostringstream out;
  out << "    " << std::string(8, ' ') << "1" << std::string(9, ' ') << "2" << std::string(9, ' ') << "3"
      << std::string(9, ' ') << "4" << std::string(9, ' ') << "5" << std::string(9, ' ') << "6"
      << std::string(9, ' ') << "7" << std::string(9, ' ') << "8\n";
  for (int r = 1; r <= screen::kRows; ++r) {
    char num[8];
    std::snprintf(num, sizeof num, "%2d |", r);
    out << num << row(r) << "|\n";
  }
  out << "cursor " << cursor_row() << "," << cursor_col() << (cursor_visible() ? " shown" : " hidden")
      << "; beeps " << beeps() << "; " << (finished() ? "finished" : "waiting") << "\n";
  return out.str();
}

int Harness::cursor_row() const {
  std::lock_guard l(backend_->m);
  return backend_->cursor_row;
}

int Harness::cursor_col() const {
  std::lock_guard l(backend_->m);
  return backend_->cursor_col;
}

int Harness::view_top() const {
  std::lock_guard l(backend_->m);
  return backend_->view_top;
}

bool Harness::ever_out_of_view(std::string_view utf8) const {
  // The rows are kept as code page bytes, so the text is converted before it is compared.
  const std::string wanted = cp437_of(utf8);
  std::lock_guard l(backend_->m);
  for (const std::string& r : backend_->rows_out_of_view)
    if (r.find(wanted) != std::string::npos) return true;
  return false;
}

// A row can be in both sets if the view moved between two presentations, so true here does not
// make ever_out_of_view() false.
bool Harness::ever_in_view(std::string_view utf8) const {
  const std::string wanted = cp437_of(utf8);
  std::lock_guard l(backend_->m);
  for (const std::string& r : backend_->edge_rows_in_view)
    if (r.find(wanted) != std::string::npos) return true;
  return false;
}

bool Harness::cursor_visible() const {
  std::lock_guard l(backend_->m);
  return backend_->cursor_visible;
}

void Harness::set_monochrome(bool on) { backend_->mono = on; }

int Harness::beeps() const {
  std::lock_guard l(backend_->m);
  return backend_->beeps;
}

void Harness::reset_beeps() {
  std::lock_guard l(backend_->m);
  backend_->beeps = 0;
}

long Harness::clock() const {
  std::lock_guard l(backend_->m);
  return backend_->clock;
}

void Harness::set_clock(long hundredths) {
  std::lock_guard l(backend_->m);
  backend_->clock = hundredths;
}

// This does not wake a blocked program; it sees the new time only after a key lets it run on.
void Harness::advance(long hundredths) {
  std::lock_guard l(backend_->m);
  backend_->clock += hundredths;
}

// While the program runs, wait_idle() has already seen the queue empty, so a count above 0 after
// keys() means that it ended with keys unread.
int Harness::keys_waiting() const {
  std::lock_guard l(backend_->m);
  return static_cast<int>(backend_->queue.size());
}

namespace {

std::string cp437_of(std::string_view utf8) { return text::utf8_to_cp437(utf8); }

}  // namespace
