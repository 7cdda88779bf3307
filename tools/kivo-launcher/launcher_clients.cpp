// See launcher_clients.h.
#include "launcher_clients.h"

#include <errno.h>
#include <limits.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace launcher {

// Holds the launcher's connection slots and its outgoing text. admit stamps a slot with the
// arrival time and an empty Frame, and overdue later judges the client by that time and by whether
// the frame has bytes; in both, a negative fd marks a free slot. say only appends to a shared
// buffer, which flush_output drains from the front when output_pending reports something to write.
Client* admit(Clients& t, int fd, uint64_t now, int* evicted) {
  *evicted = -1;
  Client* idle = nullptr;
  for (Client& c : t.c) {
    if (c.fd < 0) {
      // A free slot wins even over an idle client already picked, so nobody is evicted while there
      // is room.
      idle = &c;
      break;
    }
    if (c.frame.have == 0 && (!idle || c.since < idle->since)) idle = &c;
  }
  if (!idle) return nullptr;
  if (idle->fd >= 0) *evicted = idle->fd;
  idle->fd = fd;
  idle->since = now;
  idle->frame = Frame{};
  return idle;
}

bool overdue(const Client& c, uint64_t now) {
  if (c.fd < 0) return false;
  // Clamped to 0, since an unsigned difference would wrap to a huge wait if now were behind since.
  const uint64_t waited = now > c.since ? now - c.since : 0;
  return waited >= kFrameMs || (c.frame.have == 0 && waited >= kFirstByteMs);
}

namespace {

constexpr size_t kOutMax = 64 * 1024;
char g_out[kOutMax];
size_t g_out_len = 0;
uint64_t g_dropped = 0, g_dropped_told = 0;

}  // namespace

void say(const char* fmt, ...) {
  char line[1024];
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(line, sizeof line - 1, fmt, ap);
  va_end(ap);
  if (n < 0) return;
  // For example, 5000 formatted characters become 1022, leaving index 1022 for the newline.
  if ((size_t)n > sizeof line - 2) n = (int)sizeof line - 2;  // cut, not lost
  line[n++] = '\n';
  if (g_out_len + (size_t)n > kOutMax) {
    ++g_dropped;
    return;
  }
  std::memcpy(g_out + g_out_len, line, (size_t)n);
  g_out_len += (size_t)n;
}

// The extra 1 keeps an untold drop count pending even when the buffer is empty.
size_t output_pending() { return g_out_len + (g_dropped != g_dropped_told ? 1 : 0); }

uint64_t output_dropped() { return g_dropped; }

void flush_output(int fd) {
  // The notice needs at most 59 bytes, its terminating NUL included, even with a 20-digit count.
  if (g_dropped != g_dropped_told && g_out_len + 64 <= kOutMax) {
    const int n = snprintf(g_out + g_out_len, 64, "(%llu lines dropped: output was not read)\n",
                           (unsigned long long)(g_dropped - g_dropped_told));
    if (n > 0) g_out_len += (size_t)n;
    g_dropped_told = g_dropped;
  }
  // poll said writable: at least PIPE_BUF bytes fit in a pipe, so a write
  // of that much does not wait.
  while (g_out_len > 0) {
    const size_t chunk = g_out_len < PIPE_BUF ? g_out_len : PIPE_BUF;
    const ssize_t w = write(fd, g_out, chunk);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK) g_out_len = 0;  // nowhere to go
      return;
    }
    std::memmove(g_out, g_out + w, g_out_len - (size_t)w);
    g_out_len -= (size_t)w;
    if ((size_t)w < chunk) return;
    return;  // one chunk per wake-up: the next poll says whether more fits
  }
}

}  // namespace launcher
