// Allocation failure at every step: each operation is run again and again
// with its first, second, third ... allocation failing, until it runs to the
// end without meeting a failure. Every run must end cleanly (null, -1 or the
// degraded behaviour the operation documents), give back everything it took
// (every block taken while armed must be freed by the end of the run;
// LeakSanitizer checks the rest in the ASan build) and leave the SDK working: the operation then succeeds
// in full. The library's malloc, calloc, realloc, strdup, free, fdopen,
// opendir, fdopendir and popen calls are wrapped at link time (test_alloc.cmake);
// only the test's own thread, and only while armed, sees failures.
//
// Sections: The failing allocator; The SDK without devices; Widgets and views;
// Modal UI; Images; Services.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb_image_write.h>

#include "backend.h"
#include "kivo_test.h"
#include "kivo_ui.h"
#include "widget_ctors.h"
#include "platform/evdev.h"
#include "platform/fb.h"

using namespace kivo;

// ---- the failing allocator ---------------------------------------------------

namespace {

thread_local bool t_armed = false;
long g_fail_at = 0;       // the allocation to fail, counted from arming
long g_seen = 0;          // allocations seen while armed
bool g_injected = false;  // this run met its failure

bool fail_now() {
  if (!t_armed) return false;
  if (++g_seen != g_fail_at) return false;
  g_injected = true;
  return true;
}

// Blocks taken while armed and not yet given back: a run that ends with any
// left has leaked them (unless the operation keeps a buffer on purpose).
constexpr int kTracked = 4096;
void* g_live[kTracked];
int g_nlive = 0;
std::atomic_flag g_live_lock = ATOMIC_FLAG_INIT;

struct LiveLock {
  LiveLock() {
    while (g_live_lock.test_and_set(std::memory_order_acquire)) {
    }
  }
  ~LiveLock() { g_live_lock.clear(std::memory_order_release); }
};

void* track(void* p) {
  if (p && t_armed) {
    LiveLock l;
    if (g_nlive < kTracked) g_live[g_nlive++] = p;
  }
  return p;
}

void untrack(void* p) {
  if (!p) return;
  LiveLock l;
  for (int i = 0; i < g_nlive; ++i)
    if (g_live[i] == p) {
      g_live[i] = g_live[--g_nlive];
      return;
    }
}

// Arms the allocator for the scope: the g_fail_at-th allocation fails.
struct Armed {
  Armed() { t_armed = true; }
  ~Armed() { t_armed = false; }
};

}  // namespace

extern "C" {
void* __real_malloc(size_t);
void __real_free(void*);
void* __real_calloc(size_t, size_t);
void* __real_realloc(void*, size_t);
char* __real_strdup(const char*);
FILE* __real_fdopen(int, const char*);
DIR* __real_fdopendir(int);
DIR* __real_opendir(const char*);
FILE* __real_popen(const char*, const char*);

void* __wrap_malloc(size_t n) { return fail_now() ? nullptr : track(__real_malloc(n)); }
void* __wrap_calloc(size_t n, size_t s) { return fail_now() ? nullptr : track(__real_calloc(n, s)); }
void* __wrap_realloc(void* p, size_t n) {
  if (fail_now()) return nullptr;  // p stays the caller's
  void* q = __real_realloc(p, n);
  if (q || n == 0) untrack(p);
  return track(q);
}
char* __wrap_strdup(const char* s) {
  return fail_now() ? nullptr : static_cast<char*>(track(__real_strdup(s)));
}
void __wrap_free(void* p) {
  untrack(p);
  __real_free(p);
}
FILE* __wrap_fdopen(int fd, const char* m) {
  if (fail_now()) {
    errno = ENOMEM;
    return nullptr;
  }
  return __real_fdopen(fd, m);
}
DIR* __wrap_fdopendir(int fd) {
  if (fail_now()) {
    errno = ENOMEM;
    return nullptr;
  }
  return __real_fdopendir(fd);
}
DIR* __wrap_opendir(const char* p) {
  if (fail_now()) {
    errno = ENOMEM;
    return nullptr;
  }
  return __real_opendir(p);
}
FILE* __wrap_popen(const char* c, const char* m) {
  if (fail_now()) {
    errno = ENOMEM;
    return nullptr;
  }
  return __real_popen(c, m);
}
}

