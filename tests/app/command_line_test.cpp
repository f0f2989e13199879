// The command line: what each option asks for, the owner setting, and the
// statuses of the options that run without the screen.

#include "app/command_line.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "store/pager.h"
#include "store/records.h"
#include "tests/support/files.h"

namespace {

using app::Command;

// Drives the command line inside the test process: argument lists go through the parser, and the
// Command that comes back is compared with a table or handed on to be run, with string streams in
// place of standard output and error. The owner and cache settings are first tried by direct
// calls, then through the environment as a run reads them. The --check tests seed data files in a
// temporary folder, close them and then run the command on them. The owner, the cache limit, the
// current directory and the environment belong to the whole process, so what one test leaves there
// the next one meets.
Command parse(std::vector<std::string_view> args) { return app::parse_command_line(args); }

// Each row is parsed afresh and four fields are compared. An option that needs an argument takes
// the next word whatever it looks like: "--import", "--check" gives Import with dir "--check", not
// a request to check.
TEST(CommandLine, ParsesEachOption) {
  struct Case {
    std::vector<std::string_view> args;
    Command::Kind kind;
    // The argument of the option that chose the kind. It is not always a folder: "--sho=Finance"
    // puts "Finance" here.
    std::string dir;
    bool truncate;
    // The -C folders in the order given, kept apart from dir. The default lets rows without -C
    // leave it out; "-Ca", "--check", "--directory", "b" must give a, then b.
    std::vector<std::string> directories = {};
  };
  // clang-format off
  const std::vector<Case> cases = {
    {{},                                      Command::Start,        "",     false},
    {{"--help"},                              Command::Help,         "",     false},
    {{"-h"},                                  Command::Help,         "",     false},
    {{"--version"},                           Command::Version,      "",     false},
    {{"--check"},                             Command::Check,        "",     false},
    {{"--repair", "--check"},                 Command::Check,        "",     false},
    {{"--import", "in"},                      Command::Import,       "in",   false},
    {{"--import=in dir"},                     Command::Import,       "in dir", false},
    {{"--truncate", "--import", "in"},        Command::Import,       "in",   true},
    {{"--import-roster", "--truncate"},       Command::ImportRoster, "",     true},
    {{"--export", "out"},                     Command::Export,       "out",  false},
    {{"--export=out"},                        Command::Export,       "out",  false},
    // Abbreviations that name one option; "--import" is itself an option,
    // so it is not taken for a prefix of --import-roster.
    {{"--vers"},                              Command::Version,      "",     false},
    {{"--che"},                                Command::Check,        "",     false},
    {{"--import-r", "--t"},                   Command::ImportRoster, "",     true},
    {{"--sho=Finance"},                       Command::Show,         "Finance", false},
    {{"--import", "--check"},                 Command::Import,       "--check", false},
    {{"--export", "--"},                      Command::Export,       "--",   false},
    // -C, cumulative, in any place; "--" ends the options.
    {{"-C", "a"},                             Command::Start,        "",     false, {"a"}},
    {{"-Ca", "--check", "--directory", "b"},  Command::Check,        "",     false, {"a", "b"}},
    {{"--dir=a", "--export", "out"},          Command::Export,       "out",  false, {"a"}},
    {{"--check", "--"},                       Command::Check,        "",     false},
  };
  // clang-format on
  for (const Case& c : cases) {
    const Command got = parse(c.args);
    // The first row has no words, so args[0] may be read only after the empty test.
    SCOPED_TRACE(c.args.empty() ? "(none)" : std::string(c.args[0]));
    EXPECT_EQ(got.kind, c.kind) << got.problem;
    EXPECT_EQ(got.dir, c.dir);
    EXPECT_EQ(got.truncate, c.truncate);
    EXPECT_EQ(got.directories, c.directories);
  }
}

// Refusals are worded as GNU tools word them: one line, then where to read
// more, on standard error, with status 2.
TEST(CommandLine, RefusesWhatItDoesNotKnow) {
  // An abbreviation is reported under its full name once it is settled ("--ver=1" names
  // '--version') and as typed while it is ambiguous ("--imp"). In "-hx" the h takes no argument,
  // so x is read as a second short option and refused.
  struct Case {
    std::vector<std::string_view> args;
    // Only the beginning of the message is compared, so "only one of" holds without repeating the
    // list of options after it.
    std::string problem;
  };
  // clang-format off
  const std::vector<Case> cases = {
    {{"--frobnicate"},            "unrecognized option '--frobnicate'"},
    {{"--x"},                     "unrecognized option '--x'"},
    {{"--x=1"},                   "unrecognized option '--x=1'"},
    {{"-x"},                      "invalid option -- 'x'"},
    {{"-hx"},                     "invalid option -- 'x'"},
    {{"--imp"},                   "option '--imp' is ambiguous; possibilities: '--import' '--import-roster'"},
    {{"--check=now"},             "option '--check' doesn't allow an argument"},
    {{"--ver=1"},                 "option '--version' doesn't allow an argument"},
    {{"--import"},                "option '--import' requires an argument"},
    {{"--dir"},                   "option '--directory' requires an argument"},
    {{"--exp"},                   "option '--exp' is ambiguous; possibilities: '--export' '--export-vcard'"},
    {{"--ch"},                    "option '--ch' is ambiguous; possibilities: '--check' '--chamber'"},
    {{"-C"},                      "option requires an argument -- 'C'"},
    {{"--export="},               "--export needs a folder"},
    {{"-C", ""},                  "-C needs a folder"},
    {{"members.csv"},             "extra operand 'members.csv'"},
    {{"--", "--check"},           "extra operand '--check'"},
    {{"--check", "--version"},    "only one of"},
    {{"-h", "--help"},            "only one of"},
    {{"--import", "a", "--export", "b"}, "only one of"},
    {{"--truncate"},              "--truncate goes with --import"},
    {{"--export", "out", "--truncate"}, "--truncate goes with --import"},
    {{"--repair"},                "--repair goes with --check"},
    {{"--import", "a", "--repair"}, "--repair goes with --check"},
    {{"--export-vcard", "x.vcf", "--committees"}, "--committees has no vCards"},
  };
  // clang-format on
  for (const Case& c : cases) {
    const Command got = parse(c.args);
    // No row here is empty, so args[0] needs no guard.
    SCOPED_TRACE(std::string(c.args[0]));
    EXPECT_EQ(got.kind, Command::Usage);
    EXPECT_TRUE(got.problem.starts_with(c.problem)) << got.problem;
  }
  // The table stops at the parsed problem. This part carries one refusal through run_command,
  // which adds the program's name in front and the pointer to --help behind, and leaves standard
  // output empty.
  std::ostringstream out, err;
  EXPECT_EQ(app::run_command(parse({"--x"}), out, err), app::kExitUsage);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(), "lawdesk: unrecognized option '--x'\nTry 'lawdesk --help' for more information.\n");
}

