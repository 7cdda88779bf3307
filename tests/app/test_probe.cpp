// The regression probe as a user runs it: its exact output, its exit status
// and its frame dump, inside a private /tmp. Then probe builds with one rule
// broken each (link-time doubles: a registry that repaints only the changed
// widget, a list hit test that claims every point, a lazy column drawn
// unclipped) show that the matching checks fail and count in the status.
#include "child.h"
#include "kivo_test.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

// Background and FAB colours of the default (dark) palette after RGB565
// storage: 0x141824 reads 101821, 0x2A3A5C reads 29385A.
const char kAllPass[] =
    "P1 scene (demo_paint) FAB-overlap    scene                      px(434,622)=29385A [ink]\n"
    "P1 old-partial (clear+single draw)    old                        px(434,622)=101821 [bg]\n"
    "   [BUG-CONFIRMED] old path erased FAB overlap (bg)\n"
    "P1c set_z(999)+invalidate(r_prc)    p1c                        px(434,622)=29385A [ink]\n"
    "   P1-PASS explicit z:FAB preserved over live progress redraw\n"
    "P2 touch_down(240,300) with focus=1 -> drag_list=0 drag_page=1 focus=0\n"
    "   P2-PASS non-list touch releases focus, drags page\n"
    "P3 list rect = (16,450,448,150)\n"
    "P3 top-leak    above-top                  px(26,445)=101821 [bg]\n"
    "   P3-top-PASS no leak into title gap\n"
    "P3 bot-leak    below-bottom               px(26,605)=101821 [bg]\n"
    "   P3-bottom-PASS no leak below list\n"
    "\n"
    "RESULT: ALL PASS\n";

struct ProbeRun {
  int status;
  std::string out;
};

ProbeRun run_probe(const std::string& path) {
  app_test::Child c;
  if (!c.start(path)) return {-2, ""};
  const int st = c.wait_exit(10000);
  return {st, c.out()};
}

TEST(Probe, PrintsAllPassExitsZeroAndDumpsTheLastFrame) {
  KIVO_REQUIRE_SANDBOX();
  const ProbeRun r = run_probe(KIVO_PROBE);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kAllPass);
  struct stat st {};
  ASSERT_EQ(stat("/tmp/repro.ppm", &st), 0);
  EXPECT_EQ(st.st_size, 15 + 480 * 720 * 3);  // "P6\n480 720\n255\n" + RGB
  EXPECT_EQ(kivo_test::read_file("/tmp/repro.ppm").rfind("P6\n480 720\n255\n", 0), 0u);
}

// The dump is the frame the last check read, not an older one that the rate
// limit let through (the list used to show unscrolled in the dump). Rows
// below the status band; the 16 bpp back buffer expands as the dump does.
TEST(Probe, DumpIsTheFrameItChecked) {
  KIVO_REQUIRE_SANDBOX();
  const ProbeRun r = run_probe(std::string(KIVO_PROBE_DIR) + "/probe_checked_frame");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, kAllPass);
  const std::string raw = kivo_test::read_file("/tmp/checked.raw");
  const std::string ppm = kivo_test::read_file("/tmp/repro.ppm");
  ASSERT_EQ(raw.size(), 480u * 720 * 2);
  ASSERT_EQ(ppm.size(), 15u + 480 * 720 * 3);
  int differ = 0, first = -1;
  for (int i = 28 * 480; i < 480 * 720; ++i) {
    uint16_t p;
    std::memcpy(&p, raw.data() + 2 * i, 2);
    const int r5 = p >> 11, g6 = (p >> 5) & 63, b5 = p & 31;
    const unsigned char want[3] = {static_cast<unsigned char>((r5 << 3) | (r5 >> 2)),
                                   static_cast<unsigned char>((g6 << 2) | (g6 >> 4)),
                                   static_cast<unsigned char>((b5 << 3) | (b5 >> 2))};
    if (std::memcmp(ppm.data() + 15 + 3 * i, want, 3) != 0 && differ++ == 0) first = i;
  }
  EXPECT_EQ(differ, 0) << "first at (" << first % 480 << "," << first / 480 << ")";
}

// Regression: a link planted at /tmp/repro.ppm was followed and its target
// overwritten (make run runs as root). The probe now leaves it alone, says
// so, and still runs its checks.
TEST(Probe, PlantedLinkAtTheDumpIsNotFollowed) {
  KIVO_REQUIRE_SANDBOX();
  ASSERT_TRUE(kivo_test::write_file("/tmp/victim", "keep"));
  ASSERT_EQ(symlink("/tmp/victim", "/tmp/repro.ppm"), 0);
  const ProbeRun r = run_probe(KIVO_PROBE);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kAllPass);
  EXPECT_EQ(kivo_test::read_file("/tmp/victim"), "keep");
  struct stat st {};
  ASSERT_EQ(lstat("/tmp/repro.ppm", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST(Probe, EachBrokenRuleFailsItsCheck) {
  KIVO_REQUIRE_SANDBOX();
  struct {
    const char* build;
    int status;
    std::vector<std::string> lines;
  } const cases[] = {
      {"probe_no_overlap_repaint",
       1,
       {"   P1-FAIL FAB not preserved (scene 29385A vs p1c 101821)\n", "   P2-PASS", "   P3-top-PASS",
        "   P3-bottom-PASS", "\nRESULT: 1 FAIL(S)\n"}},
      {"probe_list_hit_everywhere",
       1,
       {"   P1-PASS", "   P2-FAIL (expected drag_page=1 focus=0; got drag_list=1 drag_page=0 focus=1)\n",
        "\nRESULT: 1 FAIL(S)\n"}},
      {"probe_list_unclipped",
       2,
       {"   P1-PASS", "   P2-PASS", "   P3-top-FAIL leaked into title gap\n",
        "   P3-bottom-FAIL leaked below list\n", "\nRESULT: 2 FAIL(S)\n"}},
  };
  for (const auto& c : cases) {
    const ProbeRun r = run_probe(std::string(KIVO_PROBE_DIR) + "/" + c.build);
    EXPECT_EQ(r.status, c.status) << c.build << "\n" << r.out;
    for (const auto& line : c.lines)
      EXPECT_NE(r.out.find(line), std::string::npos) << c.build << " lacks: " << line << "\n" << r.out;
  }
}

}  // namespace
