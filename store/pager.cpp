#include "store/pager.h"

#include <sodium.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <map>
#include <utility>

#include "store/internal.h"
#include "store/journal.h"
#include "store/store.h"

namespace store {
namespace {

SecretText g_owner(kDefaultOwner);
KdfParams g_kdf{2, 16u << 20};
constexpr char kKeyCheckText[] = "LAWDESK KEY CHECK";

// The keys derived under the current owner, by salt and parameters.
std::map<std::string, SecretKey>& key_cache() {
  static std::map<std::string, SecretKey> cache;
  return cache;
}

void init_sodium() {
  static const bool ok = sodium_init() >= 0;
  (void)ok;
}

// The key derivation leaves a copy of the key it made behind it on the
// stack, in a local of the library's own that it does not wipe. This wipes
// the stack below the caller's frame further than the derivation's calls
// reach (about 7 KiB). It is kept out of line, so that its frame lies where
// theirs lay, and its room stays on the thread's own stack under the
// address sanitizer too.
constexpr std::size_t kStackWiped = 16 * 1024;
[[gnu::noinline, gnu::no_sanitize_address]] void wipe_stack_below() {
  std::uint8_t room[kStackWiped];
  sodium_memzero(room, sizeof room);
  asm volatile("" : : "r"(room) : "memory");
}

}  // namespace

[[noreturn]] void fail(int code, std::string detail) { throw StoreError{code, std::move(detail)}; }

KdfParams current_kdf() { return g_kdf; }
std::string_view owner() { return g_owner.view(); }

namespace {

// Characters that show nothing or only steer the text around them: the
// spaces other than the blank (no-break, ideographic, zero-width...), the
// format characters (soft hyphen, joiners, the byte order mark, tags) and the
// direction controls (U+202A-U+202E, U+2066-U+2069), and the fillers and
// variation selectors that are ignored when text is drawn. An identifier
// holding one could not be told from another by looking at it.
bool invisible(char32_t c) {
  struct Range {
    char32_t first, last;
  };
  // clang-format off
  static constexpr Range kRanges[] = {
      {0x00A0, 0x00A0}, {0x00AD, 0x00AD}, {0x034F, 0x034F}, {0x061C, 0x061C},
      {0x115F, 0x1160}, {0x1680, 0x1680}, {0x17B4, 0x17B5}, {0x180B, 0x180F},
      {0x2000, 0x200F}, {0x2028, 0x202F}, {0x205F, 0x206F}, {0x3000, 0x3000},
      {0x3164, 0x3164}, {0xFE00, 0xFE0F}, {0xFEFF, 0xFEFF}, {0xFFA0, 0xFFA0},
      {0xFFF0, 0xFFFB}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
  };
  // clang-format on
  for (const Range& r : kRanges)
    if (c >= r.first && c <= r.last) return true;
  return false;
}

}  // namespace

std::string owner_fault(std::string_view o) {
  std::size_t characters = 0;
  bool control = false, hidden = false, blanks_only = true;
  for (std::size_t i = 0; i < o.size(); ++characters) {
    const auto b = static_cast<unsigned char>(o[i]);
    const std::size_t n = b < 0x80             ? 1
                          : (b & 0xE0) == 0xC0 ? 2
                          : (b & 0xF0) == 0xE0 ? 3
                          : (b & 0xF8) == 0xF0 ? 4
                                               : 0;
    if (n == 0 || i + n > o.size()) return "it is not UTF-8 text";
    char32_t c = n == 1 ? b : b & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
      const auto t = static_cast<unsigned char>(o[i + k]);
      if ((t & 0xC0) != 0x80) return "it is not UTF-8 text";
      c = (c << 6) | (t & 0x3F);
    }
    constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kLeast[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return "it is not UTF-8 text";
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) control = true;
    if (invisible(c)) hidden = true;
    if (c != ' ') blanks_only = false;
    i += n;
  }
  if (characters != 6)
    return "it has " + std::to_string(characters) + (characters == 1 ? " character" : " characters");
  if (control) return "it holds a control character";
  if (hidden) return "it holds an invisible character";
  if (blanks_only) return "it is blanks only";
  return {};
}

