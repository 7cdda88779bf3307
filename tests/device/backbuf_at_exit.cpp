// Linked into the probe with -Wl,--wrap=kivo_ui_init: after a successful
// initialisation it registers an exit hook that writes the back buffer as it
// is when the process ends, to KIVO_BACKBUF_OUT (raw rows, pitch x height
// bytes, after a one-line "width height pitch bpp" header). That is the
// frame the probe's checks read; the lane compares it with /dev/fb0.
#include <kivo_ui.h>

#include <cstdio>
#include <cstdlib>

extern "C" int __real_kivo_ui_init(const kivo_ui_size_t* size);

namespace {

void write_back_buffer() {
  const char* path = getenv("KIVO_BACKBUF_OUT");
  const unsigned char* buf = kivo_ui_back_buf();
  if (!path || !*path || !buf) return;
  FILE* f = fopen(path, "wb");
  if (!f) return;
  const int w = kivo_ui_width(), h = kivo_ui_height(), pitch = kivo_ui_back_buf_pitch();
  fprintf(f, "%d %d %d %d\n", w, h, pitch, kivo_ui_back_buf_bpp());
  fwrite(buf, (size_t)pitch, (size_t)h, f);
  fclose(f);
}

}  // namespace

extern "C" int __wrap_kivo_ui_init(const kivo_ui_size_t* size) {
  static bool hooked = false;
  const int rc = __real_kivo_ui_init(size);
  if (rc == 0 && !hooked) {
    hooked = true;
    atexit(write_back_buffer);
  }
  return rc;
}
