#pragma once
// The listings' test fixture: a fresh directory with an empty member file,
// the printer pointed at a file there, and a keyboard whose keys arrive once
// given text has been printed.

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "screen/backend.h"
#include "tests/support/files.h"

namespace testing_reports {

inline std::string sp(std::size_t n) { return std::string(n, ' '); }

using Member = files::Member;

// Keys that arrive while a report prints: each group becomes available once
// its text stands in the printer file.
class PrintTriggeredKeys : public screen::Backend {
 public:
  void reset(std::filesystem::path printer);
  void when_printed(std::string text, std::vector<int> keys);
  bool drained() const { return triggers_.empty() && pending_.empty(); }

  void present(const screen::Cells&, int, int, bool) override {}
  int read_key(int timeout_ms) override;
  void beep() override {}
  long hundredths() override { return 0; }

 private:
  struct Trigger {
    std::string text;
    std::vector<int> keys;
  };
  std::filesystem::path printer_;
  std::deque<Trigger> triggers_;
  std::deque<int> pending_;
};

// A fresh directory, the printer pointed at a file in it.
class PrinterTest : public InTempDir {
 protected:
  void SetUp() override;

  void clear_printer();
  std::string printed() const;
  const std::filesystem::path& printer() const { return printer_; }

  static PrintTriggeredKeys keys;

 private:
  std::filesystem::path printer_;
};

// And an empty member file.
class ListingTest : public PrinterTest {
 protected:
  void SetUp() override;

  void reset_members();  // an empty member file again
  void add_all(const std::vector<Member>& members);
  void add_reversed(const std::vector<Member>& members);

 private:
  std::int32_t number_ = 0;
};

}  // namespace testing_reports
