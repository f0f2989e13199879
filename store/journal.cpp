#include "store/journal.h"

#include <sodium.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "store/store.h"

namespace store {
namespace {

// The fixed part of the header; the list of files and the header's
// authentication follow it.
constexpr std::size_t kLogHeader = 128;
constexpr std::size_t kHeaderMac = 32;
constexpr std::size_t kLongestFileList = 64 * 1024;
constexpr char kLogMagic[] = "LDSKLOG5";
// Logs of these hold page images of earlier file formats, or name only the
// files they touched.
constexpr const char* kOldLogMagics[] = {"LDSKLOG1", "LDSKLOG2", "LDSKLOG3", "LDSKLOG4"};

// The shortest and longest sealed record (a FILE or NEW record of a
// one-character name, a PAGE record of the longest name).
constexpr std::size_t kShortestRecord = kNonceSize + kTagSize + 2 + 8;
constexpr std::size_t kLongestRecord = kNonceSize + kTagSize + 2 + 255 + 4 + kPageSize;

// A record's body: its type, the file's name and what follows the name.
std::vector<std::uint8_t> body_of(std::uint8_t type, const std::string& name, std::size_t rest) {
  std::vector<std::uint8_t> b(2 + name.size() + rest);
  b[0] = type;
  b[1] = static_cast<std::uint8_t>(name.size());
  std::memcpy(b.data() + 2, name.data(), name.size());
  return b;
}

std::vector<std::uint8_t> file_body(const std::string& name, std::uint64_t size, const FileId& id) {
  auto b = body_of(1, name, 8 + id.size());
  std::uint8_t* p = b.data() + 2 + name.size();
  put64(p, size);
  std::memcpy(p + 8, id.data(), id.size());
  return b;
}

// A page as sealed at the commit, for the log of single writes.
std::vector<std::uint8_t> image_body(const std::string& name, const SealedPage& s) {
  auto b = body_of(5, name, 4 + kPageSize);
  std::uint8_t* p = b.data() + 2 + name.size();
  put32(p, s.page);
  std::memcpy(p + 4, s.raw.data(), kPageSize);
  return b;
}

// The length of the units of a DELTA record.
std::size_t delta_units_size(UnitMask units) {
  std::size_t n = 0;
  for (std::size_t u = 0; u < kUnits; ++u)
    if (units >> u & 1) n += unit_size(u);
  return n;
}

// A page as changed since its last image in the log of single writes: the
// nonce it was sealed under and the payloads of the units that changed.
std::vector<std::uint8_t> delta_body(const std::string& name, const SealedPage& s, UnitMask units,
                                     const std::uint8_t* payload) {
  auto b = body_of(7, name, 4 + kNonceSize + 1 + delta_units_size(units));
  std::uint8_t* p = b.data() + 2 + name.size();
  put32(p, s.page);
  std::memcpy(p + 4, s.raw.data() + kNonceAt, kNonceSize);
  p[4 + kNonceSize] = units;
  p += 4 + kNonceSize + 1;
  for (std::size_t u = 0; u < kUnits; ++u)
    if (units >> u & 1) {
      std::memcpy(p, payload + u * kUnitSize, unit_size(u));
      p += unit_size(u);
    }
  return b;
}

std::vector<std::uint8_t> commit_body(std::uint64_t number) {
  auto b = body_of(6, "", 8);
  put64(b.data() + 2, number);
  return b;
}

std::uint64_t g_checkpoint_bytes = 4 << 20;

std::vector<std::uint8_t> new_body(const std::string& name, std::uint64_t size, const std::uint8_t* tag) {
  auto b = body_of(3, name, 8 + kTagSize);
  std::uint8_t* p = b.data() + 2 + name.size();
  put64(p, size);
  std::memcpy(p + 8, tag, kTagSize);
  return b;
}

bool open_record(const SecretKey& key, const FileId& id, std::uint32_t seq, const std::uint8_t* nonce,
                 std::size_t clen, std::vector<std::uint8_t>& body) {
  body.resize(clen - crypto_aead_xchacha20poly1305_ietf_ABYTES);
  std::uint8_t ad[20];
  std::memcpy(ad, id.data(), 16);
  put32(ad + 16, seq);
  unsigned long long blen = 0;
  return crypto_aead_xchacha20poly1305_ietf_decrypt(body.data(), &blen, nullptr, nonce + kNonceSize, clen, ad,
                                                    sizeof ad, nonce, key.data()) == 0;
}

// Whether a whole record of sequence number seq lies anywhere in the log
// after offset from: then what stopped the reading is damage, not a tail.
bool record_follows(const std::vector<std::uint8_t>& all, std::size_t from, const SecretKey& key,
                    const FileId& id, std::uint32_t seq) {
  std::vector<std::uint8_t> body;
  for (std::size_t q = from; q + 4 <= all.size(); ++q) {
    std::uint32_t n = get32(all.data() + q);
    if (n < kShortestRecord || n > kLongestRecord || q + 4 + n > all.size()) continue;
    if (open_record(key, id, seq, all.data() + q + 4, n - kNonceSize, body)) return true;
  }
  return false;
}

// nonce: the record's, drawn at random by the caller, or null for one drawn
// here.
void seal_record(const SecretKey& key, const FileId& id, std::uint32_t seq,
                 const std::vector<std::uint8_t>& body, std::vector<std::uint8_t>& out,
                 const std::uint8_t* given = nullptr) {
  std::uint8_t ad[20];
  std::memcpy(ad, id.data(), 16);
  put32(ad + 16, seq);
  std::size_t n = kNonceSize + body.size() + crypto_aead_xchacha20poly1305_ietf_ABYTES;
  std::size_t at = out.size();
  out.resize(at + 4 + n);
  put32(out.data() + at, static_cast<std::uint32_t>(n));
  std::uint8_t* nonce = out.data() + at + 4;
  if (given != nullptr)
    std::memcpy(nonce, given, kNonceSize);
  else
    randombytes_buf(nonce, kNonceSize);
  unsigned long long clen = 0;
  crypto_aead_xchacha20poly1305_ietf_encrypt(nonce + kNonceSize, &clen, body.data(), body.size(), ad,
                                             sizeof ad, nullptr, nonce, key.data());
}

struct ParsedLog {
  bool header_ok = false;
  bool foreign = false;
  bool damaged = false;  // a record that does not open has whole ones after it, or the header fails
  std::vector<Journal::Entry> entries;            // the header's list (BEGIN) first, then the records
  std::vector<std::vector<std::uint8_t>> images;  // for PAGE entries, in order
  std::string problem;
};

void keyed_mac(const SecretKey& key, const std::uint8_t* data, std::size_t n, std::uint8_t* out) {
  crypto_generichash(out, kHeaderMac, data, n, key.data(), key.size());
}

// Reads the list of files of a header; false when it is malformed.
bool parse_file_list(const std::uint8_t* p, std::size_t n, std::vector<Journal::Entry>& out) {
  constexpr std::size_t kFixed = 16 + 8 + kTagSize;
  std::size_t at = 0;
  while (at < n) {
    const std::size_t len = p[at];
    if (len == 0 || at + 1 + len + kFixed > n) return false;
    Journal::Entry e;
    e.type = 4;
    e.file.assign(reinterpret_cast<const char*>(p + at + 1), len);
    const std::uint8_t* q = p + at + 1 + len;
    std::memcpy(e.id.data(), q, 16);
    e.value = get64(q + 16);
    std::memcpy(e.tag.data(), q + 24, kTagSize);
    out.push_back(e);
    at += 1 + len + kFixed;
  }
  return true;
}

// Reads a log as far as it goes.
bool parse_log(const std::string& name, ParsedLog& out) {
  auto io = env().open(name, false);
  if (!io) {
    out.problem = with_reason("cannot open");
    return false;
  }
  std::uint64_t size = io->size();
  std::vector<std::uint8_t> all(size);
  if (size > 0 && !io->read(0, all.data(), all.size())) {
    out.problem = with_reason("cannot read");
    return false;
  }
  if (size < kLogHeader) {
    // The first write of a log cut short: nothing can have been written
    // under it.
    out.problem = size == 0 ? "" : "header incomplete";
    return true;
  }
  std::uint8_t sum[32];
  crypto_generichash(sum, 32, all.data(), 88, nullptr, 0);
  for (const char* old : kOldLogMagics)
    if (std::memcmp(all.data(), old, 8) == 0 && sodium_memcmp(sum, all.data() + 88, 32) == 0) {
      out.problem = "written by an earlier version of the program, which must undo it";
      return false;
    }
  crypto_generichash(sum, 32, all.data(), 96, nullptr, 0);
  const std::size_t list = get32(all.data() + 88);
  if (std::memcmp(all.data(), kLogMagic, 8) != 0 || sodium_memcmp(sum, all.data() + 96, 32) != 0 ||
      list > kLongestFileList) {
    out.problem = "header damaged";
    if (size > kLogHeader) {
      out.damaged = true;
      out.problem = "its header is damaged or not that of a log of this program, and " +
                    std::to_string(size - kLogHeader) + " bytes follow it";
    }
    return true;
  }
  const std::size_t header = kLogHeader + list + kHeaderMac;
  if (size < header) {
    out.problem = "header incomplete";
    return true;
  }
  Salt salt;
  KdfParams kdf{get64(all.data() + 8), get64(all.data() + 16)};
  std::memcpy(salt.data(), all.data() + 24, 16);
  FileId id;
  std::memcpy(id.data(), all.data() + 40, 16);
  const SecretKey& key = derive_key(salt, kdf);
  auto check = key_check(key);
  if (sodium_memcmp(check.data(), all.data() + 56, 32) != 0) {
    out.foreign = true;
    out.problem = "written under another owner identifier";
    return false;
  }
  std::uint8_t mac[kHeaderMac];
  keyed_mac(key, all.data(), kLogHeader + list, mac);
  if (sodium_memcmp(mac, all.data() + kLogHeader + list, kHeaderMac) != 0 ||
      !parse_file_list(all.data() + kLogHeader, list, out.entries)) {
    out.entries.clear();
    out.problem = "header does not authenticate";
    if (size > header) {
      out.damaged = true;
      out.problem =
          "its header does not authenticate, and " + std::to_string(size - header) + " bytes follow it";
    }
    return true;
  }
  out.header_ok = true;
  std::size_t pos = header;
  std::uint32_t seq = 0;
  std::vector<std::uint8_t> body;
  while (pos + 4 <= size) {
    std::uint32_t n = get32(all.data() + pos);
    if (n < kShortestRecord || n > kLongestRecord || pos + 4 + n > size) {
      out.problem = "torn tail";
      break;
    }
    if (!open_record(key, id, seq, all.data() + pos + 4, n - kNonceSize, body)) {
      out.problem = "record " + std::to_string(seq) + " does not open";
      break;
    }
    bool good = false;
    if (body.size() >= 2 && body.size() >= 2u + body[1]) {
      std::string file(reinterpret_cast<const char*>(body.data() + 2), body[1]);
      std::size_t rest = body.size() - 2 - body[1];
      const std::uint8_t* p = body.data() + 2 + body[1];
      Journal::Entry e;
      e.type = body[0];
      e.file = file;
      if ((e.type == 1 || e.type == 3) && rest == 8 + 16 && !file.empty()) {
        e.value = get64(p);
        std::memcpy(e.type == 1 ? e.id.data() : e.tag.data(), p + 8, 16);
        out.entries.push_back(e);
        good = true;
      } else if ((e.type == 2 || e.type == 5) && rest == 4 + kPageSize && !file.empty()) {
        e.value = get32(p);
        out.entries.push_back(e);
        out.images.emplace_back(p + 4, p + 4 + kPageSize);
        good = true;
      } else if (e.type == 7 && !file.empty() && rest > 4 + kNonceSize + 1 && p[4 + kNonceSize] != 0 &&
                 rest == 4 + kNonceSize + 1 + delta_units_size(p[4 + kNonceSize])) {
        e.value = get32(p);
        out.entries.push_back(e);
        out.images.emplace_back(p + 4, p + rest);
        good = true;
      } else if (e.type == 6 && file.empty() && rest == 8) {
        e.value = get64(p);
        out.entries.push_back(e);
        good = true;
      }
    }
    if (!good) {
      out.problem = "record " + std::to_string(seq) + " malformed";
      break;
    }
    pos += 4 + n;
    ++seq;
  }
  if (!out.problem.empty() && record_follows(all, pos + 1, key, id, seq + 1)) {
    out.damaged = true;
    out.problem = "record " + std::to_string(seq) + " is damaged and whole records follow it";
  }
  return true;
}

// Page 1 among the pages of a file sealed at a commit.
const SealedPage& sealed_page1(const Pager& p, const std::vector<SealedPage>& pages) {
  auto one = std::find_if(pages.begin(), pages.end(), [](const SealedPage& s) { return s.page == 1; });
  if (one == pages.end()) fail(kUnableToLogTransaction, p.name() + ": page 1 not sealed at the commit");
  return *one;
}

const char kKept[] = "; the log is kept and nothing was undone";

// Refuses a log whose records name a file otherwise than its header lists it.
[[noreturn]] void malformed(const std::string& log, const std::string& name) {
  fail(kUnableToRollback,
       log + " is malformed: its records name " + name + " otherwise than its header does" + kKept);
}

// A log's entries by file.
struct LogFiles {
  std::map<std::string, const Journal::Entry*> begin, touched, states;
  std::map<std::pair<std::string, std::uint64_t>, const std::vector<std::uint8_t>*> images;
};

// Refuses a log whose records name a file otherwise than its header lists it.
LogFiles log_files(const std::string& log, const ParsedLog& parsed) {
  LogFiles f;
  std::size_t image = 0;
  for (const auto& e : parsed.entries) {
    if (e.type == 4) f.begin.try_emplace(e.file, &e);
    if (e.type == 1) f.touched.try_emplace(e.file, &e);
    if (e.type == 3) f.states.try_emplace(e.file, &e);
    if (e.type == 2) f.images.try_emplace({e.file, e.value}, &parsed.images[image++]);
  }
  for (const auto& [name, e] : f.touched) {
    auto b = f.begin.find(name);
    if (b == f.begin.end() || b->second->id != e->id || b->second->value != e->value) malformed(log, name);
  }
  for (const auto& [name, e] : f.states)
    if (!f.touched.count(name)) malformed(log, name);
  for (const auto& [file, page] : f.images)
    if (!f.touched.count(file.first)) malformed(log, file.first);
  return f;
}

// A file of a log's list as it is on the disk.
struct OnDisk {
  std::unique_ptr<IoFile> io;
  Preamble pre;
  std::uint64_t size = 0;
  bool has_page1 = false;
  std::array<std::uint8_t, kTagSize> page1_tag{};
};

// Refuses a log when a file of its list is missing or another file.
OnDisk on_disk(const std::string& log, const std::string& name, const FileId& id) {
  OnDisk d;
  d.io = env().open(name, false);
  if (!d.io)
    fail(kUnableToRollback, log + " does not match " + name + ": the file is not in the folder" + kKept);
  std::array<std::uint8_t, kPageSize> raw;
  if (!d.io->read(0, raw.data(), raw.size()) || !decode_preamble(raw.data(), d.pre) || d.pre.id != id)
    fail(kUnableToRollback, log + " does not match " + name +
                                ": it was written for another file than the one now in the folder (another "
                                "set of files?)" +
                                kKept);
  d.size = d.io->size();
  d.has_page1 = d.size >= 2 * kPageSize && d.io->read(2 * kPageSize - kTagSize, d.page1_tag.data(), kTagSize);
  return d;
}

// Whether a file has the size and the page 1 of a state; with `whole`, also
// every page opening and adding up to page 1's digest: then it is in that
// state, page by page.
bool in_state(OnDisk& d, std::uint64_t size, const std::array<std::uint8_t, kTagSize>& tag, bool whole) {
  if (d.size != size || !d.has_page1 || sodium_memcmp(d.page1_tag.data(), tag.data(), kTagSize) != 0)
    return false;
  if (!whole) return true;
  std::uint32_t page = 0;
  return size % kPageSize == 0 &&
         check_pages(*d.io, derive_key(d.pre.salt, d.pre.kdf), d.pre.id,
                     static_cast<std::uint32_t>(size / kPageSize), page) == PagesCheck::kSound;
}

using Images = std::map<std::pair<std::string, std::uint64_t>, const std::vector<std::uint8_t>*>;

// Refuses, before anything is written, a touched file that the log would
// not bring to the state of `size` and page 1 `tag` (an undo to the state it
// had when the transaction began, or bringing it up to date with the last
// commit of the log of single writes): every page, from the log or the
// disk, must open and add up to the digest of page 1, which bears the tag.
void check_result(const std::string& log, const Images& images, const std::string& name, OnDisk& d,
                  std::uint64_t size, const std::array<std::uint8_t, kTagSize>& tag, const char* done,
                  const char* state) {
  if (size % kPageSize != 0 || size < 2 * kPageSize)
    fail(kUnableToRollback,
         log + " does not match " + name + ": the size it names is not whole pages" + kKept);
  const SecretKey& key = derive_key(d.pre.salt, d.pre.kdf);
  auto pages = static_cast<std::uint32_t>(size / kPageSize);
  std::uint64_t sum = 0, stored = 0;
  std::array<std::uint8_t, kPageSize> raw;
  std::array<std::uint8_t, kPayload> payload;
  for (std::uint32_t page = 1; page < pages; ++page) {
    const std::uint8_t* sealed = raw.data();
    if (auto it = images.find({name, page}); it != images.end()) {
      sealed = it->second->data();
    } else if (std::uint64_t{page + 1} * kPageSize > d.size ||
               !d.io->read(std::uint64_t{page} * kPageSize, raw.data(), raw.size())) {
      fail(kUnableToRollback, log + " does not match " + name +
                                  ": the file is shorter than it was (a restored backup?)" + kKept);
    }
    if (!open_page(key, d.pre.id, page, sealed, payload.data()))
      fail(kUnableToRollback, log + " does not match " + name + ": " + done + ", its page " +
                                  std::to_string(page) + " would not open" + kKept);
    if (page == 1) {
      stored = stored_digest(payload.data());
      if (sodium_memcmp(tag_of(sealed), tag.data(), kTagSize) != 0)
        fail(kUnableToRollback, log + " does not match " + name + ": " + done +
                                    ", it would not be in the state " + state +
                                    " (a restored backup or another set of files?)" + kKept);
    } else {
      sum ^= page_digest(key, page, tag_of(sealed));
    }
  }
  if (sum != stored)
    fail(kUnableToRollback, log + " does not match " + name + ": " + done +
                                ", its pages would not agree with its header (a restored backup or "
                                "another set of files?)" +
                                kKept);
}

// Refuses a log when a file it did not touch is no longer as the log's list
// names it.
void check_untouched(const std::string& log, const std::string& name, OnDisk& d, const Journal::Entry& b) {
  if (!in_state(d, b.value, b.tag, false))
    fail(kUnableToRollback, log + " does not match " + name +
                                ": the file is not in the state it was in when the log was written (a "
                                "restored backup, or changed since?)" +
                                kKept);
}

void check_undo(const std::string& log, const LogFiles& f, const std::string& name, OnDisk& d) {
  const Journal::Entry& b = *f.begin.at(name);
  check_result(log, f.images, name, d, b.value, b.tag, "undone", "it was in when the log was written");
}

enum class Verdict { kNothingToUndo, kFinished, kUndo };

// What recovery does with a log that was read whole (see store/journal.h),
// refusing it (65) when the files are not those it was written for in the
// state it was written for. undo_only: the program's own roll back, which
// never takes a transaction for finished.
Verdict judge(const std::string& log, const ParsedLog& parsed, bool undo_only) {
  LogFiles f = log_files(log, parsed);
  // Nothing was touched: no page of any file was written under the log.
  if (f.touched.empty()) return Verdict::kNothingToUndo;
  // The files as they are, opened when first wanted: those the log did not
  // touch matter only to an undo.
  std::map<std::string, OnDisk> files;
  auto disk = [&](const std::string& name) -> OnDisk& {
    auto it = files.find(name);
    if (it == files.end()) it = files.emplace(name, on_disk(log, name, f.begin.at(name)->id)).first;
    return it->second;
  };
  // Every touched file as it was when the transaction began.
  bool unchanged = true;
  for (const auto& [name, e] : f.touched)
    unchanged = unchanged && in_state(disk(name), e->value, f.begin.at(name)->tag, false);
  if (unchanged)
    for (const auto& [name, e] : f.touched)
      unchanged = unchanged && in_state(disk(name), e->value, f.begin.at(name)->tag, true);
  if (unchanged) return Verdict::kNothingToUndo;
  // Every touched file in the new state the commit named.
  if (!undo_only && f.states.size() == f.touched.size()) {
    bool done = true;
    for (const auto& [name, e] : f.states) done = done && in_state(disk(name), e->value, e->tag, false);
    if (done)
      for (const auto& [name, e] : f.states) done = done && in_state(disk(name), e->value, e->tag, true);
    if (done) return Verdict::kFinished;
  }
  // The undo: over files every one of which is as it was when the log was
  // written, or undoes to that.
  for (const auto& [name, b] : f.begin)
    if (!f.touched.count(name)) check_untouched(log, name, disk(name), *b);
  for (const auto& [name, e] : f.touched) check_undo(log, f, name, disk(name));
  return Verdict::kUndo;
}

// A file a log names, opened for writing in order `to` bring it up to date
// or undo the log; refused (65) before anything is written when it cannot
// be opened or written, and then `nothing` was done.
std::unique_ptr<IoFile> open_to_write(const std::string& name, const char* to, const char* nothing) {
  auto io = env().open(name, false);
  if (!io) fail(kUnableToRollback, with_reason(name + " cannot be opened to " + to) + "; the log is kept");
  if (!io->writable())
    fail(kUnableToRollback,
         with_reason(name + " cannot be written to " + to) + "; the log is kept and nothing was " + nothing);
  return io;
}

// Whether a log is one of single writes that commit through new images.
bool holds_new_images(const ParsedLog& parsed) {
  for (const auto& e : parsed.entries)
    if (e.type == 5 || e.type == 6 || e.type == 7) return true;
  return false;
}

// Brings the files up to date with the writes of a log of single writes up
// to its last COMMIT (what follows it reached no file), writing the last
// image of each page and syncing the files; refuses (65) a log whose files
// are not those it was written for, or would not end in the state its last
// write names. False when it holds no committed write.
bool replay(const std::string& log, const ParsedLog& parsed) {
  std::size_t end = 0;
  for (std::size_t i = 0; i < parsed.entries.size(); ++i)
    if (parsed.entries[i].type == 6) end = i + 1;
  if (end == 0) return false;
  std::map<std::string, const Journal::Entry*> begin, touched, states;
  for (const auto& e : parsed.entries)
    if (e.type == 4) begin.try_emplace(e.file, &e);
  std::map<std::string, OnDisk> files;
  for (const auto& [name, b] : begin) files.emplace(name, on_disk(log, name, b->id));
  // The last image of each page, a change put into the one before it.
  std::map<std::pair<std::string, std::uint64_t>, std::vector<std::uint8_t>> last;
  std::size_t image = 0;
  std::array<std::uint8_t, kPayload> payload;
  for (std::size_t i = 0; i < end; ++i) {
    const auto& e = parsed.entries[i];
    if (e.type == 1) touched.try_emplace(e.file, &e);
    if (e.type == 3) states[e.file] = &e;
    if (e.type == 5) last[{e.file, e.value}] = parsed.images[image++];
    if (e.type == 2) malformed(log, e.file);
    if (e.type != 7) continue;
    const auto& delta = parsed.images[image++];
    auto it = last.find({e.file, e.value});
    auto d = files.find(e.file);
    if (it == last.end() || d == files.end())
      fail(kUnableToRollback, log + " is malformed: a change of " + e.file + " page " +
                                  std::to_string(e.value) + " comes before any image of it" + kKept);
    const SecretKey& key = derive_key(d->second.pre.salt, d->second.pre.kdf);
    const auto page = static_cast<std::uint32_t>(e.value);
    if (!open_page(key, d->second.pre.id, page, it->second.data(), payload.data()))
      fail(kUnableToRollback, log + " does not match " + e.file + ": an image of its page " +
                                  std::to_string(page) + " would not open" + kKept);
    const UnitMask units = delta[kNonceSize];
    const std::uint8_t* from = delta.data() + kNonceSize + 1;
    for (std::size_t u = 0; u < kUnits; ++u)
      if (units >> u & 1) {
        std::memcpy(payload.data() + u * kUnitSize, from, unit_size(u));
        from += unit_size(u);
      }
    std::memcpy(it->second.data() + kNonceAt, delta.data(), kNonceSize);
    seal_page_under(key, d->second.pre.id, page, payload.data(), it->second.data());
  }
  Images images;
  for (const auto& [at, bytes] : last) images[at] = &bytes;
  for (const auto& [name, e] : touched) {
    auto b = begin.find(name);
    if (b == begin.end() || b->second->id != e->id || b->second->value != e->value) malformed(log, name);
  }
  for (const auto& [name, e] : states)
    if (!touched.count(name)) malformed(log, name);
  for (const auto& [file, page] : images)
    if (!states.count(file.first)) malformed(log, file.first);
  for (const auto& [name, b] : begin)
    if (!states.count(name)) check_untouched(log, name, files.at(name), *b);
  for (const auto& [name, e] : states)
    check_result(log, images, name, files.at(name), e->value, e->tag, "brought up to date",
                 "its last write names");
  std::map<std::string, std::unique_ptr<IoFile>> out;
  for (const auto& [name, e] : states) {
    out[name] = open_to_write(name, "bring it up to date", "written");
  }
  for (const auto& [file, bytes] : images)
    if (!out.at(file.first)->write(file.second * kPageSize, bytes->data(), bytes->size()))
      fail(kUnableToRollback, with_reason(file.first + ": write failed") + "; the log is kept");
  for (auto& [name, io] : out)
    if (!io->truncate(states.at(name)->value) || !io->sync())
      fail(kUnableToRollback, with_reason(name + ": truncate or sync failed") + "; the log is kept");
  return true;
}

}  // namespace

bool Journal::idle(const std::string& log) {
  auto io = env().open(log, false);
  if (!io) return true;
  std::uint8_t magic[8] = {};
  if (io->size() < 8 || !io->read(0, magic, 8)) return true;
  // Closed: the magic blanked, or in part by a closing cut short (every
  // byte zero or the magic's own, of this version or an earlier one).
  bool blanked = false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (magic[i] == 0) {
      blanked = true;
    } else if (i < 7 ? magic[i] != static_cast<std::uint8_t>(kLogMagic[i])
                     : magic[i] < '1' || magic[i] > static_cast<std::uint8_t>(kLogMagic[7])) {
      return false;
    }
  }
  return blanked;
}

