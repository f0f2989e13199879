#pragma once
// The data files of a test: a fixture that gives every test a fresh
// temporary folder as its current directory and a store that starts as a
// new run would, and the three files' contents as plain values, to seed the
// files with and to read them back as.
//
//   class Browse : public InTempDir {};
//   TEST_F(Browse, ...) {
//     create_files();
//     seed_files({.members = {{.number = 1, .name = "Adams, Ann", .hs = "S"}},
//                 .committees = {{.number = 4, .name = "Budget", .hsj = "S"}},
//                 .memberships = {{.mbr_number = 1, .com_number = 4}}});
//     ...
//     EXPECT_EQ(read_files().members.size(), 1u);
//   }

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/temp_dir.h"

namespace files {

// Text fields without their trailing blanks, code page 437 bytes.
struct Member {
  std::int32_t number = 0;
  std::string name{}, party{}, state{}, hs{}, phone{}, fax{}, district{}, address{}, email{};
  bool operator==(const Member&) const = default;
};

struct Committee {
  std::int32_t number = 0;
  std::string name{}, hsj{}, address{}, phone{}, fax{}, email{};
  bool operator==(const Committee&) const = default;
};

struct Membership {
  std::int32_t mbr_number = 0, com_number = 0;
  std::string cong_name{}, comm_name{};
  bool operator==(const Membership&) const = default;
};

// Members and committees by number, memberships along JOI.BY_MEM.
struct Contents {
  std::vector<Member> members{};
  std::vector<Committee> committees{};
  std::vector<Membership> memberships{};
  bool operator==(const Contents&) const = default;
};

// A short summary, printed when two contents differ.
void PrintTo(const Contents& c, std::ostream* os);

// One record into its file's buffer (blanks and zeros first, then the values
// given, the names of a membership as they are) and added to the open file;
// store::errorcode() tells how it went.
void add(const Member& m);
void add(const Committee& k);
void add(const Membership& j);

// Adds the records to the open files, in order. A member or committee
// numbered 0 gets the number after the highest one given before it in the
// same list; a membership without names gets those of its member and
// committee in the same contents. The first failed add fails the test and
// ends the seeding: false.
bool seed_files(const Contents& c);

// Opens the three files of the current directory, reads them and closes them.
Contents read_files();

}  // namespace files

// A fresh temporary folder as the current directory for the length of one
// test, cheap key derivation, the owner identifier set, and a store that
// starts as a new run would; the files are closed and forgotten at the end.
class InTempDir : public ::testing::Test {
 protected:
  explicit InTempDir(std::string_view owner = "TESTER") : owner_(owner) {}
  void SetUp() override;
  void TearDown() override;

  const std::filesystem::path& dir() const { return dir_->path(); }
  // Creates the three data files empty (and leaves them open).
  void create_files();

 private:
  std::string owner_;
  std::optional<TempDir> dir_;
};
