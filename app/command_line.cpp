/*
 * Turns the words after the program name into one Command, then carries it out without the screen.
 * parse_command_line collects what getopt_long returns and leaves the checks between options until
 * its loop has ended; a mistake comes back as a Command of kind Usage rather than as a printed
 * message. enter_directories has to come next, so that relative paths are taken from the folder
 * reached. run_command then answers or does the work, setting owner and cache before it touches
 * the data files. getopt's globals are shared state, so two parses must not run at once.
 */
#include "app/command_line.h"

#include <getopt.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <ostream>
#include <string_view>
#include <utility>

#include "app/process_guard.h"
#include "app/version.h"
#include "roster/roster.h"
#include "store/rules.h"
#include "store/store.h"
#include "text/escaped.h"

namespace app {

namespace {

// Values of the long options without a short one.
enum : int {
  // Numbering starts above the range of a character, so that these values cannot meet 'h', 'C',
  // ':' or '?' in the switch on getopt_long's result.
  kOptVersion = 256,
  kOptCheck,
  kOptImport,
  kOptImportRoster,
  kOptExport,
  kOptTruncate,
  kOptRepair,
  kOptFind,
  kOptShow,
  kOptExportVcard,
  kOptMembers,
  kOptCommittees,
  kOptChamber,
  kOptState,
  kOptFormat,
};

// clang-format off
const option kOptions[] = {
    {"help",          no_argument,       nullptr, 'h'},
    {"version",       no_argument,       nullptr, kOptVersion},
    {"check",         no_argument,       nullptr, kOptCheck},
    {"import",        required_argument, nullptr, kOptImport},
    {"import-roster", no_argument,       nullptr, kOptImportRoster},
    {"export",        required_argument, nullptr, kOptExport},
    {"truncate",      no_argument,       nullptr, kOptTruncate},
    {"repair",        no_argument,       nullptr, kOptRepair},
    {"directory",     required_argument, nullptr, 'C'},
    {"find",          no_argument,       nullptr, kOptFind},
    {"show",          required_argument, nullptr, kOptShow},
    {"export-vcard",  required_argument, nullptr, kOptExportVcard},
    {"members",       no_argument,       nullptr, kOptMembers},
    {"committees",    no_argument,       nullptr, kOptCommittees},
    {"chamber",       required_argument, nullptr, kOptChamber},
    {"state",         required_argument, nullptr, kOptState},
    {"format",        required_argument, nullptr, kOptFormat},
    {nullptr,         0,                 nullptr, 0},
};
// clang-format on
constexpr const char* kShortOptions = ":hC:";  // ':' first: a missing argument is told apart

// Builds a fresh Command instead of changing the one in hand, so folders and filters gathered
// before the mistake are dropped. run_command turns it into a message and status 2.
Command usage(std::string problem) {
  Command c;
  c.kind = Command::Usage;
  c.problem = std::move(problem);
  return c;
}

// Start doubles as "nothing chosen yet", so a second command option is refused even when it
// repeats the first: --check --check fails. On false, c already holds the usage error and the
// caller has to return it.
bool set_kind(Command& c, Command::Kind kind, std::string_view option) {
  if (c.kind != Command::Start) {
    c = usage(
        "only one of --help, --version, --check, --import, --import-roster, --export, --find, --show and "
        "--export-vcard may be given (" +
        std::string(option) + ")");
    return false;
  }
  c.kind = kind;
  return true;
}

// The long options that the word (--name or --name=value) may stand for:
// the one it spells out, or every one it is a prefix of.
std::vector<std::string_view> long_matches(std::string_view word) {
  // The word must begin with its two dashes. For --imp=x, '=' is at 5 and the count 3 gives imp;
  // with no '=', npos - 2 is still larger than any word and substr stops at the end.
  const std::string_view name = word.substr(2, word.find('=') - 2);
  std::vector<std::string_view> matches;
  for (const option* o = kOptions; o->name != nullptr; ++o) {
    const std::string_view candidate(o->name);
    // An exact name wins at once; otherwise --import would count as ambiguous, being also the
    // start of import-roster.
    if (candidate == name) return {candidate};
    if (candidate.starts_with(name)) matches.push_back(candidate);
  }
  return matches;
}

// What was wrong with the long option `word` that getopt_long refused: it
// names no option, more than one, or one that takes no argument.
std::string long_option_problem(std::string_view word) {
  const std::vector<std::string_view> matches = long_matches(word);
  // For a word getopt_long refused, one match means the name was good, so the argument was at
  // fault: --check=x gives the single match check.
  if (matches.size() == 1) return "option '--" + std::string(matches[0]) + "' doesn't allow an argument";
  if (matches.empty()) return "unrecognized option '" + std::string(word) + "'";
  std::string problem = "option '" + std::string(word) + "' is ambiguous; possibilities:";
  for (std::string_view m : matches) problem += " '--" + std::string(m) + "'";
  return problem;
}

}  // namespace

Command parse_command_line(std::span<const std::string_view> args) {
  // getopt_long wants a writable argv that ends in a null pointer.
  std::vector<std::string> words;
  words.reserve(args.size() + 1);
  words.emplace_back("lawdesk");
  for (std::string_view a : args) words.emplace_back(a);
  std::vector<char*> argv;
  // The pointers are taken only once words is complete, since a vector that grew would move its
  // strings. words must also outlive the loop: optarg points into it.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(words.size());

  Command c;
  // Kept aside until the loop ends, because --truncate may stand before the --import it belongs to
  // and the kind is not settled until then.
  bool truncate_given = false, repair_given = false;
  std::string filter;  // the first filter or format option given, for the message when it has no place
  bool only_members = false, only_committees = false;
  opterr = 0;  // the problem is reported by run_command, not by getopt
  optind = 0;  // 0, not 1: starts afresh, also after an earlier parse
  for (;;) {
    // getopt_long sets index only for a long option, so -1 afterwards marks a short one. With
    // --dir DIR the name becomes --directory, with -C DIR it is -C.
    int index = -1;
    const int opt = getopt_long(argc, argv.data(), kShortOptions, kOptions, &index);
    if (opt == -1) break;
    // The option as its canonical spelling, for the messages.
    const std::string name =
        index >= 0 ? "--" + std::string(kOptions[index].name) : "-" + std::string(1, static_cast<char>(opt));
    bool ok = true;
    // set_kind goes first, so a second command option is reported before an empty folder name. On
    // false c already holds the usage error, which the test after the switch returns.
    auto with_dir = [&](Command::Kind kind) {
      if (!set_kind(c, kind, name)) return false;
      if (optarg == nullptr || optarg[0] == '\0') {
        c = usage(name + " needs a folder");
        return false;
      }
      c.dir = optarg;
      return true;
    };
    switch (opt) {
      case 'h':
        ok = set_kind(c, Command::Help, name);
        break;
      case kOptVersion:
        ok = set_kind(c, Command::Version, name);
        break;
      case kOptCheck:
        ok = set_kind(c, Command::Check, name);
        break;
      case kOptImportRoster:
        ok = set_kind(c, Command::ImportRoster, name);
        break;
      case kOptImport:
        ok = with_dir(Command::Import);
        break;
      case kOptExport:
        ok = with_dir(Command::Export);
        break;
      case kOptTruncate:
        truncate_given = true;
        break;
      case kOptRepair:
        repair_given = true;
        break;
      case kOptFind:
        ok = set_kind(c, Command::Find, name);
        break;
      case kOptShow:
      case kOptExportVcard:
        ok = set_kind(c, opt == kOptShow ? Command::Show : Command::ExportVcard, name);
        // optarg is not null here, as both options are declared with required_argument, but
        // --show= leaves it empty. The test on ok lets a clash of commands keep its own message.
        if (ok && optarg[0] == '\0') {
          return usage(name + (opt == kOptShow ? " needs a name or a number" : " needs a file"));
        }
        c.dir = optarg;
        break;
      case kOptMembers:
      case kOptCommittees:
      case kOptChamber:
      case kOptState:
      case kOptFormat: {
        // Only the first such option is kept, so --state TX --format csv without a command is
        // reported as --state.
        if (filter.empty()) filter = name;
        // --members and --committees take no argument and leave optarg null, from which a string
        // may not be built.
        const std::string value = optarg == nullptr ? "" : optarg;
        // The upper-case copy is what gets tested and stored for chamber and state, so tx becomes
        // TX; value keeps the user's spelling for the messages and for --format, which takes lower
        // case alone.
        std::string upper = value;
        // toupper is undefined for negative values other than EOF, and a byte of UTF-8 text may be
        // negative as a char; hence the cast to unsigned char.
        for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        if (opt == kOptMembers) only_members = true;
        if (opt == kOptCommittees) only_committees = true;
        if (opt == kOptChamber) {
          if (upper != "S" && upper != "H" && upper != "J")
            return usage("--chamber takes S, H or J, not '" + value + "'");
          c.query.chamber = upper;
        }
        if (opt == kOptState) {
          // The length is tested first so that both letters exist before they are read. Two
          // letters are enough: they are not compared with a list of states.
          if (upper.size() != 2 || !std::isalpha(static_cast<unsigned char>(upper[0])) ||
              !std::isalpha(static_cast<unsigned char>(upper[1])))
            return usage("--state takes a state's two letters, not '" + value + "'");
          c.query.state = upper;
        }
        if (opt == kOptFormat) {
          if (value == "text") {
            c.query.format = roster::Format::Text;
          } else if (value == "csv") {
            c.query.format = roster::Format::Csv;
          } else if (value == "json") {
            c.query.format = roster::Format::Json;
          } else if (value == "tsv") {
            c.query.format = roster::Format::Tsv;
          } else {
            return usage("--format takes text, csv, json or tsv, not '" + value + "'");
          }
        }
        break;
      }
      case 'C':
        if (optarg[0] == '\0') {
          c = usage(name + " needs a folder");
          return c;
        }
        c.directories.emplace_back(optarg);
        break;
      case ':': {
        // An argument can be missing only after the last word, and getopt_long has then stepped
        // past it, so optind - 1 is the word at fault.
        const std::string_view word = argv[optind - 1];
        if (!word.starts_with("--")) {
          return usage("option requires an argument -- '" + std::string(1, static_cast<char>(optopt)) + "'");
        }
        const std::vector<std::string_view> matches = long_matches(word);
        const std::string_view option = matches.size() == 1 ? matches[0] : word.substr(2);
        return usage("option '--" + std::string(option) + "' requires an argument");
      }
      default:  // '?'
        // A refused long option has been stepped over; a refused short one
        // may still be inside the word getopt is reading.
        if (const std::string_view word = argv[optind - 1]; word.starts_with("--")) {
          return usage(long_option_problem(word));
        }
        return usage("invalid option -- '" + std::string(1, static_cast<char>(optopt)) + "'");
    }
    if (!ok) return c;
  }
  // Only --find and --export-vcard take words: the text names must hold.
  if (c.kind == Command::Find || c.kind == Command::ExportVcard) {
    // getopt_long moves operands behind the options unless POSIXLY_CORRECT is set, so --find smith
    // --state tx still leaves smith from optind on.
    for (int i = optind; i < argc; ++i) c.query.words.emplace_back(argv[i]);
  } else if (optind < argc) {
    return usage("extra operand '" + std::string(argv[optind]) + "'");
  }
  if (!filter.empty() && c.kind != Command::Find && c.kind != Command::Show &&
      c.kind != Command::ExportVcard) {
    return usage(filter + " goes with --find, --show or --export-vcard");
  }
  // Also refused when --members is given along with --committees.
  if (c.kind == Command::ExportVcard && only_committees) return usage("--committees has no vCards");
  if (only_members || only_committees) {
    // Both flags are replaced together: --members alone gives true and false, the two options
    // together give true and true. With neither, the values a new Query starts with are kept.
    c.query.members = only_members;
    c.query.committees = only_committees;
  }
  if (truncate_given) {
    // Without a command the kind is still Start, so --truncate alone is a usage error and does not
    // start the program.
    if (c.kind != Command::Import && c.kind != Command::ImportRoster) {
      return usage("--truncate goes with --import or --import-roster");
    }
    c.truncate = true;
  }
  if (repair_given) {
    if (c.kind != Command::Check) return usage("--repair goes with --check");
    c.repair = true;
  }
  return c;
}

// Moves the whole process, so it has to run before a file is opened by a relative name. A failure
// part of the way leaves the process in the last folder entered.
bool enter_directories(const Command& command, std::ostream& err) {
  if (command.kind == Command::Help || command.kind == Command::Version || command.kind == Command::Usage) {
    return true;
  }
  for (const std::string& dir : command.directories) {
    if (::chdir(dir.c_str()) != 0) {
      err << "lawdesk: cannot change to directory '" << dir << "': " << std::strerror(errno) << '\n';
      return false;
    }
  }
  return true;
}

// Null alone selects the default; an empty text is checked like any other value. store::error()
// supplies the reason only when owner_fault found nothing but set_owner still refused.
bool apply_owner(const char* value, std::ostream& err) {
  const std::string_view owner = value == nullptr ? store::kDefaultOwner : std::string_view(value);
  const std::string fault = store::owner_fault(owner);
  if (fault.empty() && store::set_owner(owner)) return true;
  // The identifier is the files' secret: say what is wrong with it, never what it is.
  err << "lawdesk: LAWDESK_OWNER must be exactly 6 printable characters ("
      << (fault.empty() ? std::string(store::error()) : fault) << ")\n";
  return false;
}

// Accepts plain decimal digits alone: a sign, a blank or a unit makes it fail. For 16M the loop
// reaches 16, meets M and clears number, so set_cache_bytes is not called and the message is
// printed.
bool apply_cache(const char* value, std::ostream& err) {
  if (value == nullptr) return store::set_cache_bytes(store::kDefaultCacheBytes);
  const std::string_view text(value);
  std::uint64_t bytes = 0;
  // The largest 19-digit number is just below 10^19, and 2^64 is about 1.8 * 10^19. A longer text
  // may wrap bytes, but number is already false and the result is not used.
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

// Limits, defaults and exit statuses are written out by hand here, while apply_cache prints its
// bounds from the store's constants. A change to those constants, the kExit values or kOptions has
// to be repeated in this text.
void print_usage(std::ostream& out) {
  out << "Usage: lawdesk [OPTION]...\n"
         "A directory of the members and committees of the 104th U.S. Congress.\n"
         "With no option, starts the program on the data files of the current directory\n"
         "(MEMBERS.DAT, COMITEE.DAT, JOIN.DAT and their key files; missing files are\n"
         "created).\n"
         "\n"
         "Options:\n"
         "  -h, --help       show this help and exit\n"
         "      --version    show the program's version and exit\n"
         "  -C, --directory DIR\n"
         "                   change to DIR first and work on the data files there;\n"
         "                   the folders given to --import and --export are then\n"
         "                   taken from DIR too\n"
         "      --check      check the data files of the current directory and report\n"
         "      --repair     with --check: first give every membership whose copy of its\n"
         "                   member's or committee's name differs the name the record\n"
         "                   bears (in one transaction), then check\n"
         "      --import DIR import members.csv, committees.csv and, when present,\n"
         "                   memberships.csv from DIR, all of it or nothing\n"
         "      --import-roster\n"
         "                   import the 104th Congress roster shipped with the program\n"
         "      --export DIR write members.csv, committees.csv and memberships.csv\n"
         "                   into DIR\n"
         "      --truncate   with --import or --import-roster: cut text that is too long\n"
         "                   for its field instead of refusing the row\n"
         "      --find [TEXT...]\n"
         "                   print the members and committees whose names hold every\n"
         "                   word of TEXT (letter case aside), one line each; status 0\n"
         "                   when some matched, 1 when none did\n"
         "      --show NAME-OR-NUMBER\n"
         "                   print one member with its committees, or one committee with\n"
         "                   its members; several matches are listed, status 1\n"
         "      --export-vcard FILE [TEXT...]\n"
         "                   write the members (those TEXT and the filters select) to\n"
         "                   FILE as vCard 4.0\n"
         "  With --find, --show and --export-vcard:\n"
         "      --members, --committees  only members, only committees\n"
         "      --chamber S|H|J  only that chamber's\n"
         "      --state XX   only that state's members\n"
         "      --format text|csv|json|tsv\n"
         "                   text: columns on a terminal, tab-separated otherwise\n"
         "A long option may be shortened to any prefix that names only it (--imp is\n"
         "ambiguous, --dir is --directory); --OPTION=DIR and --OPTION DIR are alike;\n"
         "\"--\" ends the options.\n"
         "\n"
         "Settings (environment):\n"
         "  LAWDESK_OWNER    owner identifier of the data files: exactly 6 printable\n"
         "                   characters (counted as characters of UTF-8 text, not bytes;\n"
         "                   no control or invisible characters, not blanks only); files\n"
         "                   written under one identifier open only under the same\n"
         "                   (default LAWDSK)\n"
         "  LAWDESK_CACHE    bytes of memory for the pages of the open data files, from\n"
         "                   1048576 (1 MiB) to 68719476736 (64 GiB); larger files browse\n"
         "                   faster with more (default 16777216, 16 MiB)\n"
         "  LAWDESK_PRINTER  regular file or character device that listings are appended\n"
         "                   to instead of the system spooler (lp -o raw, which honours\n"
         "                   PRINTER, and is given 15 seconds a page)\n"
         "  NO_COLOR         show no colours; highlights and light areas in reverse video,\n"
         "                   the bar of a list or of the main menu in normal video\n"
         "\n"
         "Terminal: 80 columns and 25 rows or more show the whole screen (centred);\n"
         "80x24 shows 24 of its 25 rows, those holding the field in use; a smaller\n"
         "terminal shows what size is needed. Keys a terminal cannot send have\n"
         "alternates: F2 or Ctrl+J for Ctrl+Enter, F3 or Ctrl+] for Ctrl+Esc, F4 for\n"
         "Ctrl+F12, F5 for Ctrl+PgUp, F6 for Ctrl+PgDn, Shift+F1 for F1 (help; in a\n"
         "help window F1 shows the keys).\n"
         "\n"
         "Exit status:\n"
         "  0  normal end; --check found the files sound; import or export done;\n"
         "     --find or --show found what was asked for\n"
         "  1  --check found faults; import or export refused (nothing written);\n"
         "     start-up stopped because a data file could not be opened, created or\n"
         "     rebuilt, or the folder of -C could not be entered; --find or --show found\n"
         "     nothing\n"
         "     (or several records for --show);\n"
         "     the program ended by Abort in the printer-error prompt\n"
         "  2  unknown, ambiguous or misused option, missing argument, extra operand\n"
         "  3  LAWDESK_OWNER is not 6 printable characters, LAWDESK_CACHE is out of\n"
         "     bounds, or no terminal to run on\n"
         "  128+N  ended by signal N (Ctrl+C, SIGTERM, SIGHUP)\n"
         "\n"
         "Files: the help file LAWDESK.HLP is looked for in the current directory\n"
         "first; it and the bundled roster are found in ../share/lawdesk beside the\n"
         "program's folder, or beside the program.\n"
         "See lawdesk(1) for the keys.\n";
}

// The first switch answers what needs neither settings nor data files, so --help and usage errors
// work even with a bad LAWDESK_OWNER. The second runs with owner and cache in place and reduces
// the results of the calls to kExit statuses.
int run_command(const Command& command, std::ostream& out, std::ostream& err) {
  switch (command.kind) {
    case Command::Help:
      print_usage(out);
      return kExitOk;
    case Command::Version:
      out << "lawdesk (" << kProgramName << ") " << kVersion << '\n';
      return kExitOk;
    case Command::Usage:
      err << "lawdesk: " << command.problem << "\nTry 'lawdesk --help' for more information.\n";
      return kExitUsage;
    case Command::Start:
      err << "lawdesk: the program runs only on a terminal\n";
      return kExitSetting;
    default:
      break;
  }
  if (!apply_owner(owner_setting(), err)) return kExitSetting;
  if (!apply_cache(std::getenv("LAWDESK_CACHE"), err)) return kExitSetting;
  roster::RosterOptions options;
  options.truncate = command.truncate;
  switch (command.kind) {
    case Command::Check: {
      std::string report;
      bool repaired = true;
      if (command.repair) repaired = store::rules::repair_copies(report);
      // Each check is stored before the results are combined: in one && expression a fault in the
      // files would skip the check of the records. The repair goes first so that the checks see
      // its outcome.
      const bool files = store::check_files(report);
      const bool records = store::rules::check_records(report);  // what the records hold
      const bool sound = files && records && repaired;
      // Each line as a terminal may show it (the report quotes no values,
      // but what it passes on from the system is not the program's own).
      std::size_t from = 0;
      // Hands escaped one line at a time, without its newline. A last line with no newline is
      // printed too: for a, newline, b the loop takes 0 to 1, then 2 to 3, and stops at from = 4.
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
    case Command::Find:
    case Command::Show: {
      roster::Query query = command.query;
      // Columns are for a person at a terminal: out has to be std::cout itself, not another stream
      // a caller supplied, and standard output must not be a pipe or a file.
      query.aligned = &out == &std::cout && isatty(STDOUT_FILENO) == 1;
      const int status = command.kind == Command::Find ? roster::find(query, out, err)
                                                       : roster::show(command.dir, query, out, err);
      return status == 0 ? kExitOk : kExitFailed;
    }
    case Command::ExportVcard:
      return roster::export_vcard(command.dir, command.query, out, err) == 0 ? kExitOk : kExitFailed;
    // The kinds answered by the first switch do not get here. A kind added to Command without a
    // case of its own ends with status 2.
    default:
      return kExitUsage;
  }
}

}  // namespace app
