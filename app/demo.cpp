// The hello app's widgets demo page (activity 2): one of every widget kind on
// a vertically scrolled page, a lazy column inside the list sub-view, and the
// fixed chrome over it. Scrolling rebuilds the content at the new offset and
// repaints through the draw registry; every other change invalidates only
// the rectangle it touched. Widget states live in g_ds across rebuilds.
// Calls: widgets and lists, draw registry, views, dialogs and sheets,
// status bar (height), theme, text, logging; the app's list, chrome and
// logic modules.
//
// Sections: State; Internal steps; Page callbacks; Public operations.
#include "hello.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

// Keeps the page as a set of live widgets, their rectangles and a few registered painters, all
// placed relative to one scroll offset. The create callback builds everything once at offset 0,
// each enter rebuilds it at the top, and after that drags and swipes shift what exists through
// demo_move_to. Taps are tried on the fixed chrome first and on the content last; a tap that
// changes a widget's state also records it in g_ds, from which the next build restores it.
// Building does not free what came before, so demo_free_content has to run ahead of every build
// but the first.
int g_demo = 0;
int g_demo_scroll = 0;
int g_drag_page = 0;
int g_demo_fab = 0;
kivo_widget_t* g_dprc = nullptr;
kivo_rect_t r_prc{};
kivo_widget_t* g_dsl = nullptr;
kivo_widget_t* g_dtab = nullptr;

