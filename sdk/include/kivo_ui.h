/*
 * Kivo UI: touchscreen user-interface SDK for a 480 x 720 portrait Linux
 * device. This is the one header an application includes: plain C (C11 or
 * C++), every function with C linkage.
 *
 * The API is grouped by module in the order an app meets them: surface and
 * drawing, text, theme, widgets, layout, lists, registry and views, input and
 * run loop, modal UI, status bar, services, and last what the executable
 * itself must supply (font engine, overlay hooks).
 *
 * Sections, each opening with a "---- Name" line: Version; Shared value
 * types; Surface, dirty set and presentation; Drawing primitives; Text; Font
 * control; Theme; Widgets; State, options and colours; Handlers; Tree and
 * geometry accessors; Lifetime, input and drawing; Constructors; Per-kind
 * operations; Layout containers; Lists; Draw registry and z-ordered repaint;
 * Views and page stack; Touch input and event queue; Run loop and application
 * callbacks; Animations; Activity stack; Modal UI; Status bar and system information;
 * Status-bar collapse and edge-swipe hint; Numbers in text; Logging; Config
 * store; Notifications; Launcher socket client; Images; Supplied by the
 * executable.
 */
#ifndef KIVO_UI_H
#define KIVO_UI_H

#include <stddef.h>
#include <stdint.h>

/* ---- Version ----------------------------------------------------------------
 * MAJOR.MINOR.PATCH. These three lines are the only place the version is
 * written: the build, the package files and kivo_ui_version() take it from
 * here. MAJOR changes break existing apps, MINOR ones add, PATCH ones mend. */
#define KIVO_UI_VERSION_MAJOR 0
#define KIVO_UI_VERSION_MINOR 1
#define KIVO_UI_VERSION_PATCH 0
/* The version as one number, MAJOR * 10000 + MINOR * 100 + PATCH. */
#define KIVO_UI_VERSION \
  (KIVO_UI_VERSION_MAJOR * 10000 + KIVO_UI_VERSION_MINOR * 100 + KIVO_UI_VERSION_PATCH)

