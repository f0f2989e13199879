#include "roster/roster_csv.h"

#include <algorithm>
#include <cctype>

namespace roster::csv {
namespace {

// One pass over the text, record by record.
class Reader {
 public:
  // text begins at a record's start on line `line`; a byte order mark is
  // skipped only at the beginning of the whole text.
  explicit Reader(std::string_view text, std::size_t line = 1, bool beginning = true)
      : text_(text), line_(line), row_line_(line) {
    if (beginning && text_.starts_with("\xEF\xBB\xBF")) pos_ = 3;
  }

  // Reads the next non-empty record into fields. Returns false at the end of
  // the text or on a fault (then error_ is set).
  // The strings of the fields given are written over, so that a reading of
  // many rows into the same fields keeps their room.
  bool next(std::vector<std::string>& fields, std::size_t& line) {
    while (pos_ < text_.size() && line_end_at(pos_)) skip_line_end();
    if (pos_ >= text_.size()) {
      fields.clear();
      return false;
    }
    line = line_;
    row_start_ = pos_;
    row_line_ = line_;
    for (std::size_t n = 0;;) {
      if (n == fields.size()) fields.emplace_back();
      std::string& field = fields[n++];
      field.clear();
      const bool read = read_field(field);
      if (!read || pos_ >= text_.size() || text_[pos_] != ',') {
        fields.resize(n);
        if (read && pos_ < text_.size()) skip_line_end();
        return read;
      }
      ++pos_;
    }
  }

  bool failed() const { return failed_; }
  const ParseError& error() const { return error_; }
  std::size_t line() const { return line_; }          // the line the reading has come to
  std::size_t row_line() const { return row_line_; }  // of the record read last

 private:
  bool line_end_at(std::size_t i) const { return text_[i] == '\n' || text_[i] == '\r'; }

  // CRLF, LF or a lone CR.
  void skip_line_end() {
    if (text_[pos_] == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n') ++pos_;
    ++pos_;
    ++line_;
  }

  bool fail(std::size_t line, std::string what) {
    failed_ = true;
    error_ = {line, std::move(what)};
    return false;
  }

  bool too_long() {
    return fail(row_line_, "the row is longer than " + std::to_string(kMaxRowBytes) +
                               " bytes; a roster row is far shorter");
  }

  bool read_field(std::string& field) {
    if (pos_ < text_.size() && text_[pos_] == '"') return read_quoted(field);
    std::size_t start = pos_;
    while (pos_ < text_.size() && text_[pos_] != ',' && !line_end_at(pos_)) {
      if (text_[pos_] == '"')
        return fail(line_, "a quote inside an unquoted field (quote the whole field and double the quote)");
      ++pos_;
    }
    if (pos_ - row_start_ > kMaxRowBytes) return too_long();
    field.assign(text_.substr(start, pos_ - start));
    return true;
  }

  bool read_quoted(std::string& field) {
    std::size_t opened = line_;
    ++pos_;
    for (;;) {
      if (pos_ - row_start_ > kMaxRowBytes) return too_long();
      if (pos_ >= text_.size()) return fail(opened, "a quoted field is not closed");
      char c = text_[pos_];
      if (c == '"') {
        if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '"') {
          field.push_back('"');
          pos_ += 2;
          continue;
        }
        ++pos_;
        if (pos_ < text_.size() && text_[pos_] != ',' && !line_end_at(pos_))
          return fail(line_, "text after the closing quote of a field");
        return true;
      }
      if (c == '\r' || c == '\n') {
        // A line break inside quotes is part of the field, kept as written.
        std::size_t from = pos_;
        skip_line_end();
        field.append(text_.substr(from, pos_ - from));
        continue;
      }
      field.push_back(c);
      ++pos_;
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t line_ = 1;
  std::size_t row_start_ = 0;
  std::size_t row_line_;  // where the record being read began
  bool failed_ = false;
  ParseError error_;
};

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool same_name(std::string_view a, std::string_view b) {
  a = trim(a);
  b = trim(b);
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto ca = static_cast<unsigned char>(a[i]);
    auto cb = static_cast<unsigned char>(b[i]);
    if (std::tolower(ca) != std::tolower(cb)) return false;
  }
  return true;
}

bool needs_quotes(std::string_view s) { return s.find_first_of(",\"\r\n") != std::string_view::npos; }

// A row whose count of fields is not the header's.
ParseError wrong_width(const Row& row, const std::vector<std::string>& header) {
  return {row.line, std::to_string(row.fields.size()) + " fields where the header names " +
                        std::to_string(header.size()) + " columns"};
}

// Hands on_row every row the reader gives, each as wide as the header; false,
// with the error, at the first row that is not or where the reader fails.
bool take_rows(Reader& reader, const std::vector<std::string>& header, Row& row,
               const std::function<void(const Row&)>& on_row, ParseError& error) {
  while (reader.next(row.fields, row.line)) {
    if (row.fields.size() != header.size()) {
      error = wrong_width(row, header);
      return false;
    }
    on_row(row);
  }
  if (reader.failed()) {
    error = reader.error();
    return false;
  }
  return true;
}

}  // namespace

bool read(std::string_view text,
          const std::function<bool(const std::vector<std::string>&, std::size_t line)>& on_header,
          const std::function<void(const Row&)>& on_row, ParseError& error) {
  Reader reader(text);
  std::vector<std::string> header;
  std::size_t line = 0;
  if (!reader.next(header, line)) {
    error = reader.failed() ? reader.error()
                            : ParseError{1, "the file is empty: a header row naming the columns is needed"};
    return false;
  }
  if (!on_header(header, line)) return true;
  Row row;
  return take_rows(reader, header, row, on_row, error);
}

namespace {

// Where the last whole record of text ends (just past its line end), 0 when
// no record of text is whole; text begins at a record's start. Quotes are
// counted, so that a line break inside a quoted field ends nothing: in text
// the reader takes, a field is quoted exactly where an odd number of quotes
// stands before it in its record. A CR at the very end may be the first half
// of a CRLF, and is left for the next piece.
std::size_t last_record_end(std::string_view text) {
  bool quoted = false;
  std::size_t end = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && c == '\n') {
      end = i + 1;
    } else if (!quoted && c == '\r' && i + 1 < text.size() && text[i + 1] != '\n') {
      end = i + 1;
    }
  }
  return end;
}

}  // namespace