TEST(CommandLine, HelpListsOptionsSettingsAndStatuses) {
  std::ostringstream out, err;
  EXPECT_EQ(app::run_command(parse({"--help"}), out, err), app::kExitOk);
  // The statuses are sought with their blanks, as "  0 ", so that a digit inside another number or
  // word does not count as the table entry.
  for (const char* word : {"-h, --help", "--version", "-C, --directory DIR", "--check", "--import DIR",
                           "--import-roster", "--export DIR", "--truncate", "LAWDESK_OWNER", "LAWDESK_CACHE",
                           "LAWDESK_PRINTER", "NO_COLOR", "Exit status", "  0 ", "  1 ", "  2 ", "  3 "}) {
    EXPECT_NE(out.str().find(word), std::string::npos) << word;
  }
  // A new stream, because out still holds the help text and the version line is compared whole.
  // err is shared, so the check at the end covers both runs.
  std::ostringstream v;
  EXPECT_EQ(app::run_command(parse({"--version"}), v, err), app::kExitOk);
  EXPECT_EQ(v.str(), "lawdesk (LAWMAKER DESK) 1.1.0\n");
  EXPECT_EQ(err.str(), "");
}

// -C enters each folder in turn, each from the one before; a folder that
// cannot be entered is named with the system's reason.
TEST(CommandLine, DirectoryIsEnteredBeforeAnythingElse) {
  TempDir tmp("lawdesk", TempDir::kStay);
  // Kept for the way back, and as the value the failed change below is compared with.
  const std::filesystem::path start = std::filesystem::current_path();
  std::filesystem::create_directories(tmp.path() / "a" / "b");
  std::ostringstream err;
  // The arguments are views into temporary strings, which live until the end of this full
  // expression. Parsing and entering therefore stand in one expression; a list of such views kept
  // for a later statement would dangle.
  EXPECT_TRUE(
      app::enter_directories(parse({"-C", tmp.path().string(), "-C", "a", "--directory=b", "--check"}), err));
  // The system reports the current directory with symbolic links resolved, so the expected path is
  // made canonical too; a temporary folder reached through a link would otherwise differ.
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(tmp.path() / "a" / "b"));
  EXPECT_EQ(err.str(), "");
  // Later tests share the current directory, so it is put back before the failing case is tried.
  std::filesystem::current_path(start);

  EXPECT_FALSE(app::enter_directories(parse({"-C", (tmp.path() / "missing").string()}), err));
  // err was still empty after the successful call, so the whole text can be compared, not just a
  // part.
  EXPECT_EQ(err.str(), "lawdesk: cannot change to directory '" + (tmp.path() / "missing").string() +
                           "': No such file or directory\n");
  EXPECT_EQ(std::filesystem::current_path(), start);
  // --help and --version do not need the folder.
  EXPECT_TRUE(app::enter_directories(parse({"-C", (tmp.path() / "missing").string(), "--help"}), err));
}

