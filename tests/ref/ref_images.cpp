// Reference pictures: every widget kind in its main states, hello's pages, a
// dialog, the sheet and the keyboard, in both styles, light and dark, at
// 16 bpp, and the primitives at 16 and 32 bpp, each compared pixel for pixel
// with the PNG committed under tests/ref/.
//
// A missing reference is written and the test says so (skipped); a
// mismatch writes <name>_err.png (what was drawn) and <name>_diff.png
// (differences in red) under the build's ref-out/ and names the first
// differing pixel. KIVO_REF_UPDATE=1 (make update-refs) rewrites them all.
//
// Every picture is drawn in a fresh process on the host backend: no
// settings but the style, no status nodes, a held clock, and the font set
// the build renders for hello, so the pictures do not depend on the machine.
//
// Sections: Overlay hook; Pictures; Scenes.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "hello.h"
#include "kivo_test.h"
#include "kivo_ui.h"
#include "platform/host.h"
#include "platform/settings_file.h"

using namespace kivo;

// ---- Overlay hook -----------------------------------------------------------

// The system layer's overlay hooks, here a camera for modal pictures: while
// armed, the first present copies the frame and queues a tap at the top-left
// corner and a back swipe, one of which ends every dialog, sheet and keyboard.
namespace {
bool g_armed = false;
std::vector<uint8_t> g_modal_frame;
}  // namespace

extern "C" void kivo_ui_global_render(void) {
  if (!g_armed) return;
  g_armed = false;
  const uint8_t* buf = kivo_ui_back_buf();
  g_modal_frame.assign(buf, buf + (size_t)kivo_ui_back_buf_pitch() * kivo_ui_height());
  kivo_input_inject(KIVO_EV_TAP, 0, 0);
  kivo_input_inject(KIVO_EV_SWIPE, KIVO_SWIPE_BACK, 200);
}

extern "C" int kivo_ui_global_hit(int, int) { return 0; }

