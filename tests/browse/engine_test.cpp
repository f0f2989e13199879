// The browse engine's contract with its callers and its update form, on a
// small list of five rows over the member file: lookup mode, adds, changes
// and deletes, the automatic add of an empty list, short pages, records that
// vanish under the bar, and read faults.

#include "browse_engine/engine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "screen/keys.h"
#include "store/testing.h"
#include "tests/browse/browse_fixture.h"

namespace {

using store::MBR;

// The form the test list calls: it records what it was given and, when told
// to, writes like an update form (G_ACTION 0 and the record current).
struct FormCall {
  int action;
  std::string name, hs;
  std::int32_t number;
  std::uint32_t pointer;
};
std::vector<FormCall> calls;
bool form_writes = false;  // changes and deletes
bool adds_write = false;
std::string name_to_write;

void test_form() {
  calls.push_back({G_ACTION, MBR.NAME.trimmed(), MBR.HS.trimmed(), MBR.NUMBER, store::pointer(MBR)});
  if (!form_writes || (G_ACTION == 1 && !adds_write)) return;
  if (G_ACTION == 1 || G_ACTION == 2) {
    if (!name_to_write.empty()) MBR.NAME = name_to_write;
    if (G_ACTION == 1) store::add(MBR);
    if (G_ACTION == 2) store::put(MBR);
  } else if (G_ACTION == 3) {
    store::erase(MBR);
  }
  if (store::errorcode() == 0) G_ACTION = 0;
}

constexpr int kRows = 5;
constexpr int kTop = 3;

state::Text<25> locator;

browse::Row& row() {
  static browse::Row r{{MBR.NAME, MBR.HS}};
  return r;
}

screen::Screen list_screen() {
  using namespace screen;
  // clang-format off
  return {12, 40, 0x07, 1, 1, {
    area   (3, 2, 5, 30, 0x70),
    display(1, 2, 25, locator.span(), 0x0E),
    hidden (1, 2).named(browse::kFirstStop),
    hidden (1, 2).named(browse::kPreFieldStop),
    repeat (kTop, kRows),
    display(kTop, 3, 25, row().show(MBR.NAME, 25)),
    display(kTop, 30, 1, row().show(MBR.HS, 1)),
    point  (kTop, 2, 30, kBar).named(browse::kListField),
  }, "TEST"};
  // clang-format on
}

void BY_NAME_LIST() {
  static const browse::Browse by_name{.file = MBR,
                                      .key = MBR.BY_NAME,
                                      .start = browse::Start::kBeforeCycle,
                                      .page_rows = kRows,
                                      .row = row(),
                                      .key_from_row = {MBR.NAME},
                                      .locator_field = MBR.NAME,
                                      .locator = {locator.span()},
                                      .form = test_form,
                                      .number_key = &MBR.BY_NUMBER,
                                      .screen = list_screen()};
  browse::run(by_name);
}

void SENATE_LIST() {
  static const browse::Browse senators{.file = MBR,
                                       .key = MBR.BY_HS,
                                       .selection = browse::Selection::kKeyRange,
                                       .range = [] { MBR.HS = "S"; },
                                       .chamber = "S",
                                       .page_rows = kRows,
                                       .row = row(),
                                       .key_from_row = {MBR.HS, MBR.NAME},
                                       .locator_field = MBR.NAME,
                                       .locator = {locator.span()},
                                       .form = test_form,
                                       .number_key = &MBR.BY_NUMBER,
                                       .screen = list_screen()};
  browse::run(senators);
}

// The list screen with its point field left unnamed.
void UNNAMED_LIST() {
  static const browse::Browse unnamed = [] {
    screen::Screen s = list_screen();
    for (screen::Item& it : s.items)
      if (it.name == browse::kListField) it.name = {};
    return browse::Browse{.file = MBR,
                          .key = MBR.BY_NAME,
                          .row = row(),
                          .key_from_row = {MBR.NAME},
                          .locator_field = std::nullopt,
                          .screen = s};
  }();
  browse::run(unnamed);
}

class Engine : public MemberFiles {
 protected:
  void SetUp() override {
    MemberFiles::SetUp();
    calls.clear();
    form_writes = false;
    adds_write = false;
    name_to_write.clear();
  }
  void add_named(const std::vector<std::string>& names, const std::string& hs = "H") {
    for (const std::string& n : names) {
      Member m{n, "R", "OH", "01", hs, static_cast<std::int32_t>(members_.size() + 1)};
      add(m);
    }
  }
  static std::string at(const Harness& h, int r) {
    std::string t = h.text(kTop + r - 1, 3, 25);
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
  }
  static int bar(const Harness& h) {
    for (int r = 1; r <= kRows; ++r)
      if (h.color(kTop + r - 1, 2) == screen::kBar) return r;
    return 0;
  }
};

TEST_F(Engine, AListWithoutItsNamedFieldStopsBeforeTheFirstKey) {
  add_named({"Able", "Baker"});
  Harness h;
  h.start(UNNAMED_LIST);
  EXPECT_TRUE(h.contains("'NO FIELD list'"));
  EXPECT_TRUE(calls.empty());
  h.keys("Enter");
  EXPECT_TRUE(h.finished());
}

TEST_F(Engine, LookupOpensOnTheCallersRecordAndHandsBackThePick) {
  add_named({"Able", "Baker", "Cole", "Dunn", "Eady", "Fox", "Gale", "Hume"});
  MBR.NAME = "Dunn";
  store::get(MBR, MBR.BY_NAME);
  ASSERT_EQ(store::errorcode(), 0);
  G_ACTION = 4;
  Harness h;
  h.start(BY_NAME_LIST);
  EXPECT_EQ(at(h, 1), "Dunn");
  EXPECT_EQ(bar(h), 1);
  h.keys("Down Enter");
  EXPECT_TRUE(h.finished());
  EXPECT_EQ(G_ACTION, 0);
  EXPECT_EQ(MBR.NAME.trimmed(), "Eady");
  EXPECT_NE(store::pointer(MBR), 0u);

  // Left with Esc: 4; Ctrl+Enter on the list opens the change form instead of picking.
  G_ACTION = 4;
  store::get(MBR, std::uint32_t{0});
  MBR.NAME = "C";  // no such member: the list opens at the first name not below it
  Harness h2;
  h2.start(BY_NAME_LIST);
  EXPECT_EQ(at(h2, 1), "Cole");
  h2.keys("C-Enter");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].action, 2);
  EXPECT_EQ(calls[0].name, "Cole");
  h2.keys("Esc");
  EXPECT_TRUE(h2.finished());
  EXPECT_EQ(G_ACTION, 4);
}

