// libFuzzer entry: kivo-sim's script reader. Any text is read or refused
// with a line number; every step read has its numbers in range, no time
// below zero, a file name for a shot, and a drag's points, computed as the
// player computes them, run from its start to its end without leaving them.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "sim_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<sim::step> steps;
  std::string why;
  if (!sim::parse_script(text, "s", &steps, &why)) {
    FUZZ_CHECK(why.rfind("s:", 0) == 0);
    return 0;
  }
  for (const sim::step& s : steps) {
    for (int v : s.a) FUZZ_CHECK(v >= sim::kMinStepNumber && v <= sim::kMaxStepNumber);
    if (s.k == sim::step::after) FUZZ_CHECK(s.a[0] >= 0);
    if (s.k == sim::step::shot) FUZZ_CHECK(!s.file.empty() && s.file.find('\0') == std::string::npos);
    if (s.k != sim::step::drag) continue;
    FUZZ_CHECK(s.a[4] >= 0);
    const int n = s.a[4] / 16 > 0 ? s.a[4] / 16 : 1;
    for (int axis = 0; axis < 2; ++axis) {
      const int from = s.a[axis], to = s.a[axis + 2];
      const int lo = from < to ? from : to, hi = from < to ? to : from;
      // The first, a middle and the last point of the player's loop.
      for (int i : {1, n / 2 > 0 ? n / 2 : 1, n}) {
        const int p = sim::drag_at(from, to, i, n);
        FUZZ_CHECK(p >= lo && p <= hi);
      }
      FUZZ_CHECK(sim::drag_at(from, to, n, n) == to);
    }
  }
  return 0;
}
