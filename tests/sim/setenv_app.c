/* An app that sets many environment variables as it starts, before its
 * first frame, the way apps point the SDK at their fonts: enough for glibc
 * to move the environment array several times. Ends on SIGTERM. */
#define _POSIX_C_SOURCE 200809L
#include <kivo_ui.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>

static void on_term(int sig) {
  (void)sig;
  kivo_ui_request_exit();
}

int main(void) {
  char name[32];
  for (int i = 0; i < 4000; ++i) {
    snprintf(name, sizeof name, "KIVO_TEST_PAD_%d", i);
    if (setenv(name, "1", 1) != 0) return 1;
  }
  kivo_ui_size_t size = {480, 720};
  signal(SIGTERM, on_term);
  if (kivo_ui_init(&size) != 0) return 1;
  kivo_widget_t* button = kivo_btn_create(140, 300, 200, 64, "ENV");
  kivo_ui_paint_full();
  kivo_ui_callbacks_t cbs = {0};
  kivo_ui_run(&cbs);
  kivo_widget_free(button);
  kivo_ui_shutdown();
  return 0;
}
