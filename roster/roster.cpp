#include "roster/roster.h"

// Import of the roster, in two stages.
//
//  1. Read: each CSV file is parsed and every row checked and converted to
//     the bytes of its record fields. A fault here is reported before any
//     data file is opened.
//  2. Write: the three data files are opened (created when missing, their
//     key files rebuilt when they must be), one transaction "TRANSACT" is
//     begun, numbers are checked against the records already there and the
//     missing ones given (highest plus 1), members, committees and then
//     memberships are added. Any fault rolls the whole transaction back; only
//     a clean run commits.
//
// Every message names the file, the line of the row and the column:
//   members.csv line 12, field party: "X1" is not one letter

#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <new>
#include <optional>
#include <set>
#include <sstream>
#include <system_error>
#include <vector>

#include "roster/roster_csv.h"
#include "roster/roster_text.h"
#include "store/fields.h"
#include "store/records.h"
#include "store/rules.h"
#include "store/store.h"
#include "text/cp437.h"
#include "text/escaped.h"

namespace roster {
namespace {

namespace fs = std::filesystem;

constexpr std::int32_t kMaxMemberNumber = store::kLargestSeatedMember;  // the most a seat can name
constexpr std::int32_t kMaxCommitteeNumber = store::kLargestCommittee;
constexpr std::size_t kMaxReported = 20;     // messages shown before "... and N more"
constexpr std::size_t kProgressFrom = 5000;  // rows or records before a progress line shows

constexpr std::string_view kMembersCsv = "members.csv";
constexpr std::string_view kCommitteesCsv = "committees.csv";
constexpr std::string_view kMembershipsCsv = "memberships.csv";

// ---------------------------------------------------------------------------
// Messages.

// Only the first kMaxReported messages are kept; the others are counted, so
// that a file of millions of bad rows cannot fill the memory with messages.
// Every message is printed with the characters a terminal would obey
// escaped (text/escaped.h): it quotes what the files hold.
class Problems {
 public:
  void add(std::string_view file, std::size_t line, std::string_view field, const std::string& what) {
    if (messages_.size() >= kMaxReported) {
      ++count_;
      return;
    }
    std::string m(file);
    if (line > 0) m += " line " + std::to_string(line);
    if (!field.empty()) m += ", field " + std::string(field);
    m += ": " + what;
    keep(std::move(m));
  }
  void add(const std::string& message) { keep(message); }
  // A message that says on its own that nothing was imported.
  void add_whole(const std::string& message) {
    keep(message);
    whole_ = true;
  }
  bool any() const { return count_ > 0; }
  std::size_t count() const { return count_; }

  void print(std::ostream& err) const {
    for (const std::string& m : messages_) err << "lawdesk: " << text::escaped(m) << '\n';
    if (count_ > messages_.size()) err << "lawdesk: ... and " << count_ - messages_.size() << " more\n";
  }

  // The messages, then the line that says nothing was imported unless the
  // one message says so itself.
  void print_refusal(std::ostream& err) const {
    print(err);
    if (!(whole_ && count_ == 1)) err << "lawdesk: nothing was imported\n";
  }

 private:
  void keep(std::string m) {
    ++count_;
    if (messages_.size() < kMaxReported) messages_.push_back(std::move(m));
  }

  std::vector<std::string> messages_;
  std::size_t count_ = 0;
  bool whole_ = false;
};

// A progress line for long runs: "\rImporting members: 12000 of 99999". It
// shows only when asked for, on a terminal (or on a stream that is not the
// standard error), and only for runs of kProgressFrom or more rows; a run of
// unknown length shows it once that many are done.
class Progress {
 public:
  Progress(std::ostream& err, const RosterOptions& options, std::string label, std::size_t total)
      : err_(err), label_(std::move(label)), total_(total) {
    bool to_terminal = (&err != &std::cerr && &err != &std::clog) || isatty(STDERR_FILENO) == 1;
    wanted_ = options.progress && to_terminal && (total == 0 || total >= kProgressFrom);
    step_ = std::max<std::size_t>(1000, total / 100);
  }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  ~Progress() {
    if (drawn_) {
      draw();
      err_ << '\n';
      err_.flush();
    }
  }

  void step() {
    ++done_;
    if (wanted_ && done_ % step_ == 0 && (total_ > 0 || done_ >= kProgressFrom)) draw();
  }

 private:
  void draw() {
    err_ << '\r' << label_ << ": " << done_;
    if (total_ > 0) err_ << " of " << total_;
    err_.flush();
    drawn_ = true;
  }

  std::ostream& err_;
  std::string label_;
  std::size_t total_;
  std::size_t done_ = 0;
  std::size_t step_ = 1000;
  bool wanted_ = false;
  bool drawn_ = false;
};

// ---------------------------------------------------------------------------
// Reading and checking the CSV files.

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::string upper(std::string_view s) {
  std::string u(s);
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

std::string in_quotes(std::string_view s) { return "\"" + std::string(s) + "\""; }

enum class ReadResult { kRead, kMissing, kFailed };

// The largest roster file read. The largest roster there can be (99999
// members, 999 committees) is well below it; a larger file is not a roster.
constexpr std::size_t kMaxFileBytes = 256u << 20;

// Only a regular file is read: it is opened without waiting (a FIFO would
// hold the import until something wrote to it) and looked at first.
ReadResult read_file(const fs::path& path, std::string& text, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    const int e = errno;
    if (e == ENOENT) {
      error = "no such file";
      return ReadResult::kMissing;
    }
    error = std::string("cannot be read: ") + std::strerror(e);
    return ReadResult::kFailed;
  }
  struct stat st {};
  ReadResult result = ReadResult::kRead;
  if (::fstat(fd, &st) != 0) {
    error = std::string("cannot be read: ") + std::strerror(errno);
    result = ReadResult::kFailed;
  } else if (S_ISDIR(st.st_mode)) {
    error = "is a folder, not a file";
    result = ReadResult::kFailed;
  } else if (!S_ISREG(st.st_mode)) {
    error = "is not a regular file (a FIFO, a device or a socket is not read)";
    result = ReadResult::kFailed;
  } else if (static_cast<std::uintmax_t>(st.st_size) > kMaxFileBytes) {
    error = "is " + std::to_string(st.st_size >> 20) + " MiB; a roster file is at most " +
            std::to_string(kMaxFileBytes >> 20) + " MiB";
    result = ReadResult::kFailed;
  }
  if (result == ReadResult::kRead) {
    text.clear();
    text.reserve(static_cast<std::size_t>(st.st_size));
    char buf[1 << 16];
    for (;;) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error = std::string("cannot be read: ") + std::strerror(errno);
        result = ReadResult::kFailed;
        break;
      }
      if (n == 0) break;
      if (text.size() + static_cast<std::size_t>(n) > kMaxFileBytes) {  // it grew while read
        error = "is larger than " + std::to_string(kMaxFileBytes >> 20) +
                " MiB; a roster file is never that large";
        result = ReadResult::kFailed;
        break;
      }
      text.append(buf, static_cast<std::size_t>(n));
    }
    if (result != ReadResult::kRead) text = std::string();
  }
  ::close(fd);
  return result;
}

