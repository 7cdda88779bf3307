// Notification socket client: the application side of the launcher
// protocol. Each request opens one Unix-domain stream connection, writes a
// 16-byte header and a fixed payload (little-endian) and reads the 16-byte
// reply header and exactly 8 reply bytes. The whole exchange, connect
// included, has one 500 ms deadline: a launcher that answers a byte at a
// time, or never accepts, costs the caller at most that.
// Calls kivo_notify_category_str for the category name. Reads
// KIVO_IPC_SOCK (each request) and KIVO_LOG_APP (once).
//
// Writes use MSG_NOSIGNAL: a launcher that hangs up fails the request
// instead of raising SIGPIPE in the application.
#include "kivo_ui.h"
#include "platform/platform.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace kivo;

namespace {

constexpr uint32_t kMagic = 0x4B564F01u;
constexpr uint16_t kVersion = 1;
constexpr uint16_t kTypeShow = 32, kTypeShowReply = 33;
constexpr uint16_t kTypeDismiss = 34, kTypeProgress = 36, kTypeAck = 2;
constexpr uint32_t kTagShow = 0x4E4F5449u;      // "NOTI"
constexpr uint32_t kTagDismiss = 0x4E4F5444u;   // "NOTD"
constexpr uint32_t kTagProgress = 0x4E4F5450u;  // "NOTP"
constexpr int kHeaderLen = 16;
constexpr int kShowLen = 344;
constexpr int kReplyLen = 8;
constexpr int kExchangeMs = 500;

char g_app[32];
pthread_once_t g_app_once = PTHREAD_ONCE_INIT;

void app_init() {
  const char* env = getenv("KIVO_LOG_APP");
  snprintf(g_app, sizeof g_app, "%s", env && env[0] ? env : "app");
}

void put_u16(uint8_t* p, uint16_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
}
void put_u32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = (uint8_t)(v >> (8 * i));
}
uint16_t get_u16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }
uint32_t get_u32(const uint8_t* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// Copies s (null: empty) into a zeroed field, cut to size - 1 and terminated.
void put_str(uint8_t* field, size_t size, const char* s) {
  if (!s) return;
  size_t n = strnlen(s, size - 1);
  memcpy(field, s, n);
}

int clamp_progress(int p) { return p < -1 ? -1 : p > 100 ? 100 : p; }

// The show payload, byte for byte.
void build_m_notify(uint8_t out[kShowLen], const kivo_notify_t* n, int replaces) {
  memset(out, 0, kShowLen);
  put_str(out + 0, 32, kivo_notify_ipc_app_id());
  put_str(out + 32, 24, kivo_notify_category_str(n->category));
  put_str(out + 56, 64, n->title);
  put_str(out + 120, 96, n->body);
  put_str(out + 216, 48, n->extra);
  put_str(out + 264, 64, n->target);
  put_u32(out + 328, (uint32_t)replaces);
  put_u32(out + 332, (uint32_t)(n->timeout_ms < 0 ? -1 : n->timeout_ms));
  put_u32(out + 336, (uint32_t)clamp_progress(n->progress));
  out[340] = n->category == 5 ? 1 : 0;
  out[341] = n->timeout_ms == -1 ? 1 : 0;
  out[342] = (uint8_t)(n->urgency >= 0 && n->urgency <= 3 ? n->urgency : 1);
  out[343] = 0;
}

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

// The end of an exchange on the device's monotonic clock: a real socket's
// waits run in real time even when a backend's clock is held.
struct Deadline {
  int64_t end_ms;
  static int64_t now_ms() { return (int64_t)platform::device_now_ms(); }
  // Milliseconds left, 0 once it has passed.
  int left_ms() const {
    const int64_t left = end_ms - now_ms();
    return left <= 0 ? 0 : left > kExchangeMs ? kExchangeMs : (int)left;
  }
};

// Connects to the launcher's socket; -1 on any failure.
int conn_path(const Deadline& dl) {
  const char* env = getenv("KIVO_IPC_SOCK");
  const char* path = env && env[0] ? env : platform::current().notify_socket;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_un addr;
  memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  memcpy(addr.sun_path, path, strnlen(path, sizeof addr.sun_path - 1));
  // A Unix-domain connect cannot be waited for with poll: a launcher whose
  // backlog is full answers a non-blocking one with EAGAIN at once. The
  // blocking connect is bounded by the send timeout instead.
  const int left = dl.left_ms();
  timeval tv;
  tv.tv_sec = 0;
  tv.tv_usec = (left > 0 ? left : 1) * 1000;
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
      fcntl(fd, F_SETFL, O_NONBLOCK) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Waits until fd is ready for events, at most until the deadline.
bool wait_ready(int fd, short events, const Deadline& dl) {
  for (;;) {
    const int left = dl.left_ms();
    if (left == 0) return false;
    pollfd p = {fd, events, 0};
    const int r = poll(&p, 1, left);
    if (r > 0) return true;
    if (r == 0 || errno != EINTR) return false;
  }
}

bool write_all(int fd, const uint8_t* p, size_t len, const Deadline& dl) {
  while (len > 0) {
    const ssize_t w = send(fd, p, len, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!wait_ready(fd, POLLOUT, dl)) return false;
      continue;
    }
    if (w <= 0) return false;
    p += w;
    len -= (size_t)w;
  }
  return true;
}

bool read_all(int fd, uint8_t* p, size_t len, const Deadline& dl) {
  while (len > 0) {
    const ssize_t r = recv(fd, p, len, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!wait_ready(fd, POLLIN, dl)) return false;
      continue;
    }
    if (r <= 0) return false;  // end of stream or error
    p += r;
    len -= (size_t)r;
  }
  return true;
}

