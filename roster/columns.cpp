/*
 * Builds the three column tables on first use and hands out views of them, with the text helpers
 * that work on header names and cells. Each stored column is tied to a field of a shared record
 * buffer, so a table stays fixed while the values behind it change with each record read. An
 * export therefore loads a record first and then passes the table's columns to exported() one by
 * one.
 */
#include "roster/columns.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "roster/roster_text.h"

namespace roster {

Columns member_columns() {
  // The table is static because the returned span does not own its elements: a local vector would
  // be gone before the caller could read it.
  auto& m = store::MBR;
  // clang-format off
  static const std::vector<Column> columns = {
      {"number",      m.NUMBER,     Kind::kMemberNumber,  false},
      {"name",        m.NAME,       Kind::kName,          true},
      {"party",       m.PARTY,      Kind::kCode,          true},
      {"state",       m.STATE,      Kind::kCode,          true},
      {"district",    m.DISTRICT,   Kind::kShort,         false},
      {"chamber",     m.HS,         Kind::kMemberChamber, true},
      {"phone",       m.PHONE,      Kind::kText,          false},
      {"fax",         m.FAX,        Kind::kText,          false},
      {"address",     m.ADDRESS,    Kind::kText,          false},
      {"email",       m.EMAIL,      Kind::kText,          false},
      {"delegate",    std::nullopt, Kind::kNotStored,     false},
      {"bioguide_id", std::nullopt, Kind::kNotStored,     false},
      {"served_from", std::nullopt, Kind::kNotStored,     false},
      {"served_to",   std::nullopt, Kind::kNotStored,     false},
      {"note",        std::nullopt, Kind::kNotStored,     false},
      {"source",      std::nullopt, Kind::kNotStored,     false},
  };
  // clang-format on
  return columns;
}

Columns committee_columns() {
  // The last three columns have no field: known() accepts them in a header, while the export
  // leaves them out.
  auto& c = store::COM;
  // clang-format off
  static const std::vector<Column> columns = {
      {"number",           c.NUMBER,     Kind::kCommitteeNumber,  false},
      {"name",             c.NAME,       Kind::kText,             true},
      {"chamber",          c.HSJ,        Kind::kCommitteeChamber, true},
      {"address",          c.ADDRESS,    Kind::kText,             false},
      {"phone",            c.PHONE,      Kind::kText,             false},
      {"fax",              c.FAX,        Kind::kText,             false},
      {"email",            c.EMAIL,      Kind::kText,             false},
      {"thomas_id",        std::nullopt, Kind::kNotStored,        false},
      {"parent_thomas_id", std::nullopt, Kind::kNotStored,        false},
      {"full_name",        std::nullopt, Kind::kNotStored,        false},
  };
  // clang-format on
  return columns;
}

// A membership names its member and committee by number or by name; the
// header must name one of each pair (the read checks it).
Columns membership_columns() {
  // No column is marked required, because the flag cannot express "one or the other" for a pair.
  auto& j = store::JOI;
  // clang-format off
  static const std::vector<Column> columns = {
      {"member_number",    j.MBR_NUMBER, Kind::kMemberNumber,    false},
      {"committee_number", j.COM_NUMBER, Kind::kCommitteeNumber, false},
      {"member_name",      j.CONG_NAME,  Kind::kNameCopy,        false},
      {"committee_name",   j.COMM_NAME,  Kind::kNameCopy,        false},
  };
  // clang-format on
  return columns;
}

std::string read_list(Columns columns) {
  std::string list;
  for (const Column& c : columns)
    if (c.kind != Kind::kNotStored) list += (list.empty() ? "" : ", ") + std::string(c.csv);
  return list;
}

bool known(Columns columns, std::string_view name) {
  // Both sides are raised to capitals, so "Party" matches "party".
  return std::any_of(columns.begin(), columns.end(),
                     [&](const Column& c) { return upper(c.csv) == upper(name); });
}

std::size_t column_of(Columns columns, const store::FieldRef& field) {
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (columns[i].field == field) return i;
  // No match gives the table's size, which is not a valid index; a column without a field never
  // matches.
  return columns.size();
}

std::string exported(const Column& column) {
  // The column must have a field, as dereferencing an empty optional is undefined; the export's
  // cells() checks this first.
  const store::FieldRef& f = *column.field;
  if (f.type() != store::kStringType) return std::to_string(f.number_value());
  std::string text = f.text();
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return encoding::to_utf8(text);
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  // The result points into the caller's text and must not outlive it; a cell of blanks alone comes
  // back empty.
  return s;
}

std::string upper(std::string_view s) {
  std::string u(s);
  // toupper() is undefined for negative values other than EOF, so bytes above 0x7F need the cast
  // where char is signed.
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

}  // namespace roster