bool set_owner(std::string_view o) {
  if (const std::string fault = owner_fault(o); !fault.empty()) {
    internal::set_result(kAccessDenied,
                         "owner identifier must be exactly 6 printable characters (" + fault + ")");
    return false;
  }
  if (o != g_owner.view()) {
    g_owner.assign(o);
    key_cache().clear();  // the keys of the owner before are wiped
  }
  internal::set_result(kOk);
  return true;
}

static_assert(kDefaultCacheFrames * kPageSize == kDefaultCacheBytes);

bool set_cache_bytes(std::uint64_t bytes) {
  if (bytes < kMinCacheBytes || bytes > kMaxCacheBytes) {
    internal::set_result(kAccessDenied, "cache budget must be from 1 MiB to 64 GiB");
    return false;
  }
  Pager::set_cache_limit(static_cast<std::size_t>(bytes / kPageSize));
  internal::set_result(kOk);
  return true;
}

void set_key_derivation(std::uint64_t passes, std::uint64_t memory_bytes) {
  g_kdf.passes = std::max<std::uint64_t>(passes, crypto_pwhash_OPSLIMIT_MIN);
  g_kdf.memory = std::max<std::uint64_t>(memory_bytes, crypto_pwhash_MEMLIMIT_MIN);
}

const SecretKey& derive_key(const Salt& salt, const KdfParams& params) {
  init_sodium();
  auto& cache = key_cache();
  std::string id(reinterpret_cast<const char*>(salt.data()), salt.size());
  id += std::to_string(params.passes) + "/" + std::to_string(params.memory);
  auto it = cache.find(id);
  if (it != cache.end()) return it->second;
  if (params.passes < crypto_pwhash_OPSLIMIT_MIN || params.passes > 16 ||
      params.memory < crypto_pwhash_MEMLIMIT_MIN || params.memory > (1ull << 30))
    fail(kInvalidDataFile, "key derivation parameters out of range");
  SecretKey key{};
  const std::string_view owner = g_owner.view();
  const int derived =
      crypto_pwhash(key.data(), key.size(), owner.data(), owner.size(), salt.data(), params.passes,
                    static_cast<std::size_t>(params.memory), crypto_pwhash_ALG_ARGON2ID13);
  wipe_stack_below();
  if (derived != 0) fail(kAccessDenied, "key derivation ran out of memory");
  return cache.emplace(id, key).first->second;
}

std::array<std::uint8_t, 32> key_check(const SecretKey& key) {
  init_sodium();
  std::array<std::uint8_t, 32> out{};
  crypto_generichash(out.data(), out.size(), reinterpret_cast<const unsigned char*>(kKeyCheckText),
                     sizeof kKeyCheckText - 1, key.data(), key.size());
  return out;
}

std::vector<std::uint8_t> encode_preamble(const Preamble& p) {
  init_sodium();
  std::vector<std::uint8_t> page(kPageSize, 0);
  std::memcpy(page.data(), p.magic.data(), 8);
  put32(page.data() + 8, kFormatVersion);
  put64(page.data() + 16, p.kdf.passes);
  put64(page.data() + 24, p.kdf.memory);
  std::memcpy(page.data() + 32, p.salt.data(), 16);
  std::memcpy(page.data() + 48, p.id.data(), 16);
  std::memcpy(page.data() + 64, p.check.data(), 32);
  crypto_generichash(page.data() + 4064, 32, page.data(), 4064, nullptr, 0);
  return page;
}

bool decode_preamble(const std::uint8_t* page, Preamble& p, std::uint32_t* version) {
  init_sodium();
  if (version) *version = 0;
  std::uint8_t sum[32];
  crypto_generichash(sum, 32, page, 4064, nullptr, 0);
  if (sodium_memcmp(sum, page + 4064, 32) != 0) return false;
  if (version) *version = get32(page + 8);
  if (get32(page + 8) != kFormatVersion) return false;
  std::memcpy(p.magic.data(), page, 8);
  p.kdf.passes = get64(page + 16);
  p.kdf.memory = get64(page + 24);
  std::memcpy(p.salt.data(), page + 32, 16);
  std::memcpy(p.id.data(), page + 48, 16);
  std::memcpy(p.check.data(), page + 64, 32);
  return true;
}