namespace {

enum class Leaks { checked, kept };  // kept: the operation keeps a buffer for next time

// Runs op(injected) with allocation 1, 2, ... failing until a run meets no
// failure; op arms the allocator (Armed) around the calls under test and
// checks their outcome itself. Returns how many allocations the full run made.
long each_failure(const std::function<void()>& op, Leaks leaks = Leaks::checked) {
  for (long n = 0; n < 100000; ++n) {  // run 0 fails nothing: it warms every lazy cache
    g_fail_at = n;
    g_seen = 0;
    g_injected = false;
    g_nlive = 0;
    op();
    if (leaks == Leaks::checked) {
      EXPECT_EQ(g_nlive, 0) << "blocks kept after failing allocation " << n;
    }
    if (n > 0 && !g_injected) return n - 1;
    if (::testing::Test::HasFailure()) return -1;
  }
  ADD_FAILURE() << "the operation never ran to its end";
  return -1;
}

// ---- the SDK without devices ------------------------------------------------

int no_fb_open(const char*) { return -1; }
int no_fb_query(int, platform::fb_screen*) { return -1; }
uint8_t* no_fb_map(int, size_t) { return nullptr; }
void no_fb_unmap(uint8_t*, size_t) {}
int no_fb_vsync(int) { return -1; }
void no_fb_close(int) {}
const platform::fb_ops kNoFb{no_fb_open, no_fb_query, no_fb_map, no_fb_unmap, no_fb_vsync, no_fb_close};
int no_ev_open(int) { return -1; }
ssize_t no_ev_read(int, void*, size_t) { return -1; }
void no_ev_close(int) {}
void no_ev_mark() {}
const platform::evdev_ops kNoEvdev{no_ev_open, no_ev_read, no_ev_close, no_ev_mark};

void open_screen(int h = 720) {
  kivo_test::use_display(&kNoFb);
  kivo_test::use_touch(&kNoEvdev);
  kivo_ui_shutdown();
  kivo_ui_size_t size{480, h};
  ASSERT_EQ(kivo_ui_init(&size), 0);
  kivo_ui_set_refresh_always_max(1);
}

void paint_nothing(void*) {}

// How many painters the registry still takes (it holds 256 entries).
int registry_room() {
  std::vector<int> handles;
  for (int h; (h = kivo_draw_custom_register(1, 0, 0, 1, 1, paint_nothing, nullptr)) > 0;)
    handles.push_back(h);
  for (int h : handles) kivo_draw_unregister(h);
  return (int)handles.size();
}

// Ends every modal loop that runs while it lives: a back swipe cancels
// dialogs and sheets, a tap above the keys the keyboard. A modal loop
// drains the queue when it starts, so both are repeated.
class Escape {
public:
  Escape()
      : thread_([this] {
          while (!stop_) {
            kivo_input_inject(KIVO_EV_SWIPE, KIVO_SWIPE_BACK, 100);
            kivo_input_inject(KIVO_EV_TAP, 2, 100);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
          }
        }) {}
  ~Escape() {
    stop_ = true;
    thread_.join();
    kivo_input_drain();
  }

private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class Alloc : public ::testing::Test {
protected:
  void SetUp() override { open_screen(); }
  void TearDown() override { kivo_ui_shutdown(); }
};

// ---- widgets and views ----------------------------------------------------------

TEST_F(Alloc, EveryConstructorFailsToNullAndRegistersNothing) {
  const auto& ctors = kivo_test::every_widget_ctor();
  const int room = registry_room();
  for (size_t i = 0; i < ctors.size(); ++i) {
    SCOPED_TRACE("constructor " + std::to_string(i));
    each_failure([&] {
      kivo_widget_t* w;
      {
        Armed a;
        w = ctors[i]();
      }
      // A list view without its selection bitmap is still a list view.
      if (g_injected && i != ctors.size() - 1) {
        EXPECT_EQ(w, nullptr);
      }
      if (!g_injected) {
        EXPECT_NE(w, nullptr);
      }
      if (!w) {
        EXPECT_EQ(registry_room(), room);
      }
      kivo_widget_free(w);
      EXPECT_EQ(registry_room(), room);
    });
  }
}

TEST_F(Alloc, ListViewSelectionGrowthFailsWithoutChange) {
  kivo_widget_t* lv = kivo_listview_create(0, 0, 100, 100, 100000, nullptr, nullptr, 2);
  ASSERT_NE(lv, nullptr);
  kivo_listview_set_sel(lv, 3);
  const long n = each_failure([&] {
    const int before = kivo_listview_sel_count(lv);
    {
      Armed a;
      kivo_listview_set_sel(lv, 99999);  // far beyond the first bitmap word
    }
    const int after = kivo_listview_sel_count(lv);
    if (g_injected) {
      EXPECT_EQ(after, before);
    } else {
      EXPECT_EQ(after, before == 1 ? 2 : 1);  // toggled on or off
    }
    int rows[4] = {};
    EXPECT_EQ(kivo_listview_get_sel(lv, rows, 4), after);
    EXPECT_EQ(rows[0], 3);
  });
  kivo_widget_free(lv);
  EXPECT_GE(n, 0);
}

TEST_F(Alloc, ViewTreesBuildOrFailWholeAndFreeEverything) {
  const int room = registry_room();
  const long n = each_failure([&] {
    kivo_view_t *parent, *child;
    kivo_widget_t* w;
    {
      Armed a;
      parent = kivo_view_create(40, 0, nullptr, nullptr);
      child = kivo_view_create(41, 0, nullptr, nullptr);
      w = kivo_btn_create(0, 0, 10, 10, "x");
      if (parent && child) kivo_view_add_child(parent, child);
      if (parent && w) kivo_view_add_widget(parent, w);
    }
    if (!g_injected) {
      EXPECT_TRUE(parent && child && w);
    }
    // Whatever was not handed to the parent is freed on its own.
    if (!parent || !child) kivo_view_free(child);
    if (!parent || !w) kivo_widget_free(w);
    kivo_view_free(parent);
    EXPECT_EQ(registry_room(), room);
  });
  EXPECT_GE(n, 3);
}

// ---- modal UI ---------------------------------------------------------------------

// The save areas of dialogs and the keyboard are kept between uses and made
// again only when the surface changes: every run gets a height of its own so
// that it has to allocate them.
int g_flip = 0;
void flip_screen() { open_screen(720 - (g_flip++ % 64)); }

TEST_F(Alloc, DialogsCreateFillAndShowUnderEveryFailure) {
  const long n = each_failure(
      [&] {
        flip_screen();
        const char* const items[] = {"Apple", "Banana", "Cherry"};
        kivo_dialog_t* d;
        {
          Escape esc;
          Armed a;
          d = kivo_dialog_create(KIVO_DIALOG_LIST, "Pick");
          kivo_dialog_set_items(d, items, 3, 1);
          kivo_dialog_show(d);  // without a saved screen it still runs
        }
        if (d) {
          EXPECT_EQ(d->count, 3);
          EXPECT_STREQ(d->items[2], "Cherry");
          EXPECT_EQ(kivo_dialog_result(d), 0);  // cancelled
        } else {
          EXPECT_TRUE(g_injected);
        }
        kivo_dialog_free(d);
      },
      Leaks::kept);
  EXPECT_GE(n, 2) << "the record and the screen's save area";
}

TEST_F(Alloc, SheetsCreateFillAndOpenUnderEveryFailure) {
  const long n = each_failure(
      [&] {
        flip_screen();
        kivo_sheet_t* s;
        int row;
        {
          Escape esc;
          Armed a;
          s = kivo_sheet_create("Options", 0);
          kivo_sheet_add_item(s, "Copy");
          kivo_sheet_add_item(s, "Share");
          row = kivo_sheet_open(s);
        }
        EXPECT_EQ(row, -1);
        if (s) {
          EXPECT_EQ(s->count, 2);
        } else {
          EXPECT_TRUE(g_injected);
        }
        kivo_sheet_free(s);
      },
      Leaks::kept);
  EXPECT_GE(n, 2) << "the record and the screen's save area";
}

TEST_F(Alloc, KeyboardRunsWithoutItsSaveArea) {
  const long n = each_failure(
      [&] {
        flip_screen();
        kivo_text_input_t req = {};
        std::strcpy(req.text, "abc");
        int ok;
        {
          Escape esc;
          Armed a;
          ok = kivo_ui_text_input(&req);
        }
        EXPECT_EQ(ok, 0);
        EXPECT_STREQ(req.text, "abc");
      },
      Leaks::kept);
  EXPECT_GE(n, 1) << "the save area";
}

TEST_F(Alloc, SwipeHintDrawsWithoutASnapshotAndClearsToTheBackground) {
  const long n = each_failure(
      [&] {
        open_screen();  // the snapshot lives until shutdown
        kivo_ui_fill_rect(0, 0, 480, 720, 0x203040);
        const int y = kivo_ui_statusbar_height() + 2;
        const uint32_t under = kivo_test::pixel(10, y);
        {
          Armed a;
          kivo_ui_swipe_hint(200);
        }
        EXPECT_EQ(kivo_test::pixel(10, y), kivo_test::stored(kivo_theme_get()->on_bg));
        kivo_ui_swipe_hint(0);
        // Without a snapshot the hint's rows go back to the palette's bg.
        EXPECT_EQ(kivo_test::pixel(10, y), g_injected ? kivo_test::stored(kivo_theme_get()->bg) : under);
      },
      Leaks::kept);
  EXPECT_EQ(n, 1) << "the snapshot";
}

// ---- images ------------------------------------------------------------------------

std::vector<uint8_t> encode(const char* kind, int w, int h) {
  std::vector<uint8_t> px((size_t)w * h * 4);
  for (size_t i = 0; i < px.size(); ++i) px[i] = (uint8_t)(i * 37 + 11);
  for (size_t i = 3; i < px.size(); i += 4) px[i] = 255;
  std::vector<uint8_t> out;
  auto sink = [](void* ctx, void* data, int size) {
    auto* o = static_cast<std::vector<uint8_t>*>(ctx);
    o->insert(o->end(), (uint8_t*)data, (uint8_t*)data + size);
  };
  if (!std::strcmp(kind, "png")) stbi_write_png_to_func(sink, &out, w, h, 4, px.data(), w * 4);
  if (!std::strcmp(kind, "jpg")) stbi_write_jpg_to_func(sink, &out, w, h, 3, px.data(), 80);
  if (!std::strcmp(kind, "bmp")) stbi_write_bmp_to_func(sink, &out, w, h, 4, px.data());
  return out;
}

TEST_F(Alloc, ImagesDecodeWholeOrNotAtAll) {
  for (const char* kind : {"png", "jpg", "bmp"}) {
    SCOPED_TRACE(kind);
    const std::vector<uint8_t> file = encode(kind, 33, 17);
    ASSERT_FALSE(file.empty());
    const long n = each_failure([&] {
      kivo_img_t* im;
      {
        Armed a;
        im = kivo_img_load_mem(file.data(), (int)file.size());
      }
      if (!g_injected) {
        EXPECT_NE(im, nullptr);
      }
      if (im) {
        EXPECT_EQ(kivo_img_w(im), 33);
        EXPECT_EQ(kivo_img_h(im), 17);
      }
      kivo_img_free(im);
    });
    EXPECT_GE(n, 2) << "decoder and record";
  }
}

// Stretched drawing blends straight from the image: nothing to fail.
TEST_F(Alloc, ScaledDrawingAllocatesNothing) {
  const std::vector<uint8_t> file = encode("png", 8, 8);
  kivo_img_t* im = kivo_img_load_mem(file.data(), (int)file.size());
  ASSERT_NE(im, nullptr);
  const std::vector<std::function<void()>> draws = {
      [&] { kivo_ui_img_scaled(10, 40, 64, 32, im); },
      [&] { kivo_ui_img_alpha(10, 40, 64, 32, im, 255); },
      [&] { kivo_ui_img_cover(10, 40, 48, im); },
  };
  for (size_t i = 0; i < draws.size(); ++i) {
    SCOPED_TRACE("draw " + std::to_string(i));
    const long n = each_failure([&] {
      kivo_ui_fill_rect(0, 0, 480, 200, 0x123456);
      const uint32_t bg = kivo_test::pixel(20, 50);
      {
        Armed a;
        draws[i]();
      }
      if (g_injected) {
        EXPECT_EQ(kivo_test::pixel(20, 50), bg);
      } else {
        EXPECT_NE(kivo_test::pixel(20, 50), bg);
      }
    });
    EXPECT_EQ(n, 0) << "allocations per draw";
  }
  kivo_img_free(im);
}

// ---- services ------------------------------------------------------------------------

TEST(AllocServices, ConfigStoreAnswersOrFailsCleanly) {
  kivo_test::TempDir dir;
  setenv("KIVO_DATA_DIR", dir.path().c_str(), 1);
  ASSERT_NE(kivo_config_dir(), nullptr);
  int round = 0;
  each_failure([&] {
    const std::string value = std::to_string(++round);
    int set, got, n, b;
    char buf[16];
    {
      Armed a;
      set = kivo_config_set("user/name", value.c_str());
      got = kivo_config_get("user/name", buf, sizeof buf);
      n = kivo_config_int("user/name", -1);
      b = kivo_config_bool("user/name", 7);
      kivo_config_remove("other");
    }
    EXPECT_TRUE(set == 0 || set == -5);
    if (set == 0) {
      EXPECT_EQ(got, 0);
      EXPECT_EQ(buf, value);
      EXPECT_EQ(n, round);
      EXPECT_EQ(b, round == 1 ? 1 : 7);
    }
  });
  char buf[16];
  EXPECT_EQ(kivo_config_set("user/name", "42"), 0);
  EXPECT_EQ(kivo_config_get("user/name", buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "42");
}

TEST(AllocServices, LoggerWritesEveryLineWithoutTheHeap) {
  kivo_test::TempDir dir;
  setenv("KIVO_LOG_DIR", dir.path().c_str(), 1);
  setenv("KIVO_LOG_APP", "alloc", 1);
  int line = 0;
  const long n = each_failure([&] {
    Armed a;
    kivo_log(KIVO_LOG_INFO, "line %d", ++line);
  });
  EXPECT_EQ(n, 0) << "the logger allocates";
  // Every line reached the file, the failing runs' ones too.
  std::string all;
  DIR* d = opendir((dir.path() + "/apps/alloc/logs").c_str());
  ASSERT_NE(d, nullptr);
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.') all += kivo_test::read_file(dir.path() + "/apps/alloc/logs/" + e->d_name);
  closedir(d);
  for (int i = 1; i <= line; ++i)
    EXPECT_NE(all.find(" INFO line " + std::to_string(i) + "\n"), std::string::npos) << i;
}

TEST(AllocSurface, InitFailsWholeAndWorksNextTime) {
  kivo_test::TempDir dir;
  setenv("KIVO_UI_DUMP", dir.file("frame.ppm").c_str(), 1);
  kivo_test::use_display(&kNoFb);
  kivo_test::use_touch(&kNoEvdev);
  const long n = each_failure([&] {
    kivo_ui_shutdown();
    kivo_ui_size_t size{480, 720};
    int r;
    {
      Armed a;
      r = kivo_ui_init(&size);
      if (r == 0) {
        kivo_ui_set_refresh_always_max(1);
        kivo_ui_fill_rect(0, 0, 480, 720, 0x445566);
        kivo_ui_flush();  // the frame dump's buffer
      }
    }
    if (r != 0) {
      EXPECT_EQ(r, -1);
      EXPECT_EQ(kivo_ui_back_buf(), nullptr);
    }
    kivo_ui_shutdown();
  });
  EXPECT_GE(n, 3) << "dump path, back buffer, dump buffer";
  unsetenv("KIVO_UI_DUMP");
  kivo_ui_size_t size{480, 720};
  ASSERT_EQ(kivo_ui_init(&size), 0);
  kivo_ui_shutdown();
}

}  // namespace
