#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace quarn::testing {

// A forked child that runs `body` and then waits to be killed with SIGKILL, as a station
// that dies does. Parent and child talk in lines through two pipes.
class Child {
 public:
  explicit Child(const std::function<void(Child&)>& body) {
    if (pipe(to_child_) != 0 || pipe(to_parent_) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(to_child_[1]);
      close(to_parent_[0]);
      in_ = to_child_[0];
      out_ = to_parent_[1];
      body(*this);
      for (;;) pause();
    }
    close(to_child_[0]);
    close(to_parent_[1]);
    in_ = to_parent_[0];
    out_ = to_child_[1];
  }
  ~Child() {
    kill_now();
    close(in_);
    close(out_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return pid_ > 0; }
  void kill_now() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  void say(const std::string& line) {
    const std::string text = line + "\n";
    (void)!write(out_, text.data(), text.size());
  }
  // One line from the other side; "" after 60 s or when it is gone.
  std::string hear() {
    std::string line;
    char c;
    for (;;) {
      pollfd ready{in_, POLLIN, 0};
      if (poll(&ready, 1, 60000) <= 0 || read(in_, &c, 1) != 1) return line;
      if (c == '\n') return line;
      line += c;
    }
  }

 private:
  int to_child_[2] = {-1, -1};
  int to_parent_[2] = {-1, -1};
  int in_ = -1;
  int out_ = -1;
  pid_t pid_ = -1;
};

}  // namespace quarn::testing
