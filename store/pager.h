#pragma once
// Pages, their seal, and the bounded cache in front of them.
//
// Every file of the store is a sequence of 4 KiB pages. Page 0 is a plain
// preamble; every later page is sealed on its own, in eight units that open
// one by one, so that reading one record opens a few hundred bytes rather
// than the whole page. The units are whole multiples of 256 bytes, the
// lengths the cipher opens fastest:
//
//   OFFSET  SIZE  MEANING
//   0       3584  payload: units 0..6 of 512 bytes each
//   3584    256   payload: unit 7
//   3840    104   zeros, authenticated with unit 7
//   3944    24    random nonce of the page (XChaCha20-Poly1305)
//   3968    128   authentication tags of units 0..7, 16 bytes each
//
// Unit u is sealed under the page's nonce with its last byte exclusive-ored
// with u, and its associated data is the file's 16-byte random id, the page
// number (4 bytes, low byte first) and u (1 byte), for unit 7 followed by the
// 104 bytes of zeros: a unit moved to another place in its page, another page
// or another file does not open. Every write seals the whole page afresh
// under a new nonce; the tag of unit 7 then names that image of the page (its
// "image tag").
//
// The last 8 bytes of the payload of page 1 are the pager's: the digest of
// the file's other pages, the exclusive or of a keyed BLAKE2b (8 bytes, keyed
// by the file key) of each page's number and image tag as on the disk. A
// page put back as an older image of itself, or one added or taken away,
// opens on its own but no longer adds up to the digest; a full read of the
// file (verify()) tells.
//
// Preamble (page 0, plain):
//
//   OFFSET  SIZE  MEANING
//   0       8     magic: "LDSKDAT1" data file, "LDSKKEY1" key file
//   8       4     format version (5; version 4 had no copies of the units'
//                 first entries in key leaves, version 3 had eight units of
//                 493 bytes, version 2 sealed a page as one unit, version 1
//                 also had no digest: all are refused)
//   12      4     0
//   16      8     key derivation: passes
//   24      8     key derivation: memory in bytes
//   32      16    key derivation: salt
//   48      16    file id
//   64      32    key check value: BLAKE2b keyed by the file key of "LAWDESK KEY CHECK"
//   96      3968  zeros
//   4064    32    BLAKE2b of bytes 0..4063
//
// Invariants of the pager:
//   1. A frame in the cache holds its page as on the disk with the units in
//      `opened` open, or the payload of a page appended since the last flush
//      (page number >= pages on disk). A dirty frame has every unit open.
//   2. A dirty frame is written to the disk only after the journal has made
//      its before-image durable (Journal::before_write); so any page on disk
//      is either as of the last commit or covered by the log. A pending
//      frame (committed through the log of single writes, not yet written)
//      is written before it leaves the cache.
//   3. A frame that someone holds (a PageRef alive), and a dirty page 1,
//      is never evicted; the cache of all pagers together holds at most
//      cache_limit() frames besides those. A frame is in its pager's table
//      exactly while it is in one of the cache's rings.
//   4. After an I/O error the operation fails; the journal rolls back, which
//      drops every frame.
//   5. A write to any page past page 1 makes page 1 dirty as well, and page 1
//      is sealed after the other dirty pages: its digest then holds theirs.
//      A spill writes the others only, so page 1 stays dirty until the commit.

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/io.h"
#include "store/secret.h"

