#pragma once
// Where the printer's bytes go: the system spooler, `lp -o raw` (which
// honours PRINTER), run as a process of its own without a shell, or a file
// or device node appended to. Neither knows of the screen: a failure comes
// back as false and a reason in words, and a wait is shown by the caller
// through Progress.

#include <cstddef>
#include <string>
#include <string_view>

namespace spooler {

// Milliseconds on a clock that only goes forward.
long long now_ms();

// Told of a spooler's wait: started() once the job is under way, tick()
// while it waits; next_ms() shortens a wait of `wait` milliseconds to the
// next moment it wants a tick().
class Progress {
 public:
  virtual ~Progress() = default;
  virtual void started(long long start_ms, long long deadline_ms) = 0;
  virtual void tick() = 0;
  virtual int next_ms(int wait) = 0;
};

// One job: the bytes on the spooler's standard input; nothing of them
// reaches its command line, and the program's own LAWDESK_ settings are kept
// from its environment. The spooler is given wait_ms to take the job and
// end; one that does not is stopped with whatever it started. False with the
// reason (the spooler's own first line where it gave one) when the job was
// not taken. `progress` may be null.
bool spool(std::string_view bytes, int wait_ms, std::string& reason, Progress* progress);

// Appends bytes[done..] to the file or character device at path; `done`
// counts what went, so that a retry goes on from the first byte not written.
// A target that is neither (a FIFO, a socket) is refused without waiting for
// it. False with the reason when not all went.
bool append_to_file(const char* path, std::string_view bytes, std::size_t& done, std::string& reason);

}  // namespace spooler
