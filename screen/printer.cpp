#include "screen/printer.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "screen/keys.h"
#include "screen/model.h"
#include "screen/screen.h"
#include "spooler/spooler.h"

namespace screen {
namespace {

constexpr std::size_t kReasonWidth = 46;

// How long a spooler is given to take one job and end.
constexpr int kSpoolerWaitMs = 15000;
int g_spooler_wait_ms = kSpoolerWaitMs;

// While the program waits for the spooler, row 25 says so, with the seconds
// it will wait at most, from half a second on (a spooler that takes its job
// at once shows nothing); what the line covered comes back after.
class WaitNotice : public spooler::Progress {
 public:
  void started(long long start, long long deadline) override {
    show_at_ = start + kAfterMs;
    deadline_ = deadline;
  }

  // Shows or updates the line when its time has come.
  void tick() override {
    const long long now = spooler::now_ms();
    if (now < show_at_) return;
    const long long seconds = std::max(1LL, (deadline_ - now + 999) / 1000);
    if (seconds == shown_) return;
    // clang-format off
    static const Screen line = {1, 80, 0x70, 25, 1, {}, "PRINTER"};
    // clang-format on
    if (!window_) window_.emplace(line);
    detail::put_text(25, 1,
                     center("WAITING FOR THE PRINT SPOOLER: " + std::to_string(seconds) +
                                (seconds == 1 ? " SECOND LEFT" : " SECONDS LEFT"),
                            80),
                     kNoColor);
    shown_ = seconds;
    detail::present();
  }

  // How long a wait may last before the line is next due.
  int next_ms(int wait) override {
    const long long now = spooler::now_ms();
    const long long part = (deadline_ - now) % 1000;  // until the count of seconds goes down
    const long long due = now < show_at_ ? show_at_ : now + (part > 0 ? part : 1000);
    return static_cast<int>(std::clamp<long long>(due - now, 1, wait));
  }

 private:
  static constexpr long long kAfterMs = 500;
  long long show_at_ = 0, deadline_ = 0;
  long long shown_ = 0;
  std::optional<Window> window_;
};

// One job, with the notice on row 25 while the spooler keeps the program
// waiting (gone again before anything else is shown).
bool spool_shown(std::string_view bytes, std::string& reason) {
  WaitNotice waiting;
  return spooler::spool(bytes, g_spooler_wait_ms, reason, &waiting);
}

// ---- The device-error prompt -------------------------------------------------

enum class Answer { Retry = 1, Abort, Fail, Ignore };

// The reason on at most two lines of kReasonWidth, broken at a blank where
// one is near.
std::vector<std::string> reason_lines(std::string text) {
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  std::vector<std::string> lines;
  while (!text.empty() && lines.size() < 2) {
    std::size_t cut = text.size();
    if (cut > kReasonWidth) {
      cut = text.rfind(' ', kReasonWidth);
      if (cut == std::string::npos || cut < kReasonWidth / 2) cut = kReasonWidth;
    }
    lines.push_back(text.substr(0, cut));
    text.erase(0, cut);
    if (!text.empty() && text[0] == ' ') text.erase(0, 1);
  }
  if (!text.empty()) lines.back().resize(std::min(lines.back().size(), kReasonWidth));
  return lines;
}

Answer ask(const std::string& reason) {
  static std::string choice_text(8, ' ');
  // clang-format off
  static const Screen box = {8, 50, 0x4F, 9, 16, {
    area (1,  1, 8, 50, 0x4F),
    text (2, 19,    0x4E, "Printer Error"),
    text (6,  3,    0x4F, "Choose:"),
    menu (6, 11, std::span<char>(choice_text), kWrap | kLetter, {
      { 6, 11, " Retry ",  0x4F, 0x70 },
      { 6, 19, " Abort ",  0x4F, 0x70 },
      { 6, 27, " Fail ",   0x4F, 0x70 },
      { 6, 34, " Ignore ", 0x4F, 0x70 },
    }),
  }, "PRINTER"};
  // clang-format on
  choice_text.assign(" Retry  ");
  Window w(box);
  hide_cursor();
  int row = 3;
  for (const std::string& line : reason_lines(reason)) {
    show(row++, 3 + static_cast<int>((kReasonWidth - line.size()) / 2), line);
  }
  for (;;) {
    select(1);
    accept();
    const int c = choice();
    if (keycode() != key::Esc && c >= 1 && c <= 4) return static_cast<Answer>(c);
  }
}

// ---- The spool session -------------------------------------------------------

// Bytes held for the spooler until a page is complete.
struct Held {
  std::string bytes;
  ~Held() {
    if (!bytes.empty()) {
      std::string reason;
      spooler::spool(bytes, g_spooler_wait_ms, reason, nullptr);  // the screen is gone
    }
  }
};
Held& held() {
  static Held h;
  return h;
}

bool ends_page(std::string_view bytes) {
  std::size_t n = bytes.size();
  while (n > 0 && bytes[n - 1] == '\r') --n;
  return n > 0 && bytes[n - 1] == '\f';
}

// What the user chose for a failed write: true/false to return, or retry.
enum class Next { Retry, ReturnTrue, ReturnFalse };
Next after_failure(const std::string& reason) {
  switch (ask(reason)) {
    case Answer::Retry:
      return Next::Retry;
    case Answer::Abort:
      held().bytes.clear();  // nothing more is printed
      abort_program();
    case Answer::Fail:
      return Next::ReturnFalse;
    case Answer::Ignore:
      return Next::ReturnTrue;
  }
  return Next::ReturnFalse;
}

}  // namespace

void set_spooler_wait(int milliseconds) {
  g_spooler_wait_ms = milliseconds > 0 ? milliseconds : kSpoolerWaitMs;
}

bool printer_flush() {
  Held& h = held();
  if (h.bytes.empty()) return true;
  std::string reason;
  const bool ok = spool_shown(h.bytes, reason);
  h.bytes.clear();
  return ok;
}

bool printer_write(std::string_view bytes) {
  const char* target = std::getenv("LAWDESK_PRINTER");
  if (target != nullptr && target[0] != '\0') {
    std::size_t done = 0;
    for (;;) {
      std::string reason;
      if (spooler::append_to_file(target, bytes, done, reason)) return true;
      switch (after_failure(reason)) {
        case Next::Retry:
          continue;
        case Next::ReturnTrue:
          return true;
        case Next::ReturnFalse:
          return false;
      }
    }
  }
  Held& h = held();
  h.bytes.append(bytes);
  if (!ends_page(bytes)) return true;
  for (;;) {
    std::string reason;
    if (spool_shown(h.bytes, reason)) {
      h.bytes.clear();
      return true;
    }
    const Next next = after_failure(reason);
    if (next == Next::Retry) continue;
    h.bytes.clear();
    return next == Next::ReturnTrue;
  }
}

}  // namespace screen
