/*
 * Turns the roster's CSV files into checked rows whose text is in code page 437. Sheet::load opens
 * a file and keeps its descriptor; Sheet::each then runs a pass over it, in which the header is
 * checked and the columns are located before the first row is converted. A RowReader made for each
 * row converts its cells and records faults, and a row goes on to the caller's function only if it
 * has none. Callers must see load report the file present before they start a pass. A later pass
 * is compared with the first through a digest of the bytes read.
 */
#include "roster/read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "roster/roster_text.h"
#include "text/cp437.h"

namespace roster {

namespace fs = std::filesystem;

// The largest roster file read. The largest roster there can be (99999
// members, 999 committees) is well below it; a larger file is not a roster.
constexpr std::size_t kMaxFileBytes = 256u << 20;

// The bytes a pass asks for at a time.
constexpr std::size_t kPieceBytes = 256 * 1024;

// Only a regular file is read: it is opened without waiting (a FIFO would
// hold the import until something wrote to it) and looked at first.
bool Sheet::load(const fs::path& dir, bool optional, bool& present) {
  // A true result does not mean there is a file: a missing optional file also returns true, with
  // present left false and no descriptor held. Callers have to test both.
  present = false;
  const fs::path path = dir / file_;
  auto refuse = [&](const std::string& error) {
    problems_->add(path.string() + ": " + error);
    return false;
  };
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    const int e = errno;
    if (e == ENOENT) return optional || refuse("no such file");
    return refuse(std::string("cannot be read: ") + std::strerror(e));
  }
  struct stat st {};
  std::string error;
  // The checks look at the open descriptor rather than the path, so they describe the very file
  // that the passes will read, even if the name is given to another file meanwhile.
  if (::fstat(fd, &st) != 0) {
    error = std::string("cannot be read: ") + std::strerror(errno);
  } else if (S_ISDIR(st.st_mode)) {
    error = "is a folder, not a file";
  } else if (!S_ISREG(st.st_mode)) {
    error = "is not a regular file (a FIFO, a device or a socket is not read)";
  } else if (static_cast<std::uintmax_t>(st.st_size) > kMaxFileBytes) {
    error = "is " + std::to_string(st.st_size >> 20) + " MiB; a roster file is at most " +
            std::to_string(kMaxFileBytes >> 20) + " MiB";
  }
  if (!error.empty()) {
    ::close(fd);
    return refuse(error);
  }
  // The descriptor is stored only once every check has passed; the refusals above close it
  // themselves, so the destructor has nothing to close after them. It stays open between passes,
  // so a second pass reads the same file even if the path has been replaced since.
  fd_ = fd;
  present = true;
  return true;
}

Sheet::~Sheet() {
  if (fd_ >= 0) ::close(fd_);
}

bool Sheet::pass(const std::function<bool(const std::vector<std::string>&, std::size_t)>& on_header,
                 const std::function<void(const csv::Row&)>& on_row, csv::ParseError& error) {
  std::uint64_t digest = 0, offset = 0;
  std::string failure;
  const bool read = csv::read(
      [&](char* buf, std::size_t n) -> std::ptrdiff_t {
        for (;;) {
          // The position is the pass's own count, starting at 0, not the descriptor's. That is
          // what lets each pass begin at the first byte without a seek.
          const ssize_t got = ::pread(fd_, buf, n, static_cast<off_t>(offset));
          if (got < 0 && errno == EINTR) continue;
          if (got < 0) {
            failure = std::string("cannot be read: ") + std::strerror(errno);
            return -1;
          }
          offset += static_cast<std::uint64_t>(got);
          if (offset > kMaxFileBytes) {  // it grew since it was opened
            failure = "is larger than " + std::to_string(kMaxFileBytes >> 20) +
                      " MiB; a roster file is never that large";
            return -1;
          }
          // Each piece's hash is folded into the digest in order and the piece's length is added,
          // so the result depends on where the pieces are split as well as on the bytes. It may be
          // compared only within one run of the program, since std::hash promises no stable values
          // between runs.
          const std::size_t h =
              std::hash<std::string_view>{}(std::string_view(buf, static_cast<std::size_t>(got)));
          digest = (digest ^ h) * 0x100000001b3u + static_cast<std::uint64_t>(got);
          return got;
        }
      },
      kPieceBytes, on_header, on_row, error);
  // A failure set by the reading function replaces whatever the parser made of the -1. Its line is
  // 0 because it concerns the whole file, not a row.
  if (!read && !failure.empty()) error = {0, failure};
  // A pass that stopped early (at the header) read less than the first.
  if (++passes_ == 1) {
    // The first pass sets the digest that later ones are measured against, whether or not it
    // succeeded.
    digest_ = digest;
  } else if (digest != digest_ || !read) {
    // Once cleared, this stays false: no later matching pass sets it again. A later pass that
    // fails counts as different even where the digests agree.
    same_ = false;
  }
  return read;
}

