// UPD_MBRS_FRM: adds, changes or deletes one member. The six member browses
// call it with G_HSJ set to their chamber ("S", "H" or a blank); a new member
// starts in that chamber, and no member changes chamber here.

#include <string>

#include "form_engine/engine.h"
#include "state/globals.h"
#include "store/records.h"
#include "tables/tables.h"

namespace {

using screen::MenuItem;
using store::MBR;

constexpr std::string_view kHouseSen = "house-sen";  // the chamber's menu field

// clang-format off
constexpr screen::Color kShade   = 0x08;  // the half-block background
constexpr screen::Color kFrame   = 0x05;  // the box
constexpr screen::Color kValues  = 0x0F;  // behind the entry fields
constexpr screen::Color kLabels  = 0x0D;  // the labels and the chamber caption
constexpr screen::Color kMessage = 0x0E;  // the message line
constexpr screen::Color kBar     = 0x70;  // a data field while selected
// clang-format on

const std::string kShadeRow = screen::repeated("▌", 80);
const std::string kShadeLeft = screen::repeated("▌", 12);
const std::string kShadeRight = screen::repeated("▌", 13);

const screen::Screen& member_screen() {
  constexpr int kReq = screen::kRequired, kUp = screen::kUpper, kLeft = screen::kLeft,
                kNum = screen::kNumLock, kFull = screen::kCompleteFull;
  // clang-format off
  static const screen::Screen s = {25, 80, 0x1B, 0, 0, {
    screen::area     ( 6, 13, 14, 55,     kFrame),
    screen::area     ( 9, 26, 10, 40,     kValues),
    screen::area     ( 9, 14, 10, 11,     kLabels),
    screen::area     (18, 28,  1, 14,     kLabels),
    screen::text_down( 1,  1,  5,         kShade, kShadeRow),
    screen::text_down( 6,  1, 14,         kShade, kShadeLeft),
    screen::text_down( 6, 68, 14,         kShade, kShadeRight),
    screen::text_down(20,  1,  6,         kShade, kShadeRow),
    screen::box      ( 6, 13, 14, 55,     screen::kNoColor, screen::Line::kSingle),
    screen::display  ( 7, 26, 30,         G_MESSAGE.span(), kMessage),
    screen::text     ( 9, 20,             screen::kNoColor, "Name:"),
    screen::text     (10, 19,             screen::kNoColor, "Party:"),
    screen::text     (11, 19,             screen::kNoColor, "State:"),
    screen::text     (12, 19,             screen::kNoColor, "Phone:"),
    screen::text     (13, 21,             screen::kNoColor, "Fax:"),
    screen::text     (14, 16,             screen::kNoColor, "District:"),
    screen::text     (15, 17,             screen::kNoColor, "Address:"),
    screen::text     (16, 26,             kValues, "Washington, D.C. 20515"),
    screen::text     (17, 19,             screen::kNoColor, "Email:"),
    screen::text     (18, 15,             screen::kNoColor, "House Sen:"),
    screen::text     (18, 28,             screen::kNoColor, "("),
    screen::text     (18, 30,             screen::kNoColor, "ouse/"),
    screen::text     (18, 36,             screen::kNoColor, "enate)"),
    screen::hidden   (17, 32).named(forms::kFirstStop),
    screen::entry    ( 9, 26, 25, MBR.NAME.span(),     kBar, kReq | kLeft).named("name"),
    screen::entry    (10, 26,  1, MBR.PARTY.span(),    kBar, kReq | kUp | kLeft | kFull).named("party"),
    screen::entry    (11, 26,  2, MBR.STATE.span(),    kBar, kReq | kUp | kLeft | kFull).named("state"),
    screen::entry    (12, 26, 12, MBR.PHONE.span(),    kBar, kUp | kLeft | kNum).named("phone"),
    screen::entry    (13, 26, 12, MBR.FAX.span(),      kBar, kUp | kLeft | kNum).named("fax"),
    screen::entry    (14, 26,  2, MBR.DISTRICT.span(), kBar, kLeft | kNum | kFull).named("district"),
    screen::entry    (15, 26, 36, MBR.ADDRESS.span(),  kBar, kLeft).named("address"),
    screen::entry    (17, 26, 40, MBR.EMAIL.span(),    kBar, kLeft).named("email"),
    screen::menu     (18, 26, MBR.HS.span(), screen::kWrap | screen::kLetter, {
      MenuItem{18, 29, "H", kLabels, kBar},
      MenuItem{18, 35, "S", kLabels, kBar},
    }).named(kHouseSen),
    screen::hidden   (16, 66).named(forms::kCompletion),
    screen::pause    (16, 66, "", kBar).named(forms::kConfirmation),
  }, "UPD_MBRS_FRM"};
  // clang-format on
  return s;
}

// Each failing test refuses the field (and beeps), so that a value can fail
// two of them.
void house_sen() {
  const std::string hs = MBR.HS.str();
  if (G_HSJ.str() == "S" && hs == "H") forms::refuse();  // a senator list keeps to senators
  if (G_HSJ.str() == "H" && hs == "S") forms::refuse();  // a representative list to representatives
  if (G_ACTION == action::kChange && hs != forms::saved(MBR.HS)) forms::refuse();  // no one changes chamber
}

const forms::Form& member_form() {
  static const forms::Form f = {
      .screen = member_screen,
      .file = &MBR,
      .add_preset = [] { MBR.HS = G_HSJ.str(); },
      .saved = {MBR.NAME, MBR.HS},
      .handlers = {{kHouseSen, house_sen}},
      .transaction = true,
      .operations = {"Adding to MEMBERS", "Changing MEMBERS", "Deleting from MEMBERS"},
      .dependents = forms::Dependents{.key = store::JOI.BY_MEM,
                                      .number = store::JOI.MBR_NUMBER,
                                      .copy = store::JOI.CONG_NAME,
                                      .name = MBR.NAME,
                                      .owner = MBR.NUMBER},
  };
  return f;
}

}  // namespace

void UPD_MBRS_FRM() { forms::run(member_form()); }
