// The OCR engine wrapper's rules, on the scripted engine: pass plan, bitmap sizes and bytes,
// line boxes, error texts and the once-per-process start.
#include <gtest/gtest.h>

#include <thread>

#include "ocr_win/ocr_win.h"
#include "platform/fake/fake_ocr.h"

namespace toravel {
namespace {

using platform::FakeOcrFactory;
using platform::OcrEngineLine;

// Builds an opaque frame of one colour. Because the pixels are uniform, scaling leaves their
// values alone, so a test can judge a whole pass from its first pixel.
RgbaFrame flat(std::uint32_t w, std::uint32_t h, std::uint8_t r = 90, std::uint8_t g = 90,
               std::uint8_t b = 90) {
  RgbaFrame f{w, h, {}};
  f.pixels.resize(std::size_t{w} * h * 4);
  for (std::size_t i = 0; i < f.pixels.size(); i += 4) {
    f.pixels[i] = r;
    f.pixels[i + 1] = g;
    f.pixels[i + 2] = b;
    f.pixels[i + 3] = 255;
  }
  return f;
}

// The expected widths follow three rules. The second and third passes use the larger of the image
// width and 2100, so 2500 stays 2500. A fourth pass would be 1.5 times the image width, rounded,
// and is dropped when that lies within 20 of 2100: 1386 gives 2079, 21 away, and runs, while 1387
// gives 2080.5, rounded to 2081, and does not. From 1800 up there is no fourth pass either,
// although 2700 is far from 2100.
TEST(OcrPassPlan, RunsAFourthPassOnlyForNarrowImagesFarFromTheSecondWidth) {
  struct Case {
    std::uint32_t w;
    std::vector<std::uint32_t> widths;
  };
  const Case cases[] = {
      {1000, {1000, 2100, 2100, 1500}},
      {1400, {1400, 2100, 2100}},  // round(2100) is within 20 of 2100
      {1386, {1386, 2100, 2100, 2079}},
      {1387, {1387, 2100, 2100}},  // 2081: 19 away
      {1800, {1800, 2100, 2100}},
      {1799, {1799, 2100, 2100, 2699}},
      {2500, {2500, 2500, 2500}},
      {100, {100, 2100, 2100, 150}},
  };
  for (const auto& c : cases) {
    const auto plan = ocr_pass_plan(c.w);
    std::vector<std::uint32_t> widths;
    for (const auto& p : plan) widths.push_back(p.target_width);
    EXPECT_EQ(widths, c.widths) << "w=" << c.w;
    // The checks below index the first three passes, so a shorter plan has to stop the test here.
    ASSERT_GE(plan.size(), 3u);
    EXPECT_FALSE(plan[0].grey);
    EXPECT_FLOAT_EQ(plan[0].contrast, 1.0f);
    EXPECT_TRUE(plan[1].grey);
    EXPECT_FLOAT_EQ(plan[1].contrast, 1.6f);
    EXPECT_TRUE(plan[2].grey);
    EXPECT_FLOAT_EQ(plan[2].contrast, 2.6f);
    // The fourth pass repeats the grey and contrast of the second and differs from it in width.
    if (plan.size() == 4) {
      EXPECT_TRUE(plan[3].grey);
      EXPECT_FLOAT_EQ(plan[3].contrast, 1.6f);
    }
  }
}

TEST(OcrPassSize, ScalesToTheTargetAndCapsTheLongerSideAt9500) {
  struct Case {
    std::uint32_t w, h, tw, nw, nh;
  };
  // Height follows the same scale as width, then the cap shrinks both sides together. For 200x1000
  // at 2100 the scale is 10.5, giving 2100x10500; bringing the height down to 9500 takes the width
  // to 1900. For 10x100000 the same step leaves a width of 0.95, which must come out as 1 and not
  // 0.
  const Case cases[] = {
      {1000, 100, 2100, 2100, 210},
      {1000, 333, 1500, 1500, 500},   // 499.5 rounds away from zero
      {200, 1000, 2100, 1900, 9500},  // 10500 high before the cap
      {10, 100000, 2100, 1, 9500},    // the narrow side does not vanish
      {1920, 1080, 1920, 1920, 1080},
  };
  for (const auto& c : cases) {
    const auto s = ocr_pass_size(c.w, c.h, c.tw);
    EXPECT_EQ(s.width, c.nw) << c.w << "x" << c.h << " -> " << c.tw;
    EXPECT_EQ(s.height, c.nh) << c.w << "x" << c.h << " -> " << c.tw;
  }
}

// The expected values fit (v - 128) * c + 128, clamped to a byte. At 2.6, 64 gives -38.4 and ends
// at 0, while 200 gives 315.2 and ends at 255. 128 is the fixed point at any contrast.
TEST(OcrContrast, StretchesAboutMidGrey) {
  EXPECT_EQ(ocr_contrast(0, 1.6f), 0);
  EXPECT_EQ(ocr_contrast(128, 1.6f), 128);
  EXPECT_EQ(ocr_contrast(255, 1.6f), 255);
  EXPECT_EQ(ocr_contrast(64, 2.6f), 0);
  EXPECT_EQ(ocr_contrast(200, 2.6f), 255);
  // Contrast 1.0 must be the identity for all byte values. The counter is an int because a byte
  // would wrap at 255 and the loop would never end.
  for (int v = 0; v < 256; ++v) {
    EXPECT_EQ(ocr_contrast(static_cast<std::uint8_t>(v), 1.0f), v);
  }
}

TEST(OcrBitmap, SwapsToBgraOrWritesTheWeightedGrey) {
  RgbaFrame px = flat(1, 1, 10, 20, 30);
  px.pixels[3] = 7;  // alpha is always replaced
  const auto colour = ocr_bitmap_from(px, false, 1.0f);
  EXPECT_EQ(colour.bgra, (std::vector<std::uint8_t>{30, 20, 10, 255}));
  // round(0.114*30 + (0.299*10 + 0.587*20)) = round(18.15) = 18
  const auto grey = ocr_bitmap_from(px, true, 1.0f);
  EXPECT_EQ(grey.bgra, (std::vector<std::uint8_t>{18, 18, 18, 255}));
  // Stretching acts on the grey value: 64 at 2.6 falls below zero and is clamped to 0, while alpha
  // stays 255.
  const auto stretched = ocr_bitmap_from(flat(1, 1, 64, 64, 64), true, 2.6f);
  EXPECT_EQ(stretched.bgra, (std::vector<std::uint8_t>{0, 0, 0, 255}));
}

// The factory has to be declared before the host: members are initialised in declaration order,
// and the host is built from the factory.
struct Host {
  FakeOcrFactory factory;
  OcrEngineHost host{factory};
};

TEST(OcrMultiPass, HandsEachPassItsOwnBitmapFromOneEngine) {
  Host h;
  // This has to be set before the run, because the bitmap bytes of each recorded call are read
  // back below.
  h.factory.keep_pixels(true);
  auto out = ocr_multi_pass(h.host, flat(1000, 100, 64, 64, 64));
  ASSERT_TRUE(out.ok()) << out.error();
  EXPECT_EQ(*out, "[]");
  EXPECT_EQ(h.factory.creates(), 1);
  const auto calls = h.factory.calls();
  ASSERT_EQ(calls.size(), 4u);
  const std::pair<std::uint32_t, std::uint32_t> sizes[] = {
      {1000, 100}, {2100, 210}, {2100, 210}, {1500, 150}};
  // The source value is 64. The colour pass leaves it alone, 1.6 turns it into 25.6, rounded to
  // 26, and 2.6 clamps it to 0. A bitmap reused from another pass would show the wrong byte here.
  const std::uint8_t first_byte[] = {64, 26, 0, 26};  // colour, 1.6, 2.6, 1.6
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(calls[i].tag, "en-US");
    EXPECT_EQ(calls[i].width, sizes[i].first);
    EXPECT_EQ(calls[i].height, sizes[i].second);
    ASSERT_FALSE(calls[i].bgra.empty());
    EXPECT_EQ(calls[i].bgra[0], first_byte[i]) << "pass " << i + 1;
    EXPECT_EQ(calls[i].bgra[3], 255);
  }
}

TEST(OcrMultiPass, WritesUnionBoxesOfEveryPassAndSkipsWordlessLines) {
  Host h;
  h.factory.set_script([](const std::string&, const platform::OcrBitmap& b) {
    // Boxes in bitmap pixels, proportional to the pass size.
    const float k = static_cast<float>(b.width) / 100.0f;
    std::vector<OcrEngineLine> lines;
    lines.push_back({"AB", {{10 * k, 5 * k, 20 * k, 10 * k}, {40 * k, 2 * k, 10 * k, 20 * k}}});
    lines.push_back({"no words", {}});
    return Result<std::vector<OcrEngineLine>>(lines);
  });
  auto out = ocr_multi_pass(h.host, flat(100, 50));
  ASSERT_TRUE(out.ok()) << out.error();
  // The two word boxes span 10 to 50 across and 2 to 22 down in a 100x50 image. Their union is
  // divided by the width and height of the image, giving x 0.1, y 0.04, w 0.4 and h 0.4. Since the
  // script scales its boxes with the bitmap, all four passes must give this same record.
  const std::string one = R"({"confidence":1.0,"h":0.4,"text":"AB","w":0.4,"x":0.1,"y":0.04})";
  EXPECT_EQ(*out, "[" + one + "," + one + "," + one + "," + one + "]");

  auto joined = ocr_with_language(h.host, flat(100, 50), "ja");
  ASSERT_TRUE(joined.ok());
  EXPECT_EQ(*joined, "AB no words");  // word-less lines still count for the joined text
}

TEST(OcrMultiPass, AFailingPassDropsEarlierLinesAndNamesItsParameters) {
  Host h;
  int n = 0;
  // The counter is captured by reference so that the test can read afterwards how many passes were
  // tried. An image 1000 wide plans four passes, so failing on the third leaves one that must not
  // start.
  h.factory.set_script([&n](const std::string&, const platform::OcrBitmap&) {
    if (++n == 3) return Result<std::vector<OcrEngineLine>>(err("boom"));
    return Result<std::vector<OcrEngineLine>>(
        std::vector<OcrEngineLine>{{"X", {{1, 1, 1, 1}}}});
  });
  auto out = ocr_multi_pass(h.host, flat(1000, 20));
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.error(), "OCR失敗(tw=2100,gray=true,c=2.6): boom");
  EXPECT_EQ(n, 3);  // pass 4 never runs

