/* Included by kivo_ui.h inside its extern "C" block; include kivo_ui.h instead. */
#ifndef KIVO_UI_TEXT_H
#define KIVO_UI_TEXT_H

/* Text ------------------------------------------------------------------------
 * Draws and measures NUL-terminated byte strings through the device's font
 * engine when it loaded a font at kivo_ui_init, else (and always on 32 bpp
 * surfaces) with the built-in 5 x 7 font, 1x below size 16 and 2x from 16 up.
 * Drawing calls do nothing before kivo_ui_init or for a null text. */

/* Draws text with its top-left corner at (x, y). */
void kivo_ui_text(int x, int y, const char *text, int size, uint32_t color);
/* Draws text so that it ends at x (starts at x - kivo_ui_text_width). */
void kivo_ui_text_right(int x, int y, const char *text, int size, uint32_t color);
/* Draws text centred on x (starts at x - width / 2). */
void kivo_ui_text_center(int x, int y, const char *text, int size, uint32_t color);
/* Width in pixels of text at size; 0 for a null text. */
int kivo_ui_text_width(const char *text, int size);
/* Height in pixels of one line at size. */
int kivo_ui_text_height(int size);

/* Font control ------------------------------------------------------------- */

/* 1 when the font engine loaded a font at initialisation, else 0. */
int kivo_gfx_mfont_ready(void);
/* The font tier in force, 0..2. */
int kivo_font_tier(void);
/* Requests a tier (clamped to 0..2); returns the tier in force afterwards,
 * the old one when no font pair accepts the new tier. */
int kivo_font_set_tier(int tier);
/* Hands the per-class multi-font configuration (KIVO_MULTI_FONT,
 * KIVO_FONT_CLS_*) to the engine; run by kivo_ui_init when a font loaded. */
void kivo_gfx_load_multifont(void);

#endif
