/* Included by kivo_ui.h inside its extern "C" block; include kivo_ui.h instead. */
#ifndef KIVO_UI_VIEW_H
#define KIVO_UI_VIEW_H

/* Views and page stack ------------------------------------------------------
 * A view is a rectangle with a life cycle (create, enter, leave, destroy)
 * that owns widgets and child views and draws through the draw registry.
 * Pages are top-level views with ids 0..31; the page stack switches between
 * them in step with the activity stack. UI thread only. */

#define KIVO_VIEW_MAX_ID 32       /* ids 0..31 are entered in the id map */
#define KIVO_VIEW_MAX_CHILDREN 16
#define KIVO_VIEW_MAX_WIDGETS 32

#define KIVO_VIEW_STATE_CREATED 1 /* set at creation */
#define KIVO_VIEW_STATE_ENTERED 2 /* shown and active */

/* Callback table; every slot may be null. Copied by value at creation. */
struct kivo_view_cbs {
  void (*on_create)(kivo_view_t *view, void *user_data);
  void (*on_enter)(kivo_view_t *view, void *user_data);
  void (*on_leave)(kivo_view_t *view, void *user_data);
  void (*on_destroy)(kivo_view_t *view, void *user_data);
  void (*on_post_create)(kivo_view_t *view, void *user_data);
  void (*draw)(kivo_view_t *view, const kivo_palette_t *pal, void *user_data);
  void (*spare)(void); /* kept with the table, never called */
};

/* The view record; applications read and write x, y, w, h directly. */
struct kivo_view {
  int32_t type;                 /* 1 when created with type 1, else 0 */
  int32_t id;                   /* 0..31 are reachable through the id map */
  int32_t x, y;                 /* relative to the parent (screen for top level) */
  int32_t w, h;
  kivo_view_t *parent;          /* null for a top-level view */
  kivo_view_t *children[KIVO_VIEW_MAX_CHILDREN];
  int32_t nchildren;
  kivo_widget_t *widgets[KIVO_VIEW_MAX_WIDGETS];
  int32_t nwidgets;
  int32_t z;                    /* 0 = automatic */
  int32_t state;                /* KIVO_VIEW_STATE_* bits */
  kivo_view_cbs_t cbs;
  void *user_data;              /* passed back to every callback */
};

/* Creates, maps (ids 0..31) and registers a view, then calls on_create and
 * on_post_create; cbs may be null. Null when out of memory. */
kivo_view_t *kivo_view_create(int id, int type, const kivo_view_cbs_t *cbs, void *user_data);
/* Leaves (if entered), calls on_destroy, unmaps, unregisters, frees its
 * widgets and child views and the record. Null: no-op. */
void kivo_view_free(kivo_view_t *view);
/* Appends child and sets its parent. -1 when either is null, they are the
 * same, the child is already listed or 16 children exist; else 0. */
int kivo_view_add_child(kivo_view_t *parent, kivo_view_t *child);
/* Appends a widget the view then owns and attaches it in the registry. -1
 * when either is null, it is already listed or 32 widgets exist; else 0. */
int kivo_view_add_widget(kivo_view_t *view, kivo_widget_t *widget);
/* Sets the view's z (negative becomes 0 = automatic). Null: no-op. */
void kivo_view_set_z(kivo_view_t *view, int z);
/* The stored z; 0 for null. */
int kivo_view_z(const kivo_view_t *view);
/* x (y) plus that of every ancestor; 0 for null. */
int kivo_view_screen_x(const kivo_view_t *view);
int kivo_view_screen_y(const kivo_view_t *view);
/* The parent; null for null or a top-level view. */
kivo_view_t *kivo_view_parent(const kivo_view_t *view);
/* The state bits; 0 for null. */
int kivo_view_get_state(const kivo_view_t *view);
/* Leaves the page shown, pushes id on the activity stack and enters the page
 * mapped to id (an unmapped id keeps the old page as the page shown). */
void kivo_view_page_push(int id);
/* Leaves the page shown, pops the activity stack and enters the page of the
 * now active activity (none when unmapped). */
void kivo_view_page_pop(void);
/* As kivo_view_page_push without touching the activity stack. */
void kivo_view_page_replace(int id);
/* Reserved: does nothing, returns 0. */
int kivo_view_sub_push(kivo_view_t *parent, kivo_view_t *sub);
/* Reserved: does nothing, returns null. */
kivo_view_t *kivo_view_sub_pop(kivo_view_t *parent);

#endif
