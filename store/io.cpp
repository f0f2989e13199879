#include "store/io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

namespace store {
namespace {

thread_local int t_reason = 0;

// Records errno as the reason of a failed call; returns false.
bool failed_call() {
  t_reason = errno;
  return false;
}

// ---------------------------------------------------------------------------
// POSIX files in the current directory.

class PosixFile : public IoFile {
 public:
  // read_only: why the file could not be opened for writing (an errno
  // value), or 0.
  PosixFile(int fd, int read_only) : fd_(fd), read_only_(read_only) {}
  ~PosixFile() override { ::close(fd_); }
  bool read(std::uint64_t offset, void* data, std::size_t n) override {
    auto* p = static_cast<char*>(data);
    while (n > 0) {
      ssize_t r = ::pread(fd_, p, n, static_cast<off_t>(offset));
      if (r < 0 && errno == EINTR) continue;
      if (r == 0) errno = EIO;  // the file ends before the bytes asked for
      if (r <= 0) return failed_call();
      p += r;
      n -= static_cast<std::size_t>(r);
      offset += static_cast<std::uint64_t>(r);
    }
    return true;
  }
  bool write(std::uint64_t offset, const void* data, std::size_t n) override {
    if (read_only_) return refuse();
    const auto* p = static_cast<const char*>(data);
    while (n > 0) {
      ssize_t r = ::pwrite(fd_, p, n, static_cast<off_t>(offset));
      if (r < 0 && errno == EINTR) continue;
      if (r == 0) errno = ENOSPC;
      if (r <= 0) return failed_call();
      p += r;
      n -= static_cast<std::size_t>(r);
      offset += static_cast<std::uint64_t>(r);
    }
    return true;
  }
  bool sync() override { return read_only_ || ::fdatasync(fd_) == 0 || failed_call(); }
  void start_writeback(std::uint64_t offset, std::size_t n) override {
    if (!read_only_)
      ::sync_file_range(fd_, static_cast<off_t>(offset), static_cast<off_t>(n), SYNC_FILE_RANGE_WRITE);
  }
  bool truncate(std::uint64_t size) override {
    if (read_only_) return refuse();
    return ::ftruncate(fd_, static_cast<off_t>(size)) == 0 || failed_call();
  }
  std::uint64_t size() override {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return 0;
    return static_cast<std::uint64_t>(st.st_size);
  }
  bool writable() override { return read_only_ == 0 || refuse(); }

 private:
  bool refuse() const {
    errno = read_only_;
    return failed_call();
  }
  int fd_;
  int read_only_;
};

// Threads that sync files for a caller that syncs one more itself. They are
// started once and then wait for work: starting a thread costs a good part
// of what a sync of one page does.
class Syncers {
 public:
  bool sync_all(const std::vector<IoFile*>& files) {
    std::lock_guard<std::mutex> one_at_a_time(caller_);
    {
      std::lock_guard<std::mutex> lock(m_);
      jobs_.assign(files.begin() + 1, files.end());
      next_ = 0;
      pending_ = jobs_.size();
      ok_ = true;
      for (; workers_ < jobs_.size(); ++workers_) std::thread([this] { work(); }).detach();
    }
    work_.notify_all();
    bool ok = files[0]->sync();
    std::unique_lock<std::mutex> lock(m_);
    done_.wait(lock, [this] { return pending_ == 0; });
    jobs_.clear();
    return ok && ok_;
  }

 private:
  void work() {
    std::unique_lock<std::mutex> lock(m_);
    for (;;) {
      work_.wait(lock, [this] { return next_ < jobs_.size(); });
      IoFile* f = jobs_[next_++];
      lock.unlock();
      bool ok = f->sync();
      lock.lock();
      ok_ = ok_ && ok;
      if (--pending_ == 0) done_.notify_all();
    }
  }