namespace {

// ---- state -------------------------------------------------------------------

// Widget states that survive rebuilds.
struct demo_state {
  int sw_on = 1;
  int slider = 40;
  // Holds 31 characters and the terminator.
  char text[32] = {};
  int checkbox_sel = 0;
  // Exactly one of radio1 and radio2 is 1; a tap on either writes both.
  int radio1 = 1;
  int radio2 = 0;
  // One entry for each of the first five buttons; DISABLED has no stored selection.
  int btn_sel[5] = {0, 0, 0, 0, 0};
  int card_btn_sel = 0;
  int tab_sel = 1;
};

demo_state g_ds;
page_ctrl g_demo_ctrl{};

// Top and bottom screen rows of the band where content can be dragged. Together with
// g_demo_content_h they also set the scroll limit, and all three are zero until the first build.
int g_demo_ct = 0;
int g_demo_cb = 0;
int g_demo_content_h = 0;
int g_drag_slider = 0;
int g_drag_page_last_y = 0;
// Finger travel not yet turned into scrolling; positive means the finger went up.
int g_drag_page_delta = 0;
// Time of the last progress step in ms; 0 means that no tick has reached the animation yet.
uint64_t g_demo_prog_last = 0;

constexpr int kMaxSlots = 64;
// The content widgets that demo_free_content frees and demo_move_to shifts. The in-card button is
// handled apart from this list.
kivo_widget_t* g_dslot[kMaxSlots];
int g_dslot_n = 0;

struct demo_title {
  int x, y;
  const char* text;
};
constexpr int kMaxTitles = 16;
demo_title g_dtitle[kMaxTitles];
int g_dtitle_n = 0;
// Registry ids parallel to g_dtitle. Ids above 0 are live registrations; 0 marks an entry with
// nothing to unregister.
int g_dtitle_cid[kMaxTitles];
int g_slider_cid = 0;

constexpr int kTitleZ = 128;
constexpr int kTextSize = 20;
constexpr int kListRows = 100;

// The content widgets and the rectangles used to invalidate them.
constexpr int kVariantButtons = 5;
kivo_widget_t* g_dbtn[6];  // FILLED, TONAL, OUTLINED, TEXT, ELEVATED, DISABLED
kivo_rect_t r_btn[6];
kivo_widget_t* g_ddiv = nullptr;
kivo_widget_t* g_dsw = nullptr;
kivo_rect_t r_sw;
kivo_rect_t r_slv;  // slider value text
kivo_rect_t r_sl;
kivo_widget_t* g_dtf = nullptr;
kivo_rect_t r_tf;
kivo_widget_t* g_dchk = nullptr;
kivo_rect_t r_chk;
kivo_widget_t *g_drad1 = nullptr, *g_drad2 = nullptr;
kivo_rect_t r_rad1, r_rad2;
kivo_widget_t* g_dprg = nullptr;
kivo_rect_t r_prg;
kivo_widget_t* g_dcard = nullptr;
kivo_rect_t r_card;
kivo_widget_t* g_dcardbtn = nullptr;
kivo_rect_t r_cardbtn;
kivo_widget_t* g_dbadge = nullptr;
kivo_rect_t r_badge;
kivo_rect_t r_tab;
kivo_widget_t* g_ddlgbtn = nullptr;
kivo_rect_t r_dlgbtn;
kivo_widget_t* g_dsheetbtn = nullptr;
kivo_rect_t r_sheetbtn;

// ---- internal steps ------------------------------------------------------------

void invalidate(const kivo_rect_t& r) { kivo_ui_invalidate(r.x, r.y, r.w, r.h); }

// A widget that finds the list full is left out, and would then be neither moved nor freed. One
// build fills 21 of the 64 places, so kMaxSlots has to grow along with the content.
void slot_add(kivo_widget_t* w) {
  if (g_dslot_n < kMaxSlots) g_dslot[g_dslot_n++] = w;
}

// The registry keeps custom painters on every page; the demo's own draw only
// while the demo page is the one shown.
bool demo_shown() { return kivo_ui_activity_active() == kDemoPage; }

// The argument carries an index into g_dtitle, not an address, so the painter reads the title's
// current position. The range check covers an index that outlives a reset of g_dtitle_n.
void demo_draw_title(void* arg) {
  if (!demo_shown()) return;
  const int i = static_cast<int>(reinterpret_cast<intptr_t>(arg));
  if (i < 0 || i >= g_dtitle_n) return;
  kivo_ui_text(g_dtitle[i].x, g_dtitle[i].y, g_dtitle[i].text, kTextSize, kivo_theme_get()->primary);
}

// Reads the value from the widget itself, so slider_from_x has to set the slider before this
// repaints.
void demo_draw_slider_val(void*) {
  if (!g_dsl || !demo_shown()) return;
  char buf[28];
  snprintf(buf, sizeof buf, "slider = %d", kivo_slider_get(g_dsl));
  kivo_ui_text(r_slv.x, r_slv.y, buf, kTextSize, kivo_theme_get()->on_bg_muted);
}

// Stores the text pointer without copying it, so callers must pass strings that outlive the build,
// such as literals. Titles beyond kMaxTitles are dropped.
void title_add(int x, int y, const char* text) {
  if (g_dtitle_n >= kMaxTitles) return;
  const int i = g_dtitle_n++;
  g_dtitle[i] = {x, y, text};
  g_dtitle_cid[i] = kivo_draw_custom_register(kTitleZ, x, y, kivo_ui_text_width(text, kTextSize),
                                              kivo_ui_text_height(kTextSize), demo_draw_title,
                                              reinterpret_cast<void*>(static_cast<intptr_t>(i)));
}

kivo_widget_t* button_at(kivo_rect_t& r, int x, int y, int w, int h, const char* label, int variant) {
  r = {x, y, w, h};
  return kivo_btn_create_variant(x, y, w, h, label, variant);
}

// Slider value from a touch column: 0 at x = 16, 100 at x = 464 and beyond.
void slider_from_x(int x) {
  // Clamping comes before scaling, which keeps the result within 0 to 100. The division rounds
  // down: x = 240 gives 224 * 100 / 448 = 50, while x = 20 gives 400 / 448 = 0.
  int v = x - 16;
  if (v < 0) v = 0;
  if (v > 448) v = 448;
  g_ds.slider = v * 100 / 448;
  kivo_slider_set(g_dsl, g_ds.slider);
  invalidate(r_sl);
  invalidate(r_slv);
}

// Tries the targets one after another and stops at the first hit, returning 1, or 0 when nothing
// was hit. Focus is cleared first, so a tap elsewhere on the content ends the list's claim on
// vertical swipes.
int demo_content_tap(int x, int y) {
  g_demo_focus = 0;
  if (list_view_hit(x, y)) return 1;

  // Stops before index 5, so the DISABLED button never toggles.
  for (int i = 0; i < kVariantButtons; i++) {
    if (kivo_widget_hit(g_dbtn[i], x, y)) {
      const int sel = !kivo_widget_selected(g_dbtn[i]);
      kivo_widget_set_selected(g_dbtn[i], sel);
      invalidate(r_btn[i]);
      g_ds.btn_sel[i] = sel;
      return 1;
    }
  }
  // The loop value doubles as the new state of the first radio. A tap on the second one is found
  // at first = 0, which stores radio1 = 0 and radio2 = 1.
  for (int first = 1; first >= 0; first--) {
    if (kivo_widget_hit(first ? g_drad1 : g_drad2, x, y)) {
      // One radio of the pair is selected: the one tapped.
      kivo_widget_set_selected(g_drad1, first);
      kivo_widget_set_selected(g_drad2, !first);
      g_ds.radio1 = first;
      g_ds.radio2 = !first;
      invalidate(r_rad1);
      invalidate(r_rad2);
      return 1;
    }
  }
  if (kivo_widget_hit(g_dchk, x, y)) {
    const int sel = !kivo_widget_selected(g_dchk);
    kivo_widget_set_selected(g_dchk, sel);
    invalidate(r_chk);
    g_ds.checkbox_sel = sel;
    return 1;
  }
  if (kivo_widget_hit(g_dsw, x, y)) {
    g_ds.sw_on = !kivo_switch_get(g_dsw);
    kivo_switch_set(g_dsw, g_ds.sw_on);
    invalidate(r_sw);
    return 1;
  }
  if (kivo_widget_hit(g_dsl, x, y)) {
    slider_from_x(x);
    return 1;
  }
  if (kivo_widget_hit(g_dtf, x, y)) {
    if (kivo_textfield_activate(g_dtf) == 1) kivo_log(KIVO_LOG_INFO, "demo text field: %s", g_ds.text);
    g_ds.text[sizeof g_ds.text - 1] = '\0';
    invalidate(r_tf);
    return 1;
  }
  if (kivo_widget_hit(g_dcardbtn, x, y)) {
    const int sel = !kivo_widget_selected(g_dcardbtn);
    kivo_widget_set_selected(g_dcardbtn, sel);
    invalidate(r_cardbtn);
    g_ds.card_btn_sel = sel;
    return 1;
  }
  const int tab = kivo_tabbar_hit(g_dtab, x, y);
  // A negative index means that no tab was hit, so the search goes on.
  if (tab >= 0) {
    g_ds.tab_sel = tab;
    kivo_tabbar_set_selected(g_dtab, tab);
    invalidate(r_tab);
    return 1;
  }
  if (kivo_widget_hit(g_ddlgbtn, x, y)) {
    // The result is read straight after this call, which relies on the dialog blocking until it
    // closes.
    kivo_dialog_show(g_dlg);
    kivo_log(KIVO_LOG_INFO, "dialog result=%d", kivo_dialog_result(g_dlg));
    invalidate(r_dlgbtn);
    return 1;
  }
  if (kivo_widget_hit(g_dsheetbtn, x, y)) {
    const int row = kivo_sheet_open(g_sheet);
    kivo_log(KIVO_LOG_INFO, "sheet result=%d", row);
    invalidate(r_sheetbtn);
    return 1;
  }
  return 0;
}

// ---- page callbacks ------------------------------------------------------------

void demo_page_create(kivo_view_t* view, void* user) {
  // The page is still built when the list sub-view could not be created; it is just not attached.
  auto* ctrl = static_cast<page_ctrl*>(user);
  ctrl->view = view;
  kivo_view_t* sub = list_view_create();
  if (sub) kivo_view_add_child(view, sub);
  demo_init();
}

void demo_page_enter(kivo_view_t*, void* user) {
  static_cast<page_ctrl*>(user)->entered = 1;
  // From here on app.cpp routes taps, touches and ticks to this page. The rebuild below returns to
  // the top, while g_ds keeps the widget states from the previous visit.
  g_demo = 1;
  g_demo_focus = 0;
  list_view_enter();
  demo_rebuild_to(0);
  kivo_log(KIVO_LOG_INFO, "demo enter scroll=0");
}

void demo_page_leave(kivo_view_t*, void* user) {
  static_cast<page_ctrl*>(user)->entered = 0;
  // Leaving frees no content widgets and unregisters no painters here. The title and slider
  // painters stay quiet through demo_shown until the page returns.
  g_demo = 0;
  list_view_leave();
}

void demo_page_destroy(kivo_view_t*, void*) {
  // The chrome needs its own release, because it is built once in demo_init and is not in the slot
  // list.
  demo_free_content();
  chrome_free();
}

}  // namespace

