// The three record layouts, their keys, the descriptions kept with the
// files, and the field accessors.
//
// File description (bytes, numbers low byte first):
//
//   OFFSET  SIZE  MEANING
//   0       1     file attribute bits
//   1       2     record length
//   3       2     number of fields
//   5       2     number of keys
//   7       16    record name "RECORD", blank-filled
//   23      16    prefix, blank-filled
//   39      27 each field: type (1), name (16), offset (2), length (2),
//                 digits (1), places (1), array (2), picture (2)
//   ...     each key: number of components (1), name (16), attributes (1),
//                 key length (2), then per component: type (1), field
//                 number (1), offset (2), length (2)

#include "store/records.h"

#include <algorithm>
#include <cstring>

namespace store {
namespace {

// The first byte of description(). When a data file is opened, compare_description holds three of
// these bits (reuse, enciphered, owner) against the stored byte, so changing one of them here
// makes existing files fail to open.
constexpr std::uint8_t kFileAttributes = kMayCreate | kReuseDeleted | kEnciphered | kOwnerPresent;
constexpr std::uint8_t kDupKey = kCaseInsensitive | kDuplicatesAllowed;
constexpr std::uint8_t kUniqueKey = kCaseInsensitive;

// Writes exactly n bytes whatever the length of s: a longer text is cut, a shorter one is filled
// with blanks. The fixed width keeps the offsets that follow predictable.
void put_text(std::vector<std::uint8_t>& out, std::string_view s, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out.push_back(i < s.size() ? static_cast<std::uint8_t>(s[i]) : ' ');
}
void put_u16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

}  // namespace

// clang-format off
const FileDecl& member_declaration() {
  // Built on the first call, so the global MBR can be constructed from it without depending on the
  // order of initialisation. The numbers in a key's list count fields from 1: {4, 7, 3, 1} sorts
  // by state, district, party and name, 2 + 2 + 1 + 50 = 55 bytes.
  static const FileDecl d{
      "MEMBERS.DAT", "MBR", 220, kFileAttributes,
      {
          {kStringType, "MBR:NAME",       0, 50},
          {kLongType,   "MBR:NUMBER",    50,  4},
          {kStringType, "MBR:PARTY",     54,  1},
          {kStringType, "MBR:STATE",     55,  2},
          {kStringType, "MBR:PHONE",     57, 20},
          {kStringType, "MBR:FAX",       77, 20},
          {kStringType, "MBR:DISTRICT",  97,  2},
          {kStringType, "MBR:ADDRESS",   99, 60},
          {kStringType, "MBR:EMAIL",    159, 60},
          {kStringType, "MBR:HS",       219,  1},
      },
      {
          {"MBR:BY_NAME",   kDupKey,    {1}},
          {"MBR:BY_STATE",  kDupKey,    {4, 7, 3, 1}},
          {"MBR:BY_HS",     kDupKey,    {10, 1}},
          {"MBR:BY_NUMBER", kUniqueKey, {2}},
      }};
  return d;
}

// A decimal field's length must be digits / 2 + 1, the bytes packed::encode writes: 3 digits take
// 2 bytes. Each offset is the previous offset plus the previous length, and the last field ends at
// the record length, 193 + 30 = 223.
const FileDecl& committee_declaration() {
  static const FileDecl d{
      "COMITEE.DAT", "COM", 223, kFileAttributes,
      {
          {kStringType,  "COM:NAME",      0, 100},
          {kDecimalType, "COM:NUMBER",  100,   2, kCommitteeNumberDigits, 0},
          {kStringType,  "COM:HSJ",     102,   1},
          {kStringType,  "COM:ADDRESS", 103,  50},
          {kStringType,  "COM:PHONE",   153,  20},
          {kStringType,  "COM:FAX",     173,  20},
          {kStringType,  "COM:EMAIL",   193,  30},
      },
      {
          {"COM:BY_NAME",   kDupKey,    {1}},
          {"COM:BY_NUMBER", kUniqueKey, {2}},
      }};
  return d;
}

// COMM_NAME has half the room of COM:NAME, so two committees whose names agree in their first 50
// characters look the same to PERSON_KEY.
const FileDecl& membership_declaration() {
  static const FileDecl d{
      "JOIN.DAT", "JOI", 105, kFileAttributes,
      {
          {kStringType,  "JOI:CONG_NAME",   0, 50},
          {kDecimalType, "JOI:COM_NUMBER", 50,  2, kCommitteeNumberDigits, 0},
          {kDecimalType, "JOI:MBR_NUMBER", 52,  3, kSeatedMemberNumberDigits, 0},
          {kStringType,  "JOI:COMM_NAME",  55, 50},
      },
      {
          {"JOI:PERSON_KEY",   kUniqueKey, {4, 1}},
          {"JOI:BY_MEM",       kUniqueKey, {3, 4}},
          {"JOI:BY_COMMITTEE", kUniqueKey, {2, 1}},
      }};
  return d;
}
// clang-format on

std::size_t FileDecl::key_length(std::size_t key) const {
  // Counts the key's fields alone. The key trees add 4 bytes to each entry for the record pointer.
  std::size_t n = 0;
  for (int f : keys[key].fields) n += fields[static_cast<std::size_t>(f - 1)].length;
  return n;
}

// Key positions count from 0 but file suffixes from 1: key 0 of MEMBERS.DAT is kept in
// MEMBERS.K01. Reordering the declared keys therefore changes which file each one uses.
std::string FileDecl::key_file_name(std::size_t key) const {
  std::string base = file_name.substr(0, file_name.find('.'));
  char suffix[8];
  std::snprintf(suffix, sizeof suffix, ".K%02zu", key + 1);
  return base + suffix;
}

// open_keys compares these bytes whole with those stored in the key file. A change to a key's
// name, attributes, field order or field layout thus asks for a rebuild of that key file.
std::vector<std::uint8_t> FileDecl::key_description(std::size_t k) const {
  std::vector<std::uint8_t> out;
  const KeyDecl& key = keys[k];
  out.push_back(static_cast<std::uint8_t>(key.fields.size()));
  put_text(out, key.name, 16);
  out.push_back(key.attributes);
  put_u16(out, static_cast<std::uint16_t>(key_length(k)));
  for (int f : key.fields) {
    const FieldDecl& fd = fields[static_cast<std::size_t>(f - 1)];
    out.push_back(fd.type);
    out.push_back(static_cast<std::uint8_t>(f));
    put_u16(out, fd.offset);
    put_u16(out, fd.length);
  }
  return out;
}

// The keys start at 39 + 27 * fields, for the members 39 + 10 * 27 = 309. compare_description
// finds them by the same sum, so the header and field entries must keep these sizes.
std::vector<std::uint8_t> FileDecl::description() const {
  std::vector<std::uint8_t> out;
  out.push_back(attributes);
  put_u16(out, record_length);
  put_u16(out, static_cast<std::uint16_t>(fields.size()));
  put_u16(out, static_cast<std::uint16_t>(keys.size()));
  put_text(out, "RECORD", 16);
  put_text(out, prefix, 16);
  for (const FieldDecl& f : fields) {
    out.push_back(f.type);
    put_text(out, f.name, 16);
    put_u16(out, f.offset);
    put_u16(out, f.length);
    out.push_back(f.digits);
    out.push_back(f.places);
    // Array and picture are written as zero; their four bytes still complete the 27 of a field
    // entry.
    put_u16(out, 0);
    put_u16(out, 0);
  }
  for (std::size_t k = 0; k < keys.size(); ++k) {
    auto kd = key_description(k);
    out.insert(out.end(), kd.begin(), kd.end());
  }
  return out;
}

// The File base is constructed with the declaration before the accessors are, and they depend on
// that: each looks up its field through decl() while it is being initialised.
MbrFile::MbrFile() : File(member_declaration()) {}
ComFile::ComFile() : File(committee_declaration()) {}
JoiFile::JoiFile() : File(membership_declaration()) {}

MbrFile MBR;
ComFile COM;
JoiFile JOI;

// ---------------------------------------------------------------------------
// Field accessors.

namespace {
// The number counts from 1, as in the key lists, and must lie within the declared fields.
const FieldDecl& field_decl(const File& file, int number) {
  return file.decl().fields[static_cast<std::size_t>(number - 1)];
}
}  // namespace

TextField::TextField(File& file, int number)
    : file_(file),
      number_(number),
      offset_(field_decl(file, number).offset),
      length_(field_decl(file, number).length) {}

TextField& TextField::operator=(std::string_view text) {
  // Blanks go in first so that a shorter text leaves no tail of the old value; a text longer than
  // the field is cut to its length.
  auto r = file_.record().subspan(offset_, length_);
  std::fill(r.begin(), r.end(), ' ');
  std::copy_n(text.begin(), std::min(text.size(), length_), r.begin());
  return *this;
}

std::string TextField::str() const {
  auto r = file_.record().subspan(offset_, length_);
  return std::string(r.begin(), r.end());
}

// Drops trailing blanks only; leading and inner ones stay, and a blank field gives an empty
// string.
std::string TextField::trimmed() const {
  std::string s = str();
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Gives the record's own bytes: what is written through the span lands in the buffer with no
// blank-filling.
std::span<char> TextField::span() { return file_.record().subspan(offset_, length_); }

LongField::LongField(File& file, int number)
    : file_(file), number_(number), offset_(field_decl(file, number).offset) {}

LongField& LongField::operator=(std::int32_t value) {
  auto r = file_.record();
  // Going through unsigned makes the shifts well defined for negative values. The low byte goes
  // first, the order in which image_to and rules::number_of read it back.
  auto u = static_cast<std::uint32_t>(value);
  for (std::size_t i = 0; i < 4; ++i)
    r[offset_ + i] = static_cast<char>(static_cast<std::uint8_t>(u >> (8 * i)));
  return *this;
}

LongField::operator std::int32_t() const {
  auto r = file_.record();
  std::uint32_t u = 0;
  for (std::size_t i = 0; i < 4; ++i)
    u |= std::uint32_t{static_cast<std::uint8_t>(r[offset_ + i])} << (8 * i);
  return static_cast<std::int32_t>(u);
}

DecimalField::DecimalField(File& file, int number)
    : file_(file),
      number_(number),
      offset_(field_decl(file, number).offset),
      digits_(field_decl(file, number).digits) {}

namespace packed {

// DECIMAL(d,0) in d/2+1 bytes: decimal digits one a nibble, most significant
// first, right-aligned; the last nibble is the sign, 0xC plus and 0xD minus.
void encode(std::span<char> out, int digits, std::int32_t value) {
  std::int64_t limit = 1;
  for (int i = 0; i < digits; ++i) limit *= 10;
  bool negative = value < 0;
  // Widened before the sign is changed, since the lowest 32-bit value has no positive counterpart
  // in 32 bits.
  std::int64_t v = negative ? -std::int64_t{value} : value;
  // Digits beyond the field's are dropped from the left without an error: 1234 in three digits is
  // stored as 234.
  v %= limit;
  std::size_t bytes = static_cast<std::size_t>(digits / 2 + 1);
  std::size_t nibbles = bytes * 2;
  std::vector<std::uint8_t> nib(nibbles, 0);
  // Zero takes the plus sign even when a negative value was reduced to it, as -1000 is in three
  // digits.
  nib[nibbles - 1] = negative && v != 0 ? 0xD : 0xC;
  // Fills from the nibble before the sign leftwards. With three digits, 42 gives the nibbles 0, 4,
  // 2, 0xC and so the bytes 0x04 0x2C.
  for (std::size_t i = nibbles - 1; i-- > 0;) {
    nib[i] = static_cast<std::uint8_t>(v % 10);
    v /= 10;
  }
  for (std::size_t b = 0; b < bytes; ++b) out[b] = static_cast<char>((nib[2 * b] << 4) | nib[2 * b + 1]);
}

std::int32_t decode(std::span<const char> in, int digits) {
  std::size_t bytes = static_cast<std::size_t>(digits / 2 + 1);
  std::int64_t v = 0;
  for (std::size_t b = 0; b < bytes; ++b) {
    auto byte = static_cast<std::uint8_t>(in[b]);
    int hi = byte >> 4, lo = byte & 0xF;
    // A nibble above 9 counts as 9, so malformed bytes still give a number. A new buffer's blanks,
    // 0x20 0x20, read as 202.
    v = v * 10 + std::min(hi, 9);
    // The low nibble of the last byte is the sign, not a digit.
    if (b + 1 < bytes) v = v * 10 + std::min(lo, 9);
  }
  auto sign = static_cast<std::uint8_t>(in[bytes - 1]) & 0xF;
  // 0xB is taken as minus as well, though encode writes only 0xD; other sign nibbles mean plus.
  if (sign == 0xD || sign == 0xB) v = -v;
  return static_cast<std::int32_t>(v);
}

}  // namespace packed

DecimalField& DecimalField::operator=(std::int32_t value) {
  // The span runs on to the end of the record, but encode touches only the field's digits / 2 + 1
  // bytes.
  packed::encode(file_.record().subspan(offset_), digits_, value);
  return *this;
}

DecimalField::operator std::int32_t() const {
  return packed::decode(std::span<const char>(file_.record()).subspan(offset_), digits_);
}

}  // namespace store
