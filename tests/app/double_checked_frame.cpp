// Test double for the probe: remembers the back buffer as it was at the last
// pixel read (every check reads through kivo_ui_back_buf) and writes that
// frame, raw, to /tmp/checked.raw when the probe exits, so the test can hold
// it against the dump. Linked with -Wl,--wrap=kivo_ui_back_buf.
#include "hello.h"

#include <cstdio>
#include <vector>

namespace {

struct last_read {
  std::vector<uint8_t> bytes;
  ~last_read() {
    if (FILE* f = std::fopen("/tmp/checked.raw", "wb")) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
  }
} g_last;

}  // namespace

extern "C" uint8_t* __real_kivo_ui_back_buf(void);

extern "C" uint8_t* __wrap_kivo_ui_back_buf(void) {
  uint8_t* buf = __real_kivo_ui_back_buf();
  if (buf)
    g_last.bytes.assign(buf, buf + static_cast<size_t>(kivo_ui_back_buf_pitch()) * kivo_ui_height());
  return buf;
}
