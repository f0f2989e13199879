#pragma once
// Fixed-length text variables: the program's own locals and globals held the
// way screens bind them, as blank-filled bytes.

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace state {

// A fixed-length text variable filled with trailing blanks (STRING(n)).
template <std::size_t N>
class Text {
 public:
  Text() { bytes_.fill(' '); }
  Text(std::string_view s) { *this = s; }  // NOLINT: converting on purpose
  Text& operator=(std::string_view s) {
    bytes_.fill(' ');
    for (std::size_t i = 0; i < s.size() && i < N; ++i) bytes_[i] = s[i];
    return *this;
  }
  std::string str() const { return std::string(bytes_.data(), N); }
  std::string trimmed() const {
    std::size_t n = N;
    while (n > 0 && bytes_[n - 1] == ' ') --n;
    return std::string(bytes_.data(), n);
  }
  bool blank() const { return trimmed().empty(); }
  std::span<char> span() { return bytes_; }
  static constexpr std::size_t size() { return N; }
  bool operator==(const Text&) const = default;

 private:
  std::array<char, N> bytes_;
};

}  // namespace state
