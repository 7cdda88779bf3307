/* Included by kivo_ui.h inside its extern "C" block; include kivo_ui.h instead. */
#ifndef KIVO_UI_DRAW_H
#define KIVO_UI_DRAW_H

/* Draw registry and z-ordered repaint ---------------------------------------
 * Every widget and view registers itself here when created; applications may
 * add custom painters. Repaints draw the entries of the active activity (and
 * entered views) in ascending z, ties in registration order. Automatic z is
 * depth * 16 + rank (nesting depth 0..7, rank 0..15); an explicit z of 272 or
 * more is above everything automatic. At most 256 entries. UI thread only. */

/* A custom painter: called with the argument given at registration. */
typedef void (*kivo_draw_fn)(void *arg);

typedef struct kivo_draw_entry kivo_draw_entry_t;

/* One row of the registry. */
struct kivo_draw_entry {
  int32_t kind;           /* 0 widget, 1 custom painter, 2 view */
  kivo_widget_t *widget;  /* kind 0: the widget */
  kivo_draw_fn draw_fn;   /* kind 1: the painter */
  void *arg;              /* kind 1: the painter's argument; kind 2: the view */
  int32_t x, y, w, h;     /* kind 1: the rectangle the painter covers */
  int32_t z;              /* current z */
  int32_t z_explicit;     /* 1: z was set explicitly and is never recomputed */
  int32_t id;             /* kind 1: the handle returned to the caller */
  int32_t seq;            /* registration number, unique and increasing */
  kivo_view_t *view;      /* kind 0: the view the widget was added to, or null */
};

/* Adds a widget entry with automatic z; null, already registered or a full
 * registry: ignored. */
void kivo_draw_widget_register(kivo_widget_t *w);
/* Removes the widget's entry; nothing when absent or null. */
void kivo_draw_widget_unregister(kivo_widget_t *w);
/* 1 when the widget has an entry, else 0 (also for null). */
int kivo_draw_widget_registered(const kivo_widget_t *w);
/* Records the view the widget was added to and recomputes an automatic z;
 * nothing for an unregistered widget. */
void kivo_draw_widget_set_view(kivo_widget_t *w, kivo_view_t *view);
/* z >= 0 on a registered widget: explicit z; otherwise ignored. */
void kivo_widget_set_z(kivo_widget_t *w, int z);
/* The widget's z (recomputed first when automatic); 0 for null or unregistered. */
int kivo_widget_z(kivo_widget_t *w);
/* Returns the widget to automatic z; nothing for null or unregistered. */
void kivo_widget_clear_z(kivo_widget_t *w);

/* Registers a painter covering (x, y, w, h) at explicit z max(z, 0); returns
 * its handle (>= 1), or 0 when fn is null, w <= 0, h <= 0 or the registry is full. */
int kivo_draw_custom_register(int z, int x, int y, int w, int h, kivo_draw_fn fn, void *arg);
/* Removes the painter with that handle; nothing for handles <= 0 or unknown. */
void kivo_draw_unregister(int handle);
/* Sets a painter's z: 0, or -1 when handle <= 0, z < 0 or the handle is unknown. */
int kivo_draw_set_z(int handle, int z);

/* Adds a view entry with automatic z; null, already registered or a full
 * registry: ignored. */
void kivo_draw_view_register(kivo_view_t *view);
/* Removes the view's entry; nothing when absent or null. */
void kivo_draw_view_unregister(kivo_view_t *view);
/* Non-zero when the view is entered; 0 for null. */
int kivo_draw_view_entered(const kivo_view_t *view);
/* z > 0: explicit z; z <= 0: automatic again. Nothing for unregistered views. */
void kivo_draw_view_set_z(kivo_view_t *view, int z);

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

#endif
