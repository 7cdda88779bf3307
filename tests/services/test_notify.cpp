// Notification registry: posting rules, expiry, degraded mode and the
// launcher ids it keeps, with a stand-in launcher on a real socket.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "fake_launcher.h"
#include "kivo_ui.h"

using fake::Launcher;
using fake::Mode;

// The registry reads this clock (linked in place of the real one).
static std::atomic<uint64_t> g_now{1000000};
extern "C" uint64_t __wrap_kivo_ui_time_ms(void) { return g_now.load(); }

namespace {

kivo_notify_t note(int category, const char* title = "hi") {
  kivo_notify_t n{};
  n.category = category;
  n.urgency = 1;
  n.title = title;
  n.progress = -1;
  return n;
}

// The replaces field of the i-th show request.
int replaces_of(const Launcher& l, size_t i) { return fake::geti(l.frames().at(i).payload, 328); }

}  // namespace

TEST(Notify, FifthOfACategoryReplacesTheOldest) {
  Launcher l;
  ASSERT_TRUE(l.ok());
  l.set_next_nid(500);
  std::vector<uint32_t> ids;
  for (int i = 0; i < 4; ++i) {
    kivo_notify_t n = note(1);
    ids.push_back(kivo_notify_send(&n));
    g_now += 10;
  }
  // Freeing the first slot puts the next one there: slot order is then not
  // age order, and the oldest (nid 501) must still be the one replaced.
  EXPECT_EQ(kivo_notify_cancel(ids[0]), 1);
  kivo_notify_t n = note(1);
  ids.push_back(kivo_notify_send(&n));
  EXPECT_EQ(kivo_notify_count_in_type(1), 4);
  n = note(1);
  const uint32_t sixth = kivo_notify_send(&n);
  EXPECT_NE(sixth, 0u);
  EXPECT_EQ(kivo_notify_count_in_type(1), 4);
  EXPECT_EQ(kivo_notify_active_count(), 4);
  // Requests: 4 shows, a dismiss, 2 shows.
  ASSERT_EQ(l.frames().size(), 7u);
  EXPECT_EQ(replaces_of(l, 4 + 1), 0);
  EXPECT_EQ(replaces_of(l, 6), 501);
  EXPECT_EQ(kivo_notify_cancel(ids[1]), 0);  // it was replaced
  EXPECT_EQ(kivo_notify_cancel(ids[2]), 1);
}

TEST(Notify, MediaReplacesItself) {
  Launcher l;
  ASSERT_TRUE(l.ok());
  l.set_next_nid(70);
  kivo_notify_t n = note(5, "track 1");
  const uint32_t a = kivo_notify_send(&n);
  n.title = "track 2";
  const uint32_t b = kivo_notify_send(&n);
  EXPECT_NE(a, b);
  EXPECT_EQ(kivo_notify_count_in_type(5), 1);
  EXPECT_EQ(replaces_of(l, 1), 70);
  EXPECT_EQ(kivo_notify_cancel(a), 0);
  EXPECT_EQ(kivo_notify_cancel(b), 1);
  ASSERT_EQ(l.frames().size(), 3u);
  EXPECT_EQ(l.frames()[2].payload, std::vector<uint8_t>({71, 0, 0, 0}));  // dismiss of b's nid
}

TEST(Notify, AtMostFourCategoriesForTheProcess) {
  kivo_test::TempDir d;
  setenv("KIVO_IPC_SOCK", d.file("none.sock").c_str(), 1);
  EXPECT_EQ(kivo_notify_register_type(6), -1);
  EXPECT_EQ(kivo_notify_register_type(-1), -1);
  EXPECT_EQ(kivo_notify_register_type(2), 0);
  EXPECT_EQ(kivo_notify_register_type(2), -1);  // already declared
  for (int c : {0, 1, 3}) {
    kivo_notify_t n = note(c);
    const uint32_t id = kivo_notify_send(&n);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(kivo_notify_cancel(id), 1);
  }
  kivo_notify_t n = note(4);
  EXPECT_EQ(kivo_notify_send(&n), 0u);  // declared categories never go away
  EXPECT_EQ(kivo_notify_register_type(4), -1);
  n = note(2);
  EXPECT_NE(kivo_notify_send(&n), 0u);
}

