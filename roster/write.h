#pragma once
// The write of an import: the data files opened (created when missing,
// their key files rebuilt when they must be), one transaction "TRANSACT"
// begun, numbers checked against the records already there and the missing
// ones given (highest plus 1), members, committees and then memberships
// added. Any fault rolls the whole transaction back; only a clean run
// commits.

#include <ostream>
#include <string>
#include <vector>

#include "roster/problems.h"
#include "roster/roster.h"
#include "store/store.h"

namespace roster {

// The data files this import made: an import that is refused takes them away
// again, so that the folder is left as it was. Only a file this copy created
// counts (the folder was locked for it then): a file that was missing when
// the import started may have been made meanwhile by another copy, which this
// one was refused for.
extern std::vector<store::File*> g_made;
void remove_made(const std::vector<store::File*>& made);

// The three data files opened as the program opens them at start-up (created
// when missing only when create_missing) and every page verified; false,
// with the problem added and the files closed, when one cannot be.
bool open_files(bool create_missing, Problems& problems);
void close_files();

// Reads dir's roster and writes it into the data files; the process's exit
// status.
int import_files(const std::string& dir, const RosterOptions& options, std::ostream& out, std::ostream& err);

}  // namespace roster
