#include "roster/roster.h"

// Import and export of the roster, by stage:
//   roster/columns.*   the columns of each file, one table a file
//   roster/read.*      the import's read: every row checked and converted
//   roster/write.*     the import's write, in one transaction
//   roster/export.*    the export
//   roster/problems.*  the messages and the progress line
// Here: the runs themselves, which a lack of memory ends with a message.
//
// Every message names the file, the line of the row and the column:
//   members.csv line 12, field party: "X1" is not one letter

#include <filesystem>
#include <new>
#include <system_error>

#include "roster/columns.h"
#include "roster/export.h"
#include "roster/write.h"
#include "store/store.h"
#include "text/escaped.h"

namespace roster {

namespace fs = std::filesystem;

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

std::string bundled_roster_dir(const std::vector<std::string>& folders) {
  const fs::path rel = "congress104";
  if (folders.empty()) return rel.string();
  std::error_code ec;
  for (const std::string& folder : folders) {
    const fs::path p = fs::path(folder) / rel;
    if (fs::exists(p / kMembersCsv, ec)) return p.string();
  }
  return (fs::path(folders.front()) / rel).string();
}

}  // namespace roster
