/* Included by kivo_ui.h inside its extern "C" block; include kivo_ui.h instead. */
#ifndef KIVO_UI_IMG_H
#define KIVO_UI_IMG_H

/* Images ----------------------------------------------------------------------
 * PNG, JPEG and BMP decoded to 8-bit RGBA, drawn on the back buffer at
 * natural size, stretched (nearest neighbour), with a global alpha, or as a
 * centred square. Loading may run on any thread; drawing is UI-thread only
 * and does nothing before kivo_ui_init. */

/* A decoded image, owned by the caller until kivo_img_free. */
struct kivo_img {
  int w, h;        /* > 0 */
  uint8_t *pixels; /* w x h pixels, top row first, bytes R, G, B, A */
};

/* Decodes len bytes: null when data is null, len <= 0 or decoding fails. */
kivo_img_t *kivo_img_load_mem(const void *data, int len);
/* Decodes a file: null for a null path, an unreadable or undecodable file. */
kivo_img_t *kivo_img_load_file(const char *path);
/* Releases the image; null: no-op. */
void kivo_img_free(kivo_img_t *img);
/* The width, 0 for null. */
int kivo_img_w(const kivo_img_t *img);
/* The height, 0 for null. */
int kivo_img_h(const kivo_img_t *img);

/* Draws img at natural size with its top-left at (x, y); null: nothing. */
void kivo_ui_img(int x, int y, kivo_img_t *img);
/* Draws img stretched to w x h; null img or w, h <= 0: nothing. */
void kivo_ui_img_scaled(int x, int y, int w, int h, kivo_img_t *img);
/* Like kivo_ui_img_scaled with a global alpha 0..255 (<= 0: nothing). */
void kivo_ui_img_alpha(int x, int y, int w, int h, kivo_img_t *img, int alpha);
/* Fills a size x size square with img scaled uniformly to cover it, centred
 * and cropped; null img or size <= 0: nothing. */
void kivo_ui_img_cover(int x, int y, int size, kivo_img_t *img);

#endif
