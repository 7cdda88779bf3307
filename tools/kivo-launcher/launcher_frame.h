// The launcher side of the notification protocol, without the sockets: one
// connection's frame is collected in a Frame, checked when whole, applied to
// the table of shown notifications and answered. kivo_launcher.cpp runs the
// socket loop around it; the frame fuzzer drives it directly.
#pragma once

#include <cstddef>
#include <cstdint>

namespace launcher {

inline constexpr size_t kHeader = 16, kShowLen = 344, kDismissLen = 4, kProgressLen = 8;
inline constexpr size_t kReplyLen = kHeader + 8;
inline constexpr int kTable = 64;

// The bytes of one request as they arrive.
struct Frame {
  uint8_t buf[kHeader + kShowLen];
  size_t have = 0;
  size_t want = kHeader;  // bytes needed for the current stage
};

// How many more bytes the frame needs before it can be looked at again.
inline size_t frame_room(const Frame& f) { return f.want - f.have; }

enum class Step {
  more,   // the frame is not whole yet
  reply,  // handled: the answer is in reply, the connection is done
  drop,   // malformed: *why says what was wrong
};

// Looks at the bytes received so far (call after every receive).
Step frame_advance(Frame& f, uint8_t reply[kReplyLen], const char** why);

// Removes the notifications whose lifetime ended by now_ms.
void expire(uint64_t now_ms);

// Number of notifications in the table, and whether launcher id nid is one.
int shown_count();
bool shown(uint32_t nid);

uint64_t now_ms();

}  // namespace launcher
