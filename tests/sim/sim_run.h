// Runs a simulator binary with arguments, bounded in time, and reads the
// pictures it writes.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <kivo_ui.h>

namespace sim_test {

struct result {
  int status = -1;  // exit status, or -1 when killed or not started
  std::string err;  // standard error
};

// Runs path (or a command found on PATH) with args; killed after timeout_ms.
// *started, when given, receives the child's id as soon as it runs.
inline result run(const std::string& path, const std::vector<std::string>& args,
                  const std::vector<std::string>& env = {}, int timeout_ms = 20000,
                  std::atomic<pid_t>* started = nullptr) {
  result r;
  int e[2];
  if (pipe2(e, O_CLOEXEC) != 0) return r;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(e[1], 2);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 1);
    for (const auto& kv : env) putenv(const_cast<char*>(kv.c_str()));
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(path.c_str(), argv.data());
    _exit(127);
  }
  close(e[1]);
  if (started) started->store(pid);
  if (pid < 0) {
    close(e[0]);
    return r;
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  char buf[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill(pid, SIGKILL);
      break;
    }
    pollfd p{e[0], POLLIN, 0};
    if (poll(&p, 1, (int)left.count()) <= 0) continue;
    const ssize_t n = read(e[0], buf, sizeof buf);
    if (n <= 0) break;
    r.err.append(buf, (size_t)n);
  }
  close(e[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

// A picture as 0xRRGGBB words; empty when it cannot be read.
struct picture {
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  uint32_t at(int x, int y) const { return px[(size_t)y * w + x]; }
  bool empty() const { return px.empty(); }
};

inline picture load(const std::string& path) {
  picture p;
  kivo_img_t* img = kivo_img_load_file(path.c_str());
  if (!img) return p;
  p.w = img->w;
  p.h = img->h;
  p.px.resize((size_t)p.w * p.h);
  for (size_t i = 0; i < p.px.size(); ++i) {
    const uint8_t* s = img->pixels + i * 4;
    p.px[i] = (uint32_t{s[0]} << 16) | (uint32_t{s[1]} << 8) | s[2];
  }
  kivo_img_free(img);
  return p;
}

// True when a and b agree on the rectangle; *where names the first
// difference otherwise.
inline bool same_in(const picture& a, const picture& b, int x0, int y0, int w, int h,
                    std::string* where = nullptr) {
  if (a.w != b.w || a.h != b.h || a.empty()) return false;
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x)
      if (a.at(x, y) != b.at(x, y)) {
        if (where) *where = "(" + std::to_string(x) + "," + std::to_string(y) + ")";
        return false;
      }
  return true;
}

}  // namespace sim_test
