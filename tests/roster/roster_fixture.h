#pragma once
// A fresh temporary directory for each roster test, and the contents of the
// three data files read back as plain values.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "roster/roster.h"

namespace roster_test {

void write(const std::filesystem::path& path, const std::string& text);
std::string read(const std::filesystem::path& path);

// Text fields without their trailing blanks, code page 437 bytes.
struct Member {
  std::int32_t number = 0;
  std::string name, party, state, phone, fax, district, address, email, hs;
  bool operator==(const Member&) const = default;
};

struct Committee {
  std::int32_t number = 0;
  std::string name, hsj, address, phone, fax, email;
  bool operator==(const Committee&) const = default;
};

struct Membership {
  std::int32_t mbr_number = 0, com_number = 0;
  std::string cong_name, comm_name;
  bool operator==(const Membership&) const = default;
};

// Members and committees by number, memberships along JOI:BY_MEM.
struct Contents {
  std::vector<Member> members;
  std::vector<Committee> committees;
  std::vector<Membership> memberships;
  bool operator==(const Contents&) const = default;
};

// Prints a short summary when two contents differ.
void PrintTo(const Contents& c, std::ostream* os);

class RosterTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A new, empty working directory for the data files (inside this test's
  // temporary directory), made the current one.
  void enter_fresh_directory();
  // A folder of that name in this test's temporary directory.
  std::filesystem::path scratch(const std::string& name);

  static app::RosterOptions quiet();
  int import(const std::string& dir) { return app::import_roster(dir, quiet(), out_, err_); }
  // Opens the three files of the current directory, reads them and closes them.
  Contents contents();

  std::ostringstream out_, err_;

 private:
  std::filesystem::path root_, before_;
  int fresh_ = 0;
};

}  // namespace roster_test
