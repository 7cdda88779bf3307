// Runs an executable of this build as a child process for the app's
// end-to-end tests: its standard output and error come back through pipes,
// every wait is bounded, and a child that overruns its time is killed.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kivo_test.h"

namespace app_test {

inline uint64_t now_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
}

class Child {
public:
  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
    if (err_ >= 0) close(err_);
  }

  // Starts path with the extra environment entries ("NAME=value"). False
  // when the pipes or the process cannot be made.
  bool start(const std::string& path, const std::vector<std::string>& env = {}) {
    int o[2], e[2];
    if (pipe2(o, O_CLOEXEC) != 0) return false;
    if (pipe2(e, O_CLOEXEC) != 0) {
      close(o[0]);
      close(o[1]);
      return false;
    }
    pid_ = fork();
    if (pid_ == 0) {
      dup2(o[1], 1);
      dup2(e[1], 2);
      for (const auto& kv : env) putenv(const_cast<char*>(kv.c_str()));
      kivo_test::exec_program(path.c_str());
      _exit(127);
    }
    close(o[1]);
    close(e[1]);
    out_ = o[0];
    err_ = e[0];
    return pid_ > 0;
  }

  pid_t pid() const { return pid_; }
  // Closes the reading end of the child's standard error: its later writes
  // there find a pipe nobody reads.
  void close_err() {
    if (err_ >= 0) close(err_);
    err_ = -1;
  }
  const std::string& out() const { return out_text_; }
  const std::string& err() const { return err_text_; }

  // Reads whatever the child wrote, waiting at most ms.
  void pump(int ms) {
    pollfd p[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    if (poll(p, 2, ms) <= 0) return;
    drain(p[0], out_, out_text_);
    drain(p[1], err_, err_text_);
  }

  // Waits until the standard error holds text (after byte from), at most ms.
  bool wait_err(const std::string& text, int ms, size_t from = 0) {
    const uint64_t end = now_ms() + static_cast<uint64_t>(ms);
    while (err_text_.find(text, from) == std::string::npos) {
      if (now_ms() >= end || (out_ < 0 && err_ < 0)) return false;
      pump(20);
    }
    return true;
  }

  // Waits for the exit, at most ms; kills the child on time-out. Returns the
  // exit status, 128 + signal for a signal, -1 on time-out.
  int wait_exit(int ms) {
    const uint64_t end = now_ms() + static_cast<uint64_t>(ms);
    for (;;) {
      int st = 0;
      const pid_t r = waitpid(pid_, &st, WNOHANG);
      if (r == pid_) {
        pid_ = -1;
        for (int i = 0; i < 10 && (out_ >= 0 || err_ >= 0); i++) pump(20);
        return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      }
      if (now_ms() >= end) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        return -1;
      }
      pump(20);
    }
  }

private:
  static void drain(const pollfd& p, int& fd, std::string& text) {
    if (fd < 0 || !(p.revents & (POLLIN | POLLHUP))) return;
    char buf[4096];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      text.append(buf, static_cast<size_t>(n));
    } else {
      close(fd);
      fd = -1;
    }
  }

  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
  std::string out_text_, err_text_;
};

}  // namespace app_test
