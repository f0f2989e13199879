// A listing whose printer cannot be written: the device-error prompt's four
// answers as the listing sees them. The printer is a file in a folder that
// is missing when the listing starts and is made before the answer.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "state/globals.h"
#include "tests/reports/expected.h"
#include "tests/reports/report_fixture.h"
#include "tests/support/harness.h"

namespace {

using namespace testing_reports;
namespace fs = std::filesystem;

using PrinterErrorTest = ListingTest;

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(PrinterErrorTest, EachAnswerAsTheListingSeesIt) {
  const std::vector<Member> sens = numbered("SENATOR", 2, "S");
  add_reversed(sens);
  const std::string body = sens_header() + sens_line(sens[0]) + sens_line(sens[1]) + kEnd + footer(52, "1");
  struct Case {
    const char* answer;
    const char* keys;  // on the prompt, " Retry " highlighted first
    bool ends_program;
    std::string printed;
  };
  // clang-format off
  const Case cases[] = {
    {"Retry",  "Enter",                   false, sens_title() + body},  // the title written after all
    {"Abort",  "Right Enter",             true,  ""},                   // nothing more is printed
    {"Fail",   "Right Right Enter",       false, body},                 // the title lost, the rest printed
    {"Ignore", "Right Right Right Enter", false, body},
  };
  // clang-format on
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    const fs::path folder = dir() / ("missing" + std::to_string(++n));
    const fs::path target = folder / "printer.out";
    setenv("LAWDESK_PRINTER", target.c_str(), 1);
    Harness h;
    h.start(PRINT_SENS);
    ASSERT_FALSE(h.finished());  // the title band's write waits on the prompt
    EXPECT_TRUE(h.contains(" Retry ") && h.contains(" Abort ") && h.contains(" Fail ") &&
                h.contains(" Ignore "))
        << h.dump();
    fs::create_directory(folder);
    h.keys(c.keys);
    EXPECT_TRUE(h.finished());  // the listing ran to its end, or the program was ended
    EXPECT_EQ(read_all(target), c.printed);
    if (!c.ends_program) {
      EXPECT_EQ(G_PAGE, 1);
    }
  }
}

// Every band that cannot be written raises the prompt again; a listing that
// the user fails throughout prints nothing and still comes to its end.
TEST_F(PrinterErrorTest, FailingEveryBandEndsTheListing) {
  add_reversed(numbered("SENATOR", 3, "S"));
  setenv("LAWDESK_PRINTER", (dir() / "missing" / "printer.out").c_str(), 1);
  Harness h;
  h.start(PRINT_SENS);
  int prompts = 0;
  while (!h.finished() && prompts < 20) {
    ASSERT_TRUE(h.contains(" Fail ")) << h.dump();
    h.keys("Right Right Enter");
    ++prompts;
  }
  EXPECT_TRUE(h.finished());
  EXPECT_EQ(prompts, 7);  // title, header, three lines, end band, footer
}

}  // namespace