namespace {
// Unit 7's associated data also holds the page's filler (zeros).
constexpr std::size_t kAdSize = 21;
std::size_t unit_ad(const FileId& id, std::uint32_t page, std::size_t unit, const std::uint8_t* sealed,
                    std::uint8_t* ad) {
  std::memcpy(ad, id.data(), 16);
  put32(ad + 16, page);
  ad[20] = static_cast<std::uint8_t>(unit);
  if (unit + 1 < kUnits) return kAdSize;
  std::memcpy(ad + kAdSize, sealed + kFillerAt, kFillerSize);
  return kAdSize + kFillerSize;
}

// Unit u is sealed with XChaCha20-Poly1305 under the page's nonce with its
// last byte exclusive-ored with u. That construction is HChaCha20 of the
// key and the nonce's first 16 bytes, which gives a subkey, then
// ChaCha20-Poly1305 (IETF) under the subkey with 4 zero bytes and the
// nonce's last 8 as its nonce. The units differ only in the last byte, so
// they share the page's subkey: it is derived once per page image.
static_assert(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES == kNonceSize);
static_assert(crypto_core_hchacha20_INPUTBYTES == 16 &&
              crypto_core_hchacha20_OUTPUTBYTES == SecretKey::kSize);
static_assert(crypto_aead_chacha20poly1305_ietf_NPUBBYTES == 12);
void page_subkey(const SecretKey& key, const std::uint8_t* page_nonce, SecretKey& subkey) {
  crypto_core_hchacha20(subkey.data(), page_nonce, key.data(), nullptr);
}
void unit_nonce(const std::uint8_t* page_nonce, std::size_t unit, std::uint8_t* nonce) {
  std::memset(nonce, 0, 4);
  std::memcpy(nonce + 4, page_nonce + 16, 8);
  nonce[11] ^= static_cast<std::uint8_t>(unit);
}
// A subkey for this thread's pages in turn, in secret memory.
SecretKey& scratch_subkey() {
  thread_local SecretKey k;
  return k;
}

// Opens unit u of sealed into out (which may be sealed itself) under the
// page's subkey.
bool open_unit(const SecretKey& subkey, const FileId& id, std::uint32_t page, const std::uint8_t* sealed,
               std::size_t u, std::uint8_t* out) {
  std::uint8_t ad[kAdSize + kFillerSize], nonce[12];
  const std::size_t ad_size = unit_ad(id, page, u, sealed, ad);
  unit_nonce(sealed + kNonceAt, u, nonce);
  return crypto_aead_chacha20poly1305_ietf_decrypt_detached(out, nullptr, sealed + u * kUnitSize,
                                                            unit_size(u), sealed + kTagsAt + u * kTagSize, ad,
                                                            ad_size, nonce, subkey.data()) == 0;
}

bool open_units_under(const SecretKey& subkey, const FileId& id, std::uint32_t page, std::uint8_t* sealed,
                      UnitMask units) {
  for (std::size_t u = 0; u < kUnits; ++u)
    if ((units >> u & 1) != 0 && !open_unit(subkey, id, page, sealed, u, sealed + u * kUnitSize))
      return false;
  return true;
}
}  // namespace

void seal_page(const SecretKey& key, const FileId& id, std::uint32_t page, const std::uint8_t* payload,
               std::uint8_t* out) {
  init_sodium();
  randombytes_buf(out + kNonceAt, kNonceSize);
  seal_page_under(key, id, page, payload, out);
}

