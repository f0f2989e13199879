// What the store guarantees against other copies of the program, logs that
// do not belong to the files, damaged logs, stale pages and failing disks.

#include <sodium.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fixture.h"
#include "store/fields.h"
#include "store/io.h"
#include "store/journal.h"
#include "store/pager.h"

using namespace store;
namespace fs = std::filesystem;

namespace {

class Reliability : public StoreTest {
 protected:
  // Opens a file as the program does: created when missing, its keys
  // rebuilt when they must be.
  static bool open_or_create(File& f) {
    if (open(f)) return true;
    if (errorcode() == kFileNotFound) return create(f);
    if (errorcode() == kKeyFileMustBeRebuilt) return build(f);
    return false;
  }
  static void add_member(int number) {
    clear(MBR);
    MBR.NAME = "Member " + std::to_string(number);
    MBR.NUMBER = number;
    MBR.HS = "H";
    add(MBR);
  }
  static std::uint32_t count_members() {
    std::uint32_t n = 0;
    set(MBR.BY_NUMBER);
    for (next(MBR); errorcode() == 0; next(MBR)) ++n;
    return n;
  }
  static std::vector<char> bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static void put_bytes(const fs::path& p, const std::vector<char>& b) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(b.data(), static_cast<std::streamsize>(b.size()));
  }
};

// Copies forked at one moment in an empty folder: each opens or creates the
// three files and adds five members in a transaction. Every
// copy either does all of that or is refused as "in use" before it writes;
// the files end with exactly the members of the copies that succeeded.
TEST_F(Reliability, CopiesStartedTogetherRunOneAtATime) {
  constexpr int kCopies = 8, kRounds = 6;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    fs::path folder = dir() / ("round" + std::to_string(round));
    fs::create_directory(folder);
    fs::current_path(folder);
    store::testing::reset();
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    std::vector<pid_t> children;
    for (int copy = 0; copy < kCopies; ++copy) {
      pid_t pid = fork();
      if (pid == 0) {
        close(gate[1]);
        char c;
        (void)!read(gate[0], &c, 1);  // every copy starts when the gate closes
        int status = 0;
        if (open_or_create(MBR) && open_or_create(COM) && open_or_create(JOI)) {
          begin_transaction();
          for (int i = 1; i <= 5 && errorcode() == 0; ++i) add_member(copy * 100 + i);
          if (errorcode() == 0) commit();
        }
        if (errorcode() != 0) {
          bool in_use = errorcode() == kAccessDenied &&
                        store::testing::detail().find("in use by another copy") != std::string::npos;
          status = in_use ? 1 : 2;
        }
        _exit(status);
      }
      children.push_back(pid);
    }
    close(gate[0]);
    close(gate[1]);
    int succeeded = 0;
    for (pid_t pid : children) {
      int status = 0;
      waitpid(pid, &status, 0);
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_NE(WEXITSTATUS(status), 2) << "a copy failed other than by being refused";
      succeeded += WEXITSTATUS(status) == 0;
    }
    EXPECT_GE(succeeded, 1);
    ASSERT_TRUE(open(MBR)) << last();
    EXPECT_EQ(count_members(), 5u * static_cast<std::uint32_t>(succeeded));
    std::string report;
    EXPECT_TRUE(check_files(report)) << report;
    store::testing::reset();
  }
}

