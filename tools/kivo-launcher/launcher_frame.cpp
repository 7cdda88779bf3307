// Frame checking and the notification table of kivo-launcher (see
// launcher_frame.h). Frames are checked before use: the header's magic,
// version and type must be known and the length must be exactly that type's
// payload size, so nothing is ever sized from a peer's field. Strings are
// read only within their fields. Prints one line per request on standard
// output.
#include "launcher_frame.h"
#include "launcher_clients.h"

#include <time.h>

#include <cstdio>
#include <string>

namespace launcher {
namespace {

// Collects a request in two stages, header then payload, and answers it from a fixed table of
// notes. frame_advance validates the header, raises the frame's want to cover the payload, and
// once that has arrived hands it to on_show, on_dismiss or on_progress, whose status goes into the
// reply. Those handlers, expire and the lookups share g_notes, where a nid of 0 means a free row.
// The table has no lock, so calls must not overlap.
constexpr uint32_t kMagic = 0x4B564F01u;
constexpr uint16_t kVersion = 1;
constexpr uint16_t kShow = 32, kShowReply = 33, kDismiss = 34, kProgress = 36, kAck = 2;

// Little-endian whatever the host: the bytes 01 4F 56 4B give kMagic. Each byte is widened before
// its shift, because shifting a promoted int by 24 could reach the sign bit.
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
  // The size test comes first, so a field filled to its last byte without a NUL is taken whole and
  // nothing past it is read.
  for (size_t i = 0; i < size && field[i]; ++i) {
    const unsigned char c = field[i];
    // Double quotes are replaced as well, because the output lines put these strings between
    // quotes. Bytes from 0x80 up pass unchanged, so UTF-8 text survives.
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
  // Free rows hold nid 0, so without this test a request naming 0 would match an empty row as if
  // it were a shown note.
  if (nid == 0) return nullptr;
  for (Note& n : g_notes)
    if (n.nid == nid) return &n;
  return nullptr;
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
  // Looked up before the old row's nid is cleared below; afterwards the id could no longer be
  // found and the line would wrongly say "(unknown)".
  const bool replaced = find((uint32_t)replaces) != nullptr;
  if (Note* old = find((uint32_t)replaces)) {
    // Reusing the old row lets a replacement succeed even when the table is full. The new note
    // still gets a fresh id.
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
    say("show refused (table full) app=%s title=\"%s\"", app.c_str(), title.c_str());
    *nid = 0;
    return 1;
  }
  const uint32_t id = g_next_nid;
  // After 0x7FFFFFFF comes 1, not 0, because 0 would mark the row as free.
  g_next_nid = g_next_nid == 0x7FFFFFFF ? 1 : g_next_nid + 1;  // stays a positive int
  slot->nid = id;
  slot->app = app;
  slot->cat = cat;
  slot->title = title;
  // The request gives a lifetime, the table keeps a deadline: 5000 received at 20000 is stored as
  // 25000. Zero or a negative lifetime means no expiry.
  slot->expire_at = exp > 0 ? now_ms() + (uint64_t)exp : 0;
  slot->progress = progress;
  std::string line = "show nid=" + std::to_string(id) + " app=" + app + " cat=" + cat +
                     " urgency=" + urgency_name(urgency) + " title=\"" + title + "\" body=\"" + body +
                     "\"";
  if (!extra.empty()) line += " extra=\"" + extra + "\"";
  if (!target.empty()) line += " target=\"" + target + "\"";
  if (progress >= 0) line += " progress=" + std::to_string(progress) + "%";
  if (exp > 0) line += " expire=" + std::to_string(exp) + "ms";
  if (persistent) line += " persistent";
  if (media) line += " media";
  if (replaces) line += " replaces=" + std::to_string(replaces) + (replaced ? "" : " (unknown)");
  // The line holds text from the peer, so it is passed as an argument; as the format itself, a '%'
  // in a title would be interpreted.
  say("%s", line.c_str());
  *nid = id;
  return 0;
}

int32_t on_dismiss(const uint8_t* p) {
  const uint32_t nid = get32(p);
  Note* n = find(nid);
  if (!n) {
    say("dismiss nid=%d (unknown)", (int32_t)nid);
    return 1;
  }
  say("dismiss nid=%u app=%s title=\"%s\"", nid, n->app.c_str(), n->title.c_str());
  n->nid = 0;
  return 0;
}

int32_t on_progress(const uint8_t* p) {
  const uint32_t nid = get32(p);
  int32_t pct = (int32_t)get32(p + 4);
  // Same limits as in on_show: 150 becomes 100 and -7 becomes -1.
  if (pct < -1) pct = -1;
  if (pct > 100) pct = 100;
  Note* n = find(nid);
  if (!n) {
    say("progress nid=%d %d%% (unknown)", (int32_t)nid, pct);
    return 1;
  }
  n->progress = pct;
  say("progress nid=%u %d%% title=\"%s\"", nid, pct, n->title.c_str());
  return 0;
}

}  // namespace

uint64_t now_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Monotonic time keeps deadlines unaffected by changes to the wall clock. 2 s and 345678901 ns
  // give 2345.
  return (uint64_t)ts.tv_sec * 1000u + (uint64_t)ts.tv_nsec / 1000000u;
}