bool read(const Source& source, std::size_t piece,
          const std::function<bool(const std::vector<std::string>&, std::size_t line)>& on_header,
          const std::function<void(const Row&)>& on_row, ParseError& error) {
  piece = std::max<std::size_t>(piece, 1);
  std::string held;  // text not read yet; it begins at a record's start
  std::size_t line = 1;
  bool beginning = true, at_end = false, header_read = false;
  std::vector<std::string> header;
  Row row;
  while (!at_end) {
    const std::size_t had = held.size();
    held.resize(had + piece);
    const std::ptrdiff_t got = source(held.data() + had, piece);
    if (got < 0) {
      error = {0, "cannot be read"};
      return false;
    }
    held.resize(had + static_cast<std::size_t>(got));
    at_end = got == 0;
    const std::size_t cut = at_end ? held.size() : last_record_end(held);
    if (cut == 0) {
      if (held.size() <= kMaxRowBytes + 2) continue;
      // One record, longer than a row may be: its first fault, or its length.
      Reader reader(held, line, beginning);
      std::vector<std::string> fields;
      std::size_t at = 0;
      reader.next(fields, at);
      error = reader.failed()
                  ? reader.error()
                  : ParseError{reader.row_line(), "the row is longer than " + std::to_string(kMaxRowBytes) +
                                                      " bytes; a roster row is far shorter"};
      return false;
    }
    Reader reader(std::string_view(held).substr(0, cut), line, beginning);
    beginning = false;
    if (!header_read && reader.next(header, row.line)) {
      header_read = true;
      if (!on_header(header, row.line)) return true;
    }
    if (header_read) {
      if (!take_rows(reader, header, row, on_row, error)) return false;
    } else if (reader.failed()) {
      error = reader.error();
      return false;
    }
    line = reader.line();
    held.erase(0, cut);
  }
  if (!header_read) {
    error = {1, "the file is empty: a header row naming the columns is needed"};
    return false;
  }
  return true;
}

bool parse(std::string_view text, Table& table, ParseError& error) {
  table = {};
  return read(
      text,
      [&](const std::vector<std::string>& header, std::size_t) {
        table.header = header;
        return true;
      },
      [&](const Row& row) { table.rows.push_back(row); }, error);
}

std::optional<std::size_t> column(const Table& table, std::string_view name) {
  for (std::size_t i = 0; i < table.header.size(); ++i)
    if (same_name(table.header[i], name)) return i;
  return std::nullopt;
}

void write_row(std::string& out, const std::vector<std::string>& fields) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out.push_back(',');
    const std::string& f = fields[i];
    if (!needs_quotes(f)) {
      out.append(f);
      continue;
    }
    out.push_back('"');
    for (char c : f) {
      if (c == '"') out.push_back('"');
      out.push_back(c);
    }
    out.push_back('"');
  }
  out.append("\r\n");
}

}  // namespace roster::csv
