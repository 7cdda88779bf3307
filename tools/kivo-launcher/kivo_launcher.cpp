// kivo-launcher: a development stand-in for the device launcher. Listens on
// the notification socket (KIVO_IPC_SOCK, else /usr/data/kivo_ipc.sock),
// speaks the launcher side of the protocol (show, dismiss, progress), keeps
// a table of the notifications it was sent with their launcher ids, applies
// replaces, dismisses, progress and the expiry each request carries, and
// prints one line per request on standard output.
//
// Frames are read whole and checked before use: the header's magic, version
// and type must be known and the length must be exactly that type's payload
// size, so nothing is ever sized from a peer's field. Strings are read only
// within their fields. A client gets a bounded time to send its frame.
//
// Usage: kivo-launcher [-h]   (stop with Ctrl-C or SIGTERM)
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr uint32_t kMagic = 0x4B564F01u;
constexpr uint16_t kVersion = 1;
constexpr uint16_t kShow = 32, kShowReply = 33, kDismiss = 34, kProgress = 36, kAck = 2;
constexpr size_t kHeader = 16, kShowLen = 344, kDismissLen = 4, kProgressLen = 8;
constexpr int kMaxClients = 32;
constexpr int kClientMs = 1000;  // time a client has to send its whole frame
constexpr int kTable = 64;

volatile sig_atomic_t g_stop = 0;

uint64_t now_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (uint64_t)ts.tv_sec * 1000u + (uint64_t)ts.tv_nsec / 1000000u;
}

uint32_t get32(const uint8_t* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
uint16_t get16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = (uint8_t)(v >> (8 * i));
}
void put16(uint8_t* p, uint16_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
}

// A string field: the bytes up to the first NUL within the field, with
// anything unprintable shown as '?'.
std::string text(const uint8_t* field, size_t size) {
  std::string s;
  for (size_t i = 0; i < size && field[i]; ++i) {
    const unsigned char c = field[i];
    s += (c < 0x20 || c == 0x7F || c == '"') ? '?' : (char)c;
  }
  return s;
}

struct Note {
  uint32_t nid;  // 0: free
  std::string app, cat, title;
  uint64_t expire_at;  // 0: never
  int progress;
};

Note g_notes[kTable];
uint32_t g_next_nid = 1;

Note* find(uint32_t nid) {
  if (nid == 0) return nullptr;
  for (Note& n : g_notes)
    if (n.nid == nid) return &n;
  return nullptr;
}

void expire() {
  const uint64_t now = now_ms();
  for (Note& n : g_notes)
    if (n.nid && n.expire_at && now >= n.expire_at) {
      printf("expired nid=%u app=%s title=\"%s\"\n", n.nid, n.app.c_str(), n.title.c_str());
      n.nid = 0;
    }
}

const char* urgency_name(int u) {
  static const char* names[] = {"low", "normal", "high", "critical"};
  return u >= 0 && u <= 3 ? names[u] : "normal";
}

