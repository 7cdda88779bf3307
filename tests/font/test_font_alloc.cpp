// The font engine under allocation failure: a load, a tier reload and a
// multi-font configuration are run again and again with their first, second,
// third ... allocation failing, until one meets no failure. Each must fail
// whole (-1, the fonts in use unchanged) and give back every block it took.
#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>

#include "kivo_ui.h"

namespace {

const std::string kPng = KIVO_TEST_FONT_DIR "/font.png";
const std::string kIdx = KIVO_TEST_FONT_DIR "/font.idx";
const std::string kMonoPng = KIVO_TEST_MONO ".png";
const std::string kMonoIdx = KIVO_TEST_MONO ".idx";

thread_local bool t_armed = false;
long g_fail_at = 0, g_seen = 0, g_live = 0;
// Bytes held (as the allocator counts them) and the most held at once.
size_t g_bytes = 0, g_peak = 0;

void held(void* p, bool taken) {
  if (!p) return;
  const size_t n = malloc_usable_size(p);
  g_bytes = taken ? g_bytes + n : g_bytes - n;
  if (g_bytes > g_peak) g_peak = g_bytes;
}
bool g_injected = false;

bool fail_now() {
  if (!t_armed || ++g_seen != g_fail_at) return false;
  g_injected = true;
  return true;
}

}  // namespace

extern "C" {
void* __real_malloc(size_t);
void* __real_calloc(size_t, size_t);
void* __real_realloc(void*, size_t);
void __real_free(void*);

// Blocks are counted: every block the engine keeps is given back by
// kivo_font_unload, so over a run the count must come back to where it was.
void* __wrap_malloc(size_t n) {
  if (fail_now()) return nullptr;
  void* p = __real_malloc(n);
  g_live += p != nullptr;
  held(p, true);
  return p;
}
void* __wrap_calloc(size_t n, size_t s) {
  if (fail_now()) return nullptr;
  void* p = __real_calloc(n, s);
  g_live += p != nullptr;
  held(p, true);
  return p;
}
void* __wrap_realloc(void* p, size_t n) {
  if (fail_now()) return nullptr;  // p stays the caller's
  const size_t had = p ? malloc_usable_size(p) : 0;
  void* q = __real_realloc(p, n);
  g_live += (q != nullptr) - (p != nullptr && (q != nullptr || n == 0));
  if (q || n == 0) g_bytes -= had;
  held(q, true);
  return q;
}
void __wrap_free(void* p) {
  g_live -= p != nullptr;
  held(p, false);
  __real_free(p);
}
}

namespace {

// op runs armed; after it the engine is unloaded (unarmed) and every block
// taken since the start must have been given back. Returns the number of
// allocations of the run that met no failure.
long each_failure(const std::function<void()>& setup, const std::function<int()>& op,
                  const std::function<void(int)>& check_failed) {
  for (long n = 1; n < 10000; ++n) {
    setup();
    const long before = g_live;
    g_fail_at = n;
    g_seen = 0;
    g_injected = false;
    t_armed = true;
    const int r = op();
    t_armed = false;
    if (!g_injected) {
      EXPECT_EQ(r, 0) << "the run without a failure";
      kivo_font_unload();
      return g_seen;
    }
    EXPECT_EQ(r, -1) << "allocation " << n << " failed";
    check_failed(n);
    kivo_font_unload();
    EXPECT_LE(g_live, before) << "blocks kept after failing allocation " << n;
  }
  ADD_FAILURE() << "never ran without a failure";
  return 0;
}

TEST(FontAlloc, LoadsFailWholeUnderEveryFailure) {
  kivo_font_set_fb(480, 720, 960);
  kivo_font_unload();
  const long live = g_live;
  // Each failure says why, in one line (some said nothing, or "(null)").
  const long n = each_failure([] { testing::internal::CaptureStderr(); },
                              [] { return kivo_font_load(kPng.c_str(), kIdx.c_str()); },
                              [](int) {
                                EXPECT_EQ(kivo_font_width_text("A", 20), 0);
                                const std::string err = testing::internal::GetCapturedStderr();
                                EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
                                EXPECT_EQ(err.rfind("[app] WARN font: ", 0), 0u) << err;
                                EXPECT_EQ(err.find("(null)"), std::string::npos) << err;
                              });
  testing::internal::GetCapturedStderr();  // the run that met no failure
  EXPECT_GT(n, 3);
  EXPECT_EQ(g_live, live);
}

TEST(FontAlloc, ReloadsAndClassFontsKeepWhatWasLoaded) {
  kivo_font_set_fb(480, 720, 960);
  const auto load = [] { ASSERT_EQ(kivo_font_reload_tier(0, kPng.c_str(), kIdx.c_str()), 0); };
  load();
  const int line0 = kivo_font_line_height(20), digit = kivo_font_width_text("0", 20);
  kivo_font_unload();
  const long live = g_live;
  each_failure(
      load, [] { return kivo_font_reload_tier(1, kPng.c_str(), kIdx.c_str()); },
      [&](int) { EXPECT_EQ(kivo_font_line_height(20), line0); });
  const kivo_font_class_t none = {nullptr, nullptr}, mono = {kMonoPng.c_str(), kMonoIdx.c_str()};
  each_failure(
      load,
      [&] {
        const kivo_font_class_t cls[6] = {none, none, mono, none, none, none};
        int count = 0, capped = 0;
        return kivo_font_config_multifont(1, nullptr, nullptr, cls, &count, &capped);
      },
      [&](int) { EXPECT_EQ(kivo_font_width_text("0", 20), digit); });
  EXPECT_EQ(g_live, live);
  kivo_font_reload_tier(0, kPng.c_str(), kIdx.c_str());
  kivo_font_unload();
}

// Regression: a load held the whole atlas twice (its inflated data and its
// pixels, 2.8 MB each) to keep the rows of one tier. Rows below the tier's
// are never inflated and the picture is not copied, so a load peaks at
// little more than what it keeps (tier 0, hello's: 0.65 MB kept and 0.8 MB
// more at the peak; decoding the whole atlas puts 3 MB more on what it keeps).
TEST(FontAlloc, AnAtlasLoadPeaksNearWhatItKeeps) {
  kivo_font_set_fb(480, 720, 960);
  kivo_font_unload();
  g_peak = g_bytes;
  const size_t before = g_bytes;
  ASSERT_EQ(kivo_font_reload_tier(0, kPng.c_str(), kIdx.c_str()), 0);
  const size_t kept = g_bytes - before;
  EXPECT_LE(g_peak - before - kept, (size_t)1 << 20) << "kept " << kept;
  kivo_font_reload_tier(0, kPng.c_str(), kIdx.c_str());
  kivo_font_unload();
}

}  // namespace
