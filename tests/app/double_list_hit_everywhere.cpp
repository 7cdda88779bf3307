// Test double for the probe: a hit test that lets the demo's lazy column
// claim touches outside its rectangle. Linked with -Wl,--wrap=kivo_widget_hit.
#include "hello.h"

extern "C" int __real_kivo_widget_hit(kivo_widget_t* w, int x, int y);

extern "C" int __wrap_kivo_widget_hit(kivo_widget_t* w, int x, int y) {
  if (w && w == g_dlc) return 1;
  return __real_kivo_widget_hit(w, x, y);
}
