/*
 * Answers searches, single-record displays and vCard exports from the three data files. The entry
 * points find, show and export_vcard first let read_files load everything into a Data and then
 * work on memory alone, with the store closed again. Records are narrowed by the query's filters
 * and by words compared with the folded name keys, and a Selection holds pointers into the Data,
 * which must therefore outlive it and stay unchanged. Output follows the query's format: lists go
 * through print_list, one record with its seats through print_record, and both share print_table
 * and json_object. The entry points return 0 or 1 as a status.
 */
#include "roster/query.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <ostream>
#include <sstream>
#include <string_view>
#include <utility>

#include "roster/problems.h"
#include "roster/roster.h"
#include "roster/roster_csv.h"
#include "roster/roster_text.h"
#include "store/file.h"
#include "store/records.h"
#include "store/store.h"

namespace roster {

namespace {

struct Committee {
  int number = 0;
  std::string name, chamber, address, phone, fax, email;  // UTF-8
};

struct Seat {
  int member = 0, committee = 0;
};

// The three files as the queries see them; names also kept as the keys
// compare them (code page 437, a-z as A-Z).
struct Data {
  // members[i] and member_keys[i] are the same record: read_files pushes both in one visit, and
  // the searches rely on the shared index. The committees are paired in the same way.
  std::vector<Member> members;  // in name order
  std::vector<std::string> member_keys;
  std::vector<Committee> committees;  // in name order
  std::vector<std::string> committee_keys;
  std::vector<Seat> seats;
};

// Text as the name keys compare it.
std::string folded(std::string cp437) {
  // The byte is passed unsigned, so that characters above 127 do not turn negative where char is
  // signed.
  for (char& c : cp437) c = static_cast<char>(store::key_case(static_cast<std::uint8_t>(c)));
  return cp437;
}

std::string utf8(const store::TextField& f) { return encoding::to_utf8(f.trimmed()); }

void close_files() {
  store::close(store::JOI);
  store::close(store::COM);
  store::close(store::MBR);
}

// Reads every record along a key; false on a store fault.
template <typename Visit>
bool scan(store::File& f, store::Key& key, Visit visit) {
  // Starts the walk along the key. Each next loads a record into the file's own fields, so visit
  // has to copy out what it wants to keep before the following call.
  store::set(key);
  for (;;) {
    store::next(f);
    // The end is tested before ok(): running out of records is the normal finish and not a fault.
    if (store::end_of_data()) return true;
    if (!store::ok()) return false;
    visit();
  }
}

// Opens the three files without creating or rebuilding anything, holds each
// against its header, reads them whole and closes them again.
bool read_files(Data& d, std::ostream& err) {
  store::File* files[] = {&store::MBR, &store::COM, &store::JOI};
  for (store::File* f : files) {
    if (!store::open(*f) || !store::verify(*f)) {
      // store_error reads the store's last error, so the message is built before close_files makes
      // further store calls.
      err << "lawdesk: " << store::name(*f) << ": " << store_error() << '\n';
      close_files();
      return false;
    }
  }
  auto& m = store::MBR;
  auto& c = store::COM;
  auto& j = store::JOI;
  // The chain below stops at the first file that fails, so the store's last error still belongs to
  // the file named here.
  store::File* failed = nullptr;
  if (!scan(m, m.BY_NAME, [&] {
        // The values are positional and must follow the order of Member's fields. All but the
        // number are strings, so the compiler would not notice two of them swapped.
        d.members.push_back({static_cast<std::int32_t>(m.NUMBER), utf8(m.NAME), utf8(m.PARTY), utf8(m.STATE),
                             utf8(m.DISTRICT), utf8(m.HS), utf8(m.PHONE), utf8(m.FAX), utf8(m.ADDRESS),
                             utf8(m.EMAIL)});
        // The key is folded from the stored bytes and not from the UTF-8 text, because the search
        // words are converted to code page 437 too.
        d.member_keys.push_back(folded(m.NAME.trimmed()));
      })) {
    failed = &m;
  } else if (!scan(c, c.BY_NAME, [&] {
               d.committees.push_back({static_cast<int>(static_cast<std::int64_t>(c.NUMBER)), utf8(c.NAME),
                                       utf8(c.HSJ), utf8(c.ADDRESS), utf8(c.PHONE), utf8(c.FAX),
                                       utf8(c.EMAIL)});
               d.committee_keys.push_back(folded(c.NAME.trimmed()));
             })) {
    failed = &c;
  } else if (!scan(j, j.BY_MEM, [&] {
               d.seats.push_back({static_cast<int>(static_cast<std::int64_t>(j.MBR_NUMBER)),
                                  static_cast<int>(static_cast<std::int64_t>(j.COM_NUMBER))});
             })) {
    failed = &j;
  }
  if (failed != nullptr) err << "lawdesk: " << store::name(*failed) << ": " << store_error() << '\n';
  close_files();
  // After a fault d may be partly filled; the callers return at once without using it.
  return failed == nullptr;
}

// The words as the keys compare them; a word that code page 437 cannot
// hold is kept as it is, and so matches nothing.
std::vector<std::string> folded_words(const std::vector<std::string>& words) {
  std::vector<std::string> out;
  for (const std::string& w : words) {
    encoding::Converted c;
    std::string error;
    // Leaving out a word that cannot be converted would widen the search instead: with no words
    // left, holds_all accepts every record.
    out.push_back(encoding::to_cp437(w, c, error) ? folded(c.bytes) : "\x01" + w);
  }
  return out;
}

// The words may stand in any order and inside longer words: JO and SMITH are both found in "SMITH,
// JOHN". An empty list accepts every key, which is how a query without words lists all that its
// filters pass.
bool holds_all(const std::string& key, const std::vector<std::string>& words) {
  return std::all_of(words.begin(), words.end(),
                     [&](const std::string& w) { return key.find(w) != std::string::npos; });
}

std::string upper_ascii(std::string s) { return folded(std::move(s)); }

// An empty filter passes everything. The state is folded on both sides, so ca matches CA; the
// chamber is folded on the query's side only, so the stored letter has to be upper case to match.
bool member_passes(const Member& m, const Query& q) {
  return q.members && (q.chamber.empty() || upper_ascii(q.chamber) == m.chamber) &&
         (q.state.empty() || upper_ascii(q.state) == upper_ascii(m.state));
}

// A committee has no state, so a query that names one leaves out the committees altogether.
bool committee_passes(const Committee& c, const Query& q) {
  return q.committees && q.state.empty() && (q.chamber.empty() || upper_ascii(q.chamber) == c.chamber);
}

struct Selection {
  std::vector<const Member*> members;
  std::vector<const Committee*> committees;
  std::size_t size() const { return members.size() + committees.size(); }
};

// Records are taken in index order, so both lists keep the name order in which Data was read.
Selection select(const Data& d, const Query& q, const std::vector<std::string>& words) {
  Selection s;
  for (std::size_t i = 0; i < d.members.size(); ++i)
    if (member_passes(d.members[i], q) && holds_all(d.member_keys[i], words))
      s.members.push_back(&d.members[i]);
  for (std::size_t i = 0; i < d.committees.size(); ++i)
    if (committee_passes(d.committees[i], q) && holds_all(d.committee_keys[i], words))
      s.committees.push_back(&d.committees[i]);
  return s;
}

// ---- Output ----------------------------------------------------------------

std::string json_string(std::string_view s) {
  std::string out = "\"";
  // The bytes are taken as unsigned: a signed UTF-8 byte would be negative and pass the test for
  // control characters below. As it is, bytes from 0x80 up are copied unchanged.
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          static const char hex[] = "0123456789abcdef";
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

using Fields =
    std::vector<std::pair<std::string, std::string>>;  // name, value; numbers unquoted when named so

// The order here is the order of output, and the names serve as text labels, JSON keys and CSV or
// TSV headings. Two names also steer the output: json_object looks for the ending "number" and
// print_record for "chamber".
Fields member_fields(const Member& m) {
  return {{"number", std::to_string(m.number)},
          {"name", m.name},
          {"party", m.party},
          {"state", m.state},
          {"district", m.district},
          {"chamber", m.chamber},
          {"phone", m.phone},
          {"fax", m.fax},
          {"address", m.address},
          {"email", m.email}};
}

Fields committee_fields(const Committee& c) {
  return {{"number", std::to_string(c.number)},
          {"name", c.name},
          {"chamber", c.chamber},
          {"address", c.address},
          {"phone", c.phone},
          {"fax", c.fax},
          {"email", c.email}};
}

// The tail goes in unescaped before the closing brace, so it must be finished JSON that begins
// with its own comma.
std::string json_object(const Fields& fields, const std::string& tail = "") {
  std::string out = "{";
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ", ";
    out += json_string(fields[i].first) + ": ";
    // A value whose name ends in "number" is written without quotes, so it must be a valid JSON
    // number; an empty one would break the object.
    const bool number = fields[i].first.ends_with("number");
    out += number ? fields[i].second : json_string(fields[i].second);
  }
  return out + tail + "}";
}

// One table of rows: in columns, tab-separated, CSV or TSV with a header.
void print_table(const std::vector<std::string>& header, const std::vector<std::vector<std::string>>& rows,
                 const Query& q, std::ostream& out) {
  if (q.format == Format::Csv) {
    std::string text;
    csv::write_row(text, header);
    for (const auto& r : rows) csv::write_row(text, r);
    out << text;
    return;
  }
  // Text that is not aligned also ends in the tab-separated writer below, but without a header.
  const bool with_header = q.format == Format::Tsv;
  if (q.format == Format::Text && q.aligned) {
    std::vector<std::size_t> widths(header.size(), 0);
    // print_list passes an empty header for text, so the longest row has to settle the number of
    // columns.
    for (const auto& r : rows) widths.resize(std::max(widths.size(), r.size()), 0);
    auto columns = [](const std::string& s) {
      std::size_t n = 0;
      // Counts characters and not bytes by skipping UTF-8 continuation bytes (10xxxxxx): a
      // two-byte letter adds 1.
      for (unsigned char c : s) n += (c & 0xC0) != 0x80;
      return n;
    };
    for (const auto& r : rows)
      for (std::size_t i = 0; i < r.size(); ++i) widths[i] = std::max(widths[i], columns(r[i]));
    for (const auto& r : rows) {
      std::string line;
      for (std::size_t i = 0; i < r.size(); ++i) {
        line += r[i];
        // Pads to the widest value plus two blanks: 9 characters in a column of 12 get 5. The last
        // cell gets none, but empty cells at the end leave blanks behind, which are then stripped.
        if (i + 1 < r.size()) line += std::string(widths[i] - columns(r[i]) + 2, ' ');
      }
      while (!line.empty() && line.back() == ' ') line.pop_back();
      out << line << '\n';
    }
    return;
  }
  auto tsv = [&](const std::vector<std::string>& r) {
    for (std::size_t i = 0; i < r.size(); ++i) out << (i > 0 ? "\t" : "") << r[i];
    out << '\n';
  };
  if (with_header) tsv(header);
  for (const auto& r : rows) tsv(r);
}

// The long forms of member_line and committee_line must give their values in this order, eight to
// a row.
const std::vector<std::string> kListHeader = {"kind",  "number", "name",     "chamber",
                                              "party", "state",  "district", "phone"};

std::vector<std::string> member_line(const Member& m, const Query& q) {
  if (q.format == Format::Text) return {m.name, m.chamber, m.party, m.state, m.district, m.phone};
  return {"member", std::to_string(m.number), m.name, m.chamber, m.party, m.state, m.district, m.phone};
}

std::vector<std::string> committee_line(const Committee& c, const Query& q) {
  if (q.format == Format::Text) return {c.chamber, c.name};
  // The three empty cells stand for party, state and district and keep the phone in the eighth
  // column.
  return {"committee", std::to_string(c.number), c.name, c.chamber, "", "", "", c.phone};
}

void print_list(const Selection& s, const Query& q, std::ostream& out) {
  if (q.format == Format::Json) {
    out << "[";
    // Shared by both loops, so that the first committee after a member is preceded by a comma.
    bool first = true;
    for (const Member* m : s.members) {
      Fields f = {{"kind", "member"}};
      for (auto& x : member_fields(*m)) f.push_back(x);
      out << (first ? "\n  " : ",\n  ") << json_object(f);
      first = false;
    }
    for (const Committee* c : s.committees) {
      Fields f = {{"kind", "committee"}};
      for (auto& x : committee_fields(*c)) f.push_back(x);
      out << (first ? "\n  " : ",\n  ") << json_object(f);
      first = false;
    }
    // An empty selection comes out as [] on one line.
    out << (first ? "]\n" : "\n]\n");
    return;
  }
  // Members and committees have different columns in text, so each kind is a table of its own with
  // its own widths.
  if (q.format == Format::Text) {
    std::vector<std::vector<std::string>> members, committees;
    for (const Member* m : s.members) members.push_back(member_line(*m, q));
    for (const Committee* c : s.committees) committees.push_back(committee_line(*c, q));
    print_table({}, members, q, out);
    print_table({}, committees, q, out);
    return;
  }
  std::vector<std::vector<std::string>> rows;
  for (const Member* m : s.members) rows.push_back(member_line(*m, q));
  for (const Committee* c : s.committees) rows.push_back(committee_line(*c, q));
  print_table(kListHeader, rows, q, out);
}

std::string chamber_name(const std::string& hsj) {
  if (hsj == "S") return "Senate";
  if (hsj == "H") return "House";
  if (hsj == "J") return "Joint";
  return hsj;
}

// One record's fields, then its seats as a table.
void print_record(const Fields& fields, const std::string& seats_title,
                  const std::vector<std::string>& header, const std::vector<std::vector<std::string>>& seats,
                  const Query& q, std::ostream& out) {
  if (q.format == Format::Text) {
    for (const auto& [name, value] : fields) {
      std::string line = name + ":";
      if (!value.empty()) {
        // Values start after 10 characters: "fax:" gets six blanks and "district:" one. A longer
        // label would still get one blank.
        line.resize(std::max<std::size_t>(line.size() + 1, 10), ' ');
        line += name == "chamber" ? value + " (" + chamber_name(value) + ")" : value;
      }
      out << line << '\n';
    }
    out << seats_title << " (" << seats.size() << "):\n";
    // The seats are laid out in columns whatever the caller's setting, and the table is caught in
    // a string so that each line can be indented.
    Query aligned = q;
    aligned.aligned = true;
    std::ostringstream table;
    print_table(header, seats, aligned, table);
    std::istringstream lines(table.str());
    for (std::string line; std::getline(lines, line);) out << "  " << line << '\n';
    return;
  }
  if (q.format == Format::Json) {
    // The seats become an array inside the record's own object, under their title; the closing
    // bracket is added when the object is built.
    std::string tail = ", " + json_string(seats_title) + ": [";
    for (std::size_t i = 0; i < seats.size(); ++i) {
      Fields f;
      // Each seat row needs at least as many values as the header has names.
      for (std::size_t k = 0; k < header.size(); ++k) f.emplace_back(header[k], seats[i][k]);
      tail += (i > 0 ? ", " : "") + json_object(f);
    }
    out << json_object(fields, tail + "]") << '\n';
    return;
  }
  // CSV and TSV give two tables with a blank line between them: the record as a header and one
  // row, then its seats.
  std::vector<std::string> names, values;
  for (const auto& [name, value] : fields) {
    names.push_back(name);
    values.push_back(value);
  }
  print_table(names, {values}, q, out);
  out << '\n';
  print_table(header, seats, q, out);
}

void show_member(const Member& m, const Data& d, const Query& q, std::ostream& out) {
  std::map<int, const Committee*> by_number;
  for (const Committee& c : d.committees) by_number[c.number] = &c;
  std::vector<const Committee*> on;
  // A seat whose committee number is not found is left out, so the count shown is that of the
  // seats resolved.
  for (const Seat& s : d.seats)
    if (s.member == m.number)
      if (auto it = by_number.find(s.committee); it != by_number.end()) on.push_back(it->second);
  std::sort(on.begin(), on.end(), [](const Committee* a, const Committee* b) { return a->name < b->name; });
  std::vector<std::vector<std::string>> rows;
  for (const Committee* c : on) rows.push_back({std::to_string(c->number), c->chamber, c->name});
  print_record(member_fields(m), "committees", {"number", "chamber", "name"}, rows, q, out);
}

void show_committee(const Committee& c, const Data& d, const Query& q, std::ostream& out) {
  std::map<int, const Member*> by_number;
  for (const Member& m : d.members) by_number[m.number] = &m;
  // All of these point into d.members, so ordering the pointers orders the records by their place
  // in it.
  std::vector<const Member*> on;
  for (const Seat& s : d.seats)
    if (s.committee == c.number)
      if (auto it = by_number.find(s.member); it != by_number.end()) on.push_back(it->second);
  // The members come in name order: the order of d.members.
  std::sort(on.begin(), on.end());
  std::vector<std::vector<std::string>> rows;
  for (const Member* m : on)
    rows.push_back({std::to_string(m->number), m->name, m->party, m->state, m->district});
  print_record(committee_fields(c), "members", {"number", "name", "party", "state", "district"}, rows, q,
               out);
}

// ---- vCard -----------------------------------------------------------------

// A text value as RFC 6350 3.4 escapes it; in a component of a structured
// value (N, ADR) the semicolon is escaped as well.
std::string escaped(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '\\' || c == ',' || c == ';') out += '\\';
    // A raw line break would end the vCard property early, so it is written as a backslash and an
    // n.
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out;
}

// Lines longer than 75 octets are folded (RFC 6350 3.2): CRLF and a space,
// never inside a UTF-8 character.
std::string folded_line(const std::string& line) {
  std::string out;
  // A line of 200 ASCII octets is cut into pieces of 75, 74 and 51.
  std::size_t taken = 0, limit = 75;
  while (line.size() - taken > limit) {
    // The loop runs only while more than limit octets remain, so line[cut] exists. If it is a
    // continuation byte, the cut moves back to the first byte of that character, which then opens
    // the next piece.
    std::size_t cut = taken + limit;
    while (cut > taken && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    out += line.substr(taken, cut - taken) + "\r\n ";
    taken = cut;
    limit = 74;  // the leading space counts
  }
  return out + line.substr(taken) + "\r\n";
}

std::string trim(std::string_view s) {
  const auto b = s.find_first_not_of(' ');
  // Blanks alone give an empty string; without this return the length below would be worked out
  // from npos.
  if (b == std::string_view::npos) return "";
  return std::string(s.substr(b, s.find_last_not_of(' ') - b + 1));
}

bool is_delegate_state(const std::string& state) {
  for (const char* s : {"DC", "PR", "GU", "VI", "AS", "MP"})
    if (state == s) return true;
  return false;
}

}  // namespace

std::string vcard(const Member& m) {
  // "Family, Given Middle, Suffix" as the files keep names.
  const std::string_view name = m.name;
  // "Smith, John Q., Jr." gives the family name Smith, the given names John Q. and the suffix Jr.
  // Without a comma the whole name is taken as the family name.
  const std::size_t comma = name.find(',');
  const std::string family = trim(name.substr(0, comma));
  std::string given, suffix;
  if (comma != std::string_view::npos) {
    const std::string_view rest = name.substr(comma + 1);
    const std::size_t second = rest.find(',');
    given = trim(rest.substr(0, second));
    if (second != std::string_view::npos) suffix = trim(rest.substr(second + 1));
  }
  // The display name puts the given names first: "John Q. Smith, Jr."
  std::string full = given.empty() ? family : given + " " + family;
  if (!suffix.empty()) full += ", " + suffix;
  // Any chamber other than S is written as the House, in the organisation, the title and the
  // postal code.
  const bool senate = m.chamber == "S";
  std::string out;
  auto line = [&](const std::string& l) { out += folded_line(l); };
  line("BEGIN:VCARD");
  line("VERSION:4.0");
  line("FN:" + escaped(full));
  // N has five components: family, given, additional, prefixes and suffixes. The middle names stay
  // with the given ones, so the third and fourth are empty. The separating semicolons stay outside
  // escaped, which would put a backslash before them.
  line("N:" + escaped(family) + ";" + escaped(given) + ";;;" + escaped(suffix));
  line(std::string("ORG:") + (senate ? "United States Senate" : "United States House of Representatives"));
  line(std::string("TITLE:") + (senate                       ? "Senator"
                                : is_delegate_state(m.state) ? "Delegate"
                                                             : "Representative"));
  if (!m.address.empty()) {
    // The Senate's post office is 20510, the House's 20515.
    line("ADR;TYPE=work:;;" + escaped(m.address) + ";Washington;DC;" + (senate ? "20510" : "20515") + ";USA");
  }
  if (!m.phone.empty()) line("TEL;TYPE=work,voice:" + escaped(m.phone));
  if (!m.fax.empty()) line("TEL;TYPE=work,fax:" + escaped(m.fax));
  if (!m.email.empty()) line("EMAIL;TYPE=work:" + escaped(m.email));
  std::string note = "State " + m.state;
  if (!m.district.empty()) note += ", district " + m.district;
  if (!m.party.empty()) note += ", party " + m.party;
  // The commas that join the parts are escaped as well: "State CA, district 12" is written with a
  // backslash before the comma.
  line("NOTE:" + escaped(note));
  line("END:VCARD");
  return out;
}

int find(const Query& query, std::ostream& out, std::ostream& err) {
  Data d;
  if (!read_files(d, err)) return 1;
  const Selection s = select(d, query, folded_words(query.words));
  print_list(s, query, out);
  // The list is printed even when nothing matched, so JSON output is still a valid empty array;
  // only the status tells.
  return s.size() > 0 ? 0 : 1;
}

int show(const std::string& name_or_number, const Query& query, std::ostream& out, std::ostream& err) {
  Data d;
  if (!read_files(d, err)) return 1;
  Selection s;
  // Nine digits at most keep std::stoi within a 32-bit int; a longer run of digits is looked up as
  // a name.
  const bool number = !name_or_number.empty() && name_or_number.size() <= 9 &&
                      name_or_number.find_first_not_of("0123456789") == std::string::npos;
  if (number) {
    const int n = std::stoi(name_or_number);
    // A member and a committee may bear the same number. Both are collected, and the message below
    // then suggests limiting the kind.
    for (const Member& m : d.members)
      if (m.number == n && member_passes(m, query)) s.members.push_back(&m);
    for (const Committee& c : d.committees)
      if (c.number == n && committee_passes(c, query)) s.committees.push_back(&c);
  } else {
    // The record of that very name first, then those that hold its words.
    const std::vector<std::string> whole = folded_words({trim(name_or_number)});
    // folded_words returns one entry for each word given, so whole[0] exists even for an empty
    // name. The entire key is compared here, not a part of it.
    for (std::size_t i = 0; i < d.members.size(); ++i)
      if (d.member_keys[i] == whole[0] && member_passes(d.members[i], query))
        s.members.push_back(&d.members[i]);
    for (std::size_t i = 0; i < d.committees.size(); ++i)
      if (d.committee_keys[i] == whole[0] && committee_passes(d.committees[i], query))
        s.committees.push_back(&d.committees[i]);
    // Reached only when no key is equal, so a full name that also occurs inside longer names still
    // finds its own record. A name of blanks alone gives no words and selects all that the filters
    // pass.
    if (s.size() == 0) {
      std::vector<std::string> words;
      std::istringstream in(name_or_number);
      for (std::string w; in >> w;) words.push_back(w);
      s = select(d, query, folded_words(words));
    }
  }
  if (s.size() == 0) {
    err << "lawdesk: no member or committee matches '" << name_or_number << "'\n";
    return 1;
  }
  // Several matches are listed on out for the user to choose from, while the advice goes to err
  // and the status is 1.
  if (s.size() > 1) {
    print_list(s, query, out);
    err << "lawdesk: '" << name_or_number << "' matches " << s.size() << " records; "
        << (number ? "add --members or --committees" : "give one's number or more of its name") << '\n';
    return 1;
  }
  // Exactly one record is left here, so an empty members list means that it is a committee.
  if (!s.members.empty()) {
    show_member(*s.members[0], d, query, out);
  } else {
    show_committee(*s.committees[0], d, query, out);
  }
  return 0;
}

int export_vcard(const std::string& file, const Query& query, std::ostream& out, std::ostream& err) {
  Data d;
  if (!read_files(d, err)) return 1;
  // Only members become vCards; the copy keeps the query's words and its chamber and state
  // filters.
  Query members_only = query;
  members_only.committees = false;
  const Selection s = select(d, members_only, folded_words(query.words));
  // The cards are gathered in memory and written in one call. When no member matches, the text is
  // empty, the file is still written and the status is 0, unlike in find.
  std::string text;
  for (const Member* m : s.members) text += vcard(*m);
  if (!write_file(file, text, err)) {
    err << "lawdesk: no vCards were written\n";
    return 1;
  }
  const std::size_t n = s.members.size();
  out << "Wrote " << n << (n == 1 ? " member" : " members") << " to " << file << " as vCards.\n";
  return 0;
}

}  // namespace roster
