#pragma once
// The undo log: transactions and the atomic single write.
//
// Log file layout:
//
//   OFFSET  SIZE  MEANING
//   0       8     magic "LDSKLOG5" (logs of "LDSKLOG1" to "LDSKLOG4" hold
//                 pages of earlier file formats, or do not name the state
//                 of every file, and are refused: the program that wrote
//                 them must undo them)
//   8       8     key derivation: passes  } of the file whose key seals
//   16      8     key derivation: memory  } the records
//   24      16    key derivation: salt    }
//   40      16    log id (random)
//   56      32    key check value of the sealing key
//   88      4     n: length of the list of files at 128 (low byte first)
//   92      4     zeros
//   96      32    BLAKE2b of bytes 0..95
//   128     n     the files of the set, every file open when the
//                 transaction began (touched by it or not), each as it was
//                 then: name length (1), name, file id (16), size (8),
//                 image tag of page 1 (16)
//   128+n   32    BLAKE2b keyed by the sealing key of bytes 0..127+n: the
//                 header authenticates
//   160+n   ...   records
//
// Record: 4 bytes length n (low byte first), then n bytes: 24-byte nonce and
// the XChaCha20-Poly1305 sealed body with its tag; associated data is the log
// id and the record's sequence number. Bodies:
//   1 FILE  name length (1), name, original size (8): the size to truncate
//           to, file id (16): the file the log was written for
//   2 PAGE  name length (1), name, page number (4), the page's 4096 bytes as
//           they were on the disk before the transaction
//   3 NEW   name length (1), name, size at the commit (8), authentication tag
//           of page 1 as sealed at the commit (16): the file's new state,
//           logged at the commit before any page of it is written
//   5 IMAGE name length (1), name, page number (4), the page's 4096 bytes as
//           sealed at the commit (the log of single writes)
//   6 COMMIT name length 0, number of the write in the log (8): the images
//           and NEW records before it are one write, done
//   7 DELTA name length (1), name, page number (4), nonce of the page (24),
//           the units that changed (1 byte, bit u for unit u), their
//           payloads open: the page as sealed at the commit is the payload
//           of its last IMAGE or DELTA before it in the log with those units
//           put in, sealed under that nonce (the log of single writes, for a
//           page logged whole since the last checkpoint)
//
// A log is read up to its last whole record that opens; a torn or garbage
// tail is ignored, and so are records of an earlier transaction (another log
// id) left behind the current ones. A record that does not open but has a
// whole record of this log after it is damage, not a torn tail: such a log
// is refused (65) and kept. So is a log whose header does not check out or
// authenticate while bytes follow it: the first records are written and
// synced with the header, before any page of a file, so only a header cut
// short with nothing after it is a torn first write (nothing to undo).
//
// The state of a file is its id, its size and the image tag of its page 1.
// Every write to a file seals page 1 afresh under a random nonce (its digest
// changes, store/pager.h), and page 1 holds the digest of every other page:
// no other state of the file bears the same page 1.
//
// Recovery, over the files of the log's list:
//   - a log that touched no file, or whose touched files are all in the
//     state the list names (with every page opening and adding up to page
//     1's digest), has nothing to undo: no page of it reached the disk, and
//     the log is discarded without writing;
//   - a log that names the new state of every file it touched, with those
//     files in it, belongs to a transaction that finished: it is discarded
//     and nothing undone;
//   - otherwise it is undone, only when every file of the list is there with
//     the id the list names, every file it did not touch is in the state the
//     list names, and every file it touched, as the undo would leave it, is
//     in that state too (page 1 of the list, each page opening and adding up
//     to its digest).
// Anything else (a restored backup, another data set, a file changed or put
// in place of one the log names) is refused (65): the log is kept, nothing
// is written, and the message names the file and why.
//
// The log of single writes (LAWDESK.JNL) holds the new images instead: a
// single write appends the FILE records of the files it is the first to
// touch since the header, the images of its pages as sealed, each file's
// NEW state and a COMMIT, and syncs the log once: the write is then
// durable. Its pages stay in the cache, pending (store/pager.h): each is
// written to its file, without a sync, when it leaves the cache, before a
// roll back or a failed commit drops it, when a file is opened, or at the
// checkpoint; until then it is read from the cache. A page logged again
// before the checkpoint is logged as the units that changed (DELTA), when
// they are at most half of it. The writes that follow
// append to the same log, until a checkpoint (the log past a size, a
// transaction's begin, a check, a file closed or opened, the end of the
// program) syncs the files written and closes the log by blanking its
// magic. The header names the files as the last checkpoint left them.
// Recovery of such a log ignores what follows its last COMMIT (it reached no
// file) and writes the last image of each page, sets each file to its last
// NEW size and syncs the files, only when every file of the list is there
// with its id, every file no write touched is in the state the list names,
// and every touched file, as the log would leave it, bears the tag of its
// last NEW, with each page opening and adding up to page 1's digest; else it
// is refused (65) as above. Writing the images again gives the same files,
// so a crash in a checkpoint or in a recovery recovers again. A single
// write whose pages must reach the disk before its commit (a spill) is
// logged for an undo instead, after a checkpoint.
//
// A transaction of the program commits the same way, through a log of its
// own ("TRANSACT"), begun after a checkpoint: its pages stay in the cache
// until the commit writes the header, their images, the NEW states and a
// COMMIT to the log and syncs it once. The log then stays, holding the
// finished transaction, until the next checkpoint syncs the files and
// removes it; a transaction begun, a single write, a roll back with no
// transaction and every checkpoint above come first. A transaction that
// spills pages before its commit (larger than the cache) is logged for an
// undo from that point on: its log gets the before-images, and its commit
// takes two rounds of syncs (the log, then the written files) and removes
// the log. A transaction cut short before its COMMIT wrote nothing to a file
// (or only pages its undo puts back), so the next start never sees it.
//
// At most one log holds writes the files may lack: a transaction begins
// only once the closing of the log of single writes is durable, and a
// single write after a transaction checkpoints it first. A crash can bring
// back two (the removal of a transaction's log not yet durable under the
// first single write after it): the transaction's is the older, and the
// start recovers it first.
//
// "TRANSACT" exists from the begin of the program's transaction to the
// checkpoint after its end (or, logged for an undo, to its end). The log of
// single writes stays in place; a checkpoint (or a write logged for an undo)
// closes it by blanking its magic. A log closed without a sync of its own
// (removed, or its magic blanked) is made durable before any page of a
// later transaction is written, and at the first open of a run for what an
// earlier run closed.
//
// States:
//
//   IDLE --begin()--> ACTIVE --commit()--> IDLE
//                       |  \--I/O error--> FAILED --rollback()--> IDLE
//                       \--rollback()--> IDLE
//
// Invariants:
//   1. While ACTIVE, a page of a file that existed when the transaction
//      began is overwritten on the disk only after its before-image and the
//      file's original size are durable in the log (before_write, spill).
//   2. An undo commit syncs every written file before it removes the log; so
//      a log that exists names every change that may be on the disk. The
//      pages of a write logged through new images reach its files only after
//      its COMMIT is durable, and a checkpoint syncs them before it closes
//      the log. A log closed
//      without a sync is closed on the disk before another transaction
//      writes a page: a log that a crash brings back was the last to write.
//   3. Roll back puts the before-images back, truncates the files, syncs them
//      and only then removes the log: rolling back twice, or again after a
//      crash during a roll back, gives the same files.
//   4. A commit that fails is undone, and its new states are cut from the
//      log first; a roll back in the program always undoes.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "store/io.h"
#include "store/pager.h"

