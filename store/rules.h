#pragma once
// What a record may hold: one set of rules, kept by the forms when they
// write, by the import when it reads a roster and by the check when it reads
// the files, so that what one of them takes the others take too.
//
//   text fields       any code page 437 byte but the control bytes 0x00-0x1F
//                     and 0x7F (they would reach a printer or a terminal as
//                     commands); otherwise free text, blank-filled
//   MBR:NAME, PARTY,  not blank (the member form requires them)
//   STATE
//   MBR:NUMBER        1..99999: a seat's JOI:MBR_NUMBER holds five digits,
//                     so a member numbered above cannot sit on a committee
//   COM:NUMBER        1..999, the three digits of the field
//   JOI:MBR_NUMBER,   as the numbers they copy
//   JOI:COM_NUMBER
//   MBR:HS            "H" or "S"
//   COM:HSJ           "H", "S" or "J"
//
// A membership's copies of the names (JOI:CONG_NAME the member's whole name,
// JOI:COMM_NAME the first 50 characters of the committee's) are a rule
// between files: the check reports a copy that differs (store/store.h).

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "store/file.h"
#include "store/records.h"
#include "store/store.h"

namespace store::rules {

inline constexpr std::int32_t kMaxMemberNumber = kLargestSeatedMember;
inline constexpr std::int32_t kMaxCommitteeNumber = kLargestCommittee;

// A byte a text field may hold.
inline bool storable(unsigned char byte) { return byte >= 0x20 && byte != 0x7F; }

// The first byte of text that a text field may not hold, or -1.
int unstorable_byte(std::span<const char> text);

// What is wrong with a record of the file declared by d (its bytes in rec):
// one short sentence a fault, naming the field ("MBR:PARTY is blank",
// "COM:NUMBER 0 is outside 1..999", "MBR:NAME holds the control byte 0x7F").
// The values of text fields are never quoted, so a sentence is safe to show
// as it stands. Empty when the record keeps every rule.
std::vector<std::string> faults(const FileDecl& d, std::span<const char> rec);

// The largest number a record numbered along this key may have.
std::int64_t max_number(const Key& number_key);

// Why a new record cannot take number n along this key ("No committee
// number left: 999 is the highest"), or empty when it can.
std::string new_number_fault(const Key& number_key, std::int64_t n);

}  // namespace store::rules

namespace store::rules {

// Reads every record of the three files of the current directory against
// the rules above, and every membership's copies of the names against its
// member and committee; appends a line for each fault (the first ten of a
// kind, then their count) and returns true when there is none. Values are
// never quoted: a line names the file, the record's number and the field.
// It runs after the check of the files' own structure (store::check_files),
// which reports a file that does not open or read: such a file is passed
// over here.
bool check_records(std::string& report);

// Gives every membership whose copy of its member's or committee's name
// differs the name its record bears, in one transaction. A membership that
// cannot take it (it would then equal another in a key without duplicates:
// one member on two committees whose names agree in their first 50
// characters, two members of one name on one committee) keeps its copy and
// is reported. Appends what it did to report; false when it could not run
// or left a membership as it was.
bool repair_copies(std::string& report);

}  // namespace store::rules