void seal_page_under(const SecretKey& key, const FileId& id, std::uint32_t page, const std::uint8_t* payload,
                     std::uint8_t* out) {
  init_sodium();
  std::memset(out + kFillerAt, 0, kFillerSize);
  SecretKey& subkey = scratch_subkey();
  page_subkey(key, out + kNonceAt, subkey);
  for (std::size_t u = 0; u < kUnits; ++u) {
    std::uint8_t ad[kAdSize + kFillerSize], nonce[12];
    const std::size_t ad_size = unit_ad(id, page, u, out, ad);
    unit_nonce(out + kNonceAt, u, nonce);
    unsigned long long maclen = 0;
    crypto_aead_chacha20poly1305_ietf_encrypt_detached(out + u * kUnitSize, out + kTagsAt + u * kTagSize,
                                                       &maclen, payload + u * kUnitSize, unit_size(u), ad,
                                                       ad_size, nullptr, nonce, subkey.data());
  }
}

bool open_page(const SecretKey& key, const FileId& id, std::uint32_t page, const std::uint8_t* sealed,
               std::uint8_t* payload) {
  init_sodium();
  SecretKey& subkey = scratch_subkey();
  page_subkey(key, sealed + kNonceAt, subkey);
  for (std::size_t u = 0; u < kUnits; ++u)
    if (!open_unit(subkey, id, page, sealed, u, payload + u * kUnitSize)) return false;
  return true;
}

bool open_units(const SecretKey& key, const FileId& id, std::uint32_t page, std::uint8_t* sealed,
                UnitMask units) {
  init_sodium();
  SecretKey& subkey = scratch_subkey();
  page_subkey(key, sealed + kNonceAt, subkey);
  return open_units_under(subkey, id, page, sealed, units);
}

std::uint64_t page_digest(const SecretKey& key, std::uint32_t page, const std::uint8_t* tag) {
  std::uint8_t in[4 + kTagSize];
  put32(in, page);
  std::memcpy(in + 4, tag, kTagSize);
  std::uint8_t out[8];
  crypto_generichash(out, sizeof out, in, sizeof in, key.data(), key.size());
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= std::uint64_t{out[i]} << (8 * i);
  return v;
}

std::string with_reason(std::string what) {
  std::string reason = io_reason();
  return reason.empty() ? what : what + ": " + reason;
}

// ---------------------------------------------------------------------------

// The cache: every frame of every pager lies in one of two rings, the
// pages that searches pass through (inner nodes of key trees, kept by
// prefer()) and all others. The others make room first, so that a long run
// of records or leaves read once does not push out the few pages every
// search needs; the kept ones only while they hold more than a quarter of
// the cache. In each ring a clock hand goes round: a frame used since the
// hand last passed it is marked unused and passed once more, an unused one
// is evicted. A use only marks its frame, so that a page found in the cache
// costs no reordering.
struct Pager::Ring {
  std::vector<Frame*> frames;
  std::size_t hand = 0;
  void add(Frame& f) {
    f.ring_at = static_cast<std::uint32_t>(frames.size());
    frames.push_back(&f);
  }
  // The last frame takes its place, so that the hand comes to it next.
  void remove(Frame& f) {
    Frame* moved = frames.back();
    frames[f.ring_at] = moved;
    moved->ring_at = f.ring_at;
    frames.pop_back();
  }
};

namespace {
std::size_t g_cache_limit = kDefaultCacheFrames;
// A frame that nobody holds any more: the next new frame takes it in place
// of a fresh allocation. (Never destroyed: pagers may outlive any static.)
// Under the address sanitizer every such frame is freed, so that a use of
// one after its last hold went is caught.
Frame*& spare_frame() {
  static Frame* spare = nullptr;
  return spare;
}
std::uint64_t g_versions = 0;  // versions are unique across pagers
// The subkeys of the pages opened last, in secret memory, each with the
// image it belongs to: a frame whose units open one at a time derives its
// subkey once while it is among the last kSubkeys images.
constexpr std::size_t kSubkeys = 128;
struct Subkeys {
  std::array<SecretKey, kSubkeys> keys;
  std::array<std::uint64_t, kSubkeys> image{};
  std::size_t next = 0;
};
Subkeys& subkeys() {
  static Subkeys s;
  return s;
}
std::uint64_t g_images = 0;
}  // namespace

