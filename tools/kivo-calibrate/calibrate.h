// The calibration program's parts: where its targets are, the fit from panel
// units to screen pixels, the file it writes, and the interactive run.
#pragma once

#include <cstdint>

namespace kivo_calibrate {

// Four corners (inset) and the centre, then the check target; screen pixels.
inline constexpr int kTargets = 6;
void target(int i, int width, int height, int* x, int* y);

// One tap: the panel's raw position and the target's place in pixels of
// the unturned screen (the orientation undone).
struct sample {
  double rx, ry;
  double x, y;
};

// The least-squares affine map raw -> pixels over n samples, as the seven
// integers "a b c d e f s" of the calibration file; false when the samples
// do not fix one (fewer than three, or all on a line).
bool fit(const sample* s, int n, int64_t out[7]);

// Writes the seven integers to path through a temporary file beside it and
// a rename, so a reader sees the old file or the new one, never part of one.
bool write_atomic(const char* path, const int64_t cal[7]);

struct options {
  const char* output = nullptr;  // null: KIVO_TOUCH_CALIBRATION, else the default path
  double tolerance_px = 6;       // the check target's largest miss
  int tap_timeout_ms = 60000;    // per target
};

// Shows the targets, reads a tap on each, fits, checks and writes. The SDK
// must be initialised; returns 0 on success, 1 on a failed check or write,
// 2 on a timeout.
int run(const options& opt);

}  // namespace kivo_calibrate
