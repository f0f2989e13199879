#pragma once
// The undo log: transactions and the atomic single write.
//
// Log file layout:
//
//   OFFSET  SIZE  MEANING
//   0       8     magic "LDSKLOG2"
//   8       8     key derivation: passes  } of the file whose key seals
//   16      8     key derivation: memory  } the records
//   24      16    key derivation: salt    }
//   40      16    log id (random)
//   56      32    key check value of the sealing key
//   88      32    BLAKE2b of bytes 0..87
//   120     8     zeros
//   128     ...   records
//
// Record: 4 bytes length n (low byte first), then n bytes: 24-byte nonce and
// the XChaCha20-Poly1305 sealed body with its tag; associated data is the log
// id and the record's sequence number. Bodies:
//   1 FILE  name length (1), name, original size (8): the size to truncate
//           to, file id (16): the file the log was written for
//   2 PAGE  name length (1), name, page number (4), the page's 4096 bytes as
//           they were on the disk before the transaction
//
// A log is read up to its last whole record that opens; a torn or garbage
// tail is ignored, and so are records of an earlier transaction (another log
// id) left behind the current ones. A record that does not open but has a
// whole record of this log after it is damage, not a torn tail: such a log
// is refused (65) and kept.
//
// A log is undone only over the files it was written for: every file it
// names must be there with the id it names, and the files as the undo would
// leave them must agree with their headers (each page opens, and the pages
// add up to the digest of page 1, store/pager.h). A restored backup, another
// data set or a file put in place of one the log names fails that test: the
// log is refused (65) and kept, and nothing is written.
//
// "TRANSACT" exists from the begin of the program's transaction to its end.
// The log of single writes stays in place; a write closes it by blanking its
// magic.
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
//   2. Commit syncs every written file before it removes the log; so a log
//      that exists names every change that may be on the disk.
//   3. Roll back puts the before-images back, truncates the files, syncs them
//      and only then removes the log: rolling back twice, or again after a
//      crash during a roll back, gives the same files.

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
  void touch(Pager& p);  // p is about to get a dirty page
  void spill(Pager& p);  // p must write its dirty pages now
  void forget(Pager& p);

  // Undoes a log left on the disk by an earlier run, if it exists; fails 65
  // when it cannot, 5 when the log was written under another owner or one
  // of the files it names is locked by another program.
  static void recover(const std::string& log);
  // True when a log holds nothing to undo: missing, empty, or closed (its
  // magic blanked).
  static bool idle(const std::string& log);

  // Reads a log without changing anything: false when it does not open.
  struct Entry {
    int type;
    std::string file;
    std::uint64_t value;  // original size or page number
    FileId id{};          // FILE: the file's id
  };
  static bool inspect(const std::string& log, std::vector<Entry>& entries, std::string& problem);

  void reset();  // forgets everything (tests, after a simulated crash)

 private:
  enum class State { kIdle, kActive, kFailed };
  struct Touched {
    std::uint32_t original_pages = 0;
    std::uint64_t original_size = 0;
    std::set<std::uint32_t> logged;
    bool recorded = false;
  };

  void open_log(const Pager& p);
  void add_record(const std::vector<std::uint8_t>& body);
  void log_pages(Pager& p);
  void flush_log();
  void undo();

  State state_ = State::kIdle;
  bool user_ = false;
  std::string log_name_;
  std::map<Pager*, Touched> touched_;
  std::unique_ptr<IoFile> log_;
  bool log_created_ = false;  // the file exists on the disk
  bool log_dir_synced_ = false;
  bool log_written_ = false;  // some record is in it
  std::uint64_t log_size_ = 0;
  std::uint32_t seq_ = 0;
  SecretKey log_key_{};
  FileId log_id_{};
  std::vector<std::uint8_t> pending_;  // records not yet written
};

}  // namespace store
