// Writes that never raise SIGPIPE. A reader that went away (a closed pipe on
// standard error, a FIFO, a socket) must give the writer an error to handle,
// not end the application, whatever SIGPIPE disposition it chose.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstddef>

namespace kivo::platform {

// Holds SIGPIPE blocked on this thread while it lives; one raised meanwhile
// by this thread's writes is taken back before the old mask returns (one
// that was already pending is left alone).
class sigpipe_guard {
public:
  sigpipe_guard();
  ~sigpipe_guard();
  sigpipe_guard(const sigpipe_guard&) = delete;
  sigpipe_guard& operator=(const sigpipe_guard&) = delete;

private:
  sigset_t old_;
  bool was_pending_;
};

// write(2) under a sigpipe_guard, retried on EINTR: the bytes written, or -1
// with errno (EPIPE when the reader is gone).
ssize_t quiet_write(int fd, const void* buf, size_t len);

// Writes all len bytes (a short write continues, EINTR retries); false on the
// first failure or a write that makes no progress.
bool quiet_write_all(int fd, const void* buf, size_t len);

}  // namespace kivo::platform
