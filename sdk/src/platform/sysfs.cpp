// System status seam: small sysfs reads, the adapter query pipe and the
// one-byte status-bar mode file. Every descriptor is close-on-exec.
#include "platform/sysfs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

void sysfs_read(const char* path, char* buf, size_t size) {
  if (!buf || size == 0) return;
  buf[0] = '\0';
  if (!path || size < 2) return;
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  const ssize_t n = ::read(fd, buf, size - 1);
  ::close(fd);
  if (n <= 0) return;
  size_t len = (size_t)n;
  buf[len] = '\0';
  while (len > 0 && (buf[len - 1] == '\n' || buf[len - 1] == '\r')) buf[--len] = '\0';
}

bool path_exists(const char* path) {
  struct stat st;
  return path && ::stat(path, &st) == 0;
}

FILE* command_open(const char* cmd) { return ::popen(cmd, "re"); }

void command_close(FILE* f) {
  if (f) ::pclose(f);
}

bool write_marker_byte(const char* path, char byte) {
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool ok = ::write(fd, &byte, 1) == 1;
  ::close(fd);
  return ok;
}

} // namespace platform