// Goes on after a fault so that one run reports every bad column name. Required columns that are
// absent are not looked for here; Sheet::each calls the column finder even when this returns
// false, so both kinds of fault are reported together.
bool Sheet::check_header(Columns columns) {
  bool sound = true;
  auto fault = [&](const std::string& what) {
    problems_->add(file_, header_line_, "", what);
    sound = false;
  };
  const std::vector<std::string>& names = header_.header;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string_view name = trim(names[i]);
    const std::string where = "column " + std::to_string(i + 1);
    // Tested before the lookup of known names, since a mark is invisible when printed: the user
    // would otherwise be told that a name which looks right is unknown.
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
    if (!known(columns, name)) {
      fault("the header names an unknown column " + in_quotes(name) + " (" + where +
            "); the columns read are " + read_list(columns));
      continue;
    }
    // Each name is compared with those before it, and the search stops at the first match, so a
    // repeat is reported once. For the header "name,party,NAME", i = 2 matches k = 0 and the
    // message says columns 1 and 3. Blank and unknown names were passed over above and are not
    // reported a second time as repeats.
    for (std::size_t k = 0; k < i; ++k) {
      if (upper(trim(names[k])) == upper(name)) {
        fault("the header names the column " + in_quotes(name) + " twice (columns " + std::to_string(k + 1) +
              " and " + std::to_string(i + 1) + ")");
        break;
      }
    }
  }
  return sound;
}

namespace {

// The checks of one row; each records a problem and returns false on a fault.
class RowReader {
 public:
  // Holds references to the row and both problem lists, so it must not outlive the callback that
  // was given the row.
  RowReader(std::string_view file, const csv::Row& row, Problems& problems, Problems& notes,
            const RosterOptions& options)
      : file_(file), row_(row), problems_(problems), notes_(notes), options_(options) {}

  // A column the header lacks reads as an empty cell, which lets the converters treat an absent
  // column and a blank cell alike. The view points into the row's own field. The index is not
  // checked, so the row must have at least as many fields as the header.
  std::string_view cell(std::optional<std::size_t> col) const {
    return col ? std::string_view(row_.fields[*col]) : std::string_view();
  }

  // The fault sticks: nothing sets ok_ back to true, so ok() speaks for all the cells converted so
  // far, not just the last one.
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
  std::string text(std::string_view field, std::string_view utf8, std::size_t length, bool required,
                   bool stored = true) {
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
    // With the list emptied, the loop below has nothing to note.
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
    // Code page 437 takes one byte a character, so this compares characters, not UTF-8 bytes: an
    // "é" is two bytes in the file but counts as one here.
    if (conv.bytes.size() > length) {
      if (!options_.truncate) {
        fail(field, "is " + std::to_string(conv.bytes.size()) + " characters long; the record field holds " +
                        std::to_string(length) + " (--truncate cuts it)");
        return {};
      }
      // A cut can fall just after a space, hence the second removal of trailing blanks: "Anna
      // Maria" cut to 5 is "Anna " and is stored as "Anna".
      conv.bytes.resize(length);
      while (!conv.bytes.empty() && conv.bytes.back() == ' ') conv.bytes.pop_back();
    }
    return conv.bytes;
  }

