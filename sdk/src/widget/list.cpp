// Lists: the simple list, lazy column and lazy row (text items fetched by
// index) and the list view (described rows, no / single / multi selection).
// Both know only their item count; they scroll by a clamped pixel offset and
// map points to item indices. Painting is in the render files.
//
// Calls: the module's common constructor frame and the dirty set.
// Reads no files or env vars.
//
// Sections: List, lazy column, lazy row; List view.
#include <bit>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "kivo_ui.h"
#include "gfx/internal.h"
#include "scene/internal.h"
#include "widget/internal.h"

using namespace kivo;

using namespace kivo::widget;

namespace {

constexpr int kListItemDefault = 44;
constexpr int kLazyRowItemDefault = 60;
constexpr int kListViewRowDefault = 56;

bool is_list(const kivo_widget_t* w) { return w && w->kind == KIVO_WIDGET_LIST; }
bool is_listview(const kivo_widget_t* w) { return w && w->kind == KIVO_WIDGET_LISTVIEW; }

int list_size(const kivo_widget_t* w) { return w->item_size > 0 ? w->item_size : kListItemDefault; }
int listview_size(const kivo_widget_t* w) {
  return w->item_size > 0 ? w->item_size : kListViewRowDefault;
}

// max(0, count * size - extent), computed wide so a huge count cannot wrap.
int max_scroll(int count, int size, int extent) {
  long long m = (long long)count * size - extent;
  if (m <= 0) return 0;
  return m > INT_MAX ? INT_MAX : (int)m;
}

int list_max(const kivo_widget_t* w) {
  return max_scroll(w->item_count, list_size(w), w->horizontal ? w->w : w->h);
}
int listview_max(const kivo_widget_t* w) { return max_scroll(w->item_count, listview_size(w), w->h); }

void set_scroll(kivo_widget_t* w, int s, int max) {
  if (s < 0) s = 0;
  if (s > max) s = max;
  kivo::widget::list_place(w, s);
}

}  // namespace

void kivo::widget::list_place(kivo_widget_t* w, int s) {
  if (s == w->scroll) return;
  w->scroll = s;
  // A list view drawn last and untouched since stays so: the scroll alone
  // changed, which lets the next repaint move its rows.
  const bool kept = w->drawn_valid && w->drawn_stamp == gfx::draw_stamp();
  mark(w);
  if (kept) w->drawn_stamp = gfx::draw_stamp();
}

namespace {

// (count + 31) / 32 for count >= 0, without overflowing near INT_MAX.
int words_for(int count) { return count / 32 + (count % 32 != 0); }

// scroll + delta without wrapping; the caller clamps the result.
int add_sat(int a, int b) {
  const long long s = (long long)a + b;
  return s > INT_MAX ? INT_MAX : s < INT_MIN ? INT_MIN : (int)s;
}

// Replaces the bitmap by a zeroed one for count items (none for 0). A failed
// allocation leaves no bitmap: the multi-selection stays empty.
void reset_bits(kivo_widget_t* w, int count) {
  free(w->sel_bits);
  w->sel_bits = nullptr;
  w->sel_words = 0;
  if (count <= 0) return;
  const int n = words_for(count);
  w->sel_bits = static_cast<uint32_t*>(calloc((size_t)n, sizeof(uint32_t)));
  if (w->sel_bits) w->sel_words = n;
}

// Word k of the multi-selection, without the bits of rows >= item_count.
// Walking words rather than rows keeps a list of a billion rows cheap.
uint32_t sel_word(const kivo_widget_t* w, int k) {
  const int64_t first = (int64_t)k * 32, left = w->item_count - first;
  if (left <= 0) return 0;
  const uint32_t bits = w->sel_bits[k];
  return left >= 32 ? bits : bits & ((1u << left) - 1u);
}

// Asks the application for row index; 0 when the callback says it has none.
int fetch_row(const kivo_widget_t* w, int index, kivo_listview_row_t* row) {
  memset(row, 0, sizeof *row);
  return w->row_cb(index, row, w->user);
}

}  // namespace

