// The chain of message pages: GOD_FORM, STEP_1 .. STEP_4, HOW_TO and PRAY.
// Each is one full-screen description; the words are in pages/page_text.h.

#include "pages/page_cycle.h"
#include "pages/page_text.h"
#include "pages/pages.h"

namespace {

namespace tx = pages::text;
using screen::area;
using screen::box;
using screen::divider;
using screen::hidden;
using screen::kNoColor;
using screen::Line;
using screen::pause;
using screen::text;
using screen::text_down;

// GOD_FORM does not use this one: it passes 0x70 for its prompt.
constexpr screen::Color kPromptColor = 0x4E;  // the prompt of STEP_1 .. PRAY
// Thirteen characters, blanks included: set at column 35 it ends at 47, and the kAfterPrompt stop
// of those pages sits at 48. A longer text would run into that stop.
constexpr std::string_view kPressEnter = " Press Enter ";
// Both ends count, so 15 columns stay open: the 13 of the prompt and one blank on either side.
constexpr screen::Gap kUnderPrompt = {34, 48};  // the bottom border's gap around kPressEnter
// Shared by STEP_1 .. STEP_4. It is 17 characters long, the width of the highlight areas under it
// in step_2 and step_4 (columns 5..21), so new wording means resizing those areas.
constexpr std::string_view kBibleSays = "The Bible says...";

// Built on the first call and handed out by reference afterwards, like the other page descriptions
// here. The 15-character title fills columns 34..48 of the top border, inside a gap of 33..49.
// Essay line i goes on row 6 + i, so the 14 lines end on row 19, just above the signature. The
// first stop is at column 63, right behind the 43 characters that start at column 20. message_page
// finds the three stops by name, so the names matter more than the places.
const screen::Screen& god_form() {
  // clang-format off
  static const screen::Screen s = {25, 80, 0x47, 1, 1, {
    area     ( 2,  2,  3, 78, 0x4F),
    area     (22,  2,  3, 78, 0x4F),
    box      ( 1,  1, 25, 80, kNoColor, Line::kSingle, {.top = {33, 49}, .bottom = kUnderPrompt, .sides = {21, 21}}),
    divider  ( 5,  1,     80, kNoColor, Line::kSingle),
    text     ( 1, 34,     0x4E,     "In GOD We Trust"),
    text     ( 3,  7,     kNoColor, tx::kGodQuote1),
    text     ( 4,  7,     kNoColor, tx::kGodQuote2),
    text     ( 6,  3,     kNoColor, tx::kGodEssay[0]),
    text     ( 7,  3,     kNoColor, tx::kGodEssay[1]),
    text     ( 8,  3,     kNoColor, tx::kGodEssay[2]),
    text     ( 9,  3,     kNoColor, tx::kGodEssay[3]),
    text     (10,  3,     kNoColor, tx::kGodEssay[4]),
    text     (11,  3,     kNoColor, tx::kGodEssay[5]),
    text     (12,  3,     kNoColor, tx::kGodEssay[6]),
    text     (13,  3,     kNoColor, tx::kGodEssay[7]),
    text     (14,  3,     kNoColor, tx::kGodEssay[8]),
    text     (15,  3,     kNoColor, tx::kGodEssay[9]),
    text     (16,  3,     kNoColor, tx::kGodEssay[10]),
    text     (17,  3,     kNoColor, tx::kGodEssay[11]),
    text     (18,  3,     kNoColor, tx::kGodEssay[12]),
    text     (19,  3,     kNoColor, tx::kGodEssay[13]),
    text     (20, 57,     kNoColor, tx::kGodSignature),
    text     (23, 20,     kNoColor, "To Learn More About Finding Peace With God,"),
    hidden   (23, 63).named(pages::kFirstStop),
    pause    (25, 35, kPressEnter, 0x70).named(pages::kPrompt),
    hidden   (25, 48).named(pages::kAfterPrompt),
  }, "GOD_FORM"};
  // clang-format on
  return s;
}

// The first area covers the inside of the box, rows 2..24 and columns 2..79, and the later ones
// recolour bands within it, so the broad one has to stay first. Row 7 goes back to the screen's
// own 0x27 for the divider. "Romans 5:1" takes columns 54..63, which puts the first stop at 64.
const screen::Screen& step_1() {
  // clang-format off
  static const screen::Screen s = {25, 80, 0x27, 1, 1, {
    area     ( 2,  2, 23, 78, 0x2F),
    area     ( 7,  2,  1, 79, 0x27),
    area     ( 8,  2,  4, 78, 0x2B),
    area     (13,  2,  2, 78, 0x2A),
    area     (15,  2,  5, 78, 0x2E),
    area     (20,  2,  1, 78, 0x2A),
    box      ( 1,  1, 25, 80, kNoColor, Line::kSingle, {.bottom = kUnderPrompt}),
    divider  ( 7,  1,     80, kNoColor, Line::kSingle),
    text     ( 3, 28,     kNoColor, "HOW TO HAVE PEACE WITH GOD"),
    text     ( 5, 32,     kNoColor, "A Four Step Process"),
    text     ( 9, 38,     kNoColor, "Step 1"),
    text     (11, 35,     kNoColor, "God's Purpose"),
    text     (14,  4,     kNoColor, kBibleSays),
    text     (17,  9,     kNoColor, tx::kRomans5v1[0]),
    text     (18,  4,     kNoColor, tx::kRomans5v1[1]),
    text     (20, 54,     kNoColor, "Romans 5:1"),
    hidden   (20, 64).named(pages::kFirstStop),
    pause    (25, 35, kPressEnter, kPromptColor).named(pages::kPrompt),
    hidden   (25, 48).named(pages::kAfterPrompt),
  }, "STEP_1"};
  // clang-format on
  return s;
}

// The narrow areas at rows 9, 13 and 19 lie inside the block of rows 7..19 and are therefore
// listed after it. Those on rows 13 and 19 are 11 wide, the length of "Romans 3:23" and "Romans
// 6:23"; a different reference needs a different width.
const screen::Screen& step_2() {
  // clang-format off
  static const screen::Screen s = {25, 80, 0x27, 1, 1, {
    area     (20, 55,  1, 12, 0x2A),
    area     ( 2,  2,  5, 78, 0x2B),
    area     ( 7,  2, 13, 78, 0x2E),
    area     ( 9,  5,  1, 17, 0x2A),
    area     (13, 55,  1, 11, 0x2A),
    area     (19, 55,  1, 11, 0x2A),
    box      ( 1,  1, 25, 80, kNoColor, Line::kSingle, {.bottom = kUnderPrompt}),
    text     ( 2, 38,     kNoColor, "Step 2"),
    text     ( 4, 29,     kNoColor, "Our Problem - Separation"),
    text     ( 9,  5,     kNoColor, kBibleSays),
    text     (11,  5,     kNoColor, tx::kRomans3v23),
    text     (13, 55,     kNoColor, "Romans 3:23"),
    text     (16,  5,     kNoColor, tx::kRomans6v23[0]),
    text     (17,  5,     kNoColor, tx::kRomans6v23[1]),
    text     (19, 55,     kNoColor, "Romans 6:23"),
    hidden   (19, 66).named(pages::kFirstStop),
    pause    (25, 35, kPressEnter, kPromptColor).named(pages::kPrompt),
    hidden   (25, 48).named(pages::kAfterPrompt),
  }, "STEP_2"};
  // clang-format on
  return s;
}

// Here the reference rows 11, 16 and 22 are coloured across the full 78 columns, so a reference
// can change length without touching its area. Only the first stop depends on it: 54 + 12
// characters of "1 Peter 3:18" = 66.
const screen::Screen& step_3() {
  // clang-format off
  static const screen::Screen s = {25, 80, 0x27, 1, 1, {
    area     ( 2,  2,  3, 78, 0x2B),
    area     ( 7,  2, 18, 78, 0x2E),
    area     (11,  2,  1, 78, 0x2A),
    area     (16,  2,  1, 78, 0x2A),
    area     (22,  2,  1, 78, 0x2A),
    area     ( 6,  3,  1, 17, 0x2A),
    box      ( 1,  1, 25, 80, kNoColor, Line::kSingle, {.bottom = kUnderPrompt}),
    text     ( 2, 38,     kNoColor, "Step 3"),
    text     ( 4, 29,     kNoColor, "God's Remedy - The Cross"),
    text     ( 6,  4,     kNoColor, kBibleSays),
    text     ( 8,  4,     kNoColor, tx::kRomans5v8[0]),
    text     ( 9,  4,     kNoColor, tx::kRomans5v8[1]),
    text     (11, 54,     kNoColor, "Romans 5:8"),
    text     (13,  4,     kNoColor, tx::k1Timothy2v5[0]),
    text     (14,  4,     kNoColor, tx::k1Timothy2v5[1]),
    text     (16, 54,     kNoColor, "1 Timothy 2:5"),
    text     (18,  4,     kNoColor, tx::k1Peter3v18[0]),
    text     (19,  4,     kNoColor, tx::k1Peter3v18[1]),
    text     (20,  4,     kNoColor, tx::k1Peter3v18[2]),
    text     (22, 54,     kNoColor, "1 Peter 3:18"),
    hidden   (22, 66).named(pages::kFirstStop),
    pause    (25, 35, kPressEnter, kPromptColor).named(pages::kPrompt),
    hidden   (25, 48).named(pages::kAfterPrompt),
  }, "STEP_3"};
  // clang-format on
  return s;
}

// Each reference has an area of its own length: 11 for "Romans 10:9", 9 for "John 1:12" and 15 for
// "Revelation 3:20". The last one ends at column 69, hence the first stop at 70.
const screen::Screen& step_4() {
  // clang-format off
  static const screen::Screen s = {25, 80, 0x27, 1, 1, {
    area     ( 7,  2, 16, 78, 0x2E),
    area     ( 2,  2,  3, 78, 0x2B),
    area     ( 7,  5,  1, 17, 0x2A),
    area     (12, 55,  1, 11, 0x2A),
    area     (17, 55,  1,  9, 0x2A),
    area     (22, 55,  1, 15, 0x2A),
    box      ( 1,  1, 25, 80, kNoColor, Line::kSingle, {.bottom = kUnderPrompt}),
    text     ( 2, 38,     kNoColor, "Step 4"),
    text     ( 4, 27,     kNoColor, "Our Response - Receive Christ"),
    text     ( 7,  5,     kNoColor, kBibleSays),
    text     ( 9,  5,     kNoColor, tx::kRomans10v9[0]),
    text     (10,  5,     kNoColor, tx::kRomans10v9[1]),
    text     (12, 55,     kNoColor, "Romans 10:9"),
    text     (14,  5,     kNoColor, tx::kJohn1v12[0]),
    text     (15,  5,     kNoColor, tx::kJohn1v12[1]),
    text     (17, 55,     kNoColor, "John 1:12"),
    text     (19,  5,     kNoColor, tx::kRevelation3v20[0]),
    text     (20,  5,     kNoColor, tx::kRevelation3v20[1]),
    text     (22, 55,     kNoColor, "Revelation 3:20"),
    hidden   (22, 70).named(pages::kFirstStop),
    pause    (25, 35, kPressEnter, kPromptColor).named(pages::kPrompt),
    hidden   (25, 48).named(pages::kAfterPrompt),
  }, "STEP_4"};
  // clang-format on
  return s;
}

// The numbers stand in columns 5..6 and the words start at column 8, with continuation lines
// indented to 10. The three 0x2F areas pick out words by position in rows 7, 10 and 18, so
// rewording kPoint1, kPoint2 or kPoint4 in page_text.h means moving them too.
const screen::Screen& how_to() {
  // clang-format off
  static const screen::Screen s = {25, 80, 0x27, 1, 1, {
    area     ( 2, 31,  2, 21, 0x2B),
    area     ( 7,  5, 12,  3, 0x2E),
    area     ( 7,  5, 11,  2, 0x2B),
    area     ( 7,  8, 13, 72, 0x2E),
    area     ( 7, 27,  1, 13, 0x2F),
    area     (10, 43,  1,  6, 0x2F),
    area     (18, 36,  1, 30, 0x2F),
    box      ( 1,  1, 25, 80, kNoColor, Line::kSingle, {.bottom = kUnderPrompt}),
    text     ( 3, 31,     kNoColor, "How To Receive Christ"),
    text     ( 7,  5,     kNoColor, "1."),
    text     (10,  5,     kNoColor, "2."),
    text     (13,  5,     kNoColor, "3."),
    text     (17,  5,     kNoColor, "4."),
    text     ( 7,  8,     kNoColor, tx::kPoint1),
    text     (10,  8,     kNoColor, tx::kPoint2),
    text     (13,  8,     kNoColor, tx::kPoint3[0]),
    text     (14, 10,     kNoColor, tx::kPoint3[1]),
    text     (17,  8,     kNoColor, tx::kPoint4[0]),
    text     (18, 10,     kNoColor, tx::kPoint4[1]),
    hidden   (18, 68).named(pages::kFirstStop),
    pause    (25, 35, kPressEnter, kPromptColor).named(pages::kPrompt),
    hidden   (25, 48).named(pages::kAfterPrompt),
  }, "HOW_TO"};
  // clang-format on
  return s;
}

// Has no areas, so the screen's 0x0A serves for the whole text. The longer prompt, 19 characters
// in columns 31..49, needs its own bottom gap of 30..50 instead of kUnderPrompt, and moves the
// last stop to 50.
const screen::Screen& pray() {
  // clang-format off
  static const screen::Screen s = {25, 80, 0x0A, 1, 1, {
    box      ( 1,  1, 25, 80, kNoColor, Line::kSingle, {.bottom = {30, 50}}),
    divider  (12,  1,     80, kNoColor, Line::kSingle),
    text     ( 3, 32,     kNoColor, "Prayer of Salvation"),
    text     ( 5,  9,     kNoColor, tx::kPrayer[0]),
    text     ( 6,  4,     kNoColor, tx::kPrayer[1]),
    text     ( 7,  4,     kNoColor, tx::kPrayer[2]),
    text     ( 8,  4,     kNoColor, tx::kPrayer[3]),
    text     (10, 54,     kNoColor, tx::kPrayerClose),
    text     (14, 28,     kNoColor, "God's Assurance - His Word"),
    text     (17,  4,     kNoColor, tx::kAssurance),
    text     (19,  9,     kNoColor, tx::kRomans10v13),
    text     (21, 54,     kNoColor, "Romans 10:13"),
    hidden   (21, 66).named(pages::kFirstStop),
    pause    (25, 31, " End - Press Enter ", kPromptColor).named(pages::kPrompt),
    hidden   (25, 50).named(pages::kAfterPrompt),
  }, "PRAY"};
  // clang-format on
  return s;
}

}  // namespace

// Each page runs the next from inside its own message_page, so the windows nest: by PRAY, seven
// are open when the user came in here. G_ACTION is set to action::kChange before the call. If the
// user presses Esc on STEP_1's first stop, it comes back unchanged and this page returns to its
// prompt.
void GOD_FORM() { pages::message_page(god_form(), STEP_1); }
void STEP_1() { pages::message_page(step_1(), STEP_2); }
// Should STEP_3 come back with action::kNone, this page returns at once and leaves the value
// alone, so STEP_1 and GOD_FORM below it close in the same way.
void STEP_2() { pages::message_page(step_2(), STEP_3); }
void STEP_3() { pages::message_page(step_3(), STEP_4); }
void STEP_4() { pages::message_page(step_4(), HOW_TO); }
void HOW_TO() { pages::message_page(how_to(), PRAY); }
// Ends the chain: with no next page, message_page blanks the screen and restarts at the target
// given to set_restart, which MAIN sets to itself. With no target set, PRAY just returns, G_ACTION
// is still action::kChange, and HOW_TO goes back to its prompt.
void PRAY() { pages::message_page(pray(), nullptr); }
