/* A thermostat: the set temperature in large type, - and + buttons, a fan
 * slider, an eco switch and a settings list that opens a mode dialog and a
 * confirmation in Chinese. Every widget handles its own touches and shows
 * its own changes: the app hit-tests nothing and repaints nothing. A back
 * swipe or SIGTERM quits. */
#include <kivo_ui.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>

/* Indexed by g_mode, so the order fixes what each value means; setting_chosen() passes the count 3
   by hand and must follow a change in length. */
static const char* const kModes[] = {"Cool", "Heat", "Auto"};
static int g_temp = 21, g_mode = 2, g_fan = 40, g_eco = 0;
static kivo_widget_t *g_temp_label, *g_status, *g_fan_label, *g_fan_slider, *g_eco_switch;
static kivo_dialog_t *g_mode_dialog, *g_reset_dialog;

/* Rewrites the three labels from the globals. Handlers change a global first and then call this,
   and it needs the labels already created. */
static void show(void) {
  char text[64];
  snprintf(text, sizeof text, "%d°", g_temp);
  kivo_label_set_text(g_temp_label, text);
  /* With g_mode 2 and g_eco 1 this gives "Auto · eco"; with g_eco 0, just "Auto". */
  snprintf(text, sizeof text, "%s%s", kModes[g_mode], g_eco ? " · eco" : "");
  kivo_label_set_text(g_status, text);
  snprintf(text, sizeof text, "Fan %d%%", g_fan);
  kivo_label_set_text(g_fan_label, text);
}

static int step(kivo_widget_t* w, int event, int value, void* user) {
  (void)w;
  (void)event;
  (void)value;
  /* One handler serves both buttons: user points to the -1 or +1 that main() registered with each. */
  g_temp += *(const int*)user;
  /* Holds the temperature at 10 to 30: a tap on + at 30 makes 31, which goes back to 30. */
  g_temp = g_temp < 10 ? 10 : g_temp > 30 ? 30 : g_temp;
  show();
  return 1;
}

static int fan_changed(kivo_widget_t* w, int event, int value, void* user) {
  (void)w;
  (void)event;
  (void)user;
  g_fan = value;
  show();
  return 1;
}

static int eco_changed(kivo_widget_t* w, int event, int value, void* user) {
  (void)w;
  (void)event;
  (void)user;
  g_eco = value;
  show();
  return 1;
}

/* Reads g_mode afresh on each call, so the subtitle of row 0 follows the mode once the list asks
   for its rows again. */
static int row(int index, kivo_listview_row_t* r, void* user) {
  static const char* const titles[] = {"Mode", "Reset schedule"};
  (void)user;
  if (index < 0 || index > 1) return 0;
  r->title = titles[index];
  r->subtitle = index == 0 ? kModes[g_mode] : "Back to the factory plan";
  r->trailing = KIVO_LISTV_TRAIL_CHEVRON;
  r->enabled = 1;
  return 1;
}

static int setting_chosen(kivo_widget_t* w, int event, int index, void* user) {
  (void)w;
  (void)event;
  (void)user;
  if (index == 0) {
    kivo_dialog_set_items(g_mode_dialog, kModes, 3, g_mode);
    kivo_dialog_show(g_mode_dialog);
    /* A dismissed dialog leaves the mode as it was. The result becomes an index into kModes in
       show() and row(), so it has to stay within 0 to 2. */
    if (!kivo_dialog_dismissed(g_mode_dialog)) g_mode = kivo_dialog_result(g_mode_dialog);
  } else if (kivo_dialog_confirm(g_reset_dialog)) {
    g_temp = 21;
    g_fan = 40;
    g_eco = 0;
    /* show() writes labels only, so the slider and the switch are set here to agree with the
       globals. The mode is not part of the reset. */
    kivo_slider_set(g_fan_slider, g_fan);
    kivo_switch_set(g_eco_switch, 0);
  }
  show();
  kivo_listview_refresh(w); /* row 0 shows the mode */
  return 1;
}

