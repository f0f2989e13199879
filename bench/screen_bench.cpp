// The screen service's costs on the paths a browse takes at every key:
// opening and closing a full-screen window, a one-row scroll of the list area
// with the new row displayed, and moving a point field's bar; then the real
// terminal backend (curses, through a pseudo-terminal whose output is read
// and thrown away) presenting the model after a bar move and after a scroll.

#include <benchmark/benchmark.h>
#include <pty.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "screen/backend.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "screen/terminal.h"

namespace {

char g_name[26], g_state[3], g_party[2];

// A browse-like screen: a frame, a title, a 15-row list of three columns.
const screen::Screen& list_screen() {
  // clang-format off
  static const screen::Screen s = {25, 80, 0x17, 0, 0, {
    screen::area   ( 1,  1, 25, 80, 0x17),
    screen::text   ( 2, 30, 0x1E, "S E N A T O R S"),
    screen::text   ( 4,  3, 0x1F, "Name                      St Party"),
    screen::text_down( 5,  2, 15, 0x17, "\xB3"),
    screen::text_down( 5, 79, 15, 0x17, "\xB3"),
    screen::hidden ( 5,  3),
    screen::hidden ( 5,  3),
    screen::repeat ( 5, 15),
    screen::display( 5,  3, 25, std::span<char>(g_name, 25)),
    screen::display( 5, 29,  2, std::span<char>(g_state, 2)),
    screen::display( 5, 32,  1, std::span<char>(g_party, 1)),
    screen::point  ( 5,  3, 76, 0x70),
  }, ""};
  // clang-format on
  return s;
}

void fill_rows() {
  for (int r = 1; r <= 15; ++r) {
    std::memset(g_name, ' ', 25);
    std::memcpy(g_name, "Member", 6);
    g_name[7] = static_cast<char>('A' + r);
    std::memcpy(g_state, "NY", 2);
    g_party[0] = 'D';
    screen::set_choice(r);
    screen::display();
  }
}

void BM_OpenAndCloseFullScreenWindow(benchmark::State& state) {
  for (auto _ : state) {
    screen::Window w(list_screen());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_OpenAndCloseFullScreenWindow);

void BM_ScrollListOneRowAndShowTheNewRow(benchmark::State& state) {
  screen::Window w(list_screen());
  fill_rows();
  for (auto _ : state) {
    screen::scroll(5, 3, 15, 76, 1);
    screen::set_choice(15);
    screen::display();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ScrollListOneRowAndShowTheNewRow);

// Keys from a fixed script: Down and Up in turn, Esc after `count` keys.
class ScriptBackend : public screen::Backend {
 public:
  explicit ScriptBackend(long count) : left_(count) {}
  void present(const screen::Cells&, int, int, bool) override {}
  int read_key(int) override {
    if (left_-- <= 0) return key::CtrlEsc;
    return (down_ = !down_) ? key::Down : key::Up;
  }
  void beep() override {}
  long hundredths() override { return 0; }

 private:
  long left_;
  bool down_ = false;
};

void browse_bar() {
  screen::Window w(list_screen());
  fill_rows();
  screen::set_choice(7);
  screen::select(3);
  for (;;) {
    screen::clear_alerts();
    screen::alert(key::CtrlEsc);
    screen::accept();
    if (screen::keycode() == key::CtrlEsc) return;
  }
}

void BM_PointFieldBarMove(benchmark::State& state) {
  const long keys = 10000;
  for (auto _ : state) {
    ScriptBackend b(keys);
    screen::set_backend(&b);
    screen::run(browse_bar);
    screen::set_backend(nullptr);
  }
  state.SetItemsProcessed(state.iterations() * keys);
}
BENCHMARK(BM_PointFieldBarMove);

// The terminal backend on a pseudo-terminal of 80x25 standing in for
// standard input and output while it lives.
class PtyTerminal {
 public:
  PtyTerminal() {
    std::fflush(stdout);
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) return;
    saved_in_ = dup(STDIN_FILENO);
    saved_out_ = dup(STDOUT_FILENO);
    dup2(slave_, STDIN_FILENO);
    dup2(slave_, STDOUT_FILENO);
    drain_ = std::thread([fd = master_] {
      char buf[4096];
      while (read(fd, buf, sizeof buf) > 0) {
      }
    });
    setenv("TERM", "xterm-256color", 1);
    backend_ = screen::make_terminal_backend();
  }
  ~PtyTerminal() {
    backend_.reset();
    std::fflush(stdout);
    if (saved_out_ >= 0) {
      dup2(saved_in_, STDIN_FILENO);
      dup2(saved_out_, STDOUT_FILENO);
      close(saved_in_);
      close(saved_out_);
    }
    if (slave_ >= 0) close(slave_);  // the reader then sees the end
    if (drain_.joinable()) drain_.join();
    if (master_ >= 0) close(master_);
  }
  screen::Backend* backend() const { return backend_.get(); }

 private:
  int master_ = -1, slave_ = -1, saved_in_ = -1, saved_out_ = -1;
  std::thread drain_;
  std::unique_ptr<screen::Backend> backend_;
};

// The list screen's cells with the bar on list row `bar`, the names starting
// at member `first`.
screen::Cells list_cells(int first, int bar) {
  screen::Cells cells{};
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) cells[static_cast<std::size_t>((r - 1) * 80 + c - 1)] = {' ', 0x17};
  for (int i = 0; i < 15; ++i) {
    char line[80];
    std::snprintf(line, sizeof line, "Member%08d              NY D", first + i);
    for (int c = 0; line[c] != '\0'; ++c)
      cells[static_cast<std::size_t>((4 + i) * 80 + 2 + c)] = {
          static_cast<std::uint8_t>(line[c]), static_cast<std::uint8_t>(i + 1 == bar ? 0x70 : 0x17)};
    if (i + 1 == bar)
      for (int c = 2; c < 78; ++c) cells[static_cast<std::size_t>((4 + i) * 80 + c)].attr = 0x70;
  }
  return cells;
}

// Presents two models in turn: a and b, a, b ...
void present_in_turn(benchmark::State& state, const screen::Cells& a, const screen::Cells& b) {
  PtyTerminal t;
  if (t.backend() == nullptr) {
    state.SkipWithError("no terminal");
    return;
  }
  bool odd = false;
  for (auto _ : state) {
    t.backend()->present((odd = !odd) ? a : b, 1, 1, false);
    benchmark::ClobberMemory();
  }
}

void BM_TerminalPresentBarMove(benchmark::State& state) {
  present_in_turn(state, list_cells(1, 7), list_cells(1, 8));
}
BENCHMARK(BM_TerminalPresentBarMove);

void BM_TerminalPresentOneRowScroll(benchmark::State& state) {
  present_in_turn(state, list_cells(1, 15), list_cells(2, 15));
}
BENCHMARK(BM_TerminalPresentOneRowScroll);

}  // namespace

BENCHMARK_MAIN();