TEST_F(Engine, InsGivesTheHighestNumberPlusOneAndTheWrittenRecordTakesTheBar) {
  add_named({"Able", "Baker", "Cole", "Dunn", "Eady", "Fox", "Gale", "Hume"}, "S");
  Member rep{"Zed", "D", "CA", "02", "H", 40};
  add(rep);
  form_writes = adds_write = true;
  name_to_write = "Carr";
  Harness h;
  h.start(SENATE_LIST);
  EXPECT_EQ(G_HSJ.str(), "S");
  h.keys("Ins");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].action, 1);
  EXPECT_EQ(calls[0].number, 41);  // of every member, whatever the list shows
  EXPECT_EQ(calls[0].hs, "S");     // the range value goes into a new record
  EXPECT_EQ(calls[0].pointer, 0u);
  EXPECT_EQ(at(h, 1), "Carr");  // the new record is row 1 with the bar on it
  EXPECT_EQ(bar(h), 1);
  // The representative never shows, whichever way the user moves or types.
  h.type("z");
  EXPECT_EQ(at(h, kRows), "Hume");
  EXPECT_EQ(bar(h), kRows);
  h.keys("C-NPage Down Down");
  EXPECT_EQ(at(h, kRows), "Hume");
  // A change that moves the record in key order: it becomes row 1.
  name_to_write = "Aaron";
  h.keys("Enter");
  EXPECT_EQ(calls.back().action, 2);
  EXPECT_EQ(at(h, 1), "Aaron");
  EXPECT_EQ(bar(h), 1);
  // A cancelled form leaves the page as it was.
  form_writes = false;
  const std::string before = h.picture();
  h.keys("Ins");
  EXPECT_EQ(h.picture(), before);
  h.keys("Esc");
  EXPECT_EQ(G_ACTION, 0);  // the entry value again
}

TEST_F(Engine, DeletesRebuildThePageAndAnEmptyListOffersAnAdd) {
  add_named({"Able", "Baker", "Cole", "Dunn", "Eady", "Fox", "Gale"});
  form_writes = true;
  Harness h;
  h.start(BY_NAME_LIST);
  h.keys("Del");  // row 1: the page starts with the record after it
  EXPECT_EQ(calls.back().action, 3);
  EXPECT_EQ(calls.back().name, "Able");
  EXPECT_EQ(at(h, 1), "Baker");
  EXPECT_EQ(bar(h), 1);
  h.keys("C-NPage Del");  // the last record on the last page: one record earlier
  EXPECT_EQ(calls.back().name, "Gale");
  EXPECT_EQ(at(h, kRows), "Fox");
  EXPECT_EQ(at(h, 1), "Baker");
  EXPECT_EQ(bar(h), kRows);
  // Delete everything: the empty list opens the form for a new record at
  // once; cancelled, the browse ends.
  for (int i = 0; i < 5; ++i) h.keys("Del");
  EXPECT_EQ(calls.back().action, 1);
  EXPECT_TRUE(h.finished());
}

