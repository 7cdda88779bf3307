// Hostile arguments across the whole public API: null records, records of
// the wrong kind, null strings and out-pointers, and the ends of the int
// range for sizes, indices, counts, coordinates, radii, alphas and levels,
// before kivo_ui_init, while initialised and after kivo_ui_shutdown. Where
// the API states a result for such an argument it is checked; everywhere
// else the call must simply return (the sanitizer build catches overruns
// and undefined arithmetic). Calls that block on the user are left out,
// except for the argument checks that return at once.
//
// Sections: Widgets shared by several tests; Surface, dirty set, presentation
// and primitives; Text and fonts; Theme; Widgets: null and wrong kinds;
// Widgets: the ends of the int range; Layout containers; Lists and list views;
// Draw registry and views; Input queue, touch state, run-loop helpers and
// activity stack; Keyboard, dialogs and sheets; Status bar, system information,
// collapse and hint; Logging; Config store; Notifications and the launcher
// client; Images; Calls that must not wait for ever.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <thread>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "backend.h"
#include "kivo_test.h"
#include "kivo_ui.h"
#include "platform/evdev.h"

using namespace kivo;

namespace {

// Each open reports failure whatever index it is given, so a scan for touch devices finds none and
// the tests depend only on the events they inject.
int no_ev_open(int) { return -1; }
// Reading fails as well, so no event can come from these hooks even if a read is tried without a
// successful open.
ssize_t no_ev_read(int, void*, size_t) { return -1; }
void no_ev_close(int) {}
void no_ev_mark() {}
const platform::evdev_ops kNoEvdev{no_ev_open, no_ev_read, no_ev_close, no_ev_mark};

// The values every int argument is tried with.
constexpr int kBad[] = {INT_MIN, INT_MIN + 1, -1, 0, 1, INT_MAX - 1, INT_MAX};
// The smaller set used for pairs of arguments.
constexpr int kEnds[] = {INT_MIN, -1, INT_MAX};

// No devices, the config store in a private directory and a launcher socket
// that does not exist; the surface, the status bar and the theme reach the
// host twin instead of the device's fixed paths.
class Abuse : public ::testing::Test {
protected:
  // Tests call kivo_ui_init themselves, so the host twin, the missing framebuffer, the empty
  // device table and both environment variables are in place before any surface is made.
  void SetUp() override {
    kivo_test::use_host();
    kivo_test::use_no_framebuffer();
    kivo_test::use_touch(&kNoEvdev);
    // The test framework builds a new fixture object for each test, so each test gets its own
    // directory. It has to exist before the two lines below ask it for paths.
    dir_ = std::make_unique<kivo_test::TempDir>();
    setenv("KIVO_DATA_DIR", dir_->path().c_str(), 1);
    // Nothing creates this path, so connecting to it fails. NotifySendToAStuckLauncherReturns
    // later replaces the variable with a socket of its own.
    setenv("KIVO_IPC_SOCK", dir_->file("no-launcher.sock").c_str(), 1);
  }
  // Runs even when a fatal assertion ends a test early, so an initialised library is not carried
  // into the next test. After in_every_phase this is a second shutdown in a row, which the library
  // has to accept.
  void TearDown() override { kivo_ui_shutdown(); }

  // Runs body before init (when this process has not initialised yet),
  // initialised at the given size, and after shutdown.
  template <typename F>
  void in_every_phase(F&& body, const kivo_ui_size_t* size = nullptr) {
    // A null back buffer is the sign that no surface exists. The phase therefore also runs on a
    // later call in the same test, because the previous call ended with a shutdown.
    if (!kivo_ui_back_buf()) {
      SCOPED_TRACE("before kivo_ui_init");
      // The flag tells the body whether a surface exists. A fatal assertion inside the body leaves
      // only that one run of it; the remaining phases still follow.
      body(false);
    }
    // The fatal form returns from this helper only, so the calling test carries on with its next
    // statement.
    ASSERT_EQ(kivo_ui_init(size), 0);
    kivo_ui_set_refresh_always_max(1);
    {
      SCOPED_TRACE("initialised");
      body(true);
    }
    kivo_ui_shutdown();
    // Besides checking the shutdown, this guarantees what the next call tests first: without a
    // null back buffer it would skip its uninitialised phase.
    ASSERT_EQ(kivo_ui_back_buf(), nullptr);
    {
      SCOPED_TRACE("after kivo_ui_shutdown");
      body(false);
    }
  }

