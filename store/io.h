#pragma once
// The one seam through which the store touches the disk.
//
// Every data, key and log file is read and written through an IoFile that an
// Env opens. The program uses the POSIX environment; tests put an in-memory
// environment under the store, or a faulty one that fails the Nth write or
// sync and can simulate a crash (unsynced data dropped, the last page torn).
//
// All calls return false on failure; nothing throws. A failed call leaves
// the system's reason for io_reason().

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace store {

class IoFile {
 public:
  virtual ~IoFile() = default;
  // Reads exactly n bytes at offset; false on error or when the file is shorter.
  virtual bool read(std::uint64_t offset, void* data, std::size_t n) = 0;
  virtual bool write(std::uint64_t offset, const void* data, std::size_t n) = 0;
  virtual bool sync() = 0;
  // Asks for bytes [offset, offset + n), written, to go to the disk now
  // rather than at the next sync, which then has less to wait for; it
  // promises nothing, and only sync() makes them durable.
  virtual void start_writeback(std::uint64_t /*offset*/, std::size_t /*n*/) {}
  virtual bool truncate(std::uint64_t size) = 0;
  virtual std::uint64_t size() = 0;
  // Whether the file may be written: false, with the system's reason for
  // io_reason(), when only reading it was allowed.
  virtual bool writable() { return true; }
};

class Env {
 public:
  virtual ~Env() = default;
  // Opens an existing file (create = false) or opens and creates it, empty
  // when it did not exist (create = true). Null on failure. An existing file
  // that may not be written is opened for reading only: its writes fail.
  virtual std::unique_ptr<IoFile> open(const std::string& name, bool create) = 0;
  virtual bool exists(const std::string& name) = 0;
  virtual bool remove(const std::string& name) = 0;
  virtual bool rename(const std::string& from, const std::string& to) = 0;
  // Makes creations, removals and renames in the current directory durable.
  virtual bool sync_dir() = 0;
  // Syncs several files; all must succeed. In order, unless the environment
  // can do better.
  virtual bool sync_all(const std::vector<IoFile*>& files) {
    bool ok = true;
    for (IoFile* f : files) ok = f->sync() && ok;
    return ok;
  }
  // Syncs files and the current directory (as sync_dir()); all must
  // succeed. The directory after the files, unless the environment can do
  // better.
  virtual bool sync_all_and_dir(const std::vector<IoFile*>& files) {
    bool ok = sync_all(files);
    return sync_dir() && ok;
  }
  // An exclusive lock on a name (a file or a folder such as "."), held by
  // this environment until unlock(); false when another program, or another
  // process forked from this one, holds it.
  virtual bool lock(const std::string& name) = 0;
  virtual void unlock(const std::string& name) = 0;
};

// The system's reason for the last failed call of this thread, as text
// ("No space left on device"); "" when none is known.
std::string io_reason();
// Sets the reason a call failed for (an errno value); 0 clears it.
void set_io_reason(int error);

// The environment in use (the POSIX one unless a test set another).
Env& env();
void set_env(Env* e);  // null restores the POSIX environment
Env& posix_env();

// Files held in memory. A write is visible at once; it becomes durable (kept
// by crash()) only after the file's sync, and creations, removals and renames
// only after sync_dir().
class MemEnv : public Env {
 public:
  std::unique_ptr<IoFile> open(const std::string& name, bool create) override;
  bool exists(const std::string& name) override;
  bool remove(const std::string& name) override;
  bool rename(const std::string& from, const std::string& to) override;
  bool sync_dir() override;
  bool lock(const std::string& name) override;
  void unlock(const std::string& name) override;

  // Which of a file's writes since its last sync a crash keeps: none; the
  // last one in part (its first half, as a torn page); every one; or every
  // other one (the first, the third, ...), the last of those in part. The
  // disk may write back unsynced pages in any order, so a write may be kept
  // while an earlier one is lost.
  enum class Survivors { kNone, kLastTorn, kAll, kEveryOtherTorn };
  // Back to the durable state: every file loses the unsynced writes that
  // `kept` does not keep, and the directory what was not synced.
  void crash(Survivors kept);
  void crash(bool tear) { crash(tear ? Survivors::kLastTorn : Survivors::kNone); }

  // Direct access for tests.
  std::vector<std::uint8_t>* contents(const std::string& name);
  // A file that may be read but not written, as a file of mode 0400 is for
  // its owner: it opens, and its writes fail with "Permission denied".
  void set_read_only(const std::string& name, bool read_only);
  std::vector<std::string> names() const;

  struct Node {
    std::vector<std::uint8_t> data;     // what reads see
    std::vector<std::uint8_t> durable;  // what survives a crash
    bool read_only = false;
    // The writes not yet synced, in the order they were made.
    struct Write {
      std::uint64_t offset = 0;
      std::vector<std::uint8_t> bytes;
    };
    std::vector<Write> unsynced;
    // Counts the crashes: a handle opened before the last one belongs to a
    // program that is gone, and writes nothing.
    std::uint64_t epoch = 0;
  };

 protected:
  std::shared_ptr<Node> find_node(const std::string& name, bool create);

 private:
  std::map<std::string, std::shared_ptr<Node>> files_;    // the directory as seen
  std::map<std::string, std::shared_ptr<Node>> durable_;  // the directory after a crash
  std::set<std::string> locks_;
};

// A MemEnv that counts writes and syncs (file syncs and directory syncs) and
// fails one of them: the Nth such call fails, and when crash_at is set every
// later call fails too, as if the machine had stopped there. A failed call
// gives the reason of a full disk.
class FaultEnv : public MemEnv {
 public:
  std::unique_ptr<IoFile> open(const std::string& name, bool create) override;
  bool sync_dir() override;
  bool remove(const std::string& name) override;
  bool rename(const std::string& from, const std::string& to) override;

  void fail_at(long n, bool stop) {
    fail_at_ = n;
    stop_ = stop;
    count_ = 0;
    stopped_ = false;
    fired_ = false;
  }
  void disarm() {
    fail_at_ = -1;
    stopped_ = false;
  }
  long count() const { return count_; }
  bool stopped() const { return stopped_; }
  bool fired() const { return fired_; }

  // Whether the next counted call goes through.
  bool step();

 private:
  long fail_at_ = -1;
  long count_ = 0;
  bool stop_ = false;
  bool stopped_ = false;
  bool fired_ = false;
};

}  // namespace store
