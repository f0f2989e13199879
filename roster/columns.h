#pragma once
// The columns of the roster's three files, one table a file: each column's
// name in the header, the record field it fills and is written from, how its
// text is read, and whether the header must name it. The tables drive the
// header check, the read and the export; their order is the order of the
// export's columns and of a row's checks.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "store/fields.h"
#include "store/records.h"

namespace roster {

inline constexpr std::int32_t kMaxMemberNumber = store::kLargestSeatedMember;  // the most a seat can name
inline constexpr std::int32_t kMaxCommitteeNumber = store::kLargestCommittee;

inline constexpr std::string_view kMembersCsv = "members.csv";
inline constexpr std::string_view kCommitteesCsv = "committees.csv";
inline constexpr std::string_view kMembershipsCsv = "memberships.csv";

// How a column's text is read into its field.
enum class Kind {
  kMemberNumber,      // a member number, 1..kMaxMemberNumber; blank: the import gives one
  kCommitteeNumber,   // a committee number, 1..kMaxCommitteeNumber; blank: as above
  kText,              // text as given, trailing blanks dropped
  kName,              // the same, never blank
  kCode,              // a short text as the member form takes it, never blank, in capitals
  kShort,             // a short text as the member form takes it (surrounding blanks dropped)
  kMemberChamber,     // S or H
  kCommitteeChamber,  // S, H or J
  kNameCopy,          // a membership's name of its member or committee: compared, never stored
  kNotStored,         // carried for the roster's readers (sources, dates, notes); not read
};

struct Column {
  std::string_view csv;                  // its name in the header
  std::optional<store::FieldRef> field;  // the record field; none for kNotStored
  Kind kind;
  bool required;  // the header must name it
};

using Columns = std::span<const Column>;

Columns member_columns();
Columns committee_columns();
Columns membership_columns();

// The names of the columns read, in order: "number, name, ...".
std::string read_list(Columns columns);
// Whether a header name is one of the file's columns (letter case aside).
bool known(Columns columns, std::string_view name);
// The column of the table that fills `field`.
std::size_t column_of(Columns columns, const store::FieldRef& field);

// The text a column's field is exported as: a number in digits, a text as
// UTF-8 without its trailing blanks.
std::string exported(const Column& column);

// Cells as the roster compares them.
std::string_view trim(std::string_view s);  // blanks and tabs at both ends dropped
std::string upper(std::string_view s);

}  // namespace roster
