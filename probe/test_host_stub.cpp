// Host stand-ins for what the device supplies: the font engine (every load
// fails, so the SDK draws with its built-in font; widths are 6 px a byte and
// lines 20 px) and the global overlay hooks (draw nothing, claim no tap).
// Reads no files or environment.
#include <cstring>

#include "kivo_ui.h"

extern "C" {

void kivo_font_set_fb(int, int, int) {}

void kivo_font_set_clip(int, int, int, int) {}

int kivo_font_load(const char*, const char*) { return -1; }

int kivo_font_reload_tier(int, const char*, const char*) { return -1; }

void kivo_font_unload(void) {}

void kivo_font_drawtext(uint8_t*, int, int, const char*, uint16_t, int) {}

void kivo_font_drawtext32(uint8_t*, int, int, const char*, uint32_t, int) {}

int kivo_font_drawtext_w(uint8_t*, int, int, const char* text, uint16_t, int size, int* line_h) {
  if (line_h) *line_h = kivo_font_line_height(size);
  return kivo_font_width_text(text, size);
}

int kivo_font_drawtext32_w(uint8_t*, int, int, const char* text, uint32_t, int size, int* line_h) {
  if (line_h) *line_h = kivo_font_line_height(size);
  return kivo_font_width_text(text, size);
}

int kivo_font_open(int, const char*, const char** reason) {
  if (reason) *reason = "no font engine in this build";
  return -1;
}

int kivo_font_add_fallback(const char*, const char** reason) {
  if (reason) *reason = "no font engine in this build";
  return -1;
}

size_t kivo_font_cache_limit(size_t) { return 0; }

int kivo_font_width_text(const char* text, int) { return text ? 6 * (int)std::strlen(text) : 0; }

int kivo_font_line_height(int) { return 20; }

int kivo_font_config_multifont(int, const char*, const char*, const kivo_font_class_t*, int*, int*) {
  return -1;
}

void kivo_ui_global_render(void) {}

int kivo_ui_global_hit(int, int) { return 0; }

}  // extern "C"