  std::unique_ptr<kivo_test::TempDir> dir_;
};

// Calls fn with base, then with each argument replaced by every bad value,
// then with every pair of arguments set to the ends of the range.
template <size_t N, typename F>
void sweep(const int (&base)[N], F&& fn) {
  // The callback receives this scratch copy, rebuilt from base before each later call, so a
  // callback may change it without spoiling the next round. With N arguments there are 1 + 7N +
  // 9N(N-1)/2 calls: 24 for two, 83 for four, 178 for six.
  int a[N];
  std::memcpy(a, base, sizeof a);
  fn(a);
  // The other arguments keep their ordinary values here. A single bad value is thus tried without
  // a second one, such as a zero width, ending the call early and hiding it.
  for (size_t i = 0; i < N; ++i) {
    for (int v : kBad) {
      std::memcpy(a, base, sizeof a);
      a[i] = v;
      fn(a);
    }
  }
  // Starting j after i visits each pair of positions once, with nine combinations of the three end
  // values. This reaches sums such as x + w with both at INT_MAX, which the single replacements
  // above do not produce.
  for (size_t i = 0; i < N; ++i)
    for (size_t j = i + 1; j < N; ++j)
      for (int u : kEnds)
        for (int v : kEnds) {
          std::memcpy(a, base, sizeof a);
          a[i] = u;
          a[j] = v;
          fn(a);
        }
}

// ---- widgets shared by several tests ------------------------------------------

char g_field[32] = "field";

// Row callback for the plain and lazy lists. snprintf cuts the text to the caller's buffer and
// terminates it, so even index INT_MAX fits whatever size the list passes.
int item_text(int index, char* buf, int size, void*) {
  snprintf(buf, (size_t)size, "item %d", index);
  return 1;
}

int row_text(int index, kivo_listview_row_t* row, void*) {
  row->title = "row";
  row->subtitle = (index & 1) ? "sub" : nullptr;
  // The two remainders cycle with lengths 4 and 5, so twenty consecutive rows show every pairing
  // of icon_kind 0 to 3 with trailing 0 to 4. Odd rows also carry a subtitle and even rows a null
  // one.
  row->icon_kind = index % 4;
  row->trailing = index % 5;
  row->trailing_on = index & 1;
  row->enabled = 1;
  return 1;
}

// Only the first pixel is given; the language fills the other 60 of the 64 bytes with zero.
uint8_t g_img_px[4 * 4 * 4] = {0xFF, 0, 0, 0xFF};
// Has static storage, like its pixels, so it stays valid for as long as a button or image widget
// holds on to the pointer.
kivo_img_t g_img{4, 4, g_img_px};

// One widget of the kind with the given rectangle (a slider's h, a switch's
// and a badge's size are their own).
kivo_widget_t* make_kind(int kind, int x, int y, int w, int h) {
  // Gives the tests one way to build any kind from the same four numbers. An unknown kind yields
  // null, which the callers assert against, so a gap in the kind numbers or a kind without a case
  // here shows up at once.
  switch (kind) {
  case KIVO_WIDGET_BTN: return kivo_btn_create(x, y, w, h, "button");
  case KIVO_WIDGET_SLIDER: return kivo_slider_create(x, y, w, 0, 10, 5);
  case KIVO_WIDGET_SWITCH: return kivo_switch_create(x, y, 1);
  case KIVO_WIDGET_LIST: return kivo_list_create(x, y, w, h, 5, item_text, nullptr);
  case KIVO_WIDGET_CUSTOM: return kivo_widget_custom_create(x, y, w, h, nullptr, nullptr, nullptr);
  case KIVO_WIDGET_LAYOUT: return kivo_row_create(x, y, w, h, 4);
  // A spacer takes only a size; x and y are dropped.
  case KIVO_WIDGET_SPACER: return kivo_layout_spacer(w, h);
  // Every text field made here is handed the same 32-byte g_field, so fields that exist together
  // share their storage.
  case KIVO_WIDGET_TEXTFIELD:
    return kivo_textfield_create(x, y, w, h, "hint", g_field, sizeof g_field, 0);
  case KIVO_WIDGET_CARD: return kivo_card_create(x, y, w, h);
  case KIVO_WIDGET_DIVIDER: return kivo_divider_create(x, y, w, 0);
  case KIVO_WIDGET_BADGE: return kivo_badge_create(x, y);
  case KIVO_WIDGET_CHECKBOX: return kivo_checkbox_create(x, y);
  case KIVO_WIDGET_RADIO: return kivo_radio_create(x, y);
  case KIVO_WIDGET_PROGRESS: return kivo_progress_create(x, y, w, h, 50);
  case KIVO_WIDGET_TOPAPPBAR: return kivo_topappbar_create(x, y, w, h, "title");
  case KIVO_WIDGET_NAVIGATIONBAR: return kivo_navigationbar_create(x, y, w, h);
  case KIVO_WIDGET_TABBAR: return kivo_tabbar_create(x, y, w, h);
  case KIVO_WIDGET_FAB: return kivo_fab_create(x, y, w, "+");
  case KIVO_WIDGET_LISTVIEW:
    return kivo_listview_create(x, y, w, h, 5, row_text, nullptr, KIVO_LISTV_SEL_MULTI);
  case KIVO_WIDGET_LABEL: return kivo_label_create(x, y, w, h, "a label of some words");
  case KIVO_WIDGET_IMAGE: return kivo_image_create(x, y, w, h, &g_img, KIVO_FIT_COVER);
  case KIVO_WIDGET_SCROLL: return kivo_scroll_create(x, y, w, h);
  default: return nullptr;
  }
}

// Used both as an array length and as a loop limit. It relies on the kinds counting up from 0
// without gaps and on KIVO_WIDGET_SCROLL being the last; a kind added after that one needs this
// constant and make_kind changed together.
constexpr int kKinds = KIVO_WIDGET_SCROLL + 1;

// Frees its widgets when the test ends.
struct Zoo {
  std::vector<kivo_widget_t*> all;
  // Returns its argument so that a constructor call can be wrapped in place. Null is passed on but
  // not stored, which leaves the check to the caller.
  kivo_widget_t* add(kivo_widget_t* w) {
    if (w) all.push_back(w);
    return w;
  }
  // Children placed in a layout or card are listed here as well and freed one by one, so this
  // depends on containers not freeing what they hold. A widget stored here must not also be freed
  // by the test.
  ~Zoo() {
    for (kivo_widget_t* w : all) kivo_widget_free(w);
  }
};

// An operation of one widget kind, the value it returns for null and for any
// other kind (void operations return kVoid), and the call.
constexpr int kVoid = 0x5EED;
// The entries are lambdas without captures, since only those convert to the plain function
// pointer. For void operations the returned kVoid matches trivially, and the byte comparison in
// WidgetOperationsRefuseNullAndOtherKinds does the real checking.
struct KindOp {
  const char* name;
  int kind;
  int refused;
  int (*call)(kivo_widget_t* w, kivo_widget_t* other);
};

// Receives the rows listed by the kivo_listview_get_sel entry below; its length must stay at least
// the limit of 8 passed there.
int g_out[8];

// The second argument matters only to the card content, scroll add and layout add entries; the
// others ignore it. An operation added to the API is covered by the refusal test as soon as it has
// a row here.
const KindOp kKindOps[] = {
    {"kivo_btn_set_variant", KIVO_WIDGET_BTN, -1,
     [](kivo_widget_t* w, kivo_widget_t*) { return kivo_btn_set_variant(w, 1); }},
    {"kivo_btn_pressed", KIVO_WIDGET_BTN, 0,
     [](kivo_widget_t* w, kivo_widget_t*) { return kivo_btn_pressed(w); }},
    {"kivo_btn_set_label", KIVO_WIDGET_BTN, kVoid,
     [](kivo_widget_t* w, kivo_widget_t*) { return kivo_btn_set_label(w, "x"), kVoid; }},
    {"kivo_btn_set_text_size", KIVO_WIDGET_BTN, kVoid,
     [](kivo_widget_t* w, kivo_widget_t*) { return kivo_btn_set_text_size(w, 40), kVoid; }},
    {"kivo_btn_set_icon", KIVO_WIDGET_BTN, kVoid,
     [](kivo_widget_t* w, kivo_widget_t*) { return kivo_btn_set_icon(w, &g_img), kVoid; }},
    {"kivo_radio_set_group", KIVO_WIDGET_RADIO, -1,
     [](kivo_widget_t* w, kivo_widget_t*) { return kivo_radio_set_group(w, 3); }},
    {"kivo_label_set_text", KIVO_WIDGET_LABEL, kVoid,
     [](kivo_widget_t* w, kivo_widget_t*) { return kivo_label_set_text(w, "t"), kVoid; }},
    {"kivo_label_set_size", KIVO_WIDGET_LABEL, kVoid,
     [](kivo_widget_t* w, kivo_widget_t*) { return kivo_label_set_size(w, 30), kVoid; }},
    {"kivo_label_set_color", KIVO_WIDGET_LABEL, kVoid,
     [](kivo_widget_t* w, kivo_widget_t*) { return kivo_label_set_color(w, 0xFF0000), kVoid; }},
    {"kivo_label_set_align", KIVO_WIDGET_LABEL, kVoid,
     [](kivo_widget_t* w, kivo_widget_t*) { return kivo_label_set_align(w, KIVO_ALIGN_RIGHT), kVoid; }},
    {"kivo_label_set_lines", KIVO_WIDGET_LABEL, kVoid,
     [](kivo_widget_t* w, kivo_widget_t*) { return kivo_label_set_lines(w, 2), kVoid; }},
    {"kivo_label_text", KIVO_WIDGET_LABEL, 0,
     [](kivo_widget_t* w, kivo_widget_t*) {
       // Only a non-null empty string maps to 0, the refused value. A null pointer or any text
       // gives 1, so the refusal check also proves that the getter did not return null.
       const char* t = kivo_label_text(w);
       return t && t[0] == '\0' ? 0 : 1;
     }},
    {"kivo_image_set", KIVO_WIDGET_IMAGE, kVoid,
     [](kivo_widget_t* w, kivo_widget_t*) { return kivo_image_set(w, nullptr), kVoid; }},
    {"kivo_image_set_fit", KIVO_WIDGET_IMAGE, kVoid,
     [](kivo_widget_t* w, kivo_widget_t*) { return kivo_image_set_fit(w, KIVO_FIT_CONTAIN), kVoid; }},
    {"kivo_slider_set", KIVO_WIDGET_SLIDER, kVoid,
     [](kivo_widget_t* w, kivo_widget_t*) { return kivo_slider_set(w, 3), kVoid; }},
    {"kivo_slider_get", KIVO_WIDGET_SLIDER, 0,
     [](kivo_widget_t* w, kivo_widget_t*) { return kivo_slider_get(w); }},
    {"kivo_switch_set", KIVO_WIDGET_SWITCH, kVoid,
     [](kivo_widget_t* w, kivo_widget_t*) { return kivo_switch_set(w, 1), kVoid; }},
    {"kivo_switch_get", KIVO_WIDGET_SWITCH, 0,
     [](kivo_widget_t* w, kivo_widget_t*) { return kivo_switch_get(w); }},
    {"kivo_textfield_set_placeholder", KIVO_WIDGET_TEXTFIELD, kVoid,
     [](kivo_widget_t* w, kivo_widget_t*) { return kivo_textfield_set_placeholder(w, "p"), kVoid; }},
    {"kivo_textfield_set_text", KIVO_WIDGET_TEXTFIELD, kVoid,
     [](kivo_widget_t* w, kivo_widget_t*) { return kivo_textfield_set_text(w, "t"), kVoid; }},
    {"kivo_textfield_text", KIVO_WIDGET_TEXTFIELD, 0,
     [](kivo_widget_t* w, kivo_widget_t*) {
       // Same mapping as for the label: a wrong widget has to yield an empty string, and null
       // counts as a failure.
       const char* t = kivo_textfield_text(w);
       return t && t[0] == '\0' ? 0 : 1;
     }},
    {"kivo_textfield_activate", KIVO_WIDGET_TEXTFIELD, 0,
     [](kivo_widget_t* w, kivo_widget_t*) { return kivo_textfield_activate(w); }},
    {"kivo_card_set_content", KIVO_WIDGET_CARD, kVoid,
     [](kivo_widget_t* w, kivo_widget_t* other) { return kivo_card_set_content(w, other), kVoid; }},
    {"kivo_scroll_add", KIVO_WIDGET_SCROLL, -1,
     [](kivo_widget_t* w, kivo_widget_t* other) { return kivo_scroll_add(w, other); }},
    {"kivo_scroll_set_content_h", KIVO_WIDGET_SCROLL, -1,
     [](kivo_widget_t* w, kivo_widget_t*) { return kivo_scroll_set_content_h(w, INT32_MAX); }},
    {"kivo_scroll_set_scroll", KIVO_WIDGET_SCROLL, kVoid,
     [](kivo_widget_t* w, kivo_widget_t*) { return kivo_scroll_set_scroll(w, INT32_MIN), kVoid; }},
    {"kivo_scroll_content_h", KIVO_WIDGET_SCROLL, 0,
     [](kivo_widget_t* w, kivo_widget_t*) { return kivo_scroll_content_h(w); }},
    {"kivo_scroll_max_scroll", KIVO_WIDGET_SCROLL, 0,
     [](kivo_widget_t* w, kivo_widget_t*) { return kivo_scroll_max_scroll(w); }},
    {"kivo_badge_set", KIVO_WIDGET_BADGE, kVoid,
     [](kivo_widget_t* w, kivo_widget_t*) { return kivo_badge_set(w, 3), kVoid; }},
    {"kivo_progress_set", KIVO_WIDGET_PROGRESS, kVoid,
     [](kivo_widget_t* w, kivo_widget_t*) { return kivo_progress_set(w, 7), kVoid; }},
    {"kivo_topappbar_set_title", KIVO_WIDGET_TOPAPPBAR, kVoid,
     [](kivo_widget_t* w, kivo_widget_t*) { return kivo_topappbar_set_title(w, "t"), kVoid; }},
    {"kivo_topappbar_set_back", KIVO_WIDGET_TOPAPPBAR, kVoid,
     [](kivo_widget_t* w, kivo_widget_t*) { return kivo_topappbar_set_back(w, 1), kVoid; }},
    {"kivo_topappbar_add_action", KIVO_WIDGET_TOPAPPBAR, -1,
     [](kivo_widget_t* w, kivo_widget_t*) { return kivo_topappbar_add_action(w, "a"); }},
    {"kivo_topappbar_hit", KIVO_WIDGET_TOPAPPBAR, -1,
     [](kivo_widget_t* w, kivo_widget_t*) { return kivo_topappbar_hit(w, 5, 5); }},
    {"kivo_navigationbar_add_item", KIVO_WIDGET_NAVIGATIONBAR, -1,
     [](kivo_widget_t* w, kivo_widget_t*) { return kivo_navigationbar_add_item(w, "n"); }},
    {"kivo_navigationbar_set_selected", KIVO_WIDGET_NAVIGATIONBAR, kVoid,
     [](kivo_widget_t* w, kivo_widget_t*) { return kivo_navigationbar_set_selected(w, 2), kVoid; }},
    {"kivo_navigationbar_selected", KIVO_WIDGET_NAVIGATIONBAR, 0,
     [](kivo_widget_t* w, kivo_widget_t*) { return kivo_navigationbar_selected(w); }},
    {"kivo_navigationbar_hit", KIVO_WIDGET_NAVIGATIONBAR, -1,
     [](kivo_widget_t* w, kivo_widget_t*) { return kivo_navigationbar_hit(w, 5, 5); }},
    {"kivo_tabbar_add_tab", KIVO_WIDGET_TABBAR, -1,
     [](kivo_widget_t* w, kivo_widget_t*) { return kivo_tabbar_add_tab(w, "t"); }},
    {"kivo_tabbar_set_selected", KIVO_WIDGET_TABBAR, kVoid,
     [](kivo_widget_t* w, kivo_widget_t*) { return kivo_tabbar_set_selected(w, 2), kVoid; }},
    {"kivo_tabbar_hit", KIVO_WIDGET_TABBAR, -1,
     [](kivo_widget_t* w, kivo_widget_t*) { return kivo_tabbar_hit(w, 5, 5); }},
    {"kivo_layout_add", KIVO_WIDGET_LAYOUT, -1,
     [](kivo_widget_t* w, kivo_widget_t* other) { return kivo_layout_add(w, other); }},
    {"kivo_layout_arrange", KIVO_WIDGET_LAYOUT, kVoid,
     [](kivo_widget_t* w, kivo_widget_t*) { return kivo_layout_arrange(w), kVoid; }},
    {"kivo_widget_is_layout", KIVO_WIDGET_LAYOUT, 0,
     [](kivo_widget_t* w, kivo_widget_t*) { return kivo_widget_is_layout(w); }},
    {"kivo_widget_nchild", KIVO_WIDGET_LAYOUT, 0,
     [](kivo_widget_t* w, kivo_widget_t*) { return kivo_widget_nchild(w); }},
    {"kivo_widget_child_at", KIVO_WIDGET_LAYOUT, 0,
     [](kivo_widget_t* w, kivo_widget_t*) { return kivo_widget_child_at(w, 0) ? 1 : 0; }},
    {"kivo_list_set_item_h", KIVO_WIDGET_LIST, -1,
     [](kivo_widget_t* w, kivo_widget_t*) { return kivo_list_set_item_h(w, 30); }},
    {"kivo_list_refresh", KIVO_WIDGET_LIST, kVoid,
     [](kivo_widget_t* w, kivo_widget_t*) { return kivo_list_refresh(w), kVoid; }},
    {"kivo_listview_refresh", KIVO_WIDGET_LISTVIEW, kVoid,
     [](kivo_widget_t* w, kivo_widget_t*) { return kivo_listview_refresh(w), kVoid; }},
    {"kivo_list_max_scroll", KIVO_WIDGET_LIST, 0,
     [](kivo_widget_t* w, kivo_widget_t*) { return kivo_list_max_scroll(w); }},
    {"kivo_list_set_scroll", KIVO_WIDGET_LIST, kVoid,
     [](kivo_widget_t* w, kivo_widget_t*) { return kivo_list_set_scroll(w, 10), kVoid; }},
    {"kivo_list_scroll", KIVO_WIDGET_LIST, 0,
     [](kivo_widget_t* w, kivo_widget_t*) { return kivo_list_scroll(w); }},
    {"kivo_list_scroll_by", KIVO_WIDGET_LIST, kVoid,
     [](kivo_widget_t* w, kivo_widget_t*) { return kivo_list_scroll_by(w, 10), kVoid; }},
    {"kivo_list_hit_index", KIVO_WIDGET_LIST, -1,
     [](kivo_widget_t* w, kivo_widget_t*) { return kivo_list_hit_index(w, 5, 5); }},
    {"kivo_list_set_selected", KIVO_WIDGET_LIST, kVoid,
     [](kivo_widget_t* w, kivo_widget_t*) { return kivo_list_set_selected(w, 2), kVoid; }},
    {"kivo_list_selected", KIVO_WIDGET_LIST, -1,
     [](kivo_widget_t* w, kivo_widget_t*) { return kivo_list_selected(w); }},
    {"kivo_list_set_on_tap", KIVO_WIDGET_LIST, kVoid,
     [](kivo_widget_t* w, kivo_widget_t*) {
       return kivo_list_set_on_tap(
                  w, [](int, void*) {}, nullptr),
              kVoid;
     }},
    {"kivo_list_tap_at", KIVO_WIDGET_LIST, -1,
     [](kivo_widget_t* w, kivo_widget_t*) { return kivo_list_tap_at(w, 5, 5); }},
    {"kivo_listview_set_item_h", KIVO_WIDGET_LISTVIEW, -1,
     [](kivo_widget_t* w, kivo_widget_t*) { return kivo_listview_set_item_h(w, 30); }},
    {"kivo_listview_set_count", KIVO_WIDGET_LISTVIEW, kVoid,
     [](kivo_widget_t* w, kivo_widget_t*) { return kivo_listview_set_count(w, 9), kVoid; }},
    {"kivo_listview_max_scroll", KIVO_WIDGET_LISTVIEW, 0,
     [](kivo_widget_t* w, kivo_widget_t*) { return kivo_listview_max_scroll(w); }},
    {"kivo_listview_set_scroll", KIVO_WIDGET_LISTVIEW, kVoid,
     [](kivo_widget_t* w, kivo_widget_t*) { return kivo_listview_set_scroll(w, 10), kVoid; }},
    {"kivo_listview_scroll_by", KIVO_WIDGET_LISTVIEW, kVoid,
     [](kivo_widget_t* w, kivo_widget_t*) { return kivo_listview_scroll_by(w, 10), kVoid; }},
    {"kivo_listview_scroll", KIVO_WIDGET_LISTVIEW, 0,
     [](kivo_widget_t* w, kivo_widget_t*) { return kivo_listview_scroll(w); }},
    {"kivo_listview_set_sel", KIVO_WIDGET_LISTVIEW, kVoid,
     [](kivo_widget_t* w, kivo_widget_t*) { return kivo_listview_set_sel(w, 1), kVoid; }},
    {"kivo_listview_get_sel", KIVO_WIDGET_LISTVIEW, 0,
     [](kivo_widget_t* w, kivo_widget_t*) { return kivo_listview_get_sel(w, g_out, 8); }},
    {"kivo_listview_sel_count", KIVO_WIDGET_LISTVIEW, 0,
     [](kivo_widget_t* w, kivo_widget_t*) { return kivo_listview_sel_count(w); }},
    {"kivo_listview_hit", KIVO_WIDGET_LISTVIEW, -1,
     [](kivo_widget_t* w, kivo_widget_t*) { return kivo_listview_hit(w, 5, 5); }},
    {"kivo_listview_hit_op", KIVO_WIDGET_LISTVIEW, 0,
     [](kivo_widget_t* w, kivo_widget_t*) { return kivo_listview_hit_op(w, 400, 5); }},
    {"kivo_listview_set_on_tap", KIVO_WIDGET_LISTVIEW, kVoid,
     [](kivo_widget_t* w, kivo_widget_t*) {
       return kivo_listview_set_on_tap(
                  w, [](int, int, void*) {}, nullptr),
              kVoid;
     }},
    {"kivo_listview_tap_at", KIVO_WIDGET_LISTVIEW, -1,
     [](kivo_widget_t* w, kivo_widget_t*) { return kivo_listview_tap_at(w, 5, 5); }},
};

// Each N makes a separate function with its own address, which gives the theme test as many
// distinct listeners as it asks for from one definition.
template <int N>
void listener(int) {}

}  // namespace

