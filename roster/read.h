#pragma once
// The read of an import: each CSV file parsed and every row checked and
// converted to the bytes of its record fields, as the file's column table
// says. A fault here is reported before any data file is opened.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "roster/columns.h"
#include "roster/problems.h"
#include "roster/roster.h"
#include "roster/roster_csv.h"

namespace roster {

enum class ReadResult { kRead, kMissing, kFailed };

// Reads a whole roster file into text; only a regular file is read.
ReadResult read_file(const std::filesystem::path& path, std::string& text, std::string& error);

// One CSV file, read row by row so that only the file's text and the
// converted rows are held, never all of its cells at once.
class Sheet {
 public:
  Sheet(std::string_view file, Problems& problems) : file_(file), problems_(&problems) {}

  // Reads dir/file. A missing file is a fault unless optional.
  bool load(const std::filesystem::path& dir, bool optional, bool& present);

  // Parses the text: on_header finds the columns (false: a column is
  // missing, read no rows), then on_row gets each data row. A fault of the
  // format is reported with its line; the text is let go afterwards.
  template <typename OnHeader, typename OnRow>
  void each(Columns columns, OnHeader on_header, OnRow on_row, bool keep_text = false) {
    csv::ParseError pe;
    bool ok = csv::read(
        text_,
        [&](const std::vector<std::string>& header, std::size_t line) {
          header_.header = header;
          header_line_ = line;
          const bool sound = check_header(columns);
          return on_header() && sound;
        },
        [&](const csv::Row& row) { on_row(row); }, pe);
    if (!ok) problems_->add(file_, pe.line, "", pe.what);
    if (!keep_text) text_ = std::string();
  }

  // The column of this name; a missing required column is reported.
  std::optional<std::size_t> column(std::string_view name, bool required) {
    auto c = csv::column(header_, name);
    if (!c && required)
      problems_->add(file_, header_line_, "", "the header names no column " + in_quotes(name));
    return c;
  }

  std::size_t header_line() const { return header_line_; }

  std::string_view file() const { return file_; }

  // Where the faults of later passes go (a second pass over a file already
  // checked reports nothing new).
  void report_to(Problems& problems) { problems_ = &problems; }

 private:
  // Every name once, each one the file may have, and no byte order mark
  // but the one before the text. Each fault names its column.
  bool check_header(Columns columns);

  std::string_view file_;
  Problems* problems_;
  std::string text_;
  csv::Table header_;  // the header row only
  std::size_t header_line_ = 1;
};

// A sound row of members.csv or committees.csv: its number, when given, and
// the code page 437 text of each column of the file's table (blank for the
// number and for the columns not stored).
struct RecordRow {
  std::size_t line = 0;
  std::optional<std::int32_t> number;
  std::vector<std::string> values;
};

// A membership names its member and committee by number, or, where the
// number is blank, by name. Where both are given the name must be the one
// the record of that number bears. The record takes its name copies from the
// member and the committee, never from the row.
struct MembershipRow {
  std::size_t line = 0;
  std::optional<std::int32_t> member, committee;
  std::string member_name, committee_name;  // code page 437; blank when not given
  bool member_by_number = false, committee_by_number = false;
};

struct Roster {
  std::vector<RecordRow> members;
  std::vector<RecordRow> committees;
  std::size_t memberships = 0;  // sound rows of memberships.csv; read again when they are added
};

// The sound rows of members.csv or committees.csv, read by the file's table.
void read_records(Sheet& sheet, Columns columns, const RosterOptions& options, Problems& problems,
                  Problems& notes, std::vector<RecordRow>& out);

// Each sound row of memberships.csv, converted, to use(); the text is kept,
// so that the file can be read again (the rows are never all held: a file of
// memberships may hold far more rows than members or committees).
void each_membership(Sheet& sheet, const RosterOptions& options, Problems& problems, Problems& notes,
                     const std::function<void(MembershipRow&)>& use);

}  // namespace roster