// Handles a show payload; returns the reply status and sets *nid.
int32_t on_show(const uint8_t* p, uint32_t* nid) {
  const std::string app = text(p + 0, 32), cat = text(p + 32, 24), title = text(p + 56, 64);
  const std::string body = text(p + 120, 96), extra = text(p + 216, 48), target = text(p + 264, 64);
  const int32_t replaces = (int32_t)get32(p + 328), exp = (int32_t)get32(p + 332);
  int32_t progress = (int32_t)get32(p + 336);
  if (progress < -1) progress = -1;
  if (progress > 100) progress = 100;
  const int media = p[340] != 0, persistent = p[341] != 0, urgency = p[342];

  Note* slot = nullptr;
  const bool replaced = find((uint32_t)replaces) != nullptr;
  if (Note* old = find((uint32_t)replaces)) {
    old->nid = 0;  // replaced: its place is taken by the new one
    slot = old;
  }
  if (!slot)
    for (Note& n : g_notes)
      if (!n.nid) {
        slot = &n;
        break;
      }
  if (!slot) {
    printf("show refused (table full) app=%s title=\"%s\"\n", app.c_str(), title.c_str());
    *nid = 0;
    return 1;
  }
  const uint32_t id = g_next_nid;
  g_next_nid = g_next_nid == 0x7FFFFFFF ? 1 : g_next_nid + 1;  // stays a positive int
  slot->nid = id;
  slot->app = app;
  slot->cat = cat;
  slot->title = title;
  slot->expire_at = exp > 0 ? now_ms() + (uint64_t)exp : 0;
  slot->progress = progress;
  printf("show nid=%u app=%s cat=%s urgency=%s title=\"%s\" body=\"%s\"", id, app.c_str(), cat.c_str(),
         urgency_name(urgency), title.c_str(), body.c_str());
  if (!extra.empty()) printf(" extra=\"%s\"", extra.c_str());
  if (!target.empty()) printf(" target=\"%s\"", target.c_str());
  if (progress >= 0) printf(" progress=%d%%", progress);
  if (exp > 0) printf(" expire=%dms", exp);
  if (persistent) printf(" persistent");
  if (media) printf(" media");
  if (replaces) printf(" replaces=%d%s", replaces, replaced ? "" : " (unknown)");
  printf("\n");
  *nid = id;
  return 0;
}

int32_t on_dismiss(const uint8_t* p) {
  const uint32_t nid = get32(p);
  Note* n = find(nid);
  if (!n) {
    printf("dismiss nid=%d (unknown)\n", (int32_t)nid);
    return 1;
  }
  printf("dismiss nid=%u app=%s title=\"%s\"\n", nid, n->app.c_str(), n->title.c_str());
  n->nid = 0;
  return 0;
}

int32_t on_progress(const uint8_t* p) {
  const uint32_t nid = get32(p);
  int32_t pct = (int32_t)get32(p + 4);
  if (pct < -1) pct = -1;
  if (pct > 100) pct = 100;
  Note* n = find(nid);
  if (!n) {
    printf("progress nid=%d %d%% (unknown)\n", (int32_t)nid, pct);
    return 1;
  }
  n->progress = pct;
  printf("progress nid=%u %d%% title=\"%s\"\n", nid, pct, n->title.c_str());
  return 0;
}

struct Client {
  int fd = -1;
  uint64_t deadline = 0;
  uint8_t buf[kHeader + kShowLen];
  size_t have = 0;
  size_t want = kHeader;  // bytes needed for the current stage
};

Client g_clients[kMaxClients];

void drop(Client& c, const char* why) {
  if (why) printf("dropped connection: %s\n", why);
  close(c.fd);
  c.fd = -1;
}

void send_all(int fd, const uint8_t* p, size_t n) {
  // A short reply is the client's problem (it checks every byte); the
  // socket is non-blocking and the reply is 24 bytes, so this never waits.
  while (n > 0) {
    const ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    p += w;
    n -= (size_t)w;
  }
}

// Called whenever more bytes arrived; handles the frame once it is whole.
void advance(Client& c) {
  if (c.have < c.want) return;
  const uint8_t* h = c.buf;
  if (c.want == kHeader) {
    if (get32(h) != kMagic) return drop(c, "bad magic");
    if (get16(h + 4) != kVersion) return drop(c, "bad version");
    const uint16_t type = get16(h + 6);
    const uint32_t len = get32(h + 12);
    size_t need;
    switch (type) {
    case kShow: need = kShowLen; break;
    case kDismiss: need = kDismissLen; break;
    case kProgress: need = kProgressLen; break;
    default: return drop(c, "unknown request type");
    }
    if (len != need) return drop(c, "wrong payload length");
    c.want = kHeader + need;
    if (c.have < c.want) return;
  }
  const uint16_t type = get16(h + 6);
  const uint8_t* p = c.buf + kHeader;
  uint8_t r[kHeader + 8] = {};
  put32(r, kMagic);
  put16(r + 4, kVersion);
  put32(r + 8, get32(h + 8));
  put32(r + 12, 8);
  if (type == kShow) {
    uint32_t nid = 0;
    const int32_t status = on_show(p, &nid);
    put16(r + 6, kShowReply);
    put32(r + 16, (uint32_t)status);
    put32(r + 20, nid);
  } else {
    const int32_t status = type == kDismiss ? on_dismiss(p) : on_progress(p);
    put16(r + 6, kAck);
    put32(r + 16, (uint32_t)status);
    put32(r + 20, get32(p));
  }
  send_all(c.fd, r, sizeof r);
  drop(c, nullptr);  // one request per connection
}