Step frame_advance(Frame& f, uint8_t reply[kReplyLen], const char** why) {
  if (f.have < f.want) return Step::more;
  const uint8_t* h = f.buf;
  // True only in the header stage: each accepted payload length is above 0, so want then moves
  // past kHeader and later calls skip these checks.
  if (f.want == kHeader) {
    *why = nullptr;
    if (get32(h) != kMagic)
      *why = "bad magic";
    else if (get16(h + 4) != kVersion)
      *why = "bad version";
    if (*why) return Step::drop;
    const uint16_t type = get16(h + 6);
    const uint32_t len = get32(h + 12);
    size_t need;
    switch (type) {
    case kShow: need = kShowLen; break;
    case kDismiss: need = kDismissLen; break;
    case kProgress: need = kProgressLen; break;
    default: *why = "unknown request type"; return Step::drop;
    }
    // The exact match also bounds want: the largest request needs 16 + 344 = 360 bytes, the size
    // of buf.
    if (len != need) {
      *why = "wrong payload length";
      return Step::drop;
    }
    f.want = kHeader + need;
    if (f.have < f.want) return Step::more;
  }
  const uint16_t type = get16(h + 6);
  const uint8_t* p = f.buf + kHeader;
  for (size_t i = 0; i < kReplyLen; ++i) reply[i] = 0;
  put32(reply, kMagic);
  put16(reply + 4, kVersion);
  put32(reply + 8, get32(h + 8));
  put32(reply + 12, 8);
  if (type == kShow) {
    uint32_t nid = 0;
    const int32_t status = on_show(p, &nid);
    put16(reply + 6, kShowReply);
    put32(reply + 16, (uint32_t)status);
    // The new note's id, or 0 when the table was full.
    put32(reply + 20, nid);
  } else {
    const int32_t status = type == kDismiss ? on_dismiss(p) : on_progress(p);
    put16(reply + 6, kAck);
    put32(reply + 16, (uint32_t)status);
    // Dismiss and progress payloads both start with the nid, which is echoed here even when it was
    // unknown.
    put32(reply + 20, get32(p));
  }
  return Step::reply;
}

void expire(uint64_t now) {
  for (Note& n : g_notes)
    if (n.nid && n.expire_at && now >= n.expire_at) {
      // Printed before the nid is cleared, since the line shows it.
      say("expired nid=%u app=%s title=\"%s\"", n.nid, n.app.c_str(), n.title.c_str());
      n.nid = 0;
    }
}

int shown_count() {
  int k = 0;
  for (const Note& n : g_notes) k += n.nid != 0;
  return k;
}

bool shown(uint32_t nid) { return find(nid) != nullptr; }

}  // namespace launcher
