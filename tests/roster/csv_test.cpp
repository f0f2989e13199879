// The roster's CSV reader and writer.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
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

// clang-format off
const std::vector<Good> kGood = {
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

TEST(CsvParse, ReadsWhatTheFormatAllows) {
  for (const Good& c : kGood) {
    SCOPED_TRACE(c.what);
    Table t;
    ParseError e;
    ASSERT_TRUE(parse(c.text, t, e)) << e.line << ": " << e.what;
    // Stops the test on a wrong row count, since the loop below indexes `c.rows` and `c.lines` by
    // the parsed rows.
    ASSERT_EQ(t.rows.size(), c.rows.size());
    for (std::size_t i = 0; i < t.rows.size(); ++i) {
      EXPECT_EQ(t.rows[i].fields, c.rows[i]);
      EXPECT_EQ(t.rows[i].line, c.lines[i]);
    }
  }
}

// One text the parser must refuse. `line` is the line the fault is reported on: for a quote that
// is never closed, the line its row starts on (2) and not the end of the text. `says` is only a
// fragment of the message.
struct Bad {
  std::string text;
  std::size_t line;
  const char* says;
};

// clang-format off
const std::vector<Bad> kBad = {
      {"",                                      1, "empty"},
      {"\r\n\r\n",                              1, "empty"},
      {"a,b\r\n1,2\r\n3\r\n",                   3, "1 fields where the header names 2 columns"},
      {"a,b\r\n1,2,3\r\n",                      2, "3 fields where the header names 2"},
      {"a,b\r\n1,\"open\r\n\r\n2,3\r\n",        2, "not closed"},
      {"a,b\r\n\"x\r\ny\",2\r\n1,ab\"c\r\n",    4, "a quote inside an unquoted field"},
      {"a,b\r\n\"x\"y,2\r\n",                   2, "text after the closing quote"},
};
// clang-format on

TEST(CsvParse, RefusesMalformedTextNamingTheLine) {
  for (const Bad& c : kBad) {
    SCOPED_TRACE(c.text);
    Table t;
    ParseError e;
    EXPECT_FALSE(parse(c.text, t, e));
    EXPECT_EQ(e.line, c.line);
    EXPECT_NE(e.what.find(c.says), std::string::npos) << e.what;
  }
}

// What a reading gives: the header, each row with its line, then the fault.
std::string reading(
    const std::function<bool(const std::function<bool(const std::vector<std::string>&, std::size_t)>&,
                             const std::function<void(const Row&)>&, ParseError&)>& read) {
  std::string seen;
  // Brackets keep field borders visible: `1,2` gives `[1][2]`, a quoted `"1,2"` gives `[1,2]` and
  // an empty field gives `[]`.
  auto fields = [&](const std::vector<std::string>& f) {
    for (const std::string& x : f) seen += "[" + x + "]";
  };
  ParseError e;
  const bool ok = read(
      [&](const std::vector<std::string>& h, std::size_t line) {
        seen += "header " + std::to_string(line) + ":";
        fields(h);
        return true;
      },
      [&](const Row& r) {
        seen += "\n" + std::to_string(r.line) + ":";
        fields(r.fields);
      },
      e);
  // Rows handed over before a fault stay in the string, so comparing two readings also compares
  // how far each one got.
  return seen + (ok ? "\nsound" : "\nfault " + std::to_string(e.line) + ": " + e.what);
}

// Read in pieces of any size, every text reads as it does whole: the same
// rows on the same lines, and the same first fault. The pieces cut records,
// quoted line breaks, CRLFs and the byte order mark.
TEST(CsvRead, InPiecesAsWhole) {
  std::vector<std::string> texts;
  for (const Good& c : kGood) texts.push_back(c.text);
  for (const Bad& c : kBad) texts.push_back(c.text);
  // As long as the row limit by itself, so the `,2` or the quotes added below take the row past
  // it.
  const std::string longest(kMaxRowBytes, 'x');
  texts.push_back("a,b\r\n1,2\r\n" + longest + ",2\r\n3,4\r\n");             // too long, unquoted
  texts.push_back("a,b\r\n1,2\r\n\"" + longest + "\",2\r\n");                // too long, quoted
  texts.push_back("a,b\r\n" + longest.substr(0, 1000) + ",\"x\r\ny\"\r\n");  // long, sound
  texts.push_back("a\r\n1\r\n\"" + longest + longest);                       // never closed
  texts.push_back("a\rb\r\r\n1\r\n\n2\r");                                   // mixed ends
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 40));
    // The reading of the whole text is the yardstick; the read from a source must give the same
    // string for each piece size.
    const std::string whole = reading([&](auto& h, auto& r, ParseError& e) { return read(text, h, r, e); });
    // Pieces of 1 part every CRLF, and pieces of 1 or 2 cut the three-byte mark; the largest take
    // the short texts in one go.
    for (std::size_t piece : {1, 2, 3, 5, 7, 64, 4096, 70000, 200000}) {
      if (piece < 64 && text.size() > 1000) continue;  // each piece looks over what is held
      SCOPED_TRACE(piece);
      // Starts again at 0 for each piece size, because the source below moves it on.
      std::size_t at = 0;
      const Source source = [&](char* buf, std::size_t n) {
        // Clamped to what is left, so at the end of the text the source returns 0, the sign that
        // nothing follows.
        n = std::min(n, text.size() - at);
        std::copy_n(text.data() + at, n, buf);
        at += n;
        return static_cast<std::ptrdiff_t>(n);
      };
      EXPECT_EQ(reading([&](auto& h, auto& r, ParseError& e) { return read(source, piece, h, r, e); }),
                whole);
    }
  }
  // A source that fails ends the reading.
  ParseError e;
  EXPECT_FALSE(read([](char*, std::size_t) -> std::ptrdiff_t { return -1; }, 16,
                    [](const std::vector<std::string>&, std::size_t) { return true; }, [](const Row&) {}, e));
  EXPECT_EQ(e.line, 0u);
}

// Blanks around a header name are ignored as well as case, so ` party ` is found as `Party` at
// index 1. A missing column gives nullopt, which can't be mistaken for column 0.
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
  // 32 characters are the header (7), the plain row (19) and the first quoted field with its comma
  // (6). Empty fields and inner blanks get no quotes.
  EXPECT_EQ(text.substr(0, 32), "x,y,z\r\nplain,,with space\r\n\"a,b\",");

  Table t;
  ParseError e;
  ASSERT_TRUE(parse(text, t, e)) << e.what;
  ASSERT_EQ(t.rows.size(), rows.size());
  // The header isn't among the rows, so the indexes match. Commas, quotes and both kinds of line
  // break must survive the round trip.
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(t.rows[i].fields, rows[i]);
}

}  // namespace
}  // namespace roster::csv
