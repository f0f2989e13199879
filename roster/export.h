#pragma once
// The export: the records of the three data files written as members.csv,
// committees.csv and memberships.csv, the columns as the files' tables give
// them, each file made beside its place and the set put in place whole.

#include <ostream>
#include <string>

#include "roster/roster.h"

namespace roster {

int export_files(const std::string& dir, const RosterOptions& options, std::ostream& out, std::ostream& err);

}  // namespace roster
