/*
 * Ties a fake keyboard to the printer file, so a test can press keys at a chosen point of a
 * listing. Setup points LAWDESK_PRINTER at a file in the test's directory and installs the shared
 * keyboard as screen backend; reading a key then searches that same file for the awaited text.
 */
#include "tests/reports/report_fixture.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "state/globals.h"
#include "store/records.h"
#include "store/testing.h"

namespace testing_reports {

namespace fs = std::filesystem;
using store::MBR;

PrintTriggeredKeys PrinterTest::keys;

namespace {
// A file that cannot be opened reads as empty, so nothing printed yet gives "".
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
}  // namespace

void PrintTriggeredKeys::reset(fs::path printer) {
  printer_ = std::move(printer);
  triggers_.clear();
  pending_.clear();
}

void PrintTriggeredKeys::when_printed(std::string text, std::vector<int> keys) {
  triggers_.push_back({std::move(text), std::move(keys)});
}

// Only the front trigger is tested, and only once earlier keys are used up, so triggers must be
// queued in print order.
int PrintTriggeredKeys::read_key(int timeout_ms) {
  if (pending_.empty() && !triggers_.empty() &&
      slurp(printer_).find(triggers_.front().text) != std::string::npos) {
    pending_.assign(triggers_.front().keys.begin(), triggers_.front().keys.end());
    triggers_.pop_front();
  }
  if (pending_.empty()) {
    // A report only peeks; a wait for ever here would hang the test.
    if (timeout_ms < 0) ADD_FAILURE() << "waited for a key that will not come";
    return 0;
  }
  const int k = pending_.front();
  pending_.pop_front();
  return k;
}

void PrinterTest::SetUp() {
  InTempDir::SetUp();
  printer_ = dir() / "printer.out";
  setenv("LAWDESK_OWNER", "TESTER", 1);
  setenv("LAWDESK_PRINTER", printer_.c_str(), 1);
  keys.reset(printer_);
  screen::set_backend(&keys);
  G_PAGE = 0;
  G_LINE = 0;
}

void ListingTest::SetUp() {
  PrinterTest::SetUp();
  // A fatal failure in the base setup returns only from that function, so it is checked here.
  if (HasFatalFailure()) return;
  ASSERT_TRUE(store::create(MBR)) << store::error();
}

void PrinterTest::clear_printer() {
  std::error_code ec;
  fs::remove(printer_, ec);
}

std::string PrinterTest::printed() const { return slurp(printer_); }

void ListingTest::reset_members() {
  store::close(MBR);
  ASSERT_TRUE(store::create(MBR)) << store::error();
  number_ = 0;
}

void ListingTest::add_all(const std::vector<Member>& members) {
  files::Contents c{.members = members};
  // Numbers run on across calls: adding 3 and then 2 members gives 1-3 and 4-5.
  for (Member& m : c.members) m.number = ++number_;
  ASSERT_TRUE(files::seed_files(c));
}

void ListingTest::add_reversed(const std::vector<Member>& members) {
  add_all(std::vector<Member>(members.rbegin(), members.rend()));
}

}  // namespace testing_reports
