// The operations of the record store over the pager, the key trees and the
// journal. The layout of a data file is in store/internal.h; building the key
// files is in store/build.cpp and the integrity check in store/check.cpp.

#include "store/store.h"

#include <sodium.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "store/btree.h"
#include "store/internal.h"
#include "store/journal.h"
#include "store/records.h"
#include "store/testing.h"
#include "store/threads.h"

namespace store {
namespace {

int g_code = 0;
std::string g_detail;
bool g_recovered = false;

}  // namespace

namespace internal {

std::vector<std::uint8_t> encode_data_meta(const DataMeta& m) {
  std::vector<std::uint8_t> p(kPayload, 0);
  put64(p.data(), m.stamp);
  put32(p.data() + 8, m.slots);
  put32(p.data() + 12, m.records);
  put32(p.data() + 16, m.free);
  put16(p.data() + 20, static_cast<std::uint16_t>(m.description.size()));
  std::memcpy(p.data() + 22, m.description.data(), m.description.size());
  return p;
}

DataMeta read_data_meta(Pager& p) {
  PageRef f = p.read(1);
  const std::uint8_t* d = f->data.data();
  DataMeta m;
  m.stamp = get64(d);
  m.slots = get32(d + 8);
  m.records = get32(d + 12);
  m.free = get32(d + 16);
  std::uint16_t n = get16(d + 20);
  if (n > kDigestAt - 22) fail(kInvalidDataFile, p.name() + ": meta page malformed");
  m.description.assign(d + 22, d + 22 + n);
  return m;
}

void write_data_meta(Pager& p, const DataMeta& m) {
  auto bytes = encode_data_meta(m);
  PageRef f = p.write(1);
  std::memcpy(f->data.data(), bytes.data(), kPayload);
}

// ---------------------------------------------------------------------------
// Record slots.

SlotLayout::SlotLayout(const FileDecl& d) : length(d.record_length + 1u) {
  // Slots in each of the first units and in the last (smaller) one; a record
  // lies in one unit when both are at least 1.
  const std::uint32_t in_last = kLastUnitSize / length;
  per_unit = in_last > 0 ? kUnitSize / length : 0;
  per_page = per_unit > 0 ? per_unit * (kUnits - 1) + in_last : kPayload / length;
}

std::size_t SlotLayout::offset(std::size_t i) const {
  if (per_unit == 0) return i * length;
  const std::size_t u = i / per_unit;
  return u < kUnits - 1 ? u * kUnitSize + (i - u * per_unit) * length
                        : (kUnits - 1) * kUnitSize + (i - per_unit * (kUnits - 1)) * length;
}

std::array<File*, 3> data_files() { return {&MBR, &COM, &JOI}; }

std::vector<Pager*> pagers(File& f) {
  std::vector<Pager*> out{f.state().data.get()};
  for (auto& k : f.state().keys) out.push_back(k.get());
  return out;
}

bool read_slot(File& f, std::uint32_t ptr, std::span<char> out) {
  FileState& s = f.state();
  if (ptr == 0) return false;
  // Slots past the last one in use lie in zeroed space: free, like deleted
  // ones; so the page count is the only bound to test.
  const Slot at = s.layout.slot_of(ptr);
  if (at.page >= s.data->page_count()) return false;
  PageRef pg = s.data->read_part(at.page, at.offset, s.layout.length);
  const std::uint8_t* b = pg->data.data() + at.offset;
  if (b[0] != 1) return false;
  std::memcpy(out.data(), b + 1, s.layout.length - 1u);
  return true;
}

bool read_slot(File& f, std::uint32_t ptr, std::vector<char>& out) {
  out.resize(f.decl().record_length);
  return read_slot(f, ptr, std::span<char>(out));
}

// ---------------------------------------------------------------------------
// Key images.

std::int64_t decimal_limit(int digits) {
  std::int64_t l = 1;
  for (int i = 0; i < digits; ++i) l *= 10;
  return l - 1;
}

// Writes the sortable image of key k of a record to out (key length bytes).
void image_to(const FileDecl& d, std::size_t k, std::span<const char> rec, std::uint8_t* out) {
  const KeyDecl& key = d.keys[k];
  for (int fn : key.fields) {
    const FieldDecl& fd = d.fields[static_cast<std::size_t>(fn - 1)];
    auto bytes = rec.subspan(fd.offset, fd.length);
    switch (fd.type) {
      case kStringType:
        if (key.attributes & kCaseInsensitive) {
          for (char c : bytes) *out++ = key_case(static_cast<std::uint8_t>(c));
        } else {
          std::memcpy(out, bytes.data(), bytes.size());
          out += bytes.size();
        }
        break;
      case kLongType: {
        std::uint32_t u = 0;
        for (std::size_t i = 0; i < 4; ++i)
          u |= std::uint32_t{static_cast<std::uint8_t>(bytes[i])} << (8 * i);
        u ^= 0x80000000u;
        for (int i = 3; i >= 0; --i) *out++ = static_cast<std::uint8_t>(u >> (8 * i));
        break;
      }
      case kDecimalType: {
        std::int64_t v = packed::decode(bytes, fd.digits) + decimal_limit(fd.digits);
        for (int i = fd.length - 1; i >= 0; --i) *out++ = static_cast<std::uint8_t>(v >> (8 * i));
        break;
      }
    }
  }
}

Entry image(const FileDecl& d, std::size_t k, std::span<const char> rec) {
  Entry out;
  out.reserve(d.key_length(k) + 4);  // room for the pointer that usually follows
  out.resize(d.key_length(k));
  image_to(d, k, rec, out.data());
  return out;
}

Entry with_pointer(Entry e, std::uint32_t ptr) {
  e.resize(e.size() + 4);
  put_pointer(e.data() + e.size() - 4, ptr);
  return e;
}

std::uint32_t pointer_of(const Entry& e) {
  std::size_t n = e.size();
  return (std::uint32_t{e[n - 4]} << 24) | (std::uint32_t{e[n - 3]} << 16) | (std::uint32_t{e[n - 2]} << 8) |
         e[n - 1];
}

// A tree kept over a pager now at the same place as its own would be made
// the same: only trees over other places are made again.
BTree& make_trees(File& f, std::size_t k) {
  FileState& s = f.state();
  s.trees.clear();
  for (std::size_t i = 0; i < s.keys.size(); ++i)
    s.trees.emplace_back(*s.keys[i], f.decl().key_length(i) + 4);
  return s.trees[k];
}

// Writes name~ and puts it in place of name.
void write_whole(const std::string& name, const std::function<void(IoFile&)>& w) {
  std::string tmp = name + "~";
  auto io = env().open(tmp, true);
  if (!io) fail(kAccessDenied, "cannot create " + tmp);
  w(*io);
  if (!io->sync()) fail(kUnableToLogTransaction, with_reason("cannot sync " + tmp));
  io.reset();
  if (!env().rename(tmp, name)) fail(kAccessDenied, "cannot rename " + tmp);
}

Preamble key_preamble(const Preamble& data) {
  Preamble p = data;
  std::memcpy(p.magic.data(), kKeyMagic, 8);
  randombytes_buf(p.id.data(), p.id.size());
  return p;
}

}  // namespace internal

using namespace internal;

namespace {

// ---------------------------------------------------------------------------
// One copy of the program at a time: the folder of the files is locked before
// anything in it is opened, created or undone, and stays locked for the rest
// of the run. The lock is the folder's own, on the disk whatever environment
// holds the files, so that no file needs to exist or be made for it.

void claim_folder() {
  set_io_reason(0);
  if (posix_env().lock(".")) return;
  std::string reason = io_reason();
  if (reason == std::strerror(EWOULDBLOCK))
    fail(kAccessDenied, "the files of this folder are in use by another copy of the program");
  fail(kAccessDenied, "the folder cannot be locked: " + reason);
}

// Before anything is read: undo what an interrupted run left behind.
void recover_once() {
  claim_folder();
  if (g_recovered) return;
  if (Journal::get().active()) return;
  Journal::recover(kTransactionLog);
  Journal::recover(kSingleLog);
  Journal::get().settle();
  g_recovered = true;
}

// Another record than `except` holds this image in key k.
bool image_taken(File& f, std::size_t k, const Entry& img, std::uint32_t except) {
  BTree& t = tree(f, k);
  Entry probe = with_pointer(img, 0), found;
  bool inclusive = true;
  while (t.first(probe.data(), inclusive, found)) {
    if (!std::equal(img.begin(), img.end(), found.begin())) return false;
    if (pointer_of(found) != except) return true;
    probe = found;
    inclusive = false;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Running operations: errors to codes.

template <typename F>
bool run(F&& body) {
  try {
    body();
    internal::set_result(kOk);
    return true;
  } catch (const StoreError& e) {
    internal::set_result(e.code, e.detail);
    return false;
  }
}

void need_open(const File& f) {
  if (!f.state().open) fail(kFileNotOpen, f.decl().file_name + " is not open");
}

// A write: inside the program's transaction, or as a transaction of its own.
// `check` runs first and may refuse (40) before anything changes.
template <typename F>
bool write_op(File& f, F&& body) {
  Journal& j = Journal::get();
  try {
    need_open(f);
    bool single = !j.active();
    if (j.failed()) fail(kUnableToLogTransaction, "the transaction failed; roll it back");
    if (single) j.begin(kSingleLog, false);
    try {
      body();
      if (single) j.commit();
    } catch (const StoreError& e) {
      if (single) {
        if (j.active()) j.rollback();
      } else if (e.code != kDuplicateKey && e.code != kRecordNotAvailable) {
        j.set_failed();
      }
      throw;
    }
    internal::set_result(kOk);
    return true;
  } catch (const StoreError& e) {
    internal::set_result(e.code, e.detail);
    return false;
  }
}

void bump_stamp(File& f, DataMeta& m) {
  ++m.stamp;
  write_data_meta(*f.state().data, m);
  for (auto& kp : f.state().keys) {
    KeyMeta km = read_key_meta(*kp);
    km.stamp = m.stamp;
    write_key_meta(*kp, km);
  }
}

void adjust_key_count(Pager& kp, std::int64_t delta) {
  KeyMeta km = read_key_meta(kp);
  km.entries = static_cast<std::uint64_t>(static_cast<std::int64_t>(km.entries) + delta);
  write_key_meta(kp, km);
}

// ---------------------------------------------------------------------------
// Opening.

std::unique_ptr<Pager> open_pager(const std::string& name, const char* magic, int damaged, int foreign,
                                  int missing) {
  if (!env().exists(name)) fail(missing, name + " not found");
  auto io = env().open(name, false);
  if (!io) fail(kAccessDenied, with_reason(name + " cannot be opened"));
  std::array<std::uint8_t, kPageSize> page0;
  Preamble pre;
  std::uint32_t version = 0;
  bool whole = io->size() >= 2 * kPageSize && io->read(0, page0.data(), page0.size()) &&
               decode_preamble(page0.data(), pre, &version);
  if (!whole && version >= kEarliestVersion && version < kFormatVersion &&
      std::memcmp(page0.data(), magic, 8) == 0)
    fail(damaged, name +
                      " was written by an earlier version of the program: export the files with that version "
                      "(lawdesk --export DIR), then import them into an empty folder with this one (lawdesk "
                      "--import DIR)");
  if (!whole || std::memcmp(pre.magic.data(), magic, 8) != 0)
    fail(damaged, name + ": header damaged or not a file of this program");
  const SecretKey& key = derive_key(pre.salt, pre.kdf);
  auto check = key_check(key);
  if (sodium_memcmp(check.data(), pre.check.data(), 32) != 0)
    fail(foreign, name + " was written under another owner identifier");
  auto pager = std::make_unique<Pager>(name, std::move(io), pre, key, damaged);
  // One of the files every log of the run names.
  Journal::get().attach(*pager);
  return pager;
}

void compare_description(const FileDecl& d, const std::vector<std::uint8_t>& stored) {
  auto declared = d.description();
  if (stored.size() < 39) fail(kInvalidDataFile, d.file_name + ": description malformed");
  constexpr std::uint8_t kChecked = kEnciphered | kOwnerPresent | kReuseDeleted;
  std::uint16_t reclen = get16(stored.data() + 1), nfields = get16(stored.data() + 3),
                nkeys = get16(stored.data() + 5);
  if ((stored[0] & kChecked) != (d.attributes & kChecked) || reclen != d.record_length ||
      nkeys != d.keys.size())
    fail(kInvalidRecordDeclaration, d.file_name + ": stored description differs from the declaration");
  std::size_t at = 39 + std::size_t{nfields} * 27;
  for (std::size_t k = 0; k < d.keys.size(); ++k) {
    if (at + 20 > stored.size()) fail(kInvalidDataFile, d.file_name + ": description malformed");
    std::size_t comps = stored[at];
    std::uint8_t attr = stored[at + 17];
    std::uint16_t len = get16(stored.data() + at + 18);
    if (attr != d.keys[k].attributes || len != d.key_length(k))
      fail(kInvalidKeyDeclaration, d.file_name + ": key " + d.keys[k].name + " differs from the declaration");
    at += 20 + comps * 6;
  }
}

void open_data(File& f) {
  FileState& s = f.state();
  const FileDecl& d = f.decl();
  s.data = open_pager(d.file_name, kDataMagic, kInvalidDataFile, kAccessDenied, kFileNotFound);
  DataMeta m = read_data_meta(*s.data);
  compare_description(d, m.description);
}

void open_keys(File& f) {
  FileState& s = f.state();
  const FileDecl& d = f.decl();
  DataMeta m = read_data_meta(*s.data);
  s.keys.clear();
  for (std::size_t k = 0; k < d.keys.size(); ++k) {
    std::string name = d.key_file_name(k);
    try {
      auto kp =
          open_pager(name, kKeyMagic, kKeyFileMustBeRebuilt, kKeyFileMustBeRebuilt, kKeyFileMustBeRebuilt);
      KeyMeta km = read_key_meta(*kp);
      if (km.data_id != s.data->preamble().id)
        fail(kKeyFileMustBeRebuilt, name + " belongs to another data file");
      if (km.stamp != m.stamp) fail(kKeyFileMustBeRebuilt, name + " is out of date");
      if (km.description != d.key_description(k)) fail(kKeyFileMustBeRebuilt, name + " holds another key");
      // A damaged page met later is an invalid key file.
      kp->set_damaged_code(kInvalidKeyFile);
      s.keys.push_back(std::move(kp));
    } catch (const StoreError& e) {
      s.keys.clear();
      fail(kKeyFileMustBeRebuilt, e.detail);
    }
  }
}

void reset_sequence(FileState& s) {
  s.at = Position{};
  s.key = -1;
  s.current = 0;
  s.lo.clear();
  s.hi.clear();
  s.hi_is_lo = false;
}

// Brings the files up to date with the writes of the run, when no
// transaction is open.
void settle_files() {
  if (Journal::get().active()) return;
  try {
    Journal::get().checkpoint();
  } catch (const StoreError&) {
    // The log stays; the next start brings the files up to date.
  }
}

void close_state(File& f) {
  FileState& s = f.state();
  // Before one closes (at the end of the program, or before an open).
  if (s.open) settle_files();
  s.keys.clear();
  s.data.reset();
  s.open = false;
  reset_sequence(s);
}

// Starts an open, create or build: closes what is open, locks the folder,
// undoes any leftover log.
void prepare(File& f) {
  if (Journal::get().active()) fail(kLogoutAlreadyActive, "a transaction is active");
  close_state(f);
  recover_once();
}

}  // namespace

namespace internal {
void set_result(int code, std::string detail) {
  g_code = code;
  if (code == kOk) {
    g_detail.clear();
  } else {
    g_detail = std::move(detail);
  }
}
const std::string& detail() { return g_detail; }
void claim() { claim_folder(); }
}  // namespace internal

std::string_view message(int code) {
  switch (code) {
    case kOk:
      return "";
    case kFileNotFound:
      return "FILE NOT FOUND";
    case kPathNotFound:
      return "PATH NOT FOUND";
    case kTooManyOpenFiles:
      return "TOO MANY OPEN FILES";
    case kAccessDenied:
      return "ACCESS DENIED";
    case kRecordNotAvailable:
      return "RECORD NOT AVAILABLE";
    case kRecordNotFound:
      return "RECORD NOT FOUND";
    case kInvalidDataFile:
      return "INVALID DATA FILE";
    case kFileNotOpen:
      return "FILE NOT OPEN";
    case kInvalidKeyFile:
      return "INVALID KEY FILE";
    case kDuplicateKey:
      return "CREATES DUPLICATE KEY";
    case kInvalidKeyDeclaration:
      return "INVALID KEY DECLARATION";
    case kKeyFileMustBeRebuilt:
      return "KEY FILE MUST BE REBUILT";
    case kInvalidRecordDeclaration:
      return "INVALID RECORD DECLARATION";
    case kUnableToLogTransaction:
      return "UNABLE TO LOG TRANSACTION";
    case kLogoutAlreadyActive:
      return "LOGOUT ALREADY ACTIVE";
    case kUnableToRollback:
      return "UNABLE TO ROLLBACK TRANSACTION";
    default:
      return "UNKNOWN ERROR";
  }
}

int errorcode() { return g_code; }
std::string_view error() { return message(g_code); }
std::string_view detail() { return g_detail; }

bool ok() { return g_code == kOk; }
bool end_of_data() { return g_code == kRecordNotAvailable || g_code == kRecordNotFound; }
bool fault() { return !ok() && !end_of_data(); }

bool report_fault(void (*tell)(std::string_view message, std::string_view reason)) {
  if (!fault()) return false;
  const std::string reason = g_detail;  // tell may run the store again
  tell(error(), reason);
  return true;
}

File::File(FileDecl decl)
    : decl_(std::move(decl)), buffer_(decl_.record_length, ' '), state_(std::make_unique<FileState>()) {
  state_->layout = SlotLayout(decl_);
}

File::~File() { close_state(*this); }

std::string name(const File& f) { return f.decl().file_name; }

bool open(File& f) {
  return run([&] {
    prepare(f);
    try {
      open_data(f);
      open_keys(f);
    } catch (...) {
      f.state().keys.clear();
      f.state().data.reset();
      throw;
    }
    f.state().open = true;
  });
}

bool create(File& f) {
  return run([&] {
    prepare(f);
    try {
      const FileDecl& d = f.decl();
      Preamble pre;
      std::memcpy(pre.magic.data(), kDataMagic, 8);
      pre.kdf = current_kdf();
      randombytes_buf(pre.salt.data(), pre.salt.size());
      randombytes_buf(pre.id.data(), pre.id.size());
      const SecretKey& key = derive_key(pre.salt, pre.kdf);
      pre.check = key_check(key);
      DataMeta m;
      m.description = d.description();
      write_whole(d.file_name, [&](IoFile& io) {
        auto page0 = encode_preamble(pre);
        std::array<std::uint8_t, kPageSize> raw;
        seal_page(key, pre.id, 1, encode_data_meta(m).data(), raw.data());
        if (!io.truncate(0) || !io.write(0, page0.data(), page0.size()) ||
            !io.write(kPageSize, raw.data(), raw.size()))
          fail(kAccessDenied, "cannot write " + d.file_name);
      });
      for (std::size_t k = 0; k < d.keys.size(); ++k) {
        Preamble kp = key_preamble(pre);
        KeyMeta km;
        km.data_id = pre.id;
        km.stamp = m.stamp;
        km.description = d.key_description(k);
        write_whole(d.key_file_name(k),
                    [&](IoFile& io) { write_key_file(io, kp, key, d.key_length(k) + 4, {}, km); });
      }
      if (!env().sync_dir()) fail(kAccessDenied, "cannot sync the directory");
      open_data(f);
      open_keys(f);
    } catch (...) {
      close_state(f);
      throw;
    }
    f.state().open = true;
  });
}

bool build(File& f) {
  return run([&] {
    prepare(f);
    try {
      open_data(f);
      DataMeta m = read_data_meta(*f.state().data);
      for (std::size_t k = 0; k < f.decl().keys.size(); ++k) build_one(f, k, m);
      if (!env().sync_dir()) fail(kAccessDenied, "cannot sync the directory");
      open_keys(f);
    } catch (...) {
      close_state(f);
      throw;
    }
    f.state().open = true;
  });
}

bool writable(File& f) {
  return run([&] {
    need_open(f);
    for (Pager* p : pagers(f)) {
      set_io_reason(0);
      if (!p->io().writable()) fail(kAccessDenied, with_reason(p->name() + " cannot be written"));
    }
  });
}

void close(File& f) {
  run([&] {
    if (Journal::get().active() && f.state().open) fail(kLogoutAlreadyActive, "a transaction is active");
    close_state(f);
  });
}

// ---------------------------------------------------------------------------
// Reading in key order.

namespace {

Entry low_bound(std::size_t len) { return Entry(len, 0x00); }
Entry high_bound(std::size_t len) { return Entry(len, 0xFF); }

void at_start(File& f) {
  FileState& s = f.state();
  std::size_t len = f.decl().key_length(static_cast<std::size_t>(s.key)) + 4;
  s.lo = low_bound(len);
  s.lo_inclusive = true;
  s.hi = low_bound(len);
  s.hi_is_lo = false;
  s.hi_inclusive = false;
  s.at = Position{};
}

void at_end(File& f) {
  FileState& s = f.state();
  std::size_t len = f.decl().key_length(static_cast<std::size_t>(s.key)) + 4;
  s.lo = high_bound(len);
  s.lo_inclusive = false;
  s.hi = high_bound(len);
  s.hi_is_lo = false;
  s.hi_inclusive = true;
  s.at = Position{};
}

void at_entry(FileState& s, const Entry& e) {
  s.lo = e;
  s.hi_is_lo = true;
  s.lo_inclusive = s.hi_inclusive = false;
  s.at = Position{};
}

void need_sequence(const File& f) {
  need_open(f);
  if (f.state().key < 0) fail(kRecordNotAvailable, "no key order set");
}

// Reads the record of entry e, found at `at`, and makes it the place of the
// reading sequence; e is left with other bytes.
void read_entry(File& f, Entry& e, const Position& at) {
  FileState& s = f.state();
  const std::uint32_t ptr = pointer_of(e);
  if (!read_slot(f, ptr, f.record())) fail(kInvalidKeyFile, "key entry names a missing record");
  s.current = ptr;
  s.lo.swap(e);
  s.hi_is_lo = true;
  s.lo_inclusive = s.hi_inclusive = false;
  s.at = at;
}

// The next entry forward or backward from the reading sequence: by a step
// from where the last read was when that still holds, else by a search.
bool find_next(File& f, bool forward, Entry& e, Position& at) {
  FileState& s = f.state();
  BTree& t = tree(f, static_cast<std::size_t>(s.key));
  at = s.at;
  if (at.page != 0) {
    int r = t.step(at, forward, e);
    if (r >= 0) return r == 1;
  }
  return forward ? t.first(s.lo.data(), s.lo_inclusive, e, &at)
                 : t.last(s.high().data(), s.hi_inclusive, e, &at);
}

}  // namespace

void set(Key& key) {
  run([&] {
    File& f = key.file();
    need_open(f);
    f.state().key = key.index();
    at_end(f);
    // next gives the first, previous the last.
    at_start(f);
    f.state().hi = high_bound(f.state().lo.size());
    f.state().hi_is_lo = false;
    f.state().hi_inclusive = true;
  });
}

void set(Key& key, Key& value, std::uint32_t ptr) {
  run([&] {
    File& f = key.file();
    need_open(f);
    FileState& s = f.state();
    const FileDecl& d = f.decl();
    s.key = key.index();
    // The image of the value's key and the pointer, or of the sequence's own
    // key when the two differ in length, written where the bounds keep it.
    auto k = static_cast<std::size_t>(value.index());
    const std::size_t len = d.key_length(static_cast<std::size_t>(s.key));
    if (d.key_length(k) != len) k = static_cast<std::size_t>(s.key);
    s.lo.resize(len + 4);
    image_to(d, k, f.record(), s.lo.data());
    put_pointer(s.lo.data() + len, ptr);
    s.hi_is_lo = true;
    s.lo_inclusive = s.hi_inclusive = true;
    s.at = Position{};
  });
}

namespace {
// One read in key order, forwards or backwards; at the end of the sequence
// the file has no current record and the position stays at that end.
void step(File& f, bool forward) {
  // The end of the sequence is an answer, not a fault: it is given without
  // an exception, which would cost more than the read.
  bool ended = false;
  run([&] {
    need_sequence(f);
    FileState& s = f.state();
    Entry& e = s.scratch;
    Position at;
    if (!find_next(f, forward, e, at)) {
      s.current = 0;
      if (forward) {
        at_end(f);
      } else {
        at_start(f);
      }
      ended = true;
      return;
    }
    read_entry(f, e, at);
  });
  if (ended) internal::set_result(kRecordNotAvailable, forward ? "no record follows" : "no record precedes");
}

// Whether no record follows (forward) or precedes the reading sequence; the
// result of the read before stays. A read that fails is no end: false, with
// its code and message, so that the read that follows fails the same.
bool at_end_of_sequence(const File& cf, bool forward) {
  File& f = const_cast<File&>(cf);
  FileState& s = f.state();
  if (!s.open || s.key < 0) return true;
  try {
    Entry e;
    Position at;
    return !find_next(f, forward, e, at);
  } catch (const StoreError& e) {
    internal::set_result(e.code, e.detail);
    return false;
  }
}
}  // namespace

void next(File& f) { step(f, true); }

void previous(File& f) { step(f, false); }

bool eof(const File& cf) { return at_end_of_sequence(cf, true); }

bool bof(const File& cf) { return at_end_of_sequence(cf, false); }

void skip(File& f, int n) {
  run([&] {
    need_sequence(f);
    FileState& s = f.state();
    BTree& t = tree(f, static_cast<std::size_t>(s.key));
    Entry e;
    for (; n > 0; --n) {
      if (!t.first(s.lo.data(), s.lo_inclusive, e)) {
        at_end(f);
        return;
      }
      at_entry(s, e);
    }
    for (; n < 0; ++n) {
      if (!t.last(s.high().data(), s.hi_inclusive, e)) {
        at_start(f);
        return;
      }
      at_entry(s, e);
    }
  });
}

void get(File& f, Key& key) {
  run([&] {
    need_open(f);
    Entry img = image(f.decl(), static_cast<std::size_t>(key.index()), f.record());
    Entry probe = with_pointer(img, 0), e;
    if (!tree(f, static_cast<std::size_t>(key.index())).first(probe.data(), true, e) ||
        !std::equal(img.begin(), img.end(), e.begin())) {
      f.state().current = 0;
      fail(kRecordNotFound, "no record with that key value");
    }
    // A slot read fails before it writes anything: straight into the record.
    if (!read_slot(f, pointer_of(e), f.record())) fail(kInvalidKeyFile, "key entry names a missing record");
    f.state().current = pointer_of(e);
  });
}

void get(File& f, std::uint32_t ptr) {
  run([&] {
    need_open(f);
    if (ptr == 0) {
      f.state().current = 0;
      return;
    }
    if (!read_slot(f, ptr, f.record())) {
      f.state().current = 0;
      fail(kRecordNotFound, "no record at pointer " + std::to_string(ptr));
    }
    f.state().current = ptr;
  });
}

std::uint32_t pointer(const File& f) { return f.state().open ? f.state().current : 0; }

// ---------------------------------------------------------------------------
// Writing.

void add(File& f) {
  write_op(f, [&] {
    const FileDecl& d = f.decl();
    FileState& s = f.state();
    std::vector<Entry> imgs;
    for (std::size_t k = 0; k < d.keys.size() && !s.bulk; ++k) {
      imgs.push_back(image(d, k, f.record()));
      if (!d.keys[k].duplicates() && image_taken(f, k, imgs[k], 0))
        fail(kDuplicateKey, d.keys[k].name + " would hold the value twice");
    }
    DataMeta m = read_data_meta(*s.data);
    std::uint32_t ptr;
    Slot at{};
    if (m.free != 0) {
      ptr = m.free;
      if (ptr > m.slots) fail(kInvalidDataFile, "free list damaged");
      at = s.layout.slot_of(ptr);
      PageRef pg = s.data->read(at.page);
      if (pg->data[at.offset] != 0) fail(kInvalidDataFile, "free list damaged");
      m.free = get32(pg->data.data() + at.offset + 1);
    } else {
      ptr = m.slots + 1;
      m.slots = ptr;
      at = s.layout.slot_of(ptr);
      while (at.page >= s.data->page_count()) s.data->append();
    }
    PageRef pg = s.data->write(at.page);
    pg->data[at.offset] = 1;
    std::memcpy(pg->data.data() + at.offset + 1, f.record().data(), d.record_length);
    ++m.records;
    if (s.bulk) {
      s.bulk_added.push_back(ptr);
      write_data_meta(*s.data, m);  // the key files' stamps follow at end_bulk
    } else {
      for (std::size_t k = 0; k < d.keys.size(); ++k) {
        tree(f, k).insert(with_pointer(imgs[k], ptr));
        adjust_key_count(*s.keys[k], 1);
      }
      bump_stamp(f, m);
    }
    s.current = ptr;
  });
}

void begin_bulk(File& f) {
  run([&] {
    need_open(f);
    if (!Journal::get().active() || !Journal::get().user())
      fail(kUnableToLogTransaction, "bulk adding needs a transaction");
    f.state().bulk = true;
    f.state().bulk_added.clear();
  });
}

namespace {

// The entries of key k for the records added in bulk, sorted (end to end):
// the records read one at a time, the order of the entries sorted, and the
// entries put in that order in place.
std::vector<std::uint8_t> bulk_entries(File& f, std::size_t k, const std::vector<std::uint32_t>& ptrs) {
  const FileDecl& d = f.decl();
  const std::size_t klen = d.key_length(k), len = klen + 4;
  std::vector<std::uint8_t> flat(ptrs.size() * len);
  std::vector<char> rec;
  for (std::size_t i = 0; i < ptrs.size(); ++i) {
    if (!read_slot(f, ptrs[i], rec)) fail(kInvalidDataFile, d.file_name + ": a record added is gone");
    std::uint8_t* e = flat.data() + i * len;
    image_to(d, k, rec, e);
    put_pointer(e + klen, ptrs[i]);
  }
  std::vector<std::uint32_t> order = sorted_order(flat.data(), ptrs.size(), len);
  // The entries put in that order where they are, a cycle of the order at a
  // time (an entry's place marked done as it is filled), so that the sorted
  // entries take no second copy of them all.
  std::vector<std::uint8_t> held(len);
  for (std::uint32_t i = 0; i < order.size(); ++i) {
    if (order[i] == i) continue;
    std::memcpy(held.data(), flat.data() + std::size_t{i} * len, len);
    std::uint32_t j = i;
    for (;;) {
      const std::uint32_t from = order[j];
      order[j] = j;
      if (from == i) {
        std::memcpy(flat.data() + std::size_t{j} * len, held.data(), len);
        break;
      }
      std::memcpy(flat.data() + std::size_t{j} * len, flat.data() + std::size_t{from} * len, len);
      j = from;
    }
  }
  return flat;
}

// Puts the entries of the records added in bulk into every key, one key at
// a time. An entry that a no-duplicates key would hold twice fails the
// transaction (which is then rolled back) before that key is written.
void finish_bulk(File& f) {
  FileState& s = f.state();
  if (!s.bulk) return;
  s.bulk = false;
  const std::vector<std::uint32_t> ptrs = std::move(s.bulk_added);
  s.bulk_added.clear();
  const FileDecl& d = f.decl();
  for (std::size_t k = 0; k < d.keys.size(); ++k) {
    const std::size_t klen = d.key_length(k), len = klen + 4;
    const std::vector<std::uint8_t> sorted = bulk_entries(f, k, ptrs);
    KeyMeta km = read_key_meta(*s.keys[k]);
    if (!d.keys[k].duplicates())
      for (std::size_t i = 0; i < sorted.size(); i += len) {
        const std::uint8_t* e = sorted.data() + i;
        if ((i > 0 && std::memcmp(e - len, e, klen) == 0) ||
            (km.entries > 0 && image_taken(f, k, Entry(e, e + klen), 0))) {
          Journal::get().set_failed();
          fail(kDuplicateKey, d.keys[k].name + " would hold the value twice");
        }
      }
    BTree& t = tree(f, k);
    if (km.entries == 0) {
      km.root = t.load(km.root, sorted);
      km.entries = sorted.size() / len;
      write_key_meta(*s.keys[k], km);
    } else {
      for (std::size_t i = 0; i < sorted.size(); i += len)
        t.insert(Entry(sorted.begin() + static_cast<std::ptrdiff_t>(i),
                       sorted.begin() + static_cast<std::ptrdiff_t>(i + len)));
      adjust_key_count(*s.keys[k], static_cast<std::int64_t>(sorted.size() / len));
    }
  }
  DataMeta m = read_data_meta(*s.data);
  bump_stamp(f, m);
}

void forget_bulk() {
  for (File* f : data_files()) {
    f->state().bulk = false;
    f->state().bulk_added.clear();
  }
}

}  // namespace

void end_bulk(File& f) {
  write_op(f, [&] { finish_bulk(f); });
}

void put(File& f) {
  write_op(f, [&] {
    const FileDecl& d = f.decl();
    FileState& s = f.state();
    std::uint32_t ptr = s.current;
    std::vector<char> old;
    if (ptr == 0 || !read_slot(f, ptr, old)) fail(kRecordNotAvailable, "no current record to change");
    std::vector<Entry> now;
    for (std::size_t k = 0; k < d.keys.size(); ++k) {
      now.push_back(image(d, k, f.record()));
      if (!d.keys[k].duplicates() && image_taken(f, k, now[k], ptr))
        fail(kDuplicateKey, d.keys[k].name + " would hold the value twice");
    }
    for (std::size_t k = 0; k < d.keys.size(); ++k) {
      Entry before = with_pointer(image(d, k, old), ptr), after = with_pointer(now[k], ptr);
      if (before == after) continue;
      BTree& t = tree(f, k);
      if (!t.erase(before)) fail(kInvalidKeyFile, d.key_file_name(k) + " lacks an entry");
      t.insert(after);
    }
    Slot at = s.layout.slot_of(ptr);
    PageRef pg = s.data->write(at.page);
    std::memcpy(pg->data.data() + at.offset + 1, f.record().data(), d.record_length);
    DataMeta m = read_data_meta(*s.data);
    bump_stamp(f, m);
  });
}

void erase(File& f) {
  write_op(f, [&] {
    const FileDecl& d = f.decl();
    FileState& s = f.state();
    std::uint32_t ptr = s.current;
    std::vector<char> old;
    if (ptr == 0 || !read_slot(f, ptr, old)) fail(kRecordNotAvailable, "no current record to delete");
    for (std::size_t k = 0; k < d.keys.size(); ++k) {
      if (!tree(f, k).erase(with_pointer(image(d, k, old), ptr)))
        fail(kInvalidKeyFile, d.key_file_name(k) + " lacks an entry");
      adjust_key_count(*s.keys[k], -1);
    }
    DataMeta m = read_data_meta(*s.data);
    Slot at = s.layout.slot_of(ptr);
    PageRef pg = s.data->write(at.page);
    pg->data[at.offset] = 0;
    std::memset(pg->data.data() + at.offset + 1, 0, d.record_length);
    put32(pg->data.data() + at.offset + 1, m.free);
    m.free = ptr;
    --m.records;
    bump_stamp(f, m);
    s.current = 0;
  });
}

bool duplicate(Key& key) {
  bool taken = false;
  run([&] {
    File& f = key.file();
    need_open(f);
    std::size_t k = static_cast<std::size_t>(key.index());
    if (f.decl().keys[k].duplicates()) return;
    taken = image_taken(f, k, image(f.decl(), k, f.record()), f.state().current);
  });
  return taken;
}

void clear(File& f, int n) {
  auto rec = f.record();
  for (const FieldDecl& fd : f.decl().fields) {
    auto bytes = rec.subspan(fd.offset, fd.length);
    switch (fd.type) {
      case kStringType:
        std::fill(bytes.begin(), bytes.end(), n == 0 ? ' ' : n > 0 ? '\xFF' : '\0');
        break;
      case kLongType: {
        std::int32_t v = n == 0 ? 0 : n > 0 ? INT32_MAX : INT32_MIN;
        auto u = static_cast<std::uint32_t>(v);
        for (std::size_t i = 0; i < 4; ++i)
          bytes[i] = static_cast<char>(static_cast<std::uint8_t>(u >> (8 * i)));
        break;
      }
      case kDecimalType: {
        auto limit = static_cast<std::int32_t>(decimal_limit(fd.digits));
        packed::encode(bytes, fd.digits, n == 0 ? 0 : n > 0 ? limit : -limit);
        break;
      }
    }
  }
  internal::set_result(kOk);
}

void cache(Key&, double) { internal::set_result(kOk); }
void release(Key&) { internal::set_result(kOk); }

// ---------------------------------------------------------------------------
// Transactions.

void begin_transaction(std::string_view log) {
  run([&] {
    Journal& j = Journal::get();
    if (j.active()) fail(kLogoutAlreadyActive, "a transaction is already active");
    claim_folder();
    // The last transaction's log, finished, goes at a checkpoint first: what
    // is left after that was left by an interrupted run.
    j.checkpoint();
    Journal::recover(std::string(log));
    j.begin(std::string(log), true);
  });
}

void commit() {
  run([&] {
    Journal& j = Journal::get();
    if (!j.active() || !j.user()) return;
    for (File* f : data_files())
      if (f->state().bulk && !write_op(*f, [&] { finish_bulk(*f); })) fail(errorcode(), internal::detail());
    j.commit();
  });
}

void rollback(std::string_view log) {
  run([&] {
    Journal& j = Journal::get();
    forget_bulk();
    if (j.active()) {
      j.rollback();
      return;
    }
    claim_folder();
    j.checkpoint();
    Journal::recover(std::string(log));
  });
}

// ---------------------------------------------------------------------------

namespace testing {

void reset() {
  forget_bulk();
  // A program that ends closes its files; one that crashed (its handles
  // gone) cannot.
  settle_files();
  for (File* f : data_files()) {
    f->state().keys.clear();
    f->state().data.reset();
    f->state().open = false;
    reset_sequence(f->state());
  }
  Journal::get().new_run();
  posix_env().unlock(".");
  g_recovered = false;
  internal::set_result(kOk);
}

std::string detail() { return g_detail; }

bool build_key(File& f, int key) {
  return run([&] {
    need_open(f);
    if (Journal::get().active()) fail(kLogoutAlreadyActive, "a transaction is active");
    DataMeta m = read_data_meta(*f.state().data);
    build_one(f, static_cast<std::size_t>(key), m);
    open_keys(f);
  });
}

void set_cache_frames(std::size_t frames) { Pager::set_cache_limit(frames); }

}  // namespace testing

}  // namespace store