Journal& Journal::get() {
  // Never destroyed: files closed at program end still reach it.
  static Journal* j = new Journal;
  return *j;
}

void Journal::reset() {
  state_ = State::kIdle;
  redo_ = false;
  touched_.clear();
  log_.reset();
  pending_.clear();
  log_created_ = log_dir_synced_ = log_written_ = false;
  log_size_ = 0;
  seq_ = 0;
}

void Journal::set_checkpoint_bytes(std::uint64_t bytes) { g_checkpoint_bytes = bytes; }

void Journal::begin(const std::string& log, bool user) {
  if (active()) fail(kLogoutAlreadyActive);
  // A transaction's log names the files as they are on the disk: those
  // written by single writes are synced first, and the log of single
  // writes is closed on the disk before the transaction's log can hold a
  // commit, so that at most one log brought back by a crash holds writes
  // the files may lack (or two, the transaction's the older, replayed
  // first).
  if (user || log != kSingleLog) {
    checkpoint();
    if (single_unsynced_) retire_closed();
  }
  reset();
  log_name_ = log;
  user_ = user;
  redo_ = user || log == kSingleLog;
  state_ = State::kActive;
  if (user) {
    // The log exists from the begin on, as the program's own sign that a
    // transaction is open.
    log_ = env().open(log_name_, true);
    if (!log_ || !log_->truncate(0)) {
      log_.reset();
      env().remove(log_name_);
      state_ = State::kIdle;
      fail(kUnableToLogTransaction, with_reason("cannot create " + log_name_));
    }
    // Its name is made durable with its first records.
    log_created_ = true;
    log_dir_synced_ = false;
  }
}

