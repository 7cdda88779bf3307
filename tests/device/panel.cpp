#include "panel.h"

#include <fcntl.h>
#include <linux/uinput.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace lane {
namespace {

// Axis maxima are inclusive, so 479 and 719 cover a 480 by 720 surface.
constexpr int kMaxX = 479, kMaxY = 719;

struct kind_name {
  panel_kind kind;
  const char* name;
};
constexpr kind_name kNames[] = {{panel_kind::single, "single"},
                                {panel_kind::mt_a, "mt-a"},
                                {panel_kind::mt_a_late, "mt-a-late"},
                                {panel_kind::mt_b, "mt-b"}};

bool emit(int fd, int type, int code, int value) {
  input_event ev{};
  ev.type = static_cast<uint16_t>(type);
  ev.code = static_cast<uint16_t>(code);
  ev.value = value;
  return write(fd, &ev, sizeof ev) == static_cast<ssize_t>(sizeof ev);
}

bool syn(int fd) { return emit(fd, EV_SYN, SYN_REPORT, 0); }

// The axis has to be both enabled and given its range before the device is created.
bool abs_setup(int fd, int code, int min, int max) {
  uinput_abs_setup a{};
  a.code = static_cast<uint16_t>(code);
  a.absinfo.minimum = min;
  a.absinfo.maximum = max;
  return ioctl(fd, UI_SET_ABSBIT, code) == 0 && ioctl(fd, UI_ABS_SETUP, &a) == 0;
}

// Type A has no slots: SYN_MT_REPORT closes one contact's data, and the later SYN_REPORT closes
// the frame.
bool mt_contact(int fd, int x, int y) {
  return emit(fd, EV_ABS, ABS_MT_POSITION_X, x) && emit(fd, EV_ABS, ABS_MT_POSITION_Y, y) &&
         emit(fd, EV_SYN, SYN_MT_REPORT, 0);
}

// The panel's reading of screen pixel (x, y).
void to_panel(const panel_geom& g, int* x, int* y) {
  if (g.skewed) {
    const double sx = *x, sy = *y;
    *x = (int)lround(200 + 7.2 * sx + 0.5 * sy);
    *y = (int)lround(250 - 0.3 * sx + 5.0 * sy);
    return;
  }
  double u = *x / 479.0, v = *y / 719.0;
  const double a = u, b = v;
  switch (g.rotate) {  // undoes the turn the app applies
  case 90:
    u = b;
    v = 1 - a;
    break;
  case 180:
    u = 1 - a;
    v = 1 - b;
    break;
  case 270:
    u = 1 - b;
    v = a;
    break;
  default: break;
  }
  *x = (int)lround(g.min_x + u * (g.max_x - g.min_x));
  *y = (int)lround(g.min_y + v * (g.max_y - g.min_y));
}

// The axis records of one position, in the panel's own style.
bool position(panel* p, int x, int y) {
  to_panel(p->geom, &x, &y);
  switch (p->kind) {
  case panel_kind::single: return emit(p->fd, EV_ABS, ABS_X, x) && emit(p->fd, EV_ABS, ABS_Y, y);
  case panel_kind::mt_a:
  case panel_kind::mt_a_late: return mt_contact(p->fd, x, y);
  case panel_kind::mt_b:
    return emit(p->fd, EV_ABS, ABS_MT_SLOT, 0) && emit(p->fd, EV_ABS, ABS_MT_POSITION_X, x) &&
           emit(p->fd, EV_ABS, ABS_MT_POSITION_Y, y);
  }
  return false;
}

}  // namespace

bool panel_kind_parse(const char* name, panel_kind* out) {
  for (const auto& k : kNames)
    if (strcmp(k.name, name) == 0) {
      *out = k.kind;
      return true;
    }
  return false;
}

const char* panel_kind_name(panel_kind kind) {
  for (const auto& k : kNames)
    if (k.kind == kind) return k.name;
  return "?";
}

// The monotonic clock keeps measured intervals free of wall-clock changes.
uint64_t now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

void sleep_ms(int ms) {
  // Whole seconds are split off because tv_nsec must stay below one second: 1500 ms becomes 1 s
  // and 500000000 ns.
  timespec ts{ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&ts, nullptr);
}

bool panel_open(panel* p, panel_kind kind) { return panel_open_as(p, kind, panel_geom{}); }

bool panel_fill(panel* p, int n) {
  for (int i = 0; i < n; i++)
    if (!emit(p->fd, EV_MSC, MSC_SCAN, i) || !syn(p->fd)) return false;
  return true;
}