// ---- surface, dirty set, presentation and primitives ---------------------------

TEST_F(Abuse, SurfaceAndPrimitivesTakeAnyIntAtAnySize) {
  // TearDown shuts the library down after every test, so no surface exists here even when other
  // tests ran first. The sizes below are answered without one.
  EXPECT_EQ(kivo_ui_back_buf(), nullptr);
  EXPECT_EQ(kivo_ui_width(), 480);
  EXPECT_EQ(kivo_ui_height(), 720);
  EXPECT_EQ(kivo_gfx_is_device(), 0);

  // 64 pixels of four bytes, exactly an 8 x 8 image; the blit sweep below may not describe more
  // than that.
  std::vector<uint8_t> rgba(64 * 4, 0x80);
  auto primitives = [&](bool live) {
    kivo_ui_clear(0x123456);
    kivo_ui_flush();
    // Each set of numbers goes through filling, outlining, marking and flushing in turn, so the
    // dirty bookkeeping and the region flush see the same extreme rectangles as the drawing.
    sweep({1, 2, 3, 4}, [](int* a) {
      kivo_ui_fill_rect(a[0], a[1], a[2], a[3], 0xFF00FF);
      kivo_ui_draw_rect(a[0], a[1], a[2], a[3], 0x00FF00);
      kivo_gfx_mark_dirty(a[0], a[1], a[2], a[3]);
      kivo_ui_flush_region(a[0], a[1], a[2], a[3]);
    });
    sweep({10, 20}, [](int* a) { kivo_ui_put_px(a[0], a[1], 0xFFFFFF); });
    sweep({5, 6, 40, 30, 8}, [](int* a) {
      kivo_gfx_fill_round(a[0], a[1], a[2], a[3], a[4], 0x336699);
      kivo_ui_draw_rect_round(a[0], a[1], a[2], a[3], a[4], 0x996633);
    });
    // The swept alpha is the sixth number, after the radius, and is tried far outside 0 to 255 in
    // both directions.
    sweep({5, 6, 40, 30, 8, 128},
          [](int* a) { kivo_gfx_fill_round_alpha(a[0], a[1], a[2], a[3], a[4], 0x336699, a[5]); });
    sweep({5, 6, 40, 30, 128},
          [](int* a) { kivo_ui_fill_rect_alpha(a[0], a[1], a[2], a[3], 0x1, a[4]); });
    sweep({50, 60, 9}, [](int* a) { kivo_gfx_fill_circle(a[0], a[1], a[2], 0xABCDEF); });
    sweep({1, 2, 30, 40, 4}, [](int* a) { kivo_gfx_line(a[0], a[1], a[2], a[3], a[4], 0x777777); });
    sweep({100, 100, 20, 4, 30, 200},
          [](int* a) { kivo_gfx_ring_arc(a[0], a[1], a[2], a[3], a[4], a[5], 0x445566); });
    sweep({3, 10, 0, 20, 14},
          [](int* a) { kivo_gfx_blit_icon(a[0], a[1], a[2], a[3], 0xFFFFFF, a[4]); });
    sweep({7, 8, 8, 8, 200}, [&](int* a) {
      // The image is 8 x 8: a larger w or h would describe more pixels than
      // the caller has, so those stay within it.
      const int w = a[2] > 8 ? 8 : a[2], h = a[3] > 8 ? 8 : a[3];
      // Only the upper side is limited: INT_MAX becomes 8, while INT_MIN, -1 and 0 still reach the
      // call as they are.
      kivo_gfx_blit_rgba(a[0], a[1], w, h, rgba.data(), a[4]);
    });
    // Here the size is valid and only the pixel pointer is bad, so a size check cannot be what
    // ends the call.
    kivo_gfx_blit_rgba(0, 0, 8, 8, nullptr, 255);
    for (int v : kBad) {
      kivo_ui_set_refresh_rate(v);
      kivo_ui_set_refresh_always_max(v);
      kivo_gfx_flush_hold(v);
      // Each hold is followed by a zero so that no held state carries over to the next value or to
      // the flushes below.
      kivo_gfx_flush_hold(0);
    }
    // The loop ended with INT_MAX; this puts back the setting that in_every_phase made before
    // calling the body.
    kivo_ui_set_refresh_always_max(1);
    kivo_gfx_mark_full();
    kivo_ui_flush();
    kivo_gfx_dirty_reset();

    // What draws at fixed rows (status bar, collapsed strip, hint, keyboard)
    // on a surface that may be smaller than those rows.
    for (int v : kBad) {
      kivo_ui_sys_set_system_mode(1);
      // The mask keeps the argument within 0 to 255: INT_MIN gives 0, -1 and INT_MAX give 255. The
      // status bar test passes the unmasked values.
      kivo_ui_statusbar_animate(v & 0xFF);
      kivo_ui_statusbar_set_collapsed(v & 1);
      kivo_ui_sys_statusbar_render_off(v);
      kivo_ui_swipe_hint(v);
      kivo_ui_flush();
    }
    // The hint, system mode and collapsed state live in the library, not in this body. They are
    // undone here so that the widget below and the next phase start from the plain state.
    kivo_ui_swipe_hint(0);
    kivo_ui_sys_set_system_mode(0);
    kivo_ui_statusbar_set_collapsed(0);
    // The keyboard is opened only with a surface here; ModalUiRefusesNullAndTakesAnyRequest covers
    // it without one.
    if (live) {
      kivo_text_input_t req{};
      kivo_ui_text_input_async(&req);
      kivo_ime_draw();
      kivo_ime_handle_tap(0, 500);
      // The request is a local of this block and the keyboard still refers to it, so the keyboard
      // has to be closed before the block ends.
      kivo_ime_close(0);
    }
    // The button keeps its 480 x 720 rectangle in every run, so on the 1 x 1 surface nearly all of
    // it lies outside.
    kivo_widget_t* b = kivo_btn_create(0, 0, 480, 720, "full");
    kivo_ui_paint_full();
    kivo_ui_invalidate(0, 0, 480, 720);
    kivo_widget_free(b);
    // Whatever rates were requested above, INT_MIN and INT_MAX included, the rate in effect must
    // be one of these three.
    EXPECT_TRUE(kivo_ui_effective_rate() == 15 || kivo_ui_effective_rate() == 30 ||
                kivo_ui_effective_rate() == 60);
    // Ties the flag to the library's own state: a back buffer exists in the initialised phase and
    // in neither of the others.
    EXPECT_EQ(kivo_ui_back_buf() != nullptr, live);
    EXPECT_TRUE(kivo_ui_back_buf_bpp() == 16 || kivo_ui_back_buf_bpp() == 32);
    if (live) {
      // Rows carry no padding, so at 32 bits a 480-pixel row takes 1920 bytes and at 16 bits 960.
      // The 1 x 1 surface checks the same rule with 4 or 2 bytes.
      EXPECT_EQ(kivo_ui_back_buf_pitch(), kivo_ui_back_buf_bpp() / 8 * kivo_ui_width());
    }
    kivo_ui_frames_presented();
    EXPECT_GT(kivo_ui_time_ms(), 0u);
  };
  in_every_phase(primitives);
  // The smallest surface and a request outside 1..4096 on both sides.
  const kivo_ui_size_t tiny{1, 1}, wild{INT_MIN, INT_MAX};
  // Each of the three calls begins without a surface, because the previous one ended in a
  // shutdown, so the body runs nine times in all.
  in_every_phase(primitives, &tiny);
  in_every_phase(primitives, &wild);
  // Read after the last shutdown: the size reported must still be in range although INT_MIN and
  // INT_MAX were requested.
  EXPECT_TRUE(kivo_ui_width() >= 1 && kivo_ui_width() <= 4096);
  EXPECT_TRUE(kivo_ui_height() >= 1 && kivo_ui_height() <= 4096);
}

// ---- text and fonts ---------------------------------------------------------------

TEST_F(Abuse, TextTakesNullAndTheEndsOfTheRange) {
  const std::string long_text(5000, 'W');
  in_every_phase([&](bool) {
    EXPECT_EQ(kivo_ui_text_width(nullptr, 20), 0);
    // Position and text size are swept with a null, an ordinary and an empty string. Measured
    // widths and heights may be zero for odd sizes but not negative.
    sweep({10, 20, 20}, [&](int* a) {
      kivo_ui_text(a[0], a[1], nullptr, a[2], 0xFFFFFF);
      kivo_ui_text_right(a[0], a[1], nullptr, a[2], 0xFFFFFF);
      kivo_ui_text_center(a[0], a[1], nullptr, a[2], 0xFFFFFF);
      kivo_ui_text(a[0], a[1], "Text", a[2], 0xFFFFFF);
      kivo_ui_text_right(a[0], a[1], "Text", a[2], 0xFFFFFF);
      kivo_ui_text_center(a[0], a[1], "Text", a[2], 0xFFFFFF);
      kivo_ui_text(a[0], a[1], "", a[2], 0xFFFFFF);
      EXPECT_GE(kivo_ui_text_width("Text", a[2]), 0);
      EXPECT_GE(kivo_ui_text_height(a[2]), 0);
    });
    // Right-aligned and centred text starts at a place derived from its width. A very long string
    // therefore pushes the start well past INT_MIN when x is already there.
    for (int v : kEnds) {
      kivo_ui_text_right(v, v, long_text.c_str(), 20, 0x1);
      kivo_ui_text_center(v, v, long_text.c_str(), 20, 0x1);
    }
    for (int v : kBad) {
      // The return value must be a tier from 0 to 2 even when the requested one is not, and
      // kivo_font_tier has to agree with that range after the loop.
      const int tier = kivo_font_set_tier(v);
      EXPECT_GE(tier, 0);
      EXPECT_LE(tier, 2);
    }
    // This runs again in the next phase, after the load below has been called once, so the load is
    // expected to leave the scalable fonts not ready in this set-up.
    EXPECT_EQ(kivo_gfx_mfont_ready(), 0);
    EXPECT_TRUE(kivo_font_tier() >= 0 && kivo_font_tier() <= 2);
    kivo_gfx_load_multifont();
  });
}

// ---- theme -----------------------------------------------------------------------

TEST_F(Abuse, ThemeIgnoresValuesOutsideItsRanges) {
  // Read before any change. Since the loop passes on only modes outside 0 to 2, the value must
  // come back the same after each attempt.
  const int mode = kivo_theme_get_mode();
  for (int v : kBad) {
    if (v < 0 || v > 2) {
      kivo_theme_set_mode(v);
      EXPECT_EQ(kivo_theme_get_mode(), mode) << v;
    }
    kivo_ui_set_style(v);
    // Every positive value selects style 1 and every other value style 0: INT_MAX gives 1, and -1
    // gives 0.
    EXPECT_EQ(kivo_ui_style(), v <= 0 ? 0 : 1) << v;
    // The defaults report style 0 whatever the current style is. For INT_MAX the line above has
    // just selected style 1, and this palette must still say 0.
    const kivo_palette_t p = kivo_theme_defaults(v);
    EXPECT_EQ(p.style, 0u);
    ASSERT_NE(kivo_theme_get(), nullptr);
  }
  kivo_theme_add_listener(nullptr);
  kivo_theme_remove_listener(nullptr);
  // Only listeners 0 to 9 are added in this test, so this removes one that is not registered.
  kivo_theme_remove_listener(listener<99>);
  void (*fns[])(int) = {listener<0>, listener<1>, listener<2>, listener<3>, listener<4>,
                        listener<5>, listener<6>, listener<7>, listener<8>, listener<9>};
  for (auto* f : fns) kivo_theme_add_listener(f);
  // The second round tries duplicates while the first ten registrations have already been
  // attempted.
  for (auto* f : fns) kivo_theme_add_listener(f);
  // The loop above left style 1 selected, so setting 0 and then 1 makes two real changes with the
  // listeners in place.
  kivo_ui_set_style(0);
  kivo_ui_set_style(1);
  for (auto* f : fns) kivo_theme_remove_listener(f);
  kivo_theme_reload();
  ASSERT_NE(kivo_theme_get(), nullptr);
}