namespace store {

// The log of writes made outside any transaction.
inline constexpr const char* kSingleLog = "LAWDESK.JNL";
// The log of the program's transactions, looked for at every start.
inline constexpr const char* kTransactionLog = "TRANSACT";

class Journal {
 public:
  static Journal& get();

  bool active() const { return state_ != State::kIdle; }
  bool user() const { return user_; }
  bool failed() const { return state_ == State::kFailed; }
  const std::string& log_name() const { return log_name_; }

  // user = true: a transaction of the program, its log created at once.
  void begin(const std::string& log, bool user);
  void commit();    // fails 49; then the transaction has been rolled back
  void rollback();  // fails 65 when the undo could not be done
  void set_failed() {
    if (state_ == State::kActive) state_ = State::kFailed;
  }

  // Pager side.
  void attach(Pager& p);  // p is open: its file is one of the set a log binds
  void touch(Pager& p);   // p is about to get a dirty page; fails 5 when p may not be written
  void spill(Pager& p);   // p must write its dirty pages now
  void forget(Pager& p);

  // Undoes a log left on the disk by an earlier run, if it exists; fails 65
  // when it cannot, 5 when the log was written under another owner or one
  // of the files it names is locked by another program.
  // undo_only: the program's own roll back, which never takes a
  // transaction for finished.
  static void recover(const std::string& log, bool undo_only = false);
  // At the first open of a run: makes durable the closing of the logs that
  // an earlier run closed without a sync.
  void settle();
  // True when a log holds nothing to undo: missing, empty, or closed (its
  // magic blanked, in whole or, by a closing cut short, in part).
  static bool idle(const std::string& log);

