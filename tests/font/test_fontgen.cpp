// kivo-fontgen itself: it refuses what the engine could not load, and a
// pair is replaced only by a whole new one.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kivo_test.h"

namespace {

const std::string kLatin = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct Outcome {
  int status;
  std::string err;
};

Outcome fontgen(const std::string& prefix, const std::string& args) {
  kivo_test::TempDir d;
  const std::string cmd = kivo_test::program_command(KIVO_FONTGEN) + " -o '" + prefix + "' --font " +
                          kLatin + " " + args + " >/dev/null 2>'" + d.file("err") + "'";
  const int st = std::system(cmd.c_str());
  return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, kivo_test::read_file(d.file("err"))};
}

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Regression: a glyph wider than the 1,024-px atlas overflowed the heap
// (silently, exit 0, in a release build), and glyphs the engine refuses
// were written.
TEST(Fontgen, RefusesGlyphsBeyondTheEnginesLimits) {
  kivo_test::TempDir d;
  const Outcome r = fontgen(d.file("wide"), "--range 2031 --sizes 400 --tiers 200");  // 1301 px wide
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("U+2031 is 1301 x"), std::string::npos) << r.err;
  EXPECT_FALSE(exists(d.file("wide.png")));
  EXPECT_FALSE(exists(d.file("wide.idx")));
}

// Regression: on a full disk it said it had written the pair, exited 0 and
// left a 0-byte atlas in place of the good one.
TEST(Fontgen, AFullDiskKeepsTheOldPair) {
  const std::string dir = "/tmp/kivo-fontgen-full";
  KIVO_REQUIRE_SANDBOX(std::vector<std::string>{dir});
  ASSERT_EQ(mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=256k,mode=1777"), 0) << strerror(errno);
  const std::string prefix = dir + "/font";
  ASSERT_EQ(fontgen(prefix, "--range 30-39 --sizes 20 --tiers 100").status, 0);
  const std::string png = kivo_test::read_file(prefix + ".png"),
                    idx = kivo_test::read_file(prefix + ".idx");
  ASSERT_FALSE(png.empty());
  {
    const int fd = open((dir + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'x');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    close(fd);
  }
  const Outcome r = fontgen(prefix, "--range 20-7E");
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("No space left"), std::string::npos) << r.err;
  EXPECT_EQ(kivo_test::read_file(prefix + ".png"), png);
  EXPECT_EQ(kivo_test::read_file(prefix + ".idx"), idx);
  EXPECT_FALSE(exists(prefix + ".png.tmp"));
  EXPECT_FALSE(exists(prefix + ".idx.tmp"));
}

}  // namespace