  std::mutex caller_;
  std::mutex m_;
  std::condition_variable work_, done_;
  std::vector<IoFile*> jobs_;  // to sync; next_ is the first not taken
  std::size_t next_ = 0;
  std::size_t pending_ = 0;  // taken or not, not yet done
  bool ok_ = true;
  std::size_t workers_ = 0;
};

class PosixEnv : public Env {
 public:
  std::unique_ptr<IoFile> open(const std::string& name, bool create) override {
    int flags = O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0);
    int fd = ::open(name.c_str(), flags, 0600);
    int read_only = 0;
    if (fd < 0 && !create && (errno == EACCES || errno == EROFS)) {
      read_only = errno;
      fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (fd < 0) {
      failed_call();
      return nullptr;
    }
    // Reads need not stamp the file's access time (refused, and then
    // stamped, on a file of another user).
    if (int fl = ::fcntl(fd, F_GETFL); fl >= 0) (void)::fcntl(fd, F_SETFL, fl | O_NOATIME);
    return std::make_unique<PosixFile>(fd, read_only);
  }
  bool exists(const std::string& name) override {
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0;
  }
  bool remove(const std::string& name) override {
    return ::unlink(name.c_str()) == 0 || errno == ENOENT || failed_call();
  }
  bool rename(const std::string& from, const std::string& to) override {
    return ::rename(from.c_str(), to.c_str()) == 0 || failed_call();
  }
  bool sync_dir() override {
    int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return failed_call();
    bool ok = ::fsync(fd) == 0 || failed_call();
    ::close(fd);
    return ok;
  }
  // The disk flushes of several files overlap when they run at once.
  bool sync_all(const std::vector<IoFile*>& files) override {
    if (files.size() < 2) return Env::sync_all(files);
    return syncers().sync_all(files);
  }
  bool sync_all_and_dir(const std::vector<IoFile*>& files) override {
    // The directory as one more file to sync, beside the others.
    class Dir : public IoFile {
     public:
      explicit Dir(PosixEnv& env) : env_(env) {}
      bool read(std::uint64_t, void*, std::size_t) override { return false; }
      bool write(std::uint64_t, const void*, std::size_t) override { return false; }
      bool sync() override { return env_.sync_dir(); }
      bool truncate(std::uint64_t) override { return false; }
      std::uint64_t size() override { return 0; }

     private:
      PosixEnv& env_;
    } dir(*this);
    std::vector<IoFile*> all(files);
    all.push_back(&dir);
    return sync_all(all);
  }
  // flock() locks belong to the open file description: one descriptor per
  // name, held until unlock, so the program never conflicts with itself. A
  // process forked from this one shares the descriptions; its inherited
  // locks are not its own, so it asks for them afresh.
  bool lock(const std::string& name) override {
    if (auto it = locks_.find(name); it != locks_.end()) {
      if (it->second.owner == ::getpid()) return true;
      ::close(it->second.fd);  // leaves the lock with the process that took it
      locks_.erase(it);
    }
    int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return failed_call();
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      failed_call();
      ::close(fd);
      return false;
    }
    locks_[name] = Held{fd, ::getpid()};
    return true;
  }
  void unlock(const std::string& name) override {
    auto it = locks_.find(name);
    if (it == locks_.end()) return;
    ::close(it->second.fd);
    locks_.erase(it);
  }

 private:
  struct Held {
    int fd;
    pid_t owner;
  };
  // The syncing threads of this process. A process forked from this one
  // has none of them, only their state as it stood, locks they held
  // included: it leaves that state alone, never destroyed, and starts its
  // own.
  Syncers& syncers() {
    if (syncers_owner_ != ::getpid()) {
      if (syncers_) forsaken_.push_back(syncers_.release());
      syncers_ = std::make_unique<Syncers>();
      syncers_owner_ = ::getpid();
    }
    return *syncers_;
  }
  std::map<std::string, Held> locks_;
  std::unique_ptr<Syncers> syncers_;
  pid_t syncers_owner_ = 0;
  std::vector<Syncers*> forsaken_;  // a parent's, kept reachable
};

Env* g_env = nullptr;

bool fault() {
  t_reason = ENOSPC;
  return false;
}

bool denied() {
  t_reason = EACCES;
  return false;
}

// ---------------------------------------------------------------------------
// Files in memory.

class MemFile : public IoFile {
 public:
  explicit MemFile(std::shared_ptr<MemEnv::Node> node) : node_(std::move(node)), epoch_(node_->epoch) {}
  bool read(std::uint64_t offset, void* data, std::size_t n) override {
    if (offset + n > node_->data.size()) return false;
    std::memcpy(data, node_->data.data() + offset, n);
    return true;
  }
  bool write(std::uint64_t offset, const void* data, std::size_t n) override {
    if (gone()) return false;
    if (node_->read_only) return denied();
    if (node_->data.size() < offset + n) node_->data.resize(offset + n);
    std::memcpy(node_->data.data() + offset, data, n);
    const auto* p = static_cast<const std::uint8_t*>(data);
    node_->unsynced.push_back({offset, std::vector<std::uint8_t>(p, p + n)});
    return true;
  }
  bool sync() override {
    if (gone()) return false;
    node_->durable = node_->data;
    node_->unsynced.clear();
    return true;
  }
  bool truncate(std::uint64_t size) override {
    if (gone()) return false;
    if (node_->read_only) return denied();
    node_->data.resize(size);
    return true;
  }
  std::uint64_t size() override { return node_->data.size(); }
  bool writable() override { return !node_->read_only || denied(); }

