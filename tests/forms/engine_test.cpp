// The form engine on a small form of the tests' own over the member file:
// when the display fields are refreshed, a handler's message and refusal,
// and a form without a transaction.

#include "form_engine/engine.h"

#include <gtest/gtest.h>

#include <string>

#include "screen/keys.h"
#include "state/globals.h"
#include "store/records.h"
#include "tests/forms/form_fixture.h"
#include "tests/support/harness.h"

namespace {

using namespace fixture;

int g_refreshes = 0;
bool g_refuse_state = false;
state::Text<5> g_extra;  // a further display field, set by the refresh

// 1 first-field stop, 2 Name, 3 Party, 4 State, 5 completion, 6 confirmation.
const screen::Screen& small_screen() {
  // clang-format off
  static const screen::Screen s = {10, 60, 0x17, 3, 5, {
    screen::display( 2, 10, 30, G_MESSAGE.span(), 0x1E),
    screen::display( 3, 10,  5, g_extra.span()),
    screen::hidden ( 4, 40).named(forms::kFirstStop),
    screen::entry  ( 5, 10, 25, store::MBR.NAME.span(),  0x70, screen::kRequired),
    screen::entry  ( 6, 10,  1, store::MBR.PARTY.span(), 0x70, screen::kUpper),
    screen::entry  ( 7, 10,  2, store::MBR.STATE.span(), 0x70, screen::kUpper).named("state"),
    screen::hidden ( 8, 40).named(forms::kCompletion),
    screen::pause  ( 8, 40, "", 0x70).named(forms::kConfirmation),
  }, ""};
  // clang-format on
  return s;
}

// State: refused while g_refuse_state, with a message of its own.
void state_handler() {
  if (!g_refuse_state) return;
  G_MESSAGE = "NO SUCH STATE";
  forms::refuse();
}

const forms::Form& small_form() {
  static const forms::Form f = {
      .screen = small_screen,
      .file = &store::MBR,
      .handlers = {{"state", state_handler}},
      .operations = {"Adding to SMALL", "Changing SMALL", "Deleting from SMALL"},
      .refresh =
          [] {
            ++g_refreshes;
            g_extra = std::to_string(g_refreshes);
          },
  };
  return f;
}

void SMALL_FRM() { forms::run(small_form()); }

// The small form with Fax inserted before State: the State handler goes with
// its field, and the completion and confirmation with theirs.
const screen::Screen& wider_screen() {
  // clang-format off
  static const screen::Screen s = {10, 60, 0x17, 3, 5, {
    screen::display( 2, 10, 30, G_MESSAGE.span(), 0x1E),
    screen::hidden ( 4, 40).named(forms::kFirstStop),
    screen::entry  ( 5, 10, 25, store::MBR.NAME.span(),  0x70, screen::kRequired),
    screen::entry  ( 6, 10,  1, store::MBR.PARTY.span(), 0x70, screen::kUpper),
    screen::entry  ( 7, 10, 12, store::MBR.FAX.span(),   0x70),
    screen::entry  ( 8, 10,  2, store::MBR.STATE.span(), 0x70, screen::kUpper).named("state"),
    screen::hidden ( 9, 40).named(forms::kCompletion),
    screen::pause  ( 9, 40, "", 0x70).named(forms::kConfirmation),
  }, ""};
  // clang-format on
  return s;
}

void WIDER_FRM() {
  static const forms::Form f = {
      .screen = wider_screen,
      .file = &store::MBR,
      .handlers = {{"state", state_handler}},
      .operations = {"Adding to SMALL", "Changing SMALL", "Deleting from SMALL"},
  };
  forms::run(f);
}

// A form whose description lacks a field the engine or a handler names.
const screen::Screen& unfinished_screen() {
  // clang-format off
  static const screen::Screen s = {10, 60, 0x17, 3, 5, {
    screen::hidden ( 4, 40).named(forms::kFirstStop),
    screen::entry  ( 5, 10, 25, store::MBR.NAME.span(), 0x70, screen::kRequired).named("name"),
    screen::hidden ( 8, 40).named(forms::kCompletion),
    screen::pause  ( 8, 40, "", 0x70),
  }, ""};
  // clang-format on
  return s;
}

void NO_CONFIRMATION_FRM() {
  static const forms::Form f = {.screen = unfinished_screen, .file = &store::MBR};
  forms::run(f);
}

void NO_HANDLED_FIELD_FRM() {
  static const forms::Form f = {
      .screen = unfinished_screen,
      .file = &store::MBR,
      .handlers = {{"name", [] {}}, {"state", state_handler}},
      .lookup = true,  // no confirmation needed: only the handler's field is missing
  };
  forms::run(f);
}

class Engine : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    g_refreshes = 0;
    g_refuse_state = false;
  }
};

