#pragma once
// Where the program's shared files (the help file, the bundled roster) are
// looked for: the shared files of the prefix the binary is installed under
// (../share/lawdesk from its own folder), then the binary's own folder,
// where the build puts them. Never a path compiled into the program.

#include <string>
#include <vector>

namespace app {

std::vector<std::string> shared_folders();

}  // namespace app