// ---- public operations -----------------------------------------------------------

// Every row 0..99 exists, whether or not the caller gave room for its text.
int demo_list_src(int index, char* buf, int size, void*) {
  // A negative index or one from 100 up returns 0 and leaves buf untouched. Longer text is cut to
  // fit size, terminator included.
  if (index < 0 || index >= kListRows) return 0;
  if (buf && size > 0) snprintf(buf, static_cast<size_t>(size), "list item %d", index);
  return 1;
}

kivo_view_t* demo_view_create(void) {
  kivo_view_cbs_t cbs{};
  cbs.on_create = demo_page_create;
  cbs.on_enter = demo_page_enter;
  cbs.on_leave = demo_page_leave;
  cbs.on_destroy = demo_page_destroy;
  return kivo_view_create(kDemoPage, 0, &cbs, &g_demo_ctrl);
}

void demo_init(void) {
  // The push makes the demo page the active one during the build, so that its widgets are created
  // under activity 2 and not under the page active before. It must stay paired with the pop below.
  kivo_ui_activity_push(kDemoPage);
  chrome_create();
  demo_build_at(0);
  kivo_ui_activity_pop();
  g_demo_scroll = 0;
}

// Places every item at top plus a fixed base offset. With a 30 px status bar and s = 100, top is
// -70 and the first title lands at y = -6, above the screen. The counters are reset without
// freeing anything, so widgets of an earlier build must already be gone.
void demo_build_at(int s) {
  const int top = kivo_ui_statusbar_height() - s;  // y of base offset 0
  // The band starts 8 px under the 56 px app bar and ends 8 px above the floating button at y =
  // 616.
  g_demo_ct = kivo_ui_statusbar_height() + 64;
  g_demo_cb = 608;
  g_dslot_n = 0;
  g_dtitle_n = 0;

  title_add(16, top + 64, "BUTTONS 5-variants");
  g_dbtn[0] = button_at(r_btn[0], 16, top + 90, 212, 44, "FILLED", KIVO_BTN_FILLED);
  g_dbtn[1] = button_at(r_btn[1], 252, top + 90, 212, 44, "TONAL", KIVO_BTN_TONAL);
  g_dbtn[2] = button_at(r_btn[2], 16, top + 142, 212, 44, "OUTLINED", KIVO_BTN_OUTLINED);
  g_dbtn[3] = button_at(r_btn[3], 252, top + 142, 212, 44, "TEXT", KIVO_BTN_TEXT);
  g_dbtn[4] = button_at(r_btn[4], 16, top + 194, 212, 44, "ELEVATED", KIVO_BTN_ELEVATED);
  g_dbtn[5] = button_at(r_btn[5], 252, top + 194, 212, 44, "DISABLED", KIVO_BTN_FILLED);
  for (int i = 0; i < 6; i++) slot_add(g_dbtn[i]);
  // New widgets know nothing of earlier taps, so the saved selections are applied again after
  // creation.
  for (int i = 0; i < kVariantButtons; i++) kivo_widget_set_selected(g_dbtn[i], g_ds.btn_sel[i]);
  kivo_widget_set_enabled(g_dbtn[5], 0);

  g_ddiv = kivo_divider_create(16, top + 246, 448, 0);
  slot_add(g_ddiv);

  title_add(16, top + 262, "INPUT & STATE");
  r_sw = {16, top + 288, 56, 32};
  g_dsw = kivo_switch_create(r_sw.x, r_sw.y, g_ds.sw_on);
  slot_add(g_dsw);

  r_slv = {16, top + 332, 160, 24};
  g_slider_cid = kivo_draw_custom_register(kTitleZ, r_slv.x, r_slv.y, r_slv.w, r_slv.h,
                                           demo_draw_slider_val, nullptr);
  r_sl = {16, top + 356, 448, 40};
  g_dsl = kivo_slider_create(r_sl.x, r_sl.y, r_sl.w, 0, 100, g_ds.slider);
  slot_add(g_dsl);

  r_tf = {16, top + 404, 448, 44};
  g_dtf = kivo_textfield_create(r_tf.x, r_tf.y, r_tf.w, r_tf.h, "Type here...", g_ds.text,
                                sizeof g_ds.text, 0);
  slot_add(g_dtf);

  r_chk = {16, top + 458, 34, 34};
  g_dchk = kivo_checkbox_create(r_chk.x, r_chk.y);
  slot_add(g_dchk);
  r_rad1 = {252, top + 458, 34, 34};
  g_drad1 = kivo_radio_create(r_rad1.x, r_rad1.y);
  slot_add(g_drad1);
  r_rad2 = {252, top + 498, 34, 34};
  g_drad2 = kivo_radio_create(r_rad2.x, r_rad2.y);
  slot_add(g_drad2);
  kivo_widget_set_selected(g_dchk, g_ds.checkbox_sel);
  kivo_widget_set_selected(g_drad1, g_ds.radio1);
  kivo_widget_set_selected(g_drad2, g_ds.radio2);

  title_add(16, top + 538, "PROGRESS (animated)");
  r_prg = {16, top + 564, 448, 8};
  g_dprg = kivo_progress_create(r_prg.x, r_prg.y, r_prg.w, r_prg.h, logic_prog_get());
  slot_add(g_dprg);
  // This square is centred on the point given to the circular progress: 413 + 20 = 433 and 577 +
  // 20 = 597. The two must change together, since demo_tick invalidates only this area.
  r_prc = {413, top + 577, 40, 40};
  g_dprc = kivo_progress_circular_create(433, top + 597, 17, logic_prog_get());
  slot_add(g_dprc);

  title_add(16, top + 628, "CONTAINER");
  r_card = {16, top + 654, 448, 88};
  g_dcard = kivo_card_create(r_card.x, r_card.y, r_card.w, r_card.h);
  slot_add(g_dcard);
  // Deliberately not passed to slot_add: demo_free_content and demo_move_to treat this button by
  // name, and a slot entry as well would free it twice and shift it twice.
  g_dcardbtn = button_at(r_cardbtn, 32, top + 674, 416, 40, "IN-CARD BUTTON", KIVO_BTN_TONAL);
  kivo_widget_set_selected(g_dcardbtn, g_ds.card_btn_sel);
  r_badge = {68, top + 752, 18, 18};
  g_dbadge = kivo_badge_create(76, top + 760);
  slot_add(g_dbadge);
  r_tab = {16, top + 780, 448, 36};
  g_dtab = kivo_tabbar_create(r_tab.x, r_tab.y, r_tab.w, r_tab.h);
  kivo_tabbar_add_tab(g_dtab, "Playlist");
  kivo_tabbar_add_tab(g_dtab, "Queue");
  kivo_tabbar_add_tab(g_dtab, "Now");
  kivo_tabbar_set_selected(g_dtab, g_ds.tab_sel);
  slot_add(g_dtab);

  title_add(16, top + 824, "MODALS (blocking)");
  g_ddlgbtn = button_at(r_dlgbtn, 16, top + 850, 212, 44, "DIALOG", KIVO_BTN_OUTLINED);
  slot_add(g_ddlgbtn);
  g_dsheetbtn = button_at(r_sheetbtn, 252, top + 850, 212, 44, "SHEET", KIVO_BTN_OUTLINED);
  slot_add(g_dsheetbtn);

  const kivo_rect_t list = {16, top + 928, 448, 150};
  kivo_widget_t* lazy = kivo_lazycolumn_create(list.x, list.y, list.w, list.h, 40, kListRows,
                                               demo_list_src, nullptr);
  slot_add(lazy);

  kivo_card_set_content(g_dcard, g_dcardbtn);
  kivo_badge_set(g_dbadge, 3);
  // The title strip ends where the list begins, 902 + 26 = 928. demo_move_to repeats these offsets
  // and has to be changed with them.
  list_view_bind(lazy, list, kivo_rect_t{16, top + 902, 448, 26});
  // Sets how far the page scrolls. With status bar height h the limit is 1022 + (h + 64) - 608 =
  // 478 + h, which puts the list's bottom edge, base offset 1078, at y = 600, 8 px above the
  // band's end.
  g_demo_content_h = 1022;
}

