// libFuzzer entry: the notification client's handling of the launcher's
// reply. A stand-in launcher thread on a private socket reads each request
// whole, checks its frame, answers with the input's bytes and hangs up. The
// result of a show request must be exactly what the reply rules give for
// those bytes (the launcher id only for a well-formed accepting reply), and
// dismiss and progress must send the frame their arguments call for.
//   input: [request kind][id s32][percent s32][reply bytes]
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "kivo_ui.h"

namespace {

constexpr uint32_t kMagic = 0x4B564F01u;

uint32_t get32(const uint8_t* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
uint16_t get16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }

int g_listen = -1;
std::vector<uint8_t> g_reply;    // set before each request, read by the launcher
std::vector<uint8_t> g_request;  // the last request the launcher read whole
std::atomic<int> g_served{0};    // connections whose request was read
std::atomic<int> g_closed{0};    // connections answered and closed

bool read_n(int fd, uint8_t* p, size_t n) {
  while (n > 0) {
    pollfd pf = {fd, POLLIN, 0};
    if (poll(&pf, 1, 2000) <= 0) return false;
    const ssize_t r = recv(fd, p, n, 0);
    if (r <= 0) return false;
    p += r;
    n -= (size_t)r;
  }
  return true;
}

void* launcher(void*) {
  for (;;) {
    const int c = accept4(g_listen, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) continue;
    uint8_t frame[16 + 344];
    std::vector<uint8_t> req;
    if (read_n(c, frame, 16)) {
      const uint32_t len = get32(frame + 12);
      if (len <= 344 && read_n(c, frame + 16, len)) req.assign(frame, frame + 16 + len);
    }
    g_request = req;
    g_served.fetch_add(1);
    // The whole reply, then the hang-up: the client must not wait for more.
    size_t off = 0;
    while (off < g_reply.size()) {
      const ssize_t w = send(c, g_reply.data() + off, g_reply.size() - off, MSG_NOSIGNAL);
      if (w <= 0) break;
      off += (size_t)w;
    }
    close(c);
    g_closed.fetch_add(1);
  }
  return nullptr;
}

// What kivo_notify_ipc_send must return for reply r.
unsigned expected_show(const std::vector<uint8_t>& r) {
  if (r.size() < 24) return 0;
  const uint8_t* p = r.data();
  if (get32(p) != kMagic || get16(p + 4) != 1 || get16(p + 6) != 33 || get32(p + 12) < 8) return 0;
  return get32(p + 16) == 0 ? get32(p + 20) : 0;
}

void check_header(uint16_t type, uint32_t tag, uint32_t len) {
  FUZZ_CHECK(g_request.size() == 16 + len);
  const uint8_t* h = g_request.data();
  FUZZ_CHECK(get32(h) == kMagic && get16(h + 4) == 1 && get16(h + 6) == type);
  FUZZ_CHECK(get32(h + 8) == tag && get32(h + 12) == len);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static char dir[] = "/tmp/kivo_fuzz_ipc_XXXXXX";
  if (!mkdtemp(dir)) abort();
  fuzz::remove_at_exit(dir);
  static std::string path = std::string(dir) + "/launcher.sock";
  setenv("KIVO_IPC_SOCK", path.c_str(), 1);
  g_listen = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr = {};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  if (g_listen < 0 || bind(g_listen, (sockaddr*)&addr, sizeof addr) != 0 || listen(g_listen, 8) != 0)
    abort();
  pthread_t t;
  if (pthread_create(&t, nullptr, launcher, nullptr) != 0) abort();
  pthread_detach(t);
  return 0;
}

// The client may stop reading before the launcher is done sending: wait
// until the launcher let go of this input's reply (bounded).
void wait_closed(int n) {
  for (int i = 0; i < 20000 && g_closed.load() < n; ++i)
    i < 1000 ? (void)sched_yield() : (void)usleep(1000);
  FUZZ_CHECK(g_closed.load() >= n);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Bytes in(data, size);
  const uint8_t kind = in.u8() % 3;
  const int id = (int)in.u32();
  const int pct = (int)in.u32();
  g_reply.assign(in.rest(), in.rest() + in.left());
  const int before = g_served.load();

  if (kind == 0) {
    kivo_notify_t n = {};
    n.category = (int)((unsigned)pct % 7);
    n.urgency = pct >> 8;
    n.title = "fuzz";
    n.timeout_ms = pct;
    n.progress = pct;
    const unsigned got = kivo_notify_ipc_send(&n, id);
    FUZZ_CHECK(g_served.load() == before + 1);
    check_header(32, 0x4E4F5449u, 344);
    FUZZ_CHECK((int32_t)get32(g_request.data() + 16 + 328) == id);
    FUZZ_CHECK(got == expected_show(g_reply));
    wait_closed(before + 1);
  } else if (kind == 1) {
    kivo_notify_ipc_dismiss(id);
    FUZZ_CHECK(g_served.load() == before + (id != 0));
    if (id != 0) {
      check_header(34, 0x4E4F5444u, 4);
      FUZZ_CHECK((int32_t)get32(g_request.data() + 16) == id);
      wait_closed(before + 1);
    }
  } else {
    kivo_notify_ipc_update_progress(id, pct);
    FUZZ_CHECK(g_served.load() == before + (id != 0));
    if (id != 0) {
      check_header(36, 0x4E4F5450u, 8);
      const int32_t sent = (int32_t)get32(g_request.data() + 20);
      FUZZ_CHECK(sent == (pct < 0 ? -1 : pct > 100 ? 100 : pct));
      wait_closed(before + 1);
    }
  }
  return 0;
}
