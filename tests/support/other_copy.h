#pragma once
// Another copy of the program on the same files, played by a forked child:
// it does what it is given (open or create files), tells whether that
// succeeded, and holds what it has until the object goes away.

#include <sys/wait.h>
#include <unistd.h>

#include <functional>

class OtherCopy {
 public:
  explicit OtherCopy(const std::function<bool()>& act) {
    if (pipe(ready_) != 0 || pipe(done_) != 0) return;
    child_ = fork();
    if (child_ == 0) {
      char c = act() ? 'y' : 'n';
      (void)!write(ready_[1], &c, 1);
      (void)!read(done_[0], &c, 1);
      _exit(0);
    }
    char c = 0;
    ok_ = child_ > 0 && read(ready_[0], &c, 1) == 1 && c == 'y';
  }
  ~OtherCopy() { let_go(); }
  OtherCopy(const OtherCopy&) = delete;
  OtherCopy& operator=(const OtherCopy&) = delete;

  // True when the other copy did what it was given.
  bool succeeded() const { return ok_; }

  // Ends the other copy and waits for it; true when it ended normally.
  bool let_go() {
    if (child_ <= 0) return false;
    (void)!write(done_[1], "x", 1);
    int status = 0;
    waitpid(child_, &status, 0);
    child_ = 0;
    for (int fd : {ready_[0], ready_[1], done_[0], done_[1]}) close(fd);
    return WIFEXITED(status);
  }

 private:
  int ready_[2] = {-1, -1};
  int done_[2] = {-1, -1};
  pid_t child_ = 0;
  bool ok_ = false;
};
