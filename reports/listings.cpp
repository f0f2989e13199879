// The three member listings: senators, representatives and every member, in
// name order, each a title report and a main report of pages.

#include <cstdint>

#include "reports/report_writer.h"
#include "reports/reports.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "state/globals.h"
#include "store/records.h"

namespace reports {
namespace {

using store::MBR;

std::span<const char> name() { return MBR.NAME.span(); }
std::span<const char> party() { return MBR.PARTY.span(); }
std::span<const char> state() { return MBR.STATE.span(); }
std::span<const char> district() { return MBR.DISTRICT.span(); }
std::span<const char> chamber() { return MBR.HS.span(); }
std::span<const char> phone() { return MBR.PHONE.span(); }
std::span<const char> fax() { return MBR.FAX.span(); }

// clang-format off

// ---- title bands ----------------------------------------------------------
const Band kSensTitle = band(2, {
  at    (28, "104th United States Senate"),
  raw   ("\r\n\n\r"),
});
const Band kRepsTitle = band(2, {
  at    (20, "104th United States House of Representatives"),
  raw   ("\r\n\n\r"),
});
const Band kAllTitle = band(3, {
  at    (27, "104th United States Congress"),
  raw   ("\n\r"),
  at    (36, "All Members"),
  raw   ("\r\n\n\r"),
});

// ---- page headers ---------------------------------------------------------
const Band kSensHeader = band(3, {
  raw   ("\n\r"),
  at    ( 2, "Name"),
  at    (26, "Pty"),
  at    (32, "St."),
  at    (44, "Phone"),
  at    (58, "FAX"),
  raw   ("\n\r"),
  at    ( 1, "-", 78),
  raw   ("\r\n\r"),
});
const Band kRepsHeader = band(2, {
  at    ( 3, "Name"),
  at    (26, "Pty"),
  at    (33, "St"),
  at    (37, "Dist"),
  at    (45, "Phone"),
  at    (60, "Fax"),
  raw   ("\n\r"),
  at    ( 1, "-", 77),
  raw   ("\r\n\r"),
});
const Band kAllHeader = band(3, {
  raw   ("\n\r"),
  at    ( 4, "Name"),
  at    (26, "Pty"),
  at    (31, "St."),
  at    (36, "H/S"),
  at    (45, "Phone"),
  at    (59, "FAX"),
  raw   ("\n\r"),
  at    ( 1, "-", 78),
  raw   ("\r\n\r"),
});

// ---- detail lines ---------------------------------------------------------
const Band kSensDetail = band(1, {
  field ( 1, 25, name),
  field (27,  1, party),
  field (32,  2, state),
  field (42, 12, phone),
  field (56, 12, fax),
  raw   ("\r\n\r"),
});
const Band kRepsDetail = band(1, {
  field ( 1, 25, name),
  field (27,  1, party),
  field (33,  2, state),
  field (38,  2, district),
  field (44, 12, phone),
  field (58, 12, fax),
  raw   ("\r\n\r"),
});
const Band kAllDetail = band(1, {
  field ( 1, 25, name),
  field (27,  1, party),
  field (31,  2, state),
  field (37,  1, chamber),
  field (44, 12, phone),
  field (58, 12, fax),
  raw   ("\r\n\r"),
});

// ---- end band and page footer (all three) -----------------------------------
const Band kEnd = band(0, {
  raw   ("\r"),
});
const Band kFooter = band(2, {
  raw   ("\n\r"),
  at    (37, "PAGE"),
  number(42,  3, &G_PAGE),
  raw   ("\r\n\r\f\r"),
});

// ---- report definitions ---------------------------------------------------
const ReportDef kSensTitleReport = {.body_length = 59};
const ReportDef kRepsTitleReport = {.body_length = 0};
const ReportDef kAllTitleReport  = {.body_length = 59};

const ReportDef kSensReport = {.body_length = 54, .header = &kSensHeader, .footer = &kFooter, .page = &G_PAGE, .line = &G_LINE};
const ReportDef kRepsReport = {.body_length =  0, .header = &kRepsHeader, .footer = &kFooter, .page = &G_PAGE, .line = &G_LINE};
const ReportDef kAllReport  = {.body_length = 54, .header = &kAllHeader,  .footer = &kFooter, .page = &G_PAGE, .line = &G_LINE};

// clang-format on

struct Listing {
  const ReportDef& title_report;
  const Band& title;
  const ReportDef& report;
  const Band& detail;
  char chamber;  // the MBR.HS a member needs to be listed; 0: every member
};

// Reads on in name order to the next member the listing takes; false at the
// end of the file, or on a read that failed (store::fault() tells which).
bool next_member(const Listing& l) {
  for (;;) {
    store::next(MBR);
    if (!store::ok()) return false;
    if (l.chamber == 0 || MBR.HS.span()[0] == l.chamber) return true;
  }
}

// Takes the waiting keystrokes up to a Ctrl+Esc; true when there was one.
// Any other key is taken and has no effect.
bool stop_requested() {
  while (screen::peek_key() != 0) {
    if (screen::wait_key() == key::CtrlEsc) return true;
  }
  return false;
}

void run(const Listing& l) {
  const std::uint32_t remembered = store::pointer(MBR);
  Report title(l.title_report);
  title.print(l.title);
  title.close();

  store::set(MBR.BY_NAME);
  bool done = !next_member(l);

  Report report(l.report);
  report.open();
  bool stopped = false;
  while (!done && !stopped) {
    report.print(l.detail);
    stopped = stop_requested();
    if (!stopped) done = !next_member(l);
  }
  // A read that failed is no end of the file: the user is told, and the
  // listing ends as a stopped one does, without its end band.
  if (!stopped) stopped = store::report_fault(screen::stop);
  if (!stopped) {
    report.print(kEnd);
    stop_requested();  // a stop here ends the listing just as it would end anyway
  }
  report.close();
  store::get(MBR, remembered);  // an error of this read back is of no concern
}

// clang-format off
const Listing kSenators       = {kSensTitleReport, kSensTitle, kSensReport, kSensDetail, 'S'};
const Listing kRepresentatives = {kRepsTitleReport, kRepsTitle, kRepsReport, kRepsDetail, 'H'};
const Listing kEveryMember    = {kAllTitleReport,  kAllTitle,  kAllReport,  kAllDetail,  0};
// clang-format on

}  // namespace
}  // namespace reports

void PRINT_SENS() { reports::run(reports::kSenators); }
void PRINT_REPS() { reports::run(reports::kRepresentatives); }
void PRINT_ALL() { reports::run(reports::kEveryMember); }
