// The frame dump (KIVO_UI_DUMP) against what a neighbour can plant at its
// name: a link to another file, a FIFO, a directory, a hard link. The dump
// never writes through any of them, never waits, and a viewer only ever
// sees a whole frame.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kivo_test.h"
#include "kivo_ui.h"

namespace {

constexpr size_t kFrameBytes = 11 + 4 * 2 * 3;  // "P6\n4 2\n255\n" + RGB

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') out.push_back(e->d_name);
    closedir(d);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Initialises a 4 x 2 surface dumping to path and presents one frame;
// false when that did not return within 2 s (the thread is then left
// blocked, and the test fails instead of hanging).
bool present_one(const std::string& path) {
  setenv("KIVO_UI_DUMP", path.c_str(), 1);
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> f = done->get_future();
  std::thread([done] {
    const kivo_ui_size_t size{4, 2};
    if (kivo_ui_init(&size) == 0) {
      kivo_ui_set_refresh_always_max(1);  // no frame interval since the last case
      const uint64_t before = kivo_ui_frames_presented();
      kivo_ui_put_px(0, 0, 0xFF0000);
      kivo_ui_flush();
      EXPECT_EQ(kivo_ui_frames_presented(), before + 1);
    }
    done->set_value();
  }).detach();
  return f.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
}

}  // namespace

// Regression: a symbolic link at the dump's name (the probe's /tmp/repro.ppm)
// was followed and its target overwritten; a FIFO there hung the present.
TEST(DumpFile, PlantedNamesAreNeverWrittenThroughOrWaitedOn) {
  kivo_test::use_no_framebuffer();
  enum Plant { kNothing, kRegular, kHardLink, kSymlink, kDanglingLink, kFifo, kFifoRead, kDir };
  const struct {
    const char* name;
    Plant plant;
    bool written;
  } cases[] = {
      {"nothing yet", kNothing, true},
      {"a regular file", kRegular, true},
      {"a hard link to another file", kHardLink, true},
      {"a link to another file", kSymlink, false},
      {"a dangling link", kDanglingLink, false},
      {"a FIFO", kFifo, false},
      {"a FIFO with a reader", kFifoRead, false},
      {"a directory", kDir, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kivo_test::TempDir dir;
    const std::string path = dir.file("frame.ppm"), victim = dir.file("victim");
    ASSERT_TRUE(kivo_test::write_file(victim, "keep"));
    int reader = -1;
    switch (c.plant) {
    case kNothing: break;
    case kRegular: ASSERT_TRUE(kivo_test::write_file(path, "old")); break;
    case kHardLink: ASSERT_EQ(link(victim.c_str(), path.c_str()), 0); break;
    case kSymlink: ASSERT_EQ(symlink(victim.c_str(), path.c_str()), 0); break;
    case kDanglingLink: ASSERT_EQ(symlink(dir.file("made").c_str(), path.c_str()), 0); break;
    case kFifo: ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); break;
    case kFifoRead:
      ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
      reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
      ASSERT_GE(reader, 0);
      break;
    case kDir: ASSERT_EQ(mkdir(path.c_str(), 0755), 0); break;
    }
    testing::internal::CaptureStderr();
    const bool returned = present_one(path);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(returned) << "the present waited on the dump file";
    kivo_ui_shutdown();
    EXPECT_EQ(kivo_test::read_file(victim), "keep");
    struct stat st;
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    if (c.written) {
      EXPECT_TRUE(S_ISREG(st.st_mode));
      EXPECT_EQ((size_t)st.st_size, kFrameBytes);
      EXPECT_EQ(kivo_test::read_file(path).rfind("P6\n4 2\n255\n\xFF\x00\x00", 0), 0u);
      EXPECT_EQ(err.find("frame dump"), std::string::npos) << err;  // off-screen and font notes may show
    } else {
      EXPECT_FALSE(S_ISREG(st.st_mode));
      EXPECT_NE(err.find("frame dump " + path + " is not a regular file"), std::string::npos) << err;
    }
    if (reader >= 0) {
      char b;
      EXPECT_LE(read(reader, &b, 1), 0);
      close(reader);
    }
    // No temporary is left beside it.
    std::vector<std::string> want = {"frame.ppm", "victim"};
    EXPECT_EQ(names_in(dir.path()), want);
  }
}
