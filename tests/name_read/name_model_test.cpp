// Preparation of a name crop for the recognition models, the dictionary and the greedy CTC
// decoding, as pure functions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "name_read/name_model.h"

namespace toravel {
namespace {

GrayImage gray(std::uint32_t w, std::uint32_t h, std::uint8_t v = 255) {
  return GrayImage{w, h, std::vector<std::uint8_t>(std::size_t{w} * h, v)};
}

void ink_column(GrayImage& g, std::uint32_t x, std::uint32_t y0, std::uint32_t y1) {
  for (std::uint32_t y = y0; y <= y1; ++y) g.pixels[std::size_t{y} * g.width + x] = 0;
}

TEST(NameBinarize, OnlyBrightNearlyColourlessPixelsBecomeInk) {
  struct Case {
    std::uint8_t r, g, b, want;
  };
  const Case cases[] = {
      {255, 255, 255, 0}, {200, 200, 200, 0}, {199, 255, 255, 255},  // mn below 200
      {240, 200, 220, 0},                                             // spread exactly 40
      {241, 200, 220, 255},                                           // spread 41
      {0, 0, 0, 255},     {255, 200, 0, 255},
  };
  for (const auto& c : cases) {
    RgbaFrame px{1, 1, {c.r, c.g, c.b, 255}};
    EXPECT_EQ(name_binarize(px).pixels[0], c.want) << int(c.r) << "," << int(c.g) << "," << int(c.b);
  }
}

TEST(NameCropToText, KeepsTheFirstClusterWithItsMargins) {
  // Text 10 rows high: gap limit 10.
  GrayImage g = gray(200, 20);
  for (std::uint32_t x = 30; x < 40; ++x) ink_column(g, x, 5, 14);
  for (std::uint32_t x = 49; x < 60; ++x) ink_column(g, x, 5, 14);    // 9 empty columns: same name
  for (std::uint32_t x = 100; x < 120; ++x) ink_column(g, x, 5, 14);  // far right: cut off
  const GrayImage c = name_crop_to_text(g);
  EXPECT_EQ(c.height, 20u);
  EXPECT_EQ(c.width, 64u - 26u);  // columns 26 .. 63 (last ink 59, plus 5)
  EXPECT_EQ(c.pixels[5 * 38 + 4], 0);  // column 30 is the fifth kept column
  EXPECT_EQ(c.pixels[5 * 38 + 3], 255);

  // Exactly the gap limit of empty columns ends the name.
  GrayImage split = gray(200, 20);
  for (std::uint32_t x = 30; x < 40; ++x) ink_column(split, x, 5, 14);
  for (std::uint32_t x = 50; x < 60; ++x) ink_column(split, x, 5, 14);
  EXPECT_EQ(name_crop_to_text(split).width, 44u - 26u);

  // Ink at the left edge, low text (limit 8), margins clamped to the image.
  GrayImage edge = gray(12, 10);
  ink_column(edge, 0, 2, 3);
  ink_column(edge, 9, 2, 3);  // 8 empty columns between: cut
  EXPECT_EQ(name_crop_to_text(edge).width, 5u);
  GrayImage right_edge = gray(12, 10);
  ink_column(right_edge, 11, 0, 9);
  EXPECT_EQ(name_crop_to_text(right_edge).width, 5u);  // 7 .. 11

  const GrayImage blank = gray(30, 7);
  EXPECT_EQ(name_crop_to_text(blank).width, 30u);
}

TEST(NameModelPrepare, ACropWithoutInkIsKeptWholeThreeTimesWithTheBorder) {
  RgbaFrame dark{50, 12, std::vector<std::uint8_t>(50 * 12 * 4, 30)};
  const GrayImage p = name_model_prepare(dark);
  EXPECT_EQ(p.width, 150u + 40u);
  EXPECT_EQ(p.height, 36u + 40u);
  for (auto v : p.pixels) ASSERT_EQ(v, 255);

  RgbaFrame name = dark;
  for (std::uint32_t y = 4; y < 8; ++y) {
    for (std::uint32_t x = 10; x < 20; ++x) {
      for (int c = 0; c < 3; ++c) name.pixels[(std::size_t{y} * 50 + x) * 4 + c] = 250;
    }
  }
  const GrayImage q = name_model_prepare(name);
  EXPECT_EQ(q.height, 76u);
  EXPECT_LE(q.width, 82u);  // cut to the text: about 30 ink columns, margins, border
  EXPECT_GE(q.width, 70u);
  EXPECT_EQ(q.pixels[0], 255);
}

TEST(NamePadWhite, AddsTwentyWhitePixelsEachSide) {
  GrayImage g = gray(2, 1, 0);
  const GrayImage p = name_pad_white(g);
  EXPECT_EQ(p.width, 42u);
  EXPECT_EQ(p.height, 41u);
  EXPECT_EQ(p.pixels[20 * 42 + 20], 0);
  EXPECT_EQ(p.pixels[20 * 42 + 21], 0);
  EXPECT_EQ(p.pixels[20 * 42 + 22], 255);
  EXPECT_EQ(p.pixels[19 * 42 + 20], 255);
}

TEST(NameResizeH48, ScalesToHeight48WithAtLeast16Columns) {
  struct Case {
    std::uint32_t w, h, want_w;
  };
  const Case cases[] = {{50, 400, 16}, {100, 48, 100}, {200, 96, 100}, {101, 64, 76}, {10, 10, 48}};
  for (const auto& c : cases) {
    const GrayImage r = name_resize_h48(gray(c.w, c.h, 0));
    EXPECT_EQ(r.height, 48u);
    EXPECT_EQ(r.width, c.want_w) << c.w << "x" << c.h;
    for (auto v : r.pixels) ASSERT_EQ(v, 0);
  }
  GrayImage as_is = gray(60, 48);
  as_is.pixels[5] = 7;
  EXPECT_EQ(name_resize_h48(as_is).pixels, as_is.pixels);
}

TEST(NameModelTensor, WritesTheScaledValueIntoAllThreePlanes) {
  GrayImage g{2, 1, {0, 255}};
  EXPECT_EQ(name_model_tensor(g), (std::vector<float>{-1, 1, -1, 1, -1, 1}));
  GrayImage mid{1, 1, {51}};
  EXPECT_FLOAT_EQ(name_model_tensor(mid)[2], (51.0f / 255.0f - 0.5f) * 2.0f);
}

TEST(NameClassTable, SplitsAtLineFeedsAndEndsWithASpace) {
  using V = std::vector<std::string>;
  struct Case {
    std::string dict;
    V want;
  };
  const Case cases[] = {
      {"a\nb\nc\n", {"", "a", "b", "c", " "}},
      {"a\r\nb\r\nc\r\n", {"", "a", "b", "c", " "}},  // Windows line ends
      {"a\nb\nc", {"", "a", "b", "c", " "}},          // no final line feed
      {"a\n\nc\n", {"", "a", "", "c", " "}},          // empty middle entry kept
      {"x\r\r\n", {"", "x", " "}},                    // every trailing CR goes
      {"\xed\x95\x9c\n\xd0\x96\n", {"", "\xed\x95\x9c", "\xd0\x96", " "}},
      {"", {"", " "}},
  };
  for (const auto& c : cases) {
    auto t = name_class_table(c.dict);
    ASSERT_TRUE(t.ok()) << t.error();
    EXPECT_EQ(*t, c.want) << c.dict;
  }
  EXPECT_FALSE(name_class_table("a\n\xff\n").ok());
}

TEST(CtcGreedyDecode, CollapsesRepeatsSkipsBlanksAndUnknownClasses) {
  const std::vector<std::string> table = {"", "a", "b", " "};
  auto one_hot = [](std::vector<int> classes, std::size_t c) {
    std::vector<float> s(classes.size() * c, 0.0f);
    for (std::size_t t = 0; t < classes.size(); ++t) s[t * c + classes[t]] = 1.0f;
    return s;
  };
  struct Case {
    std::vector<int> steps;
    std::string want;
  };
  const Case cases[] = {
      {{1, 0, 1}, "aa"},       // a class, a blank, the same class again
      {{1, 1, 1}, "a"},        // adjacent repeats once
      {{1, 2, 1, 3, 2}, "aba b"},
      {{0, 0}, ""},
      {{5, 1, 5, 1}, "aa"},    // beyond the table: skipped, but still breaks the repeat
      {{2}, "b"},
  };
  for (const auto& c : cases) {
    const auto s = one_hot(c.steps, 6);
    EXPECT_EQ(ctc_greedy_decode(s.data(), c.steps.size(), 6, table), c.want);
  }
  // Ties go to the lowest index; a NaN never wins.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<float> tie = {0.5f, 0.5f, 0.2f, 0.1f, 0.9f, 0.9f, 0.1f, nan, 0.3f};
  EXPECT_EQ(ctc_greedy_decode(tie.data(), 3, 3, table), "ab");
  EXPECT_EQ(ctc_greedy_decode(tie.data(), 3, 0, table), "");
}

}  // namespace
}  // namespace toravel