#ifdef __cplusplus
extern "C" {
#endif

/* The KIVO_UI_VERSION the library was built with; an app compares it with
 * the KIVO_UI_VERSION it was compiled against. Any thread, before init too. */
int kivo_ui_version(void);

/* ---- Shared value types -----------------------------------------------------
 * Colours are 0xRRGGBB in a uint32_t; bits 24-31 are ignored. Rectangles
 * include their left and top edges and exclude the right and bottom ones. */

typedef struct kivo_rect {
  int32_t x, y, w, h;
} kivo_rect_t;

/* Requested surface size for kivo_ui_init; a value outside 1..4096 requests
 * nothing for that dimension. */
typedef struct kivo_ui_size {
  int32_t width;
  int32_t height;
} kivo_ui_size_t;

/* Records defined by their module's section below; declared here so that any
 * section may take pointers to them. */
typedef struct kivo_palette kivo_palette_t;           /* theme */
typedef struct kivo_widget kivo_widget_t;             /* widgets */
typedef struct kivo_widget_opts kivo_widget_opts_t;   /* widgets */
typedef struct kivo_listview_row kivo_listview_row_t; /* lists */
typedef struct kivo_view kivo_view_t;                 /* views */
typedef struct kivo_view_cbs kivo_view_cbs_t;         /* views */
typedef struct kivo_input_event kivo_input_event_t;   /* input */
typedef struct kivo_ui_callbacks kivo_ui_callbacks_t; /* run loop */
typedef struct kivo_text_input kivo_text_input_t;     /* keyboard */
typedef struct kivo_dialog kivo_dialog_t;             /* dialogs */
typedef struct kivo_sheet kivo_sheet_t;               /* bottom sheets */
typedef struct kivo_sys_info kivo_sys_info_t;         /* status bar */
typedef struct kivo_notify kivo_notify_t;             /* notifications */
typedef struct kivo_img kivo_img_t;                   /* images */
typedef struct kivo_font_class kivo_font_class_t;     /* font engine */

/* ---- Surface, dirty set and presentation ------------------------------------
 * One drawing surface: a back buffer in the display's pixel format (RGB565
 * at 16 bpp; 0xRRGGBBFF words at 32 bpp), presented to /dev/fb0 when it can
 * be opened, else kept off-screen (and dumped to KIVO_UI_DUMP as PPM).
 * Drawing touches only the back buffer and records dirty rectangles; nothing
 * reaches the display until a flush. UI thread only. */

/* Opens the display or goes off-screen; size may be null. 0 ok (also when
 * already initialised), -1 when the back buffer cannot be allocated. */
int kivo_ui_init(const kivo_ui_size_t* size);
/* Releases the mapping, back buffer and font engine; no-op when not initialised. */
void kivo_ui_shutdown(void);
#define KIVO_DISPLAY_NONE 0  /* off-screen: frames reach only the back buffer and the dump */
#define KIVO_DISPLAY_FBDEV 1 /* the framebuffer device /dev/fb0 */
#define KIVO_DISPLAY_DRM 2   /* a DRM/KMS card, /dev/dri/card0 */
/* What the frames are presented to since kivo_ui_init: KIVO_DISPLAY_FBDEV,
 * _DRM or _NONE (also before init), so an app can refuse to run blind.
 * Chosen by KIVO_UI_DISPLAY=fbdev|drm|none, else fbdev when /dev/fb0 opens,
 * else DRM when a card is there. KIVO_UI_ROTATE=0|90|180|270 (or the
 * settings key display.rotate) is for a panel mounted turned that many
 * degrees clockwise (a 720 x 480 panel standing upright: 90 or 270): each
 * present is turned back into the panel's scan order, while the surface, its
 * size, the dump and (unless KIVO_TOUCH_ROTATE or touch.rotate say
 * otherwise) touches stay upright. */
int kivo_ui_display_kind(void);
/* Surface width / height in pixels (480 x 720 before the first init). */
int kivo_ui_width(void);
int kivo_ui_height(void);
/* The back buffer; null when not initialised. */
uint8_t* kivo_ui_back_buf(void);
/* Bytes per back-buffer row. */
int kivo_ui_back_buf_pitch(void);
/* Bits per pixel of the surface: 16 or 32. */
int kivo_ui_back_buf_bpp(void);
/* 1 when a framebuffer device is mapped, else 0. */
int kivo_gfx_is_device(void);
/* Limits every primitive, text and image to the rectangle (intersected
 * with the surface) until kivo_ui_reset_clip; w or h <= 0 draws nothing.
 * Code writing into kivo_ui_back_buf itself should keep to it too. */
void kivo_ui_set_clip(int x, int y, int w, int h);
/* Clips to the whole surface again (as after kivo_ui_init). */
void kivo_ui_reset_clip(void);
/* Stores the current clip (inside the surface) in *out; null is ignored. */
void kivo_ui_get_clip(kivo_rect_t* out);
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
/* Milliseconds until kivo_ui_flush would present the pending dirty set: 0
 * now, -1 when nothing is pending, flushing is held or not initialised. Loops
 * that flush after this delay show every change within two frame intervals. */
int kivo_ui_flush_due_ms(void);
/* Presents the pending dirty set, first sleeping out the rest of the frame
 * interval (one interval at most); for programs without a loop. No-op when
 * nothing is pending or flushing is held. */
void kivo_ui_flush_wait(void);
/* 15, 30 or 60 set the configured and effective rate; other values ignored. */
void kivo_ui_set_refresh_rate(int hz);
/* on != 0: no rate limit and no governor. */
void kivo_ui_set_refresh_always_max(int on);
/* The rate the governor currently presents at. */
int kivo_ui_effective_rate(void);
/* Shows (on != 0) or hides the performance overlay from the next present: a
 * box in the top right corner with presents per second, the last frame's
 * drawing and present cost and the process's CPU share, drawn over the
 * frame sent to the display (never into the back buffer) and refreshed at
 * most twice a second. KIVO_UI_PERF=1 turns it on at kivo_ui_init. Any thread. */
void kivo_ui_perf_overlay(int on);
/* 1 while the performance overlay is on, else 0. */
int kivo_ui_perf_overlay_on(void);
/* Number of presents that went through; callable from any thread. */
uint64_t kivo_ui_frames_presented(void);
/* Monotonic milliseconds. */
uint64_t kivo_ui_time_ms(void);

/* ---- Drawing primitives -----------------------------------------------------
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
void kivo_gfx_blit_rgba(int x, int y, int w, int h, const uint8_t* pixels, int alpha);

/* Anti-aliased edges for filled rounded rectangles (opaque and blended),
 * discs, 1-px rounded outlines and whole rings: each edge pixel gets the
 * share of the shape covering it blended in. Off (the default) keeps the
 * integer rules, pixel for pixel. kivo_ui_init turns it on for the settings
 * key ui.antialias=1 (off for any other value). Arcs and lines keep their
 * integer edges. */
void kivo_ui_set_antialias(int on);
/* 1 while anti-aliased edges are on, else 0. */
int kivo_ui_antialias(void);

/* ---- Text -------------------------------------------------------------------
 * Draws and measures NUL-terminated UTF-8 strings through the font engine
 * on 16 and 32 bpp surfaces when it loaded a font at kivo_ui_init (an atlas
 * pair, and the default TrueType fonts, DejaVu Sans and WenQuanYi Micro Hei,
 * for every size from 8 to 160 and every character they have), else with
 * the built-in 5 x 7 font, 1x below size 16 and 2x from 16 up. Drawing
 * calls do nothing before kivo_ui_init or for a null text. */

/* Draws text with its top-left corner at (x, y). */
void kivo_ui_text(int x, int y, const char* text, int size, uint32_t color);
/* Draws text so that it ends at x (starts at x - kivo_ui_text_width). */
void kivo_ui_text_right(int x, int y, const char* text, int size, uint32_t color);
/* Draws text centred on x (starts at x - width / 2). */
void kivo_ui_text_center(int x, int y, const char* text, int size, uint32_t color);
/* Width in pixels of text at size; 0 for a null text. */
int kivo_ui_text_width(const char* text, int size);
/* Height in pixels of one line at size. */
int kivo_ui_text_height(int size);

#define KIVO_ALIGN_LEFT 0
#define KIVO_ALIGN_CENTER 1
#define KIVO_ALIGN_RIGHT 2
/* Draws text wrapped into the box (x, y, w, h): lines break at spaces in
 * Latin text and between any two CJK characters (never before closing
 * punctuation), and at '\n'; a word wider than the box breaks where it
 * must. At most max_lines lines (<= 0: as many as fit in h); the last line
 * drawn ends with an ellipsis (U+2026; "..." in the built-in font) when text
 * is left over. align is one of
 * KIVO_ALIGN_*. Returns the number of lines drawn; 0 for a null or empty
 * text, w or h <= 0, or before kivo_ui_init. */
int kivo_ui_text_box(int x, int y, int w, int h, const char* text, int size, uint32_t color, int align,
                     int max_lines);

/* ---- Font control -------------------------------------------------------- */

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
/* Makes path the main font: a TrueType/OpenType/TTC file, or an atlas .idx
 * with its .png beside it. Characters it lacks still come from the default
 * fonts. 0 when in use; -1 (null or bad path, not a font, damaged, a link,
 * a FIFO, a directory, or before kivo_ui_init) with a log line naming the
 * path and the reason, the previous font staying in use. */
int kivo_ui_font_set(const char* path);
/* As kivo_ui_font_set, for one character class only: KIVO_FONT_CLASS_*.
 * -1 also for a class outside 0..5 or when four fonts are in use. */
#define KIVO_FONT_CLASS_CJK 0     /* hanzi, kana, hangul */
#define KIVO_FONT_CLASS_CJK_SYM 1 /* CJK punctuation, full-width forms */
#define KIVO_FONT_CLASS_DIGITS 2
#define KIVO_FONT_CLASS_LATIN 3
#define KIVO_FONT_CLASS_LATIN_SYM 4 /* ASCII and Latin punctuation and signs */
#define KIVO_FONT_CLASS_OTHER 5
int kivo_ui_font_set_class(int cls, const char* path);
/* Bounds the memory of rendered TrueType glyphs (default 2 MiB; the least
 * recently used go first); returns the previous bound. Works before init. */
size_t kivo_ui_font_cache_limit(size_t bytes);

/* ---- Theme ------------------------------------------------------------------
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
const kivo_palette_t* kivo_theme_get(void);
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

/* ---- Widgets ----------------------------------------------------------------
 * Every widget is one kivo_widget_t tagged with its kind. Constructors
 * allocate it zeroed, record the active activity as owner, register it in the
 * draw registry (buttons also get live touch feedback) and return null when
 * allocation fails. Applications hold pointers and use the operations; every
 * operation accepts null or a widget of another kind and then does nothing,
 * returning the value its comment names. UI thread only. */

/* Kinds (the record's first field). */
#define KIVO_WIDGET_BTN 0
#define KIVO_WIDGET_SLIDER 1
#define KIVO_WIDGET_SWITCH 2
#define KIVO_WIDGET_LIST 3
#define KIVO_WIDGET_CUSTOM 4
#define KIVO_WIDGET_LAYOUT 5
#define KIVO_WIDGET_SPACER 6
#define KIVO_WIDGET_TEXTFIELD 7
#define KIVO_WIDGET_CARD 8
#define KIVO_WIDGET_DIVIDER 9
#define KIVO_WIDGET_BADGE 10
#define KIVO_WIDGET_CHECKBOX 11
#define KIVO_WIDGET_RADIO 12
#define KIVO_WIDGET_PROGRESS 13
#define KIVO_WIDGET_TOPAPPBAR 14
#define KIVO_WIDGET_NAVIGATIONBAR 15
#define KIVO_WIDGET_TABBAR 16
#define KIVO_WIDGET_FAB 17
#define KIVO_WIDGET_LISTVIEW 18
#define KIVO_WIDGET_LABEL 19
#define KIVO_WIDGET_IMAGE 20
#define KIVO_WIDGET_SCROLL 21

/* State bits of the flags word. */
#define KIVO_STATE_ENABLED 0x1u
#define KIVO_STATE_SELECTED 0x2u
#define KIVO_STATE_FOCUSED 0x4u
#define KIVO_STATE_PRESSED 0x8u

/* Button variants. */
#define KIVO_BTN_FILLED 0
#define KIVO_BTN_TONAL 1
#define KIVO_BTN_OUTLINED 2
#define KIVO_BTN_TEXT 3
#define KIVO_BTN_ELEVATED 4

/* Layout directions. */
#define KIVO_LAYOUT_ROW 0
#define KIVO_LAYOUT_COLUMN 1
#define KIVO_LAYOUT_BOX 2

/* List-view selection modes. */
#define KIVO_LISTV_SEL_NONE 0
#define KIVO_LISTV_SEL_SINGLE 1
#define KIVO_LISTV_SEL_MULTI 2

/* List-view row icon kinds. */
#define KIVO_LISTV_ICON_NONE 0
#define KIVO_LISTV_ICON_IMAGE 1
#define KIVO_LISTV_ICON_FOLDER 2
#define KIVO_LISTV_ICON_FILE 3

/* List-view row trailing elements. */
#define KIVO_LISTV_TRAIL_NONE 0
#define KIVO_LISTV_TRAIL_CHEVRON 1
#define KIVO_LISTV_TRAIL_SWITCH 2
#define KIVO_LISTV_TRAIL_CHECK 3
#define KIVO_LISTV_TRAIL_MORE 4

/* How an image widget fits its image into its rectangle. NONE: natural size,
 * centred and cut at the edges; CONTAIN: scaled uniformly to fit whole,
 * centred; COVER: scaled uniformly to fill, centred and cut; STRETCH: scaled
 * to the rectangle. */
#define KIVO_FIT_NONE 0
#define KIVO_FIT_CONTAIN 1
#define KIVO_FIT_COVER 2
#define KIVO_FIT_STRETCH 3

/* Widget events (kivo_widget_on). TAP and LONG_PRESS carry the list or list
 * view row under the point (-1 none) or 0 for other kinds; CHANGE carries
 * the new value: a switch's or checkbox's state (1 on), 1 for the radio just
 * selected, a slider's value, the tapped row of a list or list view, and the
 * length in bytes of the text a text field accepted. */
#define KIVO_WIDGET_EV_TAP 1
#define KIVO_WIDGET_EV_LONG_PRESS 2
#define KIVO_WIDGET_EV_CHANGE 3

/* Fixed capacities of the record's arrays. */
#define KIVO_WIDGET_LABEL_MAX 128
#define KIVO_WIDGET_PLACEHOLDER_MAX 64
#define KIVO_WIDGET_MAX_CHILDREN 32
#define KIVO_WIDGET_MAX_ITEMS 8
#define KIVO_WIDGET_ITEM_MAX 24

/* Item text source of a list: fills buf (size is always 64) with the item's
 * NUL-terminated text and returns non-zero when the item exists. */
typedef int (*kivo_list_item_fn)(int index, char* buf, int size, void* user);
/* Tap on a list item. */
typedef void (*kivo_list_tap_fn)(int index, void* user);
/* Row description source of a list view: fills the zeroed row and returns
 * non-zero when the row exists. */
typedef int (*kivo_listview_row_fn)(int index, kivo_listview_row_t* row, void* user);
/* Tap on a list-view row; op is 1 when the tap hit the row's trailing element. */
typedef void (*kivo_listview_tap_fn)(int index, int op, void* user);
/* Application drawing of a custom widget. */
typedef void (*kivo_widget_draw_fn)(kivo_widget_t* w, const kivo_palette_t* pal, void* user);
/* Application hit test of a custom widget: non-zero for a hit. */
typedef int (*kivo_widget_hit_fn)(kivo_widget_t* w, int x, int y, void* user);
/* A widget's handler of one event (KIVO_WIDGET_EV_*): non-zero consumes the
 * touch, which then reaches no later handler and not the application's
 * on_tap or long-press callback. */
typedef int (*kivo_widget_event_fn)(kivo_widget_t* w, int event, int value, void* user);

/* Style options. A colour of 0, a radius below 0 and paddings or margins of
 * 0 or less mean "use the default"; disabled and selected set the state. */
struct kivo_widget_opts {
  int32_t bg_color;
  int32_t fg_color;
  int32_t border_color;
  int32_t border_width;
  int32_t radius;
  int32_t reserved;
  int32_t pad_y;
  int32_t margin_x;
  int32_t margin_y;
  int32_t disabled;
  int32_t selected;
};

/* One list-view row as the row callback describes it. Strings and image
 * belong to the application. A row left zeroed is disabled. */
struct kivo_listview_row {
  kivo_img_t* icon;
  int32_t icon_kind;
  const char* title;
  const char* subtitle;
  int32_t trailing;
  int32_t trailing_on;
  int32_t enabled;
};

/* The widget record. Fields a kind does not use stay zero. Applications
 * never touch the fields; they are here so that the SDK's modules share them. */
struct kivo_widget {
  int32_t kind;
  int32_t x, y, w, h; /* a badge's x, y is its centre */
  int32_t owner;
  char label[KIVO_WIDGET_LABEL_MAX];
  int32_t slider_min, slider_max, slider_val;
  int32_t switch_on;
  int32_t item_count;
  int32_t sel_index;
  kivo_list_item_fn item_text_cb;
  void* user;
  uint32_t flags;
  kivo_widget_opts_t opts;
  int32_t has_opts;
  kivo_widget_draw_fn draw_cb;
  kivo_widget_hit_fn hit_cb;
  int32_t layout_dir;
  int32_t spacing;
  kivo_widget_t* children[KIVO_WIDGET_MAX_CHILDREN];
  int32_t child_count;
  int32_t variant;
  char placeholder[KIVO_WIDGET_PLACEHOLDER_MAX];
  char* text;
  int32_t text_cap;
  int32_t kb_mode;
  int32_t level;
  int32_t item_size;
  int32_t scroll;
  int32_t horizontal;
  int32_t back;
  char items[KIVO_WIDGET_MAX_ITEMS][KIVO_WIDGET_ITEM_MAX];
  int32_t item_n;
  int32_t item_sel;
  kivo_list_tap_fn tap_cb;
  void* tap_user;
  kivo_listview_row_fn row_cb;
  int32_t sel_mode;
  uint32_t* sel_bits;
  int32_t sel_words;
  kivo_listview_tap_fn row_tap_cb;
  void* row_tap_user;
  /* A list view's last repaint, kept so a scroll can move its rows. */
  uint32_t drawn_stamp;
  int32_t drawn_scroll;
  int32_t drawn_valid;
  /* Handlers by event - 1, and their arguments. */
  kivo_widget_event_fn on[3];
  void* on_user[3];
  int32_t radio_group; /* 0: none */
  int32_t text_size;   /* label, button: 0 = the palette's body size */
  uint32_t text_color; /* label: colour when has_color */
  int32_t has_color;
  int32_t align;         /* label: KIVO_ALIGN_* */
  int32_t lines;         /* label: most lines shown (>= 1) */
  const kivo_img_t* img; /* image widget's image, button's icon */
  int32_t fit;           /* image: KIVO_FIT_* */
  /* Flex placement (kivo_layout_set_flex): 0 in flex keeps the plain rules. */
  int32_t flex; /* row or column: 1 once flex rules are set */
  int32_t flex_justify, flex_align, flex_wrap;
  int32_t grow;             /* child of a flex layout: its share of the free room */
  int32_t grow_w, grow_h;   /* size when grow was set: the size it grows from */
  int32_t kinetic;          /* list, list view, scroll container: KIVO_KINETIC_* flags, 0 = off */
  kivo_widget_t* scroll_in; /* the scroll container that clips and moves it, or null */
  int32_t content_h;        /* scroll container: the height of what it scrolls */
};

/* ---- State, options and colours ------------------------------------------ */

/* Sets (on != 0) or clears the given state bits and marks the rectangle dirty; null: no-op. */
void kivo_widget_set_state(kivo_widget_t* w, uint32_t bits, int on);
/* The state bits; 1 (enabled only) for null. */
uint32_t kivo_widget_state(const kivo_widget_t* w);
/* 1 when enabled; 0 for null. */
int kivo_widget_enabled(const kivo_widget_t* w);
/* Sets or clears KIVO_STATE_ENABLED; null: no-op. */
void kivo_widget_set_enabled(kivo_widget_t* w, int enabled);
/* 1 when selected; 0 for null. */
int kivo_widget_selected(const kivo_widget_t* w);
/* Sets or clears KIVO_STATE_SELECTED; null: no-op. */
void kivo_widget_set_selected(kivo_widget_t* w, int selected);
/* Stores the options, applies their disabled/selected words, marks dirty; -1 for a null pointer. */
int kivo_widget_set_opts(kivo_widget_t* w, const kivo_widget_opts_t* opts);
/* Reports the options as last given, or the defaults (radius -1, current state); -1 for a null pointer. */
int kivo_widget_opts_get(const kivo_widget_t* w, kivo_widget_opts_t* out);
/* Draws the disabled veil, pressed tint or focus outline; nothing for a null pointer. */
void kivo_widget_draw_state_layer(const kivo_widget_t* w, const kivo_palette_t* pal);
/* 1 for a button whose pressed bit is set; 0 for null or another kind. */
int kivo_btn_pressed(const kivo_widget_t* w);

/* ---- Handlers ---------------------------------------------------------------
 * The run loop offers a tap or long press, after the keyboard and the overlay
 * hook and before the application's on_tap (or long-press callback), to the
 * topmost registered, enabled widget of the active activity under the point
 * that handles it. A widget with any handler also interacts by itself: a
 * button fires TAP; a switch or checkbox toggles, a radio selects (clearing
 * its group), a text field opens the keyboard, a list or list view selects
 * the tapped row, each then firing CHANGE; a slider follows the finger from
 * touch down to release and a list or list view scrolls with it, neither
 * passing those touches on to on_touch_down / on_touch_move (the release of
 * a scroll chooses no row and reaches no on_tap). A tap reaches on_tap only
 * when no handler it ran returned non-zero. Every CHANGE comes after the
 * widget took its new value. Widgets keep their handlers until freed. */

/* Sets (fn non-null) or removes the widget's handler of event, one per event
 * and widget; 0, or -1 for a null widget, an event outside 1..3, or when 256
 * widgets already have handlers. */
int kivo_widget_on(kivo_widget_t* w, int event, kivo_widget_event_fn fn, void* user);
/* Puts a radio in group (0: none); selecting one radio of a group by touch
 * clears the others. -1 for a non-radio or when 64 grouped radios exist, else 0. */
int kivo_radio_set_group(kivo_widget_t* w, int group);

/* ---- Tree and geometry accessors ----------------------------------------- */

/* 1 for a layout container; 0 for null or another kind. */
int kivo_widget_is_layout(const kivo_widget_t* w);
/* Number of children of a layout; 0 for anything else (a card's content is not counted). */
int kivo_widget_nchild(const kivo_widget_t* w);
/* The layout's child at index; null out of range or for a non-layout. */
kivo_widget_t* kivo_widget_child_at(const kivo_widget_t* w, int index);
/* The owning activity id; 0 for null. */
int kivo_widget_owner(const kivo_widget_t* w);
/* Fills out with the rectangle (zeros for a null widget); null out: no-op. */
void kivo_widget_rect(const kivo_widget_t* w, kivo_rect_t* out);

/* ---- Lifetime, input and drawing ----------------------------------------- */

/* Unregisters and frees the widget (not its children, content or text buffer); null: no-op. */
void kivo_widget_free(kivo_widget_t* w);
/* Non-zero when the point hits an enabled widget of the active activity; 0 for null. */
int kivo_widget_hit(kivo_widget_t* w, int x, int y);
/* One step of live-button press feedback from the touch state; called by the run loop. */
void kivo_widget_touch_refresh(void);
/* Draws the widget with the current palette; null, an unknown kind or one reaching past 2^29 px: nothing. */
void kivo_widget_draw(kivo_widget_t* w);

/* ---- Constructors: null when allocation fails; text arguments may be null --- */

/* Filled button; the label is cut to 127 bytes. */
kivo_widget_t* kivo_btn_create(int x, int y, int w, int h, const char* label);
/* Button of a variant; a variant outside 0..4 gives KIVO_BTN_FILLED. */
kivo_widget_t* kivo_btn_create_variant(int x, int y, int w, int h, const char* label, int variant);
/* Slider 40 px high; max <= min becomes min + 1 and value is clamped into the range. */
kivo_widget_t* kivo_slider_create(int x, int y, int w, int min, int max, int value);
/* Switch of 56 x 32, on when on != 0 (then also selected). */
kivo_widget_t* kivo_switch_create(int x, int y, int on);
/* Custom widget drawn and hit by the application; either callback may be null. */
kivo_widget_t* kivo_widget_custom_create(int x, int y, int w, int h, kivo_widget_draw_fn draw,
                                         kivo_widget_hit_fn hit, void* user);
/* Text field over the caller's buffer (kept, may be null); capacity outside 1..256 means 256. */
kivo_widget_t* kivo_textfield_create(int x, int y, int w, int h, const char* placeholder, char* buffer,
                                     int capacity, int kb_mode);
/* Card without content. */
kivo_widget_t* kivo_card_create(int x, int y, int w, int h);
/* 1-px divider of the length (1 when length <= 0), vertical when vertical != 0. */
kivo_widget_t* kivo_divider_create(int x, int y, int length, int vertical);
/* Badge centred on (x, y), 24 x 24, showing a dot. */
kivo_widget_t* kivo_badge_create(int x, int y);
/* Checkbox of 34 x 34. */
kivo_widget_t* kivo_checkbox_create(int x, int y);
/* Radio button of 34 x 34. */
kivo_widget_t* kivo_radio_create(int x, int y);
/* Linear progress (h <= 0 means 4); value < 0 indeterminate, above 100 means 100. */
kivo_widget_t* kivo_progress_create(int x, int y, int w, int h, int value);
/* Circular progress of ring radius r centred on (cx, cy); value clamped as above. */
kivo_widget_t* kivo_progress_circular_create(int cx, int cy, int r, int value);
/* Floating action button size x size (48 when size <= 0); not live. */
kivo_widget_t* kivo_fab_create(int x, int y, int size, const char* label);
/* Top app bar with a title, no back arrow and no actions. */
kivo_widget_t* kivo_topappbar_create(int x, int y, int w, int h, const char* title);
/* Navigation bar without items. */
kivo_widget_t* kivo_navigationbar_create(int x, int y, int w, int h);
/* Tab bar without tabs. */
kivo_widget_t* kivo_tabbar_create(int x, int y, int w, int h);
/* Label: one line of text (cut to 127 bytes; ended by an ellipsis when
 * wider than the label) in the palette's on_surface colour and body size,
 * left-aligned and centred vertically, no background. */
kivo_widget_t* kivo_label_create(int x, int y, int w, int h, const char* text);
/* Image widget showing img (the application's; kept, may be null: nothing
 * drawn) fitted by fit (KIVO_FIT_*; any other value: KIVO_FIT_NONE). */
kivo_widget_t* kivo_image_create(int x, int y, int w, int h, const kivo_img_t* img, int fit);

/* ---- Per-kind operations ------------------------------------------------- */

/* Sets a button's variant; -1 for a non-button or a variant outside 0..4. */
int kivo_btn_set_variant(kivo_widget_t* w, int variant);
/* Replaces a button's label (null: empty), cut to 127 bytes. */
void kivo_btn_set_label(kivo_widget_t* w, const char* label);
/* Sets a button's label size (<= 0: the palette's body size). */
void kivo_btn_set_text_size(kivo_widget_t* w, int size);
/* Shows img (the application's; kept) left of the label, or centred alone
 * when the label is empty; null removes it. Drawn at natural size, scaled
 * down to fit the button's height less 8 px. */
void kivo_btn_set_icon(kivo_widget_t* w, const kivo_img_t* img);
/* Replaces a label's text (null: empty), cut to 127 bytes. */
void kivo_label_set_text(kivo_widget_t* w, const char* text);
/* Sets a label's text size (<= 0: the palette's body size). */
void kivo_label_set_size(kivo_widget_t* w, int size);
/* Sets a label's colour 0xRRGGBB. */
void kivo_label_set_color(kivo_widget_t* w, uint32_t color);
/* Sets a label's alignment (KIVO_ALIGN_*, with the text calls); other
 * values: left. */
void kivo_label_set_align(kivo_widget_t* w, int align);
/* Lets a label wrap onto at most n lines (n < 1: 1) as kivo_ui_text_box
 * wraps, from the label's top and no more than its height holds; the last
 * line ends with an ellipsis when text is left over. One line (the default)
 * is centred vertically. */
void kivo_label_set_lines(kivo_widget_t* w, int n);
/* A label's text; "" for a non-label. */
const char* kivo_label_text(const kivo_widget_t* w);
/* Replaces an image widget's image (null: nothing drawn). */
void kivo_image_set(kivo_widget_t* w, const kivo_img_t* img);
/* Sets an image widget's fit; values outside KIVO_FIT_*: KIVO_FIT_NONE. */
void kivo_image_set_fit(kivo_widget_t* w, int fit);
/* Sets a slider's value clamped to its range; marks dirty when it changed. */
void kivo_slider_set(kivo_widget_t* w, int value);
/* A slider's value; 0 for a non-slider. */
int kivo_slider_get(const kivo_widget_t* w);
/* Turns a switch on (on != 0) or off, selected to match; marks dirty. */
void kivo_switch_set(kivo_widget_t* w, int on);
/* 1 when a switch is on; 0 otherwise or for a non-switch. */
int kivo_switch_get(const kivo_widget_t* w);
/* Replaces a text field's placeholder (null keeps it); marks dirty. */
void kivo_textfield_set_placeholder(kivo_widget_t* w, const char* text);
/* Copies text (null: empty) into a text field's buffer, cut to its capacity
 * less one byte at a character boundary; nothing without a buffer. */
void kivo_textfield_set_text(kivo_widget_t* w, const char* text);
/* A text field's buffer; "" without a buffer or for a non-text-field. */
const char* kivo_textfield_text(const kivo_widget_t* w);
/* Edits a text field with the on-screen keyboard, blocking; 1 accepted, 0 cancelled or non-text-field. */
int kivo_textfield_activate(kivo_widget_t* w);
/* Makes content the card's only content (null, or content holding the card: no-op); the old one is
 * not freed. Content freed before the card leaves it empty. */
void kivo_card_set_content(kivo_widget_t* card, kivo_widget_t* content);
/* Sets a badge's count (negative hides it, 0 is a dot); marks the area around its centre. */
void kivo_badge_set(kivo_widget_t* w, int count);
/* Sets a progress value (negative: indeterminate, above 100: 100); marks dirty. */
void kivo_progress_set(kivo_widget_t* w, int value);
/* Replaces a top app bar's title (null keeps it); marks dirty. */
void kivo_topappbar_set_title(kivo_widget_t* w, const char* title);
/* Shows (on != 0) or hides a top app bar's back arrow; marks dirty. */
void kivo_topappbar_set_back(kivo_widget_t* w, int on);
/* Adds an action label (cut to 23 bytes); its index, or -1 when 8 exist or for a non-bar. */
int kivo_topappbar_add_action(kivo_widget_t* w, const char* label);
/* The action index under the point, -2 for the back arrow, else -1. */
int kivo_topappbar_hit(const kivo_widget_t* w, int x, int y);
/* Adds a navigation item; its index, or -1 when 8 exist or for a non-bar. */
int kivo_navigationbar_add_item(kivo_widget_t* w, const char* label);
/* Selects an item, clamped to 0..item count - 1 (-1 without items); marks dirty. */
void kivo_navigationbar_set_selected(kivo_widget_t* w, int index);
/* The selected item; 0 for a non-bar. */
int kivo_navigationbar_selected(const kivo_widget_t* w);
/* The item under the point, or -1. */
int kivo_navigationbar_hit(const kivo_widget_t* w, int x, int y);
/* Adds a tab; its index, or -1 when 8 exist or for a non-tab-bar. */
int kivo_tabbar_add_tab(kivo_widget_t* w, const char* label);
/* Selects a tab, clamped as kivo_navigationbar_set_selected; marks dirty. */
void kivo_tabbar_set_selected(kivo_widget_t* w, int index);
/* The tab under the point, or -1. */
int kivo_tabbar_hit(const kivo_widget_t* w, int x, int y);

/* ---- Layout containers ------------------------------------------------------
 * Rows, columns and boxes place their children when kivo_layout_arrange runs;
 * they never clip or own their children, and resize them only under flex
 * rules (kivo_layout_set_flex). A child freed before its container leaves it. */

/* Row container; a negative spacing is 0. */
kivo_widget_t* kivo_row_create(int x, int y, int w, int h, int spacing);
/* Column container; a negative spacing is 0. */
kivo_widget_t* kivo_column_create(int x, int y, int w, int h, int spacing);
/* Box container: every child at its top-left corner. */
kivo_widget_t* kivo_box_create(int x, int y, int w, int h);
/* Empty fixed-size widget at (0, 0); negative sizes are 0. */
kivo_widget_t* kivo_layout_spacer(int w, int h);
/* Appends a child; -1 for null, a non-layout, a full container (32), a duplicate or a cycle. */
int kivo_layout_add(kivo_widget_t* container, kivo_widget_t* child);
/* Positions the children, nested containers recursively; null or non-layout: no-op. */
void kivo_layout_arrange(kivo_widget_t* container);

/* Flex rules for a row or column, applied by kivo_layout_arrange: children
 * go along the main axis (x for a row) with the spacing between them and
 * their margins on both sides; unlike the plain rules they may be resized.
 * justify (START, CENTER, END, SPACE_BETWEEN) places them along the axis
 * when room is left over, after growing children took it; align (START,
 * CENTER, END, STRETCH) places each across its line, STRETCH sizing it to the
 * line less its margins; wrap != 0 starts a new line when the next child
 * would pass the end, lines as thick as their thickest child (margins
 * included) and spaced by the spacing; without wrap the one line is the
 * container's thickness. */
#define KIVO_FLEX_START 0
#define KIVO_FLEX_CENTER 1
#define KIVO_FLEX_END 2
#define KIVO_FLEX_SPACE_BETWEEN 3 /* justify only */
#define KIVO_FLEX_STRETCH 4       /* align only */

/* Turns flex rules on for a row or column; 0, or -1 (nothing changed) for
 * null, a box or non-layout, or a justify or align value not listed for it. */
int kivo_layout_set_flex(kivo_widget_t* layout, int justify, int align, int wrap);
/* Gives w a share (grow > 0) of the room left on its flex line, in
 * proportion to the other growing children's; its size now is the size it
 * grows from at every arrange. 0 (or negative) stops growth and keeps the
 * size it has. 0, or -1 for null. */
int kivo_widget_set_grow(kivo_widget_t* w, int grow);

/* ---- Lists ------------------------------------------------------------------
 * A list (simple list, lazy column, lazy row) shows text items fetched by
 * index; a list view shows described rows with none/single/multi selection.
 * Both scroll by a clamped pixel offset and turn points into item indices. */

/* Vertical list of count items of 44 px. */
kivo_widget_t* kivo_list_create(int x, int y, int w, int h, int count, kivo_list_item_fn item,
                                void* user);
/* Vertical list of items item_h high (44 when item_h <= 0). */
kivo_widget_t* kivo_lazycolumn_create(int x, int y, int w, int h, int item_h, int count,
                                      kivo_list_item_fn item, void* user);
/* Horizontal list of items item_w wide (60 when item_w <= 0). */
kivo_widget_t* kivo_lazyrow_create(int x, int y, int w, int h, int item_w, int count,
                                   kivo_list_item_fn item, void* user);
/* Stores an item size > 0 and marks dirty; returns the stored size (0 = default), -1 for a non-list. */
int kivo_list_set_item_h(kivo_widget_t* w, int size);
/* Redraws every item at the next repaint: what the item callback gives
 * changed. Nothing for a non-list. */
void kivo_list_refresh(kivo_widget_t* w);
/* The largest scroll offset; 0 for a non-list. */
int kivo_list_max_scroll(const kivo_widget_t* w);
/* Sets the scroll offset clamped to 0..maximum; marks dirty when it changed. */
void kivo_list_set_scroll(kivo_widget_t* w, int s);
/* The scroll offset; 0 for a non-list. */
int kivo_list_scroll(const kivo_widget_t* w);
/* Scrolls by delta, clamped. */
void kivo_list_scroll_by(kivo_widget_t* w, int delta);
/* The item under the point, or -1 (also for a non-list). */
int kivo_list_hit_index(const kivo_widget_t* w, int px, int py);
/* Selects an item, clamped to 0..count - 1 (any index >= 0 when count is 0); marks dirty when changed. */
void kivo_list_set_selected(kivo_widget_t* w, int index);
/* The selected item; -1 for a non-list. */
int kivo_list_selected(const kivo_widget_t* w);
/* Sets the tap callback (null clears). */
void kivo_list_set_on_tap(kivo_widget_t* w, kivo_list_tap_fn cb, void* user);
/* Selects the item under the point and calls the tap callback; its index, or -1. */
int kivo_list_tap_at(kivo_widget_t* w, int px, int py);

/* Kinetic scrolling, for a list or list view that follows the finger (one
 * with a handler) or a scroll container: KIVO_KINETIC_ON keeps it moving after a fast release, at
 * the finger's speed over its last 100 ms, slowing to a stop within 0.8 s
 * and at the ends; KIVO_KINETIC_SNAP (with ON) makes it stop on an item
 * boundary. The next touch on it stops it at once. 0 (the default): it stops
 * with the finger. 0, or -1 for anything else. */
#define KIVO_KINETIC_ON 1
#define KIVO_KINETIC_SNAP 2
/* KIVO_KINETIC_BOUNCE: a drag past an end goes on at half the finger's pace
 * (a quarter of the extent at most) and a fling that reaches an end runs
 * past it a little; either springs back to the end when let go. Meanwhile
 * the scroll offset reads below 0 or above the maximum. Without it the list
 * stops at its ends. Also for a scroll container (see kivo_scroll_create). */
#define KIVO_KINETIC_BOUNCE 4
int kivo_list_set_kinetic(kivo_widget_t* w, int flags);
/* 1 while a release keeps the list (or scroll container) moving, bouncing
 * back included; 0 otherwise and for null. */
int kivo_list_flinging(const kivo_widget_t* w);

/* ---- Scroll container ---------------------------------------------------------
 * A rectangle that shows a taller content through itself: its children are
 * drawn cut to it, and a drag anywhere on it (also starting on a child
 * button, whose tap it then does not get) scrolls them vertically, kinetic
 * and bouncing at the ends as KIVO_KINETIC_ON | KIVO_KINETIC_BOUNCE (change
 * with kivo_list_set_kinetic). It paints nothing of its own. A scroll moves
 * the pixels already drawn and repaints only the strip it uncovers when
 * nothing else paints over the container. Children keep their handlers: they
 * are hit where they are shown, and not where the container hides them. */

/* A scroll container at x, y of w x h; content height h. Null when out of memory. */
kivo_widget_t* kivo_scroll_create(int x, int y, int w, int h);
/* Adds child, placed at its x, y as it is at scroll 0 (moved by the present
 * scroll), with everything it holds (layout children, card content); the
 * content height grows to the child's bottom. 0 ok; -1 for null, a
 * non-container, a full container (32), a child already there or one that
 * holds the container. A child freed leaves it; a container freed leaves
 * its children where they are, no longer clipped. */
int kivo_scroll_add(kivo_widget_t* sc, kivo_widget_t* child);
/* Sets the content height (at least the container's height) and lowers the
 * scroll to fit; 0 ok, -1 for a non-container. */
int kivo_scroll_set_content_h(kivo_widget_t* sc, int h);
/* The content height; 0 for a non-container. */
int kivo_scroll_content_h(const kivo_widget_t* sc);
/* Scrolls to s, clamped to 0..kivo_scroll_max_scroll; moves the children and
 * queues the repaint. Nothing for a non-container. */
void kivo_scroll_set_scroll(kivo_widget_t* sc, int s);
/* The scroll offset (outside 0..max while bouncing); 0 for a non-container. */
int kivo_scroll_scroll(const kivo_widget_t* sc);
/* content height - height, at least 0; 0 for a non-container. */
int kivo_scroll_max_scroll(const kivo_widget_t* sc);

/* List view of count rows (negative: 0); a sel_mode outside 0..2 means none. */
kivo_widget_t* kivo_listview_create(int x, int y, int w, int h, int count, kivo_listview_row_fn row,
                                    void* user, int sel_mode);
/* As kivo_list_set_item_h, for a list view (default 56). */
int kivo_listview_set_item_h(kivo_widget_t* w, int h);
/* Changes the row count (negative: 0), dropping selections and lowering the scroll as needed. */
void kivo_listview_set_count(kivo_widget_t* w, int count);
/* Redraws every row at the next repaint: what the row callback describes
 * changed. Nothing for a non-list-view. */
void kivo_listview_refresh(kivo_widget_t* w);
/* The largest scroll offset; 0 for a non-list-view. */
int kivo_listview_max_scroll(const kivo_widget_t* w);
/* Sets the scroll offset clamped to 0..maximum; marks dirty when it changed. */
void kivo_listview_set_scroll(kivo_widget_t* w, int s);
/* Scrolls by delta, clamped. */
void kivo_listview_scroll_by(kivo_widget_t* w, int delta);
/* The scroll offset; 0 for a non-list-view. */
int kivo_listview_scroll(const kivo_widget_t* w);
/* Selects (single) or toggles (multi) a row; a negative index clears; no-op in mode none. */
void kivo_listview_set_sel(kivo_widget_t* w, int index);
/* Writes up to max selected indices in ascending order into out; their number (0 for null out). */
int kivo_listview_get_sel(const kivo_widget_t* w, int* out, int max);
/* Number of selected rows; 0 for a non-list-view. */
int kivo_listview_sel_count(const kivo_widget_t* w);
/* The enabled row under the point, or -1. */
int kivo_listview_hit(const kivo_widget_t* w, int px, int py);
/* 1 when the point hits a row's trailing element (right third), else 0. */
int kivo_listview_hit_op(const kivo_widget_t* w, int px, int py);
/* Sets the row tap callback (null clears). */
void kivo_listview_set_on_tap(kivo_widget_t* w, kivo_listview_tap_fn cb, void* user);
/* Applies the selection step to the row under the point and calls the tap callback; its index, or -1. */
int kivo_listview_tap_at(kivo_widget_t* w, int px, int py);

/* ---- Draw registry and z-ordered repaint ------------------------------------
 * Every widget and view registers itself here when created; applications may
 * add custom painters. Repaints draw the entries of the active activity (and
 * entered views) in ascending z, ties in registration order. Automatic z is
 * depth * 16 + rank (nesting depth 0..7, rank 0..15); an explicit z of 272 or
 * more is above everything automatic. At most 256 entries. UI thread only. */

/* A custom painter: called with the argument given at registration. */
typedef void (*kivo_draw_fn)(void* arg);

typedef struct kivo_draw_entry kivo_draw_entry_t;

/* One row of the registry. */
struct kivo_draw_entry {
  int32_t kind;          /* 0 widget, 1 custom painter, 2 view */
  kivo_widget_t* widget; /* kind 0: the widget */
  kivo_draw_fn draw_fn;  /* kind 1: the painter */
  void* arg;             /* kind 1: the painter's argument; kind 2: the view */
  int32_t x, y, w, h;    /* kind 1: the rectangle the painter covers */
  int32_t z;             /* current z */
  int32_t z_explicit;    /* 1: z was set explicitly and is never recomputed */
  int32_t id;            /* kind 1: the handle returned to the caller */
  int32_t seq;           /* registration number, unique and increasing */
  kivo_view_t* view;     /* kind 0: the view the widget was added to, or null */
};

/* Adds a widget entry with automatic z; null, already registered or a full
 * registry: ignored. */
void kivo_draw_widget_register(kivo_widget_t* w);
/* Removes the widget's entry; nothing when absent or null. */
void kivo_draw_widget_unregister(kivo_widget_t* w);
/* 1 when the widget has an entry, else 0 (also for null). */
int kivo_draw_widget_registered(const kivo_widget_t* w);
/* Records the view the widget was added to and recomputes an automatic z;
 * nothing for an unregistered widget. */
void kivo_draw_widget_set_view(kivo_widget_t* w, kivo_view_t* view);
/* z >= 0 on a registered widget: explicit z; otherwise ignored. */
void kivo_widget_set_z(kivo_widget_t* w, int z);
/* The widget's z (recomputed first when automatic); 0 for null or unregistered. */
int kivo_widget_z(kivo_widget_t* w);
/* Returns the widget to automatic z; nothing for null or unregistered. */
void kivo_widget_clear_z(kivo_widget_t* w);

/* Registers a painter covering (x, y, w, h) at explicit z max(z, 0); returns
 * its handle (>= 1), or 0 when fn is null, w <= 0, h <= 0 or the registry is full. */
int kivo_draw_custom_register(int z, int x, int y, int w, int h, kivo_draw_fn fn, void* arg);
/* Removes the painter with that handle; nothing for handles <= 0 or unknown. */
void kivo_draw_unregister(int handle);
/* Sets a painter's z: 0, or -1 when handle <= 0, z < 0 or the handle is unknown. */
int kivo_draw_set_z(int handle, int z);

/* Adds a view entry with automatic z; null, already registered or a full
 * registry: ignored. */
void kivo_draw_view_register(kivo_view_t* view);
/* Removes the view's entry; nothing when absent or null. */
void kivo_draw_view_unregister(kivo_view_t* view);
/* Non-zero when the view is entered; 0 for null. */
int kivo_draw_view_entered(const kivo_view_t* view);
/* z > 0: explicit z; z <= 0: automatic again. Nothing for unregistered views. */
void kivo_draw_view_set_z(kivo_view_t* view, int z);

/* Sets the page background used by repaints, for the life of the process. */
void kivo_ui_set_page_bg(uint32_t color);
/* The page background set, or the current palette's bg while none was set. */
uint32_t kivo_ui_page_bg(void);
/* Clears the rectangle to the page background, redraws every selected entry
 * overlapping it in z order and flushes it; nothing when w <= 0 or h <= 0. */
void kivo_ui_invalidate(int x, int y, int w, int h);
/* Clears the surface to the page background, draws every selected entry in z
 * order and flushes. */
void kivo_ui_paint_full(void);
/* Repaints now what widget setters queued: every setter that changes what a
 * widget shows queues its rectangle, and kivo_ui_run repaints the queue once
 * per pass, before it presents. The rectangles are merged where they meet,
 * then each repainted through kivo_ui_invalidate. A queued rectangle that an
 * invalidate or a full paint covered since is dropped, not repainted twice.
 * For programs without a loop; nothing when the queue is empty. */
void kivo_ui_update(void);

/* ---- Views and page stack ---------------------------------------------------
 * A view is a rectangle with a life cycle (create, enter, leave, destroy)
 * that owns widgets and child views and draws through the draw registry.
 * Pages are top-level views with ids 0..31; the page stack switches between
 * them in step with the activity stack. UI thread only. */

#define KIVO_VIEW_MAX_ID 32 /* ids 0..31 are entered in the id map */
#define KIVO_VIEW_MAX_CHILDREN 16
#define KIVO_VIEW_MAX_WIDGETS 32

#define KIVO_VIEW_STATE_CREATED 1 /* set at creation */
#define KIVO_VIEW_STATE_ENTERED 2 /* shown and active */

/* Callback table; every slot may be null. Copied by value at creation. */
struct kivo_view_cbs {
  void (*on_create)(kivo_view_t* view, void* user_data);
  void (*on_enter)(kivo_view_t* view, void* user_data);
  void (*on_leave)(kivo_view_t* view, void* user_data);
  void (*on_destroy)(kivo_view_t* view, void* user_data);
  void (*on_post_create)(kivo_view_t* view, void* user_data);
  void (*draw)(kivo_view_t* view, const kivo_palette_t* pal, void* user_data);
  void (*spare)(void); /* kept with the table, never called */
};

/* The view record; applications read and write x, y, w, h directly. */
struct kivo_view {
  int32_t type; /* 1 when created with type 1, else 0 */
  int32_t id;   /* 0..31 are reachable through the id map */
  int32_t x, y; /* relative to the parent (screen for top level) */
  int32_t w, h;
  kivo_view_t* parent; /* null for a top-level view */
  kivo_view_t* children[KIVO_VIEW_MAX_CHILDREN];
  int32_t nchildren;
  kivo_widget_t* widgets[KIVO_VIEW_MAX_WIDGETS];
  int32_t nwidgets;
  int32_t z;     /* 0 = automatic */
  int32_t state; /* KIVO_VIEW_STATE_* bits */
  kivo_view_cbs_t cbs;
  void* user_data; /* passed back to every callback */
};

/* Creates, maps (ids 0..31) and registers a view, then calls on_create and
 * on_post_create; cbs may be null. Null when out of memory. */
kivo_view_t* kivo_view_create(int id, int type, const kivo_view_cbs_t* cbs, void* user_data);
/* Leaves (if entered), calls on_destroy, unmaps, unregisters, frees its
 * widgets and child views and the record. Null: no-op. */
void kivo_view_free(kivo_view_t* view);
/* Appends child and sets its parent. -1 when either is null, they are the
 * same, the child is listed, has another parent or is an ancestor of parent,
 * or 16 children exist; else 0. */
int kivo_view_add_child(kivo_view_t* parent, kivo_view_t* child);
/* Appends a widget the view then owns and attaches it in the registry. -1
 * when either is null, it is already listed or 32 widgets exist; else 0. */
int kivo_view_add_widget(kivo_view_t* view, kivo_widget_t* widget);
/* Sets the view's z (negative becomes 0 = automatic). Null: no-op. */
void kivo_view_set_z(kivo_view_t* view, int z);
/* The stored z; 0 for null. */
int kivo_view_z(const kivo_view_t* view);
/* x (y) plus that of every ancestor; 0 for null. */
int kivo_view_screen_x(const kivo_view_t* view);
int kivo_view_screen_y(const kivo_view_t* view);
/* The parent; null for null or a top-level view. */
kivo_view_t* kivo_view_parent(const kivo_view_t* view);
/* The state bits; 0 for null. */
int kivo_view_get_state(const kivo_view_t* view);
/* Leaves the page shown, pushes id on the activity stack and enters the page
 * mapped to id (an unmapped id keeps the old page as the page shown). */
void kivo_view_page_push(int id);
/* Leaves the page shown, pops the activity stack and enters the page of the
 * now active activity (none when unmapped). */
void kivo_view_page_pop(void);
/* As kivo_view_page_push without touching the activity stack. */
void kivo_view_page_replace(int id);

/* Animated page changes, stepped by the loops over about a quarter second:
 * SLIDE moves the new page in from the right on a push (from the left on a
 * pop) with the old one ahead of it, FADE blends one into the other. The
 * first frame presented is the old page, the last a full paint of the new
 * one; a change started while one runs ends the running one at once. Two
 * frames of memory are taken for the change's length. */
#define KIVO_TRANSITION_SLIDE 1
#define KIVO_TRANSITION_FADE 2
/* kivo_view_page_push(v->id), animated. An unknown transition, no surface or
 * no memory: the plain push and a full paint. Null or an id outside 0..31:
 * no-op. */
void kivo_view_page_push_anim(kivo_view_t* v, int transition);
/* kivo_view_page_pop(), animated as kivo_view_page_push_anim. */
void kivo_view_page_pop_anim(int transition);
/* 1 while an animated page change or a back drag runs, else 0. */
int kivo_view_transition_running(void);
/* on != 0: a drag from the left edge, while the activity stack holds a page
 * under the one shown, pops the page and slides it with the finger over the
 * page under it (as KIVO_TRANSITION_SLIDE draws a pop). Let go a third of
 * the width or more across, the slide goes on and the pop stays; else it
 * slides back and the page is pushed again. on_swipe_progress is still
 * called, but the touch's end is not given to on_swipe or on_tap. 0 (the
 * default): edge drags only report their progress. */
void kivo_view_set_back_drag(int on);
/* Reserved: does nothing, returns 0. */
int kivo_view_sub_push(kivo_view_t* parent, kivo_view_t* sub);
/* Reserved: does nothing, returns null. */
kivo_view_t* kivo_view_sub_pop(kivo_view_t* parent);

/* ---- Touch input and event queue --------------------------------------------
 * A reader thread takes keys from every evdev node in /dev/input and follows
 * one touch pointer on the touch screen among them (KIVO_TOUCH_DEVICE, else
 * the first; nodes that come later are picked up), maps it to screen pixels
 * from the panel's ranges, orientation and calibration, classifies each
 * touch when the finger lifts and
 * queues high-level events in a bounded queue (127 waiting at most; a full
 * queue drops the newest). The run loop and the modal loops pop the queue on
 * the UI thread; any thread may inject. */

/* Event kinds (kivo_input_event_t.type) and their arguments a, b. */
#define KIVO_EV_KEY 1        /* evdev key code, 1 pressed / 0 released */
#define KIVO_EV_TAP 2        /* x, y at release */
#define KIVO_EV_SWIPE 3      /* KIVO_SWIPE_* direction, distance in px */
#define KIVO_EV_EDGE_DRAG 4  /* origin x (0..23), current x */
#define KIVO_EV_NOTIF_PULL 5 /* origin y, vertical distance in px */
#define KIVO_EV_TOUCH_DOWN 6 /* x, y of the touch's origin */
#define KIVO_EV_TOUCH_MOVE 7 /* x, y of the new position */
#define KIVO_EV_LONG_PRESS 8 /* x, y where the finger is held */

/* Swipe directions (a of KIVO_EV_SWIPE). There is no left swipe: a move to
 * the left is a tap. KIVO_SWIPE_BACK (right from the left edge) means back. */
#define KIVO_SWIPE_BACK 0
#define KIVO_SWIPE_RIGHT 1
#define KIVO_SWIPE_UP 2
#define KIVO_SWIPE_DOWN 3

/* One queued event, copied by value. */
struct kivo_input_event {
  uint8_t type; /* KIVO_EV_* */
  int32_t a;
  int32_t b;
};

/* Starts the reader thread on the first call, reading the touch settings
 * (KIVO_TOUCH_*, the settings keys touch.*, the calibration file) for the
 * surface's size at that moment; later calls (and a failed thread creation)
 * do nothing. */
void kivo_input_start(void);
/* Copies the oldest event into *ev and returns 1; 0 when ev is null or the
 * queue is empty. */
int kivo_input_pop(kivo_input_event_t* ev);
/* Discards every pending event. */
void kivo_input_drain(void);
/* Queues (type, a, b) as the reader would (type kept as its low 8 bits);
 * a touch move or edge-drag step replaces one of its kind that waits last in
 * the queue; dropped when the queue is full. Any thread. */
void kivo_input_inject(int type, int a, int b);
/* Waits until an event is queued or timeout_ms pass (<= 0: no wait); 1 when
 * an event is waiting, else 0. */
int kivo_input_wait(int timeout_ms);

/* Live touch state: 1 while the finger is down. */
int kivo_input_touch_down(void);
/* Latest x / y of the pointer; -1 when unknown. */
int kivo_input_touch_x(void);
int kivo_input_touch_y(void);
/* Milliseconds since the press, saturated at 0xFFFFFFFF; 0 when up. */
uint32_t kivo_input_touch_hold_ms(void);
/* Synthetic touch: pressed != 0 puts the finger down at (x, y) as if pressed
 * held_ms ago (origin known, nothing queued); pressed == 0 clears the state. */
void kivo_input_touch_set(int pressed, int x, int y, uint32_t held_ms);
/* Synthetic move to (x, y) without queuing; no-op unless down with an origin. */
void kivo_input_touch_move(int x, int y);
/* Lifts the finger and classifies the touch as the reader would; no-op when up. */
void kivo_input_touch_release(void);

/* Sets (or with null removes) the function called for a long press. */
void kivo_ui_set_long_press_cb(void (*cb)(int x, int y));
/* Sets the long-press time in ms; a value <= 0 sets the default 500. */
void kivo_ui_set_long_press_ms(int ms);
/* The long-press time in ms. */
int kivo_ui_long_press_ms(void);
/* Queues KIVO_EV_LONG_PRESS (once per touch) when a callback is set or a
 * widget has a long-press handler, and the finger has been held long enough
 * within 12 px of its origin; 1 when it did. */
int kivo_input_long_press_poll(void);
/* 1 when 0 <= y < hot_zone (a downward swipe from there pulls notifications). */
int kivo_ui_input_is_notif_pull(int y, int hot_zone);

/* ---- Run loop and application callbacks -------------------------------------
 * kivo_ui_run is the application's main loop on the UI thread: it delivers
 * queued events to the callbacks below, ticks the application at most every
 * 16 ms, refreshes the status bar once a second and redraws an open keyboard.
 * It returns when an exit is requested. */

/* The application's callbacks; any of them may be null. */
struct kivo_ui_callbacks {
  void (*on_key)(int code, int value);               /* KIVO_EV_KEY */
  void (*on_tap)(int x, int y);                      /* a tap nobody else took */
  void (*on_swipe)(int dir, int dist, int reserved); /* KIVO_SWIPE_*, px, 0 */
  void (*on_tick)(void);                             /* at most every 16 ms */
  void (*on_swipe_progress)(int origin_x, int dx);   /* left-edge drag, dx > 0 */
  void (*on_touch_down)(int x, int y);
  void (*on_touch_move)(int x, int y);
};

/* Installs cbs (null keeps the earlier table, or none) and runs the loop
 * until kivo_ui_request_exit; events other than keys are dropped during the
 * first 500 ms. */
void kivo_ui_run(const kivo_ui_callbacks_t* cbs);
/* Ends the running loop; safe from a signal handler and from any thread. An
 * exit requested before kivo_ui_run starts has no effect. */
void kivo_ui_request_exit(void);
/* 1 once an exit was requested, until the next kivo_ui_run starts. Dialogs,
 * sheets and the blocking keyboard end with their cancel result while it is 1. */
int kivo_ui_exit_requested(void);
/* Runs on_tick when a table with one is installed and more than 15 ms passed
 * since the last tick; for loops that run instead of kivo_ui_run. */
void kivo_ui_feed_tick(void);
/* One idle step for a loop of one's own: steps the running animations,
 * presents a pending frame that is due, then waits until an event is queued,
 * the next pending frame or animation step is due, or max_ms pass. */
void kivo_ui_idle(int max_ms);
/* Writes "1" to /tmp/kivo_app_activity at most every 500 ms, on the device
 * only; failures are ignored. */
void kivo_ui_activity_ping(void);

/* ---- Animations -------------------------------------------------------------
 * A value eased from `from` to `to` over duration_ms, handed to step(value,
 * user) once per presented frame by kivo_ui_run and by every nested loop
 * (dialogs, sheets, the keyboard, kivo_ui_idle); the last step is exactly
 * `to`. Up to 64 run at once from a fixed pool; with none running the loops
 * wait exactly as without them. UI thread only. */

#define KIVO_EASE_LINEAR 0
#define KIVO_EASE_OUT 1       /* fast start, slowing to the end */
#define KIVO_EASE_IN_OUT 2    /* slow start and end */
#define KIVO_EASE_OVERSHOOT 3 /* passes `to` by about a tenth, then settles on it */

typedef struct kivo_anim kivo_anim_t;

/* Starts an animation; its first step comes with the next frame. A duration
 * <= 0 steps once, to `to`; an unknown easing is linear. Null for a null
 * step or when 64 are running. */
kivo_anim_t* kivo_anim_start(int from, int to, int duration_ms, int easing,
                             void (*step)(int value, void* user), void* user);
/* Stops it; its step is never called again. Null, or one that already ended
 * or was cancelled: no-op (a stale handle never reaches a newer animation). */
void kivo_anim_cancel(kivo_anim_t* a);
/* 1 while it runs (its last step not yet made), else 0; null: 0. */
int kivo_anim_running(const kivo_anim_t* a);

/* ---- Activity stack ---------------------------------------------------------
 * The top id is the active activity: widgets record it as their owner, and
 * only the active activity's widgets are drawn and hit. Holds 32 ids; it
 * outlives kivo_ui_init/kivo_ui_shutdown. UI thread only. */

/* Pushes id on top; dropped silently when 32 ids are held. */
void kivo_ui_activity_push(int id);
/* Drops the top id; no-op on an empty stack. */
void kivo_ui_activity_pop(void);
/* The top id, 0 when the stack is empty. */
int kivo_ui_activity_active(void);

/* ---- Modal UI: on-screen keyboard, dialogs and bottom sheets ----------------
 * Each runs a nested loop on the UI thread that pops the shared input queue
 * until the user answers, and puts back the pixels it covered when it ends.
 * The keyboard also has a non-blocking form driven by kivo_ui_run. UI thread
 * only; none of them is re-entrant. */

#define KIVO_TEXT_INPUT_MAX 256 /* size of every text buffer of the keyboard */
#define KIVO_KB_LETTERS 0       /* kb_mode: letter layout */
#define KIVO_KB_SYMBOLS 1       /* kb_mode: digits and symbols (any other value) */
#define KIVO_KB_PINYIN 2        /* kb_mode: letter layout typing pinyin (letters when no engine) */
#define KIVO_IME_TOP 420        /* first screen row the keyboard covers */

/* A request for the keyboard; copied whole when an entry opens. */
struct kivo_text_input {
  int kb_mode;                    /* KIVO_KB_LETTERS, KIVO_KB_PINYIN, else symbols */
  char text[KIVO_TEXT_INPUT_MAX]; /* initial text; the final text on commit */
  int max_len;                    /* max_len - 1 characters; <= 0 means 255; above 256 acts as 256 */
  void (*on_change)(const char* text, void* user); /* after every edit; may be null */
  void* user;                                      /* passed to on_change */
};

/* Blocking keyboard: runs until OK (1, req->text then holds the text) or
 * cancel (0, req->text unchanged). Null: returns 0 at once. */
int kivo_ui_text_input(kivo_text_input_t* req);
/* Opens an entry without drawing; kivo_ui_run then draws it and feeds it
 * taps, and the caller ends it with kivo_ime_close. Null: no-op. Opening
 * over an open entry replaces it without restoring its pixels. */
void kivo_ui_text_input_async(kivo_text_input_t* req);
/* 1 while an entry is open and not finished, else 0. */
int kivo_ime_active(void);
/* Draws the keyboard into the back buffer when an entry is open (finished or
 * not); the caller flushes. No entry: no-op. */
void kivo_ime_draw(void);
/* Offers a tap to the keyboard: 0 when no unfinished entry is open (not
 * consumed), else 1 (a tap above row 420 cancels, a key is applied). */
int kivo_ime_handle_tap(int x, int y);
/* Offers an evdev key record (code, value 1 pressed / 0 released) to the
 * keyboard: 0 when no unfinished entry is open, else 1 (letters, digits,
 * space, backspace, enter as OK and escape as cancel are applied; in pinyin
 * mode digits 1..9 choose the shown candidates). */
int kivo_ime_handle_key(int code, int value);
/* The text being edited, UTF-8 (empty when no entry was ever opened). */
const char* kivo_ime_text(void);
/* Closes the open entry, copying the text into the request when commit is
 * non-zero, and restores the covered pixels. No entry: no-op. */
void kivo_ime_close(int commit);

#define KIVO_MODAL_MAX_ITEMS 32 /* rows of a dialog or sheet */
#define KIVO_MODAL_TITLE_LEN 96
#define KIVO_MODAL_ITEM_LEN 64
#define KIVO_MODAL_BTN_LEN 32 /* a dialog's button label, NUL included */

#define KIVO_DIALOG_CONFIRM 0 /* message lines with CANCEL and OK */
#define KIVO_DIALOG_LIST 1    /* single choice */
#define KIVO_DIALOG_INPUT 2   /* text through the keyboard */

/* A dialog; any kind other than LIST and INPUT behaves as CONFIRM. */
struct kivo_dialog {
  int kind;
  char title[KIVO_MODAL_TITLE_LEN];
  char items[KIVO_MODAL_MAX_ITEMS][KIVO_MODAL_ITEM_LEN]; /* rows or message lines */
  int count;                                             /* 0..32 */
  int selected;                                          /* highlighted row of a list; -1 none */
  int result;                                            /* outcome of the last show */
  int closed;                                            /* ends the running show */
  kivo_text_input_t ime;                                 /* request of an input dialog */
  int has_ime;                                           /* 1 when the caller attached a record */
  kivo_text_input_t* ime_src;                            /* the caller's record; receives the text */
  int dismissed;                                         /* 1 when the last show had no answer */
  char cancel_label[KIVO_MODAL_BTN_LEN];                 /* "" = "CANCEL" */
  char ok_label[KIVO_MODAL_BTN_LEN];                     /* "" = "OK" */
};

/* A zeroed dialog of the kind with the title (null allowed), selected -1.
 * Null when out of memory. */
kivo_dialog_t* kivo_dialog_create(int kind, const char* title);
/* Replaces the items by the non-null texts among the first n (at most 32),
 * each cut to 63 characters, and sets selected unchecked. Null d: no-op. */
void kivo_dialog_set_items(kivo_dialog_t* d, const char* const* items, int n, int selected);
/* Attaches the caller's text record to an input dialog (copied; the text
 * comes back into req). Null d or req: no-op. */
void kivo_dialog_set_ime(kivo_dialog_t* d, kivo_text_input_t* req);
/* Shows the dialog and blocks until it is answered or dismissed, then puts
 * the screen back. Null: no-op. */
void kivo_dialog_show(kivo_dialog_t* d);
/* The result of the last show; 0 for null. */
int kivo_dialog_result(const kivo_dialog_t* d);
/* Shows a confirm dialog: 1 for OK, else 0. 0 without showing for null or
 * a dialog of another kind. */
int kivo_dialog_confirm(kivo_dialog_t* d);
/* Makes a running show return at its next check (result unchanged). Null: no-op. */
void kivo_dialog_close(kivo_dialog_t* d);
/* 1 when the last show ended without an answer: a tap outside the card, a
 * back swipe, an exit request or kivo_dialog_close (CANCEL is an answer).
 * 0 otherwise, before any show and for null. */
int kivo_dialog_dismissed(const kivo_dialog_t* d);
/* Sets the labels of the CANCEL and OK buttons, each cut to 31 bytes; a null
 * label keeps the one in place. Null d: no-op. */
void kivo_dialog_set_buttons(kivo_dialog_t* d, const char* cancel, const char* ok);
/* Releases the record. Null: no-op. */
void kivo_dialog_free(kivo_dialog_t* d);

/* A bottom sheet: a panel of rows rising from the bottom edge. */
struct kivo_sheet {
  char title[KIVO_MODAL_TITLE_LEN];
  char items[KIVO_MODAL_MAX_ITEMS][KIVO_MODAL_ITEM_LEN];
  int count;     /* 0..32 */
  int height;    /* requested panel height; 0 = automatic */
  int result;    /* chosen row, -1 when dismissed */
  int done;      /* ends the open */
  int dismissed; /* 1 when the last open chose no row */
};

/* A zeroed sheet with the title (null allowed) and requested height
 * (negative becomes 0). Null when out of memory. */
kivo_sheet_t* kivo_sheet_create(const char* title, int height);
/* Adds a row (null text: empty row); its index, or -1 for null s or when
 * 32 rows exist. */
int kivo_sheet_add_item(kivo_sheet_t* s, const char* text);
/* Shows the sheet and blocks: the chosen row, -1 when dismissed or s is null. */
int kivo_sheet_open(kivo_sheet_t* s);
/* 1 when the last open ended without a chosen row (a tap above the panel,
 * a back swipe, an exit request); 0 otherwise, before any open and for null. */
int kivo_sheet_dismissed(const kivo_sheet_t* s);
/* Releases the record. Null: no-op. */
void kivo_sheet_free(kivo_sheet_t* s);

/* ---- Status bar and system information --------------------------------------
 * The top 28 rows belong to the status bar. In application mode (the default)
 * this process never paints them and only writes the wanted bar mode to
 * /tmp/kivoapp_sbar for the system shell; in system mode it paints the bar
 * itself. Battery, Wi-Fi and Bluetooth come from sysfs, volume and
 * brightness from /usr/data/kivo/settings.conf. UI thread only. */

/* System information: nine 32-bit fields in this order. */
struct kivo_sys_info {
  int32_t battery_pct;    /* 0..100, -1 without a reading */
  int32_t charging;       /* 1 when charging or full */
  int32_t wifi_on;        /* 1 when the interface is up */
  int32_t wifi_connected; /* 1 when associated */
  int32_t wifi_rssi;      /* dBm, -1000 without a reading */
  int32_t bt_present;     /* 1 when an adapter exists */
  int32_t bt_powered;     /* 1 when the adapter is up */
  int32_t volume;         /* percent 0..100 */
  int32_t brightness;     /* percent 0..100 */
};

/* Resets the record and the bar state, then refreshes; returns 0. */
int kivo_ui_sys_init(void);
/* Re-reads every field from its source (Bluetooth at most every 30 s). */
void kivo_ui_sys_refresh(void);
/* The current system information (read-only for callers); never null. */
const kivo_sys_info_t* kivo_ui_sys_get(void);
/* Takes the fields of info (brightness clamped to 0..100); null: no-op. */
void kivo_ui_sys_feed(const kivo_sys_info_t* info);
/* System mode (non-zero): this process paints the status bar itself. */
void kivo_ui_sys_set_system_mode(int on);
/* 1 in system mode, else 0. */
int kivo_ui_sys_render_enabled(void);
/* The pull-down action from the status bar (logs only). */
void kivo_ui_sys_notif_pull(void);

/* Stores whether a status bar is wanted (non-zero on); writes the mode file. */
void kivo_ui_set_statusbar(int on);
/* Stores fullscreen (non-zero on); writes the mode file. */
void kivo_ui_set_fullscreen(int on);
/* 1 when the bar is wanted and fullscreen is off. */
int kivo_ui_statusbar_visible(void);
/* 1 when the bar is wanted and either collapsed or not fullscreen. */
int kivo_ui_sys_statusbar_active(void);
/* Top of the usable area: 0 when the bar is inactive, 4 collapsed, else 28. */
int kivo_ui_statusbar_height(void);
/* Same as kivo_ui_statusbar_height. */
int kivo_ui_sys_statusbar_height(void);
/* The repaint flag, cleared by the call. */
int kivo_ui_sys_statusbar_force(void);
/* Writes the one-byte mode file ('1' collapsed, '2' fullscreen, '0');
 * nothing in system mode, failures ignored. */
void kivo_ui_sbar_write_mode(void);
/* Paints the bar shifted up by off rows (clamped to 0..28); only in system
 * mode with an active bar. */
void kivo_ui_sys_statusbar_render_off(int off);
/* kivo_ui_sys_statusbar_render_off(0). */
void kivo_ui_sys_statusbar_render(void);

/* The integer value of key in a settings-format file (kivo_parse_int, held
 * at the int range); def when path or key is null, the file cannot be opened
 * or the key is absent (an empty or non-numeric value gives 0). */
int kivo_ui_vol_read(const char* path, const char* key, int def);
/* vol clamped to 0..100, capped at max (negative max taken as 0). */
int kivo_ui_vol_clamp(int vol, int max);

/* ---- Status-bar collapse and edge-swipe hint --------------------------------
 * Collapsed, the bar shrinks to a 4-row strip; the change can slide over a
 * set time. The hint is a 5-px bar under the status bar showing how far a
 * back drag from the left edge has come. */

/* Requests collapse (non-zero) or expansion (0); the same state: no-op. */
void kivo_ui_statusbar_set_collapsed(int collapsed);
/* 1 when collapse is requested. */
int kivo_ui_statusbar_collapsed(void);
/* Current collapse offset in rows, 0..28. */
int kivo_ui_statusbar_collapse_offset(void);
/* 1 while the offset is moving toward its target. */
int kivo_ui_statusbar_animating(void);
/* Animation time in ms (negative taken as 0: the offset jumps). */
void kivo_ui_statusbar_animate(int ms);
/* Height of the top band where a downward swipe is a notification pull:
 * 28 while the bar is active, else 4. */
int kivo_ui_statusbar_hotzone(void);
/* x > 0: shows the hint from column 0 up to x (cut to the width); x <= 0
 * removes it, restoring the pixels under it. Nothing before kivo_ui_init. */
void kivo_ui_swipe_hint(int x);

/* ---- Numbers in text ----------------------------------------------------- */

/* The decimal integer s starts with, read as atoi reads it (leading white
 * space, an optional sign, then digits up to the first other byte), but held
 * at INT_MIN or INT_MAX when it is out of range; def when s is null or has
 * no digit there. */
int kivo_parse_int(const char* s, int def);

/* ---- Logging ----------------------------------------------------------------
 * One printf-style call for the SDK and applications. Lines go to
 * `$KIVO_LOG_DIR/apps/$KIVO_LOG_APP/logs/<start stamp>_<pid>[_N].log` (rotated
 * at 2 MiB, older files pruned to 50 MiB), or to standard error when no log
 * directory is set or the file cannot be opened. Thread-safe; initialises
 * itself on first use (the environment is read once). */

#define KIVO_LOG_DEBUG 0
#define KIVO_LOG_INFO 1
#define KIVO_LOG_WARN 2
#define KIVO_LOG_ERROR 3

/* Records one message when level (as unsigned) is at or above the threshold;
 * a level outside 0..3 is named "ERROR". Messages are cut to 1023 bytes, with
 * control characters written as `\n`, `\r`, `\t` or `\xHH` escapes, so one call is
 * always one line; a null fmt records nothing. A KIVO_LOG_APP holding '/',
 * ".." or a control character is ignored ("app" is used). Below
 * KIVO_LOG_DIR no link is followed, the logs directory must be the user's own
 * and writable by no one else, and only a regular file of the user is
 * written; otherwise (or with a KIVO_LOG_DIR of PATH_MAX bytes or more) lines
 * go to standard error after one line saying why. Pruning removes only files
 * named as above and leaves out those a writer holds locked (each writer
 * locks its open file). Never raises SIGPIPE. */
void kivo_log(int level, const char* fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
/* Sets the threshold; any value is accepted. */
void kivo_log_set_level(int level);
/* The current threshold. */
int kivo_log_get_level(void);

/* ---- Config store -----------------------------------------------------------
 * Per-application key/value settings, one file "<dir>/<key>.cfg" per key
 * holding the raw value (at most 4096 bytes). The directory is KIVO_DATA_DIR,
 * else "/tmp/kivocfg_<pid>". Keys keep A-Z a-z 0-9 '-' '.' '_' (any other
 * byte becomes '_') and their first 64 characters. Any thread may call.
 * Results: 0 ok, -1 bad argument or key, -2 no value, -5 file cannot be
 * opened or written, -6 no usable directory or path too long. */

/* The data directory, created on first use; null when it cannot be made
 * or KIVO_DATA_DIR is PATH_MAX bytes or longer (logged). "/tmp/kivocfg_<pid>"
 * is created 0700 and used only while it is a real directory of this user
 * that no one else may write: otherwise (a link or another's directory
 * planted there) set gives -5 and get -2. KIVO_DATA_DIR (links followed) is
 * held to the same ownership and mode, and the first refusal is logged. Only
 * regular files are values; a link or FIFO as a key file reads as no value. */
const char* kivo_config_dir(void);
/* Stores value under key (null value: empty), replacing the old one whole.
 * 0, -1 (null/empty key), -5, -6. */
int kivo_config_set(const char* key, const char* value);
/* Copies at most size - 1 bytes of the value into buf and terminates it.
 * Null buf or size <= 0: -1, nothing written; else buf starts empty and the
 * result is 0, -1 (bad key), -2 (no value) or -6. */
int kivo_config_get(const char* key, char* buf, int size);
/* The value as a decimal integer (kivo_parse_int, held at the int range);
 * def when nothing is stored, the key is bad or the text starts with no
 * digits. */
int kivo_config_int(const char* key, int def);
/* 1 for exactly "1" "true" "yes" "on", 0 for "0" "false" "no" "off"
 * (case-sensitive, untrimmed); def for anything else or no value. */
int kivo_config_bool(const char* key, int def);
/* Deletes the key's value; bad keys and missing values are ignored. */
void kivo_config_remove(const char* key);

/* ---- Notifications ----------------------------------------------------------
 * Local registry of this process's notifications (16 slots, at most 4
 * categories, at most 4 live per category with the oldest replaced, one media
 * notification), each forwarded to the launcher over its socket. Without a
 * launcher the registry still works ("degraded": nothing is shown). Any
 * thread may call. */

/* Categories and urgencies, as carried in kivo_notify_t. */
enum {
  KIVO_NOTIFY_GENERAL = 0,
  KIVO_NOTIFY_MESSAGE = 1,
  KIVO_NOTIFY_EMAIL = 2,
  KIVO_NOTIFY_EVENT = 3,
  KIVO_NOTIFY_PROGRESS = 4,
  KIVO_NOTIFY_MEDIA = 5
};
enum { KIVO_URGENCY_LOW = 0, KIVO_URGENCY_NORMAL = 1, KIVO_URGENCY_HIGH = 2, KIVO_URGENCY_CRITICAL = 3 };

/* A notification request, filled by the application. */
struct kivo_notify {
  int category;       /* 0..5 as above */
  int urgency;        /* 0..3; any other value counts as 1 */
  const char* title;  /* required */
  const char* body;   /* may be null */
  const char* extra;  /* may be null; passed to the launcher unchanged */
  int timeout_ms;     /* > 0: expires after that many ms; <= 0 never;
                         exactly -1 also marks it persistent */
  const char* target; /* may be null; activity opened when tapped */
  int progress;       /* -1 none, else 0..100 (clamped) */
};

/* Declares a category: 0 when newly declared, -1 outside 0..5, already
 * declared, or 4 declared. */
int kivo_notify_register_type(int category);
/* Posts n: the local id (non-zero), also when no launcher shows it; 0 when n
 * is null, the category is bad or a fifth one, the title is null or no slot
 * is free. */
uint32_t kivo_notify_send(const kivo_notify_t* n);
/* Removes an active notification and tells the launcher: 1 when it existed,
 * else 0 (id 0: 0). */
int kivo_notify_cancel(uint32_t id);
/* Records percent (below 0: -1, above 100: 100) and tells the launcher: 1
 * when the notification is active, else 0 (id 0: 0). */
int kivo_notify_update_progress(uint32_t id, int percent);
/* Active notifications. */
int kivo_notify_active_count(void);
/* Active notifications of one category (0 for a bad category). */
int kivo_notify_count_in_type(int category);
/* 1 when any notification is active, else 0. */
int kivo_notify_has_active(void);
/* "general" "message" "email" "event" "progress" "media"; "general" for
 * any other value. */
const char* kivo_notify_category_str(int category);
/* "low" "normal" "high" "critical"; "normal" for any other value. */
const char* kivo_notify_urgency_str(int urgency);

/* ---- Launcher socket client -------------------------------------------------
 * One connection per request to KIVO_IPC_SOCK (else
 * "/usr/data/kivo_ipc.sock"); each exchange, connect included, takes at most
 * 500 ms in all. Never call with a lock held. */

/* The application id sent with every notification: KIVO_LOG_APP (31
 * characters) or "app". */
const char* kivo_notify_ipc_app_id(void);
/* Asks the launcher to show n, replacing its notification `replaces` (0
 * none): the launcher's id, 0 on any failure or a null n. */
unsigned kivo_notify_ipc_send(const kivo_notify_t* n, int replaces);
/* Asks the launcher to remove notification nid; nid 0: nothing sent. */
void kivo_notify_ipc_dismiss(int nid);
/* Sends a progress update (clamped to -1..100) for nid; nid 0: nothing sent. */
void kivo_notify_ipc_update_progress(int nid, int percent);

/* ---- Images -----------------------------------------------------------------
 * PNG, JPEG and BMP decoded to 8-bit RGBA, drawn on the back buffer at
 * natural size, stretched (nearest neighbour), with a global alpha, or as a
 * centred square. Loading may run on any thread; drawing is UI-thread only
 * and does nothing before kivo_ui_init. */

/* A decoded image, owned by the caller until kivo_img_free. */
struct kivo_img {
  int w, h;        /* > 0 */
  uint8_t* pixels; /* w x h pixels, top row first, bytes R, G, B, A */
};

/* Decodes len bytes: null when data is null, len <= 0 or decoding fails. */
kivo_img_t* kivo_img_load_mem(const void* data, int len);
/* Decodes a file: null for a null path, an unreadable or undecodable file. */
kivo_img_t* kivo_img_load_file(const char* path);
/* Both loaders refuse (null), before decoding any pixel, an image whose
 * header declares more pixels (width x height) than the budget, or data too
 * short for the size it declares. The budget defaults to 16,777,216 pixels
 * (4096 x 4096), or to the environment variable KIVO_IMG_MAX_PIXELS when it
 * holds a positive integer (read at the first load). */
/* Sets the pixel budget for every thread; pixels <= 0 puts the default back. */
void kivo_img_set_max_pixels(int64_t pixels);
/* The pixel budget in force. */
int64_t kivo_img_max_pixels(void);
/* Releases the image; null: no-op. */
void kivo_img_free(kivo_img_t* img);
/* The width, 0 for null. */
int kivo_img_w(const kivo_img_t* img);
/* The height, 0 for null. */
int kivo_img_h(const kivo_img_t* img);

/* Draws img at natural size with its top-left at (x, y); null: nothing. */
void kivo_ui_img(int x, int y, kivo_img_t* img);
/* Draws img stretched to w x h; null img or w, h <= 0: nothing. */
void kivo_ui_img_scaled(int x, int y, int w, int h, kivo_img_t* img);
/* Like kivo_ui_img_scaled with a global alpha 0..255 (<= 0: nothing). */
void kivo_ui_img_alpha(int x, int y, int w, int h, kivo_img_t* img, int alpha);
/* Fills a size x size square with img scaled uniformly to cover it, centred
 * and cropped; null img or size <= 0: nothing. */
void kivo_ui_img_cover(int x, int y, int size, kivo_img_t* img);

/* ---- Supplied by the executable ---------------------------------------------
 * The SDK calls these but does not define them: the device links its font
 * engine (libkivo_font, which hello links on a host too) and system overlay;
 * the probe and most tests link stand-ins whose font loads fail (so the
 * built-in font is used) and whose overlay draws nothing. */

/* One character class of the multi-font configuration: an image and its
 * index file, either may be null (class not configured). */
struct kivo_font_class {
  const char* png;
  const char* idx;
};

/* Tells the engine the surface geometry (pitch in bytes) before any load. */
void kivo_font_set_fb(int width, int height, int pitch);
/* Limits drawn text to the half-open box [x0, x1) x [y0, y1) of the surface
 * (set_fb resets it to the whole surface); an empty box draws nothing. */
void kivo_font_set_clip(int x0, int y0, int x1, int y1);
/* Loads a font from an image and index pair; 0 when loaded. */
int kivo_font_load(const char* png, const char* idx);
/* Reloads the font pair for tier 0..2; 0 when reloaded. */
int kivo_font_reload_tier(int tier, const char* png, const char* idx);
/* Releases the loaded font. */
void kivo_font_unload(void);
/* Draws text into the 16 bpp back buffer at top-left (x, y); unclipped. */
void kivo_font_drawtext(uint8_t* fb, int x, int y, const char* text, uint16_t color565, int size);
/* The same into a 32 bpp back buffer (words red << 24 | green << 16 |
 * blue << 8 | 0xFF), colour 0xRRGGBB. */
void kivo_font_drawtext32(uint8_t* fb, int x, int y, const char* text, uint32_t rgb, int size);
/* kivo_font_drawtext returning what kivo_font_width_text(text, size) returns
 * (0 for null text) and setting *line_h (line_h may be null) to
 * kivo_font_line_height(size): one call where drawing needs all three. */
int kivo_font_drawtext_w(uint8_t* fb, int x, int y, const char* text, uint16_t color565, int size,
                         int* line_h);
/* The same as kivo_font_drawtext_w through kivo_font_drawtext32. */
int kivo_font_drawtext32_w(uint8_t* fb, int x, int y, const char* text, uint32_t rgb, int size,
                           int* line_h);
/* Makes path (TrueType/OpenType/TTC, or an atlas .idx beside its .png) the
 * main font (cls -1) or a class's font (0..5). 0 when in use; -1 with
 * *reason (may be null) set to a static text, the fonts in use unchanged. */
int kivo_font_open(int cls, const char* path, const char** reason);
/* Adds a TrueType face tried after every other font; 0 or -1 as kivo_font_open. */
int kivo_font_add_fallback(const char* path, const char** reason);
/* Sets the bound in bytes of the rendered-glyph cache; returns the old one. */
size_t kivo_font_cache_limit(size_t bytes);
/* Width in pixels of text at size. */
int kivo_font_width_text(const char* text, int size);
/* Height in pixels of one line at size. */
int kivo_font_line_height(int size);
/* Configures per-class fonts (six classes, may be ignored when enabled is 0);
 * 0 when configured, then *capped != 0 reports more distinct fonts than the
 * engine keeps and *count the number it reports. */
int kivo_font_config_multifont(int enabled, const char* png, const char* idx,
                               const kivo_font_class_t* classes, int* count, int* capped);

/* Global overlay: drawn into every presented frame before the status bar. */
void kivo_ui_global_render(void);
/* Offered every tap before the application; non-zero when the overlay took it. */
int kivo_ui_global_hit(int x, int y);

#ifdef __cplusplus
}
#endif

#endif /* KIVO_UI_H */