void PageRef::free_frame(Frame* f) {
#if !defined(__SANITIZE_ADDRESS__)
  if (spare_frame() == nullptr) {
    spare_frame() = f;
    return;
  }
#endif
  delete f;
}

Pager::Ring& Pager::ring(bool kept) {
  static auto* rings = new Ring[2];  // never destroyed, as the spare frame
  return rings[kept ? 1 : 0];
}

void Pager::set_cache_limit(std::size_t frames) { g_cache_limit = std::max<std::size_t>(frames, 16); }
std::size_t Pager::cache_limit() { return g_cache_limit; }
std::size_t Pager::cached_frames() { return ring(false).frames.size() + ring(true).frames.size(); }

Pager::Pager(std::string name, std::unique_ptr<IoFile> io, const Preamble& pre, const SecretKey& key,
             int damaged)
    : name_(std::move(name)), io_(std::move(io)), pre_(pre), key_(key), damaged_(damaged) {
  drop();
}

const PageRef& FrameTable::at(std::uint32_t page) const {
  if (find(page) == nullptr) fail(kInvalidDataFile, "page " + std::to_string(page) + " is not in the cache");
  return chunks_[page / kChunk]->slots[page % kChunk];
}

void FrameTable::put(PageRef f) {
  const std::uint32_t page = f->page;
  const std::size_t c = page / kChunk;
  if (c >= chunks_.size()) chunks_.resize(c + 1);
  if (!chunks_[c]) chunks_[c] = std::make_unique<Chunk>();
  PageRef& to = chunks_[c]->slots[page % kChunk];
  if (!to) ++chunks_[c]->used;
  to = std::move(f);
}

PageRef FrameTable::take(std::uint32_t page) {
  const std::size_t c = page / kChunk;
  if (c >= chunks_.size() || !chunks_[c]) return nullptr;
  PageRef f = std::move(chunks_[c]->slots[page % kChunk]);
  if (f && --chunks_[c]->used == 0) chunks_[c].reset();
  return f;
}

Pager::~Pager() {
  Journal::get().forget(*this);  // its pending pages first
  forget_frames();
}

void Pager::forget_frames() {
  last_ = nullptr;
  frames_.each([](Frame& f) {
    ring(f.kept).remove(f);
    f.pager = nullptr;
  });
  frames_.clear();  // a frame still held lives on until its last hold goes
}

void Pager::drop() {
  forget_frames();
  dirty_.clear();
  disk_pages_ = static_cast<std::uint32_t>(io_->size() / kPageSize);
  pages_ = disk_pages_;
  version_ = ++g_versions;
  digest_known_ = false;
}

// A frame comes in unused: a page read once, as by a long run of records,
// leaves at the hand's first pass, one read again stays a turn longer.
void Pager::insert(const PageRef& f) {
  make_room();
  f->pager = this;
  f->used = false;
  ring(f->kept).add(*f);
  frames_.put(f);
}

void Pager::erase(Frame& f) {
  ring(f.kept).remove(f);
  f.pager = nullptr;
  if (last_ == &f) last_ = nullptr;
  dirty_.erase(f.page);
  frames_.take(f.page);  // the table's hold: a frame nobody else holds is freed here
}

void Pager::prefer(const PageRef& f) {
  if (f->kept || f->pager != this) return;
  ring(f->kept).remove(*f);
  f->kept = true;
  ring(f->kept).add(*f);
}

bool Pager::held(const PageRef& f) const { return f->refs > (f->pager != nullptr ? 1u : 0u); }

