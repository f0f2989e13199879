// Random keys into the member form, from every kind of list and for every
// action: the program never stops, the files stay sound, and what the form
// wrote keeps the rules: no blank required field, a chamber of "H" or "S"
// (the list's own for an added member), no control character, and every
// membership carries its member's name.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "screen/keys.h"
#include "state/globals.h"
#include "store/records.h"
#include "tables/tables.h"
#include "tests/forms/form_fixture.h"
#include "tests/support/harness.h"

namespace {

using namespace fixture;
using MemberFormRandomKeys = FormTest;

std::vector<int> key_pool() {
  std::vector<int> pool;
  for (const char* name :
       {"Enter", "Enter",     "Enter", "Esc", "Up",      "Down", "Left", "Right", "Tab", "S-Tab", "Home",
        "End",   "Backspace", "Del",   "Ins", "C-Enter", "PgUp", "PgDn", "F2",    "C-A", "M-X"})
    pool.push_back(key::code(name));
  for (const char* chars :
       {"hsHSjx", "dDrRiI", "txTXny", "0123456789", " -,.'", "abcdefghijklmnopqrstuvwxyz"})
    for (const char* c = chars; *c != 0; ++c) pool.push_back(static_cast<unsigned char>(*c));
  pool.push_back(1);  // control characters
  pool.push_back(27);
  pool.push_back(200);  // code page 437 letters
  return pool;
}

bool has_control(const std::string& s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) < 32) return true;
  return false;
}

// The rules every record in the files keeps.
void expect_rules_hold(const std::string& trace) {
  using namespace store;
  std::vector<std::pair<std::int32_t, std::string>> names;
  set(MBR.BY_NUMBER);
  for (next(MBR); errorcode() == 0; next(MBR)) {
    SCOPED_TRACE(trace + ", member " + std::to_string(static_cast<std::int32_t>(MBR.NUMBER)));
    EXPECT_NE(MBR.NAME.trimmed(), "");
    EXPECT_NE(MBR.PARTY.trimmed(), "");
    EXPECT_NE(MBR.STATE.trimmed(), "");
    EXPECT_TRUE(MBR.HS.str() == "H" || MBR.HS.str() == "S") << MBR.HS.str();
    for (TextField* f : {&MBR.NAME, &MBR.PARTY, &MBR.STATE, &MBR.PHONE, &MBR.FAX, &MBR.DISTRICT, &MBR.ADDRESS,
                         &MBR.EMAIL, &MBR.HS})
      EXPECT_FALSE(has_control(f->str()));
    names.emplace_back(MBR.NUMBER, MBR.NAME.str());
  }
  set(JOI.BY_MEM);
  for (next(JOI); errorcode() == 0; next(JOI)) {
    std::string owner;
    for (const auto& [n, name] : names)
      if (n == JOI.MBR_NUMBER) owner = name;
    EXPECT_EQ(JOI.CONG_NAME.str(), owner)
        << trace << ": a membership of member " << static_cast<std::int32_t>(JOI.MBR_NUMBER);
  }
  EXPECT_TRUE(sound()) << trace;
}

TEST_F(MemberFormRandomKeys, NeverBreakTheRules) {
  const std::vector<int> pool = key_pool();
  std::mt19937 rng(12);
  int written[4] = {};
  for (int session = 0; session < 240; ++session) {
    const int action = 1 + session % 3;
    const char* hsj = (session / 3) % 3 == 0 ? "S" : (session / 3) % 3 == 1 ? "H" : " ";
    const std::int32_t member = 1 + static_cast<std::int32_t>(rng() % 5);
    const std::string trace =
        "session " + std::to_string(session) + ", action " + std::to_string(action) + ", G_HSJ '" + hsj + "'";
    G_HSJ = hsj;
    if (!prepare(action, member)) {  // deleted by an earlier session: back with its seats
      files::add(roster().members[static_cast<std::size_t>(member - 1)]);
      for (const Seat& seat_of : kSeats)
        if (seat_of.member == member) seat(seat_of.member, seat_of.committee);
      ASSERT_TRUE(prepare(action, member)) << trace;
    }
    const std::int32_t number = store::MBR.NUMBER;
    Harness h;
    h.start(UPD_MBRS_FRM);
    for (int i = 0; i < 80 && !h.finished(); ++i) {
      if (h.contains("Program Stop")) {
        ADD_FAILURE() << trace << ": a stop box\n" << h.picture();
        break;
      }
      h.press(pool[rng() % pool.size()]);
    }
    if (!h.finished()) h.keys("C-Esc");
    ASSERT_TRUE(h.finished()) << trace;
    if (G_ACTION == 0) {
      ++written[action];
      if (action == 1) {
        store::MBR.NUMBER = number;
        store::get(store::MBR, store::MBR.BY_NUMBER);
        ASSERT_EQ(store::errorcode(), 0) << trace;
        if (std::string(hsj) != " ") {
          EXPECT_EQ(store::MBR.HS.str(), hsj) << trace;
        }
      }
    }
    expect_rules_hold(trace);
    if (HasFailure()) return;
  }
  for (int action = 1; action <= 3; ++action)
    EXPECT_GT(written[action], 10) << "the keys reach the write of action " << action << " often enough";
}

}  // namespace
