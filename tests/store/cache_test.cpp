// The cache of pages in front of the files: it keeps no more frames than its
// limit besides those held, never evicts or reuses a frame someone holds, and
// keeps a frame alive for its holder when the pager drops its pages.

#include <gtest/gtest.h>
#include <sodium.h>

#include <cstring>
#include <memory>
#include <vector>

#include "store/btree.h"
#include "store/io.h"
#include "store/pager.h"
#include "store/store.h"

namespace {

using namespace store;

constexpr std::size_t kLimit = 16;
constexpr std::uint32_t kLeaves = 100;  // pages 2..101

// A key file of 8-byte entries over kLeaves full leaves, in memory, opened by
// a pager of its own under a cache of kLimit frames.
class CacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GE(sodium_init(), 0);
    Preamble pre;
    std::memcpy(pre.magic.data(), "LDSKKEY1", 8);
    randombytes_buf(pre.salt.data(), pre.salt.size());
    randombytes_buf(pre.id.data(), pre.id.size());
    SecretKey key;
    randombytes_buf(key.data(), key.size());
    const std::size_t entries = kLeaves * BTree::leaf_capacity_for(8);
    std::vector<std::uint8_t> sorted(entries * 8);
    for (std::size_t i = 0; i < entries; ++i) put64(sorted.data() + i * 8, __builtin_bswap64(i));
    KeyMeta meta;
    meta.description = {1, 2, 3};
    write_key_file(*env_.open("K", true), pre, key, 8, sorted, meta);
    Pager::set_cache_limit(kLimit);
    pager_ = std::make_unique<Pager>("K", env_.open("K", false), pre, key, kInvalidKeyFile);
  }
  void TearDown() override {
    pager_.reset();
    Pager::set_cache_limit(kDefaultCacheFrames);
  }

  // Leaf page's head: its kind, count, next and previous leaf.
  static std::vector<std::uint8_t> head(const PageRef& f) {
    return std::vector<std::uint8_t>(f->data.begin(), f->data.begin() + 12);
  }
  PageRef leaf(std::uint32_t page) { return pager_->read_part(page, 0, 12); }

  MemEnv env_;
  std::unique_ptr<Pager> pager_;
};

TEST_F(CacheTest, HoldsNoMoreThanItsLimitBesidesTheFramesHeld) {
  for (std::uint32_t page = 2; page < 2 + kLeaves; ++page) {
    leaf(page);
    EXPECT_LE(Pager::cached_frames(), kLimit) << "page " << page;
  }
  // Held frames stay, unchanged, however many others pass through.
  std::vector<PageRef> held;
  std::vector<std::vector<std::uint8_t>> heads;
  for (std::uint32_t page = 2; page < 22; ++page) {
    held.push_back(leaf(page));
    heads.push_back(head(held.back()));
    EXPECT_EQ(held.back()->data[0], 1) << "page " << page;
    EXPECT_EQ(get32(held.back()->data.data() + 8), page == 2 ? 0 : page - 1);
  }
  for (int turn = 0; turn < 3; ++turn)
    for (std::uint32_t page = 22; page < 2 + kLeaves; ++page) {
      leaf(page);
      EXPECT_LE(Pager::cached_frames(), held.size() + 1);
    }
  for (std::size_t i = 0; i < held.size(); ++i) {
    const auto page = static_cast<std::uint32_t>(2 + i);
    EXPECT_EQ(held[i]->page, page);
    EXPECT_EQ(head(held[i]), heads[i]) << "page " << page;
    EXPECT_EQ(leaf(page).get(), held[i].get()) << "page " << page << " was read again";
  }
  held.clear();
  for (std::uint32_t page = 22; page < 2 + kLeaves; ++page) leaf(page);
  EXPECT_LE(Pager::cached_frames(), kLimit);
}

TEST_F(CacheTest, APageUsedBetweenRunsOfOthersStaysIn) {
  const Frame* first = leaf(2).get();
  for (std::uint32_t from = 3; from + 8 <= 2 + kLeaves; from += 8) {
    for (std::uint32_t page = from; page < from + 8; ++page) leaf(page);
    ASSERT_EQ(leaf(2).get(), first) << "evicted in the run from page " << from;
  }
}

TEST_F(CacheTest, AFrameHeldOutlivesADropOfEveryPage) {
  PageRef kept = leaf(5);
  const std::vector<std::uint8_t> before = head(kept);
  leaf(6);
  pager_->drop();
  EXPECT_EQ(Pager::cached_frames(), 0u);
  EXPECT_EQ(head(kept), before);
  PageRef again = leaf(5);
  EXPECT_NE(again.get(), kept.get());
  EXPECT_EQ(head(again), before);
  for (std::uint32_t page = 6; page < 2 + kLeaves; ++page) leaf(page);
  EXPECT_EQ(head(kept), before);  // not taken for another page
  kept.reset();
  pager_.reset();
  EXPECT_EQ(Pager::cached_frames(), 0u);
}

}  // namespace