// The columns of one file: those read into the records, and those a roster
// may carry for its readers (sources, dates, notes) that are not stored.
// Any other column is refused, so that a misspelt name is never passed over.
struct Columns {
  std::vector<std::string_view> read;
  std::vector<std::string_view> not_stored;
};

// clang-format off
const Columns kMemberColumns = {
    {"number", "name", "party", "state", "chamber", "district", "phone", "fax", "address", "email"},
    {"delegate", "bioguide_id", "served_from", "served_to", "note", "source"}};
const Columns kCommitteeColumns = {
    {"number", "name", "chamber", "address", "phone", "fax", "email"},
    {"thomas_id", "parent_thomas_id", "full_name"}};
const Columns kMembershipColumns = {
    {"member_number", "committee_number", "member_name", "committee_name"},
    {}};
// clang-format on

// One CSV file, read row by row so that only the file's text and the
// converted rows are held, never all of its cells at once.
class Sheet {
 public:
  Sheet(std::string_view file, Problems& problems) : file_(file), problems_(&problems) {}

  // Reads dir/file. A missing file is a fault unless optional.
  bool load(const fs::path& dir, bool optional, bool& present) {
    std::string error;
    present = false;
    switch (read_file(dir / file_, text_, error)) {
      case ReadResult::kMissing:
        if (optional) return true;
        [[fallthrough]];
      case ReadResult::kFailed:
        problems_->add((dir / file_).string() + ": " + error);
        return false;
      case ReadResult::kRead:
        break;
    }
    present = true;
    return true;
  }

  // Parses the text: on_header finds the columns (false: a column is
  // missing, read no rows), then on_row gets each data row. A fault of the
  // format is reported with its line; the text is let go afterwards.
  template <typename OnHeader, typename OnRow>
  void each(const Columns& columns, OnHeader on_header, OnRow on_row, bool keep_text = false) {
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
  bool check_header(const Columns& columns) {
    bool sound = true;
    auto fault = [&](const std::string& what) {
      problems_->add(file_, header_line_, "", what);
      sound = false;
    };
    const std::vector<std::string>& names = header_.header;
    for (std::size_t i = 0; i < names.size(); ++i) {
      const std::string_view name = trim(names[i]);
      const std::string where = "column " + std::to_string(i + 1);
      if (name.find("\xEF\xBB\xBF") != std::string_view::npos) {
        fault(i == 0 && name.starts_with("\xEF\xBB\xBF")
                  ? "a second byte order mark stands before the first column name"
                  : "the name of " + where + " holds a byte order mark");
        continue;
      }
      if (name.empty()) {
        fault(where + " of the header has no name");
        continue;
      }
      const auto same = [&](std::string_view known) { return upper(known) == upper(name); };
      if (std::none_of(columns.read.begin(), columns.read.end(), same) &&
          std::none_of(columns.not_stored.begin(), columns.not_stored.end(), same)) {
        std::string list;
        for (std::string_view known : columns.read) list += (list.empty() ? "" : ", ") + std::string(known);
        fault("the header names an unknown column " + in_quotes(name) + " (" + where +
              "); the columns read are " + list);
        continue;
      }
      for (std::size_t k = 0; k < i; ++k) {
        if (upper(trim(names[k])) == upper(name)) {
          fault("the header names the column " + in_quotes(name) + " twice (columns " +
                std::to_string(k + 1) + " and " + std::to_string(i + 1) + ")");
          break;
        }
      }
    }
    return sound;
  }

  std::string_view file_;
  Problems* problems_;
  std::string text_;
  csv::Table header_;  // the header row only
  std::size_t header_line_ = 1;
};

// The checks of one row; each records a problem and returns false on a fault.
class RowReader {
 public:
  RowReader(std::string_view file, const csv::Row& row, Problems& problems, Problems& notes,
            const RosterOptions& options)
      : file_(file), row_(row), problems_(problems), notes_(notes), options_(options) {}

  std::string_view cell(std::optional<std::size_t> col) const {
    return col ? std::string_view(row_.fields[*col]) : std::string_view();
  }

  bool fail(std::string_view field, const std::string& what) {
    problems_.add(file_, row_.line, field, what);
    ok_ = false;
    return false;
  }
  bool ok() const { return ok_; }

  // Text for a record field of `length` characters: code page 437, trailing
  // blanks dropped (the field is blank-filled anyway). A character written
  // as its fallback is noted when the text is stored; a text that is only
  // compared with a record's (a membership's names) is not noted.
  std::string text(std::string_view field, std::optional<std::size_t> col, std::size_t length, bool required,
                   bool stored = true, std::optional<std::string_view> value = std::nullopt) {
    std::string_view utf8 = value ? *value : cell(col);
    while (!utf8.empty() && utf8.back() == ' ') utf8.remove_suffix(1);
    if (required && trim(utf8).empty()) {
      fail(field, "is blank");
      return {};
    }
    encoding::Converted conv;
    std::string error;
    if (!encoding::to_cp437(utf8, conv, error)) {
      fail(field, error);
      return {};
    }
    if (required && text::blank_cp437(conv.bytes)) {  // no-break spaces look blank
      fail(field, "is blank");
      return {};
    }
    if (!stored) conv.replaced.clear();
    for (char32_t c : conv.replaced) {
      std::string shown;
      encoding::append_utf8(shown, c);
      char to = '?';
      for (const encoding::Fallback& f : encoding::fallbacks())
        if (f.from == c) to = f.to;
      notes_.add(std::string(file_) + " line " + std::to_string(row_.line) + ", field " + std::string(field) +
                 ": " + shown + " (" + encoding::code_point_name(c) +
                 ") is not in code page 437 and was stored as " + in_quotes(std::string(1, to)));
    }
    if (conv.bytes.size() > length) {
      if (!options_.truncate) {
        fail(field, "is " + std::to_string(conv.bytes.size()) + " characters long; the record field holds " +
                        std::to_string(length) + " (--truncate cuts it)");
        return {};
      }
      conv.bytes.resize(length);
      while (!conv.bytes.empty() && conv.bytes.back() == ' ') conv.bytes.pop_back();
    }
    return conv.bytes;
  }

  // A number in 1..max, or nullopt when blank (the import gives one).
  std::optional<std::int32_t> number(std::string_view field, std::optional<std::size_t> col,
                                     std::int32_t max) {
    std::string_view s = trim(cell(col));
    if (s.empty()) return std::nullopt;
    std::int64_t v = 0;
    for (char c : s) {
      if (c < '0' || c > '9') {
        fail(field, in_quotes(s) + " is not a whole number");
        return std::nullopt;
      }
      v = v * 10 + (c - '0');
      if (v > max) break;
    }
    if (v < 1 || v > max) {
      fail(field, in_quotes(s) + " is outside 1.." + std::to_string(max));
      return std::nullopt;
    }
    return static_cast<std::int32_t>(v);
  }

