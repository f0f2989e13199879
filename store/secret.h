#pragma once
// Secrets in memory: the owner identifier and the keys derived from it live
// in pages that are locked (never written to swap), fenced by pages that
// cannot be touched, and wiped as soon as an object holding them goes away.
// The pages are shared by all secrets: a page holds 128 of 32 bytes each.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace store {

class SecretKey {
 public:
  static constexpr std::size_t kSize = 32;

  SecretKey();  // all zero
  SecretKey(const SecretKey& other);
  SecretKey& operator=(const SecretKey& other);
  ~SecretKey();

  std::uint8_t* data() { return bytes_; }
  const std::uint8_t* data() const { return bytes_; }
  static constexpr std::size_t size() { return kSize; }

 private:
  std::uint8_t* bytes_;
};

// Text of up to 32 bytes (an owner identifier is at most 6 characters of 4
// bytes) held as a secret.
class SecretText {
 public:
  SecretText() = default;
  explicit SecretText(std::string_view text) { assign(text); }
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;

  // False, keeping the old text, when the text is longer than the room.
  bool assign(std::string_view text);
  std::string_view view() const { return {reinterpret_cast<const char*>(room_.data()), size_}; }

 private:
  SecretKey room_;
  std::size_t size_ = 0;
};

}  // namespace store
