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

void PrintTo(const Contents& c, std::ostream* os) {
  *os << c.members.size() << " members, " << c.committees.size() << " committees, " << c.memberships.size()
      << " memberships";
  if (!c.members.empty()) *os << "; last member " << c.members.back().number << " " << c.members.back().name;
}

void RosterTest::SetUp() {
  std::string pattern = (fs::temp_directory_path() / "lawdesk-roster-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  root_ = pattern;
  before_ = fs::current_path();
  setenv("LAWDESK_OWNER", "ROSTER", 1);
  ASSERT_TRUE(store::set_owner("ROSTER"));
  store::testing::fast_keys();
  enter_fresh_directory();
}

void RosterTest::TearDown() {
  store::testing::reset();
  fs::current_path(before_);
  std::error_code ec;
  fs::remove_all(root_, ec);
}

void RosterTest::enter_fresh_directory() {
  store::close(store::MBR);
  store::close(store::COM);
  store::close(store::JOI);
  fs::path dir = root_ / ("work" + std::to_string(++fresh_));
  fs::create_directories(dir);
  fs::current_path(dir);
}

fs::path RosterTest::scratch(const std::string& name) {
  fs::path dir = root_ / name;
  fs::create_directories(dir);
  return dir;
}

app::RosterOptions RosterTest::quiet() {
  app::RosterOptions o;
  o.progress = false;
  return o;
}

namespace {

template <typename Visit>
void scan(store::File& f, store::Key& key, Visit visit) {
  store::set(key);
  for (;;) {
    store::next(f);
    int code = store::errorcode();
    if (code == store::kRecordNotAvailable || code == store::kRecordNotFound) return;
    ASSERT_EQ(code, 0) << store::error();
    visit();
  }
}

}  // namespace

Contents RosterTest::contents() {
  Contents c;
  auto& m = store::MBR;
  auto& k = store::COM;
  auto& j = store::JOI;
  for (store::File* f :
       {static_cast<store::File*>(&m), static_cast<store::File*>(&k), static_cast<store::File*>(&j)}) {
    store::close(*f);
    if (!store::open(*f)) {
      ADD_FAILURE() << store::name(*f) << ": " << store::error();
      return c;
    }
  }
  scan(m, m.BY_NUMBER, [&] {
    c.members.push_back({m.NUMBER, m.NAME.trimmed(), m.PARTY.trimmed(), m.STATE.trimmed(), m.PHONE.trimmed(),
                         m.FAX.trimmed(), m.DISTRICT.trimmed(), m.ADDRESS.trimmed(), m.EMAIL.trimmed(),
                         m.HS.trimmed()});
  });
  scan(k, k.BY_NUMBER, [&] {
    c.committees.push_back({k.NUMBER, k.NAME.trimmed(), k.HSJ.trimmed(), k.ADDRESS.trimmed(),
                            k.PHONE.trimmed(), k.FAX.trimmed(), k.EMAIL.trimmed()});
  });
  scan(j, j.BY_MEM, [&] {
    c.memberships.push_back({j.MBR_NUMBER, j.COM_NUMBER, j.CONG_NAME.trimmed(), j.COMM_NAME.trimmed()});
  });
  store::close(m);
  store::close(k);
  store::close(j);
  return c;
}

}  // namespace roster_test
