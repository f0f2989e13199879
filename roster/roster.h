#pragma once
// Import and export of the roster as CSV files (RFC 4180, UTF-8, header row).

#include <iosfwd>
#include <string>
#include <vector>

namespace roster {

struct RosterOptions {
  bool truncate = false;  // cut text longer than its record field instead of refusing it
  bool progress = true;   // a progress line on the terminal for long runs
};

// Reads members.csv, committees.csv and, when present, memberships.csv from
// dir into the files of the current directory, in one transaction: all of it
// or nothing. Returns the process exit status (0 on success); messages go to
// out and err.
//
// Columns are found by their names in the header row (without regard to
// letter case), each named once. A roster may also carry columns for its
// readers that are not stored (members: delegate, bioguide_id, served_from,
// served_to, note, source; committees: thomas_id, parent_thomas_id,
// full_name); any other column is refused at the header. Only regular files
// are read, none over 256 MiB and no row over 64 KiB.
//   members.csv      name, party, state, chamber (S or H); optional number,
//                    district, phone, fax, address, email
//   committees.csv   name, chamber (S, H or J); optional number, address,
//                    phone, fax, email
//   memberships.csv  member_number or member_name, committee_number or
//                    committee_name; where a row gives both, the name must
//                    be that of the record the number picks (a committee's
//                    whole or its first 50 characters)
// A blank number is given as the program gives it: the highest plus 1. A
// membership seats a member on a committee of the member's chamber or on a
// joint one. Files that hold some of the rows' members or committees already
// (same number, name and chamber: the roster was imported before) are
// refused with one line that says so.
// Every fault is reported as "FILE line N, field F: what is wrong". Text
// whose code page 437 form holds a control byte (0x01-0x1F, 0x7F: a tab, or
// a glyph such as U+2640 for the form feed) is refused.
int import_roster(const std::string& dir, const RosterOptions& options, std::ostream& out, std::ostream& err);

// Writes members.csv, committees.csv and memberships.csv into dir.
int export_roster(const std::string& dir, const RosterOptions& options, std::ostream& out, std::ostream& err);

// Writes text to the file at path as the export writes its files: whole
// beside its place first, then put in place, so that a failure leaves the
// file as it was. False, with the reason on err, when it cannot.
bool write_file(const std::string& path, const std::string& text, std::ostream& err);

// The folder of the roster shipped with the program: congress104 in the
// first of `folders` that holds its members.csv (the program passes the
// folders it looks for its help file in: share/lawdesk of the prefix it is
// installed under, then its own folder, where a build puts it); the first
// folder's when none does.
std::string bundled_roster_dir(const std::vector<std::string>& folders);

}  // namespace roster
