// Opening refused: damaged files, another owner identifier, a changed
// declaration, missing, stale and foreign key files, a second copy of the
// program.

#include <sodium.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <random>

#include "fixture.h"
#include "store/io.h"
#include "store/pager.h"
#include "tests/support/other_copy.h"

using namespace store;

namespace {

class Open : public StoreTest {
 protected:
  void make_members(int n) {
    ASSERT_TRUE(create(MBR)) << last();
    for (int i = 1; i <= n; ++i) {
      clear(MBR);
      MBR.NAME = "Member " + std::to_string(i);
      MBR.NUMBER = i;
      add(MBR);
    }
    ASSERT_STORE_OK();
    store::testing::reset();
  }
  // Reads every record of every key; the first failing code, or 0.
  static int read_all() {
    for (Key* k : {&MBR.BY_NAME, &MBR.BY_STATE, &MBR.BY_HS, &MBR.BY_NUMBER}) {
      set(*k);
      for (next(MBR); errorcode() == 0; next(MBR)) {
      }
      if (errorcode() != kRecordNotAvailable) return errorcode();
    }
    return 0;
  }
};

struct Damage {
  const char* file;
  std::size_t offset;
  int open_code;  // from open
  int read_code;  // from reading every key after a good open
};

TEST_F(Open, ChangedByteInEachRegionIsRefused) {
  // clang-format off
  const Damage cases[] = {
      {"MEMBERS.DAT",    0,                kInvalidDataFile,      0},  // magic
      {"MEMBERS.DAT",   33,                kInvalidDataFile,      0},  // salt
      {"MEMBERS.DAT",   70,                kInvalidDataFile,      0},  // key check value
      {"MEMBERS.DAT", 2000,                kInvalidDataFile,      0},  // preamble padding
      {"MEMBERS.DAT", 4090,                kInvalidDataFile,      0},  // preamble checksum
      {"MEMBERS.DAT", 4096 + 5,            kInvalidDataFile,      0},  // meta page
      {"MEMBERS.DAT", 4096 + 3950,         kInvalidDataFile,      0},  // meta nonce
      {"MEMBERS.DAT", 4096 + 4070,         kInvalidDataFile,      0},  // meta, a unit's tag
      {"MEMBERS.DAT", 4096 + 4090,         kInvalidDataFile,      0},  // meta, last tag
      {"MEMBERS.DAT", 2 * 4096 + 300,      kOk,                   kInvalidDataFile},  // records
      {"MEMBERS.DAT", 2 * 4096 + 3960,     kOk,                   kInvalidDataFile},  // records, nonce
      {"MEMBERS.DAT", 3 * 4096 + 3975,     kOk,                   kInvalidDataFile},  // records, first tag
      {"MEMBERS.DAT", 3 * 4096 + 4095,     kOk,                   kInvalidDataFile},  // records, last tag
      {"MEMBERS.K01",   10,                kKeyFileMustBeRebuilt, 0},  // preamble
      {"MEMBERS.K02", 4096 + 20,           kKeyFileMustBeRebuilt, 0},  // meta page
      {"MEMBERS.K03", 2 * 4096 + 40,       kOk,                   kInvalidKeyFile},   // a node
      {"MEMBERS.K04", 2 * 4096 + 3950,     kOk,                   kInvalidKeyFile},   // a node's nonce
      {"MEMBERS.K04", 2 * 4096 + 3970,     kOk,                   kInvalidKeyFile},   // a node's first tag
      // The tag of a unit that holds no entry yet: no read opens it, the
      // check does.
      {"MEMBERS.K04", 2 * 4096 + 4060,     kOk,                   kOk},
  };
  // clang-format on
  for (const Damage& d : cases) {
    SCOPED_TRACE(std::string(d.file) + " at " + std::to_string(d.offset));
    use_memory();
    make_members(60);
    auto* bytes = mem_.contents(d.file);
    ASSERT_NE(bytes, nullptr);
    ASSERT_LT(d.offset, bytes->size());
    (*bytes)[d.offset] ^= 0x20;
    bool opened = open(MBR);
    EXPECT_EQ(errorcode(), d.open_code) << last();
    EXPECT_EQ(opened, d.open_code == kOk);
    if (opened) {
      EXPECT_EQ(read_all(), d.read_code);
    }
    std::string report;
    EXPECT_FALSE(check_files(report));
    store::testing::reset();
    // A rebuild mends what lies only in key files.
    if (std::string(d.file) != "MEMBERS.DAT") {
      EXPECT_TRUE(build(MBR)) << last();
      EXPECT_EQ(read_all(), 0);
      store::testing::reset();
    }
    mem_ = MemEnv();
  }
}

// A page opens unit by unit: damage in one unit fails the records in it,
// every time they are read, and no other.
TEST_F(Open, ADamagedUnitFailsItsOwnRecordsOnly) {
  use_memory();
  make_members(60);
  // Member records take 221 bytes a slot, two to a 512-byte unit: slots 7
  // and 8 lie in unit 3 of page 2.
  (*mem_.contents("MEMBERS.DAT"))[2 * 4096 + 3 * 512 + 300] ^= 0x01;
  ASSERT_TRUE(open(MBR)) << last();
  struct Read {
    std::uint32_t pointer;
    int code;
  };
  // Record 9 first: the units before its own are read later, when wanted.
  for (const Read r : {Read{9, kOk}, Read{1, kOk}, Read{7, kInvalidDataFile}, Read{6, kOk},
                       Read{8, kInvalidDataFile}, Read{16, kOk}, Read{7, kInvalidDataFile}, Read{2, kOk}}) {
    SCOPED_TRACE("record " + std::to_string(r.pointer));
    get(MBR, r.pointer);
    EXPECT_EQ(errorcode(), r.code) << last();
    if (r.code == kOk) {
      EXPECT_EQ(MBR.NAME.trimmed(), "Member " + std::to_string(r.pointer));
    }
  }
  std::string report;
  EXPECT_FALSE(check_files(report));
}

// The bytes between the last unit and the nonce hold nothing but are
// authenticated with the last unit: a change there fails its record.
TEST_F(Open, DamageBetweenTheLastUnitAndTheNonceFailsTheLastUnit) {
  use_memory();
  make_members(20);
  // Slot 15, the last of page 2, lies in unit 7.
  (*mem_.contents("MEMBERS.DAT"))[2 * 4096 + 3840 + 50] ^= 0x01;
  ASSERT_TRUE(open(MBR)) << last();
  get(MBR, 14);
  EXPECT_EQ(errorcode(), kOk) << last();
  get(MBR, 15);
  EXPECT_EQ(errorcode(), kInvalidDataFile) << last();
  get(MBR, 16);
  EXPECT_EQ(errorcode(), kOk) << last();
}

// A file cut short by another program while this one has it open: a read of
// a page past the new end fails with the file's damaged code and names the
// file and the page, every time it is tried; the pages still there read as
// before.
TEST_F(Open, AFileCutShortWhileOpenFailsThePagesItLost) {
  make_members(300);  // 20 pages of records, and some leaves in each key file
  struct Cut {
    const char* file;
    int code;
  };
  for (const Cut c : {Cut{"MEMBERS.DAT", kInvalidDataFile}, Cut{"MEMBERS.K01", kInvalidKeyFile}}) {
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(open(MBR)) << last();
    get(MBR, 1);  // page 2 of the data file is read now, before the cut
    ASSERT_STORE_OK();
    std::filesystem::copy_file(c.file, "whole", std::filesystem::copy_options::overwrite_existing);
    std::filesystem::resize_file(c.file, 4 * 4096 + 1000);
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (c.code == kInvalidDataFile) {
        get(MBR, 290);  // page 21
      } else {
        set(MBR.BY_NAME);
        for (next(MBR); errorcode() == 0; next(MBR)) {
        }
      }
      EXPECT_EQ(errorcode(), c.code) << last();
      EXPECT_NE(store::testing::detail().find(std::string(c.file) + ": cannot read page"), std::string::npos)
          << last();
    }
    get(MBR, 2);  // page 2, read before the cut
    EXPECT_STORE_OK();
    EXPECT_EQ(MBR.NAME.trimmed(), "Member 2");
    get(MBR, 20);  // page 3, whole on the disk still
    EXPECT_STORE_OK();
    EXPECT_EQ(MBR.NAME.trimmed(), "Member 20");
    store::testing::reset();
    std::filesystem::rename("whole", c.file);
  }
  ASSERT_TRUE(open(MBR)) << last();
  EXPECT_EQ(read_all(), 0);
}