  // A number in 1..max, or nullopt when blank (the import gives one).
  std::optional<std::int32_t> number(std::string_view field, std::optional<std::size_t> col,
                                     std::int32_t max) {
    std::string_view s = trim(cell(col));
    // Blank and faulty both come back as nullopt, but only a fault clears ok(). A caller that
    // needs to tell them apart must ask ok().
    if (s.empty()) return std::nullopt;
    std::int64_t v = 0;
    for (char c : s) {
      if (c < '0' || c > '9') {
        fail(field, in_quotes(s) + " is not a whole number");
        return std::nullopt;
      }
      // Stopping as soon as v passes max keeps it within 10 * max + 9, so a cell of any length
      // cannot overflow 64 bits. The characters after that point are not looked at: with max 999,
      // "1000x" is reported as outside 1..999, not as no whole number. Leading zeros are accepted,
      // so "007" is 7.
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
        // Builds the wording of the message from the allowed letters: "SHJ" becomes "S, H or J"
        // and "SH" becomes "S or H".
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
    // Trimmed here because text() by itself drops only trailing spaces and would keep leading
    // ones. Capitals are made after the conversion, on the code page 437 bytes.
    std::string v = text(field, trim(cell(col)), length, required);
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

}  // namespace

void each_record(Sheet& sheet, Columns columns, const RosterOptions& options, Problems& problems,
                 Problems& notes, const std::function<void(RecordRow&)>& use) {
  // The file's own number is its first column: its kind gives the highest
  // number and what the file holds.
  const bool members = columns.front().kind == Kind::kMemberNumber;
  const std::int32_t max = members ? kMaxMemberNumber : kMaxCommitteeNumber;
  std::vector<std::optional<std::size_t>> at(columns.size());
  auto find_columns = [&] {
    bool all = true;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      // The entry in `at` stays empty, so such a column may be absent without a fault and its
      // cells are not converted.
      if (columns[i].kind == Kind::kNotStored) continue;
      at[i] = sheet.column(columns[i].csv, columns[i].required);
      // The loop carries on after a missing column so that all of them are reported in one run.
      if (columns[i].required && !at[i]) all = false;
    }
    return all;
  };
  sheet.each(columns, find_columns, [&](const csv::Row& row) {
    RowReader r(sheet.file(), row, problems, notes, options);
    RecordRow record;
    record.line = row.line;
    // One value per column of the table, in the table's order, so callers can index values by the
    // position column_of gives. Kinds that set no text leave theirs empty.
    record.values.resize(columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i) {
      const Column& c = columns[i];
      const std::size_t length = c.field ? c.field->length() : 0;
      std::string& value = record.values[i];
      switch (c.kind) {
        case Kind::kMemberNumber:
        case Kind::kCommitteeNumber:
          record.number = r.number(c.csv, at[i], max);
          break;
        case Kind::kText:
          value = r.text(c.csv, r.cell(at[i]), length, false);
          break;
        case Kind::kName:
          value = r.text(c.csv, r.cell(at[i]), length, true);
          break;
        case Kind::kCode:
          value = r.short_text(c.csv, at[i], length, true, true);
          break;
        case Kind::kShort:
          value = r.short_text(c.csv, at[i], length, false, false);
          break;
        case Kind::kMemberChamber:
          value = r.letter(c.csv, at[i], "SH");
          break;
        case Kind::kCommitteeChamber:
          value = r.letter(c.csv, at[i], "SHJ");
          break;
        case Kind::kNameCopy:
        case Kind::kNotStored:
          break;
      }
    }
    // Tested after the whole row, not at the first bad cell, so a row with faults in several
    // columns has each of them reported.
    if (r.ok()) use(record);
  });
}

void read_records(Sheet& sheet, Columns columns, const RosterOptions& options, Problems& problems,
                  Problems& notes, RecordRows& out) {
  const bool members = columns.front().kind == Kind::kMemberNumber;
  const std::int32_t max = members ? kMaxMemberNumber : kMaxCommitteeNumber;
  const std::string noun = members ? "member" : "committee";
  const std::size_t name = column_of(columns, members ? store::MBR.NAME : store::COM.NAME);
  const std::size_t chamber = column_of(columns, members ? store::MBR.HS : store::COM.HSJ);
  bool over = false;
  each_record(sheet, columns, options, problems, notes, [&](RecordRow& record) {
    // More rows than numbers: the import cannot take them, and they are not
    // held (a file of millions of rows is refused in little memory).
    if (out.size() == static_cast<std::size_t>(max)) {
      // Only sound rows are counted, and the fault is recorded once, at the first row too many:
      // with a highest number of 999, that is the 1000th sound row. Later rows are still checked
      // for faults of their own.
      if (!over)
        problems.add(sheet.file(), record.line, "",
                     "more than " + std::to_string(max) + " " + noun + "s; " + noun + " numbers run to " +
                         std::to_string(max));
      over = true;
      return;
    }
    // The line fits 32 bits because a file is held to 256 MiB and so has far fewer than 2^32
    // lines. 0 can stand for "no number" because number() refuses it.
    out.rows.push_back({static_cast<std::uint32_t>(record.line), record.number.value_or(0)});
    // Rows without a number add nothing to `named`, so whoever walks it beside `rows` must skip
    // those whose number is 0.
    if (!record.number) return;
    for (std::size_t c : {name, chamber}) {
      const std::string& v = record.values[c];
      // The length goes low byte first, name before chamber. The name "Ann" with chamber "S" is
      // stored as 3, 0, "Ann", 1, 0, "S": 8 bytes in all.
      out.named.push_back(static_cast<char>(v.size() & 0xFF));
      out.named.push_back(static_cast<char>(v.size() >> 8));
      out.named += v;
    }
  });
}

void each_membership(Sheet& sheet, const RosterOptions& options, Problems& problems, Problems& notes,
                     const std::function<void(MembershipRow&)>& use) {
  const Columns table = membership_columns();
  // Relies on the order of the membership table: both numbers first, then both names. Reordering
  // that table would tie the wrong columns to these variables.
  const std::string_view member_number = table[0].csv, committee_number = table[1].csv,
                         member_name_column = table[2].csv, committee_name_column = table[3].csv;
  std::optional<std::size_t> member, committee, member_name, committee_name;
  auto columns = [&] {
    // None of the four is required by itself, because either column of a pair will do; the pairs
    // are tested below, and both tests run so that both faults show.
    member = sheet.column(member_number, false);
    committee = sheet.column(committee_number, false);
    member_name = sheet.column(member_name_column, false);
    committee_name = sheet.column(committee_name_column, false);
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
  sheet.each(table, columns, [&](const csv::Row& row) {
    RowReader r(sheet.file(), row, problems, notes, options);
    MembershipRow j;
    j.line = row.line;
    j.member = r.number(member_number, member, kMaxMemberNumber);
    j.committee = r.number(committee_number, committee, kMaxCommitteeNumber);
    // A malformed number also leaves j.member empty. Without this test such a row could get a
    // second message calling the number blank.
    if (r.ok()) {
      j.member_name = r.text(member_name_column, r.cell(member_name), store::MBR.NAME.size(), false, false);
      if (r.ok() && !j.member && j.member_name.empty())
        r.fail(member_number, "is blank and no member_name is given");
    }
    // The committee's name is looked at only when the member's side is sound, so of the faults in
    // the two names a row reports just the first.
    if (r.ok()) {
      j.committee_name =
          r.text(committee_name_column, r.cell(committee_name), store::COM.NAME.size(), false, false);
      if (r.ok() && !j.committee && j.committee_name.empty())
        r.fail(committee_number, "is blank and no committee_name is given");
    }
    if (r.ok()) use(j);
  });
}

}  // namespace roster