// The owner identifier is counted in characters of UTF-8 text, and each
// must be printable; what is wrong is said, the value never shown.
TEST(CommandLine, OwnerMustBeSixPrintableCharactersAndIsNeverShown) {
  // Six characters, not six bytes: "ÄBCDEF" is 7 bytes and the six faces are 24. Blanks are
  // accepted between other characters.
  for (const char* good : {"ABCDEF", "ÄBCDEF", "🙂🙂🙂🙂🙂🙂", "A B CD", "ÉTÉ 95"}) {
    std::ostringstream err;
    EXPECT_TRUE(app::apply_owner(good, err)) << good << ": " << err.str();
    EXPECT_EQ(err.str(), "");
    // The store applies the same rule by itself, so each value is given to both functions, here
    // and in the refusals below.
    EXPECT_TRUE(store::set_owner(good)) << good;
  }
  std::ostringstream err;
  // A null pointer stands for an unset variable: accepted without a message, unlike the empty
  // string, which has 0 characters.
  EXPECT_TRUE(app::apply_owner(nullptr, err));
  EXPECT_EQ(err.str(), "");
  struct Case {
    const char* owner;
    // The reason as printed, brackets included. Six plain blanks pass the count and are refused as
    // blanks only; six no-break spaces are refused as invisible characters.
    const char* why;
  };
  // clang-format off
  const Case cases[] = {
      {"",              "(it has 0 characters)"},
      {"ABCDE",         "(it has 5 characters)"},
      {"SECRET7",       "(it has 7 characters)"},
      {"ÄBCDE",         "(it has 5 characters)"},   // 6 bytes
      {"🙂🙂",          "(it has 2 characters)"},   // 8 bytes
      {"      ",        "(it is blanks only)"},
      {"ABC\nEF",       "(it holds a control character)"},
      {"ABC\tEF",       "(it holds a control character)"},
      {"ABC\x7f" "EF",  "(it holds a control character)"},
      {"ABC\u0085EF",  "(it holds a control character)"},   // C1 NEL
      {"ABC\xff" "EF",  "(it is not UTF-8 text)"},
      {"ABC\xc3" "EF",  "(it is not UTF-8 text)"},            // cut short
      {"AB\xc0\x81" "EF", "(it is not UTF-8 text)"},          // overlong
      // Characters that show nothing or steer the text: an identifier
      // holding one looks like another, or like blanks.
      {"ABC\u200bEF",  "(it holds an invisible character)"},   // zero-width space
      {"ABC\u202eEF",  "(it holds an invisible character)"},   // right-to-left override
      {"ABC\u2066EF",  "(it holds an invisible character)"},   // left-to-right isolate
      {"ABC\u00adEF",  "(it holds an invisible character)"},   // soft hyphen
      {"ABC\ufeffEF",  "(it holds an invisible character)"},   // byte order mark
      {"ABC\u00a0EF",  "(it holds an invisible character)"},   // no-break space
      {"ABC\u3000EF",  "(it holds an invisible character)"},   // ideographic space
      {"ABCDE\U000E0041", "(it holds an invisible character)"}, // tag letter
      {"\u00a0\u00a0\u00a0\u00a0\u00a0\u00a0", "(it holds an invisible character)"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.owner);
    std::ostringstream e;
    EXPECT_FALSE(app::apply_owner(c.owner, e));
    EXPECT_EQ(e.str(),
              std::string("lawdesk: LAWDESK_OWNER must be exactly 6 printable characters ") + c.why + "\n");
    // The empty string is found at position 0 of any text, so the search would fail for it, and a
    // value of blanks has nothing to give away. All other values must be absent from the message.
    if (std::string(c.owner).find_first_not_of(' ') != std::string::npos) {
      EXPECT_EQ(e.str().find(c.owner), std::string::npos);
    }
    EXPECT_FALSE(store::set_owner(c.owner));
  }
  // The accepted values above were really set, the last being "ÉTÉ 95"; the default goes back so
  // that later tests do not create files under that owner.
  ASSERT_TRUE(store::set_owner(store::kDefaultOwner));
}

