#include "store/secret.h"

#include <sodium.h>

#include <algorithm>
#include <bitset>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace store {
namespace {

constexpr std::size_t kSlotsPerPage = 128;
constexpr std::size_t kPageBytes = kSlotsPerPage * SecretKey::kSize;

// The pages of the secrets. Each is one guarded allocation of the
// cryptography library: locked, with a page no one may touch on either side.
// A slot is wiped when it is given back. The pages themselves are kept
// until the process ends: secrets that live as long as the program (the
// key cache, the owner identifier) may be destroyed after anything else.
class Vault {
 public:
  std::uint8_t* take() {
    std::lock_guard lock(mutex_);
    for (Page& p : pages_) {
      if (p.used.all()) continue;
      for (std::size_t i = 0; i < kSlotsPerPage; ++i) {
        if (!p.used[i]) {
          p.used[i] = true;
          return p.bytes + i * SecretKey::kSize;
        }
      }
    }
    if (sodium_init() < 0) throw std::bad_alloc();
    auto* bytes = static_cast<std::uint8_t*>(sodium_malloc(kPageBytes));
    if (bytes == nullptr) throw std::bad_alloc();
    sodium_memzero(bytes, kPageBytes);
    pages_.push_back(Page{bytes, {}});
    pages_.back().used[0] = true;
    return bytes;
  }

  void give_back(std::uint8_t* slot) {
    sodium_memzero(slot, SecretKey::kSize);
    std::lock_guard lock(mutex_);
    for (Page& p : pages_) {
      if (slot >= p.bytes && slot < p.bytes + kPageBytes) {
        p.used[static_cast<std::size_t>(slot - p.bytes) / SecretKey::kSize] = false;
        return;
      }
    }
  }

 private:
  struct Page {
    std::uint8_t* bytes;
    std::bitset<kSlotsPerPage> used;
  };
  std::mutex mutex_;
  std::vector<Page> pages_;
};

Vault& vault() {
  static Vault* v = new Vault;  // never destroyed: see above
  return *v;
}

}  // namespace

SecretKey::SecretKey() : bytes_(vault().take()) {}

SecretKey::SecretKey(const SecretKey& other) : bytes_(vault().take()) {
  std::memcpy(bytes_, other.bytes_, kSize);
}

SecretKey& SecretKey::operator=(const SecretKey& other) {
  if (this != &other) std::memcpy(bytes_, other.bytes_, kSize);
  return *this;
}

SecretKey::~SecretKey() { vault().give_back(bytes_); }

bool SecretText::assign(std::string_view text) {
  if (text.size() > SecretKey::kSize) return false;
  if (reinterpret_cast<const std::uint8_t*>(text.data()) ==
      room_.data()) {  // its own text, or the front of it
    size_ = text.size();
    return true;
  }
  sodium_memzero(room_.data(), SecretKey::kSize);
  std::copy(text.begin(), text.end(), room_.data());
  size_ = text.size();
  return true;
}

}  // namespace store