void Journal::settle() {
  removed_unsynced_ = true;
  single_unsynced_ = env().exists(kSingleLog);
  try {
    retire_closed();
  } catch (const StoreError&) {
    // Tried again before the next write reaches the disk.
  }
}

void Journal::retire_closed() {
  if (removed_unsynced_) {
    if (!env().sync_dir()) fail(kUnableToLogTransaction, with_reason("cannot sync the directory"));
    removed_unsynced_ = false;
  }
  if (single_unsynced_) {
    auto io = env().open(kSingleLog, false);
    if (io && !io->sync())
      fail(kUnableToLogTransaction, with_reason("cannot sync " + std::string(kSingleLog)));
    single_unsynced_ = false;
  }
}

void Journal::remove_unsynced(const std::string& log) {
  if (!env().remove(log)) fail(kUnableToLogTransaction, with_reason("cannot remove " + log));
  removed_unsynced_ = true;
}

// The header names every file open in the store as the transaction began:
// nothing has been written under the transaction yet, so each file is on
// the disk as the last commit left it.
void Journal::open_log(const Pager& p) {
  log_key_ = p.key();
  randombytes_buf(log_id_.data(), log_id_.size());
  std::vector<std::uint8_t> list;
  std::set<std::string> named;
  for (Pager* o : open_) {
    if (!named.insert(o->name()).second) continue;
    std::uint8_t state[16 + 8 + kTagSize];
    std::memcpy(state, o->preamble().id.data(), 16);
    put64(state + 16, o->io().size());
    set_io_reason(0);
    if (!o->io().read(2 * kPageSize - kTagSize, state + 24, kTagSize))
      fail(kUnableToLogTransaction, with_reason(o->name() + ": cannot read its page 1 for the log"));
    list.push_back(static_cast<std::uint8_t>(o->name().size()));
    list.insert(list.end(), o->name().begin(), o->name().end());
    list.insert(list.end(), state, state + sizeof state);
  }
  if (list.size() > kLongestFileList) fail(kUnableToLogTransaction, "too many files open for one log");
  std::vector<std::uint8_t> h(kLogHeader, 0);
  std::memcpy(h.data(), kLogMagic, 8);
  put64(h.data() + 8, p.preamble().kdf.passes);
  put64(h.data() + 16, p.preamble().kdf.memory);
  std::memcpy(h.data() + 24, p.preamble().salt.data(), 16);
  std::memcpy(h.data() + 40, log_id_.data(), 16);
  auto check = key_check(log_key_);
  std::memcpy(h.data() + 56, check.data(), 32);
  put32(h.data() + 88, static_cast<std::uint32_t>(list.size()));
  crypto_generichash(h.data() + 96, 32, h.data(), 96, nullptr, 0);
  h.insert(h.end(), list.begin(), list.end());
  h.resize(h.size() + kHeaderMac);
  keyed_mac(log_key_, h.data(), h.size() - kHeaderMac, h.data() + h.size() - kHeaderMac);
  pending_ = std::move(h);
}

