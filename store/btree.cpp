/*
 * Keeps fixed-length entries in byte order in a tree of pages. Page 1 holds the root's page
 * number; inner nodes hold separators and child pages, and leaves hold the entries, chained both
 * ways. Lookups go down through leaf_for, then along the chain when a leaf has no match, and
 * insert remembers its way down so that a split can be carried back up. The Pager's version tells
 * when the cached root or a Position is out of date. write_key_file builds a whole file without
 * the Pager, sealing pages itself.
 */
#include "store/btree.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "store/store.h"
#include "store/threads.h"

namespace store {
namespace {

constexpr std::uint8_t kLeaf = 1;
constexpr std::uint8_t kInner = 2;
// Bytes before a node's contents: the kind at 0, the count of entries or separators at 2 and, in a
// leaf, the next leaf at 4 and the previous one at 8. Page 0 is never a node, so 0 there means no
// neighbour.
constexpr std::size_t kHead = 12;

std::uint16_t count_of(const std::uint8_t* n) { return get16(n + 2); }

}  // namespace

// Layout of page 1: data id at 0, stamp at 16, root at 24, entry count at 28, description length
// at 36, description from 38. leaf_for reads the root straight from offset 24, so the two must
// change together. The description has to end before kDigestAt, or read_key_meta refuses the page.
std::vector<std::uint8_t> encode_key_meta(const KeyMeta& m) {
  std::vector<std::uint8_t> p(kPayload, 0);
  std::memcpy(p.data(), m.data_id.data(), 16);
  put64(p.data() + 16, m.stamp);
  put32(p.data() + 24, m.root);
  put64(p.data() + 28, m.entries);
  put16(p.data() + 36, static_cast<std::uint16_t>(m.description.size()));
  std::memcpy(p.data() + 38, m.description.data(), m.description.size());
  return p;
}

KeyMeta read_key_meta(Pager& p) {
  PageRef f = p.read(1);
  const std::uint8_t* d = f->data.data();
  KeyMeta m;
  std::memcpy(m.data_id.data(), d, 16);
  m.stamp = get64(d + 16);
  m.root = get32(d + 24);
  m.entries = get64(d + 28);
  std::uint16_t n = get16(d + 36);
  if (n > kDigestAt - 38) fail(kInvalidKeyFile, p.name() + ": meta page malformed");
  m.description.assign(d + 38, d + 38 + n);
  return m;
}

void write_key_meta(Pager& p, const KeyMeta& m) {
  auto bytes = encode_key_meta(m);
  PageRef f = p.write(1);
  std::memcpy(f->data.data(), bytes.data(), kPayload);
}

BTree::BTree(Pager& pager, std::size_t entry_length)
    : pager_(pager),
      len_(entry_length),
      at_(leaf_entries_at(entry_length)),
      leaf_capacity_(leaf_capacity_for(entry_length)) {}

namespace {
// The index of the first entry of a leaf that begins in unit u or after it.
std::size_t first_in_unit(std::size_t u, std::size_t at, std::size_t len) {
  // Rounds up to a whole entry. With 30-byte entries from byte 100 and a unit beginning at byte
  // 256, (156 + 29) / 30 gives 6: entry 5 begins at 250, in the unit before, and entry 6 at 280.
  const std::size_t from = u * kUnitSize;
  return from <= at ? 0 : (from - at + len - 1) / len;
}
}  // namespace

// Copies the first entry of each unit after unit 0 to the space between head and entries, where
// partition looks first. It must run after each change to a leaf's entries, with the new count;
// stale copies would send partition to the wrong range.
void set_unit_firsts(std::uint8_t* leaf, std::size_t n, std::size_t len) {
  const std::size_t at = BTree::leaf_entries_at(len);
  for (std::size_t u = 1; u < kUnits; ++u) {
    std::uint8_t* copy = leaf + kHead + (u - 1) * len;
    const std::size_t i = first_in_unit(u, at, len);
    if (i < n) {
      std::memcpy(copy, leaf + at + i * len, len);
    } else {
      std::memset(copy, 0, len);
    }
  }
}

// Returns the index of the first entry for which past is true, or n if there is none. past must be
// false up to some entry and true from there on, or the narrowing goes wrong.
template <typename Past>
std::size_t BTree::partition(const PageRef& f, std::size_t n, Past past) {
  const std::uint8_t* node = f->data.data();
  pager_.open_part(f, 0, at_);
  // The units whose first entry is not past narrow the range: [lo, hi).
  std::size_t lo = 0, hi = n;
  // If units 1 and 2 begin with entries 6 and 15, and past is false for 6 but true for 15, the
  // range left is [7, 15); the answer is 15 when nothing in it is past.
  for (std::size_t u = 1; u < kUnits; ++u) {
    const std::size_t i = first_in_unit(u, at_, len_);
    if (i >= n) break;
    if (past(node + kHead + (u - 1) * len_)) {
      hi = i;
      break;
    }
    lo = i + 1;
  }
  while (lo < hi) {
    const std::size_t mid = (lo + hi) / 2;
    pager_.open_part(f, at_ + mid * len_, len_);
    if (past(entry(node, mid)))
      hi = mid;
    else
      lo = mid + 1;
  }
  return lo;
}

// memcmp compares unsigned bytes from the left, so keys must be encoded so that this order is the
// one wanted.
int BTree::compare(const std::uint8_t* a, const std::uint8_t* b) const { return std::memcmp(a, b, len_); }

// The child of an inner node that holds bound: the number of separators not
// above bound.
std::uint32_t BTree::child_for(const std::uint8_t* node, const std::uint8_t* bound,
                               std::size_t* index) const {
  // With separators 10, 20 and 30 and a bound of 20, lo ends at 2 and the child after separator 20
  // is taken. An equal bound goes right because a leaf split copies the right leaf's first entry
  // as separator.
  std::size_t n = count_of(node);
  std::size_t lo = 0, hi = n;
  const std::uint8_t* seps = node + kHead + 4;
  while (lo < hi) {
    std::size_t mid = (lo + hi) / 2;
    if (compare(seps + mid * (len_ + 4), bound) <= 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (index) *index = lo;
  return lo == 0 ? get32(node + kHead) : get32(seps + (lo - 1) * (len_ + 4) + len_);
}

// Walks from the root to the leaf where bound belongs. path, when given, gets each inner page with
// the child index taken, root first; insert_inner uses it up from the back.
std::uint32_t BTree::leaf_for(const std::uint8_t* bound,
                              std::vector<std::pair<std::uint32_t, std::size_t>>* path) {
  if (root_version_ != pager_.version()) {
    root_ = get32(pager_.read(1)->data.data() + 24);
    root_version_ = pager_.version();
  }
  std::uint32_t page = root_;
  for (int depth = 0; depth < 64; ++depth) {
    // A leaf is searched unit by unit by the caller; an inner node whole,
    // and kept in the cache before leaves and records.
    PageRef f = pager_.read_part(page, 0, kHead);
    const std::uint8_t* node = f->data.data();
    if (node[0] == kLeaf) return page;
    if (node[0] != kInner || count_of(node) > inner_capacity())
      fail(kInvalidKeyFile, pager_.name() + ": node malformed");
    pager_.open_part(f, 0, kPayload);
    pager_.prefer(f);
    std::size_t index = 0;
    std::uint32_t child = child_for(node, bound, &index);
    if (path) path->push_back({page, index});
    page = child;
  }
  // Child pages that form a circle would otherwise keep the walk going for ever.
  fail(kInvalidKeyFile, pager_.name() + ": tree too deep");
}

// Finds the lowest entry above bound, or equal to it when inclusive: among 10, 20 and 30, bound 20
// gives 20 when inclusive, else 30. out and pos are set only on true.
bool BTree::first(const std::uint8_t* bound, bool inclusive, Entry& out, Position* pos) {
  std::uint32_t page = leaf_for(bound, nullptr);
  for (int hops = 0; page != 0; ++hops) {
    PageRef f = pager_.read_part(page, 0, kHead);
    const std::uint8_t* node = f->data.data();
    std::size_t n = count_of(node);
    if (node[0] != kLeaf || n > leaf_capacity()) fail(kInvalidKeyFile, pager_.name() + ": leaf malformed");
    // The first entry past the bound.
    const std::size_t lo = partition(f, n, [&](const std::uint8_t* e) {
      const int c = compare(e, bound);
      return c > 0 || (c == 0 && inclusive);
    });
    if (lo < n) {
      pager_.open_part(f, at_ + lo * len_, len_);
      out.assign(entry(node, lo), entry(node, lo + 1));
      if (pos) *pos = {page, lo, pager_.version()};
      return true;
    }
    // The leaf may be empty, since erase does not merge leaves, or hold only entries before the
    // bound, so the search goes on to the right.
    page = get32(node + 4);
    if (hops > 1 << 24) fail(kInvalidKeyFile, pager_.name() + ": leaf chain loops");
  }
  return false;
}

// Here partition counts the entries that qualify, and the last of them is the result. Among 10, 20
// and 30, bound 20 gives count 2 and entry 20 when inclusive, else count 1 and entry 10.
bool BTree::last(const std::uint8_t* bound, bool inclusive, Entry& out, Position* pos) {
  std::uint32_t page = leaf_for(bound, nullptr);
  for (int hops = 0; page != 0; ++hops) {
    PageRef f = pager_.read_part(page, 0, kHead);
    const std::uint8_t* node = f->data.data();
    std::size_t n = count_of(node);
    if (node[0] != kLeaf || n > leaf_capacity()) fail(kInvalidKeyFile, pager_.name() + ": leaf malformed");
    // The number of entries below (or not above) the bound.
    const std::size_t lo = partition(f, n, [&](const std::uint8_t* e) {
      const int c = compare(e, bound);
      return c > 0 || (c == 0 && !inclusive);
    });
    if (lo > 0) {
      pager_.open_part(f, at_ + (lo - 1) * len_, len_);
      out.assign(entry(node, lo - 1), entry(node, lo));
      if (pos) *pos = {page, lo - 1, pager_.version()};
      return true;
    }
    page = get32(node + 8);
    if (hops > 1 << 24) fail(kInvalidKeyFile, pager_.name() + ": leaf chain loops");
  }
  return false;
}

// Moves to the neighbouring entry without a new descent. Returns 1 with out and at set, 0 at the
// end of the chain with at unchanged, and -1 when the position cannot be used: the pager's version
// has changed, or the index is outside the leaf.
int BTree::step(Position& at, bool forward, Entry& out) {
  if (at.version != pager_.version() || at.page == 0) return -1;
  std::uint32_t page = at.page;
  std::size_t index = at.index;
  for (std::uint64_t hops = 0; page != 0; ++hops) {
    PageRef f = pager_.read_part(page, 0, kHead);
    const std::uint8_t* node = f->data.data();
    std::size_t n = count_of(node);
    if (node[0] != kLeaf || n > leaf_capacity()) fail(kInvalidKeyFile, pager_.name() + ": leaf malformed");
    if (hops == 0 && index >= n) return -1;
    std::size_t want;
    if (forward) {
      // Only the starting leaf uses the old index; leaves reached after it are entered at their
      // near end, and empty ones are passed over.
      want = hops == 0 ? index + 1 : 0;
      if (want < n) {
        pager_.open_part(f, at_ + want * len_, len_);
        out.assign(entry(node, want), entry(node, want + 1));
        at = {page, want, pager_.version()};
        return 1;
      }
      page = get32(node + 4);
    } else {
      if (hops == 0 ? index > 0 : n > 0) {
        want = hops == 0 ? index - 1 : n - 1;
        pager_.open_part(f, at_ + want * len_, len_);
        out.assign(entry(node, want), entry(node, want + 1));
        at = {page, want, pager_.version()};
        return 1;
      }
      page = get32(node + 8);
    }
    if (hops > pager_.page_count()) fail(kInvalidKeyFile, pager_.name() + ": leaf chain loops");
  }
  return 0;
}

// Equal entries are not looked for, so e is added even if already present. The entry count on page
// 1 is not touched here.
void BTree::insert(const Entry& e) {
  std::vector<std::pair<std::uint32_t, std::size_t>> path;
  std::uint32_t page = leaf_for(e.data(), &path);
  PageRef f = pager_.write(page);
  std::uint8_t* node = f->data.data();
  std::size_t n = count_of(node);
  std::size_t at = 0;
  while (at < n && compare(entry(node, at), e.data()) < 0) ++at;
  if (n < leaf_capacity()) {
    std::memmove(entry(node, at + 1), entry(node, at), (n - at) * len_);
    std::memcpy(entry(node, at), e.data(), len_);
    put16(node + 2, static_cast<std::uint16_t>(n + 1));
    set_unit_firsts(node, n + 1, len_);
    return;
  }
  // Split: the upper half moves to a new leaf after this one.
  std::vector<std::uint8_t> all(entry(node, 0), entry(node, n));
  all.insert(all.begin() + static_cast<std::ptrdiff_t>(at * len_), e.begin(), e.end());
  std::uint32_t old_next = get32(node + 4);
  // Splitting the last leaf at its end (entries arriving in order) keeps the
  // left leaf full.
  std::size_t total = n + 1, left = (at == n && old_next == 0) ? n : total / 2;
  // With room for 4 entries, a full leaf makes total 5: an insert at the very end of the chain
  // splits it 4 and 1, others 2 and 3.
  PageRef r = pager_.append();
  std::uint8_t* right = r->data.data();
  right[0] = kLeaf;
  put16(right + 2, static_cast<std::uint16_t>(total - left));
  put32(right + 4, old_next);
  put32(right + 8, page);
  std::memcpy(entry(right, 0), all.data() + left * len_, (total - left) * len_);
  set_unit_firsts(right, total - left, len_);
  put16(node + 2, static_cast<std::uint16_t>(left));
  put32(node + 4, r->page);
  std::memcpy(entry(node, 0), all.data(), left * len_);
  std::memset(entry(node, left), 0, (n - left) * len_);
  set_unit_firsts(node, left, len_);
  // The leaf that followed must point back to the new one, or last and a backward step would miss
  // the new leaf.
  if (old_next != 0) {
    PageRef nx = pager_.write(old_next);
    put32(nx->data.data() + 8, r->page);
  }
  Entry sep(all.begin() + static_cast<std::ptrdiff_t>(left * len_),
            all.begin() + static_cast<std::ptrdiff_t>((left + 1) * len_));
  insert_inner(path, std::move(sep), r->page);
}

// Puts sep and the page to its right into the parent at the back of path, going on upward while
// parents are full. Once path is empty, the root itself was split; for a root that is a leaf, that
// is so from the start.
void BTree::insert_inner(std::vector<std::pair<std::uint32_t, std::size_t>>& path, Entry sep,
                         std::uint32_t right) {
  const std::size_t slot = len_ + 4;
  while (!path.empty()) {
    auto [page, index] = path.back();
    path.pop_back();
    PageRef f = pager_.write(page);
    std::uint8_t* node = f->data.data();
    std::size_t n = count_of(node);
    std::uint8_t* seps = node + kHead + 4;
    // The new separator goes at position index (after child index).
    std::vector<std::uint8_t> item(sep);
    std::uint8_t c[4];
    put32(c, right);
    item.insert(item.end(), c, c + 4);
    if (n < inner_capacity()) {
      std::memmove(seps + (index + 1) * slot, seps + index * slot, (n - index) * slot);
      std::memcpy(seps + index * slot, item.data(), slot);
      put16(node + 2, static_cast<std::uint16_t>(n + 1));
      return;
    }
    std::vector<std::uint8_t> all(seps, seps + n * slot);
    all.insert(all.begin() + static_cast<std::ptrdiff_t>(index * slot), item.begin(), item.end());
    std::size_t total = n + 1, left = total / 2;
    // Separator `left` moves up; its child becomes child 0 of the new node.
    PageRef r = pager_.append();
    // With room for 4 separators, total is 5 and left is 2: two stay, the third moves up and two
    // go to the new node. Unlike in a leaf split, the one moved up stays in neither half.
    std::uint8_t* rn = r->data.data();
    rn[0] = kInner;
    put16(rn + 2, static_cast<std::uint16_t>(total - left - 1));
    std::memcpy(rn + kHead, all.data() + left * slot + len_, 4);
    std::memcpy(rn + kHead + 4, all.data() + (left + 1) * slot, (total - left - 1) * slot);
    put16(node + 2, static_cast<std::uint16_t>(left));
    std::memcpy(seps, all.data(), left * slot);
    sep.assign(all.begin() + static_cast<std::ptrdiff_t>(left * slot),
               all.begin() + static_cast<std::ptrdiff_t>(left * slot + len_));
    right = r->page;
  }
  // The root split: a new root above both halves.
  KeyMeta m = read_key_meta(pager_);
  // The old root keeps its page and becomes child 0, so beyond the new node only the root number
  // on page 1 has to change.
  PageRef r = pager_.append();
  std::uint8_t* node = r->data.data();
  node[0] = kInner;
  put16(node + 2, 1);
  put32(node + kHead, m.root);
  std::memcpy(node + kHead + 4, sep.data(), len_);
  put32(node + kHead + 4 + len_, right);
  m.root = r->page;
  write_key_meta(pager_, m);
}

// Removes one entry equal to e, looking only in the leaf that leaf_for leads to; false when it is
// not there. Leaves are not merged, so one may stay in the chain with no entries.
bool BTree::erase(const Entry& e) {
  std::uint32_t page = leaf_for(e.data(), nullptr);
  PageRef f = pager_.read(page);
  std::size_t n = count_of(f->data.data());
  for (std::size_t i = 0; i < n; ++i) {
    if (compare(entry(f->data.data(), i), e.data()) != 0) continue;
    f = pager_.write(page);
    std::uint8_t* node = f->data.data();
    std::memmove(entry(node, i), entry(node, i + 1), (n - i - 1) * len_);
    std::memset(entry(node, n - 1), 0, len_);
    put16(node + 2, static_cast<std::uint16_t>(n - 1));
    set_unit_firsts(node, n - 1, len_);
    return true;
  }
  return false;
}

// Gives fn the entries in order until it returns false. The pointer leads into the page held here,
// so fn must copy what it keeps.
void BTree::scan(const std::function<bool(const std::uint8_t*)>& fn) {
  std::vector<std::uint8_t> low(len_, 0);
  std::uint32_t page = leaf_for(low.data(), nullptr);
  std::uint64_t hops = 0;
  while (page != 0) {
    PageRef f = pager_.read(page);
    const std::uint8_t* node = f->data.data();
    std::size_t n = count_of(node);
    if (node[0] != kLeaf || n > leaf_capacity()) fail(kInvalidKeyFile, pager_.name() + ": leaf malformed");
    for (std::size_t i = 0; i < n; ++i)
      if (!fn(entry(node, i))) return;
    page = get32(node + 4);
    if (++hops > pager_.page_count()) fail(kInvalidKeyFile, pager_.name() + ": leaf chain loops");
  }
}

// Builds a tree from entries already in order, reusing page root as the first leaf and appending
// the rest. Page 1 is not written here: the caller has to record the root returned.
std::uint32_t BTree::load(std::uint32_t root, const std::vector<std::uint8_t>& sorted) {
  const std::size_t count = sorted.size() / len_, leaf_cap = leaf_capacity(), inner_cap = inner_capacity();
  const std::size_t leaves = count == 0 ? 1 : (count + leaf_cap - 1) / leaf_cap;
  std::vector<std::pair<std::uint32_t, std::size_t>> level;  // (page, index of its first entry)
  PageRef prev;
  for (std::size_t l = 0; l < leaves; ++l) {
    PageRef f = l == 0 ? pager_.write(root) : pager_.append();
    std::uint8_t* node = f->data.data();
    std::fill(node, node + kPayload, 0);
    const std::size_t from = l * leaf_cap, n = std::min(leaf_cap, count - from);
    node[0] = kLeaf;
    put16(node + 2, static_cast<std::uint16_t>(n));
    put32(node + 8, prev ? prev->page : 0);
    if (n > 0) std::memcpy(entry(node, 0), sorted.data() + from * len_, n * len_);
    set_unit_firsts(node, n, len_);
    // The next link can only be set now, as this page's number was not known when the previous
    // leaf was filled.
    if (prev) put32(prev->data.data() + 4, f->page);
    level.push_back({f->page, from});
    prev = std::move(f);
  }
  prev.reset();
  while (level.size() > 1) {
    std::vector<std::pair<std::uint32_t, std::size_t>> up;
    // A node takes one child more than it has separators. With room for 3 separators, 9 children
    // give nodes of 4, 4 and 1; the last has a count of 0, and child_for then returns its child 0.
    for (std::size_t i = 0; i < level.size(); i += inner_cap + 1) {
      const std::size_t end = std::min(level.size(), i + inner_cap + 1);
      PageRef f = pager_.append();
      std::uint8_t* node = f->data.data();
      std::fill(node, node + kPayload, 0);
      node[0] = kInner;
      put16(node + 2, static_cast<std::uint16_t>(end - i - 1));
      put32(node + kHead, level[i].first);
      for (std::size_t j = i + 1; j < end; ++j) {
        std::uint8_t* sep = node + kHead + 4 + (j - i - 1) * (len_ + 4);
        std::memcpy(sep, sorted.data() + level[j].second * len_, len_);
        put32(sep + len_, level[j].first);
      }
      up.push_back({f->page, level[i].second});
    }
    level = std::move(up);
  }
  return level[0].first;
}

// Replaces whatever io held: preamble on page 0, leaves from page 2, inner nodes after them, page
// 1 last. sorted must already be in order; this is not checked. The digest is an XOR over the
// leaves and inner nodes, so the order in which threads add their part does not matter.
void write_key_file(IoFile& io, const Preamble& pre, const SecretKey& key, std::size_t len,
                    std::span<const std::uint8_t> sorted, KeyMeta meta) {
  auto page0 = encode_preamble(pre);
  if (!io.truncate(0) || !io.write(0, page0.data(), page0.size()))
    fail(kUnableToLogTransaction, with_reason("cannot write a key file"));
  std::size_t count = sorted.size() / len;
  std::size_t leaf_cap = BTree::leaf_capacity_for(len);
  std::size_t inner_cap = (kPayload - kHead - 4) / (len + 4);
  std::array<std::uint8_t, kPageSize> raw;
  std::uint64_t digest = 0;
  auto emit = [&](std::uint32_t page, const std::uint8_t* payload) {
    seal_page(key, pre.id, page, payload, raw.data());
    if (!io.write(std::uint64_t{page} * kPageSize, raw.data(), raw.size()))
      fail(kUnableToLogTransaction, with_reason("cannot write a key file"));
    if (page != 1) digest ^= page_digest(key, page, tag_of(raw.data()));
  };
  // Level 0: leaves, each followed by the next page, filled and sealed on
  // threads a chunk at a time, and each chunk written at once.
  std::vector<std::pair<std::uint32_t, std::size_t>> level;  // (page, index of its first entry)
  std::size_t leaves = count == 0 ? 1 : (count + leaf_cap - 1) / leaf_cap;
  // Page number and both links follow from the leaf's index alone, so threads can fill leaves in
  // any order.
  auto fill_leaf = [&](std::size_t l, std::uint8_t* node) {
    std::fill(node, node + kPayload, 0);
    std::size_t from = l * leaf_cap, n = std::min(leaf_cap, count - std::min(count, from));
    auto page = static_cast<std::uint32_t>(2 + l);
    node[0] = kLeaf;
    put16(node + 2, static_cast<std::uint16_t>(n));
    put32(node + 4, l + 1 < leaves ? page + 1 : 0);
    put32(node + 8, l > 0 ? page - 1 : 0);
    if (n > 0) std::memcpy(node + BTree::leaf_entries_at(len), sorted.data() + from * len, n * len);
    set_unit_firsts(node, n, len);
  };
  // Two chunks in turn: while the calling thread writes the one sealed last,
  // the other threads fill and seal the next. The writes go out in page
  // order from the calling thread alone.
  constexpr std::size_t kChunk = 2048;  // pages
  constexpr std::size_t kFewLeaves = 256;
  const std::size_t chunks = (leaves + kChunk - 1) / kChunk;
  std::array<std::vector<std::uint8_t>, 2> chunk;
  for (auto& c : chunk) c.resize(std::min(leaves, kChunk) * kPageSize);
  // One thread is left for the writing. The least is 1, since std::clamp below needs an upper
  // limit not under its lower one.
  const std::size_t sealers = std::max<std::size_t>(1, internal::most_threads() - 1);
  // There is one round more than chunks. 5000 leaves make 3 chunks and 4 rounds: round 0 only
  // seals, rounds 1 and 2 write one chunk and seal the next, and round 3 only writes the last 904
  // leaves.
  for (std::size_t c = 0; c <= chunks; ++c) {
    const std::size_t first = c * kChunk, m = c < chunks ? std::min(kChunk, leaves - first) : 0;
    const std::size_t parts = m == 0 ? 0 : std::clamp<std::size_t>(m / 64, 1, sealers);
    // Each sealer has a slot of its own, so no two threads write the same sum.
    std::vector<std::uint64_t> sums(parts, 0);
    std::vector<std::uint8_t>& into = chunk[c % 2];
    constexpr std::size_t kTake = 16;  // leaves
    std::atomic<std::size_t> taken{0};
    auto part = [&](std::size_t t) {
      if (t == 0) {
        if (c == 0) return;
        const std::size_t written = std::min(kChunk, leaves - (c - 1) * kChunk);
        const std::uint64_t at = std::uint64_t{2 + (c - 1) * kChunk} * kPageSize;
        if (!io.write(at, chunk[(c - 1) % 2].data(), written * kPageSize))
          fail(kUnableToLogTransaction, with_reason("cannot write a key file"));
        io.start_writeback(at, written * kPageSize);
        return;
      }
      // Each sealer takes the next few leaves as it gets through the last.
      std::array<std::uint8_t, kPayload> node;
      // fetch_add hands each run of 16 leaves to one sealer; a sealer that gets a start at or past
      // m is done.
      for (std::size_t from = taken.fetch_add(kTake); from < m; from = taken.fetch_add(kTake)) {
        for (std::size_t j = from; j < std::min(m, from + kTake); ++j) {
          auto page = static_cast<std::uint32_t>(2 + first + j);
          std::uint8_t* sealed = into.data() + j * kPageSize;
          fill_leaf(first + j, node.data());
          seal_page(key, pre.id, page, node.data(), sealed);
          sums[t - 1] ^= page_digest(key, page, tag_of(sealed));
        }
      }
    };
    // A small file (one made empty, say) is sealed and written on the
    // calling thread alone.
    if (leaves < kFewLeaves) {
      for (std::size_t t = 0; t <= parts; ++t) part(t);
    } else {
      internal::on_threads(parts + 1, part);
    }
    for (std::uint64_t v : sums) digest ^= v;
    for (std::size_t j = 0; j < m; ++j)
      level.push_back({static_cast<std::uint32_t>(2 + first + j), (first + j) * leaf_cap});
  }
  std::uint32_t next_page = static_cast<std::uint32_t>(2 + leaves);
  std::vector<std::uint8_t> node(kPayload);
  // Inner levels until one node is left.
  while (level.size() > 1) {
    std::vector<std::pair<std::uint32_t, std::size_t>> up;
    // Groups children as load does, and each separator is again the first entry under the child to
    // its right, as child_for expects.
    for (std::size_t i = 0; i < level.size(); i += inner_cap + 1) {
      std::size_t end = std::min(level.size(), i + inner_cap + 1);
      std::fill(node.begin(), node.end(), 0);
      node[0] = kInner;
      put16(node.data() + 2, static_cast<std::uint16_t>(end - i - 1));
      put32(node.data() + kHead, level[i].first);
      for (std::size_t j = i + 1; j < end; ++j) {
        std::uint8_t* s = node.data() + kHead + 4 + (j - i - 1) * (len + 4);
        std::memcpy(s, sorted.data() + level[j].second * len, len);
        put32(s + len, level[j].first);
      }
      std::uint32_t page = next_page++;
      emit(page, node.data());
      up.push_back({page, level[i].second});
    }
    level = std::move(up);
  }
  meta.root = level[0].first;
  meta.entries = count;
  std::vector<std::uint8_t> page1 = encode_key_meta(meta);
  store_digest(page1.data(), digest);  // sealed last, it holds the digest of the others
  emit(1, page1.data());
  // The function returns normally only after the sync has succeeded.
  if (!io.sync()) fail(kUnableToLogTransaction, with_reason("cannot sync a key file"));
}

}  // namespace store