namespace {

namespace host = platform::host;

// ---- Pictures ---------------------------------------------------------------

struct picture {
  int w = 0, h = 0;
  std::vector<uint8_t> rgb;
};

// A surface's pixels as 8-bit RGB (16 bpp widened by bit replication).
picture from_surface(const uint8_t* buf) {
  picture p;
  p.w = kivo_ui_width();
  p.h = kivo_ui_height();
  const int bpp = kivo_ui_back_buf_bpp();
  const size_t pitch = (size_t)kivo_ui_back_buf_pitch();
  p.rgb.resize((size_t)p.w * p.h * 3);
  uint8_t* out = p.rgb.data();
  for (int y = 0; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x, out += 3) {
      const uint8_t* s = buf + y * pitch + (size_t)x * (bpp / 8);
      if (bpp == 32) {
        uint32_t v;
        std::memcpy(&v, s, 4);
        out[0] = (uint8_t)(v >> 24);
        out[1] = (uint8_t)(v >> 16);
        out[2] = (uint8_t)(v >> 8);
      } else {
        uint16_t v;
        std::memcpy(&v, s, 2);
        const int r = v >> 11, g = (v >> 5) & 63, b = v & 31;
        out[0] = (uint8_t)(r << 3 | r >> 2);
        out[1] = (uint8_t)(g << 2 | g >> 4);
        out[2] = (uint8_t)(b << 3 | b >> 2);
      }
    }
  return p;
}

bool write_png(const std::string& path, const picture& p) {
  return stbi_write_png(path.c_str(), p.w, p.h, 3, p.rgb.data(), p.w * 3) != 0;
}

bool read_png(const std::string& path, picture* p) {
  kivo_img_t* img = kivo_img_load_file(path.c_str());
  if (!img) return false;
  p->w = img->w;
  p->h = img->h;
  p->rgb.resize((size_t)p->w * p->h * 3);
  for (size_t i = 0, n = (size_t)p->w * p->h; i < n; ++i)
    std::memcpy(&p->rgb[i * 3], img->pixels + i * 4, 3);
  kivo_img_free(img);
  return true;
}

std::string hex(const uint8_t* px) {
  char s[16];
  std::snprintf(s, sizeof s, "0x%02X%02X%02X", px[0], px[1], px[2]);
  return s;
}

enum class outcome { same, written, differ };

// Compares the picture with ref_dir/<name>.png, as the file comment says;
// *msg tells what was written or where the pictures differ.
outcome compare_ref(const std::string& name, const picture& got, const std::string& ref_dir,
                    const std::string& out_dir, bool update, std::string* msg) {
  const std::string ref = ref_dir + "/" + name + ".png";
  picture want;
  const bool have = read_png(ref, &want);
  if (update || !have) {
    if (!write_png(ref, got)) {
      *msg = "cannot write " + ref;
      return outcome::differ;
    }
    *msg = (have ? "rewrote " : "no reference yet: wrote ") + ref;
    return outcome::written;
  }
  const std::string out = out_dir + "/" + name;
  if (want.w != got.w || want.h != got.h) {
    write_png(out + "_err.png", got);
    *msg = name + ": drawn " + std::to_string(got.w) + "x" + std::to_string(got.h) + ", reference " +
           std::to_string(want.w) + "x" + std::to_string(want.h) + "; wrote " + out + "_err.png";
    return outcome::differ;
  }
  long differ = 0, first = -1;
  picture diff = got;
  for (size_t i = 0, n = (size_t)got.w * got.h; i < n; ++i) {
    uint8_t* d = &diff.rgb[i * 3];
    if (std::memcmp(&got.rgb[i * 3], &want.rgb[i * 3], 3) != 0) {
      if (first < 0) first = (long)i;
      ++differ;
      d[0] = 255, d[1] = 0, d[2] = 0;
    } else {
      for (int c = 0; c < 3; ++c) d[c] = (uint8_t)(d[c] / 4);  // the rest dimmed
    }
  }
  if (differ == 0) return outcome::same;
  write_png(out + "_err.png", got);
  write_png(out + "_diff.png", diff);
  const int fx = (int)(first % got.w), fy = (int)(first / got.w);
  *msg = name + ": " + std::to_string(differ) + " pixels differ, the first at (" + std::to_string(fx) +
         ", " + std::to_string(fy) + "): drawn " + hex(&got.rgb[(size_t)first * 3]) + ", reference " +
         hex(&want.rgb[(size_t)first * 3]) + "; wrote " + out + "_err.png and " + out + "_diff.png";
  return outcome::differ;
}

void check(const std::string& name, const picture& got) {
  const char* update = std::getenv("KIVO_REF_UPDATE");
  std::string msg;
  switch (compare_ref(name, got, KIVO_REF_DIR, KIVO_REF_OUT, update && std::strcmp(update, "1") == 0,
                      &msg)) {
  case outcome::same: return;
  case outcome::written:
    if (msg.rfind("no reference", 0) == 0) GTEST_SKIP() << msg << " (look at it, then commit it)";
    return;
  case outcome::differ: FAIL() << msg << " (make update-refs accepts the new pictures)";
  }
}

// ---- Scenes -----------------------------------------------------------------

int item_text(int index, char* buf, int size, void*) {
  return std::snprintf(buf, (size_t)size, "Item %d", index);
}

int row_text(int index, kivo_listview_row_t* row, void*) {
  static char titles[8][32], subs[8][32];
  std::snprintf(titles[index % 8], sizeof titles[0], "Row %d", index);
  std::snprintf(subs[index % 8], sizeof subs[0], "Detail of row %d", index);
  row->title = titles[index % 8];
  row->subtitle = subs[index % 8];
  row->trailing = index % 3;
  row->trailing_on = index % 2;
  row->enabled = index != 3;
  return 1;
}

void disable(kivo_widget_t* w) { kivo_widget_set_enabled(w, 0); }

// Buttons of every variant, plain, pressed, focused and disabled; the
// switch, slider, checkbox, radio and text field off, on and disabled.
void scene_controls() {
  static const char* const kNames[] = {"FILLED", "TONAL", "OUTLINED", "TEXT", "ELEVATED"};
  for (int v = 0; v < 5; ++v) {
    const int y = 16 + v * 52;
    kivo_btn_create_variant(8, y, 148, 44, kNames[v], v);
    kivo_widget_set_state(kivo_btn_create_variant(164, y, 148, 44, "PRESSED", v), KIVO_STATE_PRESSED, 1);
    disable(kivo_btn_create_variant(320, y, 152, 44, "DISABLED", v));
  }
  kivo_widget_set_state(kivo_btn_create(8, 276, 148, 44, "FOCUSED"), KIVO_STATE_FOCUSED, 1);

  kivo_switch_create(16, 336, 0);
  kivo_switch_create(96, 336, 1);
  disable(kivo_switch_create(176, 336, 1));
  disable(kivo_switch_create(256, 336, 0));

  kivo_slider_create(16, 384, 210, 0, 100, 40);
  disable(kivo_slider_create(250, 384, 210, 0, 100, 70));

  kivo_checkbox_create(16, 440);
  kivo_widget_set_selected(kivo_checkbox_create(64, 440), 1);
  kivo_widget_t* cb = kivo_checkbox_create(112, 440);
  kivo_widget_set_selected(cb, 1);
  disable(cb);
  kivo_radio_create(200, 440);
  kivo_widget_set_selected(kivo_radio_create(248, 440), 1);
  disable(kivo_radio_create(296, 440));

  static char typed[32] = "typed text";
  static char empty[32] = "";
  kivo_textfield_create(16, 496, 448, 52, "Placeholder", empty, sizeof empty, 0);
  kivo_widget_set_state(kivo_textfield_create(16, 560, 448, 52, "Name", typed, sizeof typed, 0),
                        KIVO_STATE_FOCUSED, 1);
  disable(kivo_textfield_create(16, 624, 448, 52, "Disabled", nullptr, 0, 0));
  kivo_ui_paint_full();
}

// Bars, card, divider, badges, progress and the floating action button.
void scene_containers() {
  kivo_widget_t* bar = kivo_topappbar_create(0, 0, 480, 56, "Title");
  kivo_topappbar_set_back(bar, 1);
  kivo_topappbar_add_action(bar, "EDIT");
  kivo_topappbar_add_action(bar, "MORE");

  kivo_widget_t* tabs = kivo_tabbar_create(0, 64, 480, 48);
  for (const char* t : {"ONE", "TWO", "THREE"}) kivo_tabbar_add_tab(tabs, t);
  kivo_tabbar_set_selected(tabs, 1);

  kivo_widget_t* card = kivo_card_create(16, 128, 448, 120);
  kivo_card_set_content(card, kivo_btn_create_variant(40, 170, 160, 44, "IN CARD", KIVO_BTN_TONAL));

  kivo_divider_create(16, 264, 448, 0);
  kivo_divider_create(240, 276, 60, 1);

  kivo_badge_create(40, 300);
  kivo_badge_set(kivo_badge_create(90, 300), 7);
  kivo_badge_set(kivo_badge_create(140, 300), 128);

  kivo_progress_create(16, 344, 448, 6, 0);
  kivo_progress_create(16, 364, 448, 6, 40);
  kivo_progress_create(16, 384, 448, 6, 100);
  kivo_progress_circular_create(60, 450, 28, 25);
  kivo_progress_circular_create(140, 450, 28, 75);
  kivo_progress_circular_create(220, 450, 28, 100);

  kivo_fab_create(400, 420, 56, "+");

  kivo_widget_t* nav = kivo_navigationbar_create(0, 640, 480, 80);
  for (const char* t : {"HOME", "LIST", "MORE"}) kivo_navigationbar_add_item(nav, t);
  kivo_navigationbar_set_selected(nav, 2);
  kivo_ui_paint_full();
}

// A list, lazy column and lazy row (scrolled, one item selected) and a list
// view with selection.
void scene_lists() {
  kivo_widget_t* list = kivo_list_create(8, 16, 228, 220, 20, item_text, nullptr);
  kivo_list_set_selected(list, 2);
  kivo_widget_t* col = kivo_lazycolumn_create(244, 16, 228, 220, 36, 50, item_text, nullptr);
  kivo_list_set_scroll(col, 54);
  kivo_list_set_selected(col, 3);
  kivo_lazyrow_create(8, 248, 464, 60, 90, 12, item_text, nullptr);
  kivo_widget_t* lv = kivo_listview_create(8, 320, 464, 392, 12, row_text, nullptr, 2);
  kivo_listview_set_sel(lv, 1);
  kivo_listview_set_sel(lv, 4);
  kivo_ui_paint_full();
}

// A test card of every primitive, in fixed colours.
void scene_primitives() {
  kivo_ui_clear(0x202830);
  kivo_ui_fill_rect(10, 10, 100, 60, 0xE04030);
  kivo_ui_draw_rect(120, 10, 100, 60, 0x40E060);
  kivo_gfx_fill_round(230, 10, 110, 60, 16, 0x3070F0);
  kivo_ui_draw_rect_round(350, 10, 120, 60, 20, 0xF0D040);
  kivo_ui_fill_rect_alpha(40, 40, 120, 60, 0xFFFFFF, 128);
  kivo_gfx_fill_round_alpha(260, 40, 120, 60, 12, 0x000000, 96);
  kivo_gfx_fill_circle(60, 170, 45, 0x30C0C0);
  kivo_gfx_fill_circle(160, 170, 1, 0xFFFFFF);
  kivo_gfx_ring_arc(260, 170, 45, 8, 0, 270, 0xF08030);
  kivo_gfx_ring_arc(370, 170, 45, 3, 90, 360, 0xA0A0FF);
  for (int i = 0; i < 8; ++i)
    kivo_gfx_line(20, 250 + i * 4, 460, 250 + i * 30, 1 + i, 0x808080 + (uint32_t)i * 0x101010);
  kivo_gfx_line(240, 260, 240, 500, 5, 0xFF00FF);
  for (int i = 0; i < 256; ++i) kivo_ui_fill_rect(i + 112, 520, 1, 40, (uint32_t)i * 0x010101);
  for (int i = 0; i < 256; ++i)
    kivo_ui_fill_rect(i + 112, 560, 1, 20, (uint32_t)i << 16 | (uint32_t)(255 - i));
  kivo_ui_text(16, 600, "Text 20 px: The quick brown fox", 20, 0xFFFFFF);
  kivo_ui_text(16, 640, "Title 28", 28, 0xFFE080);
  kivo_ui_text_right(464, 640, "right", 20, 0x80FF80);
  kivo_ui_text_center(240, 690, "centred", 20, 0x80C0FF);
  kivo_ui_flush();
}

// hello's pages, built as hello_app_main builds them, without its run loop.
void scene_page(int page) {
  kivo_view_t* home = home_view_create();
  kivo_view_t* full = full_view_create();
  kivo_view_t* demo = demo_view_create();
  kivo_view_page_push(kHomePage);
  if (page != kHomePage) kivo_view_page_push(page);
  (void)home;
  (void)full;
  (void)demo;
}

// A modal call with the camera armed: the picture is the frame it presents.
void modal(const std::function<void()>& show) {
  g_modal_frame.clear();
  g_armed = true;
  show();
  g_armed = false;
}

void scene_dialog() {
  scene_page(kHomePage);
  kivo_dialog_t* d = kivo_dialog_create(KIVO_DIALOG_LIST, "Pick a fruit");
  const char* const fruits[] = {"Apple", "Banana", "Cherry"};
  kivo_dialog_set_items(d, fruits, 3, 1);
  modal([d] { kivo_dialog_show(d); });
  kivo_dialog_free(d);
}

void scene_sheet() {
  scene_page(kHomePage);
  kivo_sheet_t* s = kivo_sheet_create("Options", 0);
  for (const char* t : {"Copy", "Delete", "Share"}) kivo_sheet_add_item(s, t);
  modal([s] { kivo_sheet_open(s); });
  kivo_sheet_free(s);
}

void scene_keyboard() {
  scene_page(kHomePage);
  kivo_text_input_t req{};
  std::strcpy(req.text, "hello");
  modal([&req] { kivo_ui_text_input(&req); });
}

// A page of Chinese text: sizes from 12 to 96, mixed with Latin, and a
// paragraph wrapped into a box and ended with an ellipsis.
void scene_chinese() {
  kivo_ui_clear(0xFAF8F2);
  const uint32_t ink = 0x202428, muted = 0x5A6068;
  kivo_ui_text(16, 12, "\xE4\xB8\xAD\xE6\x96\x87\xE6\x96\x87\xE5\xAD\x97 Chinese text", 28,
               ink);  // 中文文字
  int y = 56;
  for (int size : {12, 16, 20, 24}) {
    char label[96];
    std::snprintf(label, sizeof label,
                  "%d px \xE6\xB8\xA9\xE5\xBA\xA6\xE8\xAE\xBE\xE7\xBD\xAE"
                  "\xEF\xBC\x9A\xE5\xAE\xA4\xE5\x86\x85 23.5\xC2\xB0"
                  "C",
                  size);  // 温度设置：室内
    kivo_ui_text(16, y, label, size, ink);
    y += kivo_ui_text_height(size) + 6;
  }
  kivo_ui_text(16, y, "\xE4\xBD\xA0\xE5\xA5\xBD\xE4\xB8\x96\xE7\x95\x8C", 48, ink);  // 你好世界
  y += kivo_ui_text_height(48);
  kivo_ui_text(16, y, "23\xC2\xB0", 96, 0xC0392B);
  kivo_ui_text(16 + kivo_ui_text_width("23\xC2\xB0", 96) + 12, y + 40, "\xE5\xAE\xA4\xE6\xB8\xA9", 40,
               muted);  // 室温
  y += kivo_ui_text_height(96) + 8;
  kivo_ui_fill_rect(16, y - 4, 448, 1, 0xC8C4BC);
  kivo_ui_text_box(16, y + 4, 448, 4 * kivo_ui_text_height(20),
                   "\xE6\x96\x87\xE5\xAD\x97\xE5\x9C\xA8\xE6\xA1\x86\xE5\x86\x85\xE6\x8D\xA2"
                   "\xE8\xA1\x8C\xEF\xBC\x9A\xE6\xB1\x89\xE5\xAD\x97\xE4\xB9\x8B\xE9\x97\xB4"
                   "\xE9\x83\xBD\xE5\x8F\xAF\xE4\xBB\xA5\xE6\x96\xAD\xE5\xBC\x80\xEF\xBC\x8C"
                   "\xE6\xA0\x87\xE7\x82\xB9\xE4\xB8\x8D\xE5\x87\xBA\xE7\x8E\xB0\xE5\x9C\xA8"
                   "\xE8\xA1\x8C\xE9\xA6\x96\xE3\x80\x82Latin words wrap at spaces, and what does not "
                   "fit in the box ends with an ellipsis. \xE8\xBF\x99\xE4\xB8\x80\xE6\xAE\xB5"
                   "\xE5\xA4\xAA\xE9\x95\xBF\xE4\xBA\x86\xEF\xBC\x8C\xE6\x94\xBE\xE4\xB8\x8D"
                   "\xE4\xB8\x8B\xE7\x9A\x84\xE9\x83\xA8\xE5\x88\x86\xE4\xB8\x8D\xE4\xBC\x9A"
                   "\xE7\x94\xBB\xE5\x87\xBA\xE6\xA1\x86\xE5\xA4\x96\xE3\x80\x82",
                   20, ink, KIVO_ALIGN_LEFT, 0);
  kivo_ui_flush();
}

void with_antialias(void (*draw)()) {
  kivo_ui_set_antialias(1);
  draw();
  kivo_ui_set_antialias(0);
}

struct scene {
  const char* name;
  void (*draw)();
  bool modal;
  bool themed;  // drawn in each style and mode
};

constexpr scene kScenes[] = {
    {"controls", scene_controls, false, true},
    {"containers", scene_containers, false, true},
    {"lists", scene_lists, false, true},
    {"home", [] { scene_page(kHomePage); }, false, true},
    {"fullscreen", [] { scene_page(kFullPage); }, false, true},
    {"demo", [] { scene_page(kDemoPage); }, false, true},
    {"dialog", scene_dialog, true, true},
    {"sheet", scene_sheet, true, true},
    {"keyboard", scene_keyboard, true, true},
    {"primitives", scene_primitives, false, false},
    {"chinese", scene_chinese, false, false},
    // The same with anti-aliased edges.
    {"primitives_aa", [] { with_antialias(scene_primitives); }, false, false},
    {"controls_aa", [] { with_antialias(scene_controls); }, false, true},
};

struct ref_case {
  const scene* sc;
  int style;  // 0 default, 1 miuix
  int dark;
  int bpp;
  std::string name() const {
    if (!sc->themed) return std::string(sc->name) + "_" + std::to_string(bpp) + "bpp";
    return std::string(sc->name) + (style ? "_miuix" : "_default") + (dark ? "_dark" : "_light");
  }
};

std::vector<ref_case> all_cases() {
  std::vector<ref_case> out;
  for (const scene& s : kScenes) {
    if (!s.themed) {
      for (int bpp : {16, 32}) out.push_back({&s, 0, 0, bpp});
      continue;
    }
    for (int style : {0, 1})
      for (int dark : {0, 1}) out.push_back({&s, style, dark, 16});
  }
  return out;
}

void PrintTo(const ref_case& c, std::ostream* os) { *os << c.name(); }

class Ref : public ::testing::TestWithParam<ref_case> {
protected:
  void SetUp() override {
    for (const char* v : {"KIVO_UI_DUMP", "KIVO_FULLSCREEN", "KIVO_FONT_TIER", "KIVO_MULTI_FONT"})
      unsetenv(v);
    setenv("KIVO_FONT_PNG", KIVO_REF_FONT_DIR "/font.png", 1);
    setenv("KIVO_FONT_IDX", KIVO_REF_FONT_DIR "/font.idx", 1);
    setenv("KIVO_LOG_LEVEL", "ERROR", 1);
    host::reset();
    host::clock_hold(1000000);
    const ref_case& c = GetParam();
    // A memory display of the depth asked for: the surface takes its format.
    host::set_display(480, 720, c.bpp);
    if (c.style) host::set_node(platform::kSettingsPath, "ui.style = miuix\n");
    platform::use(&host::backend());
    kivo_ui_size_t size{480, 720};
    ASSERT_EQ(kivo_ui_init(&size), 0);
    ASSERT_EQ(kivo_ui_back_buf_bpp(), c.bpp);
    // The back buffer starts out as the allocator left it, and in application
    // mode nothing draws the status band's rows: start from black.
    std::memset(kivo_ui_back_buf(), 0, (size_t)kivo_ui_back_buf_pitch() * kivo_ui_height());
    kivo_ui_set_refresh_always_max(1);
    kivo_theme_set_mode(c.dark ? 1 : 0);
    ASSERT_EQ(kivo_ui_style(), c.style);
  }
  void TearDown() override {
    kivo_ui_shutdown();
    platform::use(nullptr);
  }
};

TEST_P(Ref, MatchesTheCommittedPicture) {
  const ref_case& c = GetParam();
#if defined(__arm__)
  // FreeType's fixed-point multiply on 32-bit ARM is its own assembly and
  // rounds a few edge pixels of rendered glyphs one level apart; the font
  // tests check those glyphs against FreeType within one level there.
  if (std::strcmp(c.sc->name, "chinese") == 0)
    GTEST_SKIP() << "rendered with FreeType, which rounds differently on 32-bit ARM";
#endif
  c.sc->draw();
  if (c.sc->modal) {
    ASSERT_FALSE(g_modal_frame.empty()) << "the modal call presented no frame";
    check(c.name(), from_surface(g_modal_frame.data()));
  } else {
    check(c.name(), from_surface(kivo_ui_back_buf()));
  }
}

// The comparison itself, on a 4 x 3 picture in a scratch directory.
TEST(RefCompare, WritesAMissingReferenceThenNamesTheFirstDifference) {
  kivo_test::TempDir dir;
  picture p;
  p.w = 4;
  p.h = 3;
  p.rgb.assign(4 * 3 * 3, 0x80);
  std::string msg;
  EXPECT_EQ(compare_ref("tiny", p, dir.path(), dir.path(), false, &msg), outcome::written);
  EXPECT_NE(msg.find("no reference yet"), std::string::npos) << msg;
  EXPECT_EQ(compare_ref("tiny", p, dir.path(), dir.path(), false, &msg), outcome::same);

  picture q = p;
  q.rgb[(1 * 4 + 2) * 3] = 0xFF;      // (2, 1)
  q.rgb[(2 * 4 + 3) * 3 + 2] = 0x00;  // (3, 2)
  ASSERT_EQ(compare_ref("tiny", q, dir.path(), dir.path(), false, &msg), outcome::differ);
  EXPECT_NE(msg.find("2 pixels differ, the first at (2, 1): drawn 0xFF8080, reference 0x808080"),
            std::string::npos)
      << msg;
  picture err, diff;
  ASSERT_TRUE(read_png(dir.file("tiny_err.png"), &err));
  ASSERT_TRUE(read_png(dir.file("tiny_diff.png"), &diff));
  EXPECT_EQ(err.rgb, q.rgb);
  EXPECT_EQ(diff.rgb[(1 * 4 + 2) * 3 + 0], 0xFF);  // a difference in red
  EXPECT_EQ(diff.rgb[(1 * 4 + 2) * 3 + 1], 0x00);
  EXPECT_EQ(diff.rgb[0], 0x20);  // the rest dimmed

  // Another size is a difference too; an update takes the new picture.
  picture wide = p;
  wide.w = 3;
  wide.h = 4;
  EXPECT_EQ(compare_ref("tiny", wide, dir.path(), dir.path(), false, &msg), outcome::differ);
  EXPECT_EQ(compare_ref("tiny", q, dir.path(), dir.path(), true, &msg), outcome::written);
  EXPECT_EQ(compare_ref("tiny", q, dir.path(), dir.path(), false, &msg), outcome::same);
}

INSTANTIATE_TEST_SUITE_P(All, Ref, ::testing::ValuesIn(all_cases()),
                         [](const ::testing::TestParamInfo<ref_case>& i) { return i.param.name(); });

}  // namespace
