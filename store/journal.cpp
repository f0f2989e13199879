#include "store/journal.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>

#include "store/store.h"

namespace store {
namespace {

constexpr std::size_t kLogHeader = 128;
constexpr char kLogMagic[] = "LDSKLOG4";
// Logs of these hold page images of earlier file formats.
constexpr const char* kOldLogMagics[] = {"LDSKLOG1", "LDSKLOG2", "LDSKLOG3"};

// The shortest and longest sealed record (a FILE or NEW record of a
// one-character name, a PAGE record of the longest name).
constexpr std::size_t kShortestRecord = kNonceSize + kTagSize + 2 + 1 + 8 + 16;
constexpr std::size_t kLongestRecord = kNonceSize + kTagSize + 2 + 255 + 4 + kPageSize;

std::vector<std::uint8_t> file_body(const std::string& name, std::uint64_t size, const FileId& id) {
  std::vector<std::uint8_t> b;
  b.push_back(1);
  b.push_back(static_cast<std::uint8_t>(name.size()));
  b.insert(b.end(), name.begin(), name.end());
  std::uint8_t n[8];
  put64(n, size);
  b.insert(b.end(), n, n + 8);
  b.insert(b.end(), id.begin(), id.end());
  return b;
}

std::vector<std::uint8_t> new_body(const std::string& name, std::uint64_t size, const std::uint8_t* tag) {
  std::vector<std::uint8_t> b;
  b.push_back(3);
  b.push_back(static_cast<std::uint8_t>(name.size()));
  b.insert(b.end(), name.begin(), name.end());
  std::uint8_t n[8];
  put64(n, size);
  b.insert(b.end(), n, n + 8);
  b.insert(b.end(), tag, tag + kTagSize);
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

void seal_record(const SecretKey& key, const FileId& id, std::uint32_t seq,
                 const std::vector<std::uint8_t>& body, std::vector<std::uint8_t>& out) {
  std::uint8_t ad[20];
  std::memcpy(ad, id.data(), 16);
  put32(ad + 16, seq);
  std::size_t n = kNonceSize + body.size() + crypto_aead_xchacha20poly1305_ietf_ABYTES;
  std::size_t at = out.size();
  out.resize(at + 4 + n);
  put32(out.data() + at, static_cast<std::uint32_t>(n));
  std::uint8_t* nonce = out.data() + at + 4;
  randombytes_buf(nonce, kNonceSize);
  unsigned long long clen = 0;
  crypto_aead_xchacha20poly1305_ietf_encrypt(nonce + kNonceSize, &clen, body.data(), body.size(), ad,
                                             sizeof ad, nullptr, nonce, key.data());
}

struct ParsedLog {
  bool header_ok = false;
  bool foreign = false;
  bool damaged = false;  // a record that does not open has whole ones after it
  std::vector<Journal::Entry> entries;
  std::vector<std::vector<std::uint8_t>> images;  // for PAGE entries, in order
  std::string problem;
};

// Reads a log as far as it goes.
bool parse_log(const std::string& name, ParsedLog& out) {
  auto io = env().open(name, false);
  if (!io) {
    out.problem = "cannot open";
    return false;
  }
  std::uint64_t size = io->size();
  std::vector<std::uint8_t> all(size);
  if (size > 0 && !io->read(0, all.data(), all.size())) {
    out.problem = "cannot read";
    return false;
  }
  if (size < kLogHeader) {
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
  if (std::memcmp(all.data(), kLogMagic, 8) != 0 || sodium_memcmp(sum, all.data() + 88, 32) != 0) {
    out.problem = "header damaged";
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
  out.header_ok = true;
  std::size_t pos = kLogHeader;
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
      if ((e.type == 1 || e.type == 3) && rest == 8 + 16) {
        e.value = get64(p);
        std::memcpy(e.type == 1 ? e.id.data() : e.tag.data(), p + 8, 16);
        out.entries.push_back(e);
        good = true;
      } else if (e.type == 2 && rest == 4 + kPageSize) {
        e.value = get32(p);
        out.entries.push_back(e);
        out.images.emplace_back(p + 4, p + 4 + kPageSize);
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

// Refuses, before anything is written, a log that was not written for the
// files now in the folder: each file it names must bear the id it names,
// and the files as the undo would leave them must agree with their headers.
void check_files_match(const std::string& log, const ParsedLog& parsed) {
  const std::string kept = "; the log is kept and nothing was undone";
  std::map<std::string, const Journal::Entry*> files;
  for (const auto& e : parsed.entries)
    if (e.type == 1 && !files.count(e.file)) files[e.file] = &e;
  std::map<std::pair<std::string, std::uint64_t>, const std::vector<std::uint8_t>*> images;
  std::size_t image = 0;
  for (const auto& e : parsed.entries)
    if (e.type == 2) images.try_emplace({e.file, e.value}, &parsed.images[image++]);
  for (const auto& [name, e] : files) {
    auto io = env().open(name, false);
    if (!io)
      fail(kUnableToRollback, log + " does not match " + name + ": the file is not in the folder" + kept);
    std::array<std::uint8_t, kPageSize> raw;
    Preamble pre;
    if (!io->read(0, raw.data(), raw.size()) || !decode_preamble(raw.data(), pre) || pre.id != e->id)
      fail(kUnableToRollback, log + " does not match " + name +
                                  ": it was written for another file than the one "
                                  "now in the folder (another set of files?)" +
                                  kept);
    if (e->value % kPageSize != 0 || e->value < 2 * kPageSize)
      fail(kUnableToRollback,
           log + " does not match " + name + ": the size it names is not whole pages" + kept);
    const SecretKey& key = derive_key(pre.salt, pre.kdf);
    auto pages = static_cast<std::uint32_t>(e->value / kPageSize);
    std::uint64_t disk = io->size();
    std::uint64_t sum = 0, stored = 0;
    std::array<std::uint8_t, kPayload> payload;
    for (std::uint32_t page = 1; page < pages; ++page) {
      const std::uint8_t* sealed = raw.data();
      if (auto it = images.find({name, page}); it != images.end()) {
        sealed = it->second->data();
      } else if (std::uint64_t{page + 1} * kPageSize > disk ||
                 !io->read(std::uint64_t{page} * kPageSize, raw.data(), raw.size())) {
        fail(kUnableToRollback, log + " does not match " + name +
                                    ": the file is shorter than it was (a restored backup?)" + kept);
      }
      if (!open_page(key, pre.id, page, sealed, payload.data()))
        fail(kUnableToRollback, log + " does not match " + name + ": undone, its page " +
                                    std::to_string(page) + " would not open" + kept);
      if (page == 1)
        stored = stored_digest(payload.data());
      else
        sum ^= page_digest(key, page, tag_of(sealed));
    }
    if (sum != stored)
      fail(kUnableToRollback, log + " does not match " + name +
                                  ": undone, its pages would not agree with its header (a restored backup or "
                                  "another set of files?)" +
                                  kept);
  }
}

// Whether a file is as a commit left it: of the size it named, the file the
// log was written for, page 1 bearing the seal it was given at the commit,
// every page opening and all of them adding up to page 1's digest. Page 1
// is sealed afresh at every commit, with a random nonce: no earlier state of
// the file bears its tag.
bool in_new_state(const std::string& name, const FileId& id, const Journal::Entry& state) {
  auto io = env().open(name, false);
  if (!io || io->size() != state.value || state.value % kPageSize != 0 || state.value < 2 * kPageSize)
    return false;
  std::array<std::uint8_t, kPageSize> head;
  Preamble pre;
  if (!io->read(0, head.data(), head.size()) || !decode_preamble(head.data(), pre) || pre.id != id)
    return false;
  std::array<std::uint8_t, kTagSize> tag;
  std::uint32_t page = 0;
  return check_pages(*io, derive_key(pre.salt, pre.kdf), pre.id,
                     static_cast<std::uint32_t>(state.value / kPageSize), page,
                     tag.data()) == PagesCheck::kSound &&
         sodium_memcmp(tag.data(), state.tag.data(), kTagSize) == 0;
}

// Whether the transaction of a log reached the disk whole: the log names the
// new state of every file it names, and every file is in that state. Its
// before-images are then of no use.
bool finished(const ParsedLog& parsed) {
  std::map<std::string, const Journal::Entry*> files, states;
  for (const auto& e : parsed.entries) {
    if (e.type == 1) files.try_emplace(e.file, &e);
    if (e.type == 3) states.try_emplace(e.file, &e);
  }
  if (files.empty() || states.size() != files.size()) return false;
  for (const auto& [name, e] : files) {
    auto it = states.find(name);
    if (it == states.end() || !in_new_state(name, e->id, *it->second)) return false;
  }
  return true;
}

}  // namespace

bool Journal::idle(const std::string& log) {
  auto io = env().open(log, false);
  if (!io) return true;
  std::uint8_t magic[8] = {};
  if (io->size() < 8 || !io->read(0, magic, 8)) return true;
  return std::all_of(magic, magic + 8, [](std::uint8_t b) { return b == 0; });
}

Journal& Journal::get() {
  // Never destroyed: files closed at program end still reach it.
  static Journal* j = new Journal;
  return *j;
}

void Journal::reset() {
  state_ = State::kIdle;
  touched_.clear();
  log_.reset();
  pending_.clear();
  log_created_ = log_dir_synced_ = log_written_ = false;
  log_size_ = 0;
  seq_ = 0;
}

void Journal::begin(const std::string& log, bool user) {
  if (active()) fail(kLogoutAlreadyActive);
  reset();
  log_name_ = log;
  user_ = user;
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

void Journal::open_log(const Pager& p) {
  log_key_ = p.key();
  randombytes_buf(log_id_.data(), log_id_.size());
  std::vector<std::uint8_t> h(kLogHeader, 0);
  std::memcpy(h.data(), kLogMagic, 8);
  put64(h.data() + 8, p.preamble().kdf.passes);
  put64(h.data() + 16, p.preamble().kdf.memory);
  std::memcpy(h.data() + 24, p.preamble().salt.data(), 16);
  std::memcpy(h.data() + 40, log_id_.data(), 16);
  auto check = key_check(log_key_);
  std::memcpy(h.data() + 56, check.data(), 32);
  crypto_generichash(h.data() + 88, 32, h.data(), 88, nullptr, 0);
  pending_ = std::move(h);
}

void Journal::add_record(const std::vector<std::uint8_t>& body) {
  seal_record(log_key_, log_id_, seq_++, body, pending_);
}

void Journal::touch(Pager& p) {
  if (state_ == State::kIdle) fail(kUnableToLogTransaction, "write outside a transaction");
  if (state_ == State::kFailed) fail(kUnableToLogTransaction, "transaction failed; roll it back");
  auto [it, fresh] = touched_.try_emplace(&p);
  if (!fresh) return;
  if (seq_ == 0 && pending_.empty() && log_size_ == 0) open_log(p);
  it->second.original_pages = p.disk_pages();
  it->second.original_size = p.io().size();
  add_record(file_body(p.name(), it->second.original_size, p.preamble().id));
}

void Journal::log_pages(Pager& p) {
  auto& t = touched_[&p];
  for (std::uint32_t page : p.dirty_pages()) {
    if (page >= t.original_pages || t.logged.count(page)) continue;
    std::vector<std::uint8_t> body;
    body.push_back(2);
    body.push_back(static_cast<std::uint8_t>(p.name().size()));
    body.insert(body.end(), p.name().begin(), p.name().end());
    std::uint8_t n[4];
    put32(n, page);
    body.insert(body.end(), n, n + 4);
    std::size_t at = body.size();
    body.resize(at + kPageSize);
    if (!p.io().read(std::uint64_t{page} * kPageSize, body.data() + at, kPageSize))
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
    log_pages(p);
    flush_log();
    p.write_dirty();
  } catch (const StoreError&) {
    set_failed();
    throw;
  }
}

void Journal::forget(Pager& p) { touched_.erase(&p); }

void Journal::commit() {
  if (state_ == State::kIdle) return;
  if (state_ == State::kFailed) {
    rollback();
    fail(kUnableToLogTransaction, "the transaction had failed and was rolled back");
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
      auto one = std::find_if(pages.begin(), pages.end(), [](const SealedPage& s) { return s.page == 1; });
      if (one == pages.end()) fail(kUnableToLogTransaction, p->name() + ": page 1 not sealed at the commit");
      std::uint64_t size =
          std::max<std::uint64_t>(p->io().size(), std::uint64_t{p->page_count()} * kPageSize);
      add_record(new_body(p->name(), size, tag_of(one->raw.data())));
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
      if (!env().remove(log_name_)) fail(kUnableToLogTransaction, with_reason("cannot remove " + log_name_));
      removed_unsynced_ = true;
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

void Journal::rollback() {
  if (state_ == State::kIdle) return;
  log_.reset();
  pending_.clear();
  std::vector<Pager*> pagers;
  for (auto& [p, t] : touched_) pagers.push_back(p);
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
  if (Journal::idle(log)) {
    // The log of single writes stays in place between writes.
    if (log == kSingleLog) return;
    if (!env().remove(log) || !env().sync_dir()) fail(kUnableToRollback, "cannot remove " + log);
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
  if (!undo_only && finished(parsed)) {
    // The transaction finished; only its log was left.
    if (!env().remove(log) || !env().sync_dir()) fail(kUnableToRollback, "cannot remove " + log);
    return;
  }
  check_files_match(log, parsed);
  std::map<std::string, std::uint64_t> sizes;
  for (const auto& e : parsed.entries)
    if (e.type == 1 && !sizes.count(e.file)) sizes[e.file] = e.value;
  std::map<std::string, std::unique_ptr<IoFile>> files;
  for (const auto& [file, size] : sizes) {
    auto io = env().open(file, false);
    if (io) files[file] = std::move(io);
  }
  std::size_t image = 0;
  for (const auto& e : parsed.entries) {
    if (e.type != 2) continue;
    const auto& bytes = parsed.images[image++];
    auto it = files.find(e.file);
    if (it == files.end()) continue;
    if (!it->second->write(e.value * kPageSize, bytes.data(), bytes.size()))
      fail(kUnableToRollback, e.file + ": write failed");
  }
  for (auto& [file, io] : files) {
    if (!io->truncate(sizes[file]) || !io->sync())
      fail(kUnableToRollback, file + ": truncate or sync failed");
  }
  files.clear();
  if (!env().remove(log) || !env().sync_dir()) fail(kUnableToRollback, "cannot remove " + log);
}

bool Journal::inspect(const std::string& log, std::vector<Entry>& entries, std::string& problem) {
  ParsedLog parsed;
  bool ok = parse_log(log, parsed);
  entries = parsed.entries;
  problem = parsed.problem;
  return ok && !parsed.damaged;
}

}  // namespace store
