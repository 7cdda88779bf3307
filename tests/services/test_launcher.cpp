// The stand-in launcher program: it answers the client, keeps ids, applies
// replaces, dismiss, progress and expiry, and survives malformed frames.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "fake_launcher.h"
#include "kivo_test.h"
#include "kivo_ui.h"

namespace {

// Runs the launcher binary as a child process and judges it from outside, by its socket replies
// and the lines it prints. The fixture points KIVO_IPC_SOCK at a socket in its own directory,
// forks, and waits for the ready line. Requests then go through the kivo_notify_ipc_* client calls
// or, for broken frames, as hand-made bytes through raw(). Printed lines are read back from the
// file the child's output goes to. The last test forks its own child, because it needs standard
// output to be a pipe.
bool contains(const std::string& hay, const std::string& needle) {
  return hay.find(needle) != std::string::npos;
}

class LauncherProgram : public ::testing::Test {
protected:
  void SetUp() override {
    sock_ = dir_.file("ipc.sock");
    out_ = dir_.file("out.txt");
    // Set before the fork so that the child inherits the path and the client calls in this process
    // use the same one.
    setenv("KIVO_IPC_SOCK", sock_.c_str(), 1);
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      freopen(out_.c_str(), "w", stdout);
      kivo_test::exec_program(KIVO_LAUNCHER_BIN);
      // Reached only if the exec returns; _exit keeps the child from running the test program's
      // exit handlers.
      _exit(127);
    }
    // The socket's path exists from bind() on, but connects are refused
    // until listen(); the launcher says so only after both.
    const std::string ready = "listening on " + sock_ + "\n";
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!contains(output(), ready) && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(contains(output(), ready)) << "the launcher did not start\n" << output();
  }
  void TearDown() override {
    // With pid_ still -1 the kill below would signal every process the user may signal.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    for (int t = 0; t < 3000 && waitpid(pid_, &status, WNOHANG) == 0; t += 10)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Once the loop has reaped the child this call returns -1, not 0, so SIGKILL goes only to a
    // launcher that outlived the 3 seconds.
    if (waitpid(pid_, &status, WNOHANG) == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
  }
  std::string output() const { return kivo_test::read_file(out_); }

  // Sends raw bytes on a fresh connection; the reply bytes (empty when the
  // launcher closed without answering).
  std::vector<uint8_t> raw(const std::vector<uint8_t>& bytes, bool half_close = false) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    strncpy(a.sun_path, sock_.c_str(), sizeof a.sun_path - 1);
    std::vector<uint8_t> out;
    if (connect(fd, (sockaddr*)&a, sizeof a) == 0) {
      // The launcher may close early on a bad frame; MSG_NOSIGNAL turns that into an error instead
      // of a SIGPIPE that ends the test program.
      send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      // Ends the sending side only: the launcher sees end of input at once, while a reply could
      // still be received.
      if (half_close) shutdown(fd, SHUT_WR);
      uint8_t buf[64];
      for (;;) {
        pollfd pf{fd, POLLIN, 0};
        // The 3 seconds limit each wait, not the whole exchange.
        if (poll(&pf, 1, 3000) <= 0) break;
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        out.insert(out.end(), buf, buf + n);
      }
    }
    close(fd);
    return out;
  }

  kivo_test::TempDir dir_;
  std::string sock_, out_;
  pid_t pid_ = -1;
};

kivo_notify_t note(const char* title) {
  kivo_notify_t n{};
  n.category = 1;
  n.urgency = 1;
  n.title = title;
  n.progress = -1;
  return n;
}

}  // namespace

TEST_F(LauncherProgram, KeepsIdsAndAppliesEachRequest) {
  kivo_notify_t n = note("first");
  const unsigned a = kivo_notify_ipc_send(&n, 0);
  n.title = "second";
  // Expires after 200 ms, so the 450 ms sleep further down leaves 250 ms to spare.
  n.timeout_ms = 200;
  const unsigned b = kivo_notify_ipc_send(&n, 0);
  EXPECT_NE(a, 0u);
  EXPECT_NE(b, 0u);
  EXPECT_NE(a, b);
  n.title = "first again";
  n.timeout_ms = 0;
  const unsigned c = kivo_notify_ipc_send(&n, (int)a);
  EXPECT_NE(c, 0u);
  // 140 is out of range and must show up in the output as 100%.
  kivo_notify_ipc_update_progress((int)c, 140);
  kivo_notify_ipc_dismiss((int)c);
  kivo_notify_ipc_dismiss((int)a);  // already replaced
  std::this_thread::sleep_for(std::chrono::milliseconds(450));
  kivo_notify_ipc_update_progress((int)b, 5);  // expired by now

  const std::string out = output();
  EXPECT_TRUE(contains(out, "show nid=" + std::to_string(a) + " app=")) << out;
  EXPECT_TRUE(contains(out, "title=\"first again\"")) << out;
  EXPECT_TRUE(contains(out, "replaces=" + std::to_string(a) + "\n")) << out;
  EXPECT_TRUE(contains(out, "progress nid=" + std::to_string(c) + " 100%")) << out;
  EXPECT_TRUE(contains(out, "dismiss nid=" + std::to_string(c) + " app=")) << out;
  EXPECT_TRUE(contains(out, "dismiss nid=" + std::to_string(a) + " (unknown)")) << out;
  EXPECT_TRUE(contains(out, "expired nid=" + std::to_string(b))) << out;
  EXPECT_TRUE(contains(out, "progress nid=" + std::to_string(b) + " 5% (unknown)")) << out;
}

