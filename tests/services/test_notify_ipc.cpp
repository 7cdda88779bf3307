// Launcher socket client: the exact bytes of each request and the handling
// of good and bad replies, a silent, a slow and a mute launcher and one
// that hangs up.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>

#include <chrono>
#include <string>

#include "fake_launcher.h"
#include "kivo_ui.h"

using fake::Launcher;
using fake::Mode;

// With the hold set, a write waits (at most 2 s) until the peer has hung up,
// so that it always meets a closed connection.
std::atomic<bool> g_hold_send{false};
// With the pause set, each write is followed by a short wait, so that the
// peer reads whatever that one write carried.
std::atomic<bool> g_pause_after_send{false};
extern "C" ssize_t __real_send(int fd, const void* p, size_t n, int flags);
extern "C" ssize_t __wrap_send(int fd, const void* p, size_t n, int flags) {
  if (g_hold_send) {
    pollfd pf{fd, POLLRDHUP, 0};
    poll(&pf, 1, 2000);
  }
  const ssize_t r = __real_send(fd, p, n, flags);
  if (g_pause_after_send) poll(nullptr, 0, 30);
  return r;
}

namespace {

kivo_notify_t basic(const char* title = "t") {
  kivo_notify_t n{};
  n.category = 1;
  n.urgency = 2;
  n.title = title;
  n.progress = -1;
  return n;
}

std::vector<uint8_t> bytes(std::initializer_list<int> v) {
  std::vector<uint8_t> out;
  for (int b : v) out.push_back((uint8_t)b);
  return out;
}

// A listening UNIX socket at path, for tests that play a launcher by hand;
// -1 when it cannot be set up.
int listen_at(const std::string& path, int backlog, sockaddr_un* addr) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  *addr = sockaddr_un{};
  addr->sun_family = AF_UNIX;
  strncpy(addr->sun_path, path.c_str(), sizeof addr->sun_path - 1);
  if (fd < 0 || bind(fd, (sockaddr*)addr, sizeof *addr) != 0 || listen(fd, backlog) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

TEST(NotifyIpc, ShowRequestIsLaidOutByteForByte) {
  unsetenv("KIVO_LOG_APP");
  Launcher l;
  ASSERT_TRUE(l.ok());
  l.set_next_nid(4242);
  const std::string title(100, 'T');
  kivo_notify_t n{};
  n.category = 5;
  n.urgency = 9;
  n.title = title.c_str();
  n.body = nullptr;
  n.extra = "x=1";
  n.timeout_ms = 3000;
  n.target = "player";
  n.progress = 150;
  EXPECT_EQ(kivo_notify_ipc_send(&n, 77), 4242u);
  ASSERT_EQ(l.frames().size(), 1u);
  const auto f = l.frames()[0];
  EXPECT_EQ(f.header,
            bytes({0x01, 0x4F, 0x56, 0x4B, 1, 0, 32, 0, 'I', 'T', 'O', 'N', 0x58, 0x01, 0, 0}));
  ASSERT_EQ(f.payload.size(), 344u);
  const auto& p = f.payload;
  EXPECT_EQ(fake::field(p, 0, 32), "app");
  EXPECT_EQ(fake::field(p, 32, 24), "media");
  EXPECT_EQ(fake::field(p, 56, 64), std::string(63, 'T'));
  EXPECT_EQ(std::vector<uint8_t>(p.begin() + 120, p.begin() + 216), std::vector<uint8_t>(96, 0));
  EXPECT_EQ(fake::field(p, 216, 48), "x=1");
  EXPECT_EQ(fake::field(p, 264, 64), "player");
  EXPECT_EQ(fake::geti(p, 328), 77);
  EXPECT_EQ(fake::geti(p, 332), 3000);
  EXPECT_EQ(fake::geti(p, 336), 100);
  EXPECT_EQ(p[340], 1);  // media
  EXPECT_EQ(p[341], 0);
  EXPECT_EQ(p[342], 1);  // urgency 9 sent as normal
  EXPECT_EQ(p[343], 0);
  // Every byte after a string's terminator is zero.
  for (size_t i = 32 + 5; i < 56; ++i) EXPECT_EQ(p[i], 0) << i;
}

// The header and the payload used to go out in two writes, so a launcher
// reading once could get the header alone.
TEST(NotifyIpc, EachRequestArrivesInOneRead) {
  kivo_test::TempDir d;
  const std::string path = d.file("one.sock");
  setenv("KIVO_IPC_SOCK", path.c_str(), 1);
  sockaddr_un a;
  const int lfd = listen_at(path, 4, &a);
  ASSERT_GE(lfd, 0);
  std::vector<ssize_t> got;
  std::thread server([&] {
    for (int i = 0; i < 3; ++i) {
      pollfd pf{lfd, POLLIN, 0};
      if (poll(&pf, 1, 2000) <= 0) return;
      const int c = accept4(lfd, nullptr, nullptr, SOCK_CLOEXEC);
      pollfd pc{c, POLLIN, 0};
      uint8_t buf[512];
      got.push_back(poll(&pc, 1, 2000) > 0 ? recv(c, buf, sizeof buf, 0) : -1);
      const auto r = buf[6] == 32 ? fake::show_reply(0, 5) : fake::ack_reply();
      send(c, r.data(), r.size(), MSG_NOSIGNAL);
      close(c);
    }
  });
  g_pause_after_send = true;
  kivo_notify_t n = basic();
  EXPECT_EQ(kivo_notify_ipc_send(&n, 0), 5u);
  kivo_notify_ipc_dismiss(5);
  kivo_notify_ipc_update_progress(5, 50);
  g_pause_after_send = false;
  server.join();
  close(lfd);
  EXPECT_EQ(got, (std::vector<ssize_t>{360, 20, 24}));
}

TEST(NotifyIpc, TimeoutProgressAndCategoryFields) {
  Launcher l;
  ASSERT_TRUE(l.ok());
  struct Case {
    int category, timeout, progress;
    const char* cat;
    int expire, persistent, sent_progress, media;
  } cases[] = {
      {0, -1, -1, "general", -1, 1, -1, 0},   {2, -5, -7, "email", -1, 0, -1, 0},
      {3, 3000, 0, "event", 3000, 0, 0, 0},   {4, 0, 55, "progress", 0, 0, 55, 0},
      {9, 10, 100, "general", 10, 0, 100, 0},
  };
  for (const auto& c : cases) {
    kivo_notify_t n = basic();
    n.category = c.category;
    n.timeout_ms = c.timeout;
    n.progress = c.progress;
    EXPECT_NE(kivo_notify_ipc_send(&n, 0), 0u);
  }
  const auto frames = l.frames();
  ASSERT_EQ(frames.size(), std::size(cases));
  for (size_t i = 0; i < frames.size(); ++i) {
    const auto& p = frames[i].payload;
    SCOPED_TRACE(cases[i].cat);
    EXPECT_EQ(fake::field(p, 32, 24), cases[i].cat);
    EXPECT_EQ(fake::geti(p, 332), cases[i].expire);
    EXPECT_EQ(p[341], cases[i].persistent);
    EXPECT_EQ(fake::geti(p, 336), cases[i].sent_progress);
    EXPECT_EQ(p[340], cases[i].media);
    EXPECT_EQ(p[342], 2);
  }
}

TEST(NotifyIpc, AppIdComesFromTheLogAppCutTo31) {
  setenv("KIVO_LOG_APP", std::string(40, 'a').c_str(), 1);
  EXPECT_EQ(std::string(kivo_notify_ipc_app_id()), std::string(31, 'a'));
  Launcher l;
  ASSERT_TRUE(l.ok());
  kivo_notify_t n = basic();
  ASSERT_NE(kivo_notify_ipc_send(&n, 0), 0u);
  EXPECT_EQ(fake::field(l.frames()[0].payload, 0, 32), std::string(31, 'a'));
}

TEST(NotifyIpc, DismissAndProgressRequests) {
  Launcher l;
  ASSERT_TRUE(l.ok());
  kivo_notify_ipc_dismiss(7);
  kivo_notify_ipc_update_progress(7, 150);
  kivo_notify_ipc_update_progress(-2, -5);
  kivo_notify_ipc_dismiss(0);  // nothing at all
  kivo_notify_ipc_update_progress(0, 5);
  const auto f = l.frames();
  ASSERT_EQ(f.size(), 3u);
  EXPECT_EQ(f[0].header, bytes({0x01, 0x4F, 0x56, 0x4B, 1, 0, 34, 0, 'D', 'T', 'O', 'N', 4, 0, 0, 0}));
  EXPECT_EQ(f[0].payload, bytes({7, 0, 0, 0}));
  EXPECT_EQ(f[1].header, bytes({0x01, 0x4F, 0x56, 0x4B, 1, 0, 36, 0, 'P', 'T', 'O', 'N', 8, 0, 0, 0}));
  EXPECT_EQ(f[1].payload, bytes({7, 0, 0, 0, 100, 0, 0, 0}));
  EXPECT_EQ(f[2].payload, bytes({0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(l.connections(), 3);  // nid 0 opened no connection
}

TEST(NotifyIpc, OnlyAWellFormedAcceptingReplyGivesAnId) {
  Launcher l;
  ASSERT_TRUE(l.ok());
  l.set_mode(Mode::Custom);
  const std::vector<uint8_t> ok8 = {0, 0, 0, 0, 9, 0, 0, 0};
  struct Case {
    const char* what;
    std::vector<uint8_t> reply;
    unsigned want;
  } cases[] = {
      {"accepted", fake::reply(0x4B564F01u, 1, 33, 8, ok8), 9},
      {"longer payload",
       fake::reply(0x4B564F01u, 1, 33, 12, bytes({0, 0, 0, 0, 9, 0, 0, 0, 1, 2, 3, 4})), 9},
      {"status 5", fake::show_reply(5, 9), 0},
      {"dismiss reply type", fake::reply(0x4B564F01u, 1, 2, 8, ok8), 0},
      {"length 4", fake::reply(0x4B564F01u, 1, 33, 4, bytes({0, 0, 0, 0})), 0},
      {"wrong magic", fake::reply(0x4B564F02u, 1, 33, 8, ok8), 0},
      {"wrong version", fake::reply(0x4B564F01u, 2, 33, 8, ok8), 0},
      {"short payload", fake::reply(0x4B564F01u, 1, 33, 8, bytes({0, 0, 0, 0})), 0},
      {"half a header", bytes({0x01, 0x4F, 0x56, 0x4B, 1, 0}), 0},
  };
  for (const auto& c : cases) {
    l.set_custom(c.reply);
    kivo_notify_t n = basic();
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(kivo_notify_ipc_send(&n, 0), c.want) << c.what;
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1500)) << c.what;
  }
}

TEST(NotifyIpc, SilentLauncherTimesOutAfterAboutHalfASecond) {
  Launcher l;
  ASSERT_TRUE(l.ok());
  l.set_mode(Mode::Silent);
  kivo_notify_t n = basic();
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(kivo_notify_ipc_send(&n, 0), 0u);
  const auto took = std::chrono::steady_clock::now() - t0;
  EXPECT_GE(took, std::chrono::milliseconds(450));
  EXPECT_LT(took, std::chrono::milliseconds(1500));
  EXPECT_EQ(l.frames().size(), 1u);
}

// Regression: the 500 ms bound was set per receive, so a launcher sending
// one reply byte every 400 ms held the caller for 9.2 s. One deadline now
// covers the whole exchange.
TEST(NotifyIpc, SlowLauncherIsCutOffAtOneDeadlineForTheExchange) {
  struct {
    int delay_ms, trickle_ms;
  } cases[] = {{0, 400}, {0, 100}, {300, 30}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "delay " << c.delay_ms << " trickle " << c.trickle_ms);
    Launcher l;
    ASSERT_TRUE(l.ok());
    l.set_mode(Mode::Trickle);
    l.set_delay_ms(c.delay_ms);
    l.set_trickle_ms(c.trickle_ms);
    kivo_notify_t n = basic();
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(kivo_notify_ipc_send(&n, 0), 0u);
    const auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_GE(took, std::chrono::milliseconds(450));
    EXPECT_LT(took, std::chrono::milliseconds(900));
  }
  // A reply in many small pieces still gets through within the deadline.
  Launcher l;
  ASSERT_TRUE(l.ok());
  l.set_mode(Mode::Trickle);
  l.set_trickle_ms(0);
  l.set_next_nid(77);
  kivo_notify_t n = basic();
  EXPECT_EQ(kivo_notify_ipc_send(&n, 0), 77u);
}

// A launcher that listens but never accepts (its backlog full) holds the
// connect; that wait counts against the same deadline.
TEST(NotifyIpc, LauncherThatNeverAcceptsGivesZeroWithinTheDeadline) {
  kivo_test::TempDir d;
  const std::string path = d.file("mute.sock");
  setenv("KIVO_IPC_SOCK", path.c_str(), 1);
  sockaddr_un a;
  const int lfd = listen_at(path, 0, &a);
  ASSERT_GE(lfd, 0);
  std::vector<int> queued;  // fill the backlog
  for (int i = 0; i < 8; ++i) {
    const int c = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (connect(c, (sockaddr*)&a, sizeof a) != 0) {
      close(c);
      break;
    }
    queued.push_back(c);
  }
  kivo_notify_t n = basic();
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(kivo_notify_ipc_send(&n, 0), 0u);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(900));
  for (int c : queued) close(c);
  close(lfd);
}

// Without MSG_NOSIGNAL a launcher that hangs up before the request is
// written killed the application with SIGPIPE.
TEST(NotifyIpc, LauncherThatHangsUpGivesZeroNotADeadProcess) {
  signal(SIGPIPE, SIG_DFL);
  Launcher l;
  ASSERT_TRUE(l.ok());
  l.set_mode(Mode::HangUp);
  g_hold_send = true;
  kivo_notify_t n = basic();
  EXPECT_EQ(kivo_notify_ipc_send(&n, 0), 0u);
  kivo_notify_ipc_dismiss(3);
  kivo_notify_ipc_update_progress(3, 4);
  g_hold_send = false;
  EXPECT_EQ(l.connections(), 3);
}

TEST(NotifyIpc, NoListenerGivesZero) {
  kivo_test::TempDir d;
  setenv("KIVO_IPC_SOCK", d.file("nobody.sock").c_str(), 1);
  kivo_notify_t n = basic();
  EXPECT_EQ(kivo_notify_ipc_send(&n, 0), 0u);
  EXPECT_EQ(kivo_notify_ipc_send(nullptr, 0), 0u);
  kivo_notify_ipc_dismiss(1);
}

TEST(NotifyIpc, DefaultSocketPath) {
  KIVO_REQUIRE_SANDBOX({"/usr/data"});
  for (const char* env : {static_cast<const char*>(nullptr), ""}) {
    if (env)
      setenv("KIVO_IPC_SOCK", env, 1);
    else
      unsetenv("KIVO_IPC_SOCK");
    Launcher l("/usr/data/kivo_ipc.sock");
    ASSERT_TRUE(l.ok());
    kivo_notify_t n = basic();
    EXPECT_NE(kivo_notify_ipc_send(&n, 0), 0u) << (env ? "empty" : "unset");
  }
}
