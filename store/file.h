#pragma once
// A data file of the store as the program declares it: its description
// (fields, keys, attributes), its record buffer and its open state.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace store {

enum FieldType : std::uint8_t { kLongType = 1, kStringType = 3, kDecimalType = 8 };

// File attribute bits.
inline constexpr std::uint8_t kMayCreate = 128;
inline constexpr std::uint8_t kReuseDeleted = 32;
inline constexpr std::uint8_t kMemo = 8;
inline constexpr std::uint8_t kEnciphered = 4;
inline constexpr std::uint8_t kOwnerPresent = 2;

// Key attribute bits (the low four bits 0: a key with its own key file).
inline constexpr std::uint8_t kCaseInsensitive = 32;
inline constexpr std::uint8_t kDuplicatesAllowed = 16;

// A byte of text as a key without regard to letter case holds it: a-z as
// A-Z, every other byte (code page 437's accented letters too) as it is.
inline constexpr std::uint8_t key_case(std::uint8_t u) {
  return u >= 'a' && u <= 'z' ? static_cast<std::uint8_t>(u - 32) : u;
}

struct FieldDecl {
  FieldType type;
  std::string name;  // "MBR:NAME"; stored as 16 characters filled with blanks
  std::uint16_t offset;
  std::uint16_t length;  // bytes
  std::uint8_t digits = 0;
  std::uint8_t places = 0;
};

struct KeyDecl {
  std::string name;  // "MBR:BY_NAME"
  std::uint8_t attributes;
  std::vector<int> fields;  // 1-based field numbers, in component order

  bool duplicates() const { return (attributes & kDuplicatesAllowed) != 0; }
};

struct FileDecl {
  std::string file_name;  // "MEMBERS.DAT"
  std::string prefix;     // "MBR"
  std::uint16_t record_length;
  std::uint8_t attributes;
  std::vector<FieldDecl> fields;
  std::vector<KeyDecl> keys;

  std::size_t key_length(std::size_t key) const;
  std::string key_file_name(std::size_t key) const;  // "MEMBERS.K01", ...
  // The description kept with the file (bytes, see store/records.cpp).
  std::vector<std::uint8_t> description() const;
  std::vector<std::uint8_t> key_description(std::size_t key) const;
};

const FileDecl& member_declaration();
const FileDecl& committee_declaration();
const FileDecl& membership_declaration();

struct FileState;

class File {
 public:
  explicit File(FileDecl decl);
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  const FileDecl& decl() const { return decl_; }
  std::span<char> record() { return buffer_; }
  std::span<const char> record() const { return buffer_; }
  FileState& state() const { return *state_; }

 private:
  FileDecl decl_;
  std::vector<char> buffer_;
  std::unique_ptr<FileState> state_;
};

}  // namespace store