TEST_F(LauncherProgram, MalformedFramesGetNoAnswerAndHarmNothing) {
  // Builds a bare header; len is just the declared payload size and need not match what follows.
  auto header = [](uint32_t magic, uint16_t version, uint16_t type, uint32_t len) {
    return fake::reply(magic, version, type, len, {});
  };
  std::vector<uint8_t> good = header(0x4B564F01u, 1, 32, 344);
  good.resize(16 + 344, 0);
  std::vector<uint8_t> unterminated = good;
  std::fill(unterminated.begin() + 16, unterminated.end(), 'A');  // no NUL in any field

  // Six bare headers that differ from the good one in magic, version, type or length, then a good
  // header followed by 84 of its 344 payload bytes.
  const std::vector<uint8_t> bad[] = {
      header(0x4B564F02u, 1, 32, 344),
      header(0x4B564F01u, 2, 32, 344),
      header(0x4B564F01u, 1, 40, 8),
      header(0x4B564F01u, 1, 32, 0xFFFFFFFFu),
      header(0x4B564F01u, 1, 32, 4),
      header(0x4B564F01u, 1, 34, 344),
      std::vector<uint8_t>(good.begin(), good.begin() + 100),  // half a frame
  };
  for (const auto& b : bad) EXPECT_TRUE(raw(b, true).empty());
  // A client that connects and sends nothing is dropped in bounded time.
  const auto t0 = std::chrono::steady_clock::now();
  // No half-close here, so the launcher has to give up by itself. The 2500 ms bound is below the
  // 3000 ms poll in raw(), so a wait ended by the test's own timeout cannot pass.
  EXPECT_TRUE(raw({}).empty());
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(2500));

  const auto r = raw(unterminated);
  // A 16-byte header and 8 bytes of payload, whose first word is checked next.
  ASSERT_EQ(r.size(), 24u);
  EXPECT_EQ(fake::get32(r.data() + 16), 0u);  // accepted, with fields read within bounds
  EXPECT_TRUE(contains(output(), "title=\"" + std::string(64, 'A') + "\"")) << output();

  kivo_notify_t n = note("still here");
  EXPECT_NE(kivo_notify_ipc_send(&n, 0), 0u);
}

namespace {

int connect_to(const std::string& path, bool nonblock) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | (nonblock ? SOCK_NONBLOCK : 0), 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
  // A non-blocking connect that is pending or finds the backlog full still counts as success, so
  // the descriptor returned may not be connected yet.
  if (connect(fd, (sockaddr*)&a, sizeof a) != 0 && errno != EINPROGRESS && errno != EAGAIN) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

// Regression: 32 idle connections, renewed every second, held every slot,
// and a real client got 0 answers of 15.
TEST_F(LauncherProgram, IdleConnectionsDoNotCrowdOutARealClient) {
  std::atomic<bool> stop{false};
  std::thread flood([&] {
    std::vector<int> fds;
    while (!stop.load()) {
      for (int fd : fds) close(fd);
      fds.clear();
      for (int i = 0; i < 200; ++i) {
        const int fd = connect_to(sock_, true);
        if (fd >= 0) fds.push_back(fd);
      }
      // Holds the batch for about a second, in 10 ms steps so that stop is noticed quickly.
      for (int t = 0; t < 100 && !stop.load(); ++t)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (int fd : fds) close(fd);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  int answered = 0;
  // Fifteen sends with 100 ms pauses last at least 1.5 seconds, so they span a renewal of the
  // flood.
  for (int i = 0; i < 15; ++i) {
    kivo_notify_t n = note("real");
    answered += kivo_notify_ipc_send(&n, 0) != 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  stop.store(true);
  flood.join();
  EXPECT_EQ(answered, 15);
}

// Regression: with standard output on a pipe that nobody reads, the launcher
// stopped after 674 requests, blocked writing its lines.
TEST(LauncherOutput, AnUnreadOutputNeverStopsTheService) {
  kivo_test::TempDir dir;
  const std::string sock = dir.file("ipc.sock");
  setenv("KIVO_IPC_SOCK", sock.c_str(), 1);
  int out[2];
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The copy on descriptor 1 lacks the close-on-exec flag, so it survives the exec while both
    // original pipe ends close.
    dup2(out[1], 1);
    kivo_test::exec_program(KIVO_LAUNCHER_BIN);
    _exit(127);
  }
  // Without this the parent would hold a write end itself and never read end of file after the
  // launcher exits.
  close(out[1]);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Readiness is probed by connecting, because the pipe has to stay unread until the requests are
  // done.
  for (int fd; (fd = connect_to(sock, false)) < 0 && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  int answered = 0;
  for (int i = 0; i < 1200; ++i) {  // a show and a dismiss each: the table keeps 64
    kivo_notify_t n = note("a title long enough to fill a pipe quickly, line after line");
    const unsigned id = kivo_notify_ipc_send(&n, 0);
    answered += id != 0;
    kivo_notify_ipc_dismiss((int)id);
  }
  EXPECT_EQ(answered, 1200);
  // Read now: the lines kept come out, then how many were dropped.
  std::string text;
  char buf[4096];
  const auto read_until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!contains(text, "lines dropped") && std::chrono::steady_clock::now() < read_until) {
    pollfd p{out[0], POLLIN, 0};
    // The short poll lets the loop recheck its 5 second deadline when nothing arrives.
    if (poll(&p, 1, 100) <= 0) continue;
    const ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, (size_t)n);
  }
  kill(pid, SIGTERM);
  // Closed before the wait: a launcher still writing then gets an error or SIGPIPE instead of
  // blocking on a full pipe.
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(contains(text, "show nid=1 ")) << text.substr(0, 200);
  // The size test keeps the unsigned subtraction from wrapping: 1000 bytes print from offset 700,
  // 120 bytes print whole.
  EXPECT_TRUE(contains(text, "lines dropped")) << text.substr(text.size() > 300 ? text.size() - 300 : 0);
}