void Journal::add_record(const std::vector<std::uint8_t>& body) {
  const std::uint8_t* nonce = nullptr;
  if (nonces_.on) {
    // Drawn a batch at a time; each used once, and the rest dropped at the
    // end of the commit.
    if (nonces_.next == nonces_.bytes.size()) {
      nonces_.bytes.resize(32 * kNonceSize);
      randombytes_buf(nonces_.bytes.data(), nonces_.bytes.size());
      nonces_.next = 0;
    }
    nonce = nonces_.bytes.data() + nonces_.next;
    nonces_.next += kNonceSize;
  }
  seal_record(log_key_, log_id_, seq_++, body, pending_, nonce);
}

void Journal::attach(Pager& p) {
  // A file opened again reads what is committed from the disk.
  for (Pager* q : live_.unsynced) write_pending(*q);
  open_.push_back(&p);
  live_.set_changed = true;
}

void Journal::write_pending(Pager& p) {
  // As last logged: the frame may have changed since, or been sealed anew
  // by a commit that failed.
  for (const auto& [page, dirty] : p.pending_pages()) {
    auto it = live_.logged.find({p.name(), page});
    if (it == live_.logged.end())
      fail(kUnableToLogTransaction, p.name() + ": page " + std::to_string(page) + " is not in the log");
    p.write_pending(page, it->second.payload.data(), it->second.nonce.data());
  }
}