TEST_F(Engine, ARecordThatShowsBlankCanStillBeReachedAndLeft) {
  // The only record shows nothing: the bar has no row to go to, yet the
  // list still takes its keys (no endless passing) and can delete it.
  add_named({""});
  form_writes = true;
  {
    Harness h;
    h.start(BY_NAME_LIST);
    EXPECT_TRUE(h.waiting());
    h.keys("Esc");
    EXPECT_TRUE(h.finished());
  }
  Harness h;
  h.start(BY_NAME_LIST);
  h.keys("Del");
  ASSERT_EQ(calls.size(), 2u);  // the delete, then the add offered by the empty list
  EXPECT_EQ(calls[0].action, 3);
  EXPECT_EQ(calls[1].action, 1);
  EXPECT_TRUE(h.finished());  // nothing added: the list ends
}

TEST_F(Engine, AShortPageKeepsItsRowsAndDownOnTheLastFilledRowGoesBackToRowOne) {
  add_named({"Able", "Baker", "Cole"});
  Harness h;
  h.start(BY_NAME_LIST);
  EXPECT_EQ(at(h, 4), "");
  h.keys("PgDn PgUp C-PPage");
  EXPECT_EQ(at(h, 1), "Able");
  EXPECT_EQ(at(h, 3), "Cole");
  h.keys("C-NPage");
  EXPECT_EQ(bar(h), 3);
  h.keys("Down");  // runs over the empty rows, nothing follows, the bar comes back on row 1
  EXPECT_EQ(bar(h), 1);
  EXPECT_EQ(h.beeps(), 0);
}

TEST_F(Engine, ARecordGoneFromUnderTheBarOpensNoForm) {
  add_named({"Able", "Baker", "Cole"});
  Harness h;
  h.start(BY_NAME_LIST);
  h.keys("Down");
  // Another way of deleting Baker, behind the list's back.
  MBR.NAME = "Baker";
  store::get(MBR, MBR.BY_NAME);
  store::erase(MBR);
  h.keys("Del");
  EXPECT_TRUE(calls.empty());
  h.keys("Enter");
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(at(h, 1), "Able");  // positioned again: the file as it is now
  EXPECT_EQ(at(h, 2), "Cole");
}

TEST_F(Engine, AnEmptyFileInLookupModeCountsAsCancelled) {
  G_ACTION = 4;
  Harness h;
  h.start(BY_NAME_LIST);
  ASSERT_EQ(calls.size(), 1u);  // the automatic add
  EXPECT_EQ(calls[0].action, 1);
  EXPECT_EQ(calls[0].number, 1);
  EXPECT_TRUE(h.finished());
  EXPECT_EQ(G_ACTION, 4);
}

TEST_F(Engine, ADamagedKeyPageUnderARunningListIsShownNotTakenForTheEnd) {
  store::testing::set_cache_frames(2);  // every page read from the disk again
  std::vector<std::string> names;
  for (int i = 0; i < 2000; ++i) names.push_back("Member " + std::to_string(1000 + i));
  store::begin_transaction();
  add_named(names);
  store::commit();
  store::close(MBR);  // nothing of the key in memory
  ASSERT_TRUE(store::open(MBR)) << store::error();
  Harness h;
  h.start(BY_NAME_LIST);
  EXPECT_EQ(at(h, 1), "Member 1000");
  // Damage every page of the name key but its header; the list has read
  // the root and the first leaf already.
  const std::string key_file = MBR.decl().key_file_name(0);
  const auto size = std::filesystem::file_size(key_file);
  {
    std::fstream f(key_file, std::ios::in | std::ios::out | std::ios::binary);
    for (std::uintmax_t at = 4096; at + 64 < size; at += 4096) {
      f.seekp(static_cast<std::streamoff>(at + 100));
      f.write("garbage garbage garbage", 23);
    }
  }
  h.keys("C-NPage");
  EXPECT_TRUE(h.contains("Program Stop")) << "the last page of a damaged key was shown as " << at(h, kRows);
  h.keys("Enter");
  store::testing::set_cache_frames(4096);
}

}  // namespace