namespace store {

inline constexpr std::size_t kPageSize = 4096;
inline constexpr std::size_t kNonceSize = 24;
inline constexpr std::size_t kTagSize = 16;
inline constexpr std::size_t kUnits = 8;
inline constexpr std::size_t kUnitSize = 512;      // units 0..6; where unit u begins: u * kUnitSize
inline constexpr std::size_t kLastUnitSize = 256;  // unit 7
inline constexpr std::size_t kPayload = (kUnits - 1) * kUnitSize + kLastUnitSize;  // 3840
inline constexpr std::size_t kFillerAt = kPayload;
inline constexpr std::size_t kTagsAt = kPageSize - kUnits * kTagSize;
inline constexpr std::size_t kNonceAt = kTagsAt - kNonceSize;
inline constexpr std::size_t kFillerSize = kNonceAt - kFillerAt;  // 104
static_assert(kUnitSize % 256 == 0 && kLastUnitSize % 256 == 0 && kLastUnitSize <= kUnitSize);
inline constexpr std::size_t unit_size(std::size_t u) { return u + 1 < kUnits ? kUnitSize : kLastUnitSize; }
inline constexpr std::size_t kDigestAt = kPayload - 8;  // in page 1
inline constexpr std::uint32_t kFormatVersion = 5;
// Earlier versions whose files this one recognises, to refuse them with
// advice rather than as damage.
inline constexpr std::uint32_t kEarliestVersion = 1;
using UnitMask = std::uint8_t;
inline constexpr UnitMask kAllUnits = 0xFF;
static_assert(kUnits == 8 * sizeof(UnitMask));
// The units that bytes [offset, offset + length) of the payload lie in.
inline UnitMask units_of(std::size_t offset, std::size_t length) {
  std::size_t first = offset / kUnitSize, last = (offset + length - 1) / kUnitSize;
  return static_cast<UnitMask>(((1u << (last + 1)) - 1) & ~((1u << first) - 1));
}

using FileId = std::array<std::uint8_t, 16>;
using Salt = std::array<std::uint8_t, 16>;

// An error raised inside the store and turned into a code at the interface.
struct StoreError {
  int code;
  std::string detail;
};
[[noreturn]] void fail(int code, std::string detail = {});

// ---------------------------------------------------------------------------
// Key derivation.

struct KdfParams {
  std::uint64_t passes;
  std::uint64_t memory;
};
KdfParams current_kdf();
std::string_view owner();

// The file key for a salt and parameters under the current owner; derived
// once per (salt, parameters) and then kept in secret memory until the
// owner changes.
const SecretKey& derive_key(const Salt& salt, const KdfParams& params);
std::array<std::uint8_t, 32> key_check(const SecretKey& key);

// ---------------------------------------------------------------------------
// Preamble.

struct Preamble {
  std::array<char, 8> magic{};
  KdfParams kdf{};
  Salt salt{};
  FileId id{};
  std::array<std::uint8_t, 32> check{};
};
std::vector<std::uint8_t> encode_preamble(const Preamble& p);
// False when the page is not a whole, unchanged preamble of this format
// version; version is then the one it names (0 when it is not whole).
bool decode_preamble(const std::uint8_t* page, Preamble& p, std::uint32_t* version = nullptr);

void seal_page(const SecretKey& key, const FileId& id, std::uint32_t page, const std::uint8_t* payload,
               std::uint8_t* out);
// Seals under the nonce already at out + kNonceAt: the same payload under
// the same nonce gives the same image.
void seal_page_under(const SecretKey& key, const FileId& id, std::uint32_t page, const std::uint8_t* payload,
                     std::uint8_t* out);
bool open_page(const SecretKey& key, const FileId& id, std::uint32_t page, const std::uint8_t* sealed,
               std::uint8_t* payload);
// Opens the units of a sealed page named by `units` where they lie, leaving
// the others sealed; false when one does not open (its bytes are then
// lost).
bool open_units(const SecretKey& key, const FileId& id, std::uint32_t page, std::uint8_t* sealed,
                UnitMask units);
// What a page sealed with this image tag adds to its file's digest.
std::uint64_t page_digest(const SecretKey& key, std::uint32_t page, const std::uint8_t* tag);
inline const std::uint8_t* tag_of(const std::uint8_t* sealed) { return sealed + kPageSize - kTagSize; }
// Reads pages 1 .. pages - 1 of a file (in batches) and opens each, adding
// them up against the digest page 1 keeps. `bad_page` receives the page a
// failure was met at; `page1_tag` (kTagSize bytes, optional) page 1's tag.
enum class PagesCheck { kSound, kUnreadable, kDamaged, kDisagree };
PagesCheck check_pages(IoFile& io, const SecretKey& key, const FileId& id, std::uint32_t pages,
                       std::uint32_t& bad_page, std::uint8_t* page1_tag = nullptr);
inline std::uint64_t stored_digest(const std::uint8_t* page1_payload) {
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= std::uint64_t{page1_payload[kDigestAt + i]} << (8 * i);
  return v;
}
inline void store_digest(std::uint8_t* page1_payload, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) page1_payload[kDigestAt + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The error message of a failed call with the system's reason, if any.
std::string with_reason(std::string what);

// ---------------------------------------------------------------------------
// Pager.

class Pager;

struct Frame {
  std::uint32_t page = 0;
  bool dirty = false;
  // Its image as last committed is in the log of single writes and not yet
  // on the disk: the payload (or, dirty, the one the log holds) sealed under
  // the nonce in data. Written when the frame leaves the cache, or at a
  // checkpoint.
  bool pending = false;
  bool on_disk = false;        // the page is on the disk, with the seal data holds
  bool kept = false;           // in the cache's ring of pages that searches pass through
  bool used = false;           // read or written since the clock hand last passed it
  UnitMask opened = 0;         // units of data that hold their payload
  std::uint8_t read_from = 0;  // units below this one are not read yet
  // The image of the page whose subkey the pager keeps in its turn (0 none
  // yet), and where.
  std::uint8_t subkey_slot = 0;
  std::uint64_t image = 0;
  // The holds on the frame: each PageRef alive, and its pager's table while
  // the frame is in the cache. The last one to go frees the frame.
  std::uint32_t refs = 0;
  std::uint32_t ring_at = 0;  // where it lies in its ring of the cache
  Pager* pager = nullptr;     // whose cache it is in; null once it has left
  // The payload (units not opened still sealed, those below read_from not
  // read), then the page's nonce and tags as on the disk.
  std::array<std::uint8_t, kPageSize> data;
};

// A hold on a frame. While one is alive the frame stays in memory, and in
// the cache (it is never evicted); a frame dropped from the cache while held
// (a roll back) lives on until its last hold goes. Page bytes are reached
// only through a hold: a pointer into a frame is good as long as the PageRef
// it came from. The pagers are used from one thread at a time, so the count
// is a plain one.
class PageRef {
 public:
  PageRef() = default;
  PageRef(std::nullptr_t) {}  // NOLINT: as a null pointer
  explicit PageRef(Frame* f) : f_(f) {
    if (f_) ++f_->refs;
  }
  PageRef(const PageRef& o) : PageRef(o.f_) {}
  PageRef(PageRef&& o) noexcept : f_(o.f_) { o.f_ = nullptr; }
  PageRef& operator=(PageRef o) noexcept {
    std::swap(f_, o.f_);
    return *this;
  }
  ~PageRef() {
    if (f_ && --f_->refs == 0) free_frame(f_);
  }
  void reset() { PageRef().swap(*this); }
  void swap(PageRef& o) noexcept { std::swap(f_, o.f_); }
  Frame* get() const { return f_; }
  Frame* operator->() const { return f_; }
  Frame& operator*() const { return *f_; }
  explicit operator bool() const { return f_ != nullptr; }
  friend bool operator==(const PageRef& a, const PageRef& b) { return a.f_ == b.f_; }

 private:
  static void free_frame(Frame* f);
  Frame* f_ = nullptr;
};

// A page sealed for the disk and not yet written.
struct SealedPage {
  std::uint32_t page = 0;
  std::array<std::uint8_t, kPageSize> raw;
};

// A pager's frames by page number: slots in chunks of consecutive pages,
// each made when its first frame comes in and freed when its last leaves,
// so that finding a page is two indexings and the table stays about the
// size of the cache, whatever the size of the file. Each slot holds its
// frame.
class FrameTable {
 public:
  Frame* find(std::uint32_t page) const {
    const std::size_t c = page / kChunk;
    if (c >= chunks_.size() || !chunks_[c]) return nullptr;
    return chunks_[c]->slots[page % kChunk].get();
  }
  const PageRef& at(std::uint32_t page) const;  // the table's hold on one that is there
  void put(PageRef f);
  PageRef take(std::uint32_t page);  // the frame of page, out of the table
  void clear() { chunks_.clear(); }
  // f(frame) for every frame, in page order.
  template <typename F>
  void each(F f) const {
    for (std::size_t c = 0; c < chunks_.size(); ++c) {
      if (!chunks_[c]) continue;
      for (std::size_t i = 0; i < kChunk; ++i)
        if (Frame* s = chunks_[c]->slots[i].get()) f(*s);
    }
  }

 private:
  static constexpr std::size_t kChunk = 64;
  struct Chunk {
    std::array<PageRef, kChunk> slots;
    std::size_t used = 0;
  };
  std::vector<std::unique_ptr<Chunk>> chunks_;
};

class Pager {
 public:
  // damaged: the code of a page that does not open (36 data, 38 key file).
  Pager(std::string name, std::unique_ptr<IoFile> io, const Preamble& pre, const SecretKey& key, int damaged);
  ~Pager();
  Pager(const Pager&) = delete;
  Pager& operator=(const Pager&) = delete;

  const std::string& name() const { return name_; }
  const Preamble& preamble() const { return pre_; }
  const SecretKey& key() const { return key_; }
  IoFile& io() { return *io_; }

  std::uint32_t page_count() const { return pages_; }
  // Changes whenever a page may have changed.
  std::uint64_t version() const { return version_; }
  std::uint32_t disk_pages() const { return disk_pages_; }

  PageRef read(std::uint32_t page) { return read_units(page, kAllUnits); }  // fails with the damaged code
  // The page with bytes [offset, offset + length) of its payload open (at
  // least); the rest of data may still be sealed.
  PageRef read_part(std::uint32_t page, std::size_t offset, std::size_t length) {
    Frame* f = cached(page);
    if (f != nullptr && f->opened == kAllUnits) return use(f);
    // One look-up: a frame found with the units wanted is used as it is.
    const UnitMask units = units_of(offset, length);
    if (f == nullptr || (f->opened & units) != units) return load(page, units);
    return use(f);
  }
  PageRef write(std::uint32_t page);  // the page, dirty, for changing
  PageRef append();                   // a new zeroed page at the end, dirty
  // Keeps a page in the cache before others: one that every search passes
  // through (an inner node of a key tree).
  void prefer(const PageRef& f);
  // Opens bytes [offset, offset + length) of a frame of this pager's that the
  // caller holds, when they are not open yet.
  void open_part(const PageRef& f, std::size_t offset, std::size_t length) {
    if (f->opened == kAllUnits) return;
    const UnitMask units = units_of(offset, length);
    if ((f->opened & units) != units) open_frame(f, units);
  }

  // Journal side.
  bool has_dirty() const;
  std::vector<std::uint32_t> dirty_pages() const;
  void write_out(const PageRef& f);  // seals and writes one frame; fails 49
  void write_dirty();                // every dirty frame but page 1
  // Seals every dirty frame (page 1 last) without writing it: the seal of
  // page 1 is then known before any page reaches the disk.
  std::vector<SealedPage> seal_dirty();
  void write_sealed(const std::vector<SealedPage>& pages);  // in order; fails 49
  // The payload of a page in the cache with every unit open (a dirty one,
  // or one just sealed), or null.
  const std::uint8_t* payload_of(std::uint32_t page) const;
  // Committed pages, sealed: those whose frames are in the cache, clean,
  // stay there pending, to be written later; the others are written now
  // (fails 49).
  void keep_sealed(const std::vector<SealedPage>& pages);
  // The pending pages, each with whether its frame is dirty.
  std::vector<std::pair<std::uint32_t, bool>> pending_pages() const;
  // Writes a pending page as committed: payload sealed under nonce (the
  // frame's own, clean, when null). Fails 49.
  void write_pending(std::uint32_t page, const std::uint8_t* payload, const std::uint8_t* nonce);
  void sync();  // fails 49
  void drop();  // forget every frame; page count from the disk
  void set_damaged_code(int code) { damaged_ = code; }

  // Reads every page of the file from the disk and compares them with the
  // digest of page 1: fails with the damaged code when a page does not open,
  // the file ends inside a page, or the pages do not add up to the digest.
  // Only with nothing dirty.
  void verify();
  // The digest of the pages as written so far (page 1 must have been read).
  std::uint64_t digest() const { return digest_; }

  // The frames of all pagers together: at most this many, besides those
  // held. Each is evicted in its turn as a clock hand comes round to it,
  // unless it was used since the hand last passed.
  static void set_cache_limit(std::size_t frames);
  static std::size_t cache_limit();
  static std::size_t cached_frames();  // in the cache now

 private:
  struct Ring;
  static Ring& ring(bool kept);
  static bool evict_one(Ring& r);

  // The page at once when the cache holds it with those units open; else
  // by load().
  PageRef read_units(std::uint32_t page, UnitMask units) {
    Frame* f = cached(page);
    if (f == nullptr || (f->opened & units) != units) return load(page, units);
    return use(f);
  }
  Frame* cached(std::uint32_t page) const {
    return last_ != nullptr && last_->page == page ? last_ : frames_.find(page);
  }
  PageRef use(Frame* f) {
    f->used = true;
    last_ = f;
    return PageRef(f);
  }
  PageRef load(std::uint32_t page, UnitMask units);
  const SecretKey& subkey_of(Frame& f);
  void open_frame(const PageRef& f, UnitMask units);
  // Seals f into raw (under nonce, or a new one) and takes it as written.
  void seal_out(const PageRef& f, std::uint8_t* raw, const std::uint8_t* nonce = nullptr);
  void write_raw(std::uint32_t page, const std::uint8_t* raw);  // a sealed page to the disk; fails 49
  PageRef new_frame(std::uint32_t page);
  bool held(const PageRef& f) const;  // by someone besides the cache
  void insert(const PageRef& f);
  void erase(Frame& f);  // out of the cache
  void forget_frames();  // every frame out of the cache
  static void make_room();

  std::string name_;
  std::unique_ptr<IoFile> io_;
  Preamble pre_;
  SecretKey key_;
  int damaged_;
  std::uint32_t pages_ = 0;       // pages including ones appended in memory
  std::uint32_t disk_pages_ = 0;  // whole pages on the disk
  std::uint64_t version_ = 0;
  std::uint64_t digest_ = 0;  // of the pages as on the disk and as sealed since
  bool digest_known_ = false;
  FrameTable frames_;
  std::set<std::uint32_t> dirty_;  // the pages of the dirty frames
  Frame* last_ = nullptr;          // the frame loaded last (in frames_), found without a lookup
};

// Pages all pagers keep together: 16 MiB.
inline constexpr std::size_t kDefaultCacheFrames = 4096;

// Little helpers for encoding numbers in pages.
inline void put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline std::uint32_t get32(const std::uint8_t* p) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(p[i]) << (8 * i);
  return v;
}
inline void put64(std::uint8_t* p, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline std::uint64_t get64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(p[i]) << (8 * i);
  return v;
}
inline void put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline std::uint16_t get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace store
