// The ppm2png tool: a frame dump turned into a PNG (whole or cropped) holds
// the same pixels; bad input and a crop outside the image are refused.
#include "kivo_test.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include <kivo_ui.h>

#include <string>

namespace {

// Each test writes tiny PPM files into its own temporary directory, runs the converter through the
// shell and judges it by exit status. Where a PNG is expected, it is decoded again and single
// pixels are compared. Arguments go in single quotes, so none may contain one itself; an abnormal
// end gives -1, which no expected status matches.
int run(const std::vector<std::string>& args) {
  std::string cmd = kivo_test::program_command(KIVO_PPM2PNG);
  for (const auto& a : args) cmd += " '" + a + "'";
  cmd += " 2>/dev/null";
  const int st = system(cmd.c_str());
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// Pixels are 4 bytes each in unpadded rows, the fourth byte ignored: (2,1) in a 3-wide image
// starts at byte 20. Coordinates must lie inside the image.
uint32_t rgb_at(const kivo_img_t* img, int x, int y) {
  const uint8_t* p = img->pixels + (y * img->w + x) * 4;
  return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
}

TEST(Ppm2png, KeepsThePixelsWholeOrCropped) {
  kivo_test::TempDir dir;
  // 3 x 2: red green blue / white black grey, with a comment in the header.
  std::string ppm = "P6\n# dump\n3 2\n255\n";
  const unsigned char px[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 128, 128, 128};
  // The explicit length keeps the zero bytes, which would end a C string.
  ppm.append(reinterpret_cast<const char*>(px), sizeof px);
  ASSERT_TRUE(kivo_test::write_file(dir.file("in.ppm"), ppm));

  ASSERT_EQ(run({dir.file("in.ppm"), dir.file("all.png")}), 0);
  kivo_img_t* all = kivo_img_load_file(dir.file("all.png").c_str());
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(all->w, 3);
  EXPECT_EQ(all->h, 2);
  EXPECT_EQ(rgb_at(all, 0, 0), 0xFF0000u);
  EXPECT_EQ(rgb_at(all, 2, 0), 0x0000FFu);
  EXPECT_EQ(rgb_at(all, 2, 1), 0x808080u);
  kivo_img_free(all);

  // The crop is x, y, width, height: the black and grey of the bottom row.
  ASSERT_EQ(run({dir.file("in.ppm"), dir.file("crop.png"), "1", "1", "2", "1"}), 0);
  kivo_img_t* crop = kivo_img_load_file(dir.file("crop.png").c_str());
  ASSERT_NE(crop, nullptr);
  EXPECT_EQ(crop->w, 2);
  EXPECT_EQ(crop->h, 1);
  EXPECT_EQ(rgb_at(crop, 0, 0), 0x000000u);
  EXPECT_EQ(rgb_at(crop, 1, 0), 0x808080u);
  kivo_img_free(crop);
}

TEST(Ppm2png, RefusesBadInput) {
  kivo_test::TempDir dir;
  // 3 x 2 needs 18 bytes of pixels; three follow.
  ASSERT_TRUE(kivo_test::write_file(dir.file("short.ppm"), "P6\n3 2\n255\nabc"));
  ASSERT_TRUE(kivo_test::write_file(dir.file("p3.ppm"), "P3\n1 1\n255\n0 0 0\n"));
  ASSERT_TRUE(kivo_test::write_file(dir.file("ok.ppm"), std::string("P6\n1 1\n255\n\1\2\3", 14)));
  EXPECT_EQ(run({dir.file("short.ppm"), dir.file("o.png")}), 2);
  EXPECT_EQ(run({dir.file("p3.ppm"), dir.file("o.png")}), 2);
  EXPECT_EQ(run({dir.file("missing.ppm"), dir.file("o.png")}), 2);
  EXPECT_EQ(run({dir.file("ok.ppm"), dir.file("o.png"), "0", "0", "2", "1"}), 1);
  EXPECT_EQ(run({dir.file("ok.ppm")}), 1);
}

}  // namespace