extern "C" {

// ---- List, lazy column, lazy row --------------------------------------------

kivo_widget_t* kivo_list_create(int x, int y, int w, int h, int count, kivo_list_item_fn item,
                                void* user) {
  kivo_widget_t* r = alloc(KIVO_WIDGET_LIST, x, y, w, h);
  if (!r) return nullptr;
  r->item_count = count;
  r->item_text_cb = item;
  r->user = user;
  r->sel_index = 0;
  return finish(r);
}

kivo_widget_t* kivo_lazycolumn_create(int x, int y, int w, int h, int item_h, int count,
                                      kivo_list_item_fn item, void* user) {
  kivo_widget_t* r = kivo_list_create(x, y, w, h, count, item, user);
  if (!r) return nullptr;
  r->item_size = item_h > 0 ? item_h : kListItemDefault;
  return r;
}

kivo_widget_t* kivo_lazyrow_create(int x, int y, int w, int h, int item_w, int count,
                                   kivo_list_item_fn item, void* user) {
  kivo_widget_t* r = kivo_list_create(x, y, w, h, count, item, user);
  if (!r) return nullptr;
  r->item_size = item_w > 0 ? item_w : kLazyRowItemDefault;
  r->horizontal = 1;
  return r;
}

int kivo_list_set_item_h(kivo_widget_t* w, int size) {
  if (!is_list(w)) return -1;
  if (size > 0) {
    w->item_size = size;
    mark(w);
  }
  return w->item_size;
}

void kivo_list_refresh(kivo_widget_t* w) {
  if (is_list(w)) mark(w);
}

int kivo_list_max_scroll(const kivo_widget_t* w) { return is_list(w) ? list_max(w) : 0; }

void kivo_list_set_scroll(kivo_widget_t* w, int s) {
  if (is_list(w)) set_scroll(w, s, list_max(w));
}

int kivo_list_scroll(const kivo_widget_t* w) { return is_list(w) ? w->scroll : 0; }

void kivo_list_scroll_by(kivo_widget_t* w, int delta) {
  if (is_list(w)) kivo_list_set_scroll(w, add_sat(w->scroll, delta));
}

int kivo_list_hit_index(const kivo_widget_t* w, int px, int py) {
  if (!is_list(w) || !hit(w, px, py)) return -1;
  // In 64 bits: the offset into the rectangle plus the scroll may pass INT_MAX.
  const int64_t c = (w->horizontal ? (int64_t)px - w->x : (int64_t)py - w->y) + w->scroll;
  if (c < 0) return -1;  // the gap a bounce opens before the first item
  const int64_t index = c / list_size(w);
  return (index >= 0 && index < w->item_count) ? (int)index : -1;
}

void kivo_list_set_selected(kivo_widget_t* w, int index) {
  if (!is_list(w)) return;
  if (index < 0) index = 0;
  if (w->item_count > 0 && index >= w->item_count) index = w->item_count - 1;
  if (index == w->sel_index) return;
  w->sel_index = index;
  mark(w);
}

int kivo_list_selected(const kivo_widget_t* w) { return is_list(w) ? w->sel_index : -1; }

void kivo_list_set_on_tap(kivo_widget_t* w, kivo_list_tap_fn cb, void* user) {
  if (!is_list(w)) return;
  w->tap_cb = cb;
  w->tap_user = user;
}

int kivo_list_tap_at(kivo_widget_t* w, int px, int py) {
  const int index = kivo_list_hit_index(w, px, py);
  if (index < 0) return -1;
  kivo_list_set_selected(w, index);
  if (w->tap_cb) w->tap_cb(index, w->tap_user);
  return index;
}

// ---- List view --------------------------------------------------------------

kivo_widget_t* kivo_listview_create(int x, int y, int w, int h, int count, kivo_listview_row_fn row,
                                    void* user, int sel_mode) {
  kivo_widget_t* r = alloc(KIVO_WIDGET_LISTVIEW, x, y, w, h);
  if (!r) return nullptr;
  r->item_count = count > 0 ? count : 0;
  r->row_cb = row;
  r->user = user;
  r->sel_index = -1;
  r->item_size = kListViewRowDefault;
  r->sel_mode = (sel_mode >= KIVO_LISTV_SEL_NONE && sel_mode <= KIVO_LISTV_SEL_MULTI)
                    ? sel_mode
                    : KIVO_LISTV_SEL_NONE;
  if (r->sel_mode == KIVO_LISTV_SEL_MULTI && r->item_count > 0) reset_bits(r, r->item_count);
  return finish(r);
}

int kivo_listview_set_item_h(kivo_widget_t* w, int h) {
  if (!is_listview(w)) return -1;
  if (h > 0) {
    w->item_size = h;
    mark(w);
  }
  return w->item_size;
}

void kivo_listview_set_count(kivo_widget_t* w, int count) {
  if (!is_listview(w)) return;
  if (count < 0) count = 0;
  if (count == w->item_count) return;
  w->item_count = count;
  if (w->sel_index >= count) w->sel_index = -1;
  if (w->sel_mode == KIVO_LISTV_SEL_MULTI) reset_bits(w, count);
  const int max = listview_max(w);
  if (w->scroll > max) w->scroll = max;
  mark(w);
}

void kivo_listview_refresh(kivo_widget_t* w) {
  if (!is_listview(w)) return;
  w->drawn_valid = 0;  // the drawn rows are stale: none may be moved
  mark(w);
}

int kivo_listview_max_scroll(const kivo_widget_t* w) { return is_listview(w) ? listview_max(w) : 0; }

void kivo_listview_set_scroll(kivo_widget_t* w, int s) {
  if (is_listview(w)) set_scroll(w, s, listview_max(w));
}

void kivo_listview_scroll_by(kivo_widget_t* w, int delta) {
  if (is_listview(w)) kivo_listview_set_scroll(w, add_sat(w->scroll, delta));
}

int kivo_listview_scroll(const kivo_widget_t* w) { return is_listview(w) ? w->scroll : 0; }

void kivo_listview_set_sel(kivo_widget_t* w, int i) {
  if (!is_listview(w)) return;
  if (w->sel_mode != KIVO_LISTV_SEL_SINGLE && w->sel_mode != KIVO_LISTV_SEL_MULTI) return;
  if (w->item_count <= 0) {
    w->sel_index = -1;
    return;
  }
  if (i >= w->item_count) i = w->item_count - 1;
  if (w->sel_mode == KIVO_LISTV_SEL_SINGLE) {
    // Stored as given: any negative index means no selection.
    if (i == w->sel_index) return;
    w->sel_index = i;
    mark(w);
    return;
  }
  if (i < 0) {
    if (w->sel_bits) memset(w->sel_bits, 0, (size_t)w->sel_words * sizeof(uint32_t));
    mark(w);
    return;
  }
  const int word = i / 32;
  if (word >= w->sel_words) {
    auto* grown = static_cast<uint32_t*>(calloc((size_t)word + 1, sizeof(uint32_t)));
    if (!grown) return;
    if (w->sel_bits) memcpy(grown, w->sel_bits, (size_t)w->sel_words * sizeof(uint32_t));
    free(w->sel_bits);
    w->sel_bits = grown;
    w->sel_words = word + 1;
  }
  w->sel_bits[word] ^= 1u << (i % 32);
  mark(w);
}

int kivo_listview_get_sel(const kivo_widget_t* w, int* out, int max) {
  if (!is_listview(w) || !out || max <= 0) return 0;
  if (w->sel_mode != KIVO_LISTV_SEL_MULTI) {
    if (w->sel_index < 0) return 0;
    out[0] = w->sel_index;
    return 1;
  }
  int n = 0;
  for (int k = 0; w->sel_bits && k < w->sel_words && n < max; ++k) {
    for (uint32_t bits = sel_word(w, k); bits && n < max; bits &= bits - 1)
      out[n++] = k * 32 + std::countr_zero(bits);
  }
  return n;
}

int kivo_listview_sel_count(const kivo_widget_t* w) {
  if (!is_listview(w)) return 0;
  if (w->sel_mode != KIVO_LISTV_SEL_MULTI) return w->sel_index >= 0 ? 1 : 0;
  int n = 0;
  for (int k = 0; w->sel_bits && k < w->sel_words; ++k) n += std::popcount(sel_word(w, k));
  return n;
}

int kivo_listview_hit(const kivo_widget_t* w, int px, int py) {
  if (!is_listview(w) || !hit(w, px, py)) return -1;
  // In 64 bits: the offset into the rectangle plus the scroll may pass INT_MAX.
  const int64_t c = (int64_t)py - w->y + w->scroll;
  const int64_t at = c / listview_size(w);
  if (c < 0 || at >= w->item_count) return -1;
  const int index = (int)at;
  if (w->row_cb) {
    kivo_listview_row_t row;
    if (!fetch_row(w, index, &row) || !row.enabled) return -1;
  }
  return index;
}

int kivo_listview_hit_op(const kivo_widget_t* w, int px, int py) {
  const int index = kivo_listview_hit(w, px, py);
  if (index < 0) return 0;
  if (px < w->x + 2 * (int64_t)w->w / 3) return 0;  // only the right third of a row counts
  if (w->row_cb) {
    kivo_listview_row_t row;
    if (!fetch_row(w, index, &row) || row.trailing == KIVO_LISTV_TRAIL_NONE) return 0;
  }
  return 1;
}

void kivo_listview_set_on_tap(kivo_widget_t* w, kivo_listview_tap_fn cb, void* user) {
  if (!is_listview(w)) return;
  w->row_tap_cb = cb;
  w->row_tap_user = user;
}

int kivo_listview_tap_at(kivo_widget_t* w, int px, int py) {
  const int index = kivo_listview_hit(w, px, py);
  if (index < 0) return -1;
  const int op = kivo_listview_hit_op(w, px, py);
  kivo_listview_set_sel(w, index);
  if (w->row_tap_cb) w->row_tap_cb(index, op, w->row_tap_user);
  return index;
}

}  // extern "C"
