// Activity stack: which page's widgets are live. The top id is the active
// activity; widget ownership, hit testing and repaint selection key on it.
// Calls nothing; UI thread only, so no lock.
#include "kivo_ui.h"
#include "scene/internal.h"

namespace {
constexpr int kCapacity = 32;
int g_act[kCapacity];
int g_act_n = 0;
}  // namespace

extern "C" {

void kivo_ui_activity_push(int id) {
  if (g_act_n < kCapacity) g_act[g_act_n++] = id;
}

void kivo_ui_activity_pop(void) {
  if (g_act_n > 0) --g_act_n;
}

int kivo_ui_activity_active(void) { return g_act_n > 0 ? g_act[g_act_n - 1] : 0; }

}  // extern "C"

int kivo::scene::activity_depth() { return g_act_n; }
