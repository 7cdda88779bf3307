/* Included by kivo_ui.h inside its extern "C" block; include kivo_ui.h instead. */
#ifndef KIVO_UI_THEME_H
#define KIVO_UI_THEME_H

/* Theme -----------------------------------------------------------------------
 * One palette record for every colour, text size and corner radius. Four
 * fixed palettes (default and miuix style, each light and dark); mode and
 * style come from /usr/data/kivo/settings.conf (read at the first call and
 * after kivo_theme_reload) and can be switched at run time. UI thread only. */

#define KIVO_THEME_LIGHT 0
#define KIVO_THEME_DARK 1
#define KIVO_THEME_AUTO 2 /* dark inside the scheduled period */

/* 45 consecutive 32-bit words: colours 0x00RRGGBB, text sizes, radii, style. */
struct kivo_palette {
  uint32_t bg;
  uint32_t on_bg;
  uint32_t accent;
  uint32_t on_bg_muted;
  uint32_t title_size;
  uint32_t body_size;
  uint32_t primary;
  uint32_t on_primary;
  uint32_t primary_container;
  uint32_t on_primary_container;
  uint32_t secondary;
  uint32_t on_secondary;
  uint32_t secondary_container;
  uint32_t on_secondary_container;
  uint32_t tertiary;
  uint32_t on_tertiary;
  uint32_t tertiary_container;
  uint32_t on_tertiary_container;
  uint32_t surface;
  uint32_t on_surface;
  uint32_t surface_variant;
  uint32_t on_surface_variant;
  uint32_t surface_container_lowest;
  uint32_t surface_container_low;
  uint32_t surface_container;
  uint32_t surface_container_high;
  uint32_t surface_container_highest;
  uint32_t surface_dim;
  uint32_t surface_bright;
  uint32_t surface_tint;
  uint32_t outline;
  uint32_t outline_variant;
  uint32_t shadow;
  uint32_t error;
  uint32_t on_error;
  uint32_t error_container;
  uint32_t on_error_container;
  uint32_t inverse_surface;
  uint32_t inverse_on_surface;
  uint32_t inverse_primary;
  uint32_t scrim;
  uint32_t radius_md;
  uint32_t radius_lg;
  uint32_t radius_sm;
  uint32_t style;
};

/* The current palette (current style; dark when the resolved mode is dark).
 * Never null; the record is rebuilt in place by a reload. */
const kivo_palette_t *kivo_theme_get(void);
/* The theme mode 0 light, 1 dark, 2 auto (not resolved). */
int kivo_theme_get_mode(void);
/* Sets the mode and notifies listeners; values outside 0..2 and the current
 * mode are ignored. The settings file is not written. */
void kivo_theme_set_mode(int mode);
/* Forgets the loaded settings: the next theme call reads the file again. */
void kivo_theme_reload(void);
/* A copy of the default-style palette for mode (1 dark, 2 by schedule,
 * anything else light); the current style is not applied. */
kivo_palette_t kivo_theme_defaults(int mode);
/* The current style: 0 default, 1 miuix. */
int kivo_ui_style(void);
/* Sets the style (clamped to 0..1) and notifies listeners when it changed. */
void kivo_ui_set_style(int style);
/* Registers fn(mode) to hear mode and style changes; null, repeated and
 * ninth listeners are ignored. */
void kivo_theme_add_listener(void (*fn)(int mode));
/* Unregisters fn (the last listener takes its slot); unknown fn: no-op. */
void kivo_theme_remove_listener(void (*fn)(int mode));

#endif