PageRef Pager::load(std::uint32_t page, UnitMask units) {
  if (Frame* hit = cached(page)) {
    PageRef f = use(hit);
    if ((f->opened & units) != units) open_frame(f, units);
    return f;
  }
  if (page == 0 || page >= pages_) fail(damaged_, name_ + ": page " + std::to_string(page) + " out of range");
  if (Journal::get().behind(name_)) fail(damaged_, Journal::behind_message(name_));
  PageRef f = new_frame(page);
  if (page < disk_pages_) {
    // From the first unit wanted to the end, where the seal lies: the units
    // before are read when they are wanted.
    if (page == 1) units = kAllUnits;
    const auto from = static_cast<std::uint8_t>(std::countr_zero(units));
    const std::size_t at = std::size_t{from} * kUnitSize;
    if (!io_->read(std::uint64_t{page} * kPageSize + at, f->data.data() + at, kPageSize - at))
      fail(damaged_, name_ + ": cannot read page " + std::to_string(page));
    f->on_disk = true;
    f->read_from = from;
    open_frame(f, units);
    if (page == 1 && !digest_known_) {
      digest_ = stored_digest(f->data.data());
      digest_known_ = true;
    }
  } else {
    f->data.fill(0);
    f->opened = kAllUnits;
  }
  insert(f);
  last_ = f.get();
  return f;
}

// Opens further units of a frame as on the disk. One that does not open
// has lost its sealed bytes: the frame leaves the cache, and the next read
// of the page reads it again.
void Pager::open_frame(const PageRef& f, UnitMask units) {
  units &= static_cast<UnitMask>(~f->opened);
  if (const auto from = static_cast<std::uint8_t>(std::countr_zero(units)); from < f->read_from) {
    const std::size_t at = std::size_t{from} * kUnitSize;
    if (!io_->read(std::uint64_t{f->page} * kPageSize + at, f->data.data() + at,
                   (f->read_from - from) * kUnitSize))
      fail(damaged_, name_ + ": cannot read page " + std::to_string(f->page));
    f->read_from = from;
  }
  if (open_units_under(subkey_of(*f), pre_.id, f->page, f->data.data(), units)) {
    f->opened |= units;
    return;
  }
  const std::uint32_t page = f->page;
  if (f->pager == this) erase(*f);  // the caller's hold keeps f until it goes
  fail(damaged_, name_ + ": page " + std::to_string(page) + " is damaged");
}

const SecretKey& Pager::subkey_of(Frame& f) {
  Subkeys& s = subkeys();
  if (f.image == 0 || s.image[f.subkey_slot] != f.image) {
    if (f.image == 0) f.image = ++g_images;
    f.subkey_slot = static_cast<std::uint8_t>(s.next++ % kSubkeys);
    init_sodium();
    page_subkey(key_, f.data.data() + kNonceAt, s.keys[f.subkey_slot]);
    s.image[f.subkey_slot] = f.image;
  }
  return s.keys[f.subkey_slot];
}

PageRef Pager::write(std::uint32_t page) {
  if (page != 1) write(1);  // its digest changes with the page
  PageRef f = load(page, kAllUnits);
  version_ = ++g_versions;
  if (!f->dirty) {
    Journal::get().touch(*this);
    f->dirty = true;
    dirty_.insert(page);
  }
  return f;
}

PageRef Pager::append() {
  write(1);
  Journal::get().touch(*this);
  version_ = ++g_versions;
  PageRef f = new_frame(pages_++);
  f->data.fill(0);
  f->opened = kAllUnits;
  f->dirty = true;
  insert(f);
  dirty_.insert(f->page);
  return f;
}

// A frame for page, its payload not yet set, with room made for it in the
// cache.
PageRef Pager::new_frame(std::uint32_t page) {
  make_room();
  Frame* spare = std::exchange(spare_frame(), nullptr);
  PageRef f(spare != nullptr ? spare : new Frame());
  f->page = page;
  f->dirty = false;
  f->pending = false;
  f->on_disk = false;
  f->kept = false;
  f->used = false;
  f->opened = 0;
  f->read_from = 0;
  f->image = 0;
  f->pager = nullptr;
  return f;
}

// Evicts frames that nobody holds until there is room for one more. A
// dirty victim makes its pager spill: appended pages must reach the disk in
// order, so it writes every dirty frame at once, but for page 1. That one
// stays, dirty, until the commit seals it after all the others: a spill that
// wrote it would leave it clean while pages written later, or held through
// the spill, are dirty, and the commit would find nothing to seal their
// digest into.
void Pager::make_room() {
  Ring &kept = ring(true), &others = ring(false);
  while (others.frames.size() + kept.frames.size() >= g_cache_limit) {
    const bool kept_first = kept.frames.size() > g_cache_limit / 4 || others.frames.empty();
    if (!evict_one(kept_first ? kept : others) && !evict_one(kept_first ? others : kept)) return;
  }
}