// The order of the rows matters: a refused value must leave the limit of the last accepted one, so
// every row after the 64 GiB one expects its 16777216 pages. Both bounds are inclusive, and one
// byte beyond either is refused. The 23-digit value does not fit in 64 bits and must be refused,
// not wrapped round.
TEST(CommandLine, CacheIsBytesWithinBoundsAndABadValueKeepsTheBudget) {
  struct Case {
    const char* value;
    bool ok;
    // The bytes divided by 4096: 1048576 gives 256 and 68719476736 gives 16777216.
    std::size_t pages;  // of 4 KiB, after the call
  };
  // clang-format off
  const Case cases[] = {
    {nullptr,         true,  4096},
    {"1048576",       true,  256},
    {"33554432",      true,  8192},
    {"68719476736",   true,  16777216},
    {"1048575",       false, 16777216},
    {"68719476737",   false, 16777216},
    {"0",             false, 16777216},
    {"",              false, 16777216},
    {"16M",           false, 16777216},
    {"-1048576",      false, 16777216},
    {" 1048576",      false, 16777216},
    {"99999999999999999999999", false, 16777216},
  };
  // clang-format on
  for (const Case& c : cases) {
    std::ostringstream err;
    // The value of the first row is null and cannot be streamed as text, hence "(unset)".
    EXPECT_EQ(app::apply_cache(c.value, err), c.ok) << (c.value ? c.value : "(unset)");
    EXPECT_EQ(store::Pager::cache_limit(), c.pages) << (c.value ? c.value : "(unset)");
    if (c.ok) {
      EXPECT_EQ(err.str(), "");
    } else {
      // Building a string from the value is possible here because the one null row is an accepted
      // one and takes the other branch.
      EXPECT_NE(err.str().find("LAWDESK_CACHE must be a number of bytes from 1048576 (1 MiB) to "
                               "68719476736 (64 GiB), not \"" +
                               std::string(c.value) + "\""),
                std::string::npos)
          << err.str();
    }
  }
  std::ostringstream err;
  EXPECT_TRUE(app::apply_cache(nullptr, err));
}

// Runs --check in a temporary folder with a valid owner in the environment, where run_command
// finds it. A test may overwrite the owner, since TearDown removes the variable whatever it holds;
// any other variable a test sets it must unset itself.
class CheckOption : public InTempDir {
 protected:
  void SetUp() override {
    InTempDir::SetUp();
    setenv("LAWDESK_OWNER", "TESTER", 1);
  }
  void TearDown() override {
    unsetenv("LAWDESK_OWNER");
    InTempDir::TearDown();
  }
  // Joins both streams into report, replacing what it held, so a test can look for a text without
  // saying which stream carries it. Returns the exit status.
  int check(std::string& report) {
    std::ostringstream out, err;
    const int status = app::run_command(parse({"--check"}), out, err);
    report = out.str() + err.str();
    return status;
  }
};

