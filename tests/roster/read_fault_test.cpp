// An import whose reads of the files fail: at every read of the member
// number key it makes, the import is refused with the fault named, or made
// whole; a failed read is never taken for an empty file.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "roster/roster.h"
#include "store/io.h"
#include "store/store.h"
#include "store/testing.h"
#include "tests/roster/roster_fixture.h"

namespace roster {
namespace {

namespace fs = std::filesystem;
using roster_test::RosterTest;

// The files of the folder, the Nth read of one of them failing (counted
// from arm()).
class ReadFailing : public store::Env {
 public:
  explicit ReadFailing(std::string name) : name_(std::move(name)) {}
  void arm(long n) {
    fail_at_ = n;
    reads_ = 0;
  }
  long reads() const { return reads_; }
  bool fired() const { return fail_at_ > 0 && reads_ >= fail_at_; }

  std::unique_ptr<store::IoFile> open(const std::string& name, bool create) override {
    auto file = store::posix_env().open(name, create);
    if (!file || name != name_) return file;
    return std::make_unique<Counted>(std::move(file), *this);
  }
  bool exists(const std::string& name) override { return store::posix_env().exists(name); }
  bool remove(const std::string& name) override { return store::posix_env().remove(name); }
  bool rename(const std::string& from, const std::string& to) override {
    return store::posix_env().rename(from, to);
  }
  bool sync_dir() override { return store::posix_env().sync_dir(); }
  bool lock(const std::string& name) override { return store::posix_env().lock(name); }
  void unlock(const std::string& name) override { store::posix_env().unlock(name); }

 private:
  class Counted : public store::IoFile {
   public:
    Counted(std::unique_ptr<store::IoFile> file, ReadFailing& env) : file_(std::move(file)), env_(env) {}
    bool read(std::uint64_t offset, void* data, std::size_t n) override {
      if (++env_.reads_ == env_.fail_at_) {
        store::set_io_reason(EIO);
        return false;
      }
      return file_->read(offset, data, n);
    }
    bool write(std::uint64_t offset, const void* data, std::size_t n) override {
      return file_->write(offset, data, n);
    }
    bool sync() override { return file_->sync(); }
    bool truncate(std::uint64_t size) override { return file_->truncate(size); }
    std::uint64_t size() override { return file_->size(); }

   private:
    std::unique_ptr<store::IoFile> file_;
    ReadFailing& env_;
  };

  std::string name_;
  long fail_at_ = 0;
  long reads_ = 0;
};

class RosterReadFault : public RosterTest {
 protected:
  void SetUp() override {
    RosterTest::SetUp();
    base_ = scratch("base");
    roster_test::write(base_ / "members.csv",
                       "number,name,party,state,district,chamber\r\n"
                       "1,\"Doe, Jane\",D,OR,03,H\r\n"
                       "2,\"Roe, Richard\",R,KS,,S\r\n");
    // Committees enough that reading their files through puts the member
    // number key out of a small cache.
    std::string committees = "number,name,chamber\r\n";
    for (int i = 1; i <= 400; ++i) committees += std::to_string(i) + ",Panel " + std::to_string(i) + ",H\r\n";
    roster_test::write(base_ / "committees.csv", committees);
    more_ = scratch("more");
    roster_test::write(more_ / "members.csv",
                       "name,party,state,district,chamber\r\n"
                       "\"New, Member\",R,TX,04,H\r\n");
    roster_test::write(more_ / "committees.csv", "name,chamber\r\n");
  }

  // The base roster imported into a fresh folder, the files closed.
  void fresh_base() {
    enter_fresh_directory();
    store::testing::set_cache_frames(4096);
    ASSERT_EQ(import(base_.string()), 0) << err_.str();
    store::testing::reset();
    store::testing::set_cache_frames(16);
    out_.str("");
    err_.str("");
  }

  fs::path base_, more_;
};

// MEMBERS.K04 is the member number key, from which a new member's number is
// the highest plus 1: a read of it that fails is no empty file, whose new
// numbers would start again at 1 and collide.
TEST_F(RosterReadFault, AFailedReadOfTheNumberKeyIsReportedNotTakenForAnEmptyFile) {
  ReadFailing env("MEMBERS.K04");
  store::set_env(&env);
  ASSERT_NO_FATAL_FAILURE(fresh_base());
  env.arm(0);
  ASSERT_EQ(import(more_.string()), 0) << err_.str();
  const long reads = env.reads();
  ASSERT_GT(reads, 0);
  for (long n = 1; n <= reads; ++n) {
    SCOPED_TRACE("read " + std::to_string(n) + " of " + std::to_string(reads));
    ASSERT_NO_FATAL_FAILURE(fresh_base());
    env.arm(n);
    const int status = import(more_.string());
    EXPECT_TRUE(env.fired());
    env.arm(0);
    store::testing::reset();
    const roster_test::Contents c = contents();
    if (status == 0) {
      ASSERT_EQ(c.members.size(), 3u);
      EXPECT_EQ(c.members.back().number, 3);
      continue;
    }
    EXPECT_EQ(c.members.size(), 2u);
    EXPECT_NE(err_.str().find("nothing was imported"), std::string::npos) << err_.str();
    EXPECT_NE(err_.str().find("MEMBERS.K04"), std::string::npos) << err_.str();  // the fault named
    EXPECT_EQ(err_.str().find("CREATES DUPLICATE KEY"), std::string::npos) << err_.str();
  }
  store::testing::set_cache_frames(4096);
  store::set_env(nullptr);
}

}  // namespace
}  // namespace roster