// Evicts the next frame of r that nobody holds and that was not used since
// the hand last passed it, or spills the pager of a dirty one; false when
// every frame of r is held. Twice round at most: the first time round clears
// the marks of use.
bool Pager::evict_one(Ring& r) {
  for (std::size_t turns = 2 * r.frames.size(); turns > 0; --turns) {
    if (r.hand >= r.frames.size()) r.hand = 0;
    Frame& f = *r.frames[r.hand];
    Pager& p = *f.pager;
    if (f.refs > 1 || (f.page == 1 && f.dirty)) {
      ++r.hand;
      continue;
    }
    if (f.used) {
      f.used = false;
      ++r.hand;
      continue;
    }
    if (f.dirty) {
      Journal::get().spill(p);
      return true;
    }
    if (f.pending) p.write_pending(f.page, nullptr, nullptr);
    p.erase(f);  // the hand is now at the frame that took its place
    return true;
  }
  return false;
}

bool Pager::has_dirty() const { return !dirty_.empty(); }

std::vector<std::uint32_t> Pager::dirty_pages() const {
  std::vector<std::uint32_t> out;
  for (std::uint32_t n : dirty_)
    if (n != 1) out.push_back(n);
  // Page 1 last: its digest takes in those sealed before it.
  if (dirty_.count(1)) out.push_back(1);
  return out;
}

void Pager::seal_out(const PageRef& f, std::uint8_t* raw, const std::uint8_t* nonce) {
  if (f->page == 1) {
    store_digest(f->data.data(), digest_);
  } else if (!digest_known_) {
    fail(damaged_, name_ + ": page 1 not read before page " + std::to_string(f->page) + " is written");
  }
  if (nonce != nullptr) {
    std::memcpy(raw + kNonceAt, nonce, kNonceSize);
    seal_page_under(key_, pre_.id, f->page, f->data.data(), raw);
  } else {
    seal_page(key_, pre_.id, f->page, f->data.data(), raw);
  }
  if (f->page != 1) {
    if (f->on_disk) digest_ ^= page_digest(key_, f->page, tag_of(f->data.data()));
    digest_ ^= page_digest(key_, f->page, tag_of(raw));
  }
  std::memcpy(f->data.data() + kPayload, raw + kPayload, kPageSize - kPayload);
  f->on_disk = true;
  f->image = 0;  // a new nonce
  // A frame that someone holds may change further: it stays dirty.
  if (!held(f)) {
    f->dirty = false;
    dirty_.erase(f->page);
  }
}

void Pager::write_raw(std::uint32_t page, const std::uint8_t* raw) {
  if (!io_->write(std::uint64_t{page} * kPageSize, raw, kPageSize))
    fail(kUnableToLogTransaction, with_reason(name_ + ": write failed"));
  disk_pages_ = std::max(disk_pages_, page + 1);
}

void Pager::write_out(const PageRef& f) {
  std::array<std::uint8_t, kPageSize> raw;
  seal_out(f, raw.data());
  f->pending = false;
  write_raw(f->page, raw.data());
}

void Pager::write_dirty() {
  for (std::uint32_t n : dirty_pages())
    if (n != 1) write_out(frames_.at(n));  // the table's own: no extra hold
}

std::vector<SealedPage> Pager::seal_dirty() {
  const std::vector<std::uint32_t> pages = dirty_pages();
  // The pages' new nonces drawn at once.
  std::vector<std::uint8_t> nonces(pages.size() * kNonceSize);
  init_sodium();
  randombytes_buf(nonces.data(), nonces.size());
  std::vector<SealedPage> out(pages.size());
  for (std::size_t i = 0; i < pages.size(); ++i) {
    out[i].page = pages[i];
    seal_out(frames_.at(pages[i]), out[i].raw.data(), nonces.data() + i * kNonceSize);
  }
  return out;
}

