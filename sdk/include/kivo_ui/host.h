/* Included by kivo_ui.h inside its extern "C" block; include kivo_ui.h instead. */
#ifndef KIVO_UI_HOST_H
#define KIVO_UI_HOST_H

/* Supplied by the executable ----------------------------------------------------
 * The SDK calls these but does not define them: the device links its font
 * engine and system overlay, a host build links stand-ins whose font loads
 * fail (so the built-in font is used) and whose overlay draws nothing. */

/* One character class of the multi-font configuration: an image and its
 * index file, either may be null (class not configured). */
struct kivo_font_class {
  const char *png;
  const char *idx;
};

/* Tells the engine the surface geometry (pitch in bytes) before any load. */
void kivo_font_set_fb(int width, int height, int pitch);
/* Loads a font from an image and index pair; 0 when loaded. */
int kivo_font_load(const char *png, const char *idx);
/* Reloads the font pair for tier 0..2; 0 when reloaded. */
int kivo_font_reload_tier(int tier, const char *png, const char *idx);
/* Releases the loaded font. */
void kivo_font_unload(void);
/* Draws text into the 16 bpp back buffer at top-left (x, y); unclipped. */
void kivo_font_drawtext(uint8_t *fb, int x, int y, const char *text, uint16_t color565,
                        int size);
/* Width in pixels of text at size. */
int kivo_font_width_text(const char *text, int size);
/* Height in pixels of one line at size. */
int kivo_font_line_height(int size);
/* Configures per-class fonts (six classes, may be ignored when enabled is 0);
 * 0 when configured, then *capped != 0 reports more distinct fonts than the
 * engine keeps and *count the number it reports. */
int kivo_font_config_multifont(int enabled, const char *png, const char *idx,
                               const kivo_font_class_t *classes, int *count, int *capped);

/* Global overlay: drawn into every presented frame before the status bar. */
void kivo_ui_global_render(void);
/* Offered every tap before the application; non-zero when the overlay took it. */
int kivo_ui_global_hit(int x, int y);

#endif
