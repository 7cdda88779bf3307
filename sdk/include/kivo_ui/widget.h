/* Included by kivo_ui.h inside its extern "C" block; include kivo_ui.h instead. */
#ifndef KIVO_UI_WIDGET_H
#define KIVO_UI_WIDGET_H

/* Widgets -------------------------------------------------------------------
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

/* Fixed capacities of the record's arrays. */
#define KIVO_WIDGET_LABEL_MAX 128
#define KIVO_WIDGET_PLACEHOLDER_MAX 64
#define KIVO_WIDGET_MAX_CHILDREN 32
#define KIVO_WIDGET_MAX_ITEMS 8
#define KIVO_WIDGET_ITEM_MAX 24

/* Item text source of a list: fills buf (size is always 64) with the item's
 * NUL-terminated text and returns non-zero when the item exists. */
typedef int (*kivo_list_item_fn)(int index, char *buf, int size, void *user);
/* Tap on a list item. */
typedef void (*kivo_list_tap_fn)(int index, void *user);
/* Row description source of a list view: fills the zeroed row and returns
 * non-zero when the row exists. */
typedef int (*kivo_listview_row_fn)(int index, kivo_listview_row_t *row, void *user);
/* Tap on a list-view row; op is 1 when the tap hit the row's trailing element. */
typedef void (*kivo_listview_tap_fn)(int index, int op, void *user);
/* Application drawing of a custom widget. */
typedef void (*kivo_widget_draw_fn)(kivo_widget_t *w, const kivo_palette_t *pal, void *user);
/* Application hit test of a custom widget: non-zero for a hit. */
typedef int (*kivo_widget_hit_fn)(kivo_widget_t *w, int x, int y, void *user);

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
  kivo_img_t *icon;
  int32_t icon_kind;
  const char *title;
  const char *subtitle;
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
  void *user;
  uint32_t flags;
  kivo_widget_opts_t opts;
  int32_t has_opts;
  kivo_widget_draw_fn draw_cb;
  kivo_widget_hit_fn hit_cb;
  int32_t layout_dir;
  int32_t spacing;
  kivo_widget_t *children[KIVO_WIDGET_MAX_CHILDREN];
  int32_t child_count;
  int32_t variant;
  char placeholder[KIVO_WIDGET_PLACEHOLDER_MAX];
  char *text;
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
  void *tap_user;
  kivo_listview_row_fn row_cb;
  int32_t sel_mode;
  uint32_t *sel_bits;
  int32_t sel_words;
  kivo_listview_tap_fn row_tap_cb;
  void *row_tap_user;
};

/* State, options and colours ------------------------------------------------ */

/* Sets (on != 0) or clears the given state bits and marks the rectangle dirty; null: no-op. */
void kivo_widget_set_state(kivo_widget_t *w, uint32_t bits, int on);
/* The state bits; 1 (enabled only) for null. */
uint32_t kivo_widget_state(const kivo_widget_t *w);
/* 1 when enabled; 0 for null. */
int kivo_widget_enabled(const kivo_widget_t *w);
/* Sets or clears KIVO_STATE_ENABLED; null: no-op. */
void kivo_widget_set_enabled(kivo_widget_t *w, int enabled);
/* 1 when selected; 0 for null. */
int kivo_widget_selected(const kivo_widget_t *w);
/* Sets or clears KIVO_STATE_SELECTED; null: no-op. */
void kivo_widget_set_selected(kivo_widget_t *w, int selected);
/* Stores the options, applies their disabled/selected words, marks dirty; -1 for a null pointer. */
int kivo_widget_set_opts(kivo_widget_t *w, const kivo_widget_opts_t *opts);
/* Reports the options as last given, or the defaults (radius -1, current state); -1 for a null pointer. */
int kivo_widget_opts_get(const kivo_widget_t *w, kivo_widget_opts_t *out);
/* Draws the disabled veil, pressed tint or focus outline; nothing for a null pointer. */
void kivo_widget_draw_state_layer(const kivo_widget_t *w, const kivo_palette_t *pal);
/* 1 for a button whose pressed bit is set; 0 for null or another kind. */
int kivo_btn_pressed(const kivo_widget_t *w);

/* Tree and geometry accessors ----------------------------------------------- */

