#include "app/command_line.h"

#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string_view>

#include "app/version.h"
#include "roster/roster.h"
#include "store/rules.h"
#include "store/store.h"
#include "text/escaped.h"

namespace app {

namespace {

bool set_kind(Command& c, Command::Kind kind, std::string_view option) {
  if (c.kind != Command::Start) {
    c.kind = Command::Usage;
    c.problem =
        "only one of --help, --version, --check, --import, --import-roster and --export may be given (" +
        std::string(option) + ")";
    return false;
  }
  c.kind = kind;
  return true;
}

}  // namespace

Command parse_command_line(std::span<const std::string_view> args) {
  Command c;
  bool truncate_given = false, repair_given = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view a = args[i];
    auto with_dir = [&](Command::Kind kind, std::string_view option) {
      std::string dir;
      if (a.size() > option.size() && a[option.size()] == '=') {
        dir = std::string(a.substr(option.size() + 1));
      } else if (i + 1 < args.size()) {
        dir = std::string(args[++i]);
      }
      if (!set_kind(c, kind, option)) return false;
      if (dir.empty()) {
        c.kind = Command::Usage;
        c.problem = std::string(option) + " needs a folder";
        return false;
      }
      c.dir = dir;
      return true;
    };
    bool ok = true;
    if (a == "--help" || a == "-h") {
      ok = set_kind(c, Command::Help, a);
    } else if (a == "--version") {
      ok = set_kind(c, Command::Version, a);
    } else if (a == "--check") {
      ok = set_kind(c, Command::Check, a);
    } else if (a == "--import-roster") {
      ok = set_kind(c, Command::ImportRoster, a);
    } else if (a == "--import" || a.starts_with("--import=")) {
      ok = with_dir(Command::Import, "--import");
    } else if (a == "--export" || a.starts_with("--export=")) {
      ok = with_dir(Command::Export, "--export");
    } else if (a == "--truncate") {
      truncate_given = true;
    } else if (a == "--repair") {
      repair_given = true;
    } else {
      c.kind = Command::Usage;
      c.problem = "unknown option " + std::string(a);
      ok = false;
    }
    if (!ok) return c;
  }
  if (truncate_given) {
    if (c.kind != Command::Import && c.kind != Command::ImportRoster) {
      c.kind = Command::Usage;
      c.problem = "--truncate goes with --import or --import-roster";
      return c;
    }
    c.truncate = true;
  }
  if (repair_given) {
    if (c.kind != Command::Check) {
      c.kind = Command::Usage;
      c.problem = "--repair goes with --check";
      return c;
    }
    c.repair = true;
  }
  return c;
}

bool apply_owner(const char* value, std::ostream& err) {
  const std::string_view owner = value == nullptr ? store::kDefaultOwner : std::string_view(value);
  const std::string fault = store::owner_fault(owner);
  if (fault.empty() && store::set_owner(owner)) return true;
  // The identifier is the files' secret: say what is wrong with it, never what it is.
  err << "lawdesk: LAWDESK_OWNER must be exactly 6 printable characters ("
      << (fault.empty() ? std::string(store::error()) : fault) << ")\n";
  return false;
}