  // One of the letters in `allowed` (given in either case).
  std::string letter(std::string_view field, std::optional<std::size_t> col, std::string_view allowed) {
    std::string v = upper(trim(cell(col)));
    if (v.size() != 1 || allowed.find(v[0]) == std::string_view::npos) {
      std::string list;
      for (std::size_t i = 0; i < allowed.size(); ++i) {
        if (i > 0) list += i + 1 == allowed.size() ? " or " : ", ";
        list.push_back(allowed[i]);
      }
      fail(field, v.empty() ? "is blank; it must be " + list : in_quotes(v) + " is not " + list);
      return {};
    }
    return v;
  }

  // A short free-text field as the member form takes it: surrounding blanks
  // dropped (the form's fields are left-justified), letters in capitals
  // where the form's field makes them so, any character a record can hold.
  std::string short_text(std::string_view field, std::optional<std::size_t> col, std::size_t length,
                         bool required, bool capitals) {
    const std::string_view given = trim(cell(col));
    std::string v = text(field, std::optional<std::size_t>(), length, required, true, given);
    if (capitals) v = upper(v);
    return v;
  }

 private:
  std::string_view file_;
  const csv::Row& row_;
  Problems& problems_;
  Problems& notes_;
  const RosterOptions& options_;
  bool ok_ = true;
};

struct MemberRow {
  std::size_t line = 0;
  std::optional<std::int32_t> number;
  std::string name, party, state, phone, fax, district, address, email, hs;
};

struct CommitteeRow {
  std::size_t line = 0;
  std::optional<std::int32_t> number;
  std::string name, hsj, address, phone, fax, email;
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
  std::vector<MemberRow> members;
  std::vector<CommitteeRow> committees;
  std::size_t memberships = 0;  // sound rows of memberships.csv; read again when they are added
};

void read_members(Sheet& sheet, const RosterOptions& options, Problems& problems, Problems& notes,
                  std::vector<MemberRow>& out) {
  std::optional<std::size_t> number, name, party, state, chamber, phone, fax, district, address, email;
  bool over = false;
  auto columns = [&] {
    number = sheet.column("number", false);
    name = sheet.column("name", true);
    party = sheet.column("party", true);
    state = sheet.column("state", true);
    chamber = sheet.column("chamber", true);
    phone = sheet.column("phone", false);
    fax = sheet.column("fax", false);
    district = sheet.column("district", false);
    address = sheet.column("address", false);
    email = sheet.column("email", false);
    return name && party && state && chamber;
  };
  sheet.each(kMemberColumns, columns, [&](const csv::Row& row) {
    RowReader r(sheet.file(), row, problems, notes, options);
    MemberRow m;
    m.line = row.line;
    m.number = r.number("number", number, kMaxMemberNumber);
    m.name = r.text("name", name, store::MBR.NAME.size(), true);
    m.party = r.short_text("party", party, store::MBR.PARTY.size(), true, true);
    m.state = r.short_text("state", state, store::MBR.STATE.size(), true, true);
    m.phone = r.text("phone", phone, store::MBR.PHONE.size(), false);
    m.fax = r.text("fax", fax, store::MBR.FAX.size(), false);
    m.district = r.short_text("district", district, store::MBR.DISTRICT.size(), false, false);
    m.address = r.text("address", address, store::MBR.ADDRESS.size(), false);
    m.email = r.text("email", email, store::MBR.EMAIL.size(), false);
    m.hs = r.letter("chamber", chamber, "SH");
    if (!r.ok()) return;
    // More members than numbers: the import cannot take them, and they are
    // not held (a file of millions of rows is refused in little memory).
    if (out.size() == static_cast<std::size_t>(kMaxMemberNumber)) {
      if (!over)
        problems.add(sheet.file(), row.line, "", "more than 99999 members; member numbers run to 99999");
      over = true;
      return;
    }
    out.push_back(std::move(m));
  });
}

void read_committees(Sheet& sheet, const RosterOptions& options, Problems& problems, Problems& notes,
                     std::vector<CommitteeRow>& out) {
  std::optional<std::size_t> number, name, chamber, address, phone, fax, email;
  bool over = false;
  auto columns = [&] {
    number = sheet.column("number", false);
    name = sheet.column("name", true);
    chamber = sheet.column("chamber", true);
    address = sheet.column("address", false);
    phone = sheet.column("phone", false);
    fax = sheet.column("fax", false);
    email = sheet.column("email", false);
    return name && chamber;
  };
  sheet.each(kCommitteeColumns, columns, [&](const csv::Row& row) {
    RowReader r(sheet.file(), row, problems, notes, options);
    CommitteeRow c;
    c.line = row.line;
    c.number = r.number("number", number, kMaxCommitteeNumber);
    c.name = r.text("name", name, store::COM.NAME.size(), false);
    c.hsj = r.letter("chamber", chamber, "SHJ");
    c.address = r.text("address", address, store::COM.ADDRESS.size(), false);
    c.phone = r.text("phone", phone, store::COM.PHONE.size(), false);
    c.fax = r.text("fax", fax, store::COM.FAX.size(), false);
    c.email = r.text("email", email, store::COM.EMAIL.size(), false);
    if (!r.ok()) return;
    if (out.size() == static_cast<std::size_t>(kMaxCommitteeNumber)) {
      if (!over)
        problems.add(sheet.file(), row.line, "", "more than 999 committees; committee numbers run to 999");
      over = true;
      return;
    }
    out.push_back(std::move(c));
  });
}

// Each sound row of memberships.csv, converted, to use(); the text is kept,
// so that the file can be read again (the rows are never all held: a file of
// memberships may hold far more rows than members or committees).
template <typename Use>
void each_membership(Sheet& sheet, const RosterOptions& options, Problems& problems, Problems& notes,
                     Use use) {
  std::optional<std::size_t> member, committee, member_name, committee_name;
  auto columns = [&] {
    member = sheet.column("member_number", false);
    committee = sheet.column("committee_number", false);
    member_name = sheet.column("member_name", false);
    committee_name = sheet.column("committee_name", false);
    bool ok = true;
    if (!member && !member_name) {
      problems.add(sheet.file(), sheet.header_line(), "",
                   "the header names neither \"member_number\" nor \"member_name\"");
      ok = false;
    }
    if (!committee && !committee_name) {
      problems.add(sheet.file(), sheet.header_line(), "",
                   "the header names neither \"committee_number\" nor \"committee_name\"");
      ok = false;
    }
    return ok;
  };
  sheet.each(
      kMembershipColumns, columns,
      [&](const csv::Row& row) {
        RowReader r(sheet.file(), row, problems, notes, options);
        MembershipRow j;
        j.line = row.line;
        j.member = r.number("member_number", member, kMaxMemberNumber);
        j.committee = r.number("committee_number", committee, kMaxCommitteeNumber);
        j.member_by_number = j.member.has_value();
        j.committee_by_number = j.committee.has_value();
        if (r.ok()) {
          j.member_name = r.text("member_name", member_name, store::MBR.NAME.size(), false, false);
          if (r.ok() && !j.member && j.member_name.empty())
            r.fail("member_number", "is blank and no member_name is given");
        }
        if (r.ok()) {
          j.committee_name = r.text("committee_name", committee_name, store::COM.NAME.size(), false, false);
          if (r.ok() && !j.committee && j.committee_name.empty())
            r.fail("committee_number", "is blank and no committee_name is given");
        }
        if (r.ok()) use(j);
      },
      true);
}

// ---------------------------------------------------------------------------
// Writing through the record store.

std::string store_error() {
  std::string text = std::string(store::error()) + " (error " + std::to_string(store::errorcode()) + ")";
  if (!store::detail().empty()) text += ": " + std::string(store::detail());
  return text;
}

// The data files this import made: an import that is refused takes them away
// again, so that the folder is left as it was. Only a file this copy created
// counts (the folder was locked for it then): a file that was missing when
// the import started may have been made meanwhile by another copy, which this
// one was refused for.
std::vector<store::File*> g_made;

void remove_made(const std::vector<store::File*>& made) {
  std::error_code ec;
  for (store::File* f : made) {
    fs::remove(store::name(*f), ec);
    for (std::size_t k = 0; k < f->decl().keys.size(); ++k) fs::remove(f->decl().key_file_name(k), ec);
  }
}

// Opens a file as the program does at start-up: created when missing, its key
// files rebuilt when they must be.
bool open_file(store::File& f, bool create_missing, Problems& problems) {
  store::close(f);
  if (store::open(f)) return true;
  int code = store::errorcode();
  if (code == store::kFileNotFound && create_missing) {
    if (store::create(f)) {
      g_made.push_back(&f);
      return true;
    }
  } else if (code == store::kKeyFileMustBeRebuilt) {
    if (store::build(f)) return true;
  }
  problems.add(store::name(f) + ": " + store_error());
  return false;
}

void close_files() {
  store::close(store::MBR);
  store::close(store::COM);
  store::close(store::JOI);
}

// Every page of a file held against its header before the file is read
// whole or written to: a stale page is refused, not exported or built on.
bool verified(store::File& f, Problems& problems) {
  if (store::verify(f)) return true;
  problems.add(store::name(f) + ": " + store_error());
  return false;
}

bool open_files(bool create_missing, Problems& problems) {
  if (open_file(store::MBR, create_missing, problems) && open_file(store::COM, create_missing, problems) &&
      open_file(store::JOI, create_missing, problems) && verified(store::MBR, problems) &&
      verified(store::COM, problems) && verified(store::JOI, problems))
    return true;
  close_files();
  return false;
}

// The highest number in a file, 0 when empty: the store's new-number step,
// as the lists give a new member or committee its number. A read that fails
// gives no number at all (the problem added), never "highest is 0".
std::optional<std::int32_t> highest(store::Key& number_key, Problems& problems) {
  const std::int64_t next = store::next_number(number_key);
  if (store::fault()) {
    problems.add(store::name(number_key.file()) + ": " + store_error());
    return std::nullopt;
  }
  return static_cast<std::int32_t>(std::max<std::int64_t>(next - 1, 0));
}

bool member_exists(std::int32_t number) {
  store::clear(store::MBR);
  store::MBR.NUMBER = number;
  store::get(store::MBR, store::MBR.BY_NUMBER);
  return store::errorcode() == 0;
}

bool committee_exists(std::int32_t number) {
  store::clear(store::COM);
  store::COM.NUMBER = number;
  store::get(store::COM, store::COM.BY_NUMBER);
  return store::errorcode() == 0;
}

// The given numbers that a data file holds already. A record there of the
// same number, name and chamber as its row is the row imported before; one
// of another name or chamber is a fault of the row, reported with it.
struct Held {
  std::size_t same = 0;  // rows whose record is there already
  std::size_t rows = 0;
};

bool same_member(const MemberRow& m) {
  return store::MBR.NAME.trimmed() == m.name && store::MBR.HS.trimmed() == m.hs;
}

bool same_committee(const CommitteeRow& c) {
  return store::COM.NAME.trimmed() == c.name && store::COM.HSJ.trimmed() == c.hsj;
}

template <typename Row>
Held held_numbers(const std::vector<Row>& rows, std::string_view file, bool (*exists)(std::int32_t),
                  bool (*same)(const Row&), const store::TextField& name, std::string_view data_file,
                  Problems& problems) {
  Held held;
  held.rows = rows.size();
  for (const Row& r : rows) {
    if (!r.number || !exists(*r.number)) continue;
    if (same(r)) {
      ++held.same;
    } else {
      problems.add(file, r.line, "number",
                   "duplicate number " + std::to_string(*r.number) + ": " + std::string(data_file) +
                       " already holds it, for " + in_quotes(encoding::to_utf8(name.trimmed())));
    }
  }
  return held;
}

// Files that hold the roster (or part of it) already get one line that says
// so, not a line for each of its numbers.
void report_held(const Held& members, const Held& committees, Problems& problems) {
  if (members.same + committees.same == 0) return;
  const bool whole = members.same == members.rows && committees.same == committees.rows;
  auto count = [&](const Held& h, std::string_view noun) {
    return (whole ? "" : std::to_string(h.same) + " of its ") + std::to_string(h.rows) + " " +
           std::string(noun);
  };
  problems.add_whole("the data files here already hold " +
                     std::string(whole ? "this roster (its " : "part of this roster (") +
                     count(members, "members") + " and " + count(committees, "committees") +
                     ", by the same numbers and names); nothing was imported");
}

// Numbers for rows that have none: the given ones are checked first (each
// given once), then the others get the highest number so far plus 1, in row
// order.
template <typename Row>
void give_numbers(std::vector<Row>& rows, std::string_view file, std::int32_t highest, std::int32_t max,
                  Problems& problems) {
  std::map<std::int32_t, std::size_t> given;  // number -> line
  for (const Row& r : rows) {
    if (!r.number) continue;
    auto [it, fresh] = given.emplace(*r.number, r.line);
    if (!fresh) {
      problems.add(file, r.line, "number",
                   "duplicate number " + std::to_string(*r.number) + " (also on line " +
                       std::to_string(it->second) + ")");
    }
    highest = std::max(highest, *r.number);
  }
  for (Row& r : rows) {
    if (r.number) continue;
    if (highest >= max) {
      problems.add(file, r.line, "number",
                   "no number is left to give: numbers run from 1 to " + std::to_string(max));
      return;
    }
    r.number = ++highest;
  }
}

bool add_members(const std::vector<MemberRow>& rows, const RosterOptions& options, std::ostream& err,
                 Problems& problems) {
  Progress progress(err, options, "Importing members", rows.size());
  // The records first, then each key built from them.
  store::begin_bulk(store::MBR);
  for (const MemberRow& m : rows) {
    store::clear(store::MBR);
    store::MBR.NAME = m.name;
    store::MBR.NUMBER = *m.number;
    store::MBR.PARTY = m.party;
    store::MBR.STATE = m.state;
    store::MBR.PHONE = m.phone;
    store::MBR.FAX = m.fax;
    store::MBR.DISTRICT = m.district;
    store::MBR.ADDRESS = m.address;
    store::MBR.EMAIL = m.email;
    store::MBR.HS = m.hs;
    store::add(store::MBR);
    if (store::errorcode() != 0) {
      problems.add(kMembersCsv, m.line, "", "MEMBERS.DAT: " + store_error());
      return false;
    }
    progress.step();
  }
  store::end_bulk(store::MBR);
  if (store::errorcode() != 0) {
    problems.add("MEMBERS.DAT: " + store_error());
    return false;
  }
  return true;
}

bool add_committees(const std::vector<CommitteeRow>& rows, const RosterOptions& options, std::ostream& err,
                    Problems& problems) {
  Progress progress(err, options, "Importing committees", rows.size());
  store::begin_bulk(store::COM);
  for (const CommitteeRow& c : rows) {
    store::clear(store::COM);
    store::COM.NAME = c.name;
    store::COM.NUMBER = *c.number;
    store::COM.HSJ = c.hsj;
    store::COM.ADDRESS = c.address;
    store::COM.PHONE = c.phone;
    store::COM.FAX = c.fax;
    store::COM.EMAIL = c.email;
    store::add(store::COM);
    if (store::errorcode() != 0) {
      problems.add(kCommitteesCsv, c.line, "", "COMITEE.DAT: " + store_error());
      return false;
    }
    progress.step();
  }
  store::end_bulk(store::COM);
  if (store::errorcode() != 0) {
    problems.add("COMITEE.DAT: " + store_error());
    return false;
  }
  return true;
}

bool same_text(std::string_view a, std::string_view b) { return upper(trim(a)) == upper(trim(b)); }

// Finds the one member of this name (compared without regard to letter case)
// and leaves it in the record buffer.
bool find_member_by_name(const MembershipRow& j, Problems& problems) {
  store::clear(store::MBR);
  store::MBR.NAME = j.member_name;
  store::set(store::MBR.BY_NAME, store::MBR.BY_NAME);
  std::vector<std::uint32_t> found;
  for (;;) {
    store::next(store::MBR);
    if (store::errorcode() != 0 || !same_text(store::MBR.NAME.trimmed(), j.member_name)) break;
    found.push_back(store::pointer(store::MBR));
  }
  std::string shown = in_quotes(encoding::to_utf8(j.member_name));
  if (found.empty()) {
    problems.add(kMembershipsCsv, j.line, "member_name", "no member is named " + shown);
    return false;
  }
  if (found.size() > 1) {
    problems.add(kMembershipsCsv, j.line, "member_name",
                 std::to_string(found.size()) + " members are named " + shown + "; give member_number");
    return false;
  }
  store::get(store::MBR, found[0]);
  if (store::errorcode() == 0) return true;
  problems.add(kMembershipsCsv, j.line, "", "MEMBERS.DAT: " + store_error());
  return false;
}

bool find_committee_by_name(const MembershipRow& j, Problems& problems) {
  store::clear(store::COM);
  store::COM.NAME = j.committee_name;
  store::set(store::COM.BY_NAME, store::COM.BY_NAME);
  std::vector<std::uint32_t> found;
  for (;;) {
    store::next(store::COM);
    if (store::errorcode() != 0 || !same_text(store::COM.NAME.trimmed(), j.committee_name)) break;
    found.push_back(store::pointer(store::COM));
  }
  std::string shown = in_quotes(encoding::to_utf8(j.committee_name));
  if (found.empty()) {
    problems.add(kMembershipsCsv, j.line, "committee_name", "no committee is named " + shown);
    return false;
  }
  if (found.size() > 1) {
    problems.add(kMembershipsCsv, j.line, "committee_name",
                 std::to_string(found.size()) + " committees are named " + shown + "; give committee_number");
    return false;
  }
  store::get(store::COM, found[0]);
  if (store::errorcode() == 0) return true;
  problems.add(kMembershipsCsv, j.line, "", "COMITEE.DAT: " + store_error());
  return false;
}

// Names as the keys compare them: letter case and trailing blanks aside.
bool same_name(std::string_view a, std::string_view b) {
  while (!a.empty() && a.back() == ' ') a.remove_suffix(1);
  while (!b.empty() && b.back() == ' ') b.remove_suffix(1);
  return upper(a) == upper(b);
}

std::string described(std::string_view kind, std::int32_t number, const store::TextField& name) {
  return std::string(kind) + " " + std::to_string(number) + " (" + encoding::to_utf8(name.trimmed()) + ")";
}

std::string chamber_name(std::string_view hs) {
  return hs == "S" ? "the Senate" : hs == "H" ? "the House" : in_quotes(hs);
}

// The membership that a new one collides with, left in the JOI buffer by the
// caller: its member and committee, and the line of the roster that added it
// or that it was there before.
// A membership this import added: enough to name the line it came from.
struct AddedSeat {
  std::int32_t member;
  std::int16_t committee;
  std::uint32_t line;
};

std::string held_by(const std::vector<AddedSeat>& added) {
  const std::int32_t member = store::JOI.MBR_NUMBER, committee = store::JOI.COM_NUMBER;
  std::string what =
      "the one there is member " + std::to_string(member) + " on committee " + std::to_string(committee);
  for (const AddedSeat& a : added)
    if (a.member == member && a.committee == committee) return what + ", from line " + std::to_string(a.line);
  return what + ", in JOIN.DAT before this import";
}

// Adds the memberships; a row that cannot be added is reported and the
// others are still checked, so that one run shows every fault.
//
// A row is refused, never passed over, when
//  - its number names no record, or its name no record or more than one;
//  - it gives a number and a name, and the record of that number bears
//    another name (a committee's may be given whole or as its first 50
//    characters, the part a membership keeps);
//  - it seats a member on a committee of the other chamber (a joint
//    committee takes members of both);
//  - it would make a second membership equal to one already there in one of
//    the three membership keys: a committee with two members of one name, or
//    a member on two committees whose names begin with the same 50
//    characters. The message names the membership it collides with.
void add_memberships(Sheet& sheet, std::size_t total, const RosterOptions& options, std::ostream& err,
                     Problems& problems, Problems& seat_notes) {
  Progress progress(err, options, "Importing memberships", total);
  std::vector<AddedSeat> added;
  // The file was checked when it was first read: this pass reports nothing
  // of its own again.
  Problems again, notes;
  sheet.report_to(again);
  each_membership(sheet, options, again, notes, [&](MembershipRow& j) {
    progress.step();
    if (problems.count() > kMaxReported) return;
    if (j.member_by_number) {
      if (!member_exists(*j.member)) {
        problems.add(kMembershipsCsv, j.line, "member_number",
                     "no member has number " + std::to_string(*j.member));
        return;
      }
      if (!j.member_name.empty() && !same_name(j.member_name, store::MBR.NAME.trimmed())) {
        problems.add(kMembershipsCsv, j.line, "member_name",
                     in_quotes(encoding::to_utf8(j.member_name)) + " is not the name of " +
                         described("member", *j.member, store::MBR.NAME));
        return;
      }
    } else if (!find_member_by_name(j, problems)) {
      return;
    }
    if (j.committee_by_number) {
      if (!committee_exists(*j.committee)) {
        problems.add(kMembershipsCsv, j.line, "committee_number",
                     "no committee has number " + std::to_string(*j.committee));
        return;
      }
      const std::string full = store::COM.NAME.trimmed();
      if (!j.committee_name.empty() && !same_name(j.committee_name, full) &&
          !same_name(j.committee_name, std::string_view(full).substr(0, store::JOI.COMM_NAME.size()))) {
        problems.add(kMembershipsCsv, j.line, "committee_name",
                     in_quotes(encoding::to_utf8(j.committee_name)) + " is not the name of " +
                         described("committee", *j.committee, store::COM.NAME));
        return;
      }
    } else if (!find_committee_by_name(j, problems)) {
      return;
    }
    const std::int32_t member = store::MBR.NUMBER;
    const std::int32_t committee = store::COM.NUMBER;
    const std::string hs = store::MBR.HS.trimmed(), hsj = store::COM.HSJ.trimmed();
    // A seat across the chambers is stored as the form of one member's
    // committees stores it, and noted.
    if ((hsj == "S" && hs == "H") || (hsj == "H" && hs == "S"))
      seat_notes.add(kMembershipsCsv, j.line, "",
                     described("member", member, store::MBR.NAME) + " of " + chamber_name(hs) + " sits on " +
                         described("committee", committee, store::COM.NAME) + " of " + chamber_name(hsj));
    if (member > kMaxMemberNumber) {
      problems.add(kMembershipsCsv, j.line, "member_number",
                   "member " + std::to_string(member) + " has a number above " +
                       std::to_string(kMaxMemberNumber) + " and cannot sit on a committee");
      return;
    }
    std::string member_name = store::MBR.NAME.str();
    std::string committee_name = store::COM.NAME.str().substr(0, store::JOI.COMM_NAME.size());
    // No current record, so that duplicate() compares with every record,
    // the one added last included.
    store::get(store::JOI, std::uint32_t{0});
    store::clear(store::JOI);
    store::JOI.CONG_NAME = member_name;
    store::JOI.COM_NUMBER = committee;
    store::JOI.MBR_NUMBER = member;
    store::JOI.COMM_NAME = committee_name;

    const std::string who = described("member", member, store::JOI.CONG_NAME);
    const std::string which = described("committee", committee, store::JOI.COMM_NAME);
    std::string collision;
    store::Key* key = nullptr;
    if (store::duplicate(store::JOI.BY_COMMITTEE)) {
      collision = which + " already has a member of the name of " + who;
      key = &store::JOI.BY_COMMITTEE;
    } else if (store::duplicate(store::JOI.BY_MEM)) {
      collision =
          who + " already sits on a committee whose name begins with the same 50 characters as " + which;
      key = &store::JOI.BY_MEM;
    } else if (store::duplicate(store::JOI.PERSON_KEY)) {
      collision = "a member of the name of " + who +
                  " already sits on a committee whose name begins with the same 50 characters as " + which;
      key = &store::JOI.PERSON_KEY;
    }
    if (key != nullptr) {
      store::get(store::JOI, *key);  // the membership there
      if (store::errorcode() == 0) collision += "; " + held_by(added);
      problems.add(kMembershipsCsv, j.line, "", collision);
      return;
    }
    store::add(store::JOI);
    if (store::errorcode() != 0) {
      problems.add(kMembershipsCsv, j.line, "", "JOIN.DAT: " + store_error());
      return;
    }
    added.push_back({member, static_cast<std::int16_t>(committee), static_cast<std::uint32_t>(j.line)});
  });
}

// ---------------------------------------------------------------------------
// Export.

std::string utf8_field(const store::TextField& f) { return encoding::to_utf8(f.trimmed()); }

// One file of an export, written beside its place as "NAME.part" while the
// records are read: rows gather in a buffer that goes to the disk whenever
// it holds a mebibyte, so that the memory an export needs does not grow with
// the files.
struct OutFile {
  std::string_view name;
  fs::path part;
  int fd = -1;
  std::string buffer;
  int error = 0;  // of the first write that failed

