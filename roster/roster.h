#pragma once
// Import and export of the roster as CSV files (RFC 4180, UTF-8, header row).

#include <iosfwd>
#include <string>

namespace app {

struct RosterOptions {
  bool truncate = false;  // cut text longer than its record field instead of refusing it
  bool progress = true;   // a progress line on the terminal for long runs
};

// Reads members.csv, committees.csv and, when present, memberships.csv from
// dir into the files of the current directory, in one transaction: all of it
// or nothing. Returns the process exit status (0 on success); messages go to
// out and err.
//
// Columns are found by their names in the header row; others are ignored.
//   members.csv      name, party, state, chamber (S or H); optional number,
//                    district, phone, fax, address, email
//   committees.csv   name, chamber (S, H or J); optional number, address,
//                    phone, fax, email
//   memberships.csv  member_number or member_name, committee_number or
//                    committee_name (a name is read only where the number is
//                    blank)
// A blank number is given as the program gives it: the highest plus 1.
// Every fault is reported as "FILE line N, field F: what is wrong".
int import_roster(const std::string& dir, const RosterOptions& options, std::ostream& out, std::ostream& err);

// Writes members.csv, committees.csv and memberships.csv into dir.
int export_roster(const std::string& dir, const RosterOptions& options, std::ostream& out, std::ostream& err);

// The folder of the roster shipped with the program.
std::string bundled_roster_dir();

}  // namespace app
