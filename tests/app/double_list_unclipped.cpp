// Test double for the probe: a lazy column that paints its selected row
// whole, without clipping it to the list's rectangle (nor to the clip the
// repaint set). Linked with
// -Wl,--wrap=kivo_widget_draw.
#include "hello.h"

extern "C" void __real_kivo_widget_draw(kivo_widget_t* w);

extern "C" void __wrap_kivo_widget_draw(kivo_widget_t* w) {
  __real_kivo_widget_draw(w);
  if (!w || w != g_dlc) return;
  const int row = 40;
  const int y = w->y + kivo_list_selected(w) * row - kivo_list_scroll(w);
  kivo_rect_t clip;
  kivo_ui_get_clip(&clip);
  kivo_ui_reset_clip();
  kivo_ui_fill_rect(w->x, y, w->w, row, kivo_theme_get()->primary);
  kivo_ui_set_clip(clip.x, clip.y, clip.w, clip.h);
}