void Pager::write_sealed(const std::vector<SealedPage>& pages) {
  for (const SealedPage& s : pages) write_raw(s.page, s.raw.data());
}

void Pager::keep_sealed(const std::vector<SealedPage>& pages) {
  for (const SealedPage& s : pages) {
    if (Frame* f = frames_.find(s.page); f != nullptr && !f->dirty && f->opened == kAllUnits) {
      f->pending = true;
      continue;
    }
    write_raw(s.page, s.raw.data());
  }
}

std::vector<std::pair<std::uint32_t, bool>> Pager::pending_pages() const {
  std::vector<std::pair<std::uint32_t, bool>> out;
  frames_.each([&](const Frame& f) {
    if (f.pending) out.emplace_back(f.page, f.dirty);
  });
  return out;
}

void Pager::write_pending(std::uint32_t page, const std::uint8_t* payload, const std::uint8_t* nonce) {
  Frame* f = frames_.find(page);
  if (f == nullptr)
    fail(kUnableToLogTransaction, name_ + ": page " + std::to_string(page) + " is not in the cache");
  std::array<std::uint8_t, kPageSize> raw;
  std::memcpy(raw.data() + kNonceAt, nonce != nullptr ? nonce : f->data.data() + kNonceAt, kNonceSize);
  seal_page_under(key_, pre_.id, page, payload != nullptr ? payload : f->data.data(), raw.data());
  write_raw(page, raw.data());
  f->pending = false;
}

const std::uint8_t* Pager::payload_of(std::uint32_t page) const {
  const Frame* f = frames_.find(page);
  return f != nullptr && f->opened == kAllUnits ? f->data.data() : nullptr;
}

void Pager::sync() {
  if (!io_->sync()) fail(kUnableToLogTransaction, with_reason(name_ + ": sync failed"));
}

PagesCheck check_pages(IoFile& io, const SecretKey& key, const FileId& id, std::uint32_t pages,
                       std::uint32_t& bad_page, std::uint8_t* page1_tag) {
  constexpr std::uint32_t kBatch = 16;
  std::vector<std::uint8_t> raw(std::size_t{kBatch} * kPageSize);
  std::array<std::uint8_t, kPayload> payload;
  std::uint64_t sum = 0, stored = 0;
  for (std::uint32_t first = 1; first < pages; first += kBatch) {
    std::uint32_t last = std::min(pages, first + kBatch);
    bad_page = first;
    if (!io.read(std::uint64_t{first} * kPageSize, raw.data(), std::size_t{last - first} * kPageSize))
      return PagesCheck::kUnreadable;
    for (std::uint32_t page = first; page < last; ++page) {
      const std::uint8_t* sealed = raw.data() + std::size_t{page - first} * kPageSize;
      bad_page = page;
      if (!open_page(key, id, page, sealed, payload.data())) return PagesCheck::kDamaged;
      if (page == 1) {
        stored = stored_digest(payload.data());
        if (page1_tag != nullptr) std::copy_n(tag_of(sealed), kTagSize, page1_tag);
      } else {
        sum ^= page_digest(key, page, tag_of(sealed));
      }
    }
  }
  return sum == stored ? PagesCheck::kSound : PagesCheck::kDisagree;
}

void Pager::verify() {
  std::uint64_t size = io_->size();
  if (size % kPageSize != 0) fail(damaged_, name_ + ": the file ends inside a page");
  std::uint32_t page = 0;
  switch (check_pages(*io_, key_, pre_.id, static_cast<std::uint32_t>(size / kPageSize), page)) {
    case PagesCheck::kSound:
      return;
    case PagesCheck::kUnreadable:
      fail(damaged_, with_reason(name_ + ": cannot read page " + std::to_string(page)));
    case PagesCheck::kDamaged:
      fail(damaged_, name_ + ": page " + std::to_string(page) + " is damaged");
    case PagesCheck::kDisagree:
      fail(damaged_,
           name_ +
               ": its pages do not agree with its header (a page older than the rest, or one added or "
               "taken away); the files are inconsistent: restore them from a backup");
  }
}

}  // namespace store
