// Logic state of the hello app: the home page's tap count, the uptime
// seconds and the progress percent, with one change listener. Calls nothing
// of the SDK; reads no environment or files.
#include "hello.h"

namespace {

int g_taps = 0;
int g_secs = 0;
int g_prog = 0;
logic_listener_fn g_listener = nullptr;
void* g_listener_ctx = nullptr;

void tell(int event) {
  if (g_listener) g_listener(event, g_listener_ctx);
}

}  // namespace

int logic_taps_get(void) { return g_taps; }
int logic_secs_get(void) { return g_secs; }
int logic_prog_get(void) { return g_prog; }

void logic_taps_bump(void) {
  g_taps += 1;
  tell(kLogicTaps);
}

void logic_secs_add(int n) {
  g_secs += n;
  tell(kLogicSecs);
}

void logic_prog_set(int p) {
  if (p < 0) p = 0;
  if (p > 100) p = 100;
  g_prog = p;
  tell(kLogicProg);
}

void logic_set_listener(logic_listener_fn fn, void* ctx) {
  g_listener = fn;
  g_listener_ctx = ctx;
}