// Before a pager's frames go. A committed page that cannot be written stays
// in the log for the next start, and the file is read no further in this
// run: its disk holds an older image of the page.
void Journal::write_pending_or_keep(Pager& p) {
  try {
    write_pending(p);
  } catch (const StoreError&) {
    live_.keep = true;
    live_.behind.insert(p.name());
  }
}

void Journal::touch(Pager& p) {
  if (state_ == State::kIdle) fail(kUnableToLogTransaction, "write outside a transaction");
  if (state_ == State::kFailed) fail(kUnableToLogTransaction, "transaction failed; roll it back");
  if (touched_.count(&p)) return;
  if (behind(p.name())) fail(kUnableToLogTransaction, behind_message(p.name()));
  // A file that may not be written is refused before anything is logged.
  set_io_reason(0);
  if (!p.io().writable()) fail(kAccessDenied, with_reason(p.name() + " cannot be written"));
  if (!redo_ && seq_ == 0 && pending_.empty() && log_size_ == 0) open_log(p);
  auto& t = touched_[&p];
  t.original_pages = p.disk_pages();
  t.original_size = p.io().size();
  // Single writes log their files at the commit.
  if (!redo_) add_record(file_body(p.name(), t.original_size, p.preamble().id));
}

void Journal::to_undo() {
  checkpoint();
  redo_ = false;
  open_log(*touched_.begin()->first);
  for (auto& [p, t] : touched_) add_record(file_body(p->name(), t.original_size, p->preamble().id));
}

