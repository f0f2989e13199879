/*
 * Prints the kept messages with a count of the rest, words the store's last error, and drives a
 * progress line that rewrites itself after a carriage return and is ended by the destructor.
 */
#include "roster/problems.h"

#include <unistd.h>

#include <algorithm>
#include <iostream>

#include "store/store.h"
#include "text/escaped.h"

namespace roster {

void Problems::print(std::ostream& err) const {
  for (const std::string& m : messages_) err << "lawdesk: " << text::escaped(m) << '\n';
  // With 25 messages added, 20 are printed and this line reports 5 more.
  if (count_ > messages_.size()) err << "lawdesk: ... and " << count_ - messages_.size() << " more\n";
}

Progress::Progress(std::ostream& err, const RosterOptions& options, std::string label, std::size_t total)
    : err_(err), label_(std::move(label)), total_(total) {
  bool to_terminal = (&err != &std::cerr && &err != &std::clog) || isatty(STDERR_FILENO) == 1;
  wanted_ = options.progress && to_terminal && (total == 0 || total >= kProgressFrom);
  // A total of 250000 redraws every 2500 steps, one of 99999 every 1000.
  step_ = std::max<std::size_t>(1000, total / 100);
}

Progress::~Progress() {
  // The last count seldom falls on a multiple of step_, so it is drawn once more.
  if (drawn_) {
    draw();
    err_ << '\n';
    err_.flush();
  }
}

void Progress::draw() {
  err_ << '\r' << label_ << ": " << done_;
  if (total_ > 0) err_ << " of " << total_;
  err_.flush();
  drawn_ = true;
}

std::string in_quotes(std::string_view s) { return "\"" + std::string(s) + "\""; }

std::string store_error() {
  std::string text = std::string(store::error()) + " (error " + std::to_string(store::errorcode()) + ")";
  if (!store::detail().empty()) text += ": " + std::string(store::detail());
  return text;
}

}  // namespace roster