// Files of the earlier formats are told apart from damage and refused with
// the way to carry them over.
TEST_F(Open, FilesOfAnEarlierFormatAreRefusedWithAdvice) {
  for (std::uint32_t version : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE(version);
    use_memory();
    make_members(3);
    auto& page0 = *mem_.contents("MEMBERS.DAT");
    put32(page0.data() + 8, version);
    crypto_generichash(page0.data() + 4064, 32, page0.data(), 4064, nullptr, 0);
    EXPECT_FALSE(open(MBR));
    EXPECT_EQ(errorcode(), kInvalidDataFile);
    EXPECT_NE(last().find("written by an earlier version of the program: export the files with that version"),
              std::string::npos)
        << last();
    store::testing::reset();
    mem_ = MemEnv();
  }
}

TEST_F(Open, RandomDamageNeverCrashesOrMisreads) {
  use_memory();
  make_members(60);
  const MemEnv pristine = mem_;
  std::mt19937 rng(12345);
  const char* files[] = {"MEMBERS.DAT", "MEMBERS.K01", "MEMBERS.K02", "MEMBERS.K03", "MEMBERS.K04"};
  for (int round = 0; round < 150; ++round) {
    mem_ = pristine;
    std::string file = files[rng() % 5];
    auto* bytes = mem_.contents(file);
    ASSERT_NE(bytes, nullptr);
    if (round % 10 == 0) {
      bytes->resize(rng() % bytes->size());  // cut short
    } else {
      (*bytes)[rng() % bytes->size()] ^= static_cast<std::uint8_t>(1 + rng() % 255);
    }
    SCOPED_TRACE(file + " round " + std::to_string(round));
    if (open(MBR)) {
      // Whatever opens reads either the true records or a code.
      for (Key* k : {&MBR.BY_NAME, &MBR.BY_NUMBER}) {
        set(*k);
        for (next(MBR); errorcode() == 0; next(MBR)) {
          std::int32_t n = MBR.NUMBER;
          EXPECT_EQ(MBR.NAME.trimmed(), "Member " + std::to_string(n));
        }
        EXPECT_TRUE(errorcode() == kRecordNotAvailable || errorcode() == kInvalidDataFile ||
                    errorcode() == kInvalidKeyFile)
            << last();
      }
    } else {
      EXPECT_TRUE(errorcode() == kInvalidDataFile || errorcode() == kKeyFileMustBeRebuilt) << last();
    }
    store::testing::reset();
  }
}

