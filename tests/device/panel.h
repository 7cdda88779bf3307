// A touch panel made with uinput, in one of four report styles real panels
// use, and the gestures the lane plays on it. Every frame ends with
// SYN_REPORT, so the input core filters repeated axis values exactly as it
// does for a real driver.
#pragma once

#include <cstdint>

namespace lane {

enum class panel_kind {
  single,     // ABS_X/ABS_Y + BTN_TOUCH
  mt_a,       // type A: BTN_TOUCH, then the contact (ABS_MT_POSITION_*, SYN_MT_REPORT)
  mt_a_late,  // type A, the contact sent before BTN_TOUCH in the same frame
  mt_b,       // type B: ABS_MT_SLOT, ABS_MT_TRACKING_ID, positions
};

// "single", "mt-a", "mt-a-late", "mt-b"; false for another name.
bool panel_kind_parse(const char* name, panel_kind* out);
const char* panel_kind_name(panel_kind k);

// How the panel reports a screen pixel: its axis ranges, the way it is
// turned (the app is told with KIVO_TOUCH_ROTATE), or an affine skew that
// only a calibration corrects.
struct panel_geom {
  int min_x = 0, max_x = 479, min_y = 0, max_y = 719;
  int rotate = 0;
  bool skewed = false;
  const char* name = nullptr;  // null: "lane touch KIND"
};

struct panel {
  int fd = -1;
  panel_kind kind = panel_kind::single;
  int tracking_id = 0;
  panel_geom geom;
};

// Creates the device (480 x 720 axes, INPUT_PROP_DIRECT); false on failure.
bool panel_open(panel* p, panel_kind kind);
// The same with other axes; it can also send filler records (EV_MSC).
bool panel_open_as(panel* p, panel_kind kind, const panel_geom& g);
// n frames of filler records: more than the reader's buffer holds while it
// is stopped, so the kernel drops what came before and says SYN_DROPPED.
bool panel_fill(panel* p, int n);
void panel_close(panel* p);

// One frame each.
bool panel_down(panel* p, int x, int y);
bool panel_move(panel* p, int x, int y);
// The lift; its monotonic time (ms) in *at_ms when not null.
bool panel_up(panel* p, uint64_t* at_ms = nullptr);

// Press, hold, lift; the lift time in *at_ms.
bool panel_tap(panel* p, int x, int y, uint64_t* at_ms = nullptr);
// Press at (x0, y0), move in `steps` frames `step_ms` apart to (x1, y1), lift.
bool panel_drag(panel* p, int x0, int y0, int x1, int y1, int steps, int step_ms);

uint64_t now_ms();
void sleep_ms(int ms);

}  // namespace lane
