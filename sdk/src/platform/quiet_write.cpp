/*
 * Blocks SIGPIPE around write(2), so a vanished reader shows up as EPIPE, and consumes the signal
 * that the write left pending before the caller's mask returns.
 */
#include "platform/quiet_write.h"

#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace kivo::platform {
namespace {

sigset_t pipe_set() {
  sigset_t s;
  sigemptyset(&s);
  sigaddset(&s, SIGPIPE);
  return s;
}

}  // namespace

sigpipe_guard::sigpipe_guard() {
  const sigset_t s = pipe_set();
  pthread_sigmask(SIG_BLOCK, &s, &old_);
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  was_pending_ = sigismember(&pending, SIGPIPE) == 1;
}

sigpipe_guard::~sigpipe_guard() {
  // The calls below may overwrite the errno the write left for the caller.
  const int saved = errno;
  // Standard signals do not queue, so an earlier one cannot be told from ours.
  if (!was_pending_) {
    sigset_t pending;
    sigemptyset(&pending);
    if (sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
      const sigset_t s = pipe_set();
      const struct timespec zero = {0, 0};
      // The zero timeout keeps this from waiting if another thread took the signal first.
      while (sigtimedwait(&s, nullptr, &zero) < 0 && errno == EINTR) {
      }
    }
  }
  pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  errno = saved;
}

ssize_t quiet_write(int fd, const void* buf, size_t len) {
  const sigpipe_guard guard;
  ssize_t n;
  do n = ::write(fd, buf, len);
  while (n < 0 && errno == EINTR);
  return n;
}

bool quiet_write_all(int fd, const void* buf, size_t len) {
  const sigpipe_guard guard;
  const char* p = static_cast<const char*>(buf);
  while (len > 0) {
    const ssize_t n = ::write(fd, p, len);
    if (n < 0 && errno == EINTR) continue;
    // Bytes from earlier rounds stay written, and the caller is not told how many.
    if (n <= 0) return false;
    p += n;
    len -= (size_t)n;
  }
  return true;
}

}  // namespace kivo::platform
