// Widget constructors and per-kind operations: buttons and variants, slider,
// switch, custom widget, text field (edited through the blocking on-screen
// keyboard), card, divider, badge, checkbox, radio, progress, floating
// action button, top app bar, navigation bar and tab bar.
//
// Calls: the module's common frame (widget/internal.h), the keyboard
// (kivo_ui_text_input), the draw registry (invalidate on text edits), the
// dirty set, text measuring and the theme for the app-bar hit cells.
// Reads no files or env vars.
//
// Sections: Constructors; Per-kind operations.
#include <cstring>

#include "kivo_ui.h"
#include "scene/internal.h"
#include "widget/internal.h"

using namespace kivo::widget;

namespace {

// Upper limit of a text field's capacity, terminator included, and the value used when the
// caller's capacity is out of range.
constexpr int kTextCapMax = 256;

// Copies src (null: empty) into dst of size cap, cut to cap - 1 bytes, terminated.
void copy_text(char* dst, size_t cap, const char* src) {
  // cap must be at least 1, since one byte is kept for the terminator; strnlen never looks past
  // the cap - 1 bytes that can be copied.
  size_t n = src ? strnlen(src, cap - 1) : 0;
  if (n) memcpy(dst, src, n);
  dst[n] = '\0';
}

// The guard of the per-kind operations: a null widget or one of another kind fails it, so they
// return without touching fields that belong to a different kind.
bool is(const kivo_widget_t* w, int kind) { return w && w->kind == kind; }

int known_fit(int fit) { return fit >= KIVO_FIT_NONE && fit <= KIVO_FIT_STRETCH ? fit : KIVO_FIT_NONE; }

// Holds a 64-bit result at the nearest int: 2147483650 becomes INT32_MAX instead of wrapping to a
// negative coordinate.
int sat(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int)v; }

// Every negative value becomes -1, not 0, so it remains distinct from an empty level; above 100 is
// held at 100.
int clamp_level(int value) {
  if (value < 0) return -1;
  if (value > 100) return 100;
  return value;
}

// Copies text into the caller's buffer of text_cap bytes: at most
// text_cap - 1 bytes, terminated at text_cap - 1.
void store_text(kivo_widget_t* w, const char* text) {
  // A null text leaves the buffer as it was, unlike copy_text, which empties its destination.
  if (!w->text || !text || w->text_cap <= 0) return;
  const size_t cap = (size_t)w->text_cap;
  size_t n = strnlen(text, cap - 1);
  memcpy(w->text, text, n);
  w->text[n] = '\0';
  w->text[cap - 1] = '\0';
}

// The keyboard reports every edit here; the field shows it at once.
void textfield_change(const char* text, void* user) {
  // user is the widget that kivo_textfield_activate put in the request; the kind is checked before
  // its buffer is written.
  auto* w = static_cast<kivo_widget_t*>(user);
  if (!is(w, KIVO_WIDGET_TEXTFIELD)) return;
  store_text(w, text);
  kivo_ui_invalidate(w->x, w->y, w->w, w->h);
}

// Returns the index of the new item, or -1 for a wrong kind or a full bar. The label is copied, so
// the caller's string may go away afterwards.
int bar_add(kivo_widget_t* w, int kind, const char* label) {
  if (!is(w, kind) || w->item_n >= KIVO_WIDGET_MAX_ITEMS) return -1;
  if (w->item_n < 0) w->item_n = 0;
  copy_text(w->items[w->item_n], KIVO_WIDGET_ITEM_MAX, label);
  ++w->item_n;
  mark(w);
  return w->item_n - 1;
}

void bar_set_selected(kivo_widget_t* w, int kind, int index) {
  if (!is(w, kind)) return;
  // The lower bound is applied before the upper one, so on a bar without items the result is -1,
  // not 0.
  if (index < 0) index = 0;
  if (index >= w->item_n) index = w->item_n - 1;
  w->item_sel = index;
  mark(w);
}