TEST_F(CheckOption, SoundFilesGiveZeroAndADamagedOneOne) {
  create_files();
  ASSERT_TRUE(files::seed_files(
      {.members = {{.number = 1, .name = "Adams, Ann", .party = "D", .state = "TX", .hs = "S"}}}));
  // Closed before the check, so that it and the byte changed further down work on the files as
  // they lie on disk, not on files this test still holds open.
  store::close(store::JOI);
  store::close(store::COM);
  store::close(store::MBR);

  std::string report;
  EXPECT_EQ(check(report), app::kExitOk) << report;
  EXPECT_FALSE(report.empty());

  {  // one changed byte in the last page of the member file
    // Opened for reading as well as writing, since writing alone would empty the file. The end of
    // the block closes the stream, which puts the byte into the file before the next check.
    std::fstream f("MEMBERS.DAT", std::ios::in | std::ios::out | std::ios::binary);
    f.seekg(-100, std::ios::end);
    const char c = static_cast<char>(f.get());
    // Reading moved the position on by one, so it is set back to write over the same byte.
    f.seekp(-100, std::ios::end);
    // Exclusive-or with a value other than zero changes the byte whatever it was.
    f.put(static_cast<char>(c ^ 0x5A));
  }
  EXPECT_EQ(check(report), app::kExitFailed) << report;
}

// Records that break the rules of what a record may hold (as earlier
// versions of the forms could write them) are named with their field, and
// no value is quoted.
TEST_F(CheckOption, RecordsThatBreakTheRulesAreReported) {
  create_files();
  // Seeding lets these values through, so the check has something to find. Member 1's name holds
  // two control bytes, and the expected line names the first, 0x7F.
  ASSERT_TRUE(files::seed_files(
      {.members = {{.number = 1, .name = "Adams\x7F\x1b]0;x", .party = "D", .state = "TX", .hs = "S"},
                   {.number = 2, .name = "Baker, Bob", .party = "", .state = "NY", .hs = "H"}},
       .committees = {{.number = 7, .name = "Budget", .hsj = "X"}}}));
  store::close(store::JOI);
  store::close(store::COM);
  store::close(store::MBR);
  std::string report;
  EXPECT_EQ(check(report), app::kExitFailed) << report;
  for (const char* says : {"MEMBERS.DAT: member 1: MBR:NAME holds the control byte 0x7F",
                           "MEMBERS.DAT: member 2: MBR:PARTY is blank",
                           "COMITEE.DAT: committee 7: COM:HSJ is not one of the letters HSJ"})
    EXPECT_NE(report.find(says), std::string::npos) << says << "\n" << report;
  // The name also holds an escape byte, which a terminal would obey if the report repeated it.
  EXPECT_EQ(report.find('\x1b'), std::string::npos) << report;
}

