#pragma once
// A fresh temporary directory for each roster test, with a working
// directory for the data files inside it, and files to read and write.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "roster/roster.h"
#include "tests/support/files.h"

namespace roster_test {

void write(const std::filesystem::path& path, const std::string& text);
std::string read(const std::filesystem::path& path);

using files::Committee;
using files::Contents;
using files::Member;
using files::Membership;

class RosterTest : public InTempDir {
 protected:
  RosterTest() : InTempDir("ROSTER") {}
  void SetUp() override;

  // A new, empty working directory for the data files (inside this test's
  // temporary directory), made the current one.
  void enter_fresh_directory();
  // A folder of that name in this test's temporary directory.
  std::filesystem::path scratch(const std::string& name);

  static roster::RosterOptions quiet();
  int import(const std::string& dir) { return roster::import_roster(dir, quiet(), out_, err_); }
  // Opens the three files of the current directory, reads them and closes them.
  static Contents contents() { return files::read_files(); }

  std::ostringstream out_, err_;

 private:
  int fresh_ = 0;
};

}  // namespace roster_test