// The header and the payload go out in one write, so that a reader sees
// the whole frame at once rather than the header alone.
bool send_frame(int fd, uint16_t type, uint32_t tag, const uint8_t* payload, uint32_t len,
                const Deadline& dl) {
  uint8_t f[kHeaderLen + kShowLen];
  if (len > (uint32_t)kShowLen) return false;
  put_u32(f + 0, kMagic);
  put_u16(f + 4, kVersion);
  put_u16(f + 6, type);
  put_u32(f + 8, tag);
  put_u32(f + 12, len);
  if (len != 0) memcpy(f + kHeaderLen, payload, len);
  return write_all(fd, f, kHeaderLen + len, dl);
}

// One exchange: true with the 8 reply bytes when the launcher answered with
// a well-formed reply of the expected type.
bool exchange(uint16_t type, uint32_t tag, const uint8_t* payload, uint32_t len, uint16_t reply_type,
              uint8_t reply[kReplyLen]) {
  const Deadline dl{Deadline::now_ms() + kExchangeMs};
  Fd s;
  s.fd = conn_path(dl);
  if (s.fd < 0) return false;
  if (!send_frame(s.fd, type, tag, payload, len, dl)) return false;
  uint8_t h[kHeaderLen];
  if (!read_all(s.fd, h, sizeof h, dl)) return false;
  if (get_u32(h + 0) != kMagic || get_u16(h + 4) != kVersion || get_u16(h + 6) != reply_type ||
      get_u32(h + 12) < (uint32_t)kReplyLen)
    return false;
  return read_all(s.fd, reply, kReplyLen, dl);
}

}  // namespace

extern "C" {

const char* kivo_notify_ipc_app_id(void) {
  pthread_once(&g_app_once, app_init);
  return g_app;
}

unsigned kivo_notify_ipc_send(const kivo_notify_t* n, int replaces) {
  if (!n) return 0;
  uint8_t payload[kShowLen];
  build_m_notify(payload, n, replaces);
  uint8_t reply[kReplyLen];
  if (!exchange(kTypeShow, kTagShow, payload, kShowLen, kTypeShowReply, reply)) return 0;
  if ((int32_t)get_u32(reply + 0) != 0) return 0;
  return get_u32(reply + 4);
}

void kivo_notify_ipc_dismiss(int nid) {
  if (nid == 0) return;
  uint8_t payload[4];
  put_u32(payload, (uint32_t)nid);
  uint8_t reply[kReplyLen];
  exchange(kTypeDismiss, kTagDismiss, payload, sizeof payload, kTypeAck, reply);
}

void kivo_notify_ipc_update_progress(int nid, int percent) {
  if (nid == 0) return;
  uint8_t payload[8];
  put_u32(payload + 0, (uint32_t)nid);
  put_u32(payload + 4, (uint32_t)(percent < 0 ? -1 : percent > 100 ? 100 : percent));
  uint8_t reply[kReplyLen];
  exchange(kTypeProgress, kTagProgress, payload, sizeof payload, kTypeAck, reply);
}

}  // extern "C"
