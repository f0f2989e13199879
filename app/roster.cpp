/*
 * Finds the bundled roster folder from the path of the running executable; the import and export
 * functions here write a message to err and return 1.
 */
#include "app/roster.h"

#include <filesystem>
#include <ostream>
#include <system_error>

namespace app {

namespace fs = std::filesystem;

int import_roster(const std::string& dir, const RosterOptions& /*options*/, std::ostream& /*out*/, std::ostream& err) {
  err << "lawdesk: importing from " << dir << " is not available in this build yet\n";
  return 1;
}

int export_roster(const std::string& dir, const RosterOptions& /*options*/, std::ostream& /*out*/, std::ostream& err) {
  err << "lawdesk: exporting to " << dir << " is not available in this build yet\n";
  return 1;
}

std::string bundled_roster_dir() {
  const fs::path rel = fs::path("data") / "congress104";
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    // /opt/x/bin/lawdesk gives /opt/x/data/congress104. It counts only if members.csv is there;
    // otherwise the fallback below is returned without a test.
    fs::path beside = exe.parent_path().parent_path() / rel;
    if (fs::exists(beside / "members.csv", ec)) return beside.string();
  }
#ifdef LAWDESK_SOURCE_DIR
  return (fs::path(LAWDESK_SOURCE_DIR) / rel).string();
#else
  return rel.string();
#endif
}

}  // namespace app