// The window of the small form stands at row 3, column 5 (its row 1,
// column 1).
constexpr int kTop = 3, kLeft = 5;
std::string at(const Harness& h, int row, int col, int width) {
  return h.text(kTop + row - 1, kLeft + col - 1, width);
}

TEST_F(Engine, DisplayFieldsAreRefreshedButNotWhileARunMovesOn) {
  prepare(2, 1);
  Harness h;
  h.start(SMALL_FRM);
  EXPECT_EQ(g_refreshes, 2) << "at the top and after the first-field stop";
  EXPECT_EQ(at(h, 2, 10, 30), centred("Record will be Changed"));
  EXPECT_EQ(h.color(kTop + 1, kLeft + 9), 0x1E);
  EXPECT_EQ(at(h, 3, 10, 5), "2    ");
  h.keys("Enter");
  EXPECT_EQ(g_refreshes, 3);
  EXPECT_EQ(at(h, 3, 10, 5), "3    ");
  h.keys("C-Enter");  // from Party: one refresh as the run starts, none as it goes
  EXPECT_TRUE(h.finished());
  EXPECT_EQ(g_refreshes, 4);
  EXPECT_EQ(G_ACTION, 0);
}

TEST_F(Engine, HandlersMessageStaysUntilTheNextFieldCompletes) {
  g_refuse_state = true;
  prepare(2, 1);
  Harness h;
  h.start(SMALL_FRM);
  h.keys("C-Enter");  // the run stops at State
  ASSERT_TRUE(h.waiting());
  EXPECT_EQ(h.beeps(), 1);
  EXPECT_EQ(at(h, 2, 10, 30), centred("NO SUCH STATE"));
  EXPECT_EQ(h.cursor_row(), kTop + 6);
  EXPECT_EQ(g_refreshes, 4) << "the run ends on a refusal: refreshed again";
  h.keys("Up");  // back to Party: still the handler's text
  EXPECT_EQ(at(h, 2, 10, 30), centred("NO SUCH STATE"));
  h.keys("Enter");  // Party completes
  EXPECT_EQ(at(h, 2, 10, 30), centred("Record will be Changed"));
  g_refuse_state = false;
  h.keys("Enter");
  EXPECT_TRUE(h.finished());
  EXPECT_EQ(G_ACTION, 0);
}

TEST_F(Engine, AHandlerGoesWithItsFieldWhenAFieldIsInsertedBeforeIt) {
  g_refuse_state = true;
  prepare(2, 1);
  Harness h;
  h.start(WIDER_FRM);
  h.keys("C-Enter");  // the run passes Fax and stops at State
  ASSERT_TRUE(h.waiting());
  EXPECT_EQ(h.beeps(), 1);
  EXPECT_EQ(at(h, 2, 10, 30), centred("NO SUCH STATE"));
  EXPECT_EQ(h.cursor_row(), kTop + 7);
  g_refuse_state = false;
  h.keys("Enter");  // State, then the completion field writes
  EXPECT_TRUE(h.finished());
  EXPECT_EQ(G_ACTION, 0);
}

TEST_F(Engine, AFieldNameTheScreenLacksStopsTheFormBeforeTheFirstKey) {
  const struct {
    screen::Procedure form;
    const char* stop;
  } cases[] = {
      {NO_CONFIRMATION_FRM, "'NO FIELD confirmation'"},
      {NO_HANDLED_FIELD_FRM, "'NO FIELD state'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stop);
    const std::string before = members();
    prepare(2, 2);
    Harness h;
    h.start(c.form);
    EXPECT_TRUE(h.contains(c.stop));
    h.keys("Enter");
    EXPECT_TRUE(h.finished()) << "continuing the stop still ends the program";
    EXPECT_EQ(members(), before);
  }
}

TEST_F(Engine, WithoutTransactionNoLogAndNoDependents) {
  const std::string before = memberships();
  prepare(2, 1);
  Harness h;
  h.start(SMALL_FRM);
  h.type("Other, Name");
  h.keys("C-Enter");
  ASSERT_TRUE(h.finished());
  EXPECT_EQ(G_ACTION, 0);
  EXPECT_FALSE(mem_.exists("TRANSACT"));
  EXPECT_EQ(memberships(), before);
  prepare(2, 1);
  EXPECT_EQ(store::MBR.NAME.trimmed(), "Other, Name");
}

}  // namespace