  static constexpr std::size_t kFlushAt = std::size_t{1} << 20;
  void row(std::initializer_list<std::string> fields) {
    csv::write_row(buffer, fields);
    if (buffer.size() >= kFlushAt) flush();
  }
  void flush() {
    std::size_t done = 0;
    while (error == 0 && done < buffer.size()) {
      const ssize_t n = ::write(fd, buffer.data() + done, buffer.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) error = n < 0 ? errno : EIO;
      if (n > 0) done += static_cast<std::size_t>(n);
    }
    buffer.clear();
  }
};

// Takes the parts away: nothing of the set is written.
void drop_parts(std::vector<OutFile>& files) {
  for (OutFile& f : files) {
    if (f.fd < 0) continue;
    ::close(f.fd);
    ::unlink(f.part.c_str());
    f.fd = -1;
  }
}

// Opens the parts of a set of files: a file by each name that is there but
// is not a regular file is refused before anything is written.
bool open_parts(const fs::path& dir, std::vector<OutFile>& files, Problems& problems) {
  for (const OutFile& f : files) {
    const fs::path target = dir / f.name;
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
      problems.add(target.string() + ": is not a regular file, so it cannot be replaced");
      return false;
    }
  }
  for (OutFile& f : files) {
    f.part = dir / (std::string(f.name) + ".part");
    // The files hold the roster in the clear: each is made afresh for its
    // owner alone (a part left by a run cut short goes first, so that its
    // mode and owner do not carry over).
    if (::unlink(f.part.c_str()) != 0 && errno != ENOENT) {
      problems.add(f.part.string() + ": cannot be written: " + std::strerror(errno));
      drop_parts(files);
      return false;
    }
    f.fd = ::open(f.part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    if (f.fd < 0) {
      problems.add(f.part.string() + ": cannot be written: " + std::strerror(errno));
      drop_parts(files);
      return false;
    }
  }
  return true;
}

// Finishes the parts as one set: every part is written out and synced; only
// when all are written are they put in place, each exchanged with the file
// it replaces, so that a step that fails puts back the ones already
// replaced. On any failure the old set is left whole and no part is left
// behind.
bool place_parts(const fs::path& dir, std::vector<OutFile>& files, Problems& problems, bool& mixed) {
  mixed = false;
  for (OutFile& f : files) {
    f.flush();
    if (f.error == 0 && ::fsync(f.fd) != 0) f.error = errno;
    if (::close(f.fd) != 0 && f.error == 0) f.error = errno;
    f.fd = -1;
  }
  auto remove_parts = [&] {
    for (const OutFile& f : files) ::unlink(f.part.c_str());
  };
  for (const OutFile& f : files)
    if (f.error != 0) {
      problems.add(f.part.string() + ": cannot be written: " + std::strerror(f.error));
      remove_parts();
      return false;
    }
  // In place: exchanged with the old file, which the part's name then
  // holds, or renamed where there is no old file (or the file system cannot
  // exchange).
  // A file system that cannot exchange has the old file replaced with no
  // way back; that is said if a later step fails.
  enum class Placed { Exchanged, New, Replaced };
  std::vector<Placed> placed;
  bool ok = true;
  for (std::size_t i = 0; i < files.size() && ok; ++i) {
    const fs::path target = dir / files[i].name;
    if (::renameat2(AT_FDCWD, files[i].part.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
      placed.push_back(Placed::Exchanged);
    } else if (const int e = errno; (e == ENOENT || e == EINVAL || e == ENOSYS) &&
                                    ::rename(files[i].part.c_str(), target.c_str()) == 0) {
      placed.push_back(e == ENOENT ? Placed::New : Placed::Replaced);
    } else {
      problems.add(target.string() + ": cannot be put in place: " + std::strerror(errno));
      ok = false;
    }
  }
  if (!ok) {
    for (std::size_t i = placed.size(); i-- > 0;) {
      const fs::path target = dir / files[i].name;
      if (placed[i] == Placed::Exchanged) {
        ::renameat2(AT_FDCWD, files[i].part.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE);
      } else if (placed[i] == Placed::New) {
        ::rename(target.c_str(), files[i].part.c_str());
      } else {
        problems.add(target.string() + ": was replaced already and cannot be put back");
        mixed = true;
      }
    }
  }
  remove_parts();  // the old files, or on failure the new ones
  if (const int d = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); d >= 0) {
    ::fsync(d);
    ::close(d);
  }
  return ok;
}

// Reads every record of a file along a key; false on a store fault.
template <typename Visit>
bool scan(store::File& f, store::Key& key, Visit visit, Problems& problems) {
  store::set(key);
  for (;;) {
    store::next(f);
    if (store::end_of_data()) return true;
    if (!store::ok()) {
      problems.add(store::name(f) + ": " + store_error());
      return false;
    }
    visit();
  }
}

int import_files(const std::string& dir, const RosterOptions& options, std::ostream& out, std::ostream& err) {
  Problems problems;
  Problems notes;
  Roster roster;
  const fs::path from(dir);

  // Each file's text and cells are let go once its rows are converted.
  // The memberships' text is kept for the write, which reads it again.
  bool present = false, seats = false;
  if (Sheet members(kMembersCsv, problems); members.load(from, false, present))
    read_members(members, options, problems, notes, roster.members);
  if (Sheet committees(kCommitteesCsv, problems); committees.load(from, false, present))
    read_committees(committees, options, problems, notes, roster.committees);
  Sheet memberships(kMembershipsCsv, problems);
  if (memberships.load(from, true, seats) && seats)
    each_membership(memberships, options, problems, notes,
                    [&](const MembershipRow&) { ++roster.memberships; });
  if (problems.any()) {
    problems.print_refusal(err);
    return 1;
  }

  g_made.clear();
  if (!open_files(true, problems)) {
    remove_made(g_made);
    problems.print_refusal(err);
    return 1;
  }
  bool undone = true;  // nothing of this import is left in the files
  store::rollback();   // a transaction left unfinished by an earlier run
  store::begin_transaction();
  if (store::errorcode() != 0) {
    problems.add("TRANSACT: " + store_error());
  } else {
    const Held members = held_numbers(roster.members, kMembersCsv, member_exists, same_member,
                                      store::MBR.NAME, "MEMBERS.DAT", problems);
    const Held committees = held_numbers(roster.committees, kCommitteesCsv, committee_exists, same_committee,
                                         store::COM.NAME, "COMITEE.DAT", problems);
    report_held(members, committees, problems);
    if (const auto h = highest(store::MBR.BY_NUMBER, problems))
      give_numbers(roster.members, kMembersCsv, *h, kMaxMemberNumber, problems);
    if (const auto h = highest(store::COM.BY_NUMBER, problems))
      give_numbers(roster.committees, kCommitteesCsv, *h, kMaxCommitteeNumber, problems);
    if (!problems.any() && add_members(roster.members, options, err, problems) &&
        add_committees(roster.committees, options, err, problems))
      if (seats) add_memberships(memberships, roster.memberships, options, err, problems, notes);
    if (problems.any()) {
      store::rollback();
      undone = store::errorcode() == 0;
      if (!undone)
        problems.add("TRANSACT: the roll back failed: " + store_error() +
                     "; the log is undone when the files are next opened");
    } else {
      store::commit();
      if (store::errorcode() != 0) {
        problems.add("TRANSACT: the commit failed: " + store_error());
        store::rollback();
        undone = store::errorcode() == 0;
      }
    }
  }
  close_files();
  if (problems.any()) {
    if (undone) remove_made(g_made);
    problems.print_refusal(err);
    return 1;
  }
  notes.print(out);
  out << "Imported " << roster.members.size() << " members, " << roster.committees.size()
      << " committees and " << roster.memberships << " memberships from " << text::escaped(dir) << ".\n";
  return 0;
}

int export_files(const std::string& dir, const RosterOptions& options, std::ostream& out, std::ostream& err) {
  Problems problems;
  const fs::path to(dir);
  std::error_code ec;
  fs::create_directories(to, ec);
  if (ec) {
    err << "lawdesk: " << text::escaped(dir) << ": " << ec.message() << '\n';
    return 1;
  }
  if (!open_files(false, problems)) {
    problems.print(err);
    err << "lawdesk: nothing was exported\n";
    return 1;
  }

  std::vector<OutFile> files(3);
  files[0].name = kMembersCsv;
  files[1].name = kCommitteesCsv;
  files[2].name = kMembershipsCsv;
  OutFile &members = files[0], &committees = files[1], &memberships = files[2];
  if (!open_parts(to, files, problems)) {
    close_files();
    problems.print(err);
    err << "lawdesk: nothing was exported; the files in " << text::escaped(dir) << " are as they were\n";
    return 1;
  }
  std::size_t n_members = 0, n_committees = 0, n_seats = 0;
  members.row(
      {"number", "name", "party", "state", "district", "chamber", "phone", "fax", "address", "email"});
  committees.row({"number", "name", "chamber", "address", "phone", "fax", "email"});
  memberships.row({"member_number", "committee_number", "member_name", "committee_name"});

  // The memberships come in member number order; each member's are written
  // in committee number order, a member at a time.
  struct Seat {
    std::int32_t member, committee;
    std::string member_name, committee_name;
  };
  std::vector<Seat> seats;
  auto write_seats = [&] {
    std::stable_sort(seats.begin(), seats.end(),
                     [](const Seat& a, const Seat& b) { return a.committee < b.committee; });
    for (const Seat& s : seats)
      memberships.row(
          {std::to_string(s.member), std::to_string(s.committee), s.member_name, s.committee_name});
    seats.clear();
  };
  // Whether the member or committee a membership names is in its file,
  // looked up by number (the last answer kept: a member's seats come
  // together).
  struct Known {
    std::int32_t number = 0;
    bool known = false, present = false;
  };
  Known member_known, committee_known;
  auto present = [&](Known& k, std::int32_t number, auto&& lookup) {
    if (!k.known || k.number != number) k = {number, true, lookup(number)};
    return k.present;
  };
  bool lookup_failed = false;
  std::size_t stale = 0;  // memberships whose copy of a name is not their record's
  auto look_up = [&](store::File& f, store::Key& key, auto&& set_number) {
    return [&](std::int32_t number) {
      store::clear(f);
      set_number(number);
      store::get(f, key);
      const int code = store::errorcode();
      if (code != 0 && code != store::kRecordNotFound) {
        problems.add(store::name(f) + ": " + store_error());
        lookup_failed = true;
      }
      return code == 0;
    };
  };
  bool ok = false, mixed = false;
  std::size_t orphans = 0;
  {
    Progress progress(err, options, "Exporting", 0);
    auto& m = store::MBR;
    auto& c = store::COM;
    auto& j = store::JOI;
    auto member_lookup = look_up(m, m.BY_NUMBER, [&](std::int32_t n) { m.NUMBER = n; });
    auto committee_lookup = look_up(c, c.BY_NUMBER, [&](std::int32_t n) { c.NUMBER = n; });
    ok = scan(
             m, m.BY_NUMBER,
             [&] {
               members.row({std::to_string(static_cast<std::int32_t>(m.NUMBER)), utf8_field(m.NAME),
                            utf8_field(m.PARTY), utf8_field(m.STATE), utf8_field(m.DISTRICT),
                            utf8_field(m.HS), utf8_field(m.PHONE), utf8_field(m.FAX), utf8_field(m.ADDRESS),
                            utf8_field(m.EMAIL)});
               ++n_members;
               progress.step();
             },
             problems) &&
         scan(
             c, c.BY_NUMBER,
             [&] {
               committees.row({std::to_string(static_cast<std::int32_t>(c.NUMBER)), utf8_field(c.NAME),
                               utf8_field(c.HSJ), utf8_field(c.ADDRESS), utf8_field(c.PHONE),
                               utf8_field(c.FAX), utf8_field(c.EMAIL)});
               ++n_committees;
               progress.step();
             },
             problems) &&
         scan(
             j, j.BY_MEM,
             [&] {
               Seat s{j.MBR_NUMBER, j.COM_NUMBER, utf8_field(j.CONG_NAME), utf8_field(j.COMM_NAME)};
               // A membership whose member or committee is gone could not be
               // imported back: the export names them and writes nothing.
               const bool member = present(member_known, s.member, member_lookup),
                          committee = present(committee_known, s.committee, committee_lookup);
               if (!member || !committee) {
                 if (++orphans <= 10)
                   problems.add("JOIN.DAT: the membership of member " + std::to_string(s.member) +
                                " on committee " + std::to_string(s.committee) + " names a " +
                                (member ? "committee that is not in COMITEE.DAT"
                                        : "member that is not in MEMBERS.DAT"));
               }
               // Nor could one whose copy of a name is not its record's (the
               // lookups leave the member and the committee in their buffers).
               const bool stale_member = member && m.NAME.str() != j.CONG_NAME.str();
               const bool stale_committee =
                   committee && c.NAME.str().substr(0, j.COMM_NAME.size()) != j.COMM_NAME.str();
               if ((stale_member || stale_committee) && ++stale <= 10)
                 problems.add("JOIN.DAT: the membership of member " + std::to_string(s.member) +
                              " on committee " + std::to_string(s.committee) +
                              " holds another name than its member's or committee's");
               if (!seats.empty() && seats.back().member != s.member) write_seats();
               seats.push_back(std::move(s));
               ++n_seats;
               progress.step();
             },
             problems);
    write_seats();
  }
  close_files();
  if (ok && lookup_failed) ok = false;
  if (ok && stale > 0) {
    problems.add("JOIN.DAT: " + std::to_string(stale) +
                 " membership(s) hold names that are not their member's or committee's; "
                 "lawdesk --check --repair gives them the names");
    ok = false;
  }
  if (ok && orphans > 0) {
    problems.add("JOIN.DAT: " + std::to_string(orphans) +
                 " membership(s) name missing members or committees; lawdesk --check lists them");
    ok = false;
  }
  if (ok)
    ok = place_parts(to, files, problems, mixed);
  else
    drop_parts(files);
  if (!ok) {
    problems.print(err);
    if (mixed) {
      err << "lawdesk: the export did not complete\n";
    } else {
      err << "lawdesk: nothing was exported; the files in " << text::escaped(dir) << " are as they were\n";
    }
    return 1;
  }
  out << "Exported " << n_members << " members, " << n_committees << " committees and " << n_seats
      << " memberships to " << text::escaped(dir) << ".\n";
  return 0;
}

}  // namespace