// The lock is the folder's: a copy that finds the folder held is refused
// before it creates a single file, and the one holding it keeps it after it
// has closed its files, for the rest of its run.
TEST_F(Reliability, TheFolderStaysLockedForTheWholeRun) {
  ASSERT_TRUE(create(MBR)) << last();
  close(MBR);
  pid_t pid = fork();
  if (pid == 0) {
    store::testing::reset();
    bool refused = !create(COM) && errorcode() == kAccessDenied && !fs::exists("COMITEE.DAT");
    bool check_refused = true;
    std::string report;
    check_refused = !check_files(report) && report.find("in use by another copy") != std::string::npos;
    _exit(refused && check_refused ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Single writes on the disk, the program killed before any checkpoint: the
// next start brings the files up to date from the log, and the log is
// closed.
TEST_F(Reliability, SingleWritesOfAKilledRunAreBroughtUpToDate) {
  ASSERT_TRUE(create(MBR) && create(COM) && create(JOI)) << last();
  store::testing::reset();
  pid_t pid = fork();
  if (pid == 0) {
    store::testing::reset();
    bool ok = open(MBR) && open(COM) && open(JOI);
    for (int i = 1; ok && i <= 5; ++i) {
      add_member(i);
      ok = errorcode() == 0;
    }
    _exit(ok && Journal::get().live() ? 0 : 1);  // no file closed, no checkpoint
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(Journal::idle(kSingleLog));
  std::string report;
  check_files(report);
  EXPECT_NE(report.find("LAWDESK.JNL: left by an interrupted run, 5 write(s)"), std::string::npos) << report;
  store::testing::reset();
  ASSERT_TRUE(open(MBR)) << last();
  EXPECT_TRUE(Journal::idle(kSingleLog));
  int count = 0;
  set(MBR.BY_NUMBER);
  for (next(MBR); errorcode() == 0; next(MBR)) ++count;
  EXPECT_EQ(count, 5);
  report.clear();
  check_files(report);
  EXPECT_NE(report.find("MEMBERS.DAT: sound, 5 records"), std::string::npos) << report;
}

// A transaction on the disk that fits the cache, the program killed after
// its commit and before any checkpoint: its log holds the finished
// transaction, which the next start brings the files up to date with; one
// killed before its commit is never seen.
TEST_F(Reliability, ATransactionOfAKilledRunIsBroughtUpToDate) {
  ASSERT_TRUE(create(MBR) && create(COM) && create(JOI)) << last();
  store::testing::reset();
  for (bool committed : {true, false}) {
    SCOPED_TRACE(committed ? "committed" : "not committed");
    pid_t pid = fork();
    if (pid == 0) {
      store::testing::reset();
      bool ok = open(MBR) && open(COM) && open(JOI);
      begin_transaction("TRANSACT");
      for (int i = 1; ok && i <= 5; ++i) {
        add_member(committed ? i : 100 + i);
        ok = errorcode() == 0;
      }
      if (committed) commit();
      _exit(ok && errorcode() == 0 && Journal::get().live() == committed ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    ASSERT_TRUE(fs::exists("TRANSACT"));
    std::string report;
    check_files(report);
    if (committed) {
      EXPECT_NE(report.find("TRANSACT: left by an interrupted run, 1 write(s) to bring the files up to date"),
                std::string::npos)
          << report;
    }
    store::testing::reset();
    ASSERT_TRUE(open(MBR)) << last();
    EXPECT_FALSE(fs::exists("TRANSACT"));
    int count = 0;
    set(MBR.BY_NUMBER);
    for (next(MBR); errorcode() == 0; next(MBR)) {
      EXPECT_LE(MBR.NUMBER, 5) << "a member of the transaction cut short";
      ++count;
    }
    EXPECT_EQ(count, 5);
    report.clear();
    check_files(report);
    EXPECT_NE(report.find("MEMBERS.DAT: sound, 5 records"), std::string::npos) << report;
    store::testing::reset();
  }
}

}  // namespace

// A page put back as an older image of itself, and a whole page added at the
// end of a file, each in a file that still opens: verify() and the check
// refuse them, and a rebuild does not build keys from them.
class StalePages : public Reliability {
 protected:
  static constexpr std::size_t kPage = 4096;
  void SetUp() override {
    Reliability::SetUp();
    ASSERT_TRUE(create(MBR) && create(COM) && create(JOI)) << last();
    for (int i = 1; i <= 40; ++i) add_member(i);
    ASSERT_STORE_OK();
    Journal::get().checkpoint();  // the writes on the disk, as a backup would take them
  }
  // The page's bytes now, to be put back after the files have changed.
  static std::vector<char> page(const char* file, std::size_t n) {
    auto b = bytes(file);
    return {b.begin() + static_cast<std::ptrdiff_t>(n * kPage),
            b.begin() + static_cast<std::ptrdiff_t>((n + 1) * kPage)};
  }
  static void put_page(const char* file, std::size_t n, const std::vector<char>& image) {
    auto b = bytes(file);
    std::copy(image.begin(), image.end(), b.begin() + static_cast<std::ptrdiff_t>(n * kPage));
    put_bytes(file, b);
  }
  static void reopen() {
    store::testing::reset();
    ASSERT_TRUE(open(MBR)) << last();
  }
  static void expect_refused(int code) {
    std::string report;
    EXPECT_FALSE(check_files(report)) << report;
    EXPECT_NE(report.find("inconsistent"), std::string::npos) << report;
    EXPECT_TRUE(open(MBR)) << last();
    EXPECT_FALSE(verify(MBR));
    EXPECT_EQ(errorcode(), code);
    EXPECT_NE(store::testing::detail().find("restore them from a backup"), std::string::npos) << last();
  }
};

TEST_F(StalePages, AnOldLeafOfAKeyFile) {
  auto old = page("MEMBERS.K04", 2);
  for (int i = 41; i <= 45; ++i) add_member(i);
  ASSERT_STORE_OK();
  store::testing::reset();
  put_page("MEMBERS.K04", 2, old);
  ASSERT_TRUE(open(MBR)) << last();
  expect_refused(kInvalidKeyFile);
}

TEST_F(StalePages, AnOldRecordPage) {
  auto old = page("MEMBERS.DAT", 2);
  clear(MBR);
  MBR.NUMBER = 3;
  get(MBR, MBR.BY_NUMBER);
  MBR.PHONE = "202-555-0100";
  put(MBR);
  ASSERT_STORE_OK();
  store::testing::reset();
  put_page("MEMBERS.DAT", 2, old);
  expect_refused(kInvalidDataFile);
}

// The old header page makes the key files look out of date; the rebuild
// that follows finds the pages newer than the header and builds nothing.
TEST_F(StalePages, AnOldHeaderPageIsNotRebuiltFrom) {
  auto old = page("MEMBERS.DAT", 1);
  for (int i = 41; i <= 43; ++i) add_member(i);
  ASSERT_STORE_OK();
  store::testing::reset();
  put_page("MEMBERS.DAT", 1, old);
  auto keys_before = bytes("MEMBERS.K01");
  EXPECT_FALSE(open(MBR));
  EXPECT_EQ(errorcode(), kKeyFileMustBeRebuilt);
  EXPECT_FALSE(build(MBR));
  EXPECT_EQ(errorcode(), kInvalidDataFile);
  EXPECT_NE(store::testing::detail().find("inconsistent"), std::string::npos) << last();
  EXPECT_EQ(bytes("MEMBERS.K01"), keys_before);
  std::string report;
  EXPECT_FALSE(check_files(report)) << report;
}

// A whole junk or zero page at the end: the check finds it, as every add
// that reaches it would.
TEST_F(StalePages, AJunkOrZeroPageAtTheEnd) {
  for (char fill : {'\0', 'x'}) {
    SCOPED_TRACE(static_cast<int>(fill));
    store::testing::reset();
    auto b = bytes("MEMBERS.DAT");
    auto whole = b;
    b.insert(b.end(), kPage, fill);
    put_bytes("MEMBERS.DAT", b);
    std::string report;
    EXPECT_FALSE(check_files(report)) << report;
    EXPECT_NE(report.find("MEMBERS.DAT: page 5 is damaged"), std::string::npos) << report;
    EXPECT_TRUE(open(MBR)) << last();
    EXPECT_FALSE(verify(MBR));
    EXPECT_EQ(errorcode(), kInvalidDataFile);
    store::testing::reset();
    put_bytes("MEMBERS.DAT", whole);
    EXPECT_TRUE(check_files(report)) << report;
  }
}

// A transaction cut short with pages of it on the disk: the log left behind
// is undone only over the files it was written for.
class LeftLog : public Reliability {
 protected:
  using Folder = std::map<std::string, std::vector<char>>;
  void SetUp() override {
    Reliability::SetUp();
    ASSERT_TRUE(create(MBR)) << last();
    // Each backup taken with the files up to date.
    for (int i = 1; i <= 30; ++i) add_member(i);
    Journal::get().checkpoint();
    older_ = save();
    for (int i = 31; i <= 60; ++i) add_member(i);
    ASSERT_STORE_OK();
    Journal::get().checkpoint();
    before_ = save();
    // A small cache makes the transaction write pages before its end.
    store::testing::set_cache_frames(16);
    begin_transaction();
    for (int i = 61; i <= 400; ++i) add_member(i);
    ASSERT_STORE_OK();
    store::testing::reset();  // the program stops here
    store::testing::set_cache_frames(kDefaultCacheFrames);
    crashed_ = save();
    ASSERT_TRUE(crashed_.count("TRANSACT"));
    ASSERT_NE(crashed_.at("MEMBERS.DAT"), before_.at("MEMBERS.DAT"));
  }
  static Folder save() {
    Folder f;
    for (const auto& e : fs::directory_iterator("."))
      if (e.is_regular_file()) f[e.path().filename().string()] = bytes(e.path());
    return f;
  }
  static void restore(const Folder& f) {
    for (const auto& e : fs::directory_iterator("."))
      if (e.is_regular_file()) fs::remove(e.path());
    for (const auto& [name, b] : f) put_bytes(name, b);
  }
  // The open is refused with 65 and a message naming why; nothing changes.
  static void expect_refused(const std::string& why) {
    Folder was = save();
    EXPECT_FALSE(open(MBR));
    EXPECT_EQ(errorcode(), kUnableToRollback) << last();
    EXPECT_NE(store::testing::detail().find(why), std::string::npos) << last();
    EXPECT_NE(store::testing::detail().find("the log is kept"), std::string::npos) << last();
    EXPECT_TRUE(save() == was) << "the folder changed";
    std::string report;
    EXPECT_FALSE(check_files(report)) << report;
    EXPECT_NE(report.find("MEMBERS.DAT: 65 UNABLE TO ROLLBACK TRANSACTION"), std::string::npos) << report;
  }
  Folder older_, before_, crashed_;
};

TEST_F(LeftLog, IsUndoneOverTheFilesItWasWrittenFor) {
  ASSERT_TRUE(open(MBR)) << last();
  EXPECT_EQ(count_members(), 60u);
  EXPECT_FALSE(fs::exists("TRANSACT"));
  EXPECT_TRUE(verify(MBR)) << last();
}

TEST_F(LeftLog, IsNotAppliedToAnOlderBackupOfTheSameFiles) {
  Folder restored = older_;
  restored["TRANSACT"] = crashed_.at("TRANSACT");
  restore(restored);
  expect_refused("does not match MEMBERS.DAT: the file is shorter");
  // The same backup made as long as the files were: the pages the log does
  // not hold are older than those it does.
  Folder same_length = older_;
  same_length["TRANSACT"] = crashed_.at("TRANSACT");
  auto& data = same_length.at("MEMBERS.DAT");
  data.resize(crashed_.at("MEMBERS.DAT").size());
  store::testing::reset();
  restore(same_length);
  EXPECT_FALSE(open(MBR));
  EXPECT_EQ(errorcode(), kUnableToRollback) << last();
  EXPECT_NE(store::testing::detail().find("does not match MEMBERS.DAT"), std::string::npos) << last();
  EXPECT_TRUE(fs::exists("TRANSACT"));
}

TEST_F(LeftLog, IsNotAppliedToAnotherSetOfFiles) {
  restore({{"TRANSACT", crashed_.at("TRANSACT")}});
  store::testing::reset();
  ASSERT_TRUE(create(MBR) || errorcode() == kUnableToRollback);
  // create() undoes logs first: refused, it made nothing.
  EXPECT_EQ(errorcode(), kUnableToRollback) << last();
  EXPECT_FALSE(fs::exists("MEMBERS.DAT"));
  // Files made elsewhere and copied in.
  fs::path elsewhere = dir() / "elsewhere";
  fs::create_directory(elsewhere);
  fs::current_path(elsewhere);
  store::testing::reset();
  ASSERT_TRUE(create(MBR)) << last();
  add_member(1);
  store::testing::reset();
  Folder other = save();
  fs::current_path(dir());
  store::testing::reset();
  other["TRANSACT"] = crashed_.at("TRANSACT");
  restore(other);
  expect_refused("does not match MEMBERS.DAT: it was written for another file");
}

// A changed byte anywhere in the log (fixed seeds): the open either refuses
// it (65, the log kept, nothing written) or gives the files back exactly as
// they were before the transaction; never anything else.
TEST_F(LeftLog, RandomDamageToTheLogNeverGivesOtherFiles) {
  std::mt19937 rng(19);
  int refused = 0;
  for (int round = 0; round < 60; ++round) {
    Folder damaged = crashed_;
    auto& log = damaged.at("TRANSACT");
    const std::size_t at = std::uniform_int_distribution<std::size_t>(0, log.size() - 1)(rng);
    log[at] = static_cast<char>(log[at] ^ std::uniform_int_distribution<int>(1, 255)(rng));
    SCOPED_TRACE(at);
    store::testing::reset();
    restore(damaged);
    if (!open(MBR)) {
      ++refused;
      EXPECT_EQ(errorcode(), kUnableToRollback) << last();
      EXPECT_TRUE(save() == damaged) << "a refused log changed the folder";
      continue;
    }
    Folder now = save();
    for (const auto& [name, b] : before_) {
      if (name == "LAWDESK.JNL") continue;
      EXPECT_TRUE(now.count(name) && now.at(name) == b) << name << " is not as before the transaction";
    }
    EXPECT_FALSE(fs::exists("TRANSACT"));
  }
  EXPECT_GT(refused, 30);
}

// One changed byte inside the log, with whole records after it.
TEST_F(LeftLog, DamageInTheMiddleIsRefusedAndTheLogKept) {
  for (double at : {0.3, 0.5, 0.8}) {
    SCOPED_TRACE(at);
    Folder damaged = crashed_;
    auto& log = damaged.at("TRANSACT");
    log[static_cast<std::size_t>(static_cast<double>(log.size()) * at)] ^= 0x20;
    store::testing::reset();
    restore(damaged);
    expect_refused("is damaged and whole records follow it");
  }
}

// One changed bit anywhere in the header (its fixed part, the list of files
// or its authentication) of a log with records behind it: the log is
// refused and kept, never taken for finished or cut short and discarded.
TEST_F(LeftLog, ADamagedHeaderIsRefusedAndTheLogKept) {
  const auto* log = reinterpret_cast<const std::uint8_t*>(crashed_.at("TRANSACT").data());
  const std::size_t header = 128 + get32(log + 88) + 32;
  ASSERT_LT(header, crashed_.at("TRANSACT").size());
  for (std::size_t at = 0; at < header; ++at) {
    SCOPED_TRACE(at);
    Folder damaged = crashed_;
    damaged.at("TRANSACT")[at] ^= static_cast<char>(1 << (at % 8));
    store::testing::reset();
    restore(damaged);
    EXPECT_FALSE(open(MBR));
    EXPECT_EQ(errorcode(), kUnableToRollback) << last();
    EXPECT_NE(store::testing::detail().find("the log is kept and nothing was undone"), std::string::npos)
        << last();
    EXPECT_TRUE(save() == damaged);
  }
  for (std::size_t at : {std::size_t{10}, std::size_t{63}, header - 1}) {
    SCOPED_TRACE(at);
    Folder damaged = crashed_;
    damaged.at("TRANSACT")[at] ^= 0x04;
    store::testing::reset();
    restore(damaged);
    expect_refused("(damage, not a cut-short end)");
    std::string report;
    store::testing::reset();
    EXPECT_FALSE(check_files(report));
    EXPECT_NE(report.find("; it cannot be undone and is kept"), std::string::npos) << report;
  }
}

// A log of an earlier format is left to the program that wrote it.
TEST_F(LeftLog, LogOfAnEarlierFormatIsRefusedAndKept) {
  for (const char* magic : {"LDSKLOG1", "LDSKLOG2", "LDSKLOG3", "LDSKLOG4"}) {
    SCOPED_TRACE(magic);
    Folder old = crashed_;
    auto& log = old.at("TRANSACT");
    std::copy(magic, magic + 8, log.begin());
    auto* head = reinterpret_cast<unsigned char*>(log.data());
    crypto_generichash(head + 88, 32, head, 88, nullptr, 0);
    store::testing::reset();
    restore(old);
    expect_refused("written by an earlier version of the program, which must undo it");
  }
}

// Two backups of the three files: B0 with members, committees and seats; B1
// is B0 and a small transaction over all three files. A large transaction
// on B1, writing pages of the member files only, is cut short. Its log is
// undone over B1; over B0, or B1 with any one file from B0, it is refused
// and kept, with a message that names the file, and nothing is written.
class BoundLog : public LeftLog {
 protected:
  void SetUp() override {
    Reliability::SetUp();
    ASSERT_TRUE(create(MBR) && create(COM) && create(JOI)) << last();
    for (int i = 1; i <= 30; ++i) add_member(i);
    for (int c = 1; c <= 3; ++c) add_committee(c);
    for (int i = 1; i <= 6; ++i) add_seat(i, 1 + i % 3);
    ASSERT_STORE_OK();
    b0_ = save();
    begin_transaction();
    add_member(31);
    add_committee(4);
    add_seat(31, 4);
    commit();
    ASSERT_STORE_OK();
    Journal::get().checkpoint();  // the files up to date, the log gone: a backup
    b1_ = save();
    store::testing::set_cache_frames(16);
    begin_transaction();
    for (int i = 100; i <= 500; ++i) add_member(i);
    ASSERT_STORE_OK();
    store::testing::reset();  // the program is killed here
    store::testing::set_cache_frames(kDefaultCacheFrames);
    crashed_ = save();
    ASSERT_TRUE(crashed_.count("TRANSACT"));
    std::vector<Journal::Entry> entries;
    std::string problem;
    ASSERT_TRUE(Journal::inspect("TRANSACT", entries, problem)) << problem;
    std::set<std::string> listed, paged;
    for (const auto& e : entries) (e.type == 4 ? listed : e.type == 2 ? paged : listed).insert(e.file);
    EXPECT_EQ(listed.size(), 12u) << "the header names every file of the set";
    for (const auto& file : paged) EXPECT_TRUE(file.starts_with("MEMBERS.")) << file;
  }
  static void add_committee(int number) {
    clear(COM);
    COM.NAME = "Committee " + std::to_string(number);
    COM.NUMBER = number;
    COM.HSJ = "H";
    add(COM);
  }
  static void add_seat(int member, int committee) {
    clear(JOI);
    JOI.CONG_NAME = "Member " + std::to_string(member);
    JOI.MBR_NUMBER = member;
    JOI.COM_NUMBER = committee;
    JOI.COMM_NAME = "Committee " + std::to_string(committee);
    add(JOI);
  }
  Folder b0_, b1_;
};

// Over B1 as it was before the large transaction wrote anything, the log
// has nothing to undo: it goes, and nothing is written.
TEST_F(BoundLog, WithNothingToUndoGoesAndWritesNothing) {
  Folder untouched = b1_;
  untouched["TRANSACT"] = crashed_.at("TRANSACT");
  restore(untouched);
  ASSERT_TRUE(open(MBR)) << last();
  EXPECT_FALSE(fs::exists("TRANSACT"));
  untouched.erase("TRANSACT");
  EXPECT_TRUE(save() == untouched);
  // So too when a file it did not touch is gone or from B0 meanwhile.
  untouched["TRANSACT"] = crashed_.at("TRANSACT");
  untouched.erase("COMITEE.K01");
  untouched["JOIN.DAT"] = b0_.at("JOIN.DAT");
  store::testing::reset();
  restore(untouched);
  ASSERT_TRUE(open(MBR)) << last();
  EXPECT_FALSE(fs::exists("TRANSACT"));
}

TEST_F(BoundLog, IsUndoneOverTheFilesOfItsBegin) {
  ASSERT_TRUE(open(MBR) && open(COM) && open(JOI)) << last();
  EXPECT_FALSE(fs::exists("TRANSACT"));
  EXPECT_EQ(count_members(), 31u);
  store::testing::reset();
  std::string report;
  EXPECT_TRUE(check_files(report)) << report;
  for (const auto& [name, b] : b1_) {
    if (name == "LAWDESK.JNL") continue;
    EXPECT_EQ(bytes(name), b) << name;
  }
}

TEST_F(BoundLog, IsRefusedOverAnOlderBackup) {
  Folder older = b0_;
  older["TRANSACT"] = crashed_.at("TRANSACT");
  restore(older);
  expect_refused(
      "does not match COMITEE.DAT: the file is not in the state it was in when the log was written");
  // Any one file of the set from B0, the others as the crash left them: one
  // that the log did not touch is refused; one that it did is undone only
  // when the undo gives it back exactly as in B1 (the pages B1 changed are
  // all in the log), else refused.
  for (const auto& [name, b] : b0_) {
    if (name == "LAWDESK.JNL" || b == b1_.at(name)) continue;
    SCOPED_TRACE(name);
    Folder mixed = crashed_;
    mixed[name] = b;
    store::testing::reset();
    restore(mixed);
    if (name.starts_with("MEMBERS.") && open(MBR)) {
      Folder now = save();
      now.erase("LAWDESK.JNL");
      Folder expected = b1_;
      expected.erase("LAWDESK.JNL");
      EXPECT_TRUE(now == expected) << "undone over B0's " << name << ", the files are not B1";
      continue;
    }
    store::testing::reset();
    expect_refused("does not match " + name + ": ");
  }
}

// A transaction over more pages than the cache holds writes some of them
// before its end. However the last of its writes meets the cache, the commit
// seals every file's header page, and a reopen under the same cache finds
// every record and sound files.
TEST_F(Reliability, TransactionsLargerThanTheCacheCommit) {
  ASSERT_TRUE(create(MBR) && create(COM) && create(JOI)) << last();
  store::testing::set_cache_frames(16);
  int had = 0;
  for (int records = 1; records <= 40; ++records) {  // 820 in all: committee numbers have 3 digits
    SCOPED_TRACE(std::to_string(records) + " records after " + std::to_string(had));
    begin_transaction("TRANSACT");
    for (int i = had + 1; i <= had + records; ++i) {
      add_member(i);
      clear(COM);
      COM.NAME = "Panel " + std::to_string(i);
      COM.NUMBER = i;
      COM.HSJ = "H";
      add(COM);
    }
    ASSERT_STORE_OK();
    commit();
    ASSERT_STORE_OK();
    had += records;
  }
  store::testing::reset();
  ASSERT_TRUE(open(MBR) && open(COM) && open(JOI)) << last();
  EXPECT_EQ(count_members(), static_cast<std::uint32_t>(had));
  std::string report;
  EXPECT_TRUE(check_files(report)) << report;
  EXPECT_NE(report.find("COMITEE.DAT: sound, " + std::to_string(had) + " records"), std::string::npos)
      << report;
  EXPECT_FALSE(fs::exists("TRANSACT"));
  store::testing::set_cache_frames(kDefaultCacheFrames);
}

// Memberships whose member or committee is not in its file: each file is
// sound on its own, the check across them is not.
TEST_F(Reliability, CheckFindsMembershipsOfMissingMembersAndCommittees) {
  ASSERT_TRUE(create(MBR) && create(COM) && create(JOI)) << last();
  add_member(1);
  add_member(2);
  clear(COM);
  COM.NAME = "Budget";
  COM.NUMBER = 1;
  add(COM);
  ASSERT_STORE_OK();
  std::string report;
  // clang-format off
  const std::pair<int, int> seats[] = {{1, 1}, {5, 1}, {6, 1}, {6, 2}, {2, 9}};
  // clang-format on
  EXPECT_TRUE(check_files(report)) << report;
  for (auto [member, committee] : seats) {
    clear(JOI);
    JOI.CONG_NAME = "Member " + std::to_string(member);
    JOI.MBR_NUMBER = member;
    JOI.COM_NUMBER = committee;
    JOI.COMM_NAME = "Committee " + std::to_string(committee);
    add(JOI);
    ASSERT_STORE_OK();
  }
  report.clear();
  EXPECT_FALSE(check_files(report));
  EXPECT_NE(report.find("JOIN.DAT: sound, 5 records"), std::string::npos) << report;
  EXPECT_NE(report.find("JOIN.DAT: 3 membership(s) name 2 member number(s) not in MEMBERS.DAT (5, 6)"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("JOIN.DAT: 2 membership(s) name 2 committee number(s) not in COMITEE.DAT (2, 9)"),
            std::string::npos)
      << report;
}

// A damaged key page under a running sequence is no end of the file: eof()
// and bof() keep the failure's code and message, and the read after it
// fails the same.
TEST_F(Reliability, EndTestsKeepTheFailureOfADamagedKeyPage) {
  ASSERT_TRUE(create(MBR)) << last();
  for (int i = 1; i <= 5; ++i) add_member(i);
  store::testing::reset();
  auto b = bytes("MEMBERS.K01");
  b[2 * 4096 + 100] ^= 1;  // the one leaf
  put_bytes("MEMBERS.K01", b);
  ASSERT_TRUE(open(MBR)) << last();
  for (bool forward : {true, false}) {
    SCOPED_TRACE(forward);
    set(MBR.BY_NAME);
    EXPECT_FALSE(forward ? eof(MBR) : bof(MBR));
    EXPECT_EQ(errorcode(), kInvalidKeyFile);
    EXPECT_EQ(error(), "INVALID KEY FILE");
    EXPECT_NE(store::testing::detail().find("MEMBERS.K01: page 2 is damaged"), std::string::npos) << last();
    forward ? next(MBR) : previous(MBR);
    EXPECT_EQ(errorcode(), kInvalidKeyFile);
  }
  // Sound keys: the ends are told.
  set(MBR.BY_NUMBER);
  EXPECT_FALSE(eof(MBR));
  next(MBR);
  EXPECT_TRUE(bof(MBR));
  EXPECT_STORE_OK();
}

// Every reader tells the outcome of a read one way: a record read, nothing
// there (the end of the data, no record of the key) or a fault. Get or clear
// reads a record by number or leaves blanks, and keeps the outcome.
std::string g_told;
void tell(std::string_view message, std::string_view) { g_told += std::string(message) + ";"; }

TEST_F(Reliability, ReadsTellNothingThereFromAFault) {
  ASSERT_TRUE(create(MBR)) << last();
  for (int i = 1; i <= 5; ++i) add_member(i);
  g_told.clear();
  EXPECT_TRUE(get_or_clear(MBR.BY_NUMBER, 3));
  EXPECT_TRUE(ok());
  EXPECT_EQ(MBR.NAME.trimmed(), "Member 3");
  EXPECT_FALSE(report_fault(tell));
  for (int gone : {0, 9}) {
    SCOPED_TRACE(gone);
    EXPECT_FALSE(get_or_clear(MBR.BY_NUMBER, gone));
    EXPECT_TRUE(end_of_data());
    EXPECT_FALSE(fault());
    EXPECT_EQ(MBR.NAME.trimmed(), "");
    EXPECT_EQ(MBR.NUMBER, 0);
    EXPECT_FALSE(report_fault(tell));
  }
  set(MBR.BY_NUMBER);
  previous(MBR);
  next(MBR);
  EXPECT_TRUE(end_of_data()) << last();  // past the last record
  EXPECT_FALSE(report_fault(tell));
  EXPECT_EQ(g_told, "");

  store::testing::reset();
  auto b = bytes("MEMBERS.K04");
  b[2 * 4096 + 100] ^= 1;  // the number key's one leaf
  put_bytes("MEMBERS.K04", b);
  ASSERT_TRUE(open(MBR)) << last();
  MBR.NAME = "left over";
  EXPECT_FALSE(get_or_clear(MBR.BY_NUMBER, 3));
  EXPECT_TRUE(fault());
  EXPECT_FALSE(end_of_data());
  EXPECT_EQ(errorcode(), kInvalidKeyFile);
  EXPECT_EQ(MBR.NAME.trimmed(), "");
  EXPECT_TRUE(report_fault(tell));
  EXPECT_EQ(g_told, "INVALID KEY FILE;");
}

// A write that fails for want of room says why, whichever call it is.
TEST_F(Reliability, AFullDiskIsNamedInTheMessage) {
  FaultEnv disk;
  set_env(&disk);
  ASSERT_TRUE(create(MBR)) << last();
  add_member(1);
  ASSERT_STORE_OK();
  disk.fail_at(1000000, false);
  add_member(2);
  const long calls = disk.count();
  ASSERT_GE(calls, 2);  // the log's write and its sync
  int reported = 0;
  for (long n = 1; n <= calls; ++n) {
    SCOPED_TRACE(n);
    disk.fail_at(n, false);
    add_member(100 + static_cast<int>(n));
    if (!disk.fired()) continue;
    // A page that fails to reach its file after the log holds the write is
    // written again from the log: nothing to report.
    if (errorcode() == 0) continue;
    ++reported;
    EXPECT_EQ(errorcode(), kUnableToLogTransaction) << last();
    EXPECT_NE(store::testing::detail().find("No space left on device"), std::string::npos) << last();
  }
  EXPECT_GE(reported, 2);
  disk.disarm();
  store::testing::reset();  // the files close while their environment lives
  set_env(nullptr);
}

// Files that may only be read are checked and verified; a write to them is
// refused with the system's reason.
TEST_F(Reliability, ReadOnlyFilesCanBeCheckedAndVerified) {
  ASSERT_TRUE(create(MBR) && create(COM) && create(JOI)) << last();
  for (int i = 1; i <= 3; ++i) add_member(i);
  ASSERT_STORE_OK();
  store::testing::reset();
  for (const auto& e : fs::directory_iterator(".")) fs::permissions(e.path(), fs::perms(0444));
  fs::permissions(".", fs::perms(0555));
  pid_t pid = fork();
  if (pid == 0) {
    // Root may write any file: the check runs as nobody.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    std::string report;
    if (!check_files(report)) {
      fprintf(stderr, "%s", report.c_str());
      _exit(1);
    }
    if (!open(MBR) || !verify(MBR) || count_members() != 3) _exit(2);
    add_member(4);
    bool refused = errorcode() == kAccessDenied &&
                   store::testing::detail().find("Permission denied") != std::string::npos;
    _exit(refused ? 0 : 4);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  fs::permissions(".", fs::perms(0755));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Files that may be read but not written (mode 0400, their owner not root),
// held in memory so that the test means the same under root.
class ReadOnlyFiles : public Reliability {
 protected:
  using Folder = std::map<std::string, std::vector<char>>;
  void SetUp() override {
    Reliability::SetUp();
    set_env(&mem_);
    ASSERT_TRUE(create(MBR) && create(COM) && create(JOI)) << last();
    for (int i = 1; i <= 40; ++i) add_member(i);
    ASSERT_STORE_OK();
    store::testing::reset();
  }
  void TearDown() override {
    store::testing::reset();
    store::testing::set_cache_frames(kDefaultCacheFrames);
    set_env(nullptr);
  }
  void member_files_read_only(bool read_only) {
    for (const std::string& name : mem_.names())
      if (name.starts_with("MEMBERS.")) mem_.set_read_only(name, read_only);
  }
  // A transaction whose pages could not reach the member files: its log
  // holds their before-images, and nothing of it is on them.
  void write_that_fails_on_the_files() {
    ASSERT_TRUE(open(MBR)) << last();
    store::testing::set_cache_frames(16);
    begin_transaction();
    add_member(41);
    ASSERT_STORE_OK();
    member_files_read_only(true);
    for (int i = 42; i <= 400 && errorcode() == 0; ++i) add_member(i);
    EXPECT_EQ(errorcode(), kUnableToLogTransaction) << last();
    EXPECT_NE(store::testing::detail().find("Permission denied"), std::string::npos) << last();
    std::vector<Journal::Entry> entries;
    std::string problem;
    ASSERT_TRUE(Journal::inspect("TRANSACT", entries, problem)) << problem;
    ASSERT_TRUE(std::any_of(entries.begin(), entries.end(), [](const auto& e) { return e.type == 2; }));
  }
  Folder members() {
    Folder f;
    for (const std::string& name : mem_.names())
      if (name.starts_with("MEMBERS.")) {
        const auto& b = *mem_.contents(name);
        f[name].assign(b.begin(), b.end());
      }
    return f;
  }
  MemEnv mem_;
};

// Found when the files are opened, with the system's reason, before any
// log is written: the program asks at start-up; a write is refused before
// it logs anything.
TEST_F(ReadOnlyFiles, AreFoundBeforeAnythingIsLogged) {
  member_files_read_only(true);
  ASSERT_TRUE(open(MBR) && open(COM)) << last();
  EXPECT_EQ(count_members(), 40u);
  EXPECT_TRUE(writable(COM)) << last();
  EXPECT_FALSE(writable(MBR));
  EXPECT_EQ(errorcode(), kAccessDenied);
  EXPECT_NE(store::testing::detail().find("MEMBERS.DAT cannot be written: Permission denied"),
            std::string::npos)
      << last();
  const Folder was = members();
  add_member(41);
  EXPECT_EQ(errorcode(), kAccessDenied) << last();
  EXPECT_NE(store::testing::detail().find("cannot be written: Permission denied"), std::string::npos)
      << last();
  EXPECT_TRUE(Journal::idle(kSingleLog));
  begin_transaction();
  add_member(41);
  EXPECT_EQ(errorcode(), kAccessDenied) << last();
  rollback();
  EXPECT_STORE_OK();
  EXPECT_FALSE(mem_.exists("TRANSACT"));
  EXPECT_TRUE(members() == was);
  store::testing::reset();
  ASSERT_TRUE(open(MBR)) << last();
  EXPECT_EQ(count_members(), 40u);
}

// A log that holds nothing to undo (no page of it reached the files) never
// locks the files: the roll back in the run, or the next run, discards it
// without writing, the files still read-only.
TEST_F(ReadOnlyFiles, ALogWithNothingToUndoNeverLocksThem) {
  for (bool next_run : {false, true}) {
    SCOPED_TRACE(next_run ? "the next run" : "the roll back");
    write_that_fails_on_the_files();
    if (HasFatalFailure()) return;
    const Folder was = members();
    if (next_run) {
      store::testing::reset();  // the program is killed
      ASSERT_TRUE(open(MBR)) << last();
    } else {
      rollback();
      ASSERT_STORE_OK();
    }
    EXPECT_FALSE(mem_.exists("TRANSACT"));
    EXPECT_TRUE(members() == was);
    store::testing::reset();
    ASSERT_TRUE(open(MBR)) << last();
    EXPECT_EQ(count_members(), 40u);
    std::string report;
    EXPECT_TRUE(check_files(report)) << report;
    member_files_read_only(false);
    store::testing::reset();
  }
}

// A log that must undo pages over files that may not be written: refused
// with the system's reason and kept; undone once they may be written.
TEST_F(ReadOnlyFiles, AnUndoTheyRefuseSaysWhyAndKeepsTheLog) {
  ASSERT_TRUE(open(MBR)) << last();
  store::testing::set_cache_frames(16);
  begin_transaction();
  for (int i = 41; i <= 400; ++i) add_member(i);
  ASSERT_STORE_OK();
  store::testing::reset();  // the program is killed
  member_files_read_only(true);
  const Folder was = members();
  EXPECT_FALSE(open(MBR));
  EXPECT_EQ(errorcode(), kUnableToRollback) << last();
  EXPECT_NE(store::testing::detail().find("cannot be written to undo the log: Permission denied"),
            std::string::npos)
      << last();
  EXPECT_TRUE(mem_.exists("TRANSACT"));
  EXPECT_TRUE(members() == was);
  member_files_read_only(false);
  store::testing::reset();
  ASSERT_TRUE(open(MBR)) << last();
  EXPECT_EQ(count_members(), 40u);
  EXPECT_FALSE(mem_.exists("TRANSACT"));
}

// The same on the disk, as the user who owns the files (nobody, when the
// tests run as root): data and key files 0400 in a folder they may write.
TEST_F(Reliability, ReadOnlyFilesInAWritableFolderLockNobodyOut) {
  ASSERT_TRUE(create(MBR) && create(COM) && create(JOI)) << last();
  for (int i = 1; i <= 3; ++i) add_member(i);
  ASSERT_STORE_OK();
  store::testing::reset();
  const bool root = geteuid() == 0;
  for (const auto& e : fs::directory_iterator(".")) {
    if (root) {
      ASSERT_EQ(chown(e.path().c_str(), 65534, 65534), 0);
    }
    fs::permissions(e.path(), fs::perms(0400));
  }
  if (root) {
    ASSERT_EQ(chown(".", 65534, 65534), 0);
  }
  pid_t pid = fork();
  if (pid == 0) {
    if (root && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    if (!open(MBR) || !open(COM) || !open(JOI) || count_members() != 3) _exit(4);
    if (writable(MBR) || errorcode() != kAccessDenied ||
        store::testing::detail().find("Permission denied") == std::string::npos)
      _exit(5);
    begin_transaction();
    add_member(4);
    if (errorcode() != kAccessDenied ||
        store::testing::detail().find("Permission denied") == std::string::npos)
      _exit(6);
    rollback();
    if (errorcode() != 0 || fs::exists("TRANSACT")) _exit(7);
    store::testing::reset();
    std::string report;
    if (!check_files(report)) {
      fprintf(stderr, "%s", report.c_str());
      _exit(8);
    }
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (root) {
    EXPECT_EQ(chown(".", 0, 0), 0);
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
