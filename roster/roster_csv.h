#pragma once
// CSV files of the roster (RFC 4180): comma separated, fields quoted with '"'
// when they hold a comma, a quote or a line break, a quote inside a quoted
// field doubled, records ended by CRLF (LF and a lone CR are read as well),
// a header row naming the columns.
//
// The reader takes the text whole or in pieces from a source, and reports the
// first fault with its line; it does not look at the field contents (UTF-8 is checked by the
// text conversion, roster/roster_text.h).

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace roster::csv {

// The longest record the reader takes, in bytes (line ends inside quotes
// included). A roster row is far shorter; a longer one is a fault, so that a
// file that is not a roster cannot fill the memory.
inline constexpr std::size_t kMaxRowBytes = 64 * 1024;

struct Row {
  std::size_t line = 0;  // line of the file on which the row starts (1-based)
  std::vector<std::string> fields;
};

struct Table {
  std::vector<std::string> header;  // column names as written
  std::vector<Row> rows;            // data rows, header excluded
};

struct ParseError {
  std::size_t line = 0;
  std::string what;
};

// Reads text row by row: on_header gets the header row first (returning
// false stops the reading without a fault), then on_row each data row in
// turn. Returns false and fills error at the first fault; the rows before it
// have been delivered. Faults and skipped lines as for parse(). The header
// is on the line on_header is told.
bool read(std::string_view text,
          const std::function<bool(const std::vector<std::string>&, std::size_t line)>& on_header,
          const std::function<void(const Row&)>& on_row, ParseError& error);

// Where a reading in pieces gets its text: up to n bytes into buf; the count
// given, 0 at the end of the text, -1 when it cannot be read.
using Source = std::function<std::ptrdiff_t(char* buf, std::size_t n)>;

// Reads the text of source as read() reads a whole text, asking for `piece`
// bytes at a time and holding no more than a piece and one record besides.
// A source that fails ends the reading with false, the error on line 0.
bool read(const Source& source, std::size_t piece,
          const std::function<bool(const std::vector<std::string>&, std::size_t line)>& on_header,
          const std::function<void(const Row&)>& on_row, ParseError& error);

// Splits text into rows. A leading UTF-8 byte order mark is skipped; empty
// lines (no character at all between two line ends) are skipped. Every data
// row must have as many fields as the header, and no record may be longer
// than kMaxRowBytes. Returns false and fills error
// on the first fault.
bool parse(std::string_view text, Table& table, ParseError& error);

// The index of the column of this name (compared without regard to letter
// case and surrounding blanks), or nullopt.
std::optional<std::size_t> column(const Table& table, std::string_view name);

// Appends one record to out: fields quoted only when they must be, ended by
// CRLF.
void write_row(std::string& out, const std::vector<std::string>& fields);

}  // namespace roster::csv
