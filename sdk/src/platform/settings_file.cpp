// Device settings file: key=value line matching for the theme and volume
// readers. Reads whatever file it is given (normally
// /usr/data/kivo/settings.conf); never writes.
#include "platform/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace kivo::platform {
namespace {

constexpr size_t kLineBuf = 160;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

struct file_closer {
  FILE* f;
  ~file_closer() {
    if (f) std::fclose(f);
  }
};

// Matches one buffered line; on a match copies the value and returns true.
bool match_line(const char* line, const char* key, size_t klen, char* out, size_t size) {
  const char* eq = std::strchr(line, '=');
  if (!eq) return false;
  const char* ks = line;
  while (ks < eq && is_blank(*ks)) ++ks;
  const char* ke = eq;
  while (ke > ks && is_blank(ke[-1])) --ke;
  if ((size_t)(ke - ks) != klen || std::memcmp(ks, key, klen) != 0) return false;
  const char* vs = eq + 1;
  while (is_blank(*vs)) ++vs;
  const char* ve = vs;
  while (*ve && *ve != '\n' && *ve != '\r') ++ve;
  while (ve > vs && is_blank(ve[-1])) --ve;
  size_t n = (size_t)(ve - vs);
  if (n > size - 1) n = size - 1;
  std::memcpy(out, vs, n);
  out[n] = '\0';
  return true;
}

}  // namespace

bool settings_lookup(const char* path, const char* key, char* out, size_t size) {
  if (!path || !key || !out || size < 1) return false;
  // Only a regular file counts as openable: a FIFO would block the open and
  // a device such as /dev/zero would feed lines without end. O_NONBLOCK
  // keeps the open itself from waiting; it changes nothing for a file.
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return false;
  }
  file_closer fc{fdopen(fd, "r")};
  if (!fc.f) {
    close(fd);
    return false;
  }
  return settings_lookup_stream(fc.f, key, out, size);
}

bool settings_lookup_stream(FILE* f, const char* key, char* out, size_t size) {
  if (!f || !key || !out || size < 1) return false;
  const size_t klen = std::strlen(key);
  char line[kLineBuf];
  while (std::fgets(line, sizeof line, f)) {
    if (match_line(line, key, klen, out, size)) return true;
  }
  return false;
}

}  // namespace kivo::platform