bool write_file(const std::string& path, const std::string& text, std::ostream& err) {
  const fs::path to(path);
  if (to.filename().empty()) {
    err << "lawdesk: " << text::escaped(path) << ": names a folder, not a file\n";
    return false;
  }
  const fs::path dir = to.has_parent_path() ? to.parent_path() : fs::path(".");
  const std::string name = to.filename().string();
  Problems problems;
  std::vector<OutFile> files(1);
  files[0].name = name;
  bool mixed = false;
  if (open_parts(dir, files, problems)) {
    files[0].buffer = text;
    if (place_parts(dir, files, problems, mixed)) return true;
  }
  problems.print(err);
  return false;
}

// Memory that cannot be had ends the run with a message, never with an
// abort: an import is rolled back first, so the files are as they were.
int import_roster(const std::string& dir, const RosterOptions& options, std::ostream& out,
                  std::ostream& err) {
  g_made.clear();
  try {
    return import_files(dir, options, out, err);
  } catch (const std::bad_alloc&) {
    bool undone = false;
    try {
      store::rollback();
      undone = store::errorcode() == 0;
      close_files();
      if (undone) remove_made(g_made);
    } catch (const std::bad_alloc&) {
    }
    err << "lawdesk: there is not enough memory to import " << text::escaped(dir) << "; "
        << (undone ? "nothing was imported\n" : "the import is undone when the files are next opened\n");
    return 1;
  }
}

int export_roster(const std::string& dir, const RosterOptions& options, std::ostream& out,
                  std::ostream& err) {
  try {
    return export_files(dir, options, out, err);
  } catch (const std::bad_alloc&) {
    close_files();
    err << "lawdesk: there is not enough memory to export to " << text::escaped(dir)
        << "; nothing was exported\n";
    return 1;
  }
}

std::string bundled_roster_dir() {
  // Installed, the roster is in ../share/lawdesk beside the binary's
  // folder; in a build tree the build copies it beside the binary.
  const fs::path rel = "congress104";
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return rel.string();
  const fs::path bin = exe.parent_path();
  const fs::path places[] = {bin.parent_path() / "share" / "lawdesk" / rel, bin / rel};
  for (const fs::path& p : places) {
    if (fs::exists(p / kMembersCsv, ec)) return p.string();
  }
  return places[0].string();
}

}  // namespace roster
