/*
 * Tests the raw bytes of a record against a table of limits looked up by field name. faults walks
 * the declared fields and gathers sentences instead of stopping at the first breach. Text is
 * tested for control bytes even where the table has no entry, while a number is tested only
 * against an entry whose max is above zero. max_number reads the same table, so the ceiling for
 * new records agrees with what faults accepts.
 */
#include "store/rules.h"

#include <cstdio>
#include <string_view>

#include "store/internal.h"

namespace store::rules {
namespace {

// The rules of one field, by its name.
struct FieldRule {
  // Must equal the declared field name exactly, prefix included; a misspelt entry would simply
  // never apply.
  std::string_view field;
  bool required = false;          // a text that may not be blank
  std::string_view letters;       // a one-letter text: one of these
  // A max of 0 means the entry sets no numeric limit.
  std::int64_t min = 0, max = 0;  // a number: in min..max
};

// clang-format off
constexpr FieldRule kRules[] = {
    {"MBR:NAME",       true,  "",    0, 0},
    {"MBR:NUMBER",     false, "",    1, kMaxMemberNumber},
    {"MBR:PARTY",      true,  "",    0, 0},
    {"MBR:STATE",      true,  "",    0, 0},
    {"MBR:HS",         true,  "HS",  0, 0},
    {"COM:NUMBER",     false, "",    1, kMaxCommitteeNumber},
    {"COM:HSJ",        true,  "HSJ", 0, 0},
    {"JOI:CONG_NAME",  true,  "",    0, 0},
    {"JOI:COM_NUMBER", false, "",    1, kMaxCommitteeNumber},
    {"JOI:MBR_NUMBER", false, "",    1, kMaxMemberNumber},
};
// clang-format on

const FieldRule* rule_of(std::string_view field) {
  for (const FieldRule& r : kRules)
    if (r.field == field) return &r;
  return nullptr;
}

std::int64_t number_of(const FieldDecl& fd, std::span<const char> bytes) {
  if (fd.type == kDecimalType) return packed::decode(bytes, fd.digits);
  std::uint32_t u = 0;
  for (std::size_t i = 0; i < 4 && i < bytes.size(); ++i)
    u |= std::uint32_t{static_cast<std::uint8_t>(bytes[i])} << (8 * i);
  return static_cast<std::int32_t>(u);
}

// The result points into the caller's bytes and lives no longer than they do.
std::string_view trimmed(std::span<const char> bytes) {
  std::string_view s(bytes.data(), bytes.size());
  const std::size_t end = s.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view() : s.substr(0, end + 1);
}

std::string hex(int byte) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02X", static_cast<unsigned>(byte));
  return buf;
}

}  // namespace

int unstorable_byte(std::span<const char> text) {
  // Bytes come back as 0 to 255, so -1 cannot be mistaken for one.
  for (char c : text)
    if (!storable(static_cast<unsigned char>(c))) return static_cast<unsigned char>(c);
  return -1;
}

std::vector<std::string> faults(const FileDecl& d, std::span<const char> rec) {
  std::vector<std::string> out;
  for (const FieldDecl& fd : d.fields) {
    // A field reaching past the end of a short record is passed over, which keeps subspan within
    // bounds.
    if (std::size_t{fd.offset} + fd.length > rec.size()) continue;
    const std::span<const char> bytes = rec.subspan(fd.offset, fd.length);
    const FieldRule* r = rule_of(fd.name);
    if (fd.type == kStringType) {
      // A control byte does not end the field's tests: the same field may also be reported for its
      // letter.
      if (const int b = unstorable_byte(bytes); b >= 0)
        out.push_back(fd.name + " holds the control byte " + hex(b));
      if (r == nullptr) continue;
      const std::string_view t = trimmed(bytes);
      // Blank is tested first, so an empty one-letter field gets one sentence, not two.
      if (r->required && t.empty()) {
        out.push_back(fd.name + " is blank");
      } else if (!r->letters.empty() && (t.size() != 1 || r->letters.find(t[0]) == std::string_view::npos)) {
        out.push_back(fd.name + " is not one of the letters " + std::string(r->letters));
      }
    } else if (r != nullptr && r->max > 0) {
      const std::int64_t n = number_of(fd, bytes);
      if (n < r->min || n > r->max)
        out.push_back(fd.name + " " + std::to_string(n) + " is outside " + std::to_string(r->min) + ".." +
                      std::to_string(r->max));
    }
  }
  return out;
}

std::int64_t max_number(const Key& number_key) {
  const FileDecl& d = number_key.file().decl();
  const KeyDecl& k = d.keys[static_cast<std::size_t>(number_key.index())];
  // Only the key's first field counts as the number.
  const FieldDecl& fd = d.fields[static_cast<std::size_t>(k.fields.front() - 1)];
  // The table comes before the field type: MBR:NUMBER could hold any 32-bit value but stops at
  // 99999.
  if (const FieldRule* r = rule_of(fd.name); r != nullptr && r->max > 0) return r->max;
  if (fd.type == kDecimalType) {
    std::int64_t max = 1;
    for (int i = 0; i < fd.digits; ++i) max *= 10;
    return max - 1;
  }
  return INT32_MAX;
}

std::string new_number_fault(const Key& number_key, std::int64_t n) {
  const std::int64_t max = max_number(number_key);
  // The highest number itself is still allowed: for committees 999 passes and 1000 is refused.
  if (n <= max) return {};
  const std::string_view prefix = number_key.file().decl().prefix;
  const std::string what = prefix == "MBR" ? "member" : prefix == "COM" ? "committee" : "record";
  return "No " + what + " number left: " + std::to_string(max) + " is the highest";
}

}  // namespace store::rules