  // Reads a log without changing anything: false when it does not open.
  struct Entry {
    int type = 0;  // 1 FILE, 2 PAGE, 3 NEW, 4 BEGIN (a file of the header's list), 5 IMAGE, 6 COMMIT, 7 DELTA
    std::string file;
    std::uint64_t value = 0;                   // original size, page number or size at the commit or begin
    FileId id{};                               // FILE, BEGIN: the file's id
    std::array<std::uint8_t, kTagSize> tag{};  // NEW, BEGIN: the tag of page 1
  };
  static bool inspect(const std::string& log, std::vector<Entry>& entries, std::string& problem);

  // Brings the files up to date with the log of single writes: syncs every
  // file written since the last checkpoint, then closes the log. Fails 49.
  void checkpoint();
  // The log of single writes holds writes that the files are not yet synced
  // with.
  bool live() const { return live_.on; }
  // A file whose disk lacks a committed page it could not be written (a
  // failing disk, as frames were dropped): it is neither read nor written
  // again in this run, and the next start brings it up to date from the log.
  bool behind(const std::string& file) const {
    return !live_.behind.empty() && live_.behind.count(file) != 0;
  }
  static std::string behind_message(const std::string& file) {
    return file + ": a committed write could not reach the file; it is brought up to date at the next start";
  }
  // The size of the log of single writes past which a commit checkpoints.
  static void set_checkpoint_bytes(std::uint64_t bytes);

  void reset();  // forgets the transaction
  // Forgets everything a run knows (tests: a new run, after a simulated
  // crash).
  void new_run() {
    reset();
    removed_unsynced_ = single_unsynced_ = false;
    live_ = Live{};
  }

 private:
  enum class State { kIdle, kActive, kFailed };
  struct Touched {
    std::uint32_t original_pages = 0;
    std::uint64_t original_size = 0;
    std::set<std::uint32_t> logged;
    bool recorded = false;
  };

  // A page as committed: its payload, sealed under its nonce.
  struct Logged {
    std::array<std::uint8_t, kPayload> payload;
    std::array<std::uint8_t, kNonceSize> nonce;
  };
  // The log of single writes between two checkpoints.
  struct Live {
    std::string name;            // the log: of single writes, or of the last transaction
    std::unique_ptr<IoFile> io;  // the log, kept open between writes
    bool on = false;             // it holds committed writes
    std::uint64_t size = 0;
    std::uint32_t seq = 0;
    std::uint64_t commits = 0;
    FileId id{};
    SecretKey key{};
    std::set<std::string> files;  // named by a FILE record of it
    // Each page as last logged in it: the next change of the page is logged
    // against it, and a page pending in the cache is written as it.
    std::map<std::pair<std::string, std::uint32_t>, Logged> logged;
    std::set<Pager*> unsynced;     // written since the last checkpoint
    bool set_changed = false;      // a file opened or closed since its header
    bool keep = false;             // a file closed without its sync: only recovery may close the log
    std::set<std::string> behind;  // files a committed page could not be written to
  };

  // Nonces for the records of a commit, drawn a batch at a time.
  struct Nonces {
    bool on = false;
    std::vector<std::uint8_t> bytes;
    std::size_t next = 0;
  };

  void write_pending_or_keep(Pager& p);
  void commit_redo();
  void to_undo();  // a transaction of single writes that must spill: logged for an undo
  void open_log(const Pager& p);
  void add_record(const std::vector<std::uint8_t>& body);
  void log_pages(Pager& p);
  void flush_log();
  // Writes the pending pages of p as committed (store/pager.h); fails 49.
  void write_pending(Pager& p);
  void retire_closed();                          // makes durable the closing of earlier logs; fails 49
  void remove_unsynced(const std::string& log);  // removes a log without a sync; fails 49

  State state_ = State::kIdle;
  bool user_ = false;
  std::string log_name_;
  std::map<Pager*, Touched> touched_;
  std::vector<Pager*> open_;  // every pager alive, in the order they opened
  std::unique_ptr<IoFile> log_;
  bool log_created_ = false;  // the file exists on the disk
  bool log_dir_synced_ = false;
  bool log_written_ = false;  // some record is in it
  std::uint64_t log_size_ = 0;
  std::uint32_t seq_ = 0;
  SecretKey log_key_{};
  FileId log_id_{};
  std::vector<std::uint8_t> pending_;  // records not yet written
  // A transaction of single writes commits through the new images of its
  // pages (see above), unless it had to spill.
  bool redo_ = false;
  Live live_;
  Nonces nonces_;
  // A log was removed, or the log of single writes blanked, and that is not
  // yet durable. Not cleared by reset(): they outlive a transaction.
  bool removed_unsynced_ = false;
  bool single_unsynced_ = false;
};

}  // namespace store
