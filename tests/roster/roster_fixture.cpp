/*
 * Gives each roster test an empty current folder, so that data files named without a path start
 * from nothing, and puts CSV text on disk and back as raw bytes, line ends and encoding unchanged.
 */
#include "tests/roster/roster_fixture.h"

#include <stdlib.h>
#include <unistd.h>

#include <fstream>

#include "store/records.h"
#include "store/store.h"
#include "store/testing.h"

namespace roster_test {

namespace fs = std::filesystem;

void write(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  ASSERT_TRUE(out.good()) << path;
}

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void RosterTest::SetUp() {
  InTempDir::SetUp();
  setenv("LAWDESK_OWNER", "ROSTER", 1);
  enter_fresh_directory();
}

void RosterTest::enter_fresh_directory() {
  // Closed before the folder changes: a file still open would go on serving the old folder, and
  // the new one would not start empty.
  store::close(store::MBR);
  store::close(store::COM);
  store::close(store::JOI);
  fs::path dir = this->dir() / ("work" + std::to_string(++fresh_));
  fs::create_directories(dir);
  fs::current_path(dir);
}

fs::path RosterTest::scratch(const std::string& name) {
  fs::path dir = this->dir() / name;
  fs::create_directories(dir);
  return dir;
}

roster::RosterOptions RosterTest::quiet() {
  roster::RosterOptions o;
  o.progress = false;
  return o;
}

}  // namespace roster_test
