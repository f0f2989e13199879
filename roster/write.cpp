#include "roster/write.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string_view>

#include "roster/columns.h"
#include "roster/read.h"
#include "roster/roster_text.h"
#include "store/fields.h"
#include "store/records.h"
#include "text/escaped.h"

namespace roster {

namespace fs = std::filesystem;

std::vector<store::File*> g_made;

void remove_made(const std::vector<store::File*>& made) {
  std::error_code ec;
  for (store::File* f : made) {
    fs::remove(store::name(*f), ec);
    for (std::size_t k = 0; k < f->decl().keys.size(); ++k) fs::remove(f->decl().key_file_name(k), ec);
  }
}

void close_files() {
  store::close(store::MBR);
  store::close(store::COM);
  store::close(store::JOI);
}

namespace {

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

// Every page of a file held against its header before the file is read
// whole or written to: a stale page is refused, not exported or built on.
bool verified(store::File& f, Problems& problems) {
  if (store::verify(f)) return true;
  problems.add(store::name(f) + ": " + store_error());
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

Held held_numbers(const RecordRows& rows, std::string_view file, bool (*exists)(std::int32_t),
                  const store::TextField& name, const store::TextField& chamber, std::string_view data_file,
                  Problems& problems) {
  Held held;
  held.rows = rows.size();
  std::size_t at = 0;  // in rows.named
  auto named = [&] {
    const std::size_t n = static_cast<unsigned char>(rows.named[at]) |
                          std::size_t{static_cast<unsigned char>(rows.named[at + 1])} << 8;
    std::string_view v = std::string_view(rows.named).substr(at + 2, n);
    at += 2 + n;
    return v;
  };
  for (const RecordRows::Row& r : rows.rows) {
    if (r.number == 0) continue;
    const std::string_view row_name = named(), row_chamber = named();
    if (!exists(r.number)) continue;
    // The record of the same number, name and chamber is the row imported
    // before.
    if (name.trimmed() == row_name && chamber.trimmed() == row_chamber) {
      ++held.same;
    } else {
      problems.add(file, r.line, "number",
                   "duplicate number " + std::to_string(r.number) + ": " + std::string(data_file) +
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
void give_numbers(RecordRows& rows, std::string_view file, std::int32_t highest, std::int32_t max,
                  Problems& problems) {
  std::map<std::int32_t, std::size_t> given;  // number -> line
  for (const RecordRows::Row& r : rows.rows) {
    if (r.number == 0) continue;
    auto [it, fresh] = given.emplace(r.number, r.line);
    if (!fresh) {
      problems.add(file, r.line, "number",
                   "duplicate number " + std::to_string(r.number) + " (also on line " +
                       std::to_string(it->second) + ")");
    }
    highest = std::max(highest, r.number);
  }
  for (RecordRows::Row& r : rows.rows) {
    if (r.number != 0) continue;
    if (highest >= max) {
      problems.add(file, r.line, "number",
                   "no number is left to give: numbers run from 1 to " + std::to_string(max));
      return;
    }
    r.number = ++highest;
  }
}

// Adds the rows as records of f, each field from its column of the table:
// the records first, then each key built from them. The file is read again
// for the fields; it must give the rows it gave when it was checked.
bool add_records(Sheet& sheet, const RecordRows& rows, Columns columns, store::File& f,
                 std::string_view data_file, std::string label, const RosterOptions& options,
                 std::ostream& err, Problems& problems) {
  Progress progress(err, options, std::move(label), rows.size());
  // The file was checked when it was first read: this pass reports nothing
  // of its own again.
  Problems again, notes;
  sheet.report_to(again);
  std::size_t done = 0;
  bool failed = false, changed = false;
  store::begin_bulk(f);
  each_record(sheet, columns, options, again, notes, [&](const RecordRow& r) {
    if (failed || changed) return;
    if (done == rows.size() || rows.rows[done].line != r.line) {
      changed = true;
      return;
    }
    const std::int32_t number = rows.rows[done++].number;
    store::clear(f);
    for (std::size_t i = 0; i < columns.size(); ++i) {
      const Column& c = columns[i];
      if (!c.field) continue;
      if (c.kind == Kind::kMemberNumber || c.kind == Kind::kCommitteeNumber) {
        c.field->set_number(number);
      } else {
        c.field->set_text(r.values[i]);
      }
    }
    store::add(f);
    if (store::errorcode() != 0) {
      problems.add(sheet.file(), r.line, "", std::string(data_file) + ": " + store_error());
      failed = true;
      return;
    }
    progress.step();
  });
  if (failed) return false;
  if (changed || done != rows.size() || again.any() || !sheet.same_as_first()) {
    problems.add(std::string(sheet.file()) + ": the file changed while it was imported; import it again");
    return false;
  }
  store::end_bulk(f);
  if (store::errorcode() != 0) {
    problems.add(std::string(data_file) + ": " + store_error());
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

// A membership this import added: enough to name the line it came from.
struct AddedSeat {
  std::int32_t member;
  std::int16_t committee;
  std::uint32_t line;
};

// The membership that a new one collides with, left in the JOI buffer by the
// caller: its member and committee, and the line of the roster that added it
// or that it was there before.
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
    if (j.member) {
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
    if (j.committee) {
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

}  // namespace

bool open_files(bool create_missing, Problems& problems) {
  if (open_file(store::MBR, create_missing, problems) && open_file(store::COM, create_missing, problems) &&
      open_file(store::JOI, create_missing, problems) && verified(store::MBR, problems) &&
      verified(store::COM, problems) && verified(store::JOI, problems))
    return true;
  close_files();
  return false;
}

int import_files(const std::string& dir, const RosterOptions& options, std::ostream& out, std::ostream& err) {
  Problems problems;
  Problems notes;
  Roster roster;
  const fs::path from(dir);

  // The files are read a piece at a time: once to check every row, and again
  // to write them.
  bool present = false, seats = false;
  Sheet members(kMembersCsv, problems), committees(kCommitteesCsv, problems),
      memberships(kMembershipsCsv, problems);
  if (members.load(from, false, present))
    read_records(members, member_columns(), options, problems, notes, roster.members);
  if (committees.load(from, false, present))
    read_records(committees, committee_columns(), options, problems, notes, roster.committees);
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
    const Held held_members = held_numbers(roster.members, kMembersCsv, member_exists, store::MBR.NAME,
                                           store::MBR.HS, "MEMBERS.DAT", problems);
    const Held held_committees = held_numbers(roster.committees, kCommitteesCsv, committee_exists,
                                              store::COM.NAME, store::COM.HSJ, "COMITEE.DAT", problems);
    report_held(held_members, held_committees, problems);
    if (const auto h = highest(store::MBR.BY_NUMBER, problems))
      give_numbers(roster.members, kMembersCsv, *h, kMaxMemberNumber, problems);
    if (const auto h = highest(store::COM.BY_NUMBER, problems))
      give_numbers(roster.committees, kCommitteesCsv, *h, kMaxCommitteeNumber, problems);
    if (!problems.any() &&
        add_records(members, roster.members, member_columns(), store::MBR, "MEMBERS.DAT", "Importing members",
                    options, err, problems) &&
        add_records(committees, roster.committees, committee_columns(), store::COM, "COMITEE.DAT",
                    "Importing committees", options, err, problems) &&
        seats) {
      add_memberships(memberships, roster.memberships, options, err, problems, notes);
      if (!memberships.same_as_first())
        problems.add(std::string(kMembershipsCsv) +
                     ": the file changed while it was imported; import it again");
    }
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

}  // namespace roster
