// Whatever the forms store, the export writes and the import takes back:
// random sessions of the member and committee forms (random keys, names of
// other records typed whole, the glyph of a control byte), seats added as a
// membership form adds them, then an export, an import into an empty folder
// and a second export, which must equal the first byte for byte.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "roster/roster.h"
#include "screen/keys.h"
#include "state/globals.h"
#include "store/fields.h"
#include "store/records.h"
#include "store/rules.h"
#include "store/testing.h"
#include "tables/tables.h"
#include "tests/forms/form_fixture.h"
#include "tests/support/harness.h"
#include "text/cp437.h"

namespace {

using namespace fixture;
namespace fs = std::filesystem;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A key, or -1 for "type the name of another member", -2 for "of another
// committee".
std::vector<int> key_pool() {
  std::vector<int> pool;
  for (const char* name : {"Enter", "Enter", "Enter", "Enter", "Esc", "Up", "Down", "Left", "Right", "Tab",
                           "Home", "End", "Backspace", "Del", "Ins", "C-Enter", "C-Enter"})
    pool.push_back(key::code(name));
  for (const char* chars : {"hsjHSJ", "dDrRiI", "abcxyzABCXYZ", "0123456789", " -,.'%/"})
    for (const char* c = chars; *c != 0; ++c) pool.push_back(static_cast<unsigned char>(*c));
  for (int c : {0x7F, 0x82, 0x90, 0xC8, 0xE1, 0xFF, 1, 27}) pool.push_back(c);  // ⌂ é É ╚ ß nbsp, controls
  pool.push_back(-1);
  pool.push_back(-2);
  return pool;
}

// The name of some record of the file, or "".
std::string some_name(store::File& f, store::Key& key, store::TextField& name, std::mt19937& rng) {
  std::vector<std::string> names;
  store::set(key);
  for (store::next(f); store::errorcode() == 0; store::next(f)) names.push_back(name.trimmed());
  return names.empty() ? std::string() : names[rng() % names.size()];
}

// The record buffer as a list leaves it before it calls the form: false
// when the file has no record to change or delete, or no number is left.
bool prepare_record(store::File& f, store::Key& number_key, int action, std::mt19937& rng) {
  G_ACTION = static_cast<std::int16_t>(action);
  if (action == 1) {
    const std::int64_t n = store::next_number(number_key);
    if (!store::rules::new_number_fault(number_key, n).empty()) return false;
    store::clear(f);
    store::components(number_key).front().set_number(n);
    store::get(f, std::uint32_t{0});
    return true;
  }
  std::vector<std::uint32_t> at;
  store::set(number_key);
  for (store::next(f); store::errorcode() == 0; store::next(f)) at.push_back(store::pointer(f));
  if (at.empty()) return false;
  store::get(f, at[rng() % at.size()]);
  return store::errorcode() == 0;
}

// One seat of a random member on a random committee it may sit on, as a
// membership form writes it (refused when it would duplicate one).
void add_seat(std::mt19937& rng) {
  using namespace store;
  if (!prepare_record(MBR, MBR.BY_NUMBER, 2, rng) || !prepare_record(COM, COM.BY_NUMBER, 2, rng)) return;
  const std::string hs = MBR.HS.str(), hsj = COM.HSJ.str();
  if (hsj != "J" && hsj != hs) return;
  get(JOI, std::uint32_t{0});
  clear(JOI);
  JOI.CONG_NAME = MBR.NAME.str();
  JOI.MBR_NUMBER = static_cast<std::int32_t>(MBR.NUMBER);
  JOI.COM_NUMBER = static_cast<std::int32_t>(COM.NUMBER);
  JOI.COMM_NAME = COM.NAME.str().substr(0, JOI.COMM_NAME.size());
  if (duplicate(JOI.BY_COMMITTEE) || duplicate(JOI.BY_MEM) || duplicate(JOI.PERSON_KEY)) return;
  add(JOI);
}

// One session of a form over a random record, with random keys.
void session(Harness& h, const std::vector<int>& pool, std::mt19937& rng, const std::string& trace) {
  for (int i = 0; i < 70 && !h.finished(); ++i) {
    if (h.contains("Program Stop")) {
      ADD_FAILURE() << trace << ": a stop box\n" << h.picture();
      h.keys("Enter");
      continue;
    }
    const int k = pool[rng() % pool.size()];
    if (k == -1 || k == -2) {
      // (read while the form waits: the form's own record stays current)
      const std::uint32_t mbr = store::pointer(store::MBR), com = store::pointer(store::COM);
      const std::vector<char> m(store::MBR.record().begin(), store::MBR.record().end());
      const std::vector<char> c(store::COM.record().begin(), store::COM.record().end());
      std::string name = k == -1 ? some_name(store::MBR, store::MBR.BY_NAME, store::MBR.NAME, rng)
                                 : some_name(store::COM, store::COM.BY_NAME, store::COM.NAME, rng);
      store::get(store::MBR, mbr);
      store::get(store::COM, com);
      std::copy(m.begin(), m.end(), store::MBR.record().begin());
      std::copy(c.begin(), c.end(), store::COM.record().begin());
      for (int d = 0; d < 60; ++d) h.keys("Del");
      h.type(text::cp437_to_utf8(name));
      continue;
    }
    h.press(k);
  }
  if (!h.finished()) h.keys("C-Esc");
}

class FormsRoundTrip : public FormTest {};

TEST_F(FormsRoundTrip, ExportImportExportGivesTheSameFilesBack) {
  const std::vector<int> pool = key_pool();
  const fs::path first = dir() / "first", second = dir() / "second";
  roster::RosterOptions quiet;
  quiet.progress = false;
  int exported = 0, written = 0, free_text = 0;
  for (unsigned seed = 1; seed <= 40; ++seed) {
    const std::string at = "seed " + std::to_string(seed);
    SCOPED_TRACE(at);
    store::MemEnv here;
    store::close(store::MBR);
    store::close(store::COM);
    store::close(store::JOI);
    store::testing::reset();
    store::set_env(&here);
    make_roster();
    ASSERT_EQ(store::errorcode(), 0) << store::error();
    files::add(files::Committee{.number = 4, .name = "Ways and Means", .hsj = "H"});
    files::add(files::Committee{.number = 5, .name = "Joint Economic", .hsj = "J"});
    std::mt19937 rng(seed);
    for (int s = 0; s < 30; ++s) {
      const std::string trace = at + ", session " + std::to_string(s);
      const int what = static_cast<int>(rng() % 5);
      if (what == 4) {
        add_seat(rng);
        continue;
      }
      const bool member = what < 2;
      const int action = 1 + static_cast<int>(rng() % 3);
      const char* chambers[] = {"S", "H", "J", " "};
      G_HSJ = chambers[rng() % (member ? 2 : 3) + (rng() % 4 == 0 ? (member ? 2 : 1) : 0)];
      if (member && G_HSJ.str() == "J") G_HSJ = " ";
      G_MESSAGE = "";
      const bool ready = member ? prepare_record(store::MBR, store::MBR.BY_NUMBER, action, rng)
                                : prepare_record(store::COM, store::COM.BY_NUMBER, action, rng);
      if (!ready) continue;
      Harness h;
      h.start(member ? UPD_MBRS_FRM : COMMIT_FRM);
      session(h, pool, rng, trace);
      ASSERT_TRUE(h.finished()) << trace;
      written += G_ACTION == 0;
      if (HasFailure()) return;
    }
    std::string report;
    EXPECT_TRUE(store::check_files(report)) << report;
    EXPECT_TRUE(store::rules::check_records(report)) << report;
    // Party, state or district that is no letter of a state code, as the
    // form lets them be typed.
    store::set(store::MBR.BY_NUMBER);
    for (store::next(store::MBR); store::errorcode() == 0; store::next(store::MBR)) {
      const std::string t = store::MBR.PARTY.str() + store::MBR.STATE.str() + store::MBR.DISTRICT.str();
      free_text += t.find_first_of("%.,'-/0123456789\x82\x90\xC8") != std::string::npos;
    }

    fs::remove_all(first);
    fs::remove_all(second);
    std::ostringstream out, err;
    ASSERT_EQ(roster::export_roster(first.string(), quiet, out, err), 0) << err.str();
    store::MemEnv empty;
    store::testing::reset();
    store::set_env(&empty);
    ASSERT_EQ(roster::import_roster(first.string(), quiet, out, err), 0) << err.str();
    ASSERT_EQ(roster::export_roster(second.string(), quiet, out, err), 0) << err.str();
    for (const char* file : {"members.csv", "committees.csv", "memberships.csv"})
      EXPECT_EQ(read_file(second / file), read_file(first / file)) << file;
    store::close(store::MBR);
    store::close(store::COM);
    store::close(store::JOI);
    store::testing::reset();
    store::set_env(&mem_);
    ++exported;
    if (HasFailure()) return;
  }
  EXPECT_EQ(exported, 40);
  EXPECT_GT(written, 200) << "the keys reach the forms' writes often enough";
  EXPECT_GT(free_text, 20) << "members with free text in party, state or district";
}

}  // namespace