  // A failure on the very first pass covers the other spelling of the parameters: the image's own
  // width, gray=false, and a contrast of 1.0 written as "1".
  Host tall;
  int m = 0;
  tall.factory.set_script([&m](const std::string&, const platform::OcrBitmap&) {
    if (++m == 1) return Result<std::vector<OcrEngineLine>>(err("first"));
    return Result<std::vector<OcrEngineLine>>(std::vector<OcrEngineLine>{});
  });
  auto first = ocr_multi_pass(tall.host, flat(300, 10));
  EXPECT_EQ(first.error(), "OCR失敗(tw=300,gray=false,c=1): first");
}

TEST(OcrErrors, MissingLanguageAndEmptyImagesAreErrorTextsWithTheirPrefix) {
  Host h;
  // Both tags are made unavailable because the multi-pass call asks for en-US by itself, while the
  // single-language call uses the tag it is given.
  h.factory.set_unavailable({"en-US", "ja"});
  auto multi = ocr_multi_pass(h.host, flat(10, 10));
  EXPECT_EQ(multi.error(), "OCRエンジン作成失敗: language not available");
  auto ja = ocr_with_language(h.host, flat(10, 10), "ja");
  EXPECT_EQ(ja.error(), "ja: language not available");

  Host ok;
  auto empty = ocr_with_language(ok.host, RgbaFrame{}, "en-US");
  ASSERT_FALSE(empty.ok());
  // rfind with position 0 is a starts-with test. The wording after the prefix is left open.
  EXPECT_EQ(empty.error().rfind("en-US: ", 0), 0u) << empty.error();
  // An image in which nothing is recognised is a success with empty text, unlike the frame without
  // pixels above, which is an error.
  auto none = ocr_with_language(ok.host, flat(40, 10), "en-US");
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(*none, "");
}

TEST(OcrEngineHost, StartsTheEngineLibraryOnceAcrossThreads) {
  Host h;
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      for (int k = 0; k < 3; ++k) (void)ocr_with_language(h.host, flat(8, 8), "ja");
    });
  }
  // The joins must come before the counters are read. Four threads with three calls each make 12
  // engines, but the library may start just once.
  for (auto& t : threads) t.join();
  EXPECT_EQ(h.factory.starts.load(), 1);
  EXPECT_EQ(h.factory.creates(), 12);  // an engine per call
}

}  // namespace
}  // namespace toravel