// Releases the widgets, painters and list binding of the current build, but leaves g_ds and the
// chrome alone, so a following build can restore the page.
void demo_free_content(void) {
  for (int i = 0; i < g_dslot_n; i++) kivo_widget_free(g_dslot[i]);
  g_dslot_n = 0;
  kivo_widget_free(g_dcardbtn);
  g_dcardbtn = nullptr;
  for (int i = 0; i < g_dtitle_n; i++) {
    if (g_dtitle_cid[i] > 0) kivo_draw_unregister(g_dtitle_cid[i]);
    // Clearing the id keeps a later call from unregistering the same painter twice.
    g_dtitle_cid[i] = 0;
  }
  if (g_slider_cid > 0) kivo_draw_unregister(g_slider_cid);
  g_slider_cid = 0;
  g_dtitle_n = 0;
  list_view_release();

  // The slot list held these; forget them so no stale pointer is hit.
  for (auto& b : g_dbtn) b = nullptr;
  g_ddiv = g_dsw = g_dsl = g_dtf = g_dchk = g_drad1 = g_drad2 = nullptr;
  g_dprg = g_dprc = g_dcard = g_dbadge = g_dtab = g_ddlgbtn = g_dsheetbtn = nullptr;
}

void demo_rebuild_to(int s) {
  // The limit comes from the previous build's measurements, so it is computed before that build is
  // released. If nothing was built yet, it is 0 and every offset clamps to the top.
  int largest = g_demo_content_h + g_demo_ct - g_demo_cb;
  if (largest < 0) largest = 0;
  if (s < 0) s = 0;
  if (s > largest) s = largest;
  demo_free_content();
  demo_build_at(s);
  g_demo_scroll = s;
  demo_paint();
}