/* 1 for a layout container; 0 for null or another kind. */
int kivo_widget_is_layout(const kivo_widget_t *w);
/* Number of children of a layout; 0 for anything else (a card's content is not counted). */
int kivo_widget_nchild(const kivo_widget_t *w);
/* The layout's child at index; null out of range or for a non-layout. */
kivo_widget_t *kivo_widget_child_at(const kivo_widget_t *w, int index);
/* The owning activity id; 0 for null. */
int kivo_widget_owner(const kivo_widget_t *w);
/* Fills out with the rectangle (zeros for a null widget); null out: no-op. */
void kivo_widget_rect(const kivo_widget_t *w, kivo_rect_t *out);

/* Lifetime, input and drawing ------------------------------------------------ */

/* Unregisters and frees the widget (not its children, content or text buffer); null: no-op. */
void kivo_widget_free(kivo_widget_t *w);
/* Non-zero when the point hits an enabled widget of the active activity; 0 for null. */
int kivo_widget_hit(kivo_widget_t *w, int x, int y);
/* One step of live-button press feedback from the touch state; called by the run loop. */
void kivo_widget_touch_refresh(void);
/* Draws the widget with the current palette; null or an unknown kind: nothing. */
void kivo_widget_draw(kivo_widget_t *w);

/* Constructors: null when allocation fails; text arguments may be null ------- */

/* Filled button; the label is cut to 127 bytes. */
kivo_widget_t *kivo_btn_create(int x, int y, int w, int h, const char *label);
/* Button of a variant; a variant outside 0..4 gives KIVO_BTN_FILLED. */
kivo_widget_t *kivo_btn_create_variant(int x, int y, int w, int h, const char *label, int variant);
/* Slider 40 px high; max <= min becomes min + 1 and value is clamped into the range. */
kivo_widget_t *kivo_slider_create(int x, int y, int w, int min, int max, int value);
/* Switch of 56 x 32, on when on != 0 (then also selected). */
kivo_widget_t *kivo_switch_create(int x, int y, int on);
/* Custom widget drawn and hit by the application; either callback may be null. */
kivo_widget_t *kivo_widget_custom_create(int x, int y, int w, int h, kivo_widget_draw_fn draw,
                                         kivo_widget_hit_fn hit, void *user);
/* Text field over the caller's buffer (kept, may be null); capacity outside 1..256 means 256. */
kivo_widget_t *kivo_textfield_create(int x, int y, int w, int h, const char *placeholder,
                                     char *buffer, int capacity, int kb_mode);
/* Card without content. */
kivo_widget_t *kivo_card_create(int x, int y, int w, int h);
/* 1-px divider of the length (1 when length <= 0), vertical when vertical != 0. */
kivo_widget_t *kivo_divider_create(int x, int y, int length, int vertical);
/* Badge centred on (x, y), 24 x 24, showing a dot. */
kivo_widget_t *kivo_badge_create(int x, int y);
/* Checkbox of 34 x 34. */
kivo_widget_t *kivo_checkbox_create(int x, int y);
/* Radio button of 34 x 34. */
kivo_widget_t *kivo_radio_create(int x, int y);
/* Linear progress (h <= 0 means 4); value < 0 indeterminate, above 100 means 100. */
kivo_widget_t *kivo_progress_create(int x, int y, int w, int h, int value);
/* Circular progress of ring radius r centred on (cx, cy); value clamped as above. */
kivo_widget_t *kivo_progress_circular_create(int cx, int cy, int r, int value);
/* Floating action button size x size (48 when size <= 0); not live. */
kivo_widget_t *kivo_fab_create(int x, int y, int size, const char *label);
/* Top app bar with a title, no back arrow and no actions. */
kivo_widget_t *kivo_topappbar_create(int x, int y, int w, int h, const char *title);
/* Navigation bar without items. */
kivo_widget_t *kivo_navigationbar_create(int x, int y, int w, int h);
/* Tab bar without tabs. */
kivo_widget_t *kivo_tabbar_create(int x, int y, int w, int h);

/* Per-kind operations ---------------------------------------------------------- */