void on_readable(Client& c) {
  for (;;) {
    const size_t room = c.want - c.have;
    if (room == 0) return advance(c);
    const ssize_t n = recv(c.fd, c.buf + c.have, room, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n <= 0) return drop(c, c.have ? "closed mid-frame" : nullptr);
    c.have += (size_t)n;
    advance(c);
    if (c.fd < 0) return;
  }
}

void on_signal(int) { g_stop = 1; }

} // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    fprintf(stderr,
            "usage: %s\n"
            "Answers the notification socket named by KIVO_IPC_SOCK (default\n"
            "/usr/data/kivo_ipc.sock) and prints one line per request.\n",
            argv[0]);
    return strcmp(argv[1], "-h") == 0 || strcmp(argv[1], "--help") == 0 ? 0 : 2;
  }
  setvbuf(stdout, nullptr, _IOLBF, 0);
  signal(SIGPIPE, SIG_IGN);
  struct sigaction sa = {};
  sa.sa_handler = on_signal;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);

  const char* env = getenv("KIVO_IPC_SOCK");
  const char* path = env && env[0] ? env : "/usr/data/kivo_ipc.sock";
  sockaddr_un addr;
  memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  memcpy(addr.sun_path, path, strnlen(path, sizeof addr.sun_path - 1));

  // A socket left by an earlier run is replaced; any other file is not.
  struct stat st;
  if (lstat(addr.sun_path, &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) {
      fprintf(stderr, "kivo-launcher: %s exists and is not a socket\n", addr.sun_path);
      return 1;
    }
    unlink(addr.sun_path);
  }
  const int lfd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (lfd < 0 || bind(lfd, (sockaddr*)&addr, sizeof addr) != 0 || listen(lfd, 16) != 0) {
    fprintf(stderr, "kivo-launcher: cannot listen on %s: %s\n", addr.sun_path, strerror(errno));
    return 1;
  }
  printf("listening on %s\n", addr.sun_path);

  while (!g_stop) {
    pollfd pf[1 + kMaxClients];
    int idx[1 + kMaxClients];
    int n = 0;
    pf[n] = {lfd, POLLIN, 0};
    idx[n++] = -1;
    for (int i = 0; i < kMaxClients; ++i)
      if (g_clients[i].fd >= 0) {
        pf[n] = {g_clients[i].fd, POLLIN, 0};
        idx[n++] = i;
      }
    const int r = poll(pf, (nfds_t)n, 100);
    if (r < 0 && errno != EINTR) break;
    const uint64_t now = now_ms();
    for (int k = 1; r > 0 && k < n; ++k)
      if (pf[k].revents) on_readable(g_clients[idx[k]]);
    for (Client& c : g_clients)
      if (c.fd >= 0 && now >= c.deadline) drop(c, "client too slow");
    if (r > 0 && (pf[0].revents & POLLIN)) {
      for (;;) {
        const int cfd = accept4(lfd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (cfd < 0) break;
        Client* free_c = nullptr;
        for (Client& c : g_clients)
          if (c.fd < 0) {
            free_c = &c;
            break;
          }
        if (!free_c) {
          close(cfd);  // too many at once: the client sees a hang-up
          continue;
        }
        free_c->fd = cfd;
        free_c->have = 0;
        free_c->want = kHeader;
        free_c->deadline = now + kClientMs;
      }
    }
    expire();
  }
  for (Client& c : g_clients)
    if (c.fd >= 0) close(c.fd);
  close(lfd);
  unlink(addr.sun_path);
  printf("stopped\n");
  return 0;
}
