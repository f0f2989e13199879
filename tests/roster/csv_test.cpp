// The roster's CSV reader and writer.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "roster/roster_csv.h"

namespace roster::csv {
namespace {

using Fields = std::vector<std::string>;

struct Good {
  const char* what;
  std::string text;
  std::vector<std::size_t> lines;  // line each data row starts on
  std::vector<Fields> rows;
};

TEST(CsvParse, ReadsWhatTheFormatAllows) {
  // clang-format off
  const std::vector<Good> cases = {
      {"CRLF ends",                 "a,b\r\n1,2\r\n3,4\r\n",           {2, 3},    {{"1", "2"}, {"3", "4"}}},
      {"LF ends, no final end",     "a,b\n1,2\n3,4",                   {2, 3},    {{"1", "2"}, {"3", "4"}}},
      {"lone CR ends",              "a,b\r1,2\r",                      {2},       {{"1", "2"}}},
      {"quoted comma and quote",    "a,b\r\n\"x, y\",\"say \"\"hi\"\"\"\r\n", {2}, {{"x, y", "say \"hi\""}}},
      {"empty fields",              "a,b,c\r\n,,\r\n\"\",x,\r\n",      {2, 3},    {{"", "", ""}, {"", "x", ""}}},
      {"line break inside quotes",  "a,b\r\n\"one\r\ntwo\",2\r\n3,4\r\n", {2, 4}, {{"one\r\ntwo", "2"}, {"3", "4"}}},
      {"empty lines skipped",       "a\r\n\r\n1\r\n\r\n\r\n2\r\n",     {3, 6},    {{"1"}, {"2"}}},
      {"byte order mark skipped",   "\xEF\xBB\xBF" "a\r\n1\r\n",       {2},       {{"1"}}},
      {"header only",               "a,b\r\n",                         {},        {}},
      {"blanks kept as written",    "a,b\r\n x , y\r\n",               {2},       {{" x ", " y"}}},
  };
  // clang-format on
  for (const Good& c : cases) {
    SCOPED_TRACE(c.what);
    Table t;
    ParseError e;
    ASSERT_TRUE(parse(c.text, t, e)) << e.line << ": " << e.what;
    ASSERT_EQ(t.rows.size(), c.rows.size());
    for (std::size_t i = 0; i < t.rows.size(); ++i) {
      EXPECT_EQ(t.rows[i].fields, c.rows[i]);
      EXPECT_EQ(t.rows[i].line, c.lines[i]);
    }
  }
}

struct Bad {
  std::string text;
  std::size_t line;
  const char* says;
};

TEST(CsvParse, RefusesMalformedTextNamingTheLine) {
  // clang-format off
  const std::vector<Bad> cases = {
      {"",                                      1, "empty"},
      {"\r\n\r\n",                              1, "empty"},
      {"a,b\r\n1,2\r\n3\r\n",                   3, "1 fields where the header names 2 columns"},
      {"a,b\r\n1,2,3\r\n",                      2, "3 fields where the header names 2"},
      {"a,b\r\n1,\"open\r\n\r\n2,3\r\n",        2, "not closed"},
      {"a,b\r\n\"x\r\ny\",2\r\n1,ab\"c\r\n",    4, "a quote inside an unquoted field"},
      {"a,b\r\n\"x\"y,2\r\n",                   2, "text after the closing quote"},
  };
  // clang-format on
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.text);
    Table t;
    ParseError e;
    EXPECT_FALSE(parse(c.text, t, e));
    EXPECT_EQ(e.line, c.line);
    EXPECT_NE(e.what.find(c.says), std::string::npos) << e.what;
  }
}

TEST(CsvParse, FindsColumnsByNameWithoutRegardToCase) {
  Table t;
  ParseError e;
  ASSERT_TRUE(parse("Name, party ,STATE\r\n", t, e));
  EXPECT_EQ(column(t, "name"), 0u);
  EXPECT_EQ(column(t, "Party"), 1u);
  EXPECT_EQ(column(t, "state"), 2u);
  EXPECT_EQ(column(t, "district"), std::nullopt);
}

TEST(CsvWrite, QuotesOnlyWhatMustBeQuotedAndReadsBackTheSame) {
  const std::vector<Fields> rows = {
      {"plain", "", "with space"},
      {"a,b", "say \"hi\"", "two\r\nlines"},
      {"lone\nLF", "\"", ","},
  };
  std::string text;
  write_row(text, {"x", "y", "z"});
  for (const Fields& r : rows) write_row(text, r);
  EXPECT_EQ(text.substr(0, 32), "x,y,z\r\nplain,,with space\r\n\"a,b\",");

  Table t;
  ParseError e;
  ASSERT_TRUE(parse(text, t, e)) << e.what;
  ASSERT_EQ(t.rows.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(t.rows[i].fields, rows[i]);
}

}  // namespace
}  // namespace roster::csv
