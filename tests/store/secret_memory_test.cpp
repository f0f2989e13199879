// The owner identifier and the keys derived from it are held only in locked
// memory, and wiped once they are no longer wanted. The test looks through
// every writable mapping of the process for their bytes: each place they are
// found must be a locked one.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sodium.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "store/pager.h"
#include "store/records.h"
#include "store/store.h"
#include "tests/store/fixture.h"

namespace {

// Memory of the test's own that is locked as well: what it looks for, and
// what it reads, must not leave copies behind in ordinary memory.
class Locked {
 public:
  explicit Locked(std::size_t n) : n_(n), p_(static_cast<std::uint8_t*>(sodium_malloc(n))) {}
  ~Locked() { sodium_free(p_); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
  std::uint8_t* data() const { return p_; }
  std::size_t size() const { return n_; }
  std::string_view view() const { return {reinterpret_cast<const char*>(p_), n_}; }

 private:
  std::size_t n_;
  std::uint8_t* p_;
};

struct Mapping {
  std::uintptr_t from = 0, to = 0;
  bool writable = false, locked = false;
  std::string name;
};

std::vector<Mapping> mappings() {
  std::ifstream smaps("/proc/self/smaps");
  std::vector<Mapping> out;
  std::string line;
  while (std::getline(smaps, line)) {
    if (line.starts_with("VmFlags:")) {
      if (!out.empty()) out.back().locked = line.find(" lo") != std::string::npos;
      continue;
    }
    const auto dash = line.find('-');
    const auto space = line.find(' ');
    if (dash == std::string::npos || space == std::string::npos || dash > space) continue;
    if (line.find_first_not_of("0123456789abcdef") != dash) continue;
    Mapping m;
    m.from = std::stoull(line.substr(0, dash), nullptr, 16);
    m.to = std::stoull(line.substr(dash + 1, space - dash - 1), nullptr, 16);
    m.writable = line.size() > space + 2 && line[space + 1] == 'r' && line[space + 2] == 'w';
    if (const auto slash = line.find_first_of("/[", space); slash != std::string::npos)
      m.name = line.substr(slash);
    out.push_back(m);
  }
  return out;
}

// Every address in a writable mapping where `secret` is found, and whether
// its mapping is locked.
struct Found {
  std::uintptr_t at;
  bool locked;
  std::string mapping;
};
std::vector<Found> find_in_memory(const Locked& secret) {
  const int mem = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
  EXPECT_GE(mem, 0);
  Locked chunk(1 << 16);
  std::vector<std::uintptr_t> hits;
  for (const Mapping& m : mappings()) {
    // The shadow and allocator reserves of the sanitizers are terabytes of
    // nothing; no secret lives in a mapping that large.
    if (!m.writable || m.name == "[vvar]" || m.name == "[vsyscall]" || m.to - m.from > (1ull << 28)) continue;
    const std::size_t overlap = secret.size() - 1;
    for (std::uintptr_t at = m.from; at < m.to;) {
      const std::size_t want = std::min<std::uintptr_t>(chunk.size(), m.to - at);
      const ssize_t got = ::pread(mem, chunk.data(), want, static_cast<off_t>(at));
      if (got <= 0) break;
      const auto n = static_cast<std::size_t>(got);
      for (std::size_t i = 0; i + secret.size() <= n; ++i)
        if (chunk.data()[i] == secret.data()[0] &&
            std::memcmp(chunk.data() + i, secret.data(), secret.size()) == 0)
          hits.push_back(at + i);
      if (n < want || at + n >= m.to) break;
      at += n - overlap;
    }
  }
  ::close(mem);
  std::vector<Found> found;
  const std::vector<Mapping> now = mappings();
  for (std::uintptr_t h : hits) {
    // The test's own buffers are where it keeps the secret to look for.
    if (h >= reinterpret_cast<std::uintptr_t>(secret.data()) &&
        h < reinterpret_cast<std::uintptr_t>(secret.data()) + secret.size())
      continue;
    if (h >= reinterpret_cast<std::uintptr_t>(chunk.data()) &&
        h < reinterpret_cast<std::uintptr_t>(chunk.data()) + chunk.size())
      continue;
    Found f{h, false, "?"};
    for (const Mapping& m : now) {
      if (h >= m.from && h < m.to) {
        f.locked = m.locked;
        f.mapping = m.name;
      }
    }
    found.push_back(f);
  }
  return found;
}

std::string describe(const std::vector<Found>& found) {
  std::ostringstream s;
  for (const Found& f : found)
    s << std::hex << "0x" << f.at << (f.locked ? " locked " : " NOT locked ") << f.mapping << '\n';
  return s.str();
}

// AddressSanitizer answers mlock() without locking anything: there the test
// can only see that nothing is left behind.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kLocking = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kLocking = false;
#else
constexpr bool kLocking = true;
#endif
#else
constexpr bool kLocking = true;
#endif

class SecretMemory : public StoreTest {};

TEST_F(SecretMemory, OwnerAndKeysLieOnlyInLockedMemoryAndAreWipedWhenDone) {
  ASSERT_GE(sodium_init(), 0);
  // Six random Cyrillic letters: twelve bytes that nothing else holds.
  Locked owner(12);
  for (std::size_t i = 0; i < 6; ++i) {
    const std::uint32_t c = 0x410 + randombytes_uniform(0x40);
    owner.data()[2 * i] = static_cast<std::uint8_t>(0xC0 | (c >> 6));
    owner.data()[2 * i + 1] = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
  }
  ASSERT_TRUE(store::set_owner(owner.view())) << store::error();
  create_files();  // keys derived, files written under them
  ASSERT_STORE_OK();

  const std::vector<Found> owners = find_in_memory(owner);
  EXPECT_FALSE(owners.empty()) << "the owner identifier is kept for keys still to derive";
  for (const Found& f : owners)
    EXPECT_TRUE(f.locked || !kLocking) << "the owner identifier at\n" << describe({f});

  // The key is derived only now, with the scan's own calls already bound:
  // the first call of a library function runs the dynamic linker, whose
  // deep frame would overwrite, and so hide, what the derivation left on
  // the stack.
  store::Salt salt{};
  salt.fill(7);
  const store::KdfParams params = store::current_kdf();
  Locked key(32);  // the size of a file key
  std::memcpy(key.data(), store::derive_key(salt, params).data(), key.size());
  const std::vector<Found> keys = find_in_memory(key);
  EXPECT_FALSE(keys.empty()) << "the key is kept for the files that use it";
  for (const Found& f : keys) EXPECT_TRUE(f.locked || !kLocking) << "a key at\n" << describe({f});

  // Done with: files closed, another owner. Nothing of either is left.
  store::close(store::JOI);
  store::close(store::COM);
  store::close(store::MBR);
  ASSERT_TRUE(store::set_owner("TESTER"));
  EXPECT_EQ(describe(find_in_memory(owner)), "");
  EXPECT_EQ(describe(find_in_memory(key)), "");
}

}  // namespace