TEST_F(Open, AnotherOwnerIdentifierDoesNotOpen) {
  make_members(3);
  EXPECT_FALSE(set_owner("SHORT"));
  EXPECT_FALSE(set_owner("TOOLONG"));
  ASSERT_TRUE(set_owner("OTHER1"));
  EXPECT_FALSE(open(MBR));
  EXPECT_EQ(errorcode(), kAccessDenied);
  EXPECT_EQ(error(), "ACCESS DENIED");
  ASSERT_TRUE(set_owner(kDefaultOwner));
  EXPECT_TRUE(open(MBR)) << last();
  // Nothing of the file's records is readable without the owner's key.
  std::ifstream in("MEMBERS.DAT", std::ios::binary);
  std::string raw((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(raw.find("Member 1"), std::string::npos);
}

TEST_F(Open, ChangedDeclarationIsRefused) {
  make_members(2);
  FileDecl longer = member_declaration();
  longer.record_length = 221;
  FileDecl plain = member_declaration();
  plain.attributes &= static_cast<std::uint8_t>(~kEnciphered);
  FileDecl fewer = member_declaration();
  fewer.keys.pop_back();
  FileDecl unique = member_declaration();
  unique.keys[0].attributes = kCaseInsensitive;
  FileDecl wider = member_declaration();
  wider.keys[2].fields = {10, 1, 3};
  struct Case {
    const FileDecl* decl;
    int code;
  } cases[] = {{&longer, kInvalidRecordDeclaration},
               {&plain, kInvalidRecordDeclaration},
               {&fewer, kInvalidRecordDeclaration},
               {&unique, kInvalidKeyDeclaration},
               {&wider, kInvalidKeyDeclaration}};
  for (const Case& c : cases) {
    File f(*c.decl);
    EXPECT_FALSE(open(f));
    EXPECT_EQ(errorcode(), c.code) << last();
  }
  EXPECT_TRUE(open(MBR)) << last();
}

TEST_F(Open, MissingStaleOrForeignKeyFileMustBeRebuilt) {
  make_members(50);
  std::filesystem::remove("MEMBERS.K02");
  EXPECT_FALSE(open(MBR));
  EXPECT_EQ(errorcode(), kKeyFileMustBeRebuilt);
  EXPECT_EQ(error(), "KEY FILE MUST BE REBUILT");
  ASSERT_TRUE(build(MBR)) << last();
  EXPECT_EQ(read_all(), 0);
  store::testing::reset();

  // Stale: a key file from before the last write.
  std::filesystem::copy_file("MEMBERS.K01", "old.K01");
  ASSERT_TRUE(open(MBR));
  clear(MBR);
  MBR.NUMBER = 51;
  add(MBR);
  ASSERT_STORE_OK();
  store::testing::reset();
  std::filesystem::copy_file("old.K01", "MEMBERS.K01", std::filesystem::copy_options::overwrite_existing);
  EXPECT_FALSE(open(MBR));
  EXPECT_EQ(errorcode(), kKeyFileMustBeRebuilt);

  // Foreign: the key file of another member file.
  ASSERT_TRUE(build(MBR));
  store::testing::reset();
  std::filesystem::create_directory("other");
  std::filesystem::current_path("other");
  make_members(1);
  std::filesystem::current_path("..");
  std::filesystem::copy_file("other/MEMBERS.K03", "MEMBERS.K03",
                             std::filesystem::copy_options::overwrite_existing);
  EXPECT_FALSE(open(MBR));
  EXPECT_EQ(errorcode(), kKeyFileMustBeRebuilt);
  ASSERT_TRUE(build(MBR));
  EXPECT_EQ(read_all(), 0);
  std::string report;
  EXPECT_NE((check_files(report), report).find("MEMBERS.DAT: sound, 51 records"), std::string::npos)
      << report;
}

TEST_F(Open, CheckFindsKeysThatDisagreeWithTheData) {
  use_memory();
  make_members(20);
  // Swap two whole key files' node pages: every page still opens, but the
  // entries no longer agree with the records.
  ASSERT_TRUE(open(MBR));
  MBR.NUMBER = 5;
  get(MBR, MBR.BY_NUMBER);
  auto k1 = *mem_.contents("MEMBERS.K01");
  MBR.NAME = "Zed";
  put(MBR);
  ASSERT_STORE_OK();
  store::testing::reset();
  // The old name key with a matching stamp: write the new meta page over it.
  auto& now = *mem_.contents("MEMBERS.K01");
  std::copy(k1.begin() + 2 * 4096, k1.begin() + 3 * 4096, now.begin() + 2 * 4096);
  std::string report;
  EXPECT_FALSE(check_files(report));
  EXPECT_NE(report.find("MEMBERS.K01"), std::string::npos) << report;
}

TEST_F(Open, SecondCopyIsRefusedAndWritesNothing) {
  make_members(5);
  OtherCopy other([] { return open(MBR); });
  ASSERT_TRUE(other.succeeded());
  auto size = std::filesystem::file_size("MEMBERS.DAT");
  auto stamp = std::filesystem::last_write_time("MEMBERS.DAT");
  EXPECT_FALSE(open(MBR));
  EXPECT_EQ(errorcode(), kAccessDenied);
  EXPECT_EQ(error(), "ACCESS DENIED");
  EXPECT_FALSE(build(MBR));
  EXPECT_EQ(errorcode(), kAccessDenied);
  EXPECT_FALSE(create(MBR));
  EXPECT_EQ(errorcode(), kAccessDenied);
  EXPECT_EQ(std::filesystem::file_size("MEMBERS.DAT"), size);
  EXPECT_EQ(std::filesystem::last_write_time("MEMBERS.DAT"), stamp);
  EXPECT_TRUE(other.let_go());
  EXPECT_TRUE(open(MBR)) << last();
}

// A copy that created its file, in an empty folder or over an old file,
// holds the new file against a second copy.
TEST_F(Open, ACopyThatCreatedItsFileHoldsIt) {
  for (bool over_old : {false, true}) {
    SCOPED_TRACE(over_old ? "over an old file" : "in an empty folder");
    store::testing::reset();
    std::filesystem::remove("MEMBERS.DAT");
    if (over_old) make_members(3);
    store::testing::reset();
    OtherCopy other([] { return create(MBR); });
    ASSERT_TRUE(other.succeeded());
    EXPECT_FALSE(open(MBR));
    EXPECT_EQ(errorcode(), kAccessDenied);
    EXPECT_TRUE(other.let_go());
    EXPECT_TRUE(open(MBR)) << last();
    close(MBR);
  }
}

// The seal of a page, unit by unit, as the file format states it:
// XChaCha20-Poly1305 under the page's nonce with its last byte exclusive-ored
// with the unit, and the file id, page number and unit (for unit 7 also the
// filler) as associated data. Pages sealed either way open the other way,
// and a changed byte of any unit, tag or the nonce fails.
TEST(PageSeal, UnitsAreSealedAsTheFormatSays) {
  ASSERT_GE(sodium_init(), 0);
  SecretKey key;
  randombytes_buf(key.data(), key.size());
  FileId id{};
  randombytes_buf(id.data(), id.size());
  const std::uint32_t page = 0x01020304;
  std::vector<std::uint8_t> payload(kPayload);
  randombytes_buf(payload.data(), payload.size());
  auto ad_of = [&](std::size_t u, const std::uint8_t* sealed) {
    std::vector<std::uint8_t> ad(id.begin(), id.end());
    for (int i = 0; i < 4; ++i) ad.push_back(static_cast<std::uint8_t>(page >> (8 * i)));
    ad.push_back(static_cast<std::uint8_t>(u));
    if (u == kUnits - 1) ad.insert(ad.end(), sealed + kFillerAt, sealed + kFillerAt + kFillerSize);
    return ad;
  };
  auto nonce_of = [](std::size_t u, const std::uint8_t* sealed) {
    std::array<std::uint8_t, kNonceSize> n;
    std::copy_n(sealed + kNonceAt, kNonceSize, n.begin());
    n[kNonceSize - 1] ^= static_cast<std::uint8_t>(u);
    return n;
  };

  std::vector<std::uint8_t> ours(kPageSize);
  seal_page(key, id, page, payload.data(), ours.data());
  for (std::size_t u = 0; u < kUnits; ++u) {
    std::vector<std::uint8_t> plain(unit_size(u));
    const auto ad = ad_of(u, ours.data());
    const auto n = nonce_of(u, ours.data());
    ASSERT_EQ(crypto_aead_xchacha20poly1305_ietf_decrypt_detached(
                  plain.data(), nullptr, ours.data() + u * kUnitSize, unit_size(u),
                  ours.data() + kTagsAt + u * kTagSize, ad.data(), ad.size(), n.data(), key.data()),
              0)
        << "unit " << u;
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), payload.begin() + static_cast<long>(u * kUnitSize)));
  }

  std::vector<std::uint8_t> theirs(kPageSize, 0);
  randombytes_buf(theirs.data() + kNonceAt, kNonceSize);
  for (std::size_t u = 0; u < kUnits; ++u) {
    const auto ad = ad_of(u, theirs.data());
    const auto n = nonce_of(u, theirs.data());
    crypto_aead_xchacha20poly1305_ietf_encrypt_detached(
        theirs.data() + u * kUnitSize, theirs.data() + kTagsAt + u * kTagSize, nullptr,
        payload.data() + u * kUnitSize, unit_size(u), ad.data(), ad.size(), nullptr, n.data(), key.data());
  }
  std::vector<std::uint8_t> opened(kPayload);
  ASSERT_TRUE(open_page(key, id, page, theirs.data(), opened.data()));
  EXPECT_EQ(opened, payload);
  std::vector<std::uint8_t> part = theirs;
  ASSERT_TRUE(open_units(key, id, page, part.data(), 0x81));
  EXPECT_TRUE(std::equal(part.begin(), part.begin() + kUnitSize, payload.begin()));

  for (const std::size_t at : {std::size_t{0}, 3 * kUnitSize + 17, kFillerAt + 3, kNonceAt, kNonceAt + 23,
                               kTagsAt + 5 * kTagSize, kPageSize - 1}) {
    std::vector<std::uint8_t> damaged = theirs;
    damaged[at] ^= 0x40;
    EXPECT_FALSE(open_page(key, id, page, damaged.data(), opened.data())) << "byte " << at;
  }
  EXPECT_FALSE(open_page(key, id, page + 1, theirs.data(), opened.data()));
}

}  // namespace
