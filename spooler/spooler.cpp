#include "spooler/spooler.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

extern char** environ;

namespace spooler {
namespace {

// Ignores SIGPIPE while it lives, so that a spooler that dies early gives
// EPIPE instead of ending the program.
class NoSigpipe {
 public:
  NoSigpipe() {
    struct sigaction ign {};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    sigaction(SIGPIPE, &ign, &old_);
  }
  ~NoSigpipe() { sigaction(SIGPIPE, &old_, nullptr); }
  NoSigpipe(const NoSigpipe&) = delete;
  NoSigpipe& operator=(const NoSigpipe&) = delete;

 private:
  struct sigaction old_ {};
};

// Writes bytes[done..] to fd; `done` counts what went. 0 or an errno.
int write_all(int fd, std::string_view bytes, std::size_t& done) {
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

std::string first_line(const std::string& text) {
  std::string line = text.substr(0, text.find('\n'));
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

}  // namespace

long long now_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// The target must be a regular file or a character device: a FIFO or a
// socket could hold the program until something reads it, so it is refused
// (opened without waiting, then looked at).
bool append_to_file(const char* path, std::string_view bytes, std::size_t& done, std::string& reason) {
  const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (fd < 0) {
    reason = errno == ENXIO ? std::string("Cannot open ") + path + ": not a file or a device"
                            : std::string("Cannot open ") + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISCHR(st.st_mode))) {
    ::close(fd);
    reason = std::string("Cannot print to ") + path + ": not a file or a device";
    return false;
  }
  // A device may make a writer wait while it is busy, as a printer does.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  int err = write_all(fd, bytes, done);
  if (::close(fd) != 0 && err == 0 && errno != EINTR) err = errno;
  if (err != 0) {
    reason = std::string("Cannot write ") + path + ": " + std::strerror(err);
    return false;
  }
  return true;
}

// One job: `lp -o raw` with the bytes on its standard input. No shell, and
// nothing of the input reaches the command line.
bool spool(std::string_view bytes, int wait_ms, std::string& reason, Progress* progress) {
  int in[2], err[2];
  if (pipe2(in, O_CLOEXEC) != 0) {
    reason = std::string("Cannot start the spooler: ") + std::strerror(errno);
    return false;
  }
  if (pipe2(err, O_CLOEXEC) != 0) {
    reason = std::string("Cannot start the spooler: ") + std::strerror(errno);
    ::close(in[0]);
    ::close(in[1]);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT, SIGWINCH, SIGQUIT})
    sigaddset(&defaults, sig);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  // A group of its own, so that a spooler that hangs is stopped with all it started.
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

  char prog[] = "lp", opt[] = "-o", raw[] = "raw";
  char* argv[] = {prog, opt, raw, nullptr};
  // The program's own settings (the owner identifier among them) stay with
  // the program; the spooler gets the rest of the environment (PRINTER, PATH).
  std::vector<char*> env;
  for (char** e = environ; *e != nullptr; ++e)
    if (std::strncmp(*e, "LAWDESK_", 8) != 0) env.push_back(*e);
  env.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, "lp", &actions, &attr, argv, env.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(in[0]);
  ::close(err[1]);
  if (rc != 0) {
    ::close(in[1]);
    ::close(err[0]);
    reason = rc == ENOENT ? std::string("No print spooler: lp is not installed")
                          : std::string("Cannot start the spooler: ") + std::strerror(rc);
    return false;
  }
  // Feed the job and collect what the spooler says, both without blocking,
  // then wait for it to end, all within the spooler's time.
  const long long start = now_ms(), deadline = start + wait_ms;
  auto left = [&] { return static_cast<int>(std::max(0LL, deadline - now_ms())); };
  if (progress != nullptr) progress->started(start, deadline);
  ::fcntl(in[1], F_SETFL, ::fcntl(in[1], F_GETFL) | O_NONBLOCK);
  ::fcntl(err[0], F_SETFL, ::fcntl(err[0], F_GETFL) | O_NONBLOCK);
  int write_error = 0;
  std::size_t done = 0;
  std::string messages;
  bool input_open = true, errors_open = true, timed_out = false;
  auto close_input = [&] {
    ::close(in[1]);
    input_open = false;
  };
  {
    NoSigpipe guard;
    if (bytes.empty()) close_input();
    while (input_open || errors_open) {
      const int wait = left();
      if (wait == 0) {
        timed_out = true;
        break;
      }
      pollfd fds[2];
      nfds_t n = 0;
      if (input_open) fds[n++] = {in[1], POLLOUT, 0};
      if (errors_open) fds[n++] = {err[0], POLLIN, 0};
      if (progress != nullptr) progress->tick();
      if (::poll(fds, n, progress != nullptr ? progress->next_ms(wait) : wait) < 0 && errno != EINTR) {
        write_error = errno;
        break;
      }
      for (nfds_t i = 0; i < n; ++i) {
        if (fds[i].revents == 0) continue;
        if (fds[i].fd == in[1]) {
          const ssize_t w = ::write(in[1], bytes.data() + done, bytes.size() - done);
          if (w > 0) done += static_cast<std::size_t>(w);
          if (w < 0 && errno != EAGAIN && errno != EINTR) write_error = errno;
          if (write_error != 0 || done == bytes.size()) close_input();
        } else {
          std::array<char, 512> buf;
          const ssize_t r = ::read(err[0], buf.data(), buf.size());
          if (r > 0 && messages.size() < 4096) messages.append(buf.data(), static_cast<std::size_t>(r));
          if (r == 0 || (r < 0 && errno != EAGAIN && errno != EINTR)) {
            ::close(err[0]);
            errors_open = false;
          }
        }
      }
    }
  }
  if (input_open) close_input();
  if (errors_open) ::close(err[0]);
  int status = 0;
  while (!timed_out) {
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) break;
    if (r < 0 && errno != EINTR) {
      status = -1;
      break;
    }
    const int wait = left();
    if (wait == 0) {
      timed_out = true;
      break;
    }
    if (progress != nullptr) progress->tick();
    ::poll(nullptr, 0, std::min(wait, 10));
  }
  if (timed_out) {
    // The spooler and whatever it started are stopped; the page is not sent.
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    const int seconds = (wait_ms + 999) / 1000;
    reason = "The spooler did not finish within " + std::to_string(seconds) +
             (seconds == 1 ? " second" : " seconds");
    return false;
  }
  if (status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0 && write_error == 0) return true;
  std::string why = first_line(messages);
  if (why.empty()) {
    if (write_error != 0) {
      why = std::string("The spooler did not take the output: ") + std::strerror(write_error);
    } else if (status != -1 && WIFEXITED(status)) {
      why = "The spooler refused the job (lp status " + std::to_string(WEXITSTATUS(status)) + ")";
    } else {
      why = "The spooler ended without taking the job";
    }
  }
  reason = why;
  return false;
}

}  // namespace spooler
