// Writes that never raise SIGPIPE: to a pipe whose reader is gone they fail
// with EPIPE under the default disposition, and a SIGPIPE the thread already
// had pending (someone else's) is left for its owner.
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/quiet_write.h"

namespace {

bool pipe_pending() {
  sigset_t s;
  sigemptyset(&s);
  sigpending(&s);
  return sigismember(&s, SIGPIPE) == 1;
}

TEST(QuietWrite, BrokenPipeFailsWithEpipeAndRaisesNothing) {
  signal(SIGPIPE, SIG_DFL);
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  close(p[0]);
  errno = 0;
  EXPECT_EQ(kivo::platform::quiet_write(p[1], "x", 1), -1);
  EXPECT_EQ(errno, EPIPE);
  EXPECT_FALSE(kivo::platform::quiet_write_all(p[1], "xyz", 3));
  EXPECT_FALSE(pipe_pending());

  // One already pending while blocked stays pending.
  sigset_t s, old;
  sigemptyset(&s);
  sigaddset(&s, SIGPIPE);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &s, &old), 0);
  ASSERT_EQ(pthread_kill(pthread_self(), SIGPIPE), 0);
  EXPECT_EQ(kivo::platform::quiet_write(p[1], "x", 1), -1);
  EXPECT_TRUE(pipe_pending());
  signal(SIGPIPE, SIG_IGN);  // discard it before the mask comes back
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  close(p[1]);

  int q[2];
  ASSERT_EQ(pipe(q), 0);
  EXPECT_TRUE(kivo::platform::quiet_write_all(q[1], "abc", 3));
  char buf[4] = {};
  EXPECT_EQ(read(q[0], buf, 3), 3);
  EXPECT_STREQ(buf, "abc");
  close(q[0]);
  close(q[1]);
}

}  // namespace
