// The report writer on small reports of its own: page accounting, the page
// number picture and the footer fill.

#include "reports/report_writer.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "tests/reports/report_fixture.h"

namespace {

using reports::Band;
using reports::Report;
using reports::ReportDef;
using testing_reports::PrinterTest;
using testing_reports::sp;

using WriterTest = PrinterTest;

std::int16_t page = 0, line = 0;
std::array<char, 6> item{};
std::span<const char> item_text() { return item; }

void set_item(const std::string& s) {
  item.fill(' ');
  s.copy(item.data(), item.size());
}

// clang-format off
const Band kHeader = reports::band(1, {
  reports::at    ( 3, "HEAD"),
  reports::raw   ("\r\n"),
});
const Band kLine = reports::band(1, {
  reports::field ( 2,  4, item_text),
  reports::raw   ("|\r\n"),
});
const Band kTall = reports::band(3, {
  reports::raw   ("A\r\nB\r\nC\r\n"),
});
const Band kFooter = reports::band(1, {
  reports::at    ( 5, "P"),
  reports::number( 7,  3, &page),
  reports::raw   ("\r\n\f"),
});
// clang-format on

std::string header() { return sp(2) + "HEAD\r\n"; }
std::string item_line(const std::string& four) { return sp(1) + four + "|\r\n"; }
std::string footer(int fill, const std::string& digits) {
  return "\r" + std::string(static_cast<std::size_t>(fill), '\n') + sp(4) + "P" + sp(1) + digits + "\r\n\f";
}

TEST_F(WriterTest, CountersFollowHeaderBodyAndFooter) {
  const ReportDef def{.body_length = 3, .header = &kHeader, .footer = &kFooter, .page = &page, .line = &line};
  Report r(def);
  page = 7;
  line = 9;
  r.open();
  EXPECT_EQ(page, 1);
  EXPECT_EQ(line, 2);  // header lines + 1
  const std::string values[] = {"AB", "ABCDEFG", "", "WXYZ"};
  for (const std::string& v : values) {
    set_item(v);
    r.print(kLine);
  }
  EXPECT_EQ(page, 2);
  EXPECT_EQ(line, 3);
  EXPECT_EQ(r.body_lines(), 1);
  r.close();
  EXPECT_FALSE(r.is_open());
  EXPECT_EQ(line, 3 + 2 + 1);  // fill of 2, footer of 1
  EXPECT_EQ(printed(), header() + item_line("AB  ") + item_line("ABCD") + item_line("    ") +
                           footer(0, "  1") + header() + item_line("WXYZ") + footer(2, "  2"));
}

TEST_F(WriterTest, PrintOpensAClosedReportAndReopeningRestartsTheCount) {
  const ReportDef def{.body_length = 2, .header = &kHeader, .footer = &kFooter, .page = &page, .line = &line};
  Report r(def);
  set_item("");
  for (int run = 0; run < 2; ++run) {
    for (int i = 0; i < 3; ++i) r.print(kLine);
    r.close();
  }
  const std::string blank = item_line("    ");
  const std::string one_run =
      header() + blank + blank + footer(0, "  1") + header() + blank + footer(1, "  2");
  EXPECT_EQ(printed(), one_run + one_run);
}

// The page number has three digit places; a larger number is printed whole
// rather than cut to a wrong page number.
TEST_F(WriterTest, PageNumbersPastThreeDigitsArePrintedWhole) {
  const ReportDef def{.body_length = 1, .footer = &kFooter, .page = &page};
  Report r(def);
  r.open();
  for (int i = 0; i < 1000; ++i) r.print(kLine);
  r.close();
  const std::string out = printed();
  EXPECT_NE(out.find(footer(0, "  9")), std::string::npos);
  EXPECT_NE(out.find(footer(0, " 99")), std::string::npos);
  EXPECT_NE(out.find(footer(0, "999")), std::string::npos);
  const std::string last = footer(0, "1000");
  ASSERT_GE(out.size(), last.size());
  EXPECT_EQ(out.substr(out.size() - last.size()), last);
  EXPECT_EQ(page, 1000);
}

// A band taller than a whole page goes on a page of its own; the footer after
// it gets no fill rather than a negative one.
TEST_F(WriterTest, BandTallerThanThePageGetsNoFill) {
  const ReportDef def{.body_length = 2, .footer = &kFooter, .page = &page, .line = &line};
  Report r(def);
  r.open();
  r.print(kTall);
  r.close();
  EXPECT_EQ(printed(), footer(2, "  1") + "A\r\nB\r\nC\r\n" + footer(0, "  2"));
}

TEST_F(WriterTest, ReportWithoutHeaderOrFooterPrintsOnlyItsBands) {
  const ReportDef def{.body_length = 59};
  Report r(def);
  set_item("ZZ");
  r.print(kLine);
  r.close();
  EXPECT_EQ(printed(), item_line("ZZ  "));
}

TEST(BandLayout, PiecesStandAtTheirColumnsCountedFromTheLastCR) {
  // clang-format off
  const Band b = reports::band(2, {
    reports::at    ( 3, "ab"),
    reports::raw   ("\n"),             // a line feed alone keeps the column
    reports::at    ( 7, "c"),
    reports::raw   ("\r"),
    reports::at    ( 2, "-", 3),
    reports::field ( 6, 2, item_text),
  });
  // clang-format on
  EXPECT_EQ(b.bytes, "  ab\n c\r ---" + sp(1) + sp(2));
  ASSERT_EQ(b.fields.size(), 1u);
  EXPECT_EQ(b.fields[0].pos, 13u);
  EXPECT_EQ(b.fields[0].width, 2u);
}

}  // namespace