 protected:
  // Opened before a crash.
  bool gone() {
    if (epoch_ == node_->epoch) return false;
    t_reason = EBADF;
    return true;
  }
  std::shared_ptr<MemEnv::Node> node_;
  std::uint64_t epoch_;
};

class FaultFile : public MemFile {
 public:
  FaultFile(std::shared_ptr<MemEnv::Node> node, FaultEnv& env) : MemFile(std::move(node)), env_(env) {}
  bool write(std::uint64_t offset, const void* data, std::size_t n) override {
    if (!env_.step()) return fault();
    return MemFile::write(offset, data, n);
  }
  bool sync() override {
    if (!env_.step()) return fault();
    return MemFile::sync();
  }
  bool truncate(std::uint64_t size) override {
    if (!env_.step()) return fault();
    return MemFile::truncate(size);
  }

 private:
  FaultEnv& env_;
};

}  // namespace

Env& posix_env() {
  // Never destroyed: files closed at program end still unlock through it.
  static PosixEnv* e = new PosixEnv;
  return *e;
}

Env& env() { return g_env ? *g_env : posix_env(); }

std::string io_reason() { return t_reason == 0 ? std::string() : std::string(std::strerror(t_reason)); }
void set_io_reason(int error) { t_reason = error; }
void set_env(Env* e) { g_env = e; }

std::unique_ptr<IoFile> MemEnv::open(const std::string& name, bool create) {
  auto node = find_node(name, create);
  if (!node) return nullptr;
  return std::make_unique<MemFile>(node);
}

std::shared_ptr<MemEnv::Node> MemEnv::find_node(const std::string& name, bool create) {
  auto it = files_.find(name);
  if (it == files_.end()) {
    if (!create) return nullptr;
    it = files_.emplace(name, std::make_shared<Node>()).first;
  }
  return it->second;
}

bool MemEnv::exists(const std::string& name) { return files_.count(name) != 0; }

bool MemEnv::remove(const std::string& name) {
  files_.erase(name);
  return true;
}

bool MemEnv::rename(const std::string& from, const std::string& to) {
  auto it = files_.find(from);
  if (it == files_.end()) return false;
  auto node = it->second;
  files_.erase(it);
  files_[to] = node;
  return true;
}

bool MemEnv::sync_dir() {
  durable_ = files_;
  return true;
}

// One program uses a MemEnv: its locks never conflict.
bool MemEnv::lock(const std::string& name) {
  locks_.insert(name);
  return true;
}
void MemEnv::unlock(const std::string& name) { locks_.erase(name); }

void MemEnv::crash(Survivors kept) {
  files_ = durable_;
  for (auto& [name, node] : files_) {
    auto& d = node->durable;
    const std::size_t n = node->unsynced.size();
    auto keep = [&](std::size_t i) {
      return kept == Survivors::kAll || (kept == Survivors::kLastTorn && i + 1 == n) ||
             (kept == Survivors::kEveryOtherTorn && i % 2 == 0);
    };
    // The last write kept goes in part when the pattern tears.
    std::size_t last_kept = n;
    for (std::size_t i = 0; i < n; ++i)
      if (keep(i)) last_kept = i;
    for (std::size_t i = 0; i < n; ++i) {
      if (!keep(i)) continue;
      const auto& w = node->unsynced[i];
      const bool torn = i == last_kept && kept != Survivors::kAll;
      const std::size_t len = torn ? w.bytes.size() / 2 : w.bytes.size();
      if (d.size() < w.offset + len) d.resize(w.offset + len);
      std::memcpy(d.data() + w.offset, w.bytes.data(), len);
    }
    node->unsynced.clear();
    node->data = node->durable;
    ++node->epoch;
  }
  locks_.clear();
}

std::vector<std::uint8_t>* MemEnv::contents(const std::string& name) {
  auto it = files_.find(name);
  return it == files_.end() ? nullptr : &it->second->data;
}

void MemEnv::set_read_only(const std::string& name, bool read_only) {
  if (auto it = files_.find(name); it != files_.end()) it->second->read_only = read_only;
}

std::vector<std::string> MemEnv::names() const {
  std::vector<std::string> out;
  for (const auto& [name, node] : files_) out.push_back(name);
  return out;
}

bool FaultEnv::step() {
  if (stopped_) return false;
  ++count_;
  if (count_ == fail_at_) {
    fired_ = true;
    if (stop_) stopped_ = true;
    return false;
  }
  return true;
}

std::unique_ptr<IoFile> FaultEnv::open(const std::string& name, bool create) {
  if (create && !exists(name) && !step()) {
    fault();
    return nullptr;
  }
  auto node = find_node(name, create);
  if (!node) return nullptr;
  return std::make_unique<FaultFile>(node, *this);
}

bool FaultEnv::sync_dir() {
  if (!step()) return fault();
  return MemEnv::sync_dir();
}

bool FaultEnv::remove(const std::string& name) {
  if (!step()) return fault();
  return MemEnv::remove(name);
}

bool FaultEnv::rename(const std::string& from, const std::string& to) {
  if (!step()) return fault();
  return MemEnv::rename(from, to);
}

}  // namespace store