void Journal::checkpoint() {
  if (!live_.on) return;
  std::vector<IoFile*> files;
  for (Pager* p : live_.unsynced) {
    write_pending(*p);
    files.push_back(&p->io());
  }
  if (!env().sync_all(files)) fail(kUnableToLogTransaction, with_reason("cannot sync the written files"));
  live_.unsynced.clear();
  // A file closed without its sync: the log stays for the next start.
  if (live_.keep) return;
  if (live_.name != kSingleLog) {
    live_.io.reset();
    // A transaction's log goes, without a sync: the removal is made durable
    // with the next log's first sync, before any page of a later write.
    remove_unsynced(live_.name);
    live_ = Live{};
    return;
  }
  // Closed as after a write of old: the magic blanked without a sync, made
  // durable before pages of a transaction are written (retire_closed); a
  // later single write rewrites the log from its start.
  auto io = live_.io ? std::move(live_.io) : env().open(kSingleLog, false);
  const std::uint8_t zeros[8] = {};
  if (!io || !io->write(0, zeros, sizeof zeros))
    fail(kUnableToLogTransaction, with_reason("cannot close " + std::string(kSingleLog)));
  single_unsynced_ = true;
  live_ = Live{};
}

void Journal::log_pages(Pager& p) {
  auto& t = touched_[&p];
  for (std::uint32_t page : p.dirty_pages()) {
    if (page >= t.original_pages || t.logged.count(page)) continue;
    auto body = body_of(2, p.name(), 4 + kPageSize);
    std::uint8_t* at = body.data() + 2 + p.name().size();
    put32(at, page);
    if (!p.io().read(std::uint64_t{page} * kPageSize, at + 4, kPageSize))
      fail(kUnableToLogTransaction, p.name() + ": cannot read page for the log");
    add_record(body);
    t.logged.insert(page);
  }
}

void Journal::flush_log() {
  if (pending_.empty()) {
    retire_closed();
    return;
  }
  if (!log_) {
    // The log of single writes stays in place between writes, empty; only
    // a newly made one needs the directory synced.
    bool existed = env().exists(log_name_);
    log_ = env().open(log_name_, true);
    if (!log_) fail(kUnableToLogTransaction, with_reason("cannot create " + log_name_));
    log_created_ = true;
    log_dir_synced_ = existed;
  }
  if (!log_->write(log_size_, pending_.data(), pending_.size()))
    fail(kUnableToLogTransaction, with_reason("cannot write " + log_name_));
  // A new log's name, and with it every removal not yet durable, reach the
  // disk together with its records.
  bool with_dir = !log_dir_synced_ || removed_unsynced_;
  if (!(with_dir ? env().sync_all_and_dir({log_.get()}) : log_->sync()))
    fail(kUnableToLogTransaction, with_reason("cannot write " + log_name_));
  log_written_ = true;
  log_size_ += pending_.size();
  pending_.clear();
  if (with_dir) {
    log_dir_synced_ = true;
    removed_unsynced_ = false;
  }
  // The log of single writes, rewritten from its start, is no longer the one
  // an earlier commit closed.
  if (log_name_ == kSingleLog) single_unsynced_ = false;
  retire_closed();
}

void Journal::spill(Pager& p) {
  try {
    if (redo_) to_undo();
    log_pages(p);
    flush_log();
    p.write_dirty();
  } catch (const StoreError&) {
    set_failed();
    throw;
  }
}

