/*
 * Loops read(2) on EINTR alone, so EAGAIN from a non-blocking descriptor reaches the caller.
 */
#include "platform/io.h"

#include <cerrno>
#include <unistd.h>

namespace kivo::platform {

ssize_t read_retrying(int fd, void* buf, size_t len) {
  ssize_t n;
  do {
    n = ::read(fd, buf, len);
  } while (n < 0 && errno == EINTR);
  return n;
}

}  // namespace kivo::platform