/* Sets a button's variant; -1 for a non-button or a variant outside 0..4. */
int kivo_btn_set_variant(kivo_widget_t *w, int variant);
/* Sets a slider's value clamped to its range; marks dirty when it changed. */
void kivo_slider_set(kivo_widget_t *w, int value);
/* A slider's value; 0 for a non-slider. */
int kivo_slider_get(const kivo_widget_t *w);
/* Turns a switch on (on != 0) or off, selected to match; marks dirty. */
void kivo_switch_set(kivo_widget_t *w, int on);
/* 1 when a switch is on; 0 otherwise or for a non-switch. */
int kivo_switch_get(const kivo_widget_t *w);
/* Replaces a text field's placeholder (null keeps it); marks dirty. */
void kivo_textfield_set_placeholder(kivo_widget_t *w, const char *text);
/* A text field's buffer; "" without a buffer or for a non-text-field. */
const char *kivo_textfield_text(const kivo_widget_t *w);
/* Edits a text field with the on-screen keyboard, blocking; 1 accepted, 0 cancelled or non-text-field. */
int kivo_textfield_activate(kivo_widget_t *w);
/* Makes content (non-null) the card's only content; the old one is not freed. */
void kivo_card_set_content(kivo_widget_t *card, kivo_widget_t *content);
/* Sets a badge's count (negative hides it, 0 is a dot); marks the area around its centre. */
void kivo_badge_set(kivo_widget_t *w, int count);
/* Sets a progress value (negative: indeterminate, above 100: 100); marks dirty. */
void kivo_progress_set(kivo_widget_t *w, int value);
/* Replaces a top app bar's title (null keeps it); marks dirty. */
void kivo_topappbar_set_title(kivo_widget_t *w, const char *title);
/* Shows (on != 0) or hides a top app bar's back arrow; marks dirty. */
void kivo_topappbar_set_back(kivo_widget_t *w, int on);
/* Adds an action label (cut to 23 bytes); its index, or -1 when 8 exist or for a non-bar. */
int kivo_topappbar_add_action(kivo_widget_t *w, const char *label);
/* The action index under the point, -2 for the back arrow, else -1. */
int kivo_topappbar_hit(const kivo_widget_t *w, int x, int y);
/* Adds a navigation item; its index, or -1 when 8 exist or for a non-bar. */
int kivo_navigationbar_add_item(kivo_widget_t *w, const char *label);
/* Selects an item, clamped to 0..item count - 1 (-1 without items); marks dirty. */
void kivo_navigationbar_set_selected(kivo_widget_t *w, int index);
/* The selected item; 0 for a non-bar. */
int kivo_navigationbar_selected(const kivo_widget_t *w);
/* The item under the point, or -1. */
int kivo_navigationbar_hit(const kivo_widget_t *w, int x, int y);
/* Adds a tab; its index, or -1 when 8 exist or for a non-tab-bar. */
int kivo_tabbar_add_tab(kivo_widget_t *w, const char *label);
/* Selects a tab, clamped as kivo_navigationbar_set_selected; marks dirty. */
void kivo_tabbar_set_selected(kivo_widget_t *w, int index);
/* The tab under the point, or -1. */
int kivo_tabbar_hit(const kivo_widget_t *w, int x, int y);

/* Layout containers -----------------------------------------------------------
 * Rows, columns and boxes place their children when kivo_layout_arrange runs;
 * they never resize, clip or own their children. */

/* Row container; a negative spacing is 0. */
kivo_widget_t *kivo_row_create(int x, int y, int w, int h, int spacing);
/* Column container; a negative spacing is 0. */
kivo_widget_t *kivo_column_create(int x, int y, int w, int h, int spacing);
/* Box container: every child at its top-left corner. */
kivo_widget_t *kivo_box_create(int x, int y, int w, int h);
/* Empty fixed-size widget at (0, 0); negative sizes are 0. */
kivo_widget_t *kivo_layout_spacer(int w, int h);
/* Appends a child; -1 for null, a non-layout, a full container (32), a duplicate or a cycle. */
int kivo_layout_add(kivo_widget_t *container, kivo_widget_t *child);
/* Positions the children, nested containers recursively; null or non-layout: no-op. */
void kivo_layout_arrange(kivo_widget_t *container);

/* Lists ---------------------------------------------------------------------------
 * A list (simple list, lazy column, lazy row) shows text items fetched by
 * index; a list view shows described rows with none/single/multi selection.
 * Both scroll by a clamped pixel offset and turn points into item indices. */