TEST(Notify, RefusedRequests) {
  kivo_test::TempDir d;
  setenv("KIVO_IPC_SOCK", d.file("none.sock").c_str(), 1);
  EXPECT_EQ(kivo_notify_send(nullptr), 0u);
  kivo_notify_t n = note(6);
  EXPECT_EQ(kivo_notify_send(&n), 0u);
  n = note(-1);
  EXPECT_EQ(kivo_notify_send(&n), 0u);
  n = note(0);
  n.title = nullptr;
  EXPECT_EQ(kivo_notify_send(&n), 0u);
  EXPECT_EQ(kivo_notify_cancel(0), 0);
  EXPECT_EQ(kivo_notify_update_progress(0, 5), 0);
  EXPECT_EQ(kivo_notify_cancel(12345), 0);
  EXPECT_EQ(kivo_notify_has_active(), 0);
  // Four categories of four fill the 16 slots; a fifth of each category
  // replaces its oldest instead of being refused.
  for (int c : {0, 1, 2, 3})
    for (int i = 0; i < 5; ++i) {
      kivo_notify_t m = note(c);
      EXPECT_NE(kivo_notify_send(&m), 0u);
    }
  EXPECT_EQ(kivo_notify_active_count(), 16);
}

TEST(Notify, PositiveTimeoutExpiresLocallyToTheMillisecond) {
  kivo_test::TempDir d;
  setenv("KIVO_IPC_SOCK", d.file("none.sock").c_str(), 1);
  kivo_notify_t n = note(0);
  n.timeout_ms = 5000;
  const uint32_t id = kivo_notify_send(&n);
  n.timeout_ms = -1;  // persistent
  kivo_notify_send(&n);
  n.timeout_ms = 0;
  kivo_notify_send(&n);
  n.timeout_ms = -20;
  kivo_notify_send(&n);
  g_now += 4999;
  EXPECT_EQ(kivo_notify_active_count(), 4);
  EXPECT_EQ(kivo_notify_update_progress(id, 10), 1);
  g_now += 1;
  EXPECT_EQ(kivo_notify_count_in_type(0), 3);
  EXPECT_EQ(kivo_notify_cancel(id), 0);
  g_now += 100000000;
  EXPECT_EQ(kivo_notify_active_count(), 3);
}

TEST(Notify, DegradedWithoutALauncher) {
  kivo_test::TempDir d;
  setenv("KIVO_IPC_SOCK", d.file("none.sock").c_str(), 1);
  unsetenv("KIVO_LOG_DIR");
  unsetenv("KIVO_LOG_APP");
  testing::internal::CaptureStderr();
  kivo_notify_t n = note(2, "Mail");
  const uint32_t id = kivo_notify_send(&n);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(id, 0u);
  EXPECT_NE(err.find("[app] INFO [notify] degraded (no launcher) cat=email title=Mail\n"),
            std::string::npos)
      << err;
  EXPECT_EQ(kivo_notify_has_active(), 1);
  EXPECT_EQ(kivo_notify_update_progress(id, 3), 1);
  EXPECT_EQ(kivo_notify_cancel(id), 1);
  EXPECT_EQ(kivo_notify_has_active(), 0);
}

