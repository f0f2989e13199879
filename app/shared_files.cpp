/*
 * Derives the shared folders from the running executable's path: /usr/bin/lawdesk gives
 * /usr/share/lawdesk, then /usr/bin; an unreadable link gives none.
 */
#include "app/shared_files.h"

#include <filesystem>
#include <system_error>

namespace app {

std::vector<std::string> shared_folders() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  const std::filesystem::path bin = exe.parent_path();
  return {(bin.parent_path() / "share" / "lawdesk").string(), bin.string()};
}

}  // namespace app