// Equal cells of w / item_n; the remainder at the right end hits nothing.
int bar_hit(const kivo_widget_t* w, int kind, int px, int py) {
  // The item count is tested before the division below, which would otherwise divide by zero on an
  // empty bar.
  if (!is(w, kind) || w->item_n <= 0 || !hit(w, px, py)) return -1;
  const int cw = w->w / w->item_n;
  // With w = 100 and 3 items, cw is 33: offset 40 gives item 1, offset 99 gives 3 and so -1. A bar
  // narrower than its item count has cw 0, and every hit goes to item 0.
  const int index = cw > 0 ? (px - w->x) / cw : 0;
  return index < w->item_n ? index : -1;
}

}  // namespace

extern "C" {

// ---- Constructors -----------------------------------------------------------

kivo_widget_t* kivo_btn_create(int x, int y, int w, int h, const char* label) {
  // The pattern of the constructors here: alloc makes the widget of its kind, the fields of that
  // kind are filled in, and finish comes last. A failed alloc gives null to the caller.
  kivo_widget_t* r = alloc(KIVO_WIDGET_BTN, x, y, w, h);
  if (!r) return nullptr;
  copy_text(r->label, sizeof r->label, label);
  r->variant = KIVO_BTN_FILLED;
  return finish(r);
}

kivo_widget_t* kivo_btn_create_variant(int x, int y, int w, int h, const char* label, int variant) {
  kivo_widget_t* r = kivo_btn_create(x, y, w, h, label);
  // Replaces the filled variant that kivo_btn_create has set; an unknown variant falls back to
  // filled and does not fail, whereas kivo_btn_set_variant reports -1.
  if (r) r->variant = (variant >= 0 && variant <= 4) ? variant : KIVO_BTN_FILLED;
  return r;
}

kivo_widget_t* kivo_slider_create(int x, int y, int w, int min, int max, int value) {
  kivo_widget_t* r = alloc(KIVO_WIDGET_SLIDER, x, y, w, 40);
  if (!r) return nullptr;
  r->slider_min = min;
  // No int lies above INT_MAX: such a slider keeps the one value min.
  r->slider_max = max <= min ? (min < INT32_MAX ? min + 1 : min) : max;
  // Clamped against the corrected maximum, not the argument: min 10, max 5, value 50 gives the
  // range 10 to 11 and the value 11.
  r->slider_val = value < min ? min : (value < r->slider_max ? value : r->slider_max);
  return finish(r);
}

kivo_widget_t* kivo_switch_create(int x, int y, int on) {
  kivo_widget_t* r = alloc(KIVO_WIDGET_SWITCH, x, y, 56, 32);
  if (!r) return nullptr;
  r->switch_on = on != 0;
  // The selected flag mirrors switch_on from the start; kivo_switch_set keeps the two in step
  // later.
  if (r->switch_on) r->flags = KIVO_STATE_ENABLED | KIVO_STATE_SELECTED;
  return finish(r);
}

kivo_widget_t* kivo_widget_custom_create(int x, int y, int w, int h, kivo_widget_draw_fn draw,
                                         kivo_widget_hit_fn hit_fn, void* user) {
  kivo_widget_t* r = alloc(KIVO_WIDGET_CUSTOM, x, y, w, h);
  if (!r) return nullptr;
  // The callbacks and the user pointer are stored as given; what user points to stays the caller's
  // and must last as long as the callbacks may use it.
  r->draw_cb = draw;
  r->hit_cb = hit_fn;
  r->user = user;
  return finish(r);
}

kivo_widget_t* kivo_textfield_create(int x, int y, int w, int h, const char* placeholder, char* buffer,
                                     int capacity, int kb_mode) {
  kivo_widget_t* r = alloc(KIVO_WIDGET_TEXTFIELD, x, y, w, h);
  if (!r) return nullptr;
  copy_text(r->placeholder, sizeof r->placeholder, placeholder);
  // The field edits the caller's buffer in place and keeps no copy, so the buffer must outlive the
  // widget. With a null buffer the field reads as empty and text set on it is dropped.
  r->text = buffer;
  // A capacity outside 1 to 256 is taken as 256, so the buffer must then really have 256 bytes.
  r->text_cap = (capacity >= 1 && capacity <= kTextCapMax) ? capacity : kTextCapMax;
  r->kb_mode = kb_mode;
  return finish(r);
}

kivo_widget_t* kivo_card_create(int x, int y, int w, int h) {
  return finish(alloc(KIVO_WIDGET_CARD, x, y, w, h));
}

kivo_widget_t* kivo_divider_create(int x, int y, int length, int vertical) {
  // A length of zero or less becomes 1, so the line has at least one pixel; the other side is
  // fixed at 1, and variant records the direction.
  const int len = length <= 0 ? 1 : length;
  kivo_widget_t* r = vertical ? alloc(KIVO_WIDGET_DIVIDER, x, y, 1, len)
                              : alloc(KIVO_WIDGET_DIVIDER, x, y, len, 1);
  if (!r) return nullptr;
  r->variant = vertical != 0;
  return finish(r);
}

kivo_widget_t* kivo_badge_create(int x, int y) {
  kivo_widget_t* r = alloc(KIVO_WIDGET_BADGE, x, y, 24, 24);
  if (!r) return nullptr;
  r->level = 0;
  return finish(r);
}

kivo_widget_t* kivo_checkbox_create(int x, int y) {
  return finish(alloc(KIVO_WIDGET_CHECKBOX, x, y, 34, 34));
}

kivo_widget_t* kivo_radio_create(int x, int y) { return finish(alloc(KIVO_WIDGET_RADIO, x, y, 34, 34)); }

kivo_widget_t* kivo_progress_create(int x, int y, int w, int h, int value) {
  // Only the height has a default, 4 for zero or less; the width is passed on as given.
  kivo_widget_t* r = alloc(KIVO_WIDGET_PROGRESS, x, y, w, h <= 0 ? 4 : h);
  if (!r) return nullptr;
  // Variant 0 is the straight bar, 1 the ring made by kivo_progress_circular_create; both keep
  // their value in level.
  r->variant = 0;
  r->level = clamp_level(value);
  return finish(r);
}

kivo_widget_t* kivo_progress_circular_create(int cx, int cy, int r, int value) {
  // The ring of radius r centred on (cx, cy), with 3 px to spare around it;
  // in 64 bits, held at the ends of the int range.
  const int64_t side = 2 * ((int64_t)r + 3);
  // For centre (100, 100) and r = 20 the box starts at (77, 77) with side 46, so the centre lies
  // in its middle.
  kivo_widget_t* p = alloc(KIVO_WIDGET_PROGRESS, sat(cx - (int64_t)r - 3), sat(cy - (int64_t)r - 3),
                           sat(side), sat(side));
  if (!p) return nullptr;
  p->variant = 1;
  p->level = clamp_level(value);
  return finish(p);
}

kivo_widget_t* kivo_fab_create(int x, int y, int size, const char* label) {
  // The button is square; a size of zero or less gives 48.
  const int s = size <= 0 ? 48 : size;
  kivo_widget_t* r = alloc(KIVO_WIDGET_FAB, x, y, s, s);
  if (!r) return nullptr;
  copy_text(r->label, sizeof r->label, label);
  return finish(r);
}

kivo_widget_t* kivo_topappbar_create(int x, int y, int w, int h, const char* title) {
  kivo_widget_t* r = alloc(KIVO_WIDGET_TOPAPPBAR, x, y, w, h);
  if (!r) return nullptr;
  copy_text(r->label, sizeof r->label, title);
  return finish(r);
}

kivo_widget_t* kivo_navigationbar_create(int x, int y, int w, int h) {
  return finish(alloc(KIVO_WIDGET_NAVIGATIONBAR, x, y, w, h));
}

kivo_widget_t* kivo_tabbar_create(int x, int y, int w, int h) {
  return finish(alloc(KIVO_WIDGET_TABBAR, x, y, w, h));
}

kivo_widget_t* kivo_label_create(int x, int y, int w, int h, const char* text) {
  kivo_widget_t* r = alloc(KIVO_WIDGET_LABEL, x, y, w, h);
  if (!r) return nullptr;
  copy_text(r->label, sizeof r->label, text);
  r->lines = 1;
  return finish(r);
}

kivo_widget_t* kivo_image_create(int x, int y, int w, int h, const kivo_img_t* img, int fit) {
  kivo_widget_t* r = alloc(KIVO_WIDGET_IMAGE, x, y, w, h);
  if (!r) return nullptr;
  // Only the pointer is stored, so the image must stay valid while the widget shows it; the same
  // holds for kivo_image_set and kivo_btn_set_icon.
  r->img = img;
  r->fit = known_fit(fit);
  return finish(r);
}

// ---- Per-kind operations ----------------------------------------------------

void kivo_btn_set_label(kivo_widget_t* w, const char* label) {
  if (!is(w, KIVO_WIDGET_BTN)) return;
  copy_text(w->label, sizeof w->label, label);
  mark(w);
}

void kivo_btn_set_text_size(kivo_widget_t* w, int size) {
  if (!is(w, KIVO_WIDGET_BTN)) return;
  // Zero and negative sizes are both stored as 0, so no negative text size is ever kept here.
  w->text_size = size > 0 ? size : 0;
  mark(w);
}

void kivo_btn_set_icon(kivo_widget_t* w, const kivo_img_t* img) {
  if (!is(w, KIVO_WIDGET_BTN)) return;
  w->img = img;
  mark(w);
}

void kivo_label_set_text(kivo_widget_t* w, const char* text) {
  if (!is(w, KIVO_WIDGET_LABEL)) return;
  copy_text(w->label, sizeof w->label, text);
  mark(w);
}

void kivo_label_set_size(kivo_widget_t* w, int size) {
  if (!is(w, KIVO_WIDGET_LABEL)) return;
  w->text_size = size > 0 ? size : 0;
  mark(w);
}

void kivo_label_set_color(kivo_widget_t* w, uint32_t color) {
  if (!is(w, KIVO_WIDGET_LABEL)) return;
  // Only the low 24 bits are kept. has_color records that a colour was chosen, since black is 0
  // and could not be told from an unset field.
  w->text_color = color & 0xFFFFFFu;
  w->has_color = 1;
  mark(w);
}

void kivo_label_set_align(kivo_widget_t* w, int align) {
  if (!is(w, KIVO_WIDGET_LABEL)) return;
  w->align = (align == KIVO_ALIGN_CENTER || align == KIVO_ALIGN_RIGHT) ? align : KIVO_ALIGN_LEFT;
  mark(w);
}

void kivo_label_set_lines(kivo_widget_t* w, int n) {
  if (!is(w, KIVO_WIDGET_LABEL)) return;
  w->lines = n < 1 ? 1 : n;
  mark(w);
}

// The pointer leads into the widget itself: a later kivo_label_set_text changes what it shows. A
// wrong kind gives an empty string, not null.
const char* kivo_label_text(const kivo_widget_t* w) { return is(w, KIVO_WIDGET_LABEL) ? w->label : ""; }

void kivo_image_set(kivo_widget_t* w, const kivo_img_t* img) {
  if (!is(w, KIVO_WIDGET_IMAGE)) return;
  w->img = img;
  mark(w);
}

void kivo_image_set_fit(kivo_widget_t* w, int fit) {
  if (!is(w, KIVO_WIDGET_IMAGE)) return;
  w->fit = known_fit(fit);
  mark(w);
}

// Returns -1 for a wrong kind or variant and changes nothing; setting the present variant succeeds
// without a repaint.
int kivo_btn_set_variant(kivo_widget_t* w, int variant) {
  if (!is(w, KIVO_WIDGET_BTN) || variant < 0 || variant > 4) return -1;
  if (w->variant == variant) return 0;
  w->variant = variant;
  mark(w);
  return 0;
}

void kivo_slider_set(kivo_widget_t* w, int value) {
  if (!is(w, KIVO_WIDGET_SLIDER)) return;
  // The constructor keeps slider_min <= slider_max, so the two clamps cannot work against each
  // other.
  if (value < w->slider_min) value = w->slider_min;
  if (value > w->slider_max) value = w->slider_max;
  // An unchanged value costs no repaint. No handler runs from here; slider_follow fires CHANGE
  // itself after this call, so setting a value from code stays silent.
  if (value == w->slider_val) return;
  w->slider_val = value;
  mark(w);
}

int kivo_slider_get(const kivo_widget_t* w) { return is(w, KIVO_WIDGET_SLIDER) ? w->slider_val : 0; }

void kivo_switch_set(kivo_widget_t* w, int on) {
  if (!is(w, KIVO_WIDGET_SWITCH)) return;
  w->switch_on = on != 0;
  // Only the selected bit is touched, so the enabled and other state bits survive the change.
  if (w->switch_on)
    w->flags |= KIVO_STATE_SELECTED;
  else
    w->flags &= ~KIVO_STATE_SELECTED;
  mark(w);
}

int kivo_switch_get(const kivo_widget_t* w) { return is(w, KIVO_WIDGET_SWITCH) ? w->switch_on : 0; }

void kivo_textfield_set_placeholder(kivo_widget_t* w, const char* text) {
  if (!is(w, KIVO_WIDGET_TEXTFIELD)) return;
  // Null keeps the present placeholder; an empty string is needed to clear it.
  if (text) copy_text(w->placeholder, sizeof w->placeholder, text);
  mark(w);
}

void kivo_textfield_set_text(kivo_widget_t* w, const char* text) {
  if (!is(w, KIVO_WIDGET_TEXTFIELD) || !w->text || w->text_cap <= 0) return;
  const char* t = text ? text : "";
  // With capacity 5 and "abc" followed by a two-byte character, n starts at 4, on that character's
  // second byte. The step back gives 3, and the field holds "abc" instead of half a character.
  size_t n = strnlen(t, (size_t)w->text_cap - 1);
  // Not inside a UTF-8 character: back to the start of the one cut through.
  if (t[n] != '\0')
    while (n > 0 && (static_cast<unsigned char>(t[n]) & 0xC0) == 0x80) --n;
  // The source may overlap the field's own buffer, for example text obtained from
  // kivo_textfield_text, so memcpy would not do.
  memmove(w->text, t, n);
  w->text[n] = '\0';
  mark(w);
}

// Returns the caller's own buffer, not a copy, so its contents change with each edit.
const char* kivo_textfield_text(const kivo_widget_t* w) {
  if (!is(w, KIVO_WIDGET_TEXTFIELD) || !w->text) return "";
  return w->text;
}

int kivo_textfield_activate(kivo_widget_t* w) {
  if (!is(w, KIVO_WIDGET_TEXTFIELD)) return 0;
  // The focus state is set before the keyboard blocks and cleared after it returns, so the field
  // counts as focused exactly while it is being edited.
  kivo_widget_set_state(w, KIVO_STATE_FOCUSED, 1);

  kivo_text_input_t req;
  // Zeroing the request also leaves its text empty when the field has no buffer to copy from.
  memset(&req, 0, sizeof req);
  req.kb_mode = w->kb_mode;
  req.max_len = w->text_cap;
  req.on_change = textfield_change;
  req.user = w;
  if (w->text) copy_text(req.text, sizeof req.text, w->text);

  const int result = kivo_ui_text_input(&req);
  // Only a result of 1 stores the final text; tap_itself likewise fires CHANGE for that result
  // alone.
  if (result == 1) store_text(w, req.text);

  kivo_widget_set_state(w, KIVO_STATE_FOCUSED, 0);
  return result;
}

void kivo_card_set_content(kivo_widget_t* card, kivo_widget_t* content) {
  // Content that is the card or holds it would make drawing recurse without end.
  if (!is(card, KIVO_WIDGET_CARD) || !content || holds(content, card) || !holder_track(card)) return;
  card->children[0] = content;
  // Content put into a card that already lies in a scroll container has to join that container
  // too.
  if (card->scroll_in) scroll_adopt(content, card->scroll_in);
  // A card has a single content slot: a second call replaces the first content.
  card->child_count = 1;
}

void kivo_badge_set(kivo_widget_t* w, int count) {
  if (!is(w, KIVO_WIDGET_BADGE)) return;
  w->level = count;
  // Around the centre.
  const int bx = sat((int64_t)w->x - 16), by = sat((int64_t)w->y - 16);
  kivo_gfx_mark_dirty(bx, by, 32, 32);
  // The repaint is queued only if the badge belongs to the active activity and is registered for
  // drawing; otherwise the area is just marked dirty.
  if (w->owner == kivo_ui_activity_active() && kivo_draw_widget_registered(w))
    kivo::scene::repaint_queue(bx, by, 32, 32);
}

void kivo_progress_set(kivo_widget_t* w, int value) {
  if (!is(w, KIVO_WIDGET_PROGRESS)) return;
  w->level = clamp_level(value);
  mark(w);
}

void kivo_topappbar_set_title(kivo_widget_t* w, const char* title) {
  if (!is(w, KIVO_WIDGET_TOPAPPBAR)) return;
  // A null title keeps the present one but still queues the repaint.
  if (title) copy_text(w->label, sizeof w->label, title);
  mark(w);
}

void kivo_topappbar_set_back(kivo_widget_t* w, int on) {
  if (!is(w, KIVO_WIDGET_TOPAPPBAR)) return;
  w->back = on != 0;
  mark(w);
}

int kivo_topappbar_add_action(kivo_widget_t* w, const char* label) {
  return bar_add(w, KIVO_WIDGET_TOPAPPBAR, label);
}

// Returns the index of an action, -2 for the back area and -1 for nothing. The back area is tested
// first and covers 44 pixels from the left edge while it is switched on.
int kivo_topappbar_hit(const kivo_widget_t* w, int px, int py) {
  if (!is(w, KIVO_WIDGET_TOPAPPBAR) || !hit(w, px, py)) return -1;
  // Edges in 64 bits: the bar may reach past the int range.
  const int64_t x = w->x;
  if (w->back && px >= x && px <= x + 43) return -2;
  const kivo_palette_t* pal = kivo_theme_get();
  const int size = pal ? (int)pal->body_size : 20;
  // Action cells, the last added rightmost, from x + w - 10 leftwards.
  int64_t right = x + w->w - 10;
  for (int i = w->item_n - 1; i >= 0; --i) {
    const int64_t left = right - ((int64_t)kivo_ui_text_width(w->items[i], size) + 12);
    // The leftmost 100 pixels never count as an action, even when long labels push a cell that
    // far.
    if (left <= px && px < right && px > x + 99) return i;
    // Each cell ends where the one to its right begins, so the cells have no gaps and the loop
    // must run from the last item down.
    right = left;
  }
  return -1;
}

int kivo_navigationbar_add_item(kivo_widget_t* w, const char* label) {
  return bar_add(w, KIVO_WIDGET_NAVIGATIONBAR, label);
}

void kivo_navigationbar_set_selected(kivo_widget_t* w, int index) {
  bar_set_selected(w, KIVO_WIDGET_NAVIGATIONBAR, index);
}

int kivo_navigationbar_selected(const kivo_widget_t* w) {
  // The result can be -1 after a selection was made on an empty bar; a wrong kind gives 0.
  return is(w, KIVO_WIDGET_NAVIGATIONBAR) ? w->item_sel : 0;
}

int kivo_navigationbar_hit(const kivo_widget_t* w, int x, int y) {
  return bar_hit(w, KIVO_WIDGET_NAVIGATIONBAR, x, y);
}

int kivo_tabbar_add_tab(kivo_widget_t* w, const char* label) {
  return bar_add(w, KIVO_WIDGET_TABBAR, label);
}

// Shares its clamping with the navigation bar: with 3 tabs, index 7 selects tab 2 and -4 selects
// tab 0.
void kivo_tabbar_set_selected(kivo_widget_t* w, int index) {
  bar_set_selected(w, KIVO_WIDGET_TABBAR, index);
}

int kivo_tabbar_hit(const kivo_widget_t* w, int x, int y) {
  return bar_hit(w, KIVO_WIDGET_TABBAR, x, y);
}

}  // extern "C"
