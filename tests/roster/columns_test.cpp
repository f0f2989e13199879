// The column tables: every field of a record is read and exported through
// exactly one column of its file's table, so that a field added to a record
// without a column (or a column naming another file's field) shows here.

#include "roster/columns.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "store/records.h"

namespace roster {
namespace {

void every_field_once(Columns columns, store::File& file) {
  std::multiset<int> numbers;
  std::set<std::string> names;
  for (const Column& c : columns) {
    EXPECT_TRUE(names.insert(upper(c.csv)).second) << c.csv << " twice";
    EXPECT_EQ(c.field.has_value(), c.kind != Kind::kNotStored) << c.csv;
    if (!c.field) continue;
    EXPECT_EQ(&c.field->file(), &file) << c.csv << " names a field of another file";
    numbers.insert(c.field->number());
  }
  for (int n = 1; n <= static_cast<int>(file.decl().fields.size()); ++n)
    EXPECT_EQ(numbers.count(n), 1u) << "field " << file.decl().fields[static_cast<std::size_t>(n - 1)].name;
}

TEST(RosterColumns, EachFileHasAColumnForEveryFieldOfItsRecord) {
  every_field_once(member_columns(), store::MBR);
  every_field_once(committee_columns(), store::COM);
  every_field_once(membership_columns(), store::JOI);
}

TEST(RosterColumns, TheColumnsReadAreTheStoredOnesInTableOrder) {
  EXPECT_EQ(read_list(member_columns()),
            "number, name, party, state, district, chamber, phone, fax, address, email");
  EXPECT_EQ(read_list(committee_columns()), "number, name, chamber, address, phone, fax, email");
  EXPECT_TRUE(known(member_columns(), "BIOGUIDE_ID"));
  EXPECT_FALSE(known(member_columns(), "numbr"));
}

}  // namespace
}  // namespace roster