// Moves the built content to scroll offset s without rebuilding it: every
// widget, title, hit rectangle and the list binding shift by the change, and
// the painters are registered again at their new rectangles (the registry is
// a fixed table), so a drag step allocates nothing.
void demo_move_to(int s) {
  int largest = g_demo_content_h + g_demo_ct - g_demo_cb;
  if (largest < 0) largest = 0;
  if (s < 0) s = 0;
  if (s > largest) s = largest;
  // Going from offset 100 to 130 gives d = -30, so the content moves up. A request past either end
  // can clamp to the current offset; then d is 0 and only the repaint happens.
  const int d = g_demo_scroll - s;  // every y moves by d
  if (d != 0) {
    for (int i = 0; i < g_dslot_n; i++)
      if (g_dslot[i]) g_dslot[i]->y += d;
    if (g_dcardbtn) g_dcardbtn->y += d;
    // Every content rectangle set by demo_build_at must appear here. One left out would keep its
    // old place, and later invalidations would repaint the wrong area.
    kivo_rect_t* rects[] = {&r_btn[0], &r_btn[1], &r_btn[2],  &r_btn[3], &r_btn[4],  &r_btn[5],
                            &r_sw,     &r_slv,    &r_sl,      &r_tf,     &r_chk,     &r_rad1,
                            &r_rad2,   &r_prg,    &r_prc,     &r_card,   &r_cardbtn, &r_badge,
                            &r_tab,    &r_dlgbtn, &r_sheetbtn};
    for (kivo_rect_t* r : rects) r->y += d;
    for (int i = 0; i < g_dtitle_n; i++) {
      g_dtitle[i].y += d;
      if (g_dtitle_cid[i] > 0) kivo_draw_unregister(g_dtitle_cid[i]);
      g_dtitle_cid[i] = kivo_draw_custom_register(kTitleZ, g_dtitle[i].x, g_dtitle[i].y,
                                                  kivo_ui_text_width(g_dtitle[i].text, kTextSize),
                                                  kivo_ui_text_height(kTextSize), demo_draw_title,
                                                  reinterpret_cast<void*>(static_cast<intptr_t>(i)));
    }
    if (g_slider_cid > 0) kivo_draw_unregister(g_slider_cid);
    g_slider_cid = kivo_draw_custom_register(kTitleZ, r_slv.x, r_slv.y, r_slv.w, r_slv.h,
                                             demo_draw_slider_val, nullptr);
    // The list binding is computed from the offset instead of shifted by d. Both agree as long as
    // the status bar height is the same as at the build.
    const int top = kivo_ui_statusbar_height() - s;
    list_view_bind(g_dlc, kivo_rect_t{16, top + 928, 448, 150}, kivo_rect_t{16, top + 902, 448, 26});
  }
  g_demo_scroll = s;
  demo_paint();
}

