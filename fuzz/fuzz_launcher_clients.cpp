// libFuzzer entry: the stand-in launcher's connections under many clients.
// The input is a stream of events on a simulated clock: a client connects,
// a client sends bytes (read into its frame as the launcher reads them), or
// time passes. Checked throughout: a newcomer evicts only a client that has
// sent nothing, and the oldest such one; it is refused only when every
// slot holds a client mid-frame; no descriptor is held twice; a client is
// dropped for time exactly when it had its time; and the output never
// grows past its bound however much is said and nothing is written.
#include <cstdio>
#include <cstring>

#include "fuzz_support.h"
#include "launcher_clients.h"
#include "launcher_frame.h"

namespace {

using launcher::Client;
using launcher::kMaxClients;

// What admit may look at, before it ran.
struct Seen {
  int fd;
  uint64_t since;
  size_t have;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!std::freopen("/dev/null", "w", stdout)) return 1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Bytes in(data, size);
  launcher::Clients t;
  uint64_t now = 1000;
  int next_fd = 3;
  while (in.left() > 0) {
    const uint8_t op = in.u8();
    switch (op % 4) {
    case 0: {  // connects
      Seen before[kMaxClients];
      for (int i = 0; i < kMaxClients; ++i) before[i] = {t.c[i].fd, t.c[i].since, t.c[i].frame.have};
      int evicted = -1;
      Client* c = launcher::admit(t, next_fd, now, &evicted);
      bool free_slot = false, idle = false;
      uint64_t oldest_idle = UINT64_MAX;
      for (const Seen& b : before) {
        if (b.fd < 0)
          free_slot = true;
        else if (b.have == 0) {
          idle = true;
          if (b.since < oldest_idle) oldest_idle = b.since;
        }
      }
      if (!c) {
        FUZZ_CHECK(!free_slot && !idle);
        break;
      }
      const Seen& was = before[c - t.c];
      if (evicted >= 0) {
        FUZZ_CHECK(!free_slot && was.fd == evicted && was.have == 0 && was.since == oldest_idle);
      } else {
        FUZZ_CHECK(was.fd < 0);
      }
      FUZZ_CHECK(c->fd == next_fd && c->since == now && c->frame.have == 0);
      for (const Client& o : t.c) FUZZ_CHECK(&o == c || o.fd != next_fd);  // held once
      ++next_fd;
      break;
    }
    case 1: {  // a client sends up to 255 bytes
      Client& c = t.c[in.u8() % kMaxClients];
      if (c.fd < 0) break;
      uint8_t chunk[256];
      size_t n = in.take_bytes(chunk, in.u8());
      for (size_t at = 0; at < n && c.fd >= 0;) {
        const size_t room = launcher::frame_room(c.frame);
        FUZZ_CHECK(room > 0);
        const size_t take = room < n - at ? room : n - at;
        std::memcpy(c.frame.buf + c.frame.have, chunk + at, take);
        c.frame.have += take;
        at += take;
        uint8_t reply[launcher::kReplyLen];
        const char* why = nullptr;
        if (launcher::frame_advance(c.frame, reply, &why) != launcher::Step::more) c.fd = -1;
      }
      break;
    }
    case 2: {  // time passes; the overdue are dropped
      now += in.u16() % 2000;
      for (Client& c : t.c) {
        if (c.fd < 0) continue;
        const uint64_t waited = now - c.since;
        const bool due = waited >= launcher::kFrameMs ||
                         (c.frame.have == 0 && waited >= launcher::kFirstByteMs);
        FUZZ_CHECK(launcher::overdue(c, now) == due);
        if (due) c.fd = -1;
      }
      launcher::expire(now);
      break;
    }
    case 3:  // many lines are said and none written
      for (int i = in.u8(); i > 0; --i) launcher::say("line %d of %s", i, "output nobody reads");
      FUZZ_CHECK(launcher::output_pending() <= 64 * 1024 + 1);
      break;
    }
  }
  return 0;
}