// A membership whose copy of a name is not its record's is reported, and
// --check --repair gives it the name; one that cannot take it (it would
// equal another membership) is kept and named.
TEST_F(CheckOption, StaleNameCopiesAreReportedAndRepaired) {
  create_files();
  // Committees 2 and 3 share their first 50 characters, and a membership's copy of the name holds
  // no more than those. Member 1 sits on both, so giving committee 3's name to the second
  // membership would make it equal to the first.
  const std::string long_name = std::string(50, 'C');
  ASSERT_TRUE(files::seed_files(
      {.members = {{.number = 1, .name = "Adams, Ann", .party = "D", .state = "TX", .hs = "S"},
                   {.number = 2, .name = "Baker, Bob", .party = "R", .state = "NY", .hs = "S"}},
       .committees = {{.number = 1, .name = "Budget", .hsj = "S"},
                      {.number = 2, .name = long_name + " One", .hsj = "S"},
                      {.number = 3, .name = long_name + " Two", .hsj = "S"}},
       .memberships = {
           {.mbr_number = 1, .com_number = 1, .cong_name = "Adams, Old", .comm_name = "Budget"},
           {.mbr_number = 2, .com_number = 1, .cong_name = "Baker, Bob", .comm_name = "Old Budget"},
           {.mbr_number = 1, .com_number = 2, .cong_name = "Adams, Ann", .comm_name = long_name},
           {.mbr_number = 1, .com_number = 3, .cong_name = "Adams, Ann", .comm_name = "Old"}}}));
  store::close(store::JOI);
  store::close(store::COM);
  store::close(store::MBR);
  std::string report;
  EXPECT_EQ(check(report), app::kExitFailed) << report;
  for (const char* says :
       {"JOIN.DAT: the membership of member 1 on committee 1 holds another name than member 1's",
        "JOIN.DAT: the membership of member 2 on committee 1 holds another name than committee 1's",
        "JOIN.DAT: the membership of member 1 on committee 3 holds another name than committee 3's",
        "lawdesk --check --repair"})
    EXPECT_NE(report.find(says), std::string::npos) << says << "\n" << report;

  std::ostringstream out, err;
  // Still a failure although two memberships are mended, because the one on committee 3 remains.
  EXPECT_EQ(app::run_command(parse({"--check", "--repair"}), out, err), app::kExitFailed) << out.str();
  report = out.str();
  // The two are member 1 on committee 1, with an old member name, and member 2 on committee 1,
  // with an old committee name. The 50-character copy for committee 2 already matches and is not
  // counted.
  EXPECT_NE(report.find("JOIN.DAT: 2 membership(s) given their member's and committee's names"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("JOIN.DAT: the membership of member 1 on committee 3 cannot take"), std::string::npos)
      << report;
  const files::Contents c = files::read_files();
  ASSERT_EQ(c.memberships.size(), 4u);
  for (const files::Membership& j : c.memberships) {
    SCOPED_TRACE(std::to_string(j.mbr_number) + "/" + std::to_string(j.com_number));
    EXPECT_EQ(j.cong_name, j.mbr_number == 1 ? "Adams, Ann" : "Baker, Bob");
    // Only committee 1 is compared: the membership on committee 3 keeps its old name, and the copy
    // for committee 2 is the cut one.
    if (j.com_number == 1) {
      EXPECT_EQ(j.comm_name, "Budget");
    }
  }
  // Once the committee that collides is renamed, the repair leaves none.
  ASSERT_TRUE(store::open(store::COM));
  // The number is the key for the read, so it is set first; the new name is set after the read,
  // which fills the record, and before the put, which writes it.
  store::COM.NUMBER = 3;
  store::get(store::COM, store::COM.BY_NUMBER);
  store::COM.NAME = "Third";
  store::put(store::COM);
  // The repair below opens the files itself and must find the new name in them.
  store::close(store::COM);
  // Emptied so that a failure below prints only the second repair's report.
  out.str("");
  EXPECT_EQ(app::run_command(parse({"--check", "--repair"}), out, err), app::kExitOk) << out.str();
  // A plain check afterwards shows that the repair reached the files and was not just reported.
  EXPECT_EQ(check(report), app::kExitOk) << report;
}

TEST_F(CheckOption, ABadCacheIsASettingError) {
  setenv("LAWDESK_CACHE", "lots", 1);
  std::string report;
  const int status = check(report);
  // The fixture removes only the owner, so the cache setting is removed here, before other tests
  // run a command.
  unsetenv("LAWDESK_CACHE");
  EXPECT_EQ(status, app::kExitSetting);
  EXPECT_NE(report.find("LAWDESK_CACHE must be a number of bytes"), std::string::npos) << report;
}

TEST_F(CheckOption, ABadOwnerIsASettingError) {
  setenv("LAWDESK_OWNER", "TOOLONG", 1);
  std::string report;
  // Seven characters, one too many. No data files were created in this folder, and the status must
  // still name the setting as the cause, not a failed check.
  EXPECT_EQ(check(report), app::kExitSetting);
  EXPECT_NE(report.find("LAWDESK_OWNER"), std::string::npos);
}

}  // namespace