void demo_paint(void) {
  kivo_ui_set_page_bg(kivo_theme_get()->bg);
  kivo_ui_paint_full();
}

// Tests the chrome before the content, because scrolled widgets can lie underneath it and would
// otherwise take its taps.
void demo_on_tap(int x, int y) {
  if (g_tb && kivo_topappbar_hit(g_tb, x, y) == -2) {
    kivo_view_page_pop();
    return;
  }
  if (kivo_widget_hit(g_fab, x, y)) {
    g_demo_fab++;
    char label[16];
    snprintf(label, sizeof label, "+%d", g_demo_fab);
    // The label is given at creation, so a new count needs a new button. Its z value has to be set
    // again, or it would lose its place above the content.
    kivo_widget_free(g_fab);
    g_fab = kivo_fab_create(406, 616, 56, label);
    kivo_widget_set_z(g_fab, 999);
    kivo_ui_invalidate(406, 616, 56, 56);
    return;
  }
  const int item = kivo_navigationbar_hit(g_nav, x, y);
  if (item == 2) {  // "More": the motion page slides in
    kivo_view_page_push_anim(motion_view(), KIVO_TRANSITION_SLIDE);
    return;
  }
  // The first two items only change the bar's selection; they do not scroll the page.
  if (item >= 0) {
    kivo_navigationbar_set_selected(g_nav, item);
    kivo_ui_invalidate(0, 680, 480, 40);
    return;
  }
  demo_content_tap(x, y);
}

