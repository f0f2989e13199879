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

// One CSV file, read row by row from the disk a piece at a time, so that
// only a piece of its text and the row being converted are held. Each pass
// reads the file afresh; a pass that reads other bytes than the first did
// (the file changed in between) is told by same_as_first().
class Sheet {
 public:
  Sheet(std::string_view file, Problems& problems) : file_(file), problems_(&problems) {}
  ~Sheet();
  Sheet(const Sheet&) = delete;
  Sheet& operator=(const Sheet&) = delete;

  // Opens dir/file, a regular file of a roster's size at most. A missing
  // file is a fault unless optional.
  bool load(const std::filesystem::path& dir, bool optional, bool& present);

  // Reads the file: on_header finds the columns (false: a column is
  // missing, read no rows), then on_row gets each data row. A fault of the
  // format is reported with its line.
  template <typename OnHeader, typename OnRow>
  void each(Columns columns, OnHeader on_header, OnRow on_row) {
    csv::ParseError pe;
    bool ok = pass(
        [&](const std::vector<std::string>& header, std::size_t line) {
          header_.header = header;
          header_line_ = line;
          const bool sound = check_header(columns);
          return on_header() && sound;
        },
        [&](const csv::Row& row) { on_row(row); }, pe);
    if (!ok) problems_->add(file_, pe.line, "", pe.what);
  }

  // Whether every pass so far read the bytes the first one read.
  bool same_as_first() const { return same_; }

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
  bool pass(const std::function<bool(const std::vector<std::string>&, std::size_t)>& on_header,
            const std::function<void(const csv::Row&)>& on_row, csv::ParseError& error);

  std::string_view file_;
  Problems* problems_;
  int fd_ = -1;
  int passes_ = 0;
  std::uint64_t digest_ = 0;  // of the bytes of the first pass
  bool same_ = true;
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

// What the import keeps of the sound rows of members.csv or committees.csv
// between their check and their write (the file is read again for the
// write): each row's line and number (0 when none is given), and, for each
// row that gives a number, its name and chamber, to tell a record of that
// number already in the files for the row imported before.
struct RecordRows {
  struct Row {
    std::uint32_t line;
    std::int32_t number;
  };
  std::vector<Row> rows;
  std::string named;  // name and chamber of each numbered row in turn, each after its length (2 bytes)
  std::size_t size() const { return rows.size(); }
};

// A membership names its member and committee by number, or, where the
// number is blank, by name. Where both are given the name must be the one
// the record of that number bears. The record takes its name copies from the
// member and the committee, never from the row.
struct MembershipRow {
  std::size_t line = 0;
  std::optional<std::int32_t> member, committee;  // none: the row names it by name
  std::string member_name, committee_name;        // code page 437; blank when not given
};

struct Roster {
  RecordRows members;
  RecordRows committees;
  std::size_t memberships = 0;  // sound rows of memberships.csv; read again when they are added
};

// Each sound row of members.csv or committees.csv, converted by the file's
// table, to use().
void each_record(Sheet& sheet, Columns columns, const RosterOptions& options, Problems& problems,
                 Problems& notes, const std::function<void(RecordRow&)>& use);

// What the import keeps of the sound rows of members.csv or committees.csv.
void read_records(Sheet& sheet, Columns columns, const RosterOptions& options, Problems& problems,
                  Problems& notes, RecordRows& out);

// Each sound row of memberships.csv, converted, to use() (the rows are never
// all held: a file of memberships may hold far more rows than members or
// committees; the add reads the file again).
void each_membership(Sheet& sheet, const RosterOptions& options, Problems& problems, Problems& notes,
                     const std::function<void(MembershipRow&)>& use);

}  // namespace roster
