// The screen service's costs on the paths a browse takes at every key:
// opening and closing a full-screen window, a one-row scroll of the list area
// with the new row displayed, and moving a point field's bar.

#include "screen/screen.h"

#include <benchmark/benchmark.h>

#include <cstring>

#include "screen/backend.h"
#include "screen/keys.h"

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

}  // namespace

BENCHMARK_MAIN();
