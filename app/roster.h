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
int import_roster(const std::string& dir, const RosterOptions& options, std::ostream& out, std::ostream& err);

// Writes members.csv, committees.csv and memberships.csv into dir.
int export_roster(const std::string& dir, const RosterOptions& options, std::ostream& out, std::ostream& err);

// The folder of the roster shipped with the program.
std::string bundled_roster_dir();

}  // namespace app