TEST(Notify, DeliveredLineAndTheLauncherIdUsedLater) {
  unsetenv("KIVO_LOG_DIR");
  Launcher l;
  ASSERT_TRUE(l.ok());
  l.set_next_nid(900);
  kivo_notify_t n = note(4, "Download");
  n.urgency = 9;
  testing::internal::CaptureStderr();
  const uint32_t id = kivo_notify_send(&n);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[notify] delivered nid=900 replaces=0 cat=progress title=Download\n"),
            std::string::npos)
      << err;
  EXPECT_EQ(l.frames()[0].payload[342], 1);  // urgency 9 sent as normal
  EXPECT_EQ(kivo_notify_update_progress(id, -5), 1);
  EXPECT_EQ(kivo_notify_update_progress(id, 150), 1);
  EXPECT_EQ(kivo_notify_update_progress(id, 42), 1);
  const auto f = l.frames();
  ASSERT_EQ(f.size(), 4u);
  EXPECT_EQ(f[1].payload, std::vector<uint8_t>({0x84, 3, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(f[2].payload, std::vector<uint8_t>({0x84, 3, 0, 0, 100, 0, 0, 0}));
  EXPECT_EQ(f[3].payload, std::vector<uint8_t>({0x84, 3, 0, 0, 42, 0, 0, 0}));
}

TEST(Notify, Names) {
  const char* cats[] = {"general", "message", "email", "event", "progress", "media"};
  for (int i = 0; i < 6; ++i) EXPECT_STREQ(kivo_notify_category_str(i), cats[i]);
  EXPECT_STREQ(kivo_notify_category_str(6), "general");
  EXPECT_STREQ(kivo_notify_category_str(-1), "general");
  const char* urg[] = {"low", "normal", "high", "critical"};
  for (int i = 0; i < 4; ++i) EXPECT_STREQ(kivo_notify_urgency_str(i), urg[i]);
  EXPECT_STREQ(kivo_notify_urgency_str(9), "normal");
}

// A cancel during delivery wins: the late launcher id is dropped.
TEST(Notify, CancelWhileDeliveringDropsTheLateId) {
  Launcher l;
  ASSERT_TRUE(l.ok());
  l.set_delay_ms(300);
  uint32_t id = 0;
  std::thread poster([&] {
    kivo_notify_t n = note(1);
    id = kivo_notify_send(&n);
  });
  ASSERT_TRUE(l.wait_frames(1));
  // The registry stays usable while the exchange waits, and the first id of
  // the process is 1.
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(kivo_notify_active_count(), 1);
  EXPECT_EQ(kivo_notify_cancel(1), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(150));
  poster.join();
  EXPECT_EQ(id, 1u);
  EXPECT_EQ(kivo_notify_active_count(), 0);
  EXPECT_EQ(l.frames().size(), 1u);  // no dismiss: it had no launcher id yet
}

// Posting, cancelling, updating and counting from several threads while the
// launcher answers slowly: the rules hold and other calls are not held up.
TEST(Notify, ConcurrentUseWithASlowLauncher) {
  Launcher l;
  ASSERT_TRUE(l.ok());
  l.set_delay_ms(120);
  std::atomic<bool> bad{false};
  std::atomic<bool> done{false};
  std::atomic<long long> worst_ms{0};
  std::thread watcher([&] {
    while (!done) {
      const auto t0 = std::chrono::steady_clock::now();
      const int total = kivo_notify_active_count();
      int sum = 0;
      for (int c = 0; c < 6; ++c) {
        const int k = kivo_notify_count_in_type(c);
        if (k > 4 || (c == 5 && k > 1)) bad = true;
        sum += k;
      }
      if (total > 16 || sum > 16) bad = true;
      const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - t0)
                               .count();
      if (ms > worst_ms) worst_ms = ms;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  std::vector<std::thread> th;
  for (int w = 0; w < 6; ++w)
    th.emplace_back([&, w] {
      for (int i = 0; i < 6; ++i) {
        kivo_notify_t n = note(w % 3 == 2 ? 5 : w % 3, "c");
        n.progress = i * 10;
        const uint32_t id = kivo_notify_send(&n);
        if (id == 0) bad = true;
        kivo_notify_update_progress(id, i);
        if (i % 2) kivo_notify_cancel(id);
      }
    });
  for (auto& t : th) t.join();
  done = true;
  watcher.join();
  EXPECT_FALSE(bad.load());
  EXPECT_LT(worst_ms.load(), 80) << "a registry call waited for the launcher";
  EXPECT_LE(kivo_notify_active_count(), 16);
}
