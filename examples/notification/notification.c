/* Draws two of hello's Chinese notifications as a launcher banner shows them
 * (app, title, body, a progress bar) and presents one frame: with
 * KIVO_UI_DUMP set, that frame is written as a PPM picture. Text comes from
 * the font engine with the SDK's default font set (or the pair named by
 * KIVO_FONT_PNG and KIVO_FONT_IDX). */
#include <stdlib.h>

#include <kivo_ui.h>

static void card(int y, const char* app, const char* title, const char* body, int progress) {
  const int h = progress >= 0 ? 132 : 108;
  kivo_gfx_fill_round(16, y, 448, h, 16, 0x26324A);
  kivo_gfx_fill_circle(40, y + 26, 9, 0x4A6A9A);
  kivo_ui_text(58, y + 14, app, 20, 0x9AA4C8);
  kivo_ui_text_right(448, y + 14, "now", 20, 0x9AA4C8);
  kivo_ui_text(32, y + 44, title, 28, 0xFFFFFF);
  kivo_ui_text(32, y + 80, body, 20, 0xC9D2E8);
  if (progress >= 0) {
    kivo_gfx_fill_round(32, y + 112, 416, 6, 3, 0x3A4868);
    kivo_gfx_fill_round(32, y + 112, 416 * progress / 100, 6, 3, 0x7FA8E0);
  }
}

int main(void) {
#ifdef KIVO_BUILD_FONT_DIR
  if (!getenv("KIVO_FONT_PNG") && !getenv("KIVO_FONT_IDX")) {
    setenv("KIVO_FONT_PNG", KIVO_BUILD_FONT_DIR "/font.png", 1);
    setenv("KIVO_FONT_IDX", KIVO_BUILD_FONT_DIR "/font.idx", 1);
  }
#endif
  kivo_ui_size_t size = {480, 720};
  if (kivo_ui_init(&size) != 0) return 1;
  kivo_ui_clear(0x141824);
  kivo_ui_text_center(240, 40, "12:30", 28, 0xFFFFFF);
  card(96, "hello", "测试-普通通知", "普通 INFO 通知，timeout=5000ms", -1);
  card(220, "hello", "测试-紧急度HIGH", "高紧急度：顶部横幅+提示音", -1);
  card(344, "hello", "测试-进度通知", "下载进度 40%", 40);
  kivo_ui_flush();
  kivo_ui_shutdown();
  return 0;
}
