// The standard printer: appending to LAWDESK_PRINTER, the spooler through
// a stand-in `lp` on PATH, and the device-error prompt's four answers.

#include "screen/printer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "screen/screen.h"
#include "tests/support/harness.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// What the procedure under test does and saw.
std::vector<std::string> g_bands;
std::vector<int> g_results;  // 1 true, 0 false, per band
bool g_went_on = false;      // the procedure came back from its writes

void print_bands() {
  screen::show(12, 30, "UNDER THE BOX");
  for (const std::string& b : g_bands) g_results.push_back(screen::printer_write(b) ? 1 : 0);
  g_went_on = true;
}

void print_and_flush() {
  print_bands();
  screen::printer_flush();
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A process that is neither gone nor a zombie waiting for its parent.
bool running(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const auto paren = line.rfind(')');
  return paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] != 'Z';
}

// A process sent SIGKILL ends once the system next runs it, which on a busy
// machine can be a moment after kill() returned: it counts as alive only if
// it is still running two seconds on.
bool alive(pid_t pid) {
  for (int i = 0; i < 200 && running(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return running(pid);
}

class EnvVar {
 public:
  EnvVar(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~EnvVar() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  EnvVar(const EnvVar&) = delete;
  EnvVar& operator=(const EnvVar&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class Printer : public ::testing::Test {
 protected:
  void SetUp() override {
    g_bands.clear();
    g_results.clear();
    g_went_on = false;
    unset_printer_ = std::make_unique<EnvVar>("LAWDESK_PRINTER", "");
  }
  // A stand-in spooler: records its arguments, PRINTER and each job's bytes.
  void fake_lp(const std::string& body) {
    fs::create_directories(dir_ / "bin");
    const fs::path lp = dir_ / "bin" / "lp";
    std::ofstream(lp) << "#!/bin/sh\n" << body;
    fs::permissions(lp, fs::perms::owner_all);
    path_.reset();  // the old value comes back before the new one is set
    path_ = std::make_unique<EnvVar>("PATH", (dir_ / "bin").string() + ":/usr/bin:/bin");
  }
  void recording_lp() {
    fake_lp("d='" + dir_.string() +
            "'\n"
            "n=$(ls \"$d\" | grep -c '^job')\n"
            "printf '%s|%s\\n' \"$*\" \"$PRINTER\" > \"$d/args$n\"\n"
            "cat > \"$d/job$n\"\n");
  }
  int jobs() const {
    int n = 0;
    for (const auto& e : fs::directory_iterator(dir_)) n += e.path().filename().string().starts_with("job");
    return n;
  }

  TempDir temp_{"lawdesk-printer", TempDir::kStay};
  const fs::path& dir_ = temp_.path();
  std::unique_ptr<EnvVar> unset_printer_, target_, path_;
};

TEST_F(Printer, FileTargetAppendsEveryWriteAsItIs) {
  const fs::path out = dir_ / "printer.out";
  std::ofstream(out) << "old";
  target_ = std::make_unique<EnvVar>("LAWDESK_PRINTER", out.string());
  g_bands = {"NAME    STATE\r\n\r", std::string("\0\xFF\x1B", 3) + "\f\r"};
  Harness h;
  h.start(print_bands);
  EXPECT_TRUE(h.finished());
  EXPECT_EQ(g_results, (std::vector<int>{1, 1}));
  EXPECT_EQ(slurp(out), "oldNAME    STATE\r\n\r" + std::string("\0\xFF\x1B", 3) + "\f\r");
}

// A target in a folder that does not exist: each answer of the prompt.
TEST_F(Printer, UnwritableFileRaisesThePromptAndEachAnswerDoesItsPart) {
  const fs::path out = dir_ / "missing" / "printer.out";
  target_ = std::make_unique<EnvVar>("LAWDESK_PRINTER", out.string());
  struct Case {
    const char* keys;
    std::vector<int> results;
    bool went_on;
  };
  // clang-format off
  const Case cases[] = {
      {"F", {0}, true},                 // Fail: the write fails
      {"I", {1}, true},                 // Ignore: it "worked", nothing written
      {"Tab Tab Enter", {0}, true},     // Retry, Abort, Fail by the bar
      {"Esc I", {1}, true},             // Esc does not leave the prompt
      {"A", {}, false},                 // Abort: the program ends
      {"Enter F", {0}, true},           // Retry fails again: asked again
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    g_bands = {"band\r\n"};
    g_results.clear();
    g_went_on = false;
    Harness h;
    h.start(print_bands);
    ASSERT_TRUE(h.waiting());
    EXPECT_TRUE(h.contains("Printer Error"));
    EXPECT_TRUE(h.contains("Cannot open"));
    EXPECT_EQ(h.text(14, 26, 7), " Retry ");
    EXPECT_EQ(h.color(14, 26), 0x70);  // Retry is offered first
    h.keys(c.keys);
    EXPECT_TRUE(h.finished());
    EXPECT_EQ(g_results, c.results);
    EXPECT_EQ(g_went_on, c.went_on);
    EXPECT_FALSE(fs::exists(out));
    if (c.went_on) {
      EXPECT_EQ(h.text(12, 30, 13), "UNDER THE BOX");  // the box is gone again
      EXPECT_FALSE(h.contains("Printer Error"));
    }
  }
}

TEST_F(Printer, RetryAfterTheFaultIsMendedWritesOnce) {
  const fs::path out = dir_ / "later" / "printer.out";
  target_ = std::make_unique<EnvVar>("LAWDESK_PRINTER", out.string());
  g_bands = {"one\r\n", "two\r\n"};
  Harness h;
  h.start(print_bands);
  ASSERT_TRUE(h.contains("Printer Error"));
  fs::create_directory(dir_ / "later");
  h.keys("Enter");
  EXPECT_TRUE(h.finished());
  EXPECT_EQ(g_results, (std::vector<int>{1, 1}));
  EXPECT_EQ(slurp(out), "one\r\ntwo\r\n");
}

// Only a regular file or a character device is printed to. A FIFO nobody
// reads, a FIFO with a reader, a folder and a socket are refused at once
// with the prompt, so that the program never waits on them.
TEST_F(Printer, TargetThatIsNotAFileOrADeviceIsRefusedWithoutWaiting) {
  const fs::path fifo = dir_ / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const fs::path read_fifo = dir_ / "read-fifo";
  ASSERT_EQ(mkfifo(read_fifo.c_str(), 0600), 0);
  const int reader = ::open(read_fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  fs::create_directory(dir_ / "folder");
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string sock_path = (dir_ / "sock").string();
  ASSERT_LT(sock_path.size(), sizeof addr.sun_path);
  sock_path.copy(addr.sun_path, sizeof addr.sun_path - 1);
  ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
  for (const fs::path& target : {fifo, read_fifo, dir_ / "folder", fs::path(sock_path)}) {
    SCOPED_TRACE(target.string());
    target_.reset();
    target_ = std::make_unique<EnvVar>("LAWDESK_PRINTER", target.string());
    g_bands = {"band\r\n"};
    g_results.clear();
    Harness h;
    h.start(print_bands);
    ASSERT_TRUE(h.waiting());
    EXPECT_TRUE(h.contains("Printer Error")) << h.dump();
    h.keys("F");
    EXPECT_TRUE(h.finished());
    EXPECT_EQ(g_results, (std::vector<int>{0}));
  }
  char buf[16];
  EXPECT_EQ(::read(reader, buf, sizeof buf), 0);  // nothing reached the FIFO
  ::close(reader);
  ::close(sock);
  // A character device is a printer.
  target_.reset();
  target_ = std::make_unique<EnvVar>("LAWDESK_PRINTER", "/dev/null");
  g_bands = {"band\r\n\f"};
  g_results.clear();
  Harness h;
  h.start(print_bands);
  EXPECT_TRUE(h.finished());
  EXPECT_EQ(g_results, (std::vector<int>{1}));
}

TEST_F(Printer, SpoolerGetsOneRawJobPerPageWithPrinterHonoured) {
  recording_lp();
  EnvVar printer("PRINTER", "desk1");
  g_bands = {"TITLE\r\n", "line 1\r\n", "PAGE 1\r\n\f\r", "line 2\r\n", "PAGE 2\r\n\f\r", "tail"};
  Harness h;
  h.start(print_and_flush);
  EXPECT_TRUE(h.finished());
  EXPECT_EQ(g_results, (std::vector<int>(6, 1)));
  ASSERT_EQ(jobs(), 3);
  EXPECT_EQ(slurp(dir_ / "job0"), "TITLE\r\nline 1\r\nPAGE 1\r\n\f\r");
  EXPECT_EQ(slurp(dir_ / "job1"), "line 2\r\nPAGE 2\r\n\f\r");
  EXPECT_EQ(slurp(dir_ / "job2"), "tail");
  EXPECT_EQ(slurp(dir_ / "args0"), "-o raw|desk1\n");
}

// The program's settings, the owner identifier first, are its own: the
// spooler is started without any LAWDESK_ variable, and with the rest.
TEST_F(Printer, SpoolerGetsNoneOfTheProgramsSettings) {
  fake_lp("cat >/dev/null\nenv > '" + (dir_ / "env").string() + "'\n");
  EnvVar owner("LAWDESK_OWNER", "SECRET");
  EnvVar cache("LAWDESK_CACHE", "16777216");
  EnvVar other("LAWDESKTOP", "kept");
  g_bands = {"PAGE 1\r\n\f\r"};
  Harness h;
  h.start(print_bands);
  EXPECT_TRUE(h.finished());
  EXPECT_EQ(g_results, (std::vector<int>{1}));
  const std::string env = slurp(dir_ / "env");
  EXPECT_EQ(env.find("LAWDESK_"), std::string::npos) << env;
  EXPECT_EQ(env.find("SECRET"), std::string::npos) << env;
  EXPECT_NE(env.find("LAWDESKTOP=kept"), std::string::npos) << env;
  EXPECT_NE(env.find("PATH="), std::string::npos) << env;
}

TEST_F(Printer, RefusingSpoolerShowsItsMessageAndFailDropsThePage) {
  fake_lp("cat >/dev/null\necho 'lp: The printer or class does not exist.' >&2\nexit 1\n");
  g_bands = {"line\r\n", "PAGE 1\r\n\f\r"};
  Harness h;
  h.start(print_and_flush);
  ASSERT_TRUE(h.waiting());
  EXPECT_TRUE(h.contains("lp: The printer or class does not exist."));
  h.keys("F");
  EXPECT_TRUE(h.finished());
  EXPECT_EQ(g_results, (std::vector<int>{1, 0}));
  EXPECT_EQ(jobs(), 0);
}

TEST_F(Printer, AbortEndsTheProgramAndPrintsNothingMore) {
  fake_lp("cat >/dev/null\nexit 1\n");
  g_bands = {"line\r\n", "PAGE 1\r\n\f\r", "after\f"};
  Harness h;
  h.start(print_bands);
  ASSERT_TRUE(h.waiting());
  h.keys("A");
  EXPECT_TRUE(h.finished());
  EXPECT_FALSE(g_went_on);
  EXPECT_EQ(g_results, (std::vector<int>{1}));  // the page's write never returned
  recording_lp();
  EXPECT_TRUE(screen::printer_flush());
  EXPECT_EQ(jobs(), 0);  // the page was not kept for later
}

TEST_F(Printer, SpoolerThatDiesWithoutReadingIsAFailure) {
  fake_lp("exit 0\n");  // takes nothing: the write meets a closed pipe
  g_bands = {std::string(1 << 20, 'x') + "\f"};
  Harness h;
  h.start(print_bands);
  ASSERT_TRUE(h.waiting());
  EXPECT_TRUE(h.contains("did not take the output"));
  h.keys("I");
  EXPECT_TRUE(h.finished());
  EXPECT_EQ(g_results, (std::vector<int>{1}));
}

// A spooler that does not end in its time is stopped, with what it
// started, and the page is put to the user; a retry sends it again.
TEST_F(Printer, SpoolerThatDoesNotEndInTimeIsStoppedAndPrompted) {
  // Long enough for a loaded machine (the sanitizer build) to start the fake
  // spooler and let it write its pid before the wait runs out.
  screen::set_spooler_wait(2000);
  for (const char* body : {"echo $$ > \"$d/pid\"\nsleep 20\n",                             // takes nothing
                           "cat >/dev/null\nsleep 20 &\necho $! > \"$d/pid\"\nwait\n"}) {  // takes the job
    SCOPED_TRACE(body);
    fake_lp("d='" + dir_.string() + "'\n" + body);
    g_bands = {"line\r\n", "PAGE 1\r\n\f\r"};
    g_results.clear();
    Harness h;
    h.start(print_bands);
    ASSERT_TRUE(h.waiting());
    EXPECT_TRUE(h.contains("did not finish within 2 seconds")) << h.dump();
    std::ifstream pid_file(dir_ / "pid");
    pid_t pid = 0;
    ASSERT_TRUE(pid_file >> pid);
    EXPECT_FALSE(alive(pid)) << "the spooler's process is gone";
    recording_lp();
    h.keys("Enter");  // Retry: this spooler takes it
    EXPECT_TRUE(h.finished());
    EXPECT_EQ(g_results, (std::vector<int>{1, 1}));
    ASSERT_EQ(jobs(), 1);
    EXPECT_EQ(slurp(dir_ / "job0"), "line\r\nPAGE 1\r\n\f\r");
    fs::remove(dir_ / "job0");
    fs::remove(dir_ / "pid");
  }
  screen::set_spooler_wait(0);
}

// A spooler that is slow to take its page: row 25 says the program waits
// and how long it will at most, while it waits; the row comes back after.
TEST_F(Printer, WaitForTheSpoolerIsShownWhileItLasts) {
  screen::set_spooler_wait(6000);
  fake_lp("cat >/dev/null\nsleep 2\n");
  g_bands = {"PAGE 1\r\n\f\r"};
  std::atomic<bool> done{false};
  std::string seen;
  Harness h;
  std::thread watch([&] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done && std::chrono::steady_clock::now() < until) {
      const std::string row = h.row(25);
      if (seen.empty() && row.find("WAITING") != std::string::npos) seen = row;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  h.start([] {
    screen::show(25, 1, "ROW 25 BELOW");
    print_bands();
  });
  done = true;
  watch.join();
  screen::set_spooler_wait(0);
  EXPECT_TRUE(h.finished());
  EXPECT_EQ(g_results, (std::vector<int>{1}));
  EXPECT_NE(seen.find("WAITING FOR THE PRINT SPOOLER: "), std::string::npos) << seen;
  EXPECT_NE(seen.find(" SECONDS LEFT"), std::string::npos) << seen;
  EXPECT_EQ(h.text(25, 1, 12), "ROW 25 BELOW") << "the row is back";
}

TEST_F(Printer, MissingSpoolerIsReported) {
  fs::create_directories(dir_ / "empty");
  path_ = std::make_unique<EnvVar>("PATH", (dir_ / "empty").string());
  g_bands = {"\f"};
  Harness h;
  h.start(print_bands);
  ASSERT_TRUE(h.waiting());
  EXPECT_TRUE(h.contains("lp is not installed")) << h.dump();
  h.keys("Enter I");  // Retry finds it missing again
  EXPECT_TRUE(h.finished());
  EXPECT_EQ(g_results, (std::vector<int>{1}));
}

}  // namespace