// ---- widgets: null and wrong kinds ---------------------------------------------

TEST_F(Abuse, WidgetOperationsRefuseNullAndOtherKinds) {
  in_every_phase([](bool) {
    Zoo zoo;
    // Indexed by kind number, so by_kind[op.kind] is the one widget that an operation accepts.
    kivo_widget_t* by_kind[kKinds];
    for (int k = 0; k < kKinds; ++k) {
      by_kind[k] = zoo.add(make_kind(k, 10, 10, 100, 100));
      ASSERT_NE(by_kind[k], nullptr) << k;
    }
    // A separate card to offer as content. Passing one of the widgets under test instead could
    // make an operation refuse for the wrong reason, such as a widget being added to itself.
    kivo_widget_t* other = zoo.add(kivo_card_create(0, 0, 5, 5));
    for (const KindOp& op : kKindOps) {
      SCOPED_TRACE(op.name);
      // The null record comes first; the content offered with it is valid, so only the missing
      // widget can explain the refusal.
      EXPECT_EQ(op.call(nullptr, other), op.refused);
      for (int k = 0; k < kKinds; ++k) {
        if (k == op.kind) continue;
        // Taken afresh for each pair, because the calls with the right kind below change the
        // records as the table goes on. The comparison is shallow: it notices any write to the
        // record itself, not to memory it points to.
        kivo_widget_t before = *by_kind[k];
        EXPECT_EQ(op.call(by_kind[k], other), op.refused) << "kind " << k;
        EXPECT_EQ(std::memcmp(&before, by_kind[k], sizeof before), 0) << "kind " << k << " changed";
      }
      // The right kind takes a null second argument too (the text field's
      // keyboard would wait for the user).
      if (std::strcmp(op.name, "kivo_textfield_activate") != 0) op.call(by_kind[op.kind], nullptr);
    }

    // Operations common to every kind, with null records and out-pointers.
    auto handler = [](kivo_widget_t*, int, int, void*) { return 1; };
    EXPECT_EQ(kivo_widget_on(nullptr, KIVO_WIDGET_EV_TAP, handler, nullptr), -1);
    // The widget and the handler are good here, so the event number alone causes the refusal. Zero
    // is refused like the numbers beyond the last event.
    for (int ev : {INT_MIN, 0, KIVO_WIDGET_EV_CHANGE + 1, INT_MAX})
      EXPECT_EQ(kivo_widget_on(by_kind[0], ev, handler, nullptr), -1) << ev;
    EXPECT_EQ(kivo_radio_set_group(nullptr, 1), -1);
    // For null the two getters differ: the state word reads as enabled, while kivo_widget_enabled
    // answers 0.
    EXPECT_EQ(kivo_widget_state(nullptr), KIVO_STATE_ENABLED);
    EXPECT_EQ(kivo_widget_enabled(nullptr), 0);
    EXPECT_EQ(kivo_widget_selected(nullptr), 0);
    EXPECT_EQ(kivo_widget_owner(nullptr), 0);
    EXPECT_EQ(kivo_widget_hit(nullptr, 0, 0), 0);
    EXPECT_EQ(kivo_widget_z(nullptr), 0);
    EXPECT_EQ(kivo_draw_widget_registered(nullptr), 0);
    kivo_widget_opts_t o{};
    EXPECT_EQ(kivo_widget_set_opts(nullptr, &o), -1);
    EXPECT_EQ(kivo_widget_opts_get(nullptr, &o), -1);
    EXPECT_EQ(kivo_widget_set_opts(by_kind[0], nullptr), -1);
    EXPECT_EQ(kivo_widget_opts_get(by_kind[0], nullptr), -1);
    // Filled with non-zero numbers first, so the check can tell that the call cleared them. The OR
    // is zero only when all four fields are.
    kivo_rect_t r{1, 2, 3, 4};
    kivo_widget_rect(nullptr, &r);
    EXPECT_EQ(r.x | r.y | r.w | r.h, 0);
    kivo_widget_rect(by_kind[0], nullptr);
    // ~0u sets every state bit at once, including ones without a meaning.
    kivo_widget_set_state(nullptr, ~0u, 1);
    kivo_widget_set_enabled(nullptr, 1);
    kivo_widget_set_selected(nullptr, 1);
    kivo_widget_draw_state_layer(nullptr, kivo_theme_get());
    // Here the widget is valid and the theme is null, the reverse of the call above.
    kivo_widget_draw_state_layer(by_kind[0], nullptr);
    kivo_widget_draw(nullptr);
    kivo_widget_free(nullptr);
    kivo_widget_set_z(nullptr, 5);
    kivo_widget_clear_z(nullptr);
    kivo_draw_widget_register(nullptr);
    kivo_draw_widget_unregister(nullptr);
    kivo_draw_widget_set_view(nullptr, nullptr);
    // Null is legal content for a card, so nothing is reported; a layout refuses a null child with
    // -1.
    kivo_card_set_content(by_kind[KIVO_WIDGET_CARD], nullptr);
    EXPECT_EQ(kivo_layout_add(by_kind[KIVO_WIDGET_LAYOUT], nullptr), -1);
    kivo_layout_arrange(nullptr);

    // A record whose kind no constructor makes draws nothing.
    for (int kind : {INT_MIN, -1, kKinds, INT_MAX}) {
      // Built on the stack, so it must not go to Zoo or kivo_widget_free. Its size of 10 x 10
      // leaves the unknown kind as the reason for drawing nothing.
      kivo_widget_t odd{};
      odd.kind = kind;
      odd.w = odd.h = 10;
      kivo_widget_draw(&odd);
    }
  });
}

// Contents that would hold their own card (directly or through a layout)
// made drawing recurse until the stack ran out.
TEST_F(Abuse, ContainersRefuseToHoldThemselves) {
  ASSERT_EQ(kivo_ui_init(nullptr), 0);
  Zoo zoo;
  kivo_widget_t* card = zoo.add(kivo_card_create(0, 0, 50, 50));
  kivo_widget_t* row = zoo.add(kivo_row_create(0, 0, 50, 50, 0));
  kivo_widget_t* inner = zoo.add(kivo_card_create(0, 0, 50, 50));
  // The refusal is silent, so the child count is read back, and the draw that follows has to
  // return.
  kivo_card_set_content(card, card);
  EXPECT_EQ(kivo_widget_nchild(card), 0);
  kivo_widget_draw(card);

  // row now holds card. That makes the next attempt a cycle of length two, card to row to card,
  // which a check for the widget itself alone would miss.
  ASSERT_EQ(kivo_layout_add(row, card), 0);
  kivo_card_set_content(card, row);  // row holds card: refused
  kivo_widget_draw(row);
  kivo_widget_draw(card);

  kivo_card_set_content(inner, row);  // no cycle: kept
  // inner already holds row, which holds card. Adding inner to row would close the loop inner,
  // row, inner, this time from the layout side.
  EXPECT_EQ(kivo_layout_add(row, inner), -1);
  kivo_widget_draw(inner);
  // Arranging walks the children as drawing does, so it must also end after the refused attempts.
  kivo_layout_arrange(row);
  EXPECT_EQ(kivo_layout_add(row, row), -1);
}

// ---- widgets: the ends of the int range -------------------------------------------

TEST_F(Abuse, WidgetsTakeAnyGeometryAndValue) {
  in_every_phase([](bool) {
    Zoo zoo;
    // Paired with the pop at the end of the body, so the activity stack is level again before the
    // next phase.
    kivo_ui_activity_push(7);
    sweep({10, 20, 100, 60}, [&](int* a) {
      for (int k = 0; k < kKinds; ++k) {
        // Created and freed within each round instead of going into the Zoo, which would otherwise
        // hold one widget of each kind for all 83 rectangles until the body ended.
        kivo_widget_t* w = make_kind(k, a[0], a[1], a[2], a[3]);
        ASSERT_NE(w, nullptr);
        kivo_widget_draw(w);
        for (int p : kEnds) {
          // One coordinate is at an end of the range while the other lies on the widget's own
          // edge, so each axis is tested with the other one plausible.
          kivo_widget_hit(w, p, a[1]);
          kivo_widget_hit(w, a[0], p);
        }
        kivo_widget_hit(w, a[0], a[1]);
        kivo_widget_free(w);
      }
      kivo_widget_free(kivo_progress_circular_create(a[0], a[1], a[2], a[3]));
      // The last three numbers are the minimum, maximum and value. Even the ordinary base gives a
      // minimum of 60, a maximum of 10 and a value of 20, so reversed ranges are tried as well as
      // extreme ones.
      kivo_widget_free(kivo_slider_create(a[0], a[1], a[2], a[3], a[0], a[1]));
      // Item size and count come from the width and height, so the pair rounds include INT_MAX
      // items of size INT_MAX.
      kivo_widget_free(kivo_lazycolumn_create(a[0], a[1], a[2], a[3], a[2], a[3], item_text, nullptr));
      kivo_widget_free(kivo_lazyrow_create(a[0], a[1], a[2], a[3], a[2], a[3], item_text, nullptr));
      kivo_widget_free(kivo_divider_create(a[0], a[1], a[2], 1));
      kivo_widget_free(kivo_fab_create(a[0], a[1], a[2], nullptr));
    });

    // Values of every per-kind operation, drawn and hit at the ends of the range.
    kivo_widget_t* w[kKinds];
    // These widgets stay alive through the whole value loop, so each value meets the state left
    // behind by the one before.
    for (int k = 0; k < kKinds; ++k) w[k] = zoo.add(make_kind(k, 0, 40, 480, 300));
    kivo_widget_t* circ = zoo.add(kivo_progress_circular_create(240, 360, 50, 10));
    // Ten additions go past the eight entries that the selection and hit checks below allow for.
    // Their results are ignored because the last ones may be refused.
    for (int i = 0; i < 10; ++i) {
      kivo_topappbar_add_action(w[KIVO_WIDGET_TOPAPPBAR], "act");
      kivo_navigationbar_add_item(w[KIVO_WIDGET_NAVIGATIONBAR], "nav");
      kivo_tabbar_add_tab(w[KIVO_WIDGET_TABBAR], "tab");
    }
    kivo_topappbar_set_back(w[KIVO_WIDGET_TOPAPPBAR], INT_MIN);
    kivo_textfield_set_placeholder(w[KIVO_WIDGET_TEXTFIELD], nullptr);
    kivo_topappbar_set_title(w[KIVO_WIDGET_TOPAPPBAR], nullptr);
    EXPECT_EQ(kivo_topappbar_add_action(w[KIVO_WIDGET_TOPAPPBAR], nullptr), -1);
    for (int v : kBad) {
      // Position, size and variant are all the same bad value, and the label is null. The Zoo
      // frees these buttons at the end.
      kivo_widget_t* b = zoo.add(kivo_btn_create_variant(v, v, v, v, nullptr, v));
      ASSERT_NE(b, nullptr);
      // Creation and setting treat a bad variant differently: the constructor falls back to the
      // filled style, while the setter on the next line returns -1. Of the values tried, only 0
      // and 1 are valid.
      EXPECT_EQ(b->variant, (v >= 0 && v <= 4) ? v : KIVO_BTN_FILLED);
      EXPECT_EQ(kivo_btn_set_variant(w[KIVO_WIDGET_BTN], v), (v >= 0 && v <= 4) ? 0 : -1);
      kivo_slider_set(w[KIVO_WIDGET_SLIDER], v);
      // This slider was created with the range 0 to 10, so setting INT_MIN or INT_MAX must leave
      // it inside that range.
      EXPECT_GE(kivo_slider_get(w[KIVO_WIDGET_SLIDER]), 0);
      EXPECT_LE(kivo_slider_get(w[KIVO_WIDGET_SLIDER]), 10);
      kivo_switch_set(w[KIVO_WIDGET_SWITCH], v);
      // Any non-zero value switches it on and reads back as exactly 1, so -1 must give 1 and not
      // -1.
      EXPECT_EQ(kivo_switch_get(w[KIVO_WIDGET_SWITCH]), v != 0);
      kivo_badge_set(w[KIVO_WIDGET_BADGE], v);
      kivo_progress_set(w[KIVO_WIDGET_PROGRESS], v);
      kivo_progress_set(circ, v);
      kivo_navigationbar_set_selected(w[KIVO_WIDGET_NAVIGATIONBAR], v);
      const int sel = kivo_navigationbar_selected(w[KIVO_WIDGET_NAVIGATIONBAR]);
      EXPECT_TRUE(sel >= 0 && sel < 8) << v;
      kivo_tabbar_set_selected(w[KIVO_WIDGET_TABBAR], v);
      kivo_btn_set_text_size(w[KIVO_WIDGET_BTN], v);
      kivo_btn_set_icon(w[KIVO_WIDGET_BTN], &g_img);
      kivo_label_set_size(w[KIVO_WIDGET_LABEL], v);
      kivo_label_set_align(w[KIVO_WIDGET_LABEL], v);
      kivo_label_set_lines(w[KIVO_WIDGET_LABEL], v);
      kivo_image_set_fit(w[KIVO_WIDGET_IMAGE], v);
      // The cast reuses the bit pattern: -1 sets every bit. The last argument then decides between
      // setting and clearing them.
      kivo_widget_set_state(w[KIVO_WIDGET_BTN], (uint32_t)v, v & 1);
      // Every field gets the same number, so the order of the fields does not matter. A field
      // added to the structure later would be zero here until the list grows.
      kivo_widget_opts_t o{v, v, v, v, v, v, v, v, v, v, v};
      for (int k = 0; k < kKinds; ++k) {
        kivo_widget_set_opts(w[k], &o);
        // The states are set after the options, so the state layer is drawn with the extreme
        // options already in place.
        kivo_widget_set_state(w[k], KIVO_STATE_FOCUSED | KIVO_STATE_PRESSED, 1);
        kivo_widget_draw(w[k]);
        kivo_widget_draw_state_layer(w[k], kivo_theme_get());
        for (int p : kEnds) {
          kivo_widget_hit(w[k], p, p);
          kivo_widget_hit(w[k], v, 100);
        }
      }
      kivo_widget_draw(circ);
      // Nothing was added to this layout, so every index has to give null, 0 included.
      EXPECT_EQ(kivo_widget_child_at(w[KIVO_WIDGET_LAYOUT], v), nullptr);
      for (int p : kBad) {
        // The app bar has one result more than the other two bars: -2 is allowed here, while
        // navigation and tab bars stop at -1. No bar may report an index of 8 or above.
        const int a = kivo_topappbar_hit(w[KIVO_WIDGET_TOPAPPBAR], v, p);
        EXPECT_TRUE(a >= -2 && a < 8);
        const int n = kivo_navigationbar_hit(w[KIVO_WIDGET_NAVIGATIONBAR], v, p);
        EXPECT_TRUE(n >= -1 && n < 8);
        const int t = kivo_tabbar_hit(w[KIVO_WIDGET_TABBAR], v, p);
        EXPECT_TRUE(t >= -1 && t < 8);
      }
    }
    // Touch state seen by drawn buttons and the live feedback.
    for (int v : kEnds) {
      // The time is the largest unsigned value, so the feedback has to work out a hold time from
      // the far end of the clock as well as from extreme coordinates.
      kivo_input_touch_set(1, v, v, UINT32_MAX);
      kivo_widget_touch_refresh();
      kivo_widget_draw(w[KIVO_WIDGET_BTN]);
    }
    // Lifts the finger again, so the touch state does not leak into the next phase.
    kivo_input_touch_set(0, 0, 0, 0);
    kivo_widget_touch_refresh();
    kivo_ui_activity_pop();
  });
}