/* Vertical list of count items of 44 px. */
kivo_widget_t *kivo_list_create(int x, int y, int w, int h, int count, kivo_list_item_fn item,
                                void *user);
/* Vertical list of items item_h high (44 when item_h <= 0). */
kivo_widget_t *kivo_lazycolumn_create(int x, int y, int w, int h, int item_h, int count,
                                      kivo_list_item_fn item, void *user);
/* Horizontal list of items item_w wide (60 when item_w <= 0). */
kivo_widget_t *kivo_lazyrow_create(int x, int y, int w, int h, int item_w, int count,
                                   kivo_list_item_fn item, void *user);
/* Stores an item size > 0 and marks dirty; returns the stored size (0 = default), -1 for a non-list. */
int kivo_list_set_item_h(kivo_widget_t *w, int size);
/* The largest scroll offset; 0 for a non-list. */
int kivo_list_max_scroll(const kivo_widget_t *w);
/* Sets the scroll offset clamped to 0..maximum; marks dirty when it changed. */
void kivo_list_set_scroll(kivo_widget_t *w, int s);
/* The scroll offset; 0 for a non-list. */
int kivo_list_scroll(const kivo_widget_t *w);
/* Scrolls by delta, clamped. */
void kivo_list_scroll_by(kivo_widget_t *w, int delta);
/* The item under the point, or -1 (also for a non-list). */
int kivo_list_hit_index(const kivo_widget_t *w, int px, int py);
/* Selects an item, clamped to 0..count - 1 (any index >= 0 when count is 0); marks dirty when changed. */
void kivo_list_set_selected(kivo_widget_t *w, int index);
/* The selected item; -1 for a non-list. */
int kivo_list_selected(const kivo_widget_t *w);
/* Sets the tap callback (null clears). */
void kivo_list_set_on_tap(kivo_widget_t *w, kivo_list_tap_fn cb, void *user);
/* Selects the item under the point and calls the tap callback; its index, or -1. */
int kivo_list_tap_at(kivo_widget_t *w, int px, int py);

/* List view of count rows (negative: 0); a sel_mode outside 0..2 means none. */
kivo_widget_t *kivo_listview_create(int x, int y, int w, int h, int count,
                                    kivo_listview_row_fn row, void *user, int sel_mode);
/* As kivo_list_set_item_h, for a list view (default 56). */
int kivo_listview_set_item_h(kivo_widget_t *w, int h);
/* Changes the row count (negative: 0), dropping selections and lowering the scroll as needed. */
void kivo_listview_set_count(kivo_widget_t *w, int count);
/* The largest scroll offset; 0 for a non-list-view. */
int kivo_listview_max_scroll(const kivo_widget_t *w);
/* Sets the scroll offset clamped to 0..maximum; marks dirty when it changed. */
void kivo_listview_set_scroll(kivo_widget_t *w, int s);
/* Scrolls by delta, clamped. */
void kivo_listview_scroll_by(kivo_widget_t *w, int delta);
/* The scroll offset; 0 for a non-list-view. */
int kivo_listview_scroll(const kivo_widget_t *w);
/* Selects (single) or toggles (multi) a row; a negative index clears; no-op in mode none. */
void kivo_listview_set_sel(kivo_widget_t *w, int index);
/* Writes up to max selected indices in ascending order into out; their number (0 for null out). */
int kivo_listview_get_sel(const kivo_widget_t *w, int *out, int max);
/* Number of selected rows; 0 for a non-list-view. */
int kivo_listview_sel_count(const kivo_widget_t *w);
/* The enabled row under the point, or -1. */
int kivo_listview_hit(const kivo_widget_t *w, int px, int py);
/* 1 when the point hits a row's trailing element (right third), else 0. */
int kivo_listview_hit_op(const kivo_widget_t *w, int px, int py);
/* Sets the row tap callback (null clears). */
void kivo_listview_set_on_tap(kivo_widget_t *w, kivo_listview_tap_fn cb, void *user);
/* Applies the selection step to the row under the point and calls the tap callback; its index, or -1. */
int kivo_listview_tap_at(kivo_widget_t *w, int px, int py);

#endif
