#pragma once
// The three record layouts and their keys, as global record buffers.
//
//   MBR.NAME        TextField     record bytes 0..49 of MEMBERS.DAT
//   MBR.BY_NAME     Key           the key MBR:BY_NAME
//
// Byte offsets, lengths and key components are those of the record layouts;
// the file descriptions that the store keeps with each file are built from
// the same declarations (store/records.cpp).

#include "store/file.h"
#include "store/store.h"

namespace store {

class MbrFile : public File {
 public:
  MbrFile();
  TextField NAME{*this, 0, 50};
  LongField NUMBER{*this, 50};
  TextField PARTY{*this, 54, 1};
  TextField STATE{*this, 55, 2};
  TextField PHONE{*this, 57, 20};
  TextField FAX{*this, 77, 20};
  TextField DISTRICT{*this, 97, 2};
  TextField ADDRESS{*this, 99, 60};
  TextField EMAIL{*this, 159, 60};
  TextField HS{*this, 219, 1};
  Key BY_NAME{*this, 0};
  Key BY_STATE{*this, 1};
  Key BY_HS{*this, 2};
  Key BY_NUMBER{*this, 3};
};

class ComFile : public File {
 public:
  ComFile();
  TextField NAME{*this, 0, 100};
  DecimalField NUMBER{*this, 100, 3};
  TextField HSJ{*this, 102, 1};
  TextField ADDRESS{*this, 103, 50};
  TextField PHONE{*this, 153, 20};
  TextField FAX{*this, 173, 20};
  TextField EMAIL{*this, 193, 30};
  Key BY_NAME{*this, 0};
  Key BY_NUMBER{*this, 1};
};

class JoiFile : public File {
 public:
  JoiFile();
  TextField CONG_NAME{*this, 0, 50};
  DecimalField COM_NUMBER{*this, 50, 3};
  DecimalField MBR_NUMBER{*this, 52, 5};
  TextField COMM_NAME{*this, 55, 50};
  Key PERSON_KEY{*this, 0};
  Key BY_MEM{*this, 1};
  Key BY_COMMITTEE{*this, 2};
};

extern MbrFile MBR;
extern ComFile COM;
extern JoiFile JOI;

}  // namespace store
