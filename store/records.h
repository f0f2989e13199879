#pragma once
// The three record layouts and their keys, as global record buffers.
//
//   MBR.NAME        TextField     field 1 of MEMBERS.DAT (bytes 0..49)
//   MBR.BY_NAME     Key           the key MBR:BY_NAME
//
// Each accessor names its field by number; offsets, lengths and key
// components are written once, in the declarations of store/records.cpp,
// from which the descriptions kept with the files are built too. Field and
// key handles for code that works on lists of fields: store/fields.h.

#include <cstdint>

#include "store/file.h"
#include "store/store.h"

namespace store {

// The digits of the DECIMAL(d,0) number fields, as their declarations give
// them, and the largest number each holds: a committee's number, and the
// member number a seat names its member by (JOI.MBR_NUMBER), so that a
// member numbered above kLargestSeatedMember cannot sit on a committee.
inline constexpr int kCommitteeNumberDigits = 3;     // COM.NUMBER, JOI.COM_NUMBER
inline constexpr int kSeatedMemberNumberDigits = 5;  // JOI.MBR_NUMBER
constexpr std::int32_t largest_decimal(int digits) {
  return digits <= 0 ? 0 : 10 * largest_decimal(digits - 1) + 9;
}
inline constexpr std::int32_t kLargestCommittee = largest_decimal(kCommitteeNumberDigits);
inline constexpr std::int32_t kLargestSeatedMember = largest_decimal(kSeatedMemberNumberDigits);

class MbrFile : public File {
 public:
  MbrFile();
  TextField NAME{*this, 1};
  LongField NUMBER{*this, 2};
  TextField PARTY{*this, 3};
  TextField STATE{*this, 4};
  TextField PHONE{*this, 5};
  TextField FAX{*this, 6};
  TextField DISTRICT{*this, 7};
  TextField ADDRESS{*this, 8};
  TextField EMAIL{*this, 9};
  TextField HS{*this, 10};
  Key BY_NAME{*this, 0};
  Key BY_STATE{*this, 1};
  Key BY_HS{*this, 2};
  Key BY_NUMBER{*this, 3};
};

class ComFile : public File {
 public:
  ComFile();
  TextField NAME{*this, 1};
  DecimalField NUMBER{*this, 2};
  TextField HSJ{*this, 3};
  TextField ADDRESS{*this, 4};
  TextField PHONE{*this, 5};
  TextField FAX{*this, 6};
  TextField EMAIL{*this, 7};
  Key BY_NAME{*this, 0};
  Key BY_NUMBER{*this, 1};
};

class JoiFile : public File {
 public:
  JoiFile();
  TextField CONG_NAME{*this, 1};
  DecimalField COM_NUMBER{*this, 2};
  DecimalField MBR_NUMBER{*this, 3};
  TextField COMM_NAME{*this, 4};
  Key PERSON_KEY{*this, 0};
  Key BY_MEM{*this, 1};
  Key BY_COMMITTEE{*this, 2};
};

extern MbrFile MBR;
extern ComFile COM;
extern JoiFile JOI;

}  // namespace store