void Journal::forget(Pager& p) {
  if (live_.unsynced.count(&p)) write_pending_or_keep(p);
  if (live_.unsynced.erase(&p) && !p.io().sync()) live_.keep = true;
  touched_.erase(&p);
  open_.erase(std::remove(open_.begin(), open_.end(), &p), open_.end());
}

void Journal::commit() {
  if (state_ == State::kIdle) return;
  if (state_ == State::kFailed) {
    rollback();
    fail(kUnableToLogTransaction, "the transaction had failed and was rolled back");
  }
  if (redo_) {
    commit_redo();
    reset();
    return;
  }
  std::uint64_t log_before_states = 0;
  bool states_logged = false;
  try {
    // Page 1 of every file written is sealed afresh, and that seal goes into
    // the log with the file's new size before any page is written: a log
    // whose files all bear it belongs to a transaction that finished.
    for (auto& [p, t] : touched_)
      if (!p->has_dirty()) p->write(1);
    for (auto& [p, t] : touched_) log_pages(*p);
    log_before_states = log_size_ + pending_.size();
    std::vector<std::pair<Pager*, std::vector<SealedPage>>> sealed;
    for (auto& [p, t] : touched_) {
      sealed.emplace_back(p, p->seal_dirty());
      const auto& pages = sealed.back().second;
      const SealedPage& one = sealed_page1(*p, pages);
      std::uint64_t size =
          std::max<std::uint64_t>(p->io().size(), std::uint64_t{p->page_count()} * kPageSize);
      add_record(new_body(p->name(), size, tag_of(one.raw.data())));
    }
    states_logged = !sealed.empty();
    flush_log();
    for (auto& [p, pages] : sealed) p->write_sealed(pages);
    std::vector<IoFile*> files;
    for (auto& [p, t] : touched_) files.push_back(&p->io());
    if (!env().sync_all(files)) fail(kUnableToLogTransaction, with_reason("cannot sync the written files"));
    // Every file is in the state the log names: the transaction is done, and
    // the log is closed without a sync of its own. Should the closing not
    // reach the disk, a crash brings back a log that recovery finds finished
    // and discards. It is made durable before pages of another transaction
    // are written (retire_closed), so a log that comes back never meets
    // files changed after it.
    if (log_created_ && user_) {
      log_.reset();
      remove_unsynced(log_name_);
    } else if (log_created_) {
      // The log of single writes stays in place: its magic is blanked.
      const std::uint8_t zeros[8] = {};
      if (!log_->write(0, zeros, sizeof zeros))
        fail(kUnableToLogTransaction, with_reason("cannot close " + log_name_));
      log_.reset();
      single_unsynced_ = true;
    }
  } catch (const StoreError& e) {
    state_ = State::kFailed;
    if (states_logged) {
      // A commit that reports failure is undone: the new states go from the
      // log first, so that no later recovery can take it for finished.
      log_.reset();
      if (auto io = env().open(log_name_, false)) {
        if (io->truncate(log_before_states)) io->sync();
      }
    }
    try {
      rollback();
    } catch (const StoreError& e2) {
      throw e2;
    }
    throw;
  }
  reset();
}

// A single write: its pages as sealed and every file's new state go into
// the log of single writes after the writes since the last checkpoint, with
// a COMMIT record; one sync of the log makes it durable. The pages are then
// written to the files without a sync: a checkpoint syncs them, and until
// then the log brings them up to date after a crash.
void Journal::commit_redo() {
  struct Batch {
    Nonces& n;
    explicit Batch(Nonces& to) : n(to) { n.on = true; }
    ~Batch() {
      sodium_memzero(n.bytes.data(), n.bytes.size());
      n = Nonces{};
    }
  } batch(nonces_);
  if (touched_.empty()) {
    // A transaction that wrote nothing: its log goes.
    if (user_ && log_created_) {
      log_.reset();
      remove_unsynced(log_name_);
    }
    return;
  }
  bool logged = false;
  // A transaction has a log of its own, begun after a checkpoint; single
  // writes share theirs until one.
  const bool fresh = user_ || !live_.on || live_.set_changed || live_.name != log_name_;
  try {
    for (auto& [p, t] : touched_)
      if (!p->has_dirty()) p->write(1);
    if (fresh) {
      checkpoint();
      open_log(*touched_.begin()->first);
      live_.files.clear();
      live_.logged.clear();
      log_size_ = 0;
    } else {
      log_key_ = live_.key;
      log_id_ = live_.id;
      seq_ = live_.seq;
      log_size_ = live_.size;
      log_ = std::move(live_.io);
      log_created_ = log_dir_synced_ = log_ != nullptr;
    }
    std::vector<std::pair<Pager*, std::vector<SealedPage>>> sealed;
    // The payloads as logged now (none: the page logged whole without one).
    std::vector<std::pair<std::pair<std::string, std::uint32_t>, std::unique_ptr<Logged>>> payloads;
    for (auto& [p, t] : touched_) {
      if (!live_.files.count(p->name())) add_record(file_body(p->name(), t.original_size, p->preamble().id));
      sealed.emplace_back(p, p->seal_dirty());
      const auto& pages = sealed.back().second;
      const SealedPage& one = sealed_page1(*p, pages);
      for (const SealedPage& s : pages) {
        // A page logged since the last checkpoint is logged as the units
        // that changed, when they are at most half of it; else whole.
        const std::uint8_t* now = log_name_ == kSingleLog ? p->payload_of(s.page) : nullptr;
        UnitMask changed = kAllUnits;
        if (auto was = now ? live_.logged.find({p->name(), s.page}) : live_.logged.end();
            was != live_.logged.end()) {
          changed = 0;
          for (std::size_t u = 0; u < kUnits; ++u)
            if (std::memcmp(was->second.payload.data() + u * kUnitSize, now + u * kUnitSize, unit_size(u)) !=
                0)
              changed |= static_cast<UnitMask>(1u << u);
        }
        if (changed != 0 && std::popcount(changed) <= static_cast<int>(kUnits / 2))
          add_record(delta_body(p->name(), s, changed, now));
        else
          add_record(image_body(p->name(), s));
        std::unique_ptr<Logged> copy;
        if (now) {
          copy = std::make_unique<Logged>();
          std::memcpy(copy->payload.data(), now, kPayload);
          std::memcpy(copy->nonce.data(), s.raw.data() + kNonceAt, kNonceSize);
        }
        payloads.emplace_back(std::make_pair(p->name(), s.page), std::move(copy));
      }
      // Nothing of this write has reached the file: its size is the one it
      // had when the write first touched it.
      std::uint64_t size =
          std::max<std::uint64_t>(t.original_size, std::uint64_t{p->page_count()} * kPageSize);
      add_record(new_body(p->name(), size, tag_of(one.raw.data())));
    }
    add_record(commit_body(live_.commits + 1));
    const std::uint64_t before = log_size_;
    try {
      flush_log();
    } catch (const StoreError&) {
      // Cut back to the writes before this one, which then never happened.
      log_.reset();
      if (auto io = env().open(log_name_, false))
        if (io->truncate(fresh ? 0 : before)) io->sync();
      throw;
    }
    logged = true;
    live_.io = std::move(log_);  // kept open for the writes that follow
    live_.name = log_name_;
    live_.on = true;
    live_.set_changed = false;
    live_.size = log_size_;
    live_.seq = seq_;
    live_.commits += 1;
    live_.id = log_id_;
    live_.key = log_key_;
    for (auto& [p, pages] : sealed) {
      live_.files.insert(p->name());
      live_.unsynced.insert(p);
    }
    for (auto& [at, payload] : payloads) {
      if (payload)
        live_.logged[at] = *payload;
      else
        live_.logged.erase(at);
    }
    // A single write's pages stay in the cache until they leave it or a
    // checkpoint comes; a transaction's are written now.
    for (auto& [p, pages] : sealed) {
      if (log_name_ == kSingleLog)
        p->keep_sealed(pages);
      else
        p->write_sealed(pages);
    }
    // Only the logs of single writes and of the program's transactions are
    // looked for at the start: a log of another name is brought up to date
    // with at once.
    if (live_.size > g_checkpoint_bytes || (log_name_ != kSingleLog && log_name_ != kTransactionLog))
      checkpoint();
  } catch (const StoreError& e) {
    std::vector<Pager*> pagers;
    for (auto& [p, t] : touched_) pagers.push_back(p);
    // The committed pages of earlier writes reach the disk before the
    // frames go (after the commit point, the log brings them there).
    if (!logged)
      for (Pager* p : pagers)
        if (live_.unsynced.count(p)) write_pending_or_keep(*p);
    for (Pager* p : pagers) p->drop();
    const std::string log = log_name_;
    if (!logged) {
      // A transaction's log, cut back to nothing, goes.
      if (user_ && log_created_) {
        log_.reset();
        if (env().remove(log)) env().sync_dir();
      }
      reset();
      throw;
    }
    reset();
    // The write is in the log: the files are brought up to date with it
    // now, or at the next start.
    live_ = Live{};
    recover(log);
  }
}