bool panel_open_as(panel* p, panel_kind kind, const panel_geom& g) {
  const bool plain = g.min_x == 0 && g.max_x == kMaxX && g.min_y == 0 && g.max_y == kMaxY && !g.rotate &&
                     !g.skewed;
  p->geom = g;
  if (g.skewed) p->geom.min_x = p->geom.min_y = 0, p->geom.max_x = p->geom.max_y = 4095;
  const panel_geom& a = p->geom;
  p->kind = kind;
  p->tracking_id = 0;
  p->fd = open("/dev/uinput", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (p->fd < 0) return false;
  const int fd = p->fd;
  bool ok = ioctl(fd, UI_SET_EVBIT, EV_SYN) == 0 && ioctl(fd, UI_SET_EVBIT, EV_KEY) == 0 &&
            ioctl(fd, UI_SET_EVBIT, EV_ABS) == 0 && ioctl(fd, UI_SET_KEYBIT, BTN_TOUCH) == 0 &&
            ioctl(fd, UI_SET_PROPBIT, INPUT_PROP_DIRECT) == 0;
  // The lane's screen-sized panels stay as they always were.
  if (!plain) ok = ok && ioctl(fd, UI_SET_EVBIT, EV_MSC) == 0 && ioctl(fd, UI_SET_MSCBIT, MSC_SCAN) == 0;
  if (kind == panel_kind::single) {
    ok = ok && abs_setup(fd, ABS_X, a.min_x, a.max_x) && abs_setup(fd, ABS_Y, a.min_y, a.max_y);
  } else {
    ok = ok && abs_setup(fd, ABS_MT_POSITION_X, a.min_x, a.max_x) &&
         abs_setup(fd, ABS_MT_POSITION_Y, a.min_y, a.max_y);
    if (kind == panel_kind::mt_b)
      ok = ok && abs_setup(fd, ABS_MT_SLOT, 0, 4) && abs_setup(fd, ABS_MT_TRACKING_ID, 0, 65535);
  }
  uinput_setup setup{};
  setup.id.bustype = BUS_VIRTUAL;
  setup.id.vendor = 0x4b56;
  setup.id.product = 0x0001;
  if (g.name)
    snprintf(setup.name, sizeof setup.name, "%s", g.name);
  else
    snprintf(setup.name, sizeof setup.name, "lane touch %s", panel_kind_name(kind));
  ok = ok && ioctl(fd, UI_DEV_SETUP, &setup) == 0 && ioctl(fd, UI_DEV_CREATE) == 0;
  if (!ok) panel_close(p);
  return ok;
}

void panel_close(panel* p) {
  if (p->fd < 0) return;
  ioctl(p->fd, UI_DEV_DESTROY);
  close(p->fd);
  p->fd = -1;
}

bool panel_down(panel* p, int x, int y) {
  const int fd = p->fd;
  switch (p->kind) {
  case panel_kind::single:
  case panel_kind::mt_a: return emit(fd, EV_KEY, BTN_TOUCH, 1) && position(p, x, y) && syn(fd);
  case panel_kind::mt_a_late: return position(p, x, y) && emit(fd, EV_KEY, BTN_TOUCH, 1) && syn(fd);
  case panel_kind::mt_b:
    p->tracking_id = (p->tracking_id + 1) & 0xffff;
    return emit(fd, EV_ABS, ABS_MT_SLOT, 0) && emit(fd, EV_ABS, ABS_MT_TRACKING_ID, p->tracking_id) &&
           position(p, x, y) && emit(fd, EV_KEY, BTN_TOUCH, 1) && syn(fd);
  }
  return false;
}

bool panel_move(panel* p, int x, int y) { return position(p, x, y) && syn(p->fd); }

bool panel_up(panel* p, uint64_t* at_ms) {
  const int fd = p->fd;
  bool ok = true;
  switch (p->kind) {
  case panel_kind::single: ok = emit(fd, EV_KEY, BTN_TOUCH, 0); break;
  case panel_kind::mt_a:
  case panel_kind::mt_a_late:
    // No contact left: an empty type-A frame.
    ok = emit(fd, EV_KEY, BTN_TOUCH, 0) && emit(fd, EV_SYN, SYN_MT_REPORT, 0);
    break;
  case panel_kind::mt_b:
    ok = emit(fd, EV_ABS, ABS_MT_SLOT, 0) && emit(fd, EV_ABS, ABS_MT_TRACKING_ID, -1) &&
         emit(fd, EV_KEY, BTN_TOUCH, 0);
    break;
  }
  ok = ok && syn(fd);
  if (at_ms) *at_ms = now_ms();
  return ok;
}

bool panel_tap(panel* p, int x, int y, uint64_t* at_ms) {
  if (!panel_down(p, x, y)) return false;
  sleep_ms(50);
  return panel_up(p, at_ms);
}

bool panel_drag(panel* p, int x0, int y0, int x1, int y1, int steps, int step_ms) {
  if (steps < 1) steps = 1;
  if (!panel_down(p, x0, y0)) return false;
  sleep_ms(step_ms);
  for (int i = 1; i <= steps; i++) {
    if (!panel_move(p, x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps)) return false;
    sleep_ms(step_ms);
  }
  return panel_up(p);
}

}  // namespace lane
