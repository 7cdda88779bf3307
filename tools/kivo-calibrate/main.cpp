// kivo-calibrate [--output PATH] [--tolerance PX]
// Calibrates the touch panel: tap the centre of each cross. The result goes
// to PATH, else to $KIVO_TOUCH_CALIBRATION, else to /etc/pointercal.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "calibrate.h"
#include "kivo_ui.h"

int main(int argc, char** argv) {
  kivo_calibrate::options opt;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--output") && i + 1 < argc) {
      opt.output = argv[++i];
    } else if (!std::strcmp(argv[i], "--tolerance") && i + 1 < argc) {
      opt.tolerance_px = std::atof(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: kivo-calibrate [--output PATH] [--tolerance PX]\n");
      return 2;
    }
  }
  const kivo_ui_size_t size = {480, 720};
  if (kivo_ui_init(&size) != 0) {
    std::fprintf(stderr, "kivo-calibrate: no display\n");
    return 1;
  }
  const int rc = kivo_calibrate::run(opt);
  kivo_ui_shutdown();
  return rc;
}