void Journal::rollback() {
  if (state_ == State::kIdle) return;
  log_.reset();
  pending_.clear();
  std::vector<Pager*> pagers;
  for (auto& [p, t] : touched_) pagers.push_back(p);
  // The committed pages of earlier single writes reach the disk before the
  // frames go; should that fail, the log keeps them for the next start.
  for (Pager* p : pagers)
    if (live_.unsynced.count(p)) write_pending_or_keep(*p);
  try {
    if (log_written_) {
      recover(log_name_, /*undo_only=*/true);
    } else if (log_created_) {
      if (!env().remove(log_name_) || !env().sync_dir())
        fail(kUnableToRollback, "cannot remove " + log_name_);
    }
  } catch (const StoreError& e) {
    for (Pager* p : pagers) p->drop();
    state_ = State::kFailed;
    // The log stays on the disk; the next roll back or start undoes it.
    log_written_ = true;
    fail(kUnableToRollback, e.detail);
  }
  for (Pager* p : pagers) p->drop();
  reset();
}

void Journal::recover(const std::string& log, bool undo_only) {
  if (!env().exists(log)) return;
  set_io_reason(0);
  auto discard = [&] {
    if (!env().remove(log) || !env().sync_dir())
      fail(kUnableToRollback, with_reason("cannot remove " + log) + "; the log is kept");
  };
  if (Journal::idle(log)) {
    // The log of single writes stays in place between writes.
    if (log == kSingleLog) return;
    discard();
    return;
  }
  ParsedLog parsed;
  if (!parse_log(log, parsed)) {
    if (parsed.foreign) fail(kAccessDenied, log + " " + parsed.problem);
    fail(kUnableToRollback, log + ": " + parsed.problem + "; the log is kept");
  }
  if (parsed.damaged)
    fail(kUnableToRollback, log + ": " + parsed.problem +
                                " (damage, not a cut-short end); the log is kept and "
                                "nothing was undone");
  // A log of single writes: the files are brought up to date with it.
  if (parsed.header_ok && holds_new_images(parsed)) {
    replay(log, parsed);
    discard();
    return;
  }
  // A header cut short with nothing after it: the first write of the log,
  // before any page of a file.
  if (!parsed.header_ok || judge(log, parsed, undo_only) != Verdict::kUndo) {
    discard();
    return;
  }
  std::map<std::string, std::uint64_t> sizes;
  for (const auto& e : parsed.entries)
    if (e.type == 1 && !sizes.count(e.file)) sizes[e.file] = e.value;
  std::map<std::string, std::unique_ptr<IoFile>> files;
  for (const auto& [file, size] : sizes) {
    files[file] = open_to_write(file, "undo the log", "undone");
  }
  std::size_t image = 0;
  for (const auto& e : parsed.entries) {
    if (e.type != 2) continue;
    const auto& bytes = parsed.images[image++];
    auto it = files.find(e.file);
    if (it == files.end()) continue;
    if (!it->second->write(e.value * kPageSize, bytes.data(), bytes.size()))
      fail(kUnableToRollback, with_reason(e.file + ": write failed") + "; the log is kept");
  }
  for (auto& [file, io] : files) {
    if (!io->truncate(sizes[file]) || !io->sync())
      fail(kUnableToRollback, with_reason(file + ": truncate or sync failed") + "; the log is kept");
  }
  files.clear();
  discard();
}

bool Journal::inspect(const std::string& log, std::vector<Entry>& entries, std::string& problem) {
  ParsedLog parsed;
  bool ok = parse_log(log, parsed);
  entries = parsed.entries;
  problem = parsed.problem;
  return ok && !parsed.damaged;
}

}  // namespace store
