#pragma once
// What the store's own files share: the open state of a file, the result of
// the last operation, the layout of a data file and the byte forms of keys
// and packed decimals.
//
// Data file pages:
//
//   page 0  preamble (store/pager.h)
//   page 1  meta:
//             OFFSET  SIZE  MEANING
//             0       8     stamp: counts the writes; every key file holds
//                           the stamp it agrees with
//             8       4     slots in use or on the free list
//             12      4     records
//             16      4     first free slot (0 none)
//             20      2     length of the file description
//             22      ...   the file description (store/records.cpp)
//   page 2... record slots of length + 1 bytes each: 1 byte in use (1) or
//             free (0), then the record; a free slot holds the next free
//             slot in its first 4 bytes. A record that fits in the last
//             (256-byte) unit of the page (store/pager.h) never crosses
//             one: U = 512 / (length + 1) slots in each of units 0..6 and
//             L = 256 / (length + 1) in unit 7, R = 7 U + L a page; slot s
//             lies in page 2 + (s-1)/R, slot i = (s-1) mod R of it at
//             (i / U) * 512 + (i mod U) * (length + 1) when i < 7 U, else
//             at 3584 + (i - 7 U) * (length + 1). Longer records lie end to
//             end, R = 3840 / (length + 1) a page, slot i at
//             i * (length + 1).
//
// The record pointer is the slot number.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "store/btree.h"
#include "store/file.h"
#include "store/pager.h"

namespace store {

namespace internal {

// Where a record slot lies.
struct Slot {
  std::uint32_t page;
  std::size_t offset;
};
// The slots of a file's data pages (see the table above), worked out once
// from its record length.
struct SlotLayout {
  SlotLayout() = default;
  explicit SlotLayout(const FileDecl& d);
  std::uint32_t length = 1;                 // of a slot: the record length + 1
  std::uint32_t per_unit = 0;               // U in each of units 0..6; 0 when records lie end to end
  std::uint32_t per_page = 1;               // R
  std::size_t offset(std::size_t i) const;  // of slot i of a page, in its payload
  Slot slot_of(std::uint32_t ptr) const {
    const std::uint32_t page = (ptr - 1) / per_page;
    return {2 + page, offset(ptr - 1 - page * per_page)};
  }
};
}  // namespace internal

struct FileState {
  bool open = false;
  std::unique_ptr<Pager> data;
  std::vector<std::unique_ptr<Pager>> keys;
  std::vector<BTree> trees;  // over keys, made by tree()
  // Reading sequence: the key, and the bounds that the next forward read
  // (first entry above lo, or equal when lo_inclusive) and the next backward
  // read (last entry below hi, or equal) start from.
  int key = -1;
  Entry lo, hi;
  bool lo_inclusive = true, hi_inclusive = true;
  // hi is lo itself (after a read or a set at a value), kept without a copy.
  bool hi_is_lo = false;
  const Entry& high() const { return hi_is_lo ? lo : hi; }
  std::uint32_t current = 0;  // the record last read or written; 0 none
  // Where the entry last read lies in its key file, so that the next read
  // steps on without a search. Valid only while lo and hi are that entry.
  Position at;
  Entry scratch;  // reused by reads, to spare an allocation each
  internal::SlotLayout layout;
  // Between begin_bulk and end_bulk: the records added, whose key entries
  // are still to be put in.
  bool bulk = false;
  std::vector<std::uint32_t> bulk_added;
};

namespace internal {

void set_result(int code, std::string detail = {});
const std::string& detail();  // of the last operation
// Locks the folder of the files for the rest of the run; fails 5 when
// another copy of the program holds it.
void claim();

inline constexpr char kDataMagic[] = "LDSKDAT1";
inline constexpr char kKeyMagic[] = "LDSKKEY1";

// The meta page of a data file.
struct DataMeta {
  std::uint64_t stamp = 0;
  std::uint32_t slots = 0;
  std::uint32_t records = 0;
  std::uint32_t free = 0;
  std::vector<std::uint8_t> description;
};
std::vector<std::uint8_t> encode_data_meta(const DataMeta& m);
DataMeta read_data_meta(Pager& p);
void write_data_meta(Pager& p, const DataMeta& m);

// Reads a record into out (record length bytes); false when the slot is
// free or beyond the file.
bool read_slot(File& f, std::uint32_t ptr, std::span<char> out);
bool read_slot(File& f, std::uint32_t ptr, std::vector<char>& out);

// The three data files (MBR, COM, JOI).
std::array<File*, 3> data_files();

// The pagers of an open data file: its data file's, then its key files'.
std::vector<Pager*> pagers(File& f);

// Key images: the sortable image of key k of a record (key length bytes),
// and the entry that appends the pointer to it.
void image_to(const FileDecl& d, std::size_t k, std::span<const char> rec, std::uint8_t* out);
Entry image(const FileDecl& d, std::size_t k, std::span<const char> rec);
Entry with_pointer(Entry e, std::uint32_t ptr);
// Writes a record pointer (4 bytes, high byte first) at `at`, after an image.
inline void put_pointer(std::uint8_t* at, std::uint32_t ptr) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(ptr >> (24 - 8 * i));
}
std::uint32_t pointer_of(const Entry& e);
// The tree of key k of an open file (the file's own, made again whenever its
// key files were opened again).
BTree& make_trees(File& f, std::size_t k);
inline BTree& tree(File& f, std::size_t k) {
  FileState& s = f.state();
  if (s.trees.size() == s.keys.size() && &s.trees[k].pager() == s.keys[k].get()) return s.trees[k];
  return make_trees(f, k);
}

// Writes name~ through w and puts it in place of name.
void write_whole(const std::string& name, const std::function<void(IoFile&)>& w);
// The preamble of a new key file of a data file.
Preamble key_preamble(const Preamble& data);

// Writes key file k of an open data file from its records (store/build.cpp).
void build_one(File& f, std::size_t k, const DataMeta& m);
// The order of n entries of len bytes (end to end at e), sorted.
std::vector<std::uint32_t> sorted_order(const std::uint8_t* e, std::size_t n, std::size_t len);

}  // namespace internal

namespace packed {
void encode(std::span<char> out, int digits, std::int32_t value);
std::int32_t decode(std::span<const char> in, int digits);
}  // namespace packed

}  // namespace store
