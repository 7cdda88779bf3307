// A launcher stand-in for the notification tests: listens on a Unix socket
// in a temporary directory (exported as KIVO_IPC_SOCK), records every frame
// it receives and answers as the test tells it to. Every wait is bounded.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kivo_test.h"

namespace fake {

inline void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = (uint8_t)(v >> (8 * i));
}
inline uint32_t get32(const uint8_t* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
inline int32_t geti(const std::vector<uint8_t>& b, size_t off) { return (int32_t)get32(b.data() + off); }
// A NUL-terminated string field.
inline std::string field(const std::vector<uint8_t>& b, size_t off, size_t size) {
  size_t n = 0;
  while (n < size && b[off + n]) ++n;
  return std::string((const char*)b.data() + off, n);
}

// A reply header and payload as raw bytes.
inline std::vector<uint8_t> reply(uint32_t magic, uint16_t version, uint16_t type, uint32_t len,
                                  const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> r(16 + payload.size());
  put32(r.data(), magic);
  r[4] = (uint8_t)version;
  r[5] = (uint8_t)(version >> 8);
  r[6] = (uint8_t)type;
  r[7] = (uint8_t)(type >> 8);
  put32(r.data() + 8, 0);
  put32(r.data() + 12, len);
  std::copy(payload.begin(), payload.end(), r.begin() + 16);
  return r;
}
inline std::vector<uint8_t> show_reply(int32_t status, uint32_t nid) {
  std::vector<uint8_t> p(8);
  put32(p.data(), (uint32_t)status);
  put32(p.data() + 4, nid);
  return reply(0x4B564F01u, 1, 33, 8, p);
}
inline std::vector<uint8_t> ack_reply() { return reply(0x4B564F01u, 1, 2, 8, std::vector<uint8_t>(8)); }

struct Frame {
  std::vector<uint8_t> header;  // 16 bytes
  std::vector<uint8_t> payload;
};

// Trickle answers as Answer does, one byte every trickle_ms.
enum class Mode { Answer, Silent, HangUp, Custom, Trickle };

class Launcher {
public:
  // path empty: a socket in a fresh temporary directory.
  explicit Launcher(std::string path = "") {
    path_ = path.empty() ? dir_.file("ipc.sock") : path;
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    strncpy(a.sun_path, path_.c_str(), sizeof a.sun_path - 1);
    unlink(path_.c_str());
    ok_ = fd_ >= 0 && bind(fd_, (sockaddr*)&a, sizeof a) == 0 && listen(fd_, 64) == 0;
    if (path.empty()) setenv("KIVO_IPC_SOCK", path_.c_str(), 1);
    th_ = std::thread([this] { loop(); });
  }
  ~Launcher() {
    stop_ = true;
    th_.join();
    for (auto& t : servers_) t.join();
    if (fd_ >= 0) close(fd_);
    unlink(path_.c_str());
  }
  bool ok() const { return ok_; }
  const std::string& path() const { return path_; }

  void set_mode(Mode m) { mode_ = m; }
  void set_delay_ms(int ms) { delay_ms_ = ms; }
  void set_trickle_ms(int ms) { trickle_ms_ = ms; }
  void set_custom(std::vector<uint8_t> bytes) {
    std::lock_guard<std::mutex> l(mu_);
    custom_ = std::move(bytes);
  }
  // The next launcher id handed out by Answer mode.
  void set_next_nid(uint32_t nid) { next_nid_ = nid; }

  int connections() const { return connections_; }
  std::vector<Frame> frames() const {
    std::lock_guard<std::mutex> l(mu_);
    return frames_;
  }
  // Waits (bounded) until n frames were received.
  bool wait_frames(size_t n, int timeout_ms = 3000) const {
    for (int t = 0; t < timeout_ms; t += 5) {
      if (frames().size() >= n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

private:
  bool read_n(int c, uint8_t* p, size_t n) {
    while (n > 0) {
      pollfd pf{c, POLLIN, 0};
      if (poll(&pf, 1, 2000) <= 0) return false;
      const ssize_t r = recv(c, p, n, 0);
      if (r <= 0) return false;
      p += r;
      n -= (size_t)r;
    }
    return true;
  }
  void serve(int c) {
    ++connections_;
    if (mode_ == Mode::HangUp) return;  // closed without reading
    Frame f;
    f.header.resize(16);
    if (!read_n(c, f.header.data(), 16)) return;
    const uint32_t len = get32(f.header.data() + 12);
    if (len > 4096) return;
    f.payload.resize(len);
    if (len && !read_n(c, f.payload.data(), len)) return;
    {
      std::lock_guard<std::mutex> l(mu_);
      frames_.push_back(f);
    }
    for (int t = 0; t < delay_ms_ && !stop_; t += 5)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::vector<uint8_t> out;
    switch (mode_.load()) {
    case Mode::Silent:
      // Holds the connection open until the client gives up.
      for (int t = 0; t < 3000 && !stop_; t += 10) {
        pollfd pf{c, POLLIN, 10};
        if (poll(&pf, 1, 10) > 0) break;
      }
      return;
    case Mode::Custom: {
      std::lock_guard<std::mutex> l(mu_);
      out = custom_;
      break;
    }
    default: out = f.header[6] == 32 ? show_reply(0, next_nid_++) : ack_reply();
    }
    if (mode_ != Mode::Trickle) {
      send(c, out.data(), out.size(), MSG_NOSIGNAL);
      return;
    }
    for (uint8_t byte : out) {
      if (send(c, &byte, 1, MSG_NOSIGNAL) != 1) return;
      for (int t = 0; t < trickle_ms_ && !stop_; t += 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (stop_) return;
    }
  }
  void loop() {
    while (!stop_) {
      pollfd pf{fd_, POLLIN, 0};
      if (poll(&pf, 1, 20) <= 0) continue;
      const int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      // One thread a connection, so that a slow answer does not serialise
      // the clients (as a real launcher would not).
      std::lock_guard<std::mutex> l(mu_);
      servers_.emplace_back([this, c] {
        serve(c);
        close(c);
      });
    }
  }

  kivo_test::TempDir dir_;
  std::string path_;
  int fd_ = -1;
  bool ok_ = false;
  std::atomic<bool> stop_{false};
  std::atomic<Mode> mode_{Mode::Answer};
  std::atomic<int> delay_ms_{0};
  std::atomic<int> trickle_ms_{400};
  std::atomic<uint32_t> next_nid_{1000};
  std::atomic<int> connections_{0};
  mutable std::mutex mu_;
  std::vector<Frame> frames_;
  std::vector<uint8_t> custom_;
  std::vector<std::thread> servers_;  // under mu_ until the loop ends
  std::thread th_;
};

}  // namespace fake