// ---- layout containers -------------------------------------------------------------

TEST_F(Abuse, LayoutsArrangeAnySizesAndSpacing) {
  in_every_phase([](bool) {
    Zoo zoo;
    for (int v : kBad) {
      for (int dir = 0; dir < 3; ++dir) {
        // The same value serves as position, size and, for rows and columns, spacing; the box
        // constructor takes no spacing.
        kivo_widget_t* c = zoo.add(dir == 0   ? kivo_row_create(v, v, v, v, v)
                                   : dir == 1 ? kivo_column_create(v, v, v, v, v)
                                              : kivo_box_create(v, v, v, v));
        ASSERT_NE(c, nullptr);
        // Adds seven spacers and seven buttons, so every container adds up sizes and margins from
        // both ends of the range at once.
        for (int u : kBad) {
          kivo_widget_t* s = zoo.add(kivo_layout_spacer(u, u));
          kivo_widget_opts_t o{};
          o.margin_x = o.margin_y = u;
          kivo_widget_set_opts(s, &o);
          kivo_layout_add(c, s);
          kivo_layout_add(c, zoo.add(kivo_btn_create(u, u, u, u, "b")));
        }
        kivo_widget_t* nested = zoo.add(kivo_column_create(0, 0, v, v, v));
        // Must come before the filling loop below, since a full container would refuse nested for
        // lack of room.
        EXPECT_EQ(kivo_layout_add(c, nested), 0);
        // c already holds nested, so this would form a cycle. The next line tries the same child a
        // second time, which is refused too.
        EXPECT_EQ(kivo_layout_add(nested, c), -1);
        EXPECT_EQ(kivo_layout_add(c, nested), -1);
        // Fills whatever room is left up to the limit. If an addition failed, the fatal assertion
        // in the loop leaves the body, so the loop cannot spin on a count that no longer grows.
        while (kivo_widget_nchild(c) < KIVO_WIDGET_MAX_CHILDREN)
          ASSERT_EQ(kivo_layout_add(c, zoo.add(kivo_layout_spacer(1, 1))), 0);
        // The refused spacer still belongs to the Zoo and is freed with the others.
        EXPECT_EQ(kivo_layout_add(c, zoo.add(kivo_layout_spacer(1, 1))), -1);
        kivo_layout_arrange(c);
        kivo_widget_draw(c);
      }
    }
  });
}

// ---- lists and list views -----------------------------------------------------------

TEST_F(Abuse, ListsTakeAnyCountSizeScrollAndPoint) {
  in_every_phase([](bool) {
    for (int count : kBad) {
      for (int size : kBad) {
        // The plain list has no item size in its constructor, so the call further down sets it.
        // The lazy row gets a null item callback, so drawing and tapping without one are covered
        // too.
        kivo_widget_t* lists[] = {
            kivo_list_create(0, 0, 480, 720, count, item_text, nullptr),
            kivo_lazycolumn_create(-5, 10, 300, 200, size, count, item_text, nullptr),
            kivo_lazyrow_create(10, -5, 300, 200, size, count, nullptr, nullptr),
        };
        for (kivo_widget_t* l : lists) {
          ASSERT_NE(l, nullptr);
          kivo_list_set_item_h(l, size);
          for (int v : kBad) {
            kivo_list_set_scroll(l, v);
            const int s = kivo_list_scroll(l);
            // Whatever was requested, the position read back lies between 0 and the list's own
            // maximum, even when the count is negative.
            EXPECT_GE(s, 0);
            EXPECT_LE(s, kivo_list_max_scroll(l));
            // The second call starts from where the first one ended, so a large step is also added
            // to a position that may already be at its limit.
            kivo_list_scroll_by(l, v);
            kivo_list_scroll_by(l, v);
            kivo_list_set_selected(l, v);
            const int sel = kivo_list_selected(l);
            EXPECT_GE(sel, 0);
            // An empty list still reports a selection of at least 0, and 0 is not below a count of
            // 0, so the upper bound is checked only when there are rows.
            if (count > 0) {
              EXPECT_LT(sel, count);
            }
            for (int p : kBad) {
              const int i = kivo_list_hit_index(l, v, p);
              // For a count of zero or less the second half cannot hold, so only -1 passes.
              EXPECT_TRUE(i == -1 || (i >= 0 && i < count));
              // The coordinates are swapped against the hit test. Since both loops run over the
              // same values, all pairs are still covered by the end.
              kivo_list_tap_at(l, p, v);
            }
            kivo_widget_draw(l);
          }
          kivo_widget_free(l);
        }
      }
    }
  });
}

// Crosses row counts with selection modes, valid or not, and uses each bad value in turn as row
// height, scroll position, selected row, output limit and tap point. Results are checked only for
// their range, since most of the geometry is meaningless.
TEST_F(Abuse, ListViewsTakeAnyCountSizeModeScrollAndPoint) {
  // Counts near INT_MAX in multi mode make a bitmap of 256 MiB: that case
  // is checked once below, not for every value.
  constexpr int kCounts[] = {INT_MIN, -1, 0, 1, 5, 100000, INT_MAX};
  in_every_phase([&](bool) {
    for (int count : kCounts) {
      for (int mode : {INT_MIN, -1, 0, 1, 2, 3, INT_MAX}) {
        // Of the counts listed, this leaves out only INT_MAX in multi mode. At one bit per row,
        // 100000 rows take about 12.5 kB.
        if (mode == KIVO_LISTV_SEL_MULTI && count > 100000) continue;
        kivo_widget_t* l = kivo_listview_create(0, 30, 480, 600, count, row_text, nullptr, mode);
        ASSERT_NE(l, nullptr);
        for (int v : kBad) {
          kivo_listview_set_item_h(l, v);
          kivo_listview_set_scroll(l, v);
          const int s = kivo_listview_scroll(l);
          EXPECT_GE(s, 0);
          EXPECT_LE(s, kivo_listview_max_scroll(l));
          kivo_listview_scroll_by(l, v);
          kivo_listview_scroll_by(l, v);
          kivo_listview_set_sel(l, v);
          int out[4] = {-7, -7, -7, -7};
          const int n = kivo_listview_get_sel(l, out, v);
          EXPECT_TRUE(n >= 0 && n <= (v > 0 ? (v < 4 ? v : 4) : 0));
          // A null output array gives 0 even when rows are selected; kivo_listview_sel_count is
          // the way to ask for the number alone.
          EXPECT_EQ(kivo_listview_get_sel(l, nullptr, 4), 0);
          EXPECT_GE(kivo_listview_sel_count(l), 0);
          for (int p : kBad) {
            const int i = kivo_listview_hit(l, v, p);
            EXPECT_TRUE(i == -1 || (i >= 0 && i < count));
            const int op = kivo_listview_hit_op(l, p, v);
            EXPECT_TRUE(op == 0 || op == 1);
            kivo_listview_tap_at(l, v, p);
          }
          kivo_widget_draw(l);
        }
        // Changes the count of a list that already has a scroll position and a selection: first to
        // a negative number, then to a few rows.
        kivo_listview_set_count(l, INT_MIN);
        kivo_listview_set_count(l, 7);
        // Multi mode is left out for the same reason as above: growing to INT_MAX rows would need
        // the large bitmap.
        if (mode != KIVO_LISTV_SEL_MULTI) kivo_listview_set_count(l, INT_MAX);
        kivo_widget_draw(l);
        kivo_widget_free(l);
      }
    }
    // A list view without a row callback.
    kivo_widget_t* bare = kivo_listview_create(0, 0, 480, 720, 3, nullptr, nullptr, 2);
    // The list has three rows but nobody to describe them, so both tapping and drawing must manage
    // without row contents.
    kivo_listview_tap_at(bare, 10, 10);
    kivo_widget_draw(bare);
    kivo_widget_free(bare);
  });

  // The last of INT_MAX rows selected: counting and listing the selection
  // used to walk every row, seconds per call.
  kivo_widget_t* huge = kivo_listview_create(0, 0, 480, 720, INT_MAX, row_text, nullptr, 2);
  // A row past the end is taken as the last one, so INT_MAX selects row INT_MAX - 1, as the last
  // check below confirms.
  kivo_listview_set_sel(huge, INT_MAX);
  kivo_listview_set_sel(huge, 3);
  int got[4] = {0, 0, 0, 0};
  // The list can be created without its bitmap when memory is short; it then counts no selected
  // rows, and the checks are skipped rather than failed.
  if (kivo_listview_sel_count(huge) != 0) {  // the bitmap could be allocated
    EXPECT_EQ(kivo_listview_sel_count(huge), 2);
    EXPECT_EQ(kivo_listview_get_sel(huge, got, 4), 2);
    // Rows are listed in ascending order although the last row was selected first.
    EXPECT_EQ(got[0], 3);
    EXPECT_EQ(got[1], INT_MAX - 1);
  }
  kivo_widget_free(huge);
}

// ---- draw registry and views ----------------------------------------------------------

