/*
 * Turns taps on known screen positions into an affine map from raw panel units to pixels, stored
 * as seven integers. For each target, run computes the place, draws the cross and waits for a tap;
 * the first five taps become the samples of one least-squares fit. The sixth tap takes no part in
 * the fit: it goes through the new map and must land near its cross. The file is written only
 * after that, so a timeout, a failed fit or a missed check leaves an existing file as it was.
 */
#include "calibrate.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "input/internal.h"
#include "kivo_ui.h"
#include "platform/evdev.h"

namespace kivo_calibrate {

// Places are fractions of the last pixel index, not of the size: at width 480, 0.12 gives 0.12 *
// 479 = 57.48, so x = 57.
void target(int i, int width, int height, int* x, int* y) {
  // Inset from the corners: a finger cannot centre on the very edge, and
  // the fit is better within the area that is used.
  static constexpr double kAt[kTargets][2] = {{0.12, 0.12}, {0.88, 0.12}, {0.88, 0.88},
                                              {0.12, 0.88}, {0.5, 0.5},   {0.30, 0.64}};
  const int k = i < 0 ? 0 : i >= kTargets ? kTargets - 1 : i;
  *x = (int)std::lround(kAt[k][0] * (width - 1));
  *y = (int)std::lround(kAt[k][1] * (height - 1));
}

namespace {

// Solves the 3 x 3 system m * x = b (Gaussian elimination, partial
// pivoting); false when singular.
bool solve3(double m[3][3], double b[3], double x[3]) {
  for (int c = 0; c < 3; ++c) {
    int p = c;
    for (int r = c + 1; r < 3; ++r)
      if (std::fabs(m[r][c]) > std::fabs(m[p][c])) p = r;
    // The largest pivot left in the column is practically zero, so the rows are dependent; taps
    // all on one line end here.
    if (std::fabs(m[p][c]) < 1e-9) return false;
    for (int k = 0; k < 3; ++k) std::swap(m[c][k], m[p][k]);
    std::swap(b[c], b[p]);
    for (int r = c + 1; r < 3; ++r) {
      const double f = m[r][c] / m[c][c];
      for (int k = c; k < 3; ++k) m[r][k] -= f * m[c][k];
      b[r] -= f * b[c];
    }
  }
  // Back substitution runs from the last row up, because each row needs the x values of the rows
  // below it.
  for (int r = 2; r >= 0; --r) {
    double v = b[r];
    for (int k = r + 1; k < 3; ++k) v -= m[r][k] * x[k];
    x[r] = v / m[r][r];
  }
  return true;
}

}  // namespace

bool fit(const sample* s, int n, int64_t out[7]) {
  if (!s || n < 3) return false;
  // Centred raw values keep the normal equations well conditioned.
  double mx = 0, my = 0;
  for (int i = 0; i < n; ++i) {
    mx += s[i].rx;
    my += s[i].ry;
  }
  mx /= n;
  my /= n;
  double m[3][3] = {}, bx[3] = {}, by[3] = {};
  for (int i = 0; i < n; ++i) {
    // One row of the design matrix; the constant 1 makes the third unknown the offset at the mean
    // raw position.
    const double r[3] = {s[i].rx - mx, s[i].ry - my, 1.0};
    for (int a = 0; a < 3; ++a) {
      for (int b = 0; b < 3; ++b) m[a][b] += r[a] * r[b];
      bx[a] += r[a] * s[i].x;
      by[a] += r[a] * s[i].y;
    }
  }
  double m2[3][3];
  // solve3 overwrites its matrix and right side, so the y solve needs its own copy taken before
  // the x solve.
  std::memcpy(m2, m, sizeof m);
  double cx[3], cy[3];
  if (!solve3(m, bx, cx) || !solve3(m2, by, cy)) return false;
  // Back to raw values: x' = a (rx - mx) + b (ry - my) + c.
  const double coef[6] = {cx[0], cx[1], cx[2] - cx[0] * mx - cx[1] * my,
                          cy[0], cy[1], cy[2] - cy[0] * mx - cy[1] * my};
  // The largest power-of-two scale that keeps every integer in range.
  double scale = 65536;
  // Halves the scale until all six coefficients fit 32 bits. An offset of 40000 gives about 2.6e9
  // at 65536, too large, and about 1.3e9 at 32768, which fits. The loop stops at scale 1 even if a
  // value is still too large.
  for (;;) {
    bool fits = true;
    for (double c : coef) fits &= std::fabs(c * scale) < 2147483647.0;
    if (fits || scale <= 1) break;
    scale /= 2;
  }
  for (int i = 0; i < 6; ++i) out[i] = (int64_t)std::llround(coef[i] * scale);
  out[6] = (int64_t)scale;
  // A zero determinant would squash the panel onto a line or a point. It is tested on the rounded
  // integers, since those are what gets stored.
  return out[0] * out[4] - out[1] * out[3] != 0;
}

bool write_atomic(const char* path, const int64_t cal[7]) {
  if (!path || !path[0]) return false;
  char text[160];
  const int len = std::snprintf(
      text, sizeof text, "%lld %lld %lld %lld %lld %lld %lld\n", (long long)cal[0], (long long)cal[1],
      (long long)cal[2], (long long)cal[3], (long long)cal[4], (long long)cal[5], (long long)cal[6]);
  const std::string tmp = std::string(path) + ".tmp." + std::to_string((long)getpid());
  // O_EXCL refuses a name that already exists, and the process id keeps concurrent runs on
  // different names.
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  // A short write counts as failure, and the data is synced before the rename puts it under the
  // final name.
  bool ok = ::write(fd, text, (size_t)len) == len && ::fsync(fd) == 0;
  // close comes first in the expression so that the descriptor is released even when the write
  // failed.
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = ::rename(tmp.c_str(), path) == 0;
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

namespace {

void draw_target(int i, int x, int y, const char* note) {
  kivo_ui_clear(0x000000);
  kivo_ui_fill_rect(x - 20, y, 41, 1, 0xFFFFFF);
  kivo_ui_fill_rect(x, y - 20, 1, 41, 0xFFFFFF);
  kivo_gfx_fill_circle(x, y, 3, 0xFF3030);
  char line[64];
  std::snprintf(line, sizeof line,
                i < kTargets - 1 ? "Tap the cross (%d of 5)" : "Tap the cross to check", i + 1);
  // The text goes in the half away from the cross: at height 720, a cross at y = 86 puts it at
  // 540, one at y = 633 at 180.
  const int ty = y < kivo_ui_height() / 2 ? kivo_ui_height() * 3 / 4 : kivo_ui_height() / 4;
  kivo_ui_text_center(kivo_ui_width() / 2, ty, line, 24, 0xFFFFFF);
  if (note) kivo_ui_text_center(kivo_ui_width() / 2, ty + 40, note, 20, 0xFFB040);
  kivo_gfx_mark_full();
  kivo_ui_flush_wait();
}

// The next tap's raw position; false when none came in time.
bool wait_tap(int timeout_ms, int32_t* rx, int32_t* ry) {
  const uint64_t end = kivo_ui_time_ms() + (uint64_t)timeout_ms;
  for (;;) {
    kivo_input_event_t ev;
    // Queued events are drained before the clock is checked, so a tap already waiting counts even
    // at the deadline.
    while (kivo_input_pop(&ev)) {
      if (ev.type != KIVO_EV_TAP) continue;
      kivo::input::last_raw(rx, ry);
      return true;
    }
    const uint64_t now = kivo_ui_time_ms();
    if (now >= end) return false;
    kivo_input_wait((int)(end - now < 100 ? end - now : 100));
  }
}

}  // namespace

int run(const options& opt) {
  // The file is written where the SDK will read it; the taps are read
  // without the calibration in force now.
  const char* env = std::getenv("KIVO_TOUCH_CALIBRATION");
  // The value is copied into a string here because the setenv below may invalidate the pointer
  // getenv returned.
  const std::string out = opt.output      ? opt.output
                          : env && env[0] ? env
                                          : kivo::platform::kTouchCalibrationPath;
  setenv("KIVO_TOUCH_CALIBRATION", "", 1);
  kivo_input_start();
  const kivo::input::touch_config& cfg = kivo::input::touch_settings();
  const int w = kivo_ui_width(), h = kivo_ui_height();

  sample s[kTargets - 1];
  int64_t cal[7];
  for (int i = 0; i < kTargets; ++i) {
    int tx, ty;
    target(i, w, h, &tx, &ty);
    draw_target(i, tx, ty, nullptr);
    int32_t rx, ry;
    if (!wait_tap(opt.tap_timeout_ms, &rx, &ry)) {
      std::fprintf(stderr, "kivo-calibrate: no tap on target %d\n", i + 1);
      return 2;
    }
    if (i < kTargets - 1) {
      // unorient works on fractions of the screen, so the target is scaled to 0..1 first and back
      // to pixels for the sample.
      double u = (double)tx / (w - 1), v = (double)ty / (h - 1);
      kivo::input::unorient(cfg, &u, &v);
      s[i] = {(double)rx, (double)ry, u * (w - 1), v * (h - 1)};
      // Runs once, on the fifth tap, so cal is filled before the sixth target uses it.
      if (i == kTargets - 2 && !fit(s, kTargets - 1, cal)) {
        std::fprintf(stderr, "kivo-calibrate: the taps do not fix a calibration\n");
        return 1;
      }
      continue;
    }
    // The check: the sixth tap through the mapping the SDK will use.
    kivo::input::touch_config with = cfg;
    with.calibrated = true;
    std::memcpy(with.cal, cal, sizeof cal);
    const kivo::input::touch_map m = kivo::input::make_touch_map(with, {}, {}, {}, {});
    int sx, sy;
    kivo::input::to_screen(m, rx, true, true, ry, true, true, &sx, &sy);
    const double miss = std::hypot(sx - tx, sy - ty);
    std::printf("kivo-calibrate: check target (%d,%d) read at (%d,%d), %.1f px off\n", tx, ty, sx, sy,
                miss);
    // The distance is Euclidean and the limit itself passes: with the default 6, an error of (3,
    // 4) is 5 px and passes, (5, 5) is about 7.1 px and fails.
    if (miss > opt.tolerance_px) {
      std::fprintf(stderr,
                   "kivo-calibrate: the check missed by %.1f px (at most %.1f): nothing written\n", miss,
                   opt.tolerance_px);
      return 1;
    }
  }
  if (!write_atomic(out.c_str(), cal)) {
    std::fprintf(stderr, "kivo-calibrate: cannot write %s: %s\n", out.c_str(), std::strerror(errno));
    return 1;
  }
  std::printf("kivo-calibrate: wrote %s: %lld %lld %lld %lld %lld %lld %lld\n", out.c_str(),
              (long long)cal[0], (long long)cal[1], (long long)cal[2], (long long)cal[3],
              (long long)cal[4], (long long)cal[5], (long long)cal[6]);
  return 0;
}

}  // namespace kivo_calibrate