bool apply_cache(const char* value, std::ostream& err) {
  if (value == nullptr) return store::set_cache_bytes(store::kDefaultCacheBytes);
  const std::string_view text(value);
  std::uint64_t bytes = 0;
  bool number = !text.empty() && text.size() <= 19;  // 19 digits cannot overflow
  for (char c : text) {
    if (c < '0' || c > '9') {
      number = false;
      break;
    }
    bytes = bytes * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (number && store::set_cache_bytes(bytes)) return true;
  err << "lawdesk: LAWDESK_CACHE must be a number of bytes from " << store::kMinCacheBytes << " (1 MiB) to "
      << store::kMaxCacheBytes << " (64 GiB), not \"" << text << "\"\n";
  return false;
}

void print_usage(std::ostream& out) {
  out << "Usage: lawdesk [OPTION]\n"
         "A directory of the members and committees of the 104th U.S. Congress.\n"
         "With no option, starts the program on the data files of the current directory\n"
         "(MEMBERS.DAT, COMITEE.DAT, JOIN.DAT and their key files; missing files are created).\n"
         "\n"
         "Options:\n"
         "  --help           show this help and exit\n"
         "  --version        show the program's version and exit\n"
         "  --check          check the data files of the current directory and report\n"
         "  --repair         with --check: first give every membership whose copy of its\n"
         "                   member's or committee's name differs the name the record\n"
         "                   bears (in one transaction), then check\n"
         "  --import DIR     import members.csv, committees.csv and, when present,\n"
         "                   memberships.csv from DIR, all of it or nothing\n"
         "  --import-roster  import the 104th Congress roster shipped with the program\n"
         "  --export DIR     write members.csv, committees.csv and memberships.csv into DIR\n"
         "  --truncate       with --import or --import-roster: cut text that is too long\n"
         "                   for its field instead of refusing the row\n"
         "\n"
         "Settings (environment):\n"
         "  LAWDESK_OWNER    owner identifier of the data files: exactly 6 printable\n"
         "                   characters (counted as characters of UTF-8 text, not bytes;\n"
         "                   no control characters, not blanks only); files written under\n"
         "                   one identifier open only under the same (default LAWDSK)\n"
         "  LAWDESK_CACHE    bytes of memory for the pages of the open data files, from\n"
         "                   1048576 (1 MiB) to 68719476736 (64 GiB); larger files browse\n"
         "                   faster with more (default 16777216, 16 MiB)\n"
         "  LAWDESK_PRINTER  regular file or character device that listings are appended\n"
         "                   to instead of the system spooler (lp -o raw, which honours\n"
         "                   PRINTER, and is given 15 seconds a page)\n"
         "  NO_COLOR         show no colours; bars and highlights stay in reverse video\n"
         "\n"
         "Exit status:\n"
         "  0  normal end; --check found the files sound; import or export done\n"
         "  1  --check found faults; import or export refused (nothing written);\n"
         "     start-up stopped because a data file could not be opened, created or rebuilt;\n"
         "     the program ended by Abort in the printer-error prompt\n"
         "  2  unknown option or missing argument\n"
         "  3  LAWDESK_OWNER is not 6 printable characters, LAWDESK_CACHE is out of\n"
         "     bounds, or no terminal to run on\n"
         "  128+N  ended by signal N (Ctrl+C, SIGTERM, SIGHUP)\n";
}

int run_command(const Command& command, std::ostream& out, std::ostream& err) {
  switch (command.kind) {
    case Command::Help:
      print_usage(out);
      return kExitOk;
    case Command::Version:
      out << kProgramName << ' ' << kVersion << '\n';
      return kExitOk;
    case Command::Usage:
      err << "lawdesk: " << command.problem << "\n\n";
      print_usage(err);
      return kExitUsage;
    case Command::Start:
      err << "lawdesk: the program runs only on a terminal\n";
      return kExitSetting;
    default:
      break;
  }
  if (!apply_owner(std::getenv("LAWDESK_OWNER"), err)) return kExitSetting;
  if (!apply_cache(std::getenv("LAWDESK_CACHE"), err)) return kExitSetting;
  roster::RosterOptions options;
  options.truncate = command.truncate;
  switch (command.kind) {
    case Command::Check: {
      std::string report;
      bool repaired = true;
      if (command.repair) repaired = store::rules::repair_copies(report);
      const bool files = store::check_files(report);
      const bool records = store::rules::check_records(report);  // what the records hold
      const bool sound = files && records && repaired;
      // Each line as a terminal may show it (the report quotes no values,
      // but what it passes on from the system is not the program's own).
      std::size_t from = 0;
      while (from < report.size()) {
        std::size_t end = report.find('\n', from);
        if (end == std::string::npos) end = report.size();
        out << text::escaped(std::string_view(report).substr(from, end - from)) << '\n';
        from = end + 1;
      }
      return sound ? kExitOk : kExitFailed;
    }
    case Command::Import:
      return roster::import_roster(command.dir, options, out, err) == 0 ? kExitOk : kExitFailed;
    case Command::ImportRoster:
      return roster::import_roster(roster::bundled_roster_dir(), options, out, err) == 0 ? kExitOk
                                                                                         : kExitFailed;
    case Command::Export:
      return roster::export_roster(command.dir, options, out, err) == 0 ? kExitOk : kExitFailed;
    default:
      return kExitUsage;
  }
}

}  // namespace app
