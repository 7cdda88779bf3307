// libFuzzer entry: the stand-in launcher's frame parser. The input is cut
// into connections and each connection's bytes into receives of the sizes
// a socket might deliver; every frame must end in exactly one answer or
// one drop, an answer must be a well-formed reply to the request's type
// carrying a positive id that the table now holds.
//   input: [chunk-size seed] then bytes; a receive never exceeds what the
//   frame asks for, as the launcher's own loop reads.
#include <cstdio>
#include <cstring>

#include "fuzz_support.h"
#include "launcher_frame.h"

namespace {

uint32_t get32(const uint8_t* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
uint16_t get16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // One line per request is the launcher's output; nobody reads it here.
  if (!std::freopen("/dev/null", "w", stdout)) return 1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Bytes in(data, size);
  uint32_t rng = in.u8() * 2654435761u + 1;
  while (in.left() > 0) {
    launcher::Frame f;
    for (;;) {
      const size_t room = launcher::frame_room(f);
      FUZZ_CHECK(room > 0 && f.have + room <= sizeof f.buf);
      rng = rng * 1103515245u + 12345u;
      size_t n = 1 + (rng >> 16) % room;
      n = in.take_bytes(f.buf + f.have, n);
      if (n == 0) break;  // the client hung up mid-frame
      f.have += n;
      uint8_t reply[launcher::kReplyLen];
      const char* why = nullptr;
      const launcher::Step s = launcher::frame_advance(f, reply, &why);
      if (s == launcher::Step::more) continue;
      if (s == launcher::Step::drop) {
        FUZZ_CHECK(why != nullptr);
        break;
      }
      const uint16_t type = get16(f.buf + 6);
      FUZZ_CHECK(type == 32 || type == 34 || type == 36);
      FUZZ_CHECK(get32(reply) == 0x4B564F01u && get16(reply + 4) == 1 && get32(reply + 12) == 8);
      FUZZ_CHECK(get16(reply + 6) == (type == 32 ? 33 : 2));
      FUZZ_CHECK(get32(reply + 8) == get32(f.buf + 8));  // the request's tag comes back
      if (type == 32) {
        const uint32_t status = get32(reply + 16), nid = get32(reply + 20);
        FUZZ_CHECK(status == 0 ? (nid > 0 && nid <= 0x7FFFFFFFu && launcher::shown(nid)) : nid == 0);
      }
      break;
    }
  }
  FUZZ_CHECK(launcher::shown_count() <= launcher::kTable);
  launcher::expire(launcher::now_ms());
  return 0;
}
