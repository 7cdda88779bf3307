// Theme: the settings-file syntax, the four palettes, background surfaces,
// the dark schedule, reloads and listeners. The settings file is the host
// twin's, held in memory; one test reads the device's real path in a
// private mount namespace.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "kivo_test.h"
#include "kivo_ui.h"
#include "status/internal.h"
#include "platform/host.h"
#include "platform/settings_file.h"

using namespace kivo;

namespace {

// Minute of the day that fake_clock hands to the schedule, so 23 * 60 means 23:00. The fixture
// does not reset it between tests; a test whose palette depends on the hour assigns it before
// reading the palette.
int g_fake_min = 0;
int fake_clock() { return g_fake_min; }

class Theme : public ::testing::Test {
protected:
  void SetUp() override {
    // The order matters: the reload reads settings through the current backend, so the host twin
    // has to be in place first, or values from another source would be loaded.
    kivo_test::use_host();
    status::set_clock(fake_clock);
    kivo_theme_reload();
  }
  void TearDown() override {
    status::set_clock(nullptr);
    platform::use(nullptr);
  }
  // Replaces the whole file text and reloads. Keys left out of text fall back to their defaults,
  // and a mode or style set earlier through the setters is lost, so table rows do not affect one
  // another.
  static void settings(const std::string& text) {
    platform::host::set_node(platform::kSettingsPath, text.c_str());
    kivo_theme_reload();
  }
};

TEST_F(Theme, DeviceReadsTheFixedSettingsPath) {
  KIVO_REQUIRE_SANDBOX({"/usr/data"});
  // Drops the host twin that SetUp installed, so the reload below goes to the real path. The
  // sandbox check has to come before this, because the test then creates a directory and writes a
  // file there.
  platform::use(nullptr);
  ::mkdir("/usr/data/kivo", 0755);
  ASSERT_TRUE(kivo_test::write_file(platform::kSettingsPath, "display.theme=light\nui.style=miuix\n"));
  kivo_theme_reload();
  // Mode 0 is light, 1 dark and 2 the schedule. Both expected values differ from the defaults
  // (mode 1, style 0), so neither check can pass unless the file was read.
  EXPECT_EQ(kivo_theme_get_mode(), 0);
  EXPECT_EQ(kivo_ui_style(), 1);
}

TEST_F(Theme, NoSettingsFileGivesDefaultDark) {
  EXPECT_EQ(kivo_theme_get()->bg, 0x141824u);
  EXPECT_EQ(kivo_theme_get_mode(), 1);
  EXPECT_EQ(kivo_ui_style(), 0);
  EXPECT_EQ(kivo_theme_get()->radius_lg, 16u);
}

TEST_F(Theme, SettingsLineSyntax) {
  // Exactly 159 characters, one full piece, so the next piece starts at "display.theme=light" and
  // is parsed as a line of its own. With 158, the first piece would also take the 'd' and the key
  // would no longer match.
  const std::string long_prefix(159, 'a');
  struct {
    const char* what;
    std::string file;
    int mode, style;
  } cases[] = {
      {"plain", "display.theme=light\n", 0, 0},
      {"blanks around key, '=' and value", " \tdisplay.theme \t=  light \t\r\n", 0, 0},
      {"value only has to begin with light", "display.theme=lightish", 0, 0},
      {"other value is dark", "display.theme=day\n", 1, 0},
      {"first duplicate wins", "display.theme=dark\ndisplay.theme=light\n", 1, 0},
      {"later lines are read", "a=b\nnoequals\ndisplay.theme=light\n", 0, 0},
      {"no comment syntax", "#display.theme=light\n", 1, 0},
      {"line without '='", "display.theme light\n", 1, 0},
      {"key is case-sensitive", "Display.theme=light\n", 1, 0},
      {"key must match whole", "display.theme2=light\n", 1, 0},
      {"long line read in 159-byte pieces", long_prefix + "display.theme=light\n", 0, 0},
      {"mode auto needs exact auto", "display.theme=light\ndisplay.theme_mode=Auto\n", 0, 0},
      {"style miui", "ui.style=miui\n", 1, 1},
      {"style miuix after blanks", "ui.style=   miuix\n", 1, 1},
      {"style is case-sensitive", "ui.style=MIUI\n", 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    settings(c.file);
    EXPECT_EQ(kivo_theme_get_mode(), c.mode);
    EXPECT_EQ(kivo_ui_style(), c.style);
    // Background depends on the mode alone and radius on the style alone, which shows that the two
    // settings are applied independently.
    EXPECT_EQ(kivo_theme_get()->bg, c.mode == 0 ? 0xE8EAF0u : 0x141824u);
    EXPECT_EQ(kivo_theme_get()->radius_lg, c.style ? 24u : 16u);
    EXPECT_EQ(kivo_theme_get()->style, (uint32_t)c.style);
  }
}

// Reads bg and surface of each of the four palettes through the setters.
struct surfaces {
  // Indexed by style * 2 + dark: 0 and 1 are style 0 light and dark, 2 and 3 are style 1 light and
  // dark.
  uint32_t bg[4], surface[4];
};
// The setters leave the loaded background setting in force, so one reload serves all four
// palettes. The theme is left at style 1 dark; callers need a new reload to get back to the file's
// values.
surfaces all_surfaces() {
  surfaces s{};
  for (int style = 0; style < 2; ++style)
    for (int dark = 0; dark < 2; ++dark) {
      kivo_ui_set_style(style);
      kivo_theme_set_mode(dark);
      s.bg[style * 2 + dark] = kivo_theme_get()->bg;
      s.surface[style * 2 + dark] = kivo_theme_get()->surface;
    }
  return s;
}

// A colour is recognised by how the value starts, after blanks and in lower case only, so
// "blueish" counts as blue and "Blue" does not. The .png and .jpeg rows keep the default colours
// even when they start with a colour name, while "blue.gif" is still blue. A second '=' belongs to
// the value.
TEST_F(Theme, BackgroundSettingReplacesBgAndSurface) {
  struct {
    const char* value;
    uint32_t light, dark;
  } cases[] = {
      {"lightgreen", 0xE6F6E8, 0x0A2814}, {"green", 0xE6F6E8, 0x0A2814},
      {"blueish", 0xE5EEFB, 0x0A1428},    {"lightblue", 0xE5EEFB, 0x0A1428},
      {"  white", 0xFFFFFF, 0x141824},    {"sunset.JPG", 0xE8EAF0, 0x141824},
      {"green.png", 0xE8EAF0, 0x141824},  {"blue.photo.jpeg", 0xE8EAF0, 0x141824},
      {"blue.gif", 0xE5EEFB, 0x0A1428},   {"Blue", 0xE8EAF0, 0x141824},
      {"blue=sky", 0xE5EEFB, 0x0A1428},   {"", 0xE8EAF0, 0x141824},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    settings(std::string("display.background=") + c.value + "\n");
    const surfaces s = all_surfaces();
    for (int i = 0; i < 4; ++i) {
      // Odd indices are the dark palettes, so both styles must give the same pair: i = 3, style 1
      // dark, expects c.dark.
      const uint32_t want = (i & 1) ? c.dark : c.light;
      EXPECT_EQ(s.bg[i], want) << "palette " << i;
      EXPECT_EQ(s.surface[i], want) << "palette " << i;
    }
  }
}

TEST_F(Theme, PalettesPerModeAndStyle) {
  settings("");
  // word values: style 0 light, style 0 dark, style 1 light, style 1 dark
  struct word {
    const char* name;
    // Position in the palette counted in 32-bit words, not bytes.
    size_t index;
    uint32_t v[4];
  } words[] = {
      {"on_bg", 1, {0x1A1A2A, 0xFFFFFF, 0x1A1A2A, 0xFFFFFF}},
      {"accent", 2, {0x2A5A8A, 0x4A6A9A, 0x2A5AC8, 0x4A7AE8}},
      {"title_size", 4, {28, 28, 28, 28}},
      {"body_size", 5, {20, 20, 20, 20}},
      {"primary", 6, {0x2A5A8A, 0x4A6A9A, 0x2A5AC8, 0x4A7AE8}},
      {"primary_container", 8, {0xC9E2F5, 0x2A3A5C, 0xD6E1FA, 0x2A3A6C}},
      {"on_secondary", 11, {0xFFFFFF, 0x27323B, 0xFFFFFF, 0x27323B}},
      {"on_surface_variant", 21, {0x4A4F5A, 0x9AA4C8, 0x4A4F5A, 0x9AA4C8}},
      {"surface_container_highest", 26, {0xE1E3E9, 0x2C334E, 0xE1E3E9, 0x2C334E}},
      {"surface_tint", 29, {0x2A5A8A, 0x4A6A9A, 0x2A5AC8, 0x4A7AE8}},
      {"outline", 30, {0x74777F, 0x8B93A3, 0x74777F, 0x8B93A3}},
      {"on_error", 34, {0xFFFFFF, 0x690005, 0xFFFFFF, 0x690005}},
      {"scrim", 40, {0, 0, 0, 0}},
      {"radius_md", 41, {12, 12, 18, 18}},
      {"radius_lg", 42, {16, 16, 24, 24}},
      {"radius_sm", 43, {8, 8, 10, 10}},
      {"style", 44, {0, 0, 1, 1}},
  };
  for (int style = 0; style < 2; ++style)
    for (int dark = 0; dark < 2; ++dark) {
      kivo_ui_set_style(style);
      kivo_theme_set_mode(dark);
      // Reads the palette as a flat array of words, so this test also pins the field order. The
      // pointer is fetched again for each combination because style and mode select the palette.
      const uint32_t* p = reinterpret_cast<const uint32_t*>(kivo_theme_get());
      for (const word& w : words)
        EXPECT_EQ(p[w.index], w.v[style * 2 + dark]) << w.name << " style " << style << " dark " << dark;
    }
  // Anchors the word indices to named fields: surface lies at byte 72, word 18, and style at byte
  // 176, word 44. A field inserted before either one shifts them and fails here.
  EXPECT_EQ(offsetof(kivo_palette_t, surface) / 4, 18u);
  EXPECT_EQ(offsetof(kivo_palette_t, style) / 4, 44u);
}

// The start minute is dark and the end minute is already light. A start later than the end wraps
// past midnight: with 1200..420, dark runs from 20:00 to 06:59, so minute 419 is dark and 420 is
// light.
TEST_F(Theme, ScheduledDarkPeriod) {
  struct {
    int start, end, now;
    uint32_t bg;
  } cases[] = {
      {1200, 420, 23 * 60, 0x141824},      {1200, 420, 6 * 60 + 59, 0x141824},
      {1200, 420, 7 * 60, 0xE8EAF0},       {1200, 420, 19 * 60 + 59, 0xE8EAF0},
      {1200, 420, 20 * 60, 0x141824},      {420, 1200, 7 * 60, 0x141824},
      {420, 1200, 19 * 60 + 59, 0x141824}, {420, 1200, 20 * 60, 0xE8EAF0},
      {420, 1200, 6 * 60 + 59, 0xE8EAF0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << ".." << c.end << " at " << c.now);
    settings("display.theme_mode=auto\ndisplay.theme_dark_start=" + std::to_string(c.start) +
             "\ndisplay.theme_dark_end=" + std::to_string(c.end) + "\n");
    g_fake_min = c.now;
    // The mode stays 2 whichever palette the clock selects; callers have to look at the palette to
    // learn whether it is dark now.
    EXPECT_EQ(kivo_theme_get_mode(), 2);
    EXPECT_EQ(kivo_theme_get()->bg, c.bg);
  }
  // The switch happens at the first call after the boundary, same pointer.
  settings("display.theme_mode=auto\ndisplay.theme_dark_start=420\ndisplay.theme_dark_end=1200\n");
  g_fake_min = 419;
  EXPECT_EQ(kivo_theme_get()->bg, 0xE8EAF0u);
  g_fake_min = 420;
  EXPECT_EQ(kivo_theme_get()->bg, 0x141824u);
}

TEST_F(Theme, ScheduleWithoutPeriodFollowsManualTheme) {
  g_fake_min = 600;
  settings(
      "display.theme_mode=auto\ndisplay.theme=light\ndisplay.theme_dark_start=300\n"
      "display.theme_dark_end=300\n");
  EXPECT_EQ(kivo_theme_get()->bg, 0xE8EAF0u);
  settings("display.theme_mode=auto\n");  // 0..0, manual theme dark
  EXPECT_EQ(kivo_theme_get()->bg, 0x141824u);
  settings(
      "display.theme_mode=auto\ndisplay.theme=light\ndisplay.theme_dark_start=x\n"
      "display.theme_dark_end=abc\n");  // non-numeric: 0 and 0
  EXPECT_EQ(kivo_theme_get()->bg, 0xE8EAF0u);
  // Equal bounds form no period, and -1 keeps that apart from a plain light or dark answer, so the
  // manual theme can decide.
  EXPECT_EQ(status::theme_should_dark(10, 5, 5), -1);
}

TEST_F(Theme, ReloadRereadsFileAndKeepsPointers) {
  settings("display.theme=dark\n");
  const kivo_palette_t* dark = kivo_theme_get();
  // These run-time changes are there to be undone: the file still says dark and names no style, so
  // the reload must return to mode 1 and style 0.
  kivo_theme_set_mode(0);
  EXPECT_EQ(kivo_theme_get_mode(), 0);
  kivo_ui_set_style(1);
  kivo_theme_reload();
  EXPECT_EQ(kivo_theme_get_mode(), 1);  // file values replace run-time settings
  EXPECT_EQ(kivo_ui_style(), 0);
  EXPECT_EQ(kivo_theme_get(), dark);
  platform::host::set_node(platform::kSettingsPath, "display.background=green\n");
  kivo_theme_reload();
  EXPECT_EQ(kivo_theme_get(), dark);
  EXPECT_EQ(dark->bg, 0x0A2814u);  // rebuilt in place
}

TEST_F(Theme, DefaultsIgnoreStyle) {
  g_fake_min = 100;
  settings(
      "ui.style=miuix\ndisplay.theme_mode=auto\ndisplay.theme_dark_start=0\n"
      "display.theme_dark_end=200\n");
  ASSERT_EQ(kivo_ui_style(), 1);
  // Returned by value and built for style 0 although style 1 is active: radius 16 rather than 24.
  // Mode 2 still follows the loaded schedule, here minutes 0 to 199.
  kivo_palette_t d = kivo_theme_defaults(1);
  EXPECT_EQ(d.radius_lg, 16u);
  EXPECT_EQ(d.bg, 0x141824u);
  EXPECT_EQ(d.primary, 0x4A6A9Au);
  EXPECT_EQ(kivo_theme_defaults(2).bg, 0x141824u);  // inside the dark period
  g_fake_min = 300;
  EXPECT_EQ(kivo_theme_defaults(2).bg, 0xE8EAF0u);
  EXPECT_EQ(kivo_theme_defaults(0).bg, 0xE8EAF0u);
  EXPECT_EQ(kivo_theme_defaults(7).bg, 0xE8EAF0u);
  EXPECT_EQ(kivo_theme_defaults(-1).style, 0u);
}

// Log shared by the listeners, which are plain function pointers and cannot capture a local.
// Entries keep call order, and tests clear it before each step they check.
std::vector<std::string> g_calls;
void l1(int m) { g_calls.push_back("1:" + std::to_string(m)); }
void l2(int m) { g_calls.push_back("2:" + std::to_string(m)); }
void l3(int m) { g_calls.push_back("3:" + std::to_string(m)); }

TEST_F(Theme, ListenersHearModeAndStyleChanges) {
  settings("");
  g_calls.clear();
  kivo_theme_add_listener(l1);
  kivo_theme_add_listener(l2);
  kivo_theme_add_listener(l1);  // repeated: ignored
  kivo_theme_add_listener(nullptr);
  kivo_theme_add_listener(l3);
  kivo_theme_set_mode(2);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"1:2", "2:2", "3:2"}));

  g_calls.clear();
  // Modes outside 0..2 are ignored, whereas styles are clamped. Listeners hear only a real change,
  // so none of these four calls may add to the log.
  kivo_theme_set_mode(3);
  kivo_theme_set_mode(-1);
  kivo_theme_set_mode(2);  // already current
  kivo_ui_set_style(-4);   // clamps to 0, the current style
  EXPECT_TRUE(g_calls.empty());

  kivo_theme_remove_listener(l1);  // the last listener takes the first slot
  kivo_theme_remove_listener(l1);  // no longer registered: no-op
  kivo_ui_set_style(5);            // clamps to 1; listeners get the mode
  // Removing l1 turned the slots l1, l2, l3 into l3, l2, so call order no longer matches
  // registration order. The number after the colon is the mode, still 2, not the new style.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"3:2", "2:2"}));
  EXPECT_EQ(kivo_ui_style(), 1);
  kivo_theme_reload();  // listeners are not told of reloads
  EXPECT_EQ(kivo_theme_get_mode(), 1);
  EXPECT_EQ(g_calls.size(), 2u);
}

// Nine distinct listeners: the ninth is never called.
template <int N>
void counted(int) {
  // Each N gives a function with its own address. The table ignores a repeated pointer, so
  // registering one function nine times would not fill it.
  g_calls.push_back(std::to_string(N));
}

TEST_F(Theme, ListenerTableHoldsEight) {
  void (*fns[9])(int) = {counted<0>, counted<1>, counted<2>, counted<3>, counted<4>,
                         counted<5>, counted<6>, counted<7>, counted<8>};
  for (auto fn : fns) kivo_theme_add_listener(fn);
  g_calls.clear();
  kivo_theme_set_mode(0);
  ASSERT_EQ(g_calls.size(), 8u);
  // Slots fill in order, so counted<7> is called last and the ninth registration was dropped.
  EXPECT_EQ(g_calls.back(), "7");
  for (auto fn : fns) kivo_theme_remove_listener(fn);
  g_calls.clear();
  // Goes from 0 to 1, a real change that would call any remaining listener; setting 0 again would
  // leave the log empty regardless.
  kivo_theme_set_mode(1);
  EXPECT_TRUE(g_calls.empty());
}

}  // namespace