void demo_swipe(int direction, int distance) {
  if (direction == KIVO_SWIPE_BACK) {
    kivo_view_page_pop();
    return;
  }
  if (direction != KIVO_SWIPE_UP && direction != KIVO_SWIPE_DOWN) return;
  // A drag of this touch has already moved the content.
  if (g_drag_page || g_drag_list) return;
  // A positive delta moves further down the page: an upward swipe of 120 at offset 50 asks for
  // 170. The list is offered the delta first, and the page scrolls only if the list declines it.
  const int delta = direction == KIVO_SWIPE_UP ? distance : -distance;
  if (list_view_swipe(delta)) return;
  demo_move_to(g_demo_scroll + delta);
}

// Starts a new touch by clearing what the last one left, then gives it to one owner: slider, list
// or page, in that order. The drag flags are not cleared on release, which lets demo_swipe
// recognise a swipe that belongs to a drag.
void demo_touch_down(int x, int y) {
  g_drag_slider = 0;
  g_drag_list = 0;
  g_drag_page = 0;
  g_drag_page_delta = 0;
  if (!g_demo) return;
  if (kivo_widget_hit(g_dsl, x, y)) {
    g_drag_slider = 1;
    slider_from_x(x);
    return;
  }
  if (list_view_down(x, y)) return;
  g_demo_focus = 0;
  if (y >= g_demo_ct && y < g_demo_cb && x >= 0 && x < kivo_ui_width()) {
    g_drag_page = 1;
    g_drag_page_last_y = y;
  }
}

void demo_touch_move(int x, int y) {
  if (!g_demo) return;
  if (g_drag_slider) {
    slider_from_x(x);
    return;
  }
  if (list_view_move(y)) return;
  if (!g_drag_page) return;
  // Small moves add up until a step is due. A finger going from 400 to 395 to 391 collects 5, then
  // 9, and only the second move scrolls, by the full 9.
  g_drag_page_delta += g_drag_page_last_y - y;
  g_drag_page_last_y = y;
  // Follow the finger in steps of at least 8 px, each a move of the content.
  if (g_drag_page_delta > 7 || g_drag_page_delta < -7) {
    demo_move_to(g_demo_scroll + g_drag_page_delta);
    g_drag_page_delta = 0;
  }
}

void demo_tick(uint64_t now) {
  if (kivo_view_transition_running()) return;  // not over a page change's frames
  // The first tick only starts the clock, so the first step comes at least 120 ms later.
  if (g_demo_prog_last == 0) g_demo_prog_last = now;
  if (now - g_demo_prog_last < 120) return;
  g_demo_prog_last = now;
  int p = logic_prog_get() + 3;
  // Wraps over the 101 values 0 to 100: 97 goes to 100, 98 to 0 and 99 to 1.
  if (p > 100) p -= 101;
  // Storing the value as well as showing it lets a rebuild create both indicators at the current
  // progress.
  logic_prog_set(p);
  kivo_progress_set(g_dprg, p);
  kivo_progress_set(g_dprc, p);
  invalidate(r_prg);
  invalidate(r_prc);
}

int demo_is_active(void) { return g_demo; }