/* Only asks for the exit; the clean-up runs in main() after kivo_ui_run() returns. */
static void quit(int sig) {
  (void)sig;
  kivo_ui_request_exit();
}

int main(void) {
  /* Static, so the pointers given to step() stay valid for the whole run. The casts drop const to
     fit the void* parameter; step() only reads through it. */
  static const int minus = -1, plus = 1;
  const char* reset_text[] = {"所有时段将恢复默认。"};
  kivo_widget_t* w;
#ifdef KIVO_BUILD_FONT_DIR
  /* The built-in pair applies only when neither variable is set; naming even one leaves both
     untouched. */
  if (!getenv("KIVO_FONT_PNG") && !getenv("KIVO_FONT_IDX")) {
    setenv("KIVO_FONT_PNG", KIVO_BUILD_FONT_DIR "/font.png", 1);
    setenv("KIVO_FONT_IDX", KIVO_BUILD_FONT_DIR "/font.idx", 1);
  }
#endif
  if (kivo_ui_init(NULL) != 0) return 1;
  signal(SIGTERM, quit);

  w = kivo_label_create(24, 44, 432, 32, "Living room");
  kivo_label_set_align(w, KIVO_ALIGN_CENTER);
  g_temp_label = kivo_label_create(24, 84, 432, 120, "");
  kivo_label_set_size(g_temp_label, 96);
  kivo_label_set_align(g_temp_label, KIVO_ALIGN_CENTER);
  g_status = kivo_label_create(24, 204, 432, 32, "");
  kivo_label_set_align(g_status, KIVO_ALIGN_CENTER);
  kivo_label_set_color(g_status, kivo_theme_get()->primary);

  w = kivo_btn_create_variant(40, 252, 180, 72, "−", KIVO_BTN_TONAL);
  kivo_btn_set_text_size(w, 48);
  kivo_widget_on(w, KIVO_WIDGET_EV_TAP, step, (void*)&minus);
  w = kivo_btn_create(260, 252, 180, 72, "+");
  kivo_btn_set_text_size(w, 48);
  kivo_widget_on(w, KIVO_WIDGET_EV_TAP, step, (void*)&plus);

  g_fan_label = kivo_label_create(24, 344, 432, 28, "");
  g_fan_slider = kivo_slider_create(34, 376, 412, 0, 100, g_fan);
  kivo_widget_on(g_fan_slider, KIVO_WIDGET_EV_CHANGE, fan_changed, NULL);
  kivo_label_create(24, 436, 300, 32, "Eco mode");
  /* Starts off to match the initial g_eco; change the two together. */
  g_eco_switch = kivo_switch_create(400, 436, 0);
  kivo_widget_on(g_eco_switch, KIVO_WIDGET_EV_CHANGE, eco_changed, NULL);

  /* The row count 2 must agree with the titles and the index check in row(). */
  w = kivo_listview_create(0, 492, 480, 112, 2, row, NULL, KIVO_LISTV_SEL_NONE);
  kivo_widget_on(w, KIVO_WIDGET_EV_CHANGE, setting_chosen, NULL);

  g_mode_dialog = kivo_dialog_create(KIVO_DIALOG_LIST, "Mode");
  g_reset_dialog = kivo_dialog_create(KIVO_DIALOG_CONFIRM, "重置日程？");
  kivo_dialog_set_items(g_reset_dialog, reset_text, 1, -1);
  kivo_dialog_set_buttons(g_reset_dialog, "取消", "确定");

  /* Fills the labels created empty above, before the first paint. */
  show();
  kivo_ui_paint_full();
  kivo_ui_run(NULL);
  kivo_dialog_free(g_mode_dialog);
  kivo_dialog_free(g_reset_dialog);
  kivo_ui_shutdown();
  return 0;
}
