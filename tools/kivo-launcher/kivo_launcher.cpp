// kivo-launcher: a development stand-in for the device launcher. Listens on
// the notification socket (KIVO_IPC_SOCK, else /usr/data/kivo_ipc.sock),
// speaks the launcher side of the protocol (show, dismiss, progress), keeps
// a table of the notifications it was sent with their launcher ids, applies
// replaces, dismisses, progress and the expiry each request carries, and
// prints one line per request on standard output.
//
// Frames are checked in launcher_frame.cpp before use. A client gets a
// short time to send its first byte and a bounded one for its frame; when
// every slot is taken, the oldest client that has sent nothing gives its
// slot to the newcomer (launcher_clients.cpp). Output lines wait in a
// bounded buffer for standard output to take them: a reader that stalls
// loses lines (counted), never the service.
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

#include "launcher_clients.h"
#include "launcher_frame.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

volatile sig_atomic_t g_stop = 0;

using launcher::Client;
using launcher::kMaxClients;
using launcher::now_ms;
using launcher::say;

launcher::Clients g_clients;

void drop(Client& c, const char* why) {
  if (why) say("dropped connection: %s", why);
  close(c.fd);
  c.fd = -1;
}

// Writes what output is waiting, as far as standard output takes it now:
// the line for a request is out before its answer, where it can be.
void flush_now() {
  for (pollfd p{STDOUT_FILENO, POLLOUT, 0}; launcher::output_pending() > 0 && poll(&p, 1, 0) > 0;) {
    const size_t before = launcher::output_pending();
    launcher::flush_output(STDOUT_FILENO);
    if (launcher::output_pending() >= before) break;
  }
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

// Called whenever more bytes arrived; answers the frame once it is whole.
void advance(Client& c) {
  uint8_t r[launcher::kReplyLen];
  const char* why = nullptr;
  switch (launcher::frame_advance(c.frame, r, &why)) {
  case launcher::Step::more: return;
  case launcher::Step::drop: return drop(c, why);
  case launcher::Step::reply:
    flush_now();
    send_all(c.fd, r, sizeof r);
    drop(c, nullptr);  // one request per connection
  }
}

void on_readable(Client& c) {
  for (;;) {
    const size_t room = launcher::frame_room(c.frame);
    if (room == 0) return advance(c);
    const ssize_t n = recv(c.fd, c.frame.buf + c.frame.have, room, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n <= 0) return drop(c, c.frame.have ? "closed mid-frame" : nullptr);
    c.frame.have += (size_t)n;
    advance(c);
    if (c.fd < 0) return;
  }
}

void on_signal(int) { g_stop = 1; }

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    fprintf(stderr,
            "usage: %s\n"
            "Answers the notification socket named by KIVO_IPC_SOCK (default\n"
            "/usr/data/kivo_ipc.sock) and prints one line per request.\n",
            argv[0]);
    return strcmp(argv[1], "-h") == 0 || strcmp(argv[1], "--help") == 0 ? 0 : 2;
  }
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
  if (lfd < 0 || bind(lfd, (sockaddr*)&addr, sizeof addr) != 0 || listen(lfd, 64) != 0) {
    fprintf(stderr, "kivo-launcher: cannot listen on %s: %s\n", addr.sun_path, strerror(errno));
    return 1;
  }
  say("listening on %s", addr.sun_path);
  flush_now();

  while (!g_stop) {
    pollfd pf[2 + kMaxClients];
    int idx[2 + kMaxClients];
    int n = 0;
    pf[n] = {lfd, POLLIN, 0};
    idx[n++] = -1;
    const bool out = launcher::output_pending() > 0;
    if (out) {
      pf[n] = {STDOUT_FILENO, POLLOUT, 0};
      idx[n++] = -2;
    }
    for (int i = 0; i < kMaxClients; ++i)
      if (g_clients.c[i].fd >= 0) {
        pf[n] = {g_clients.c[i].fd, POLLIN, 0};
        idx[n++] = i;
      }
    const int r = poll(pf, (nfds_t)n, 50);
    if (r < 0 && errno != EINTR) break;
    const uint64_t now = now_ms();
    for (int k = 1; r > 0 && k < n; ++k) {
      if (!pf[k].revents) continue;
      if (idx[k] == -2)
        launcher::flush_output(STDOUT_FILENO);
      else
        on_readable(g_clients.c[idx[k]]);
    }
    for (Client& c : g_clients.c)
      if (launcher::overdue(c, now)) drop(c, c.frame.have ? "client too slow" : "client sent nothing");
    if (r > 0 && (pf[0].revents & POLLIN)) {
      for (;;) {
        const int cfd = accept4(lfd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (cfd < 0) break;
        int evicted = -1;
        Client* c = launcher::admit(g_clients, cfd, now, &evicted);
        if (!c) {
          close(cfd);  // every slot is mid-frame: the client sees a hang-up
          say("dropped connection: no free slot");
          continue;
        }
        if (evicted >= 0) {
          close(evicted);
          say("dropped connection: idle, evicted for a new one");
        }
        // A client that sent at once is not idle by the next admission.
        on_readable(*c);
      }
    }
    launcher::expire(now_ms());
    flush_now();
  }
  for (Client& c : g_clients.c)
    if (c.fd >= 0) close(c.fd);
  close(lfd);
  unlink(addr.sun_path);
  say("stopped");
  flush_now();  // what is left goes out if standard output takes it now
  return 0;
}