TEST_F(Abuse, RegistryAndViewsRefuseBadHandlesAndRecords) {
  in_every_phase([](bool) {
    // Handle 0 means that nothing was registered; here the missing callback is the reason, as the
    // rectangle is fine.
    EXPECT_EQ(kivo_draw_custom_register(1, 0, 0, 10, 10, nullptr, nullptr), 0);
    std::vector<int> handles;
    sweep({3, 0, 0, 10, 10}, [&](int* a) {
      const int h = kivo_draw_custom_register(
          a[0], a[1], a[2], a[3], a[4], [](void*) {}, nullptr);
      // Only an empty or negative size is sure to be refused. Other rounds may be refused too, for
      // instance for their level, so their handles are kept only if positive.
      if (a[3] <= 0 || a[4] <= 0) {
        EXPECT_EQ(h, 0);
      }
      if (h > 0) handles.push_back(h);
      kivo_ui_invalidate(a[1], a[2], a[3], a[4]);
    });
    for (int v : kBad) {
      // The value 1 could be the handle of a live entry, so every positive value is replaced by
      // INT_MAX. The unregister call below uses the same replacement to avoid removing a real one.
      EXPECT_EQ(kivo_draw_set_z(v <= 0 ? v : INT_MAX, 1), -1);
      if (!handles.empty()) {
        // With a live handle the level decides: negative levels are refused, while zero and above,
        // up to INT_MAX, are accepted.
        EXPECT_EQ(kivo_draw_set_z(handles[0], v), v < 0 ? -1 : 0);
      }
      kivo_draw_unregister(v <= 0 ? v : INT_MAX);
    }
    kivo_ui_paint_full();
    // Empties the registry of this test's entries, so the capacity check below does not start with
    // them in it.
    for (int h : handles) kivo_draw_unregister(h);

    // A full registry refuses more and keeps working.
    std::vector<int> many;
    for (int i = 0; i < 300; ++i) {
      const int h = kivo_draw_custom_register(
          i, 0, 0, 1, 1, [](void*) {}, nullptr);
      if (h > 0) many.push_back(h);
    }
    // With at most 256 accepted, at least 44 of the 300 attempts were refused. Painting afterwards
    // shows that the entries already accepted still work.
    EXPECT_LE(many.size(), 256u);
    kivo_ui_paint_full();
    for (int h : many) kivo_draw_unregister(h);

    kivo_draw_view_register(nullptr);
    kivo_draw_view_unregister(nullptr);
    EXPECT_EQ(kivo_draw_view_entered(nullptr), 0);
    kivo_draw_view_set_z(nullptr, 5);
    kivo_view_free(nullptr);
    // Refusals are not reported alike: the add calls return -1, the sub push returns 0 and the sub
    // pop returns null.
    EXPECT_EQ(kivo_view_add_child(nullptr, nullptr), -1);
    EXPECT_EQ(kivo_view_add_widget(nullptr, nullptr), -1);
    kivo_view_set_z(nullptr, 3);
    EXPECT_EQ(kivo_view_z(nullptr), 0);
    EXPECT_EQ(kivo_view_screen_x(nullptr), 0);
    EXPECT_EQ(kivo_view_screen_y(nullptr), 0);
    EXPECT_EQ(kivo_view_parent(nullptr), nullptr);
    EXPECT_EQ(kivo_view_get_state(nullptr), 0);
    EXPECT_EQ(kivo_view_sub_push(nullptr, nullptr), 0);
    EXPECT_EQ(kivo_view_sub_pop(nullptr), nullptr);

    std::vector<kivo_view_t*> views;
    for (int id : kBad) {
      kivo_view_t* v = kivo_view_create(id, id, nullptr, nullptr);
      ASSERT_NE(v, nullptr);
      // The constructor used here takes no geometry, so the fields are written directly, past any
      // check a setter might make.
      v->x = v->y = id;
      v->w = v->h = id;
      views.push_back(v);
      EXPECT_EQ(kivo_view_add_widget(v, nullptr), -1);
      EXPECT_EQ(kivo_view_add_child(v, v), -1);
      kivo_view_set_z(v, id);
      // A negative level reads back as 0; others are kept unchanged.
      EXPECT_EQ(kivo_view_z(v), id < 0 ? 0 : id);
      kivo_view_page_push(id);
      kivo_view_page_replace(id);
    }
    // A chain of views at the ends of the range, then a cycle attempt.
    for (size_t i = 1; i < views.size(); ++i) {
      // Links the seven views into one chain in which each holds the next, so every parent above a
      // view also has extreme coordinates.
      EXPECT_EQ(kivo_view_add_child(views[i - 1], views[i]), 0);
    }
    // The last view would become the parent of the first, which is its own ancestor. The first has
    // no parent yet, so only the cycle can be the reason for the refusal.
    EXPECT_EQ(kivo_view_add_child(views.back(), views.front()), -1);
    EXPECT_EQ(kivo_view_add_child(views.back(), views[1]), -1);  // has a parent already
    for (kivo_view_t* v : views) {
      kivo_view_screen_x(v);
      kivo_view_screen_y(v);
      // Not put into a Zoo: once the view has taken the button, the test no longer frees it.
      kivo_widget_t* w = kivo_btn_create(v->x, v->y, 10, 10, "v");
      ASSERT_EQ(kivo_view_add_widget(v, w), 0);
      EXPECT_EQ(kivo_view_add_widget(v, w), -1);
      kivo_widget_set_z(w, INT_MIN);
      kivo_widget_set_z(w, INT_MAX);
      kivo_widget_z(w);
      kivo_widget_clear_z(w);
      kivo_draw_view_set_z(v, INT_MIN);
      kivo_draw_view_set_z(v, INT_MAX);
    }
    kivo_ui_paint_full();
    for (int v : kEnds) kivo_ui_invalidate(v, v, INT_MAX, INT_MAX);
    // Only seven pages were pushed, with one replacement after each, so most of these pops meet an
    // empty stack.
    for (int i = 0; i < 40; ++i) kivo_view_page_pop();
    // A child freed on its own used to stay listed and be freed again with
    // its parent.
    kivo_view_free(views[3]);
    // The view just freed was the fourth in the chain, and those below it went with it, so from
    // here on only the first three entries of views may be used.
    EXPECT_EQ(views[2]->nchildren, 0);
    kivo_view_t* kid = kivo_view_create(-1, 0, nullptr, nullptr);
    // Uses the place that the freed child gave up, so a stale entry left in the list would be
    // noticed when the parent is freed.
    EXPECT_EQ(kivo_view_add_child(views[2], kid), 0);
    kivo_view_free(views.front());  // frees the rest of the chain and kid
    kivo_ui_set_page_bg(0xFFFFFFFF);
    kivo_ui_page_bg();
  });
}

// ---- input queue, touch state, run-loop helpers and activity stack ------------------

TEST_F(Abuse, InputAndActivityTakeAnyInt) {
  // This test does not initialise the library: the queue, the touch state and the activity stack
  // all have to work without a surface.
  EXPECT_EQ(kivo_input_pop(nullptr), 0);
  kivo_ui_request_exit();  // no loop is running: no effect
  for (int v : kBad) {
    // The event type is a bad value too. The count below shows that the queue stores such events
    // instead of dropping them.
    kivo_input_inject(v, v, v);
    kivo_ui_set_long_press_ms(v);
    // Zero and negative times select the default of 500 ms; every positive time is kept, even
    // INT_MAX.
    EXPECT_EQ(kivo_ui_long_press_ms(), v <= 0 ? 500 : v);
    for (int h : kBad) {
      // The point must lie in the half-open range from 0 to h: 0 with h = 1 counts, 1 with h = 1
      // does not, and no negative position does.
      EXPECT_EQ(kivo_ui_input_is_notif_pull(v, h), (v >= 0 && v < h) ? 1 : 0);
    }
  }
  kivo_input_event_t ev;
  int n = 0;
  while (kivo_input_pop(&ev)) ++n;
  // One event was injected per value, so exactly seven must come out, none lost and none added by
  // the calls in between.
  EXPECT_EQ(n, static_cast<int>(sizeof kBad / sizeof kBad[0]));
  // How many of these the queue keeps is not checked; what matters is that it is empty after the
  // drain.
  for (int i = 0; i < 300; ++i) kivo_input_inject(KIVO_EV_TAP, i, i);
  kivo_input_drain();
  EXPECT_EQ(kivo_input_pop(&ev), 0);

  kivo_ui_set_long_press_cb([](int, int) {});
  // One millisecond is the shortest positive time, so a held touch reaches it almost at once and
  // the polls below can take the long-press path.
  kivo_ui_set_long_press_ms(1);
  sweep({10, 20, 30, 40}, [](int* a) {
    kivo_input_touch_set(1, a[0], a[1], UINT32_MAX);
    kivo_input_touch_hold_ms();
    kivo_input_touch_x();
    kivo_input_touch_y();
    kivo_input_long_press_poll();
    kivo_input_touch_move(a[2], a[3]);
    // Polled again after the move, because the finger may now be far from where it went down.
    kivo_input_long_press_poll();
    kivo_input_touch_release();
    kivo_input_touch_release();  // already up: no-op
    kivo_input_touch_move(a[0], a[1]);
    // Releases may queue events; emptying the queue in each round keeps every one of the 83 rounds
    // independent.
    kivo_input_drain();
  });
  // Reports a finger that is up while giving it extreme coordinates; neither the down flag nor the
  // hold time may reflect them.
  kivo_input_touch_set(0, INT_MIN, INT_MAX, 0);
  EXPECT_EQ(kivo_input_touch_down(), 0);
  EXPECT_EQ(kivo_input_touch_hold_ms(), 0u);
  // The callback is a library-wide setting, so it is cleared before the next test.
  kivo_ui_set_long_press_cb(nullptr);
  kivo_ui_feed_tick();
  kivo_ui_activity_ping();

  // The number of pops equals the number of pushes, so the stack ends empty whether or not it had
  // room for all 40. One more pop after the check tries the empty stack.
  for (int i = 0; i < 40; ++i) kivo_ui_activity_push(i == 0 ? INT_MIN : INT_MAX);
  for (int i = 0; i < 40; ++i) kivo_ui_activity_pop();
  EXPECT_EQ(kivo_ui_activity_active(), 0);
  kivo_ui_activity_pop();
}

// ---- keyboard, dialogs and sheets ------------------------------------------------------

TEST_F(Abuse, ModalUiRefusesNullAndTakesAnyRequest) {
  in_every_phase([](bool) {
    // With a real request this call blocks until the user answers; null has to be refused before
    // any waiting starts.
    EXPECT_EQ(kivo_ui_text_input(nullptr), 0);
    kivo_ui_text_input_async(nullptr);
    EXPECT_EQ(kivo_ime_active(), 0);
    kivo_ime_draw();
    for (int v : kEnds) {
      // No keyboard is open at this point, so taps are reported as not handled and are left to
      // whatever lies below.
      EXPECT_EQ(kivo_ime_handle_tap(v, v), 0);
    }
    // A caller may read the text at any time, so it must be a valid string even without an open
    // keyboard.
    ASSERT_NE(kivo_ime_text(), nullptr);
    kivo_ime_close(1);

    {
      // Requests with unterminated text and any limit, fed taps anywhere
      // (also with no surface to draw on).
      for (int max_len : kBad) {
        for (int kb_mode : {INT_MIN, 0, 1, INT_MAX}) {
          // The whole text buffer unterminated, so the committed copy must
          // end at its last byte.
          kivo_text_input_t req{};
          std::memset(req.text, 'x', sizeof req.text);
          // Copies three letters without a terminator, so the buffer reads as abc followed by x up
          // to its very last byte.
          std::memcpy(req.text, "abc", 3);
          req.kb_mode = kb_mode;
          req.max_len = max_len;
          req.on_change = [](const char* t, void*) { ASSERT_NE(t, nullptr); };
          req.user = nullptr;
          // The library keeps the pointer to req and writes to it on close, so the close below
          // must come before this iteration ends.
          kivo_ui_text_input_async(&req);
          EXPECT_EQ(kivo_ime_active(), 1);
          EXPECT_LE(std::strlen(kivo_ime_text()), 255u);
          // Forty columns by twenty-five rows make a thousand taps over the lower part of a
          // 720-row screen, close enough together to strike the keys in each keyboard mode.
          for (int x = 0; x < 480; x += 12)
            for (int y = 420; y < 720; y += 12) kivo_ime_handle_tap(x, y);
          for (int v : kBad) kivo_ime_handle_tap(v, 500);
          kivo_ime_draw();
          EXPECT_LE(std::strlen(kivo_ime_text()), 255u);
          kivo_ime_close(1);
          // The buffer began with an x in its last byte, so a zero there proves that the committed
          // text was written back with its terminator.
          EXPECT_EQ(req.text[KIVO_TEXT_INPUT_MAX - 1], '\0');
        }
      }
    }

    kivo_dialog_show(nullptr);
    EXPECT_EQ(kivo_dialog_result(nullptr), 0);
    EXPECT_EQ(kivo_dialog_confirm(nullptr), 0);
    kivo_dialog_close(nullptr);
    kivo_dialog_free(nullptr);
    kivo_dialog_set_items(nullptr, nullptr, 3, 0);
    kivo_dialog_set_ime(nullptr, nullptr);
    const std::string long_title(500, 'T');
    const char* items[40];
    // All entries share one long string that outlives the dialogs; the fourth is then made null so
    // that a missing row text is tried as well.
    for (auto& it : items) it = long_title.c_str();
    items[3] = nullptr;
    for (int kind : kBad) {
      // Odd kinds get no title. That covers -1, 1, INT_MIN + 1 and INT_MAX, while the even ones
      // get the 500-letter title.
      kivo_dialog_t* d = kivo_dialog_create(kind, kind & 1 ? nullptr : long_title.c_str());
      ASSERT_NE(d, nullptr);
      for (int n : kBad) {
        // The array holds 40 entries, so the huge counts come with a null array, while negative
        // counts still get the real one. The selected row equals the count and is therefore out of
        // range as well.
        kivo_dialog_set_items(d, n <= 40 ? items : nullptr, n, n);
        EXPECT_GE(d->count, 0);
        EXPECT_LE(d->count, KIVO_MODAL_MAX_ITEMS);
      }
      kivo_dialog_set_ime(d, nullptr);
      kivo_text_input_t req{};
      kivo_dialog_set_ime(d, &req);
      // A confirm dialog would be shown and wait for an answer here; for any other kind the call
      // has to return 0 at once.
      if (kind != KIVO_DIALOG_CONFIRM) {
        EXPECT_EQ(kivo_dialog_confirm(d), 0);
      }
      kivo_dialog_close(d);
      kivo_dialog_free(d);
    }

    EXPECT_EQ(kivo_sheet_add_item(nullptr, "x"), -1);
    EXPECT_EQ(kivo_sheet_open(nullptr), -1);
    kivo_sheet_free(nullptr);
    for (int h : kBad) {
      kivo_sheet_t* s = kivo_sheet_create(h & 1 ? nullptr : long_title.c_str(), h);
      ASSERT_NE(s, nullptr);
      EXPECT_GE(s->height, 0);
      // Each addition returns the index of the new row, and null texts take up a row like any
      // other, so the indices run without gaps up to the limit.
      for (int i = 0; i < KIVO_MODAL_MAX_ITEMS; ++i)
        EXPECT_EQ(kivo_sheet_add_item(s, i & 1 ? nullptr : long_title.c_str()), i);
      EXPECT_EQ(kivo_sheet_add_item(s, "more"), -1);
      kivo_sheet_free(s);
    }
  });
}

