/*
 * Turns a field number into a span of the file's record buffer and reads or writes it there by the
 * field's type. A change made through a FieldRef is therefore in the buffer at once, and a later
 * read into that buffer replaces it. The key functions build on this: they use a key's first field
 * to work out the next number or to fetch a record by its number.
 */
#include "store/fields.h"

#include <algorithm>

#include "store/internal.h"
#include "store/records.h"

namespace store {

FieldRef::FieldRef(File& file, int number) : file_(&file), number_(number) {}

const FieldDecl& FieldRef::decl() const {
  return file_->decl().fields[static_cast<std::size_t>(number_ - 1)];
}

std::span<char> FieldRef::bytes() const { return file_->record().subspan(decl().offset, decl().length); }

std::int64_t FieldRef::number_value() const {
  const FieldDecl& d = decl();
  std::span<const char> b = bytes();
  if (d.type == kDecimalType) return packed::decode(b, d.digits);
  // A text field gives 0 here, and set_number() leaves it unchanged.
  if (d.type != kLongType) return 0;
  std::uint32_t u = 0;
  for (std::size_t i = 0; i < 4; ++i) u |= std::uint32_t{static_cast<std::uint8_t>(b[i])} << (8 * i);
  return static_cast<std::int32_t>(u);
}

void FieldRef::set_number(std::int64_t value) const {
  const FieldDecl& d = decl();
  std::span<char> b = bytes();
  if (d.type == kDecimalType) {
    packed::encode(b, d.digits, static_cast<std::int32_t>(value));
  } else if (d.type == kLongType) {
    auto u = static_cast<std::uint32_t>(value);
    for (std::size_t i = 0; i < 4; ++i) b[i] = static_cast<char>(static_cast<std::uint8_t>(u >> (8 * i)));
  }
}

std::string FieldRef::text() const {
  std::span<const char> b = bytes();
  return std::string(b.begin(), b.end());
}

void FieldRef::set_text(std::string_view text) const {
  std::span<char> b = bytes();
  // Blanks go in first, so that a shorter text leaves nothing of the old one behind.
  std::fill(b.begin(), b.end(), ' ');
  std::copy_n(text.begin(), std::min(text.size(), b.size()), b.begin());
}

const KeyDecl& declaration(const Key& key) {
  return key.file().decl().keys[static_cast<std::size_t>(key.index())];
}

std::vector<FieldRef> components(Key& key) {
  std::vector<FieldRef> out;
  for (int f : declaration(key).fields) out.emplace_back(key.file(), f);
  return out;
}

std::int64_t next_number(Key& number_key) {
  File& f = number_key.file();
  const FieldRef number = components(number_key).front();
  set(number_key);
  previous(f);
  // Stays 1 when the file is empty; with 41 as the highest number, n becomes 42.
  std::int64_t n = 1;
  if (ok()) {
    n = number.number_value() + 1;
  } else if (fault()) {
    return 0;  // the error stays set
  }
  clear(f);
  return n;
}

bool get_or_clear(Key& number_key, std::int64_t number) {
  File& f = number_key.file();
  // get() takes the number to look for from the record buffer, so it is put there first.
  components(number_key).front().set_number(number);
  get(f, number_key);
  if (ok()) return true;
  const int code = errorcode();
  const std::string why(detail());
  clear(f);  // which leaves a result of its own
  internal::set_result(code, why);
  return false;
}

}  // namespace store
