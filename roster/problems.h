#pragma once
// The import's and the export's messages and progress line.

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "roster/roster.h"

namespace roster {

inline constexpr std::size_t kMaxReported = 20;     // messages shown before "... and N more"
inline constexpr std::size_t kProgressFrom = 5000;  // rows or records before a progress line shows

// Only the first kMaxReported messages are kept; the others are counted, so
// that a file of millions of bad rows cannot fill the memory with messages.
// Every message is printed with the characters a terminal would obey
// escaped (text/escaped.h): it quotes what the files hold.
class Problems {
 public:
  void add(std::string_view file, std::size_t line, std::string_view field, const std::string& what) {
    if (messages_.size() >= kMaxReported) {
      ++count_;
      return;
    }
    std::string m(file);
    if (line > 0) m += " line " + std::to_string(line);
    if (!field.empty()) m += ", field " + std::string(field);
    m += ": " + what;
    keep(std::move(m));
  }
  void add(const std::string& message) { keep(message); }
  // A message that says on its own that nothing was imported.
  void add_whole(const std::string& message) {
    keep(message);
    whole_ = true;
  }
  bool any() const { return count_ > 0; }
  std::size_t count() const { return count_; }

  void print(std::ostream& err) const;

  // The messages, then the line that says nothing was imported unless the
  // one message says so itself.
  void print_refusal(std::ostream& err) const {
    print(err);
    if (!(whole_ && count_ == 1)) err << "lawdesk: nothing was imported\n";
  }

 private:
  void keep(std::string m) {
    ++count_;
    if (messages_.size() < kMaxReported) messages_.push_back(std::move(m));
  }

  std::vector<std::string> messages_;
  std::size_t count_ = 0;
  bool whole_ = false;
};

// A progress line for long runs: "\rImporting members: 12000 of 99999". It
// shows only when asked for, on a terminal (or on a stream that is not the
// standard error), and only for runs of kProgressFrom or more rows; a run of
// unknown length shows it once that many are done.
class Progress {
 public:
  Progress(std::ostream& err, const RosterOptions& options, std::string label, std::size_t total);
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  ~Progress();

  void step() {
    ++done_;
    if (wanted_ && done_ % step_ == 0 && (total_ > 0 || done_ >= kProgressFrom)) draw();
  }

 private:
  void draw();

  std::ostream& err_;
  std::string label_;
  std::size_t total_;
  std::size_t done_ = 0;
  std::size_t step_ = 1000;
  bool wanted_ = false;
  bool drawn_ = false;
};

// A text in double quotes, as the messages quote what the files hold.
std::string in_quotes(std::string_view s);

// The record store's last error: "MESSAGE (error N): detail".
std::string store_error();

}  // namespace roster