// Runs a blocking show while a second thread taps across the screen and
// swipes back until it returns (bounded: the thread gives up after 10 s).
template <typename F>
void answered(F&& show) {
  // Shared by both threads, hence atomic: the caller sets it once show returns, and the feeder
  // reads it before each tap.
  std::atomic<bool> done{false};
  std::thread feeder([&] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (int i = 0; !done && std::chrono::steady_clock::now() < until; ++i) {
      // The steps of 37 and 53 share no factor with 500 and 740, so each axis passes through all
      // its positions, x from -10 to 489 and y from -10 to 729. Taps just outside a 480 x 720
      // screen are thus included.
      kivo_input_inject(KIVO_EV_TAP, (i * 37) % 500 - 10, (i * 53) % 740 - 10);
      // After every eighth tap, about every 40 ms, a back swipe follows, so a window whose buttons
      // the taps miss can still be dismissed.
      if (i % 8 == 7) kivo_input_inject(KIVO_EV_SWIPE, KIVO_SWIPE_BACK, 100);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  show();
  done = true;
  // The feeder uses done by reference, so it must have ended before this function returns.
  feeder.join();
}

// Dialogs and sheets laid out on surfaces smaller than their cards, with
// every row filled with the longest text, until a tap or a back swipe ends them.
TEST_F(Abuse, DialogsAndSheetsShowOnAnySurface) {
  const std::string longest(200, 'W');
  const char* items[KIVO_MODAL_MAX_ITEMS];
  for (auto& it : items) it = longest.c_str();
  for (kivo_ui_size_t size : {kivo_ui_size_t{1, 1}, kivo_ui_size_t{30, 20}, kivo_ui_size_t{480, 720}}) {
    SCOPED_TRACE(size.width);
    // Each size needs a surface of its own, so the previous one is shut down first; in the first
    // round there is none yet.
    kivo_ui_shutdown();
    ASSERT_EQ(kivo_ui_init(&size), 0);
    for (int kind : {KIVO_DIALOG_CONFIRM, KIVO_DIALOG_LIST, KIVO_DIALOG_INPUT}) {
      for (int n : {0, 1, KIVO_MODAL_MAX_ITEMS}) {
        kivo_dialog_t* d = kivo_dialog_create(kind, longest.c_str());
        ASSERT_NE(d, nullptr);
        // With rows present the last one is preselected, which may lie outside the part that fits
        // on the screen. With none the selection is INT_MIN.
        kivo_dialog_set_items(d, items, n, n ? n - 1 : INT_MIN);
        kivo_text_input_t req{};
        req.max_len = INT_MAX;
        // Only the input dialog gets a text request. It is declared in this round, so it outlives
        // both the show and the free of the dialog.
        if (kind == KIVO_DIALOG_INPUT) kivo_dialog_set_ime(d, &req);
        answered([&] { kivo_dialog_show(d); });
        kivo_dialog_free(d);
      }
    }
    // The 719 is one row short of the tallest surface here, and INT_MAX is taller than any; on the
    // 1 x 1 surface even a height of 1 fills the screen.
    for (int h : {0, 1, 719, INT_MAX}) {
      kivo_sheet_t* s = kivo_sheet_create(longest.c_str(), h);
      ASSERT_NE(s, nullptr);
      for (int i = 0; i < KIVO_MODAL_MAX_ITEMS; ++i) kivo_sheet_add_item(s, longest.c_str());
      int r = 0;
      answered([&] { r = kivo_sheet_open(s); });
      // The result is -1 when the sheet was dismissed, otherwise the index of the chosen row.
      EXPECT_TRUE(r >= -1 && r < KIVO_MODAL_MAX_ITEMS);
      kivo_sheet_free(s);
    }
  }
}

// What the keyboard and the swipe hint saved of one surface must not be put
// back into another.
TEST_F(Abuse, SavedPixelsOutliveTheirSurface) {
  const kivo_ui_size_t big{480, 720}, small{20, 10};
  ASSERT_EQ(kivo_ui_init(&big), 0);
  // One request serves all three surfaces, so it is declared outside any inner block: the keyboard
  // may stay open across a shutdown.
  kivo_text_input_t req{};
  kivo_ui_text_input_async(&req);
  kivo_ime_draw();
  kivo_ui_swipe_hint(300);
  // Shuts down with the keyboard and the hint both still showing, so whatever they saved of the
  // 480 x 720 surface is left over.
  kivo_ui_shutdown();
  kivo_ime_draw();
  kivo_ui_swipe_hint(0);
  ASSERT_EQ(kivo_ui_init(&small), 0);
  kivo_ime_draw();
  // The tap lies far below the ten rows of the small surface, while the keyboard was opened on the
  // large one.
  kivo_ime_handle_tap(10, 500);
  kivo_ui_swipe_hint(0);
  kivo_ui_swipe_hint(15);
  kivo_ime_close(1);
  kivo_ui_swipe_hint(0);
  kivo_ui_shutdown();
  ASSERT_EQ(kivo_ui_init(&big), 0);
  kivo_ui_swipe_hint(400);
  kivo_ui_text_input_async(&req);
  // This time the keyboard and the hint are ended after the shutdown with no new surface, the
  // other order in which saved pixels could be put back wrongly.
  kivo_ui_shutdown();
  kivo_ime_close(0);
  kivo_ui_swipe_hint(0);
}

// ---- status bar, system information, collapse and hint ----------------------------------

TEST_F(Abuse, StatusBarTakesAnyFieldsAndOffsets) {
  const std::string fifo = dir_->file("settings.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  in_every_phase([&](bool) {
    kivo_ui_sys_feed(nullptr);
    ASSERT_NE(kivo_ui_sys_get(), nullptr);
    // Each of these calls has a different default, so the number returned shows that the call gave
    // back its own default and nothing it had read.
    EXPECT_EQ(kivo_ui_vol_read(nullptr, "volume", 42), 42);
    EXPECT_EQ(kivo_ui_vol_read("/usr/data/kivo/settings.conf", nullptr, 43), 43);
    EXPECT_EQ(kivo_ui_vol_read("/nonexistent/settings.conf", "volume", 44), 44);
    // Not files: opening the FIFO used to wait for a writer, and the device
    // fed lines without end.
    EXPECT_EQ(kivo_ui_vol_read(fifo.c_str(), "volume", 45), 45);
    EXPECT_EQ(kivo_ui_vol_read("/dev/zero", "volume", 46), 46);
    EXPECT_EQ(kivo_ui_vol_read("/usr/data", "volume", 47), 47);
    for (int v : kBad) {
      for (int m : kBad) {
        // All 49 pairs of value and second argument must end up between 0 and 100.
        const int c = kivo_ui_vol_clamp(v, m);
        EXPECT_GE(c, 0);
        EXPECT_LE(c, 100);
      }
      for (int mode : {0, 1}) {
        // The first round runs with system mode off and the second with the raw value, so the
        // status bar calls below are tried both ways.
        kivo_ui_sys_set_system_mode(mode ? v : 0);
        kivo_ui_set_statusbar(v);
        kivo_ui_set_fullscreen(mode);
        kivo_ui_statusbar_animate(v);
        kivo_ui_statusbar_set_collapsed(v);
        const kivo_sys_info_t info{v, v, v, v, v, v, v, v, v};
        kivo_ui_sys_feed(&info);
        // Brightness is limited to 0 to 100 when it is fed in, so a reader gets a usable number
        // even after INT_MAX.
        const int b = kivo_ui_sys_get()->brightness;
        EXPECT_TRUE(b >= 0 && b <= 100) << b;
        for (int off : kBad) kivo_ui_sys_statusbar_render_off(off);
        kivo_ui_sys_statusbar_render();
        kivo_ui_swipe_hint(v);
        kivo_ui_flush();
        const int off = kivo_ui_statusbar_collapse_offset();
        EXPECT_TRUE(off >= 0 && off <= 28) << off;
        // Only three heights are possible whatever the setters were given, and the second getter
        // on the line below must give the same one.
        const int h = kivo_ui_statusbar_height();
        EXPECT_TRUE(h == 0 || h == 4 || h == 28);
        EXPECT_EQ(kivo_ui_sys_statusbar_height(), h);
        kivo_ui_statusbar_hotzone();
        kivo_ui_statusbar_animating();
        // The setters received raw values such as INT_MIN; the getters still have to answer with
        // exactly 0 or 1.
        for (int flag : {kivo_ui_statusbar_collapsed(), kivo_ui_statusbar_visible(),
                         kivo_ui_sys_render_enabled(), kivo_ui_sys_statusbar_active()}) {
          EXPECT_TRUE(flag == 0 || flag == 1) << flag;
        }
        kivo_ui_sys_statusbar_force();
        kivo_ui_sbar_write_mode();
        kivo_ui_swipe_hint(0);
      }
    }
    // Leaves system mode before the next phase runs and before the remaining calls are tried
    // without it.
    kivo_ui_sys_set_system_mode(0);
    kivo_ui_sys_notif_pull();
    EXPECT_EQ(kivo_ui_sys_init(), 0);
    kivo_ui_sys_refresh();
  });
}

// ---- logging ---------------------------------------------------------------------------

TEST_F(Abuse, LogTakesAnyLevelAndNullFormat) {
  // The level belongs to the whole process, so it is saved here and restored at the end for the
  // tests that follow.
  const int old = kivo_log_get_level();
  const std::string big(5000, 'L');
  for (int v : kBad) {
    kivo_log_set_level(v);
    // Levels are stored as given, without limits. Each message below is then logged at exactly the
    // current level.
    EXPECT_EQ(kivo_log_get_level(), v);
    kivo_log(v, nullptr);
    kivo_log(v, "%s", big.c_str());
  }
  kivo_log_set_level(old);
}

// ---- config store ------------------------------------------------------------------------

TEST_F(Abuse, ConfigRefusesNullKeysAndBuffers) {
  char buf[16] = "junk";
  ASSERT_NE(kivo_config_dir(), nullptr);
  EXPECT_EQ(kivo_config_set(nullptr, "v"), -1);
  EXPECT_EQ(kivo_config_set("", "v"), -1);
  // The buffer size is valid here, so the null pointer alone has to cause the refusal.
  EXPECT_EQ(kivo_config_get("k", nullptr, 16), -1);
  for (int size : {INT_MIN, -1, 0}) {
    // Restores the contents, terminator included, so the check below can tell that a size of zero
    // or less leaves the buffer untouched.
    std::memcpy(buf, "junk", 5);
    EXPECT_EQ(kivo_config_get("k", buf, size), -1);
    EXPECT_STREQ(buf, "junk");
  }
  // With a usable buffer, a refused key still empties it, so a caller that ignores the result
  // reads an empty string and not old contents.
  EXPECT_EQ(kivo_config_get(nullptr, buf, sizeof buf), -1);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(kivo_config_int(nullptr, 7), 7);
  // The default comes back unchanged, 8 and not 1, so it is not reduced to a truth value.
  EXPECT_EQ(kivo_config_bool(nullptr, 8), 8);
  kivo_config_remove(nullptr);
  kivo_config_remove("");

  // A huge key, a value past the file limit, one-byte buffers.
  const std::string key(10000, 'k'), value(10000, 'v');
  EXPECT_EQ(kivo_config_set(key.c_str(), value.c_str()), 0);
  // A null value is accepted and stored as empty text, as the read below shows; a null key is
  // refused.
  EXPECT_EQ(kivo_config_set("n", nullptr), 0);
  // One byte has room for the terminator only, and the read still counts as a success.
  EXPECT_EQ(kivo_config_get("n", buf, 1), 0);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(kivo_config_get(key.c_str(), buf, 1), 0);
  // A value that does not fit is cut and still reported as found: the 16-byte buffer ends up with
  // 15 letters and the terminator.
  EXPECT_EQ(kivo_config_get(key.c_str(), buf, sizeof buf), 0);
  EXPECT_EQ(std::strlen(buf), sizeof buf - 1);
  // One below INT_MIN, a number too large even for 64 bits, a sign without digits, and a
  // hexadecimal prefix. What they convert to is left open; the call must only return.
  for (const char* num : {"-2147483649", "99999999999999999999", "  -", "0x10"}) {
    EXPECT_EQ(kivo_config_set("num", num), 0);
    kivo_config_int("num", 5);
  }
  EXPECT_EQ(kivo_config_set("b", std::string(100, '1').c_str()), 0);
  // A hundred ones are not a recognised truth value, so the default of 9 is returned.
  EXPECT_EQ(kivo_config_bool("b", 9), 9);
  kivo_config_remove(key.c_str());
}

// ---- notifications and the launcher client ----------------------------------------------

TEST_F(Abuse, NotifyRefusesBadRequestsWithoutALauncher) {
  for (int v : kBad) {
    // Types 0 to 5 are valid, so 0 and 1 are skipped here and not registered by this test.
    if (v < 0 || v > 5) {
      EXPECT_EQ(kivo_notify_register_type(v), -1) << v;
    }
    // Nothing has been sent yet in this test, so valid and invalid types alike count zero.
    EXPECT_EQ(kivo_notify_count_in_type(v), 0);
    ASSERT_NE(kivo_notify_category_str(v), nullptr);
    ASSERT_NE(kivo_notify_urgency_str(v), nullptr);
    if (v < 0 || v > 5) {
      // Unknown categories read as general and unknown urgencies as normal; the urgency range ends
      // at 3, not 5.
      EXPECT_STREQ(kivo_notify_category_str(v), "general");
    }
    if (v < 0 || v > 3) {
      EXPECT_STREQ(kivo_notify_urgency_str(v), "normal");
    }
  }
  // An id of 0 means that nothing was sent, which is why cancelling or updating id 0 below reports
  // failure.
  EXPECT_EQ(kivo_notify_send(nullptr), 0u);
  kivo_notify_t n{};
  n.title = nullptr;
  EXPECT_EQ(kivo_notify_send(&n), 0u);
  EXPECT_EQ(kivo_notify_cancel(0), 0);
  EXPECT_EQ(kivo_notify_update_progress(0, 5), 0);
  EXPECT_EQ(kivo_notify_cancel(UINT32_MAX), 0);
  EXPECT_EQ(kivo_notify_update_progress(UINT32_MAX, INT_MIN), 0);

  // 70000 letters do not fit a 16-bit length, and four fields carry them at once.
  const std::string big(70000, 'N');
  std::vector<uint32_t> ids;
  for (int v : kBad) {
    kivo_notify_t m{};
    m.category = v;
    m.urgency = v;
    m.title = big.c_str();
    m.body = big.c_str();
    m.extra = big.c_str();
    m.target = big.c_str();
    m.timeout_ms = v == 1 ? 0 : v;  // 1 ms would expire under the test
    m.progress = v;
    const uint32_t id = kivo_notify_send(&m);
    if (v < 0 || v > 5) {
      // The category alone decides this check; for 0 and 1 the id is merely collected if there is
      // one.
      EXPECT_EQ(id, 0u) << v;
    }
    if (id) ids.push_back(id);
    // Goes over every notification sent so far, each of which must still be there and accept any
    // progress value, INT_MIN included.
    for (uint32_t i : ids) {
      EXPECT_EQ(kivo_notify_update_progress(i, v), 1);
    }
    EXPECT_EQ(kivo_notify_ipc_send(nullptr, v), 0u);
    EXPECT_EQ(kivo_notify_ipc_send(&m, v), 0u);  // no launcher listening
    kivo_notify_ipc_dismiss(v);
    kivo_notify_ipc_update_progress(v, v);
  }
  EXPECT_GE(kivo_notify_active_count(), 0);
  kivo_notify_has_active();
  // Removes what this test posted, so the notifications do not remain in the process for later
  // tests.
  for (uint32_t i : ids) kivo_notify_cancel(i);
  ASSERT_NE(kivo_notify_ipc_app_id(), nullptr);
}

// ---- images ------------------------------------------------------------------------------

namespace {

// A 3 x 2 24-bit BMP, bottom-up rows padded to four bytes.
std::vector<uint8_t> tiny_bmp() {
  // Three pixels take 9 bytes, rounded up to 12 by adding 3 and clearing the two low bits. Two
  // such rows give 24 bytes of data and a file of 78.
  const int w = 3, h = 2, row = (w * 3 + 3) & ~3, data = row * h;
  std::vector<uint8_t> f(54 + data, 0);
  auto put32 = [&](int at, uint32_t v) {
    // BMP numbers are little-endian, so the lowest byte goes first: the file size 78 becomes 4E 00
    // 00 00.
    for (int i = 0; i < 4; ++i) f[at + i] = (uint8_t)(v >> (8 * i));
  };
  f[0] = 'B';
  f[1] = 'M';
  put32(2, (uint32_t)f.size());
  // The pixels start after the 14-byte file header and the 40-byte information header, 54 in all.
  put32(10, 54);
  put32(14, 40);
  put32(18, (uint32_t)w);
  // A positive height is what marks the rows as stored bottom-up.
  put32(22, (uint32_t)h);
  // One plane and 24 bits per pixel. Both are 16-bit fields whose high bytes are already zero from
  // the fill above.
  f[26] = 1;
  f[28] = 24;
  put32(34, (uint32_t)data);
  for (int i = 54; i < (int)f.size(); ++i) f[i] = (uint8_t)(i * 37);
  return f;
}

}  // namespace

// The image is loaded once before any surface exists and drawn in all three phases, so it must not
// depend on the surface that is created and destroyed in between.
TEST_F(Abuse, ImagesRefuseNullAndDrawAtAnyGeometry) {
  const std::vector<uint8_t> bmp = tiny_bmp();
  // Starts with the right two letters, so it passes for a BMP at first glance, but it claims an
  // enormous size and stops inside the file header.
  const uint8_t junk[] = {'B', 'M', 0xFF, 0xFF, 0xFF, 0xFF, 0, 0};
  EXPECT_EQ(kivo_img_load_mem(nullptr, 10), nullptr);
  // The data itself is a valid image, so only the length can be the reason for the refusal.
  for (int len : {INT_MIN, -1, 0}) {
    EXPECT_EQ(kivo_img_load_mem(bmp.data(), len), nullptr);
  }
  EXPECT_EQ(kivo_img_load_mem(junk, sizeof junk), nullptr);
  // Twenty bytes cover the file header and only the first six bytes of the information header.
  EXPECT_EQ(kivo_img_load_mem(bmp.data(), 20), nullptr);  // cut short
  EXPECT_EQ(kivo_img_load_file(nullptr), nullptr);
  EXPECT_EQ(kivo_img_load_file(dir_->file("missing.png").c_str()), nullptr);
  EXPECT_EQ(kivo_img_load_file(dir_->path().c_str()), nullptr);  // a directory
  kivo_img_free(nullptr);
  EXPECT_EQ(kivo_img_w(nullptr), 0);
  EXPECT_EQ(kivo_img_h(nullptr), 0);

  kivo_img_t* img = kivo_img_load_mem(bmp.data(), (int)bmp.size());
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(kivo_img_w(img), 3);
  EXPECT_EQ(kivo_img_h(img), 2);
  in_every_phase([&](bool) {
    // Null and a real image go through the same geometry, so each call is checked for the missing
    // record and for its coordinate arithmetic.
    sweep({5, 6}, [&](int* a) {
      kivo_ui_img(a[0], a[1], nullptr);
      kivo_ui_img(a[0], a[1], img);
    });
    sweep({5, 6, 30, 20}, [&](int* a) {
      kivo_ui_img_scaled(a[0], a[1], a[2], a[3], nullptr);
      kivo_ui_img_scaled(a[0], a[1], a[2], a[3], img);
    });
    sweep({5, 6, 30, 20, 128}, [&](int* a) {
      kivo_ui_img_alpha(a[0], a[1], a[2], a[3], nullptr, a[4]);
      kivo_ui_img_alpha(a[0], a[1], a[2], a[3], img, a[4]);
    });
    sweep({5, 6, 30}, [&](int* a) {
      kivo_ui_img_cover(a[0], a[1], a[2], nullptr);
      kivo_ui_img_cover(a[0], a[1], a[2], img);
    });
  });
  kivo_img_free(img);
}

// ---- calls that must not wait for ever --------------------------------------------

namespace {

// Runs fn in a child process: true when it returned true within ms
// milliseconds (a child still waiting is killed).
template <typename F>
bool returns_within(int ms, F&& fn) {
  // The call runs in a copy of the process, so one that hangs can be killed without taking the
  // test run with it. Changes the child makes in memory do not reach the parent.
  const pid_t pid = fork();
  // _exit leaves without running exit handlers or flushing copied output buffers, so the child
  // does not repeat the parent's output or carry on with the remaining tests.
  if (pid == 0) _exit(fn() ? 0 : 1);
  if (pid < 0) return false;
  // Polls every 10 ms, so a limit of 2000 allows 200 looks; a quick call is noticed early and does
  // not cost the whole limit.
  for (int waited = 0; waited < ms; waited += 10) {
    int status = 0;
    // A child ended by a signal, such as a crash, counts as a failure, as does one whose function
    // returned false.
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    usleep(10000);
  }
  kill(pid, SIGKILL);
  // After the kill this wait is short, and it collects the child so that no zombie process
  // remains.
  waitpid(pid, nullptr, 0);
  return false;
}

}  // namespace

// Opening a FIFO used to wait for a writer that never came.
TEST_F(Abuse, ImageLoadOfAFifoReturns) {
  const std::string fifo = dir_->file("image.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // An image coming back from the FIFO would also count as a failure, since the child reports
  // success only for null.
  const bool back = returns_within(2000, [&] { return kivo_img_load_file(fifo.c_str()) == nullptr; });
  EXPECT_TRUE(back) << "kivo_img_load_file on a FIFO did not return null within 2 s";
}

// A launcher that listens but never accepts, with its backlog full, used to
// hold the caller in connect() for ever.
TEST_F(Abuse, NotifySendToAStuckLauncherReturns) {
  const std::string path = dir_->file("stuck.sock");
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // Strictly less, so at least one byte of the zeroed structure stays behind the path as its
  // terminator.
  ASSERT_LT(path.size(), sizeof addr.sun_path);
  std::memcpy(addr.sun_path, path.c_str(), path.size());
  const int srv = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(srv, 0);
  ASSERT_EQ(bind(srv, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // With a backlog of 0, Linux still queues a single pending connection; the filler below takes
  // that place.
  ASSERT_EQ(listen(srv, 0), 0);
  // Non-blocking, so that this connect itself cannot hang the test. It is not accepted, and so
  // keeps the queue full.
  const int filler = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  ASSERT_EQ(connect(filler, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // Replaces the path from SetUp and has to come before the fork below, because the child works
  // with the environment it inherits.
  setenv("KIVO_IPC_SOCK", path.c_str(), 1);
  kivo_notify_t n{};
  n.title = "stuck";
  const bool back = returns_within(3000, [&] { return kivo_notify_ipc_send(&n, 0) == 0u; });
  EXPECT_TRUE(back) << "kivo_notify_ipc_send to a launcher that never accepts did not fail within 3 s";
  // Both sockets stay open until the child is done; closing the listener earlier would make its
  // connect fail at once, and the full queue would not be tested.
  close(filler);
  close(srv);
}
