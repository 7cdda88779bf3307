// libFuzzer entry: a stream of evdev records through the reader's own record
// handler. After every record the touch state must be one of the three
// states a touch can be in (up, down without origin, down with origin, each
// with its own fixed fields), and every queued event must be one the
// gesture rules can produce, with arguments in their ranges. The queue is
// popped at points the input chooses, so it also runs full.
//   input: records of 7 bytes [selector][code u16][value s32]; the low three
//   selector bits choose the record's type (and often a code from a short
//   list), 0x78 all set pops the queue after the record.
#include <cstdint>

#include "fuzz_support.h"
#include "kivo_ui.h"
#include "input/internal.h"

using namespace kivo;

namespace {

constexpr uint16_t kEvKey = 1, kEvAbs = 3, kBtnTouch = 330;
// Codes worth hitting often; the selector picks one or passes the raw code:
// ABS_X, ABS_Y, ABS_MT_POSITION_X/Y, ABS_MT_SLOT, ABS_MT_TRACKING_ID.
constexpr uint16_t kAbsCodes[] = {0, 1, 0x35, 0x36, 0x2f, 0x39};
constexpr uint16_t kKeyCodes[] = {kBtnTouch, 28, 116, 114, 115, 164, 165, 163, 19};

bool ignored_key(int code) {
  for (uint16_t k : kKeyCodes)
    if (k != kBtnTouch && k != 28 && k == code) return true;
  return false;
}

void check_state() {
  const input::touch_state t = input::touch_snapshot();
  FUZZ_CHECK(t.down == 0 || t.down == 1);
  FUZZ_CHECK(t.origin_valid == 0 || t.origin_valid == 1);
  FUZZ_CHECK(t.long_fired == 0);  // nothing here polls for a long press
  if (!t.down) {
    FUZZ_CHECK(!t.origin_valid && t.dx == 0 && t.dy == 0 && t.down_ms == 0);
    FUZZ_CHECK(t.mv_x == -1 && t.mv_y == -1);
  } else if (!t.origin_valid) {
    FUZZ_CHECK(t.dx == 0 && t.dy == 0 && t.mv_x == -1 && t.mv_y == -1);
    FUZZ_CHECK(t.down_ms != 0);
  } else {
    FUZZ_CHECK(t.dx >= 0 && t.dy >= 0 && t.cx >= 0 && t.cy >= 0);
    // The last reported position is always caught up with the finger.
    FUZZ_CHECK(t.mv_x == t.cx && t.mv_y == t.cy);
  }
  FUZZ_CHECK(kivo_input_touch_down() == t.down);
}

// Pops everything queued; the queue never holds more than 127 events.
void drain_and_check() {
  kivo_input_event_t ev;
  int n = 0;
  while (kivo_input_pop(&ev)) {
    ++n;
    switch (ev.type) {
    case KIVO_EV_KEY:
      FUZZ_CHECK(ev.a != kBtnTouch && !ignored_key(ev.a) && (ev.b == 0 || ev.b == 1));
      break;
    case KIVO_EV_TAP:
    case KIVO_EV_TOUCH_DOWN:
    case KIVO_EV_TOUCH_MOVE: FUZZ_CHECK(ev.a >= 0 && ev.b >= 0); break;
    case KIVO_EV_SWIPE:
      FUZZ_CHECK(ev.a >= KIVO_SWIPE_BACK && ev.a <= KIVO_SWIPE_DOWN && ev.b > 64);
      break;
    case KIVO_EV_EDGE_DRAG: FUZZ_CHECK(ev.a >= 0 && ev.a <= 23 && ev.b > ev.a); break;
    case KIVO_EV_NOTIF_PULL: FUZZ_CHECK(ev.a >= 0 && ev.a < 28 && ev.b > 64); break;
    default: FUZZ_CHECK(!"event kind the reader never queues");
    }
  }
  FUZZ_CHECK(n <= 127);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Every input starts from an empty queue, a lifted finger and a panel
  // the reader knows nothing of yet.
  kivo_input_drain();
  kivo_input_touch_set(0, 0, 0, 0);
  input::reset_panel();
  check_state();
  fuzz::Bytes in(data, size);
  while (in.left() > 0) {
    const uint8_t sel = in.u8();
    uint16_t code = in.u16();
    int32_t value = (int32_t)in.u32();
    uint16_t type;
    switch (sel & 7) {
    case 0: type = (uint16_t)(code >> 8); break;  // any type, mostly ones the reader ignores
    case 1: type = kEvKey; break;
    case 2:
      type = kEvKey;
      code = kKeyCodes[code % 9];
      value = (sel >> 3) % 3;
      break;
    case 3: type = kEvAbs; break;
    case 4:
      type = 0;
      code = (code & 1) ? 2 : (code & 6) == 6 ? 3 : 0;
      break;  // SYN_REPORT, _MT_REPORT, _DROPPED
    default:
      type = kEvAbs;
      code = kAbsCodes[code % 6];
      // Mostly screen-sized values (slots and ids small), sometimes anything.
      if (sel & 0x80) value = (int32_t)((uint32_t)value % 1024) - 16;
      break;
    }
    input::handle_record(type, code, value);
    check_state();
    if ((sel & 0x78) == 0x78) drain_and_check();
  }
  // A release ends whatever touch is left; its gesture must be sane too.
  input::handle_record(kEvKey, kBtnTouch, 0);
  check_state();
  // Lost records with no device to ask: whatever touch is left ends, on any
  // kind of panel.
  input::handle_record(0, 3, 0);
  input::handle_record(0, 0, 0);
  check_state();
  FUZZ_CHECK(kivo_input_touch_down() == 0);
  drain_and_check();
  return 0;
}
