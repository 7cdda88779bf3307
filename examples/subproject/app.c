/* An app built together with the SDK (add_subdirectory): prints the SDK's
 * version, presents one frame with a button and exits. */
#include <kivo_ui.h>
#include <stdio.h>

int main(void) {
  kivo_ui_size_t size = {480, 720};
  kivo_widget_t* button;
  if (kivo_ui_version() != KIVO_UI_VERSION) {
    fprintf(stderr, "library %d, header %d\n", kivo_ui_version(), KIVO_UI_VERSION);
    return 1;
  }
  printf("kivo_ui %d.%d.%d\n", KIVO_UI_VERSION_MAJOR, KIVO_UI_VERSION_MINOR, KIVO_UI_VERSION_PATCH);
  if (kivo_ui_init(&size) != 0) return 1;
  button = kivo_btn_create(140, 300, 200, 64, "HELLO");
  kivo_ui_paint_full();
  kivo_ui_flush_wait(); /* the frame reaches the screen before the exit */
  kivo_widget_free(button);
  kivo_ui_shutdown();
  return 0;
}
