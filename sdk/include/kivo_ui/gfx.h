/* Included by kivo_ui.h inside its extern "C" block; include kivo_ui.h instead. */
#ifndef KIVO_UI_GFX_H
#define KIVO_UI_GFX_H

/* Surface, dirty set and presentation ---------------------------------------
 * One drawing surface: a back buffer in the display's pixel format (RGB565
 * at 16 bpp; 0xRRGGBBFF words at 32 bpp), presented to /dev/fb0 when it can
 * be opened, else kept off-screen (and dumped to KIVO_UI_DUMP as PPM).
 * Drawing touches only the back buffer and records dirty rectangles; nothing
 * reaches the display until a flush. UI thread only. */

/* Opens the display or goes off-screen; size may be null. 0 ok (also when
 * already initialised), -1 when the back buffer cannot be allocated. */
int kivo_ui_init(const kivo_ui_size_t *size);
/* Releases the mapping, back buffer and font engine; no-op when not initialised. */
void kivo_ui_shutdown(void);
/* Surface width / height in pixels (480 x 720 before the first init). */
int kivo_ui_width(void);
int kivo_ui_height(void);
/* The back buffer; null when not initialised. */
uint8_t *kivo_ui_back_buf(void);
/* Bytes per back-buffer row. */
int kivo_ui_back_buf_pitch(void);
/* Bits per pixel of the surface: 16 or 32. */
int kivo_ui_back_buf_bpp(void);
/* 1 when a framebuffer device is mapped, else 0. */
int kivo_gfx_is_device(void);
/* Adds a rectangle (clipped to the surface) to the dirty set. */
void kivo_gfx_mark_dirty(int x, int y, int w, int h);
/* Marks the whole surface dirty. */
void kivo_gfx_mark_full(void);
/* Forgets every dirty rectangle and the full flag. */
void kivo_gfx_dirty_reset(void);
/* hold != 0: flushes present nothing until released. */
void kivo_gfx_flush_hold(int hold);
/* Presents the dirty set when a frame interval has passed (unless held). */
void kivo_ui_flush(void);
/* Adds the rectangle to the dirty set, then flushes as kivo_ui_flush. */
void kivo_ui_flush_region(int x, int y, int w, int h);
/* 15, 30 or 60 set the configured and effective rate; other values ignored. */
void kivo_ui_set_refresh_rate(int hz);
/* on != 0: no rate limit and no governor. */
void kivo_ui_set_refresh_always_max(int on);
/* The rate the governor currently presents at. */
int kivo_ui_effective_rate(void);
/* Number of presents that went through. */
uint64_t kivo_ui_frames_presented(void);
/* Monotonic milliseconds. */
uint64_t kivo_ui_time_ms(void);

/* Drawing primitives ---------------------------------------------------------
 * Integer primitives into the back buffer: clipped to the surface, each marks
 * the area it drew dirty. Before kivo_ui_init they do nothing. Colours are
 * 0xRRGGBB; alphas 0..255. */

/* Fills the whole surface and marks it all dirty (the full flag). */
void kivo_ui_clear(uint32_t color);
/* Fills a rectangle, clipped; nothing when w <= 0 or h <= 0. */
void kivo_ui_fill_rect(int x, int y, int w, int h, uint32_t color);
/* One pixel when inside the surface (marks (x, y, 1, 1) dirty). */
void kivo_ui_put_px(int x, int y, uint32_t color);
/* 1-px outline; nothing when w <= 0 or h <= 0. */
void kivo_ui_draw_rect(int x, int y, int w, int h, uint32_t color);
/* Rounded filled rectangle of corner radius r; r <= 0, or a box smaller
 * than 2r on either side, fills the plain rectangle. */
void kivo_gfx_fill_round(int x, int y, int w, int h, int r, uint32_t color);
/* 1-px rounded outline of the same shape. */
void kivo_ui_draw_rect_round(int x, int y, int w, int h, int r, uint32_t color);
/* Rounded fill blended at alpha; alpha <= 0 or an empty box: nothing;
 * alpha >= 255: the opaque fill. */
void kivo_gfx_fill_round_alpha(int x, int y, int w, int h, int r, uint32_t color, int alpha);
/* Rectangle blended at alpha; alpha <= 0 nothing, >= 255 opaque. */
void kivo_ui_fill_rect_alpha(int x, int y, int w, int h, uint32_t color, int alpha);
/* Filled disc of radius r centred on (cx, cy); nothing when r <= 0. */
void kivo_gfx_fill_circle(int cx, int cy, int r, uint32_t color);
/* Line of discs of radius width / 2 from (x0, y0) to (x1, y1); below width
 * 4 it is one pixel wide and marks nothing dirty. Equal ends: one disc of
 * radius width / 2 + 1. */
void kivo_gfx_line(int x0, int y0, int x1, int y1, int width, uint32_t color);
/* Ring (|sweep_deg| >= 360) or arc around radius r, thickness wide, from
 * start_deg (0 = right, counter-clockwise) sweeping sweep_deg degrees,
 * negative sweeps taken mod 360; nothing when r <= 0 or the sweep is 0. */
void kivo_gfx_ring_arc(int cx, int cy, int r, int thickness, int start_deg, int sweep_deg,
                       uint32_t color);
/* Status-bar icon `index` (0..13; others: nothing) in the colour, h rows
 * high (0: natural size), centred in the 32-px column at x and on row cy;
 * y is ignored. Marks (x, 0, 32, 28) dirty. */
void kivo_gfx_blit_icon(int index, int x, int y, int h, uint32_t color, int cy);
/* An RGBA image (w x h, bytes red, green, blue, alpha) at (x, y), its alpha
 * scaled by a global alpha; nothing when pixels is null or w, h or alpha
 * is <= 0. */
void kivo_gfx_blit_rgba(int x, int y, int w, int h, const uint8_t *pixels, int alpha);

#endif
