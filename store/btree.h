#pragma once
// Key files: one B+tree of fixed-length entries per key.
//
// An entry is the key's sortable image (string components upper-cased,
// numbers as order-preserving big-endian bytes) followed by the record
// pointer, big-endian; entries are unique and compare byte by byte, so
// duplicates of a key order by pointer.
//
// Key file meta page (page 1):
//
//   OFFSET  SIZE  MEANING
//   0       16    id of the data file the keys belong to
//   16      8     stamp: the data file's stamp the keys agree with
//   24      4     root page
//   28      8     number of entries
//   36      2     length of the key description
//   38      ...   key description (as in the data file's description)
//
// Node page (pages 2...):
//
//   OFFSET  SIZE  MEANING
//   0       1     1 leaf, 2 inner node
//   2       2     number of entries n
//   4       4     leaf: next leaf (0 none)
//   8       4     leaf: previous leaf (0 none)
//   12      7*L   leaf: for units 1..7 of the page, the first entry that
//                 begins in that unit or after it (zeros where there is none)
//   12+7*L  ...   leaf: n entries of L bytes
//   12      4     inner: child 0
//   16      ...   inner: n times (separator entry, child); child i holds
//                 the entries from separator i up to separator i+1
//
// A search in a leaf reads the unit of its head first and, by the copies of
// the first entries of the units there, opens only the one or two units the
// entry sought lies in. Every change to a leaf's entries writes the copies
// afresh.
//
// Deleting leaves a leaf short or empty; leaves are never merged, and build
// packs them again.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "store/pager.h"

namespace store {

using Entry = std::vector<std::uint8_t>;

// Where an entry was found: valid while the key file's version stands.
struct Position {
  std::uint32_t page = 0;
  std::size_t index = 0;
  std::uint64_t version = ~std::uint64_t{0};
};

struct KeyMeta {
  FileId data_id{};
  std::uint64_t stamp = 0;
  std::uint32_t root = 0;
  std::uint64_t entries = 0;
  std::vector<std::uint8_t> description;
};
KeyMeta read_key_meta(Pager& p);
void write_key_meta(Pager& p, const KeyMeta& m);
std::vector<std::uint8_t> encode_key_meta(const KeyMeta& m);

class BTree {
 public:
  BTree(Pager& pager, std::size_t entry_length);

  // The first entry above (or equal to, when inclusive) bound.
  bool first(const std::uint8_t* bound, bool inclusive, Entry& out, Position* at = nullptr);
  // The last entry below (or equal to, when inclusive) bound.
  bool last(const std::uint8_t* bound, bool inclusive, Entry& out, Position* at = nullptr);
  // The entry after (forward) or before the one at `at`, without a descent:
  // 1 found, 0 none, -1 when `at` no longer holds (then search).
  int step(Position& at, bool forward, Entry& out);
  void insert(const Entry& e);
  bool erase(const Entry& e);  // false when the entry is not there
  // Puts sorted, unique entries (end to end) into a tree that holds none,
  // bottom-up: full leaves, the first in the root's page and the rest
  // appended, then the inner nodes. Returns the new root.
  std::uint32_t load(std::uint32_t root, const std::vector<std::uint8_t>& sorted);
  // Every entry in order, leaf by leaf; stops when f returns false.
  void scan(const std::function<bool(const std::uint8_t*)>& f);

  Pager& pager() const { return pager_; }
  std::size_t leaf_capacity() const { return leaf_capacity_; }
  static std::size_t leaf_entries_at(std::size_t len) { return 12 + (kUnits - 1) * len; }
  static std::size_t leaf_capacity_for(std::size_t len) { return (kPayload - leaf_entries_at(len)) / len; }
  std::size_t inner_capacity() const { return (kPayload - 16) / (len_ + 4); }

 private:
  int compare(const std::uint8_t* a, const std::uint8_t* b) const;
  const std::uint8_t* entry(const std::uint8_t* node, std::size_t i) const { return node + at_ + i * len_; }
  std::uint8_t* entry(std::uint8_t* node, std::size_t i) const { return node + at_ + i * len_; }
  // The number of entries of a leaf f (of n) before the first for which
  // `past` holds, opening only the units it needs; `past` holds from some
  // entry on.
  template <typename Past>
  std::size_t partition(const PageRef& f, std::size_t n, Past past);
  std::uint32_t child_for(const std::uint8_t* node, const std::uint8_t* bound, std::size_t* index) const;
  std::uint32_t leaf_for(const std::uint8_t* bound, std::vector<std::pair<std::uint32_t, std::size_t>>* path);
  void insert_inner(std::vector<std::pair<std::uint32_t, std::size_t>>& path, Entry sep, std::uint32_t right);

  Pager& pager_;
  std::size_t len_;
  std::size_t at_;  // where a leaf's entries begin
  std::size_t leaf_capacity_;
  // The root as page 1 gave it, while the pager's version stands: a search
  // then starts without a look-up of page 1.
  std::uint32_t root_ = 0;
  std::uint64_t root_version_ = ~std::uint64_t{0};
};

// Writes the copies of the first entry of each unit into a leaf of n
// entries of len bytes.
void set_unit_firsts(std::uint8_t* leaf, std::size_t n, std::size_t len);

// Writes a whole key file for sorted, unique entries (bottom-up, leaves
// packed full) through io, sealing every page. meta.root and meta.entries
// are filled in.
void write_key_file(IoFile& io, const Preamble& pre, const SecretKey& key, std::size_t entry_length,
                    std::span<const std::uint8_t> sorted, KeyMeta meta);

}  // namespace store
