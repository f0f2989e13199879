#pragma once
// The listings' expected output, written out by hand from the band layouts:
// so many blanks, the text, the control characters. Nothing here calls the
// report writer.

#include <cstdio>
#include <string>
#include <vector>

#include "reports/reports.h"
#include "tests/reports/report_fixture.h"

namespace testing_reports {

inline std::string fit(std::string s, std::size_t width) {
  s.resize(width, ' ');
  return s;
}

// ---- expected bands, written out by hand ----------------------------------

inline std::string sens_title() { return sp(27) + "104th United States Senate" + "\r\n\n\r"; }
inline std::string reps_title() {
  return sp(19) + "104th United States House of Representatives" + "\r\n\n\r";
}
inline std::string all_title() {
  return sp(26) + "104th United States Congress" + "\n\r" + sp(35) + "All Members" + "\r\n\n\r";
}

// Name 2, Pty 26, St. 32, Phone 44, FAX 58.
inline std::string sens_header() {
  return "\n\r" + sp(1) + "Name" + sp(20) + "Pty" + sp(3) + "St." + sp(9) + "Phone" + sp(9) + "FAX" + "\n\r" +
         std::string(78, '-') + "\r\n\r";
}
// Name 3, Pty 26, St 33, Dist 37, Phone 45, Fax 60.
inline std::string reps_header() {
  return sp(2) + "Name" + sp(19) + "Pty" + sp(4) + "St" + sp(2) + "Dist" + sp(4) + "Phone" + sp(10) + "Fax" +
         "\n\r" + std::string(77, '-') + "\r\n\r";
}
// Name 4, Pty 26, St. 31, H/S 36, Phone 45, FAX 59.
inline std::string all_header() {
  return "\n\r" + sp(3) + "Name" + sp(18) + "Pty" + sp(2) + "St." + sp(2) + "H/S" + sp(6) + "Phone" + sp(9) +
         "FAX" + "\n\r" + std::string(78, '-') + "\r\n\r";
}

// Name 1-25, party 27, state 32-33, phone 42-53, fax 56-67.
inline std::string sens_line(const Member& m) {
  return fit(m.name, 25) + sp(1) + fit(m.party, 1) + sp(4) + fit(m.state, 2) + sp(8) + fit(m.phone, 12) +
         sp(2) + fit(m.fax, 12) + "\r\n\r";
}
// Name 1-25, party 27, state 33-34, district 38-39, phone 44-55, fax 58-69.
inline std::string reps_line(const Member& m) {
  return fit(m.name, 25) + sp(1) + fit(m.party, 1) + sp(5) + fit(m.state, 2) + sp(3) + fit(m.district, 2) +
         sp(4) + fit(m.phone, 12) + sp(2) + fit(m.fax, 12) + "\r\n\r";
}
// Name 1-25, party 27, state 31-32, chamber 37, phone 44-55, fax 58-69.
inline std::string all_line(const Member& m) {
  return fit(m.name, 25) + sp(1) + fit(m.party, 1) + sp(3) + fit(m.state, 2) + sp(4) + fit(m.hs, 1) + sp(6) +
         fit(m.phone, 12) + sp(2) + fit(m.fax, 12) + "\r\n\r";
}

inline const std::string kEnd = "\r";

// CR, the fill, then: empty line, "PAGE" at 37, the number in 42-44, form feed.
inline std::string footer(int fill, const std::string& page_digits) {
  return "\r" + std::string(static_cast<std::size_t>(fill), '\n') + "\n\r" + sp(36) + "PAGE" + sp(1) +
         sp(3 - page_digits.size()) + page_digits + "\r\n\r\f\r";
}

struct Layout {
  const char* label;
  void (*run)();
  std::string (*title)();
  std::string (*header)();
  std::string (*line)(const Member&);
  int body_length;
  char chamber;  // 0: every member
};

inline const Layout kSens{"senators", PRINT_SENS, sens_title, sens_header, sens_line, 54, 'S'};
inline const Layout kReps{"representatives", PRINT_REPS, reps_title, reps_header, reps_line, 0, 'H'};
inline const Layout kAll{"all members", PRINT_ALL, all_title, all_header, all_line, 54, 0};

// The whole expected listing of `listed` (already in name order), with the
// page breaks worked out from the page length; one that ends before the end
// of the file (`ended` false) has no end band.
inline std::string expected(const Layout& l, const std::vector<Member>& listed, bool ended = true) {
  std::string out = l.title() + l.header();
  int page = 1, body = 0;
  for (const Member& m : listed) {
    if (l.body_length != 0 && body == l.body_length) {
      out += footer(0, std::to_string(page)) + l.header();
      ++page;
      body = 0;
    }
    out += l.line(m);
    ++body;
  }
  if (ended) out += kEnd;
  out += footer(l.body_length == 0 ? 0 : l.body_length - body, std::to_string(page));
  return out;
}

inline std::vector<Member> numbered(const std::string& prefix, int n, const std::string& hs) {
  std::vector<Member> v;
  for (int i = 1; i <= n; ++i) {
    char name[40];
    std::snprintf(name, sizeof name, "%s %03d", prefix.c_str(), i);
    v.push_back({.name = name,
                 .party = i % 2 ? "D" : "R",
                 .state = i % 3 ? "OH" : "TX",
                 .hs = hs,
                 .phone = "202-224-" + std::to_string(1000 + i),
                 .fax = "202-228-" + std::to_string(2000 + i),
                 .district = hs == "H" ? std::to_string(i % 20) : ""});
  }
  return v;
}

inline std::vector<Member> chamber_of(const std::vector<Member>& all, char chamber) {
  std::vector<Member> v;
  for (const Member& m : all)
    if (chamber == 0 || m.hs[0] == chamber) v.push_back(m);
  return v;
}

}  // namespace testing_reports
