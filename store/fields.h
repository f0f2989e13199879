#pragma once
// Field and key handles: a field of a file's record named by the file and
// its field number in the file's declaration, with its bytes, length and
// type, so that code working on lists of fields (the browse tables' rows,
// the forms' dependent updates) need not know offsets. The offsets live once,
// in the declarations of store/records.cpp.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "store/file.h"
#include "store/store.h"

namespace store {

class FieldRef {
 public:
  FieldRef(File& file, int number);  // number: 1-based, in field order
  // The field of an accessor (MBR.NAME, COM.NUMBER ...).
  FieldRef(const TextField& f) : FieldRef(f.file(), f.number()) {}     // NOLINT: on purpose
  FieldRef(const LongField& f) : FieldRef(f.file(), f.number()) {}     // NOLINT: on purpose
  FieldRef(const DecimalField& f) : FieldRef(f.file(), f.number()) {}  // NOLINT: on purpose
  File& file() const { return *file_; }
  int number() const { return number_; }
  const FieldDecl& decl() const;
  FieldType type() const { return decl().type; }
  std::size_t length() const { return decl().length; }
  std::span<char> bytes() const;  // in the record buffer

  // LONG and DECIMAL fields as numbers; text fields as text.
  std::int64_t number_value() const;
  void set_number(std::int64_t value) const;
  std::string text() const;
  void set_text(std::string_view text) const;  // cut at the length, blank-filled

  bool operator==(const FieldRef& o) const { return file_ == o.file_ && number_ == o.number_; }

 private:
  File* file_;
  int number_;
};

// The components of a key, in order.
std::vector<FieldRef> components(Key& key);
const KeyDecl& declaration(const Key& key);

// The number a new record gets: the highest value of a unique numeric key
// (its one component) plus 1, or 1 when the file holds no record. The record
// buffer is left cleared to blanks and zeros. On a read failure other than
// an empty file the error is left set and 0 is returned.
std::int64_t next_number(Key& number_key);

// Get or clear: the record of that number, read along a unique numeric key
// (its one component), into the buffer; when none holds it, or the read
// failed, the buffer is blanks and zeros instead, the error left set so that
// the caller can tell a record gone (end_of_data()) from a fault. True when
// the record was read.
bool get_or_clear(Key& number_key, std::int64_t number);

}  // namespace store
