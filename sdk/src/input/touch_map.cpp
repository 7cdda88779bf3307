// From panel units to screen pixels. A panel position is first put on the
// unit square, either through the panel's own axis ranges or through the
// calibration (which maps panel units to screen pixels of the unrotated
// screen), then turned by the orientation settings, then scaled to the
// screen. A panel whose ranges already are the screen's, with neither
// orientation nor calibration, has its values passed through untouched.
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kivo_ui.h"
#include "gfx/internal.h"
#include "input/internal.h"
#include "platform/evdev.h"
#include "platform/platform.h"
#include "platform/settings_file.h"

namespace kivo::input {
namespace {

// Holds the defaults (480 by 720, unrotated, uncalibrated) until load_touch_config finishes; each
// load replaces it whole, and a reference already taken from touch_settings sees the new values.
touch_config g_settings;

// The environment variable, else the settings key; false when neither is set.
bool setting(const char* env, const char* key, char* out, size_t size) {
  const char* e = std::getenv(env);
  // A variable that is set but empty still hides the settings key: the callers then find an empty
  // string and take their fallback.
  if (e) {
    std::snprintf(out, size, "%s", e);
    return true;
  }
  return platform::sys().settings_lookup(platform::kSettingsPath, key, out, size);
}

// Leaves *out alone when the setting is missing, empty or refused, so the caller's default stands.
void read_flag(const char* env, const char* key, bool* out) {
  char v[32];
  if (!setting(env, key, v, sizeof v) || !v[0]) return;
  if (!std::strcmp(v, "1") || !strcasecmp(v, "true") || !strcasecmp(v, "yes") || !strcasecmp(v, "on"))
    *out = true;
  else if (!std::strcmp(v, "0") || !strcasecmp(v, "false") || !strcasecmp(v, "no") ||
           !strcasecmp(v, "off"))
    *out = false;
  else
    kivo_log(KIVO_LOG_WARN, "[input] %s=\"%s\" refused: not 0 or 1", env, v);
}

}  // namespace

// Writes out only after every check has passed, so on failure the caller keeps the values it had.
bool parse_calibration(const char* text, int64_t out[7]) {
  if (!text) return false;
  int64_t v[7];
  const char* p = text;
  for (int i = 0; i < 7; ++i) {
    while (std::isspace((unsigned char)*p)) ++p;
    if (!*p) return false;
    char* end = nullptr;
    errno = 0;
    const long long n = std::strtoll(p, &end, 10);
    // The 32-bit limit also keeps the determinant below within int64_t: each product is at most
    // 2^62 in magnitude.
    if (end == p || errno == ERANGE || n < INT32_MIN || n > INT32_MAX) return false;
    // Refuses "1.5" or "12x", where strtoll stops in the middle of a word.
    if (*end && !std::isspace((unsigned char)*end)) return false;
    v[i] = n;
    p = end;
  }
  while (std::isspace((unsigned char)*p)) ++p;
  if (*p) return false;
  // A zero determinant flattens the panel onto a line: "2 4 0 1 2 0 1" gives 2 * 2 - 4 * 1 = 0 and
  // is refused.
  if (v[6] == 0 || v[0] * v[4] - v[1] * v[3] == 0) return false;
  std::memcpy(out, v, sizeof v);
  return true;
}

touch_config load_touch_config(int width, int height) {
  touch_config c;
  c.width = width > 0 ? width : 480;
  c.height = height > 0 ? height : 720;
  char v[160];
  // Only an unset or empty value falls back to the display's rotation; a refused one leaves 0.
  if (setting("KIVO_TOUCH_ROTATE", "touch.rotate", v, sizeof v) && v[0]) {
    if (!std::strcmp(v, "0") || !std::strcmp(v, "90") || !std::strcmp(v, "180") ||
        !std::strcmp(v, "270"))
      c.rotate = kivo_parse_int(v, 0);
    else
      kivo_log(KIVO_LOG_WARN, "[input] touch rotation \"%s\" refused: not 0, 90, 180 or 270", v);
  } else {
    // A panel turned for the display is turned for its touches too.
    c.rotate = gfx::display_rotation();
  }
  read_flag("KIVO_TOUCH_SWAP_XY", "touch.swap_xy", &c.swap_xy);
  read_flag("KIVO_TOUCH_INVERT_X", "touch.invert_x", &c.invert_x);
  read_flag("KIVO_TOUCH_INVERT_Y", "touch.invert_y", &c.invert_y);
  if (const char* d = std::getenv("KIVO_TOUCH_DEVICE"))
    std::snprintf(c.device, sizeof c.device, "%s", d);

  // An empty KIVO_TOUCH_CALIBRATION turns calibration off.
  const char* env = std::getenv("KIVO_TOUCH_CALIBRATION");
  const char* path = env ? env : platform::kTouchCalibrationPath;
  const platform::evdev_ops& ops = platform::evdev();
  char text[256];
  if (path[0] && ops.read_file) {
    if (ops.read_file(path, text, sizeof text)) {
      if (parse_calibration(text, c.cal))
        c.calibrated = true;
      else
        kivo_log(KIVO_LOG_WARN, "[input] touch calibration %s refused: not seven integers a b c d e f s",
                 path);
    } else if (env) {
      // Only a path named by the environment earns this warning; the default file may be absent
      // without a word.
      kivo_log(KIVO_LOG_WARN, "[input] touch calibration %s cannot be read", path);
    }
  }
  g_settings = c;
  return c;
}

const touch_config& touch_settings() { return g_settings; }

// The order is fixed: swap, then inversions, then rotation. At 90 degrees alone, (0.25, 0) becomes
// (1, 0.25).
void orient(const touch_config& c, double* u, double* v) {
  if (c.swap_xy) std::swap(*u, *v);
  if (c.invert_x) *u = 1.0 - *u;
  if (c.invert_y) *v = 1.0 - *v;
  const double a = *u, b = *v;
  switch (c.rotate) {
  case 90:
    *u = 1.0 - b;
    *v = a;
    break;
  case 180:
    *u = 1.0 - a;
    *v = 1.0 - b;
    break;
  case 270:
    *u = b;
    *v = 1.0 - a;
    break;
  default: break;
  }
}

// Undoes orient's steps in reverse order, so any change there needs its mirror here. At 90
// degrees, (1, 0.25) returns to (0.25, 0).
void unorient(const touch_config& c, double* u, double* v) {
  const double a = *u, b = *v;
  switch (c.rotate) {
  case 90:
    *u = b;
    *v = 1.0 - a;
    break;
  case 180:
    *u = 1.0 - a;
    *v = 1.0 - b;
    break;
  case 270:
    *u = 1.0 - b;
    *v = a;
    break;
  default: break;
  }
  if (c.invert_x) *u = 1.0 - *u;
  if (c.invert_y) *v = 1.0 - *v;
  if (c.swap_xy) std::swap(*u, *v);
}

touch_map make_touch_map(const touch_config& cfg, axis_range x, axis_range y, axis_range mt_x,
                         axis_range mt_y) {
  touch_map m;
  m.cfg = cfg;
  m.x = x;
  m.y = y;
  m.mt_x = mt_x;
  m.mt_y = mt_y;
  // Drivers give the last pixel or the width as the maximum: both are the
  // screen's own range.
  auto screen = [](const axis_range& r, int size) {
    // An absent axis must not block the identity mapping; to_screen likewise reads a value without
    // a range as screen pixels.
    return !r.present || (r.min == 0 && (r.max == size - 1 || r.max == size));
  };
  const bool oriented = cfg.rotate != 0 || cfg.swap_xy || cfg.invert_x || cfg.invert_y;
  m.identity = !oriented && !cfg.calibrated && screen(x, cfg.width) && screen(y, cfg.height) &&
               screen(mt_x, cfg.width) && screen(mt_y, cfg.height);
  // A swap and a quarter turn cancel out: with both, screen x again depends on panel x alone, so
  // the two conditions are compared rather than or-ed.
  m.mixes = cfg.swap_xy != (cfg.rotate == 90 || cfg.rotate == 270) ||
            (cfg.calibrated && (cfg.cal[1] != 0 || cfg.cal[3] != 0));
  return m;
}

void to_screen(const touch_map& m, int32_t rx, bool has_x, bool mt_x, int32_t ry, bool has_y, bool mt_y,
               int* sx, int* sy) {
  if (m.identity) {
    *sx = has_x ? rx : -1;
    *sy = has_y ? ry : -1;
    return;
  }
  const touch_config& c = m.cfg;
  double u = 0, v = 0;
  bool hu = has_x, hv = has_y;
  if (c.calibrated) {
    // Either calibrated coordinate may draw on both panel values, so half a position yields
    // neither.
    if (!has_x || !has_y) {
      *sx = *sy = -1;
      return;
    }
    const double s = (double)c.cal[6];
    // Dividing by s gives a pixel, and dividing by width - 1 puts it on the unit square for
    // orient. With a=2, b=0, c=12, s=4 and rx=100 the pixel is 212 / 4 = 53.
    u = ((double)c.cal[0] * rx + (double)c.cal[1] * ry + (double)c.cal[2]) / s / (c.width - 1);
    v = ((double)c.cal[3] * rx + (double)c.cal[4] * ry + (double)c.cal[5]) / s / (c.height - 1);
  } else {
    auto norm = [](int32_t value, const axis_range& r, int size) {
      if (!r.present) return (double)value / (size - 1);  // no range known: screen pixels
      // An axis with a single value would divide by zero below.
      if (r.max == r.min) return 0.0;
      // Widened to double before subtracting, since the span of two int32_t limits can overflow 32
      // bits.
      return ((double)value - r.min) / ((double)r.max - r.min);
    };
    u = norm(rx, mt_x ? m.mt_x : m.x, c.width);
    v = norm(ry, mt_y ? m.mt_y : m.y, c.height);
  }
  orient(c, &u, &v);
  // The known flags follow their values: after a quarter turn screen x comes from panel y, so a
  // lone panel y yields screen x and leaves screen y at -1.
  if (m.mixes) std::swap(hu, hv);
  if (c.calibrated) hu = hv = true;
  auto px = [](double t, int size) {
    // Rounds to the nearest pixel, then the next line clamps to the screen. On a 0..4095 axis and
    // 480 pixels, 2048 gives about 239.56 and so 240.
    const double p = std::floor(t * (size - 1) + 0.5);
    return p < 0 ? 0 : p > size - 1 ? size - 1 : (int)p;
  };
  *sx = hu ? px(u, c.width) : -1;
  *sy = hv ? px(v, c.height) : -1;
}

}  // namespace kivo::input
