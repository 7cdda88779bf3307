// The launcher's connections, without the sockets: who gets a slot, who is
// evicted for a newcomer, who has had their time; and its output, which
// never holds up the service. kivo_launcher.cpp runs the socket loop around
// them; the clients fuzzer drives them directly.
#pragma once

#include <cstddef>
#include <cstdint>

#include "launcher_frame.h"

namespace launcher {

inline constexpr int kMaxClients = 128;
// A client must send its first byte this soon after connecting (an idle
// connection holds a slot and nothing else), and its whole frame within
// kFrameMs.
inline constexpr uint64_t kFirstByteMs = 250, kFrameMs = 1000;

struct Client {
  int fd = -1;
  uint64_t since = 0;  // when it connected
  Frame frame;
};

struct Clients {
  Client c[kMaxClients];
};

// The slot a connection made at now takes: a free one, else that of the
// oldest client that has sent nothing yet, whose descriptor goes to
// *evicted for the caller to close; null when every client is mid-frame
// (the newcomer is refused).
Client* admit(Clients& t, int fd, uint64_t now, int* evicted);

// Whether c has had its time at now.
bool overdue(const Client& c, uint64_t now);

// One line of output (printf format, the newline added). Kept in a bounded
// buffer that flush_output writes as standard output takes it; a line that
// does not fit is dropped and counted, never waited for.
void say(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Bytes waiting to be written (0: nothing, or every line so far written).
size_t output_pending();

// Writes what standard output takes without waiting (call when poll says
// fd is writable); a count of dropped lines is written once there is room.
void flush_output(int fd);

// Lines dropped so far.
uint64_t output_dropped();

}  // namespace launcher
