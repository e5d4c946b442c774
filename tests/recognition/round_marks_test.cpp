// TEKKEN 8 round marks: the pixel rules on painted frames, boundary by boundary.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "recognition/frame_synth.h"
#include "round_marks/round_marks.h"

namespace toravel {
namespace {

using testkit::Rgb;

enum Mark { kLit, kDim, kEmpty };
// One slot: upper and lower mark.
struct Slot {
  Mark up, down;
};

constexpr std::uint8_t kBg = 40;

Rgb grey(int v) { return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v)}; }

// Paints the marks at the reader's slot centres: a lit mark is a bright disc; a dim mark a faint
// annulus where the reader looks for a halo; an empty mark leaves the background.
RgbaFrame marks_frame(std::uint32_t W, std::uint32_t H, const std::vector<Slot>& slots,
                      int centre = 80, int halo = 12, int bg = kBg) {
  RgbaFrame f = testkit::solid_frame(W, H, grey(bg));
  const float hh = (9.0f * W) * 0.0625f, s = hh / 1080.0f;
  const float rows[2] = {0.71741f * hh, 0.75074f * hh};
  for (std::size_t i = 0; i < slots.size(); ++i) {
    const float x = (static_cast<float>(i) * 0.0096875f + 0.78969f) * W;
    const Mark m[2] = {slots[i].up, slots[i].down};
    for (int k = 0; k < 2; ++k) {
      if (m[k] == kLit) testkit::fill_ring(f, x, rows[k], 0, std::max(2.5 * s, 2.3), grey(bg + centre));
      if (m[k] == kDim) testkit::fill_ring(f, x, rows[k], 3.0 * s, 7.4 * s, grey(bg + halo));
    }
  }
  return f;
}


const char* kWin = "\xE5\x8B\x9D";
const char* kLoss = "\xE8\xB2\xA0";
const char* kOpen = "\xE7\xA9\xBA";

TEST(RoundMarks, WinsLossesAndOpenSlots) {
  const auto r = round_marks_read(
      marks_frame(1920, 1080, {{kLit, kEmpty}, {kLit, kEmpty}, {kEmpty, kLit}, {kDim, kDim}, {kDim, kEmpty}}));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->games, (std::vector<bool>{true, true, false}));
  EXPECT_EQ(r->trace, std::string(kWin) + kWin + kLoss + kOpen + kOpen);
  EXPECT_FALSE(r->capped);
  EXPECT_FALSE(r->ranked);
}

TEST(RoundMarksRules, EveryRejectionGivesNoReading) {
  struct Case {
    const char* what;
    std::uint32_t w, h;
    std::vector<Slot> slots;
  };
  const Case cases[] = {
      {"open slot before a win", 1920, 1080, {{kLit, kEmpty}, {kLit, kEmpty}, {kEmpty, kLit}, {kDim, kDim}, {kLit, kEmpty}}},
      {"both marks lit", 1920, 1080, {{kLit, kEmpty}, {kLit, kLit}}},
      {"no game at all", 1920, 1080, {{kEmpty, kEmpty}, {kLit, kEmpty}}},
      {"only open slots", 1920, 1080, {{kDim, kEmpty}, {kDim, kEmpty}}},
      {"narrower than 640", 639, 360, {{kLit, kEmpty}}},
      {"lower ring past the bottom", 1920, 820, {{kLit, kEmpty}}},
  };
  for (const Case& c : cases) EXPECT_FALSE(round_marks_read(marks_frame(c.w, c.h, c.slots))) << c.what;
}

TEST(RoundMarksRules, SixteenDecidedSlotsAreCapped) {
  std::vector<Slot> all(16, Slot{kLit, kEmpty});
  all[5] = {kEmpty, kLit};
  const auto r = round_marks_read(marks_frame(1920, 1080, all));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->games.size(), 16u);
  EXPECT_FALSE(r->games[5]);
  EXPECT_TRUE(r->capped);
  EXPECT_EQ(r->trace.size(), 16u * 3u);
}

TEST(RoundMarksRules, SmallestFrameIsExamined) {
  // 640 × 360: Hh 360, s = 1/3, r ≈ 3.33; marks drawn at that scale still read.
  const auto r = round_marks_read(marks_frame(640, 360, {{kLit, kEmpty}, {kEmpty, kLit}}));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->games, (std::vector<bool>{true, false}));
}

// The rows the scan loop captures for the reader: every other row painted white changes nothing,
// down to the smallest width read; a narrower frame asks for no rows at all.
TEST(RoundMarksRules, ReadsTheSameFromItsOwnRowsDownToTheSmallestWidth) {
  for (auto [w, h] : {std::pair{640u, 360u}, std::pair{1920u, 1080u}, std::pair{1024u, 768u}}) {
    RgbaFrame f = marks_frame(w, h, {{kLit, kEmpty}, {kEmpty, kLit}, {kDim, kDim}});
    if (w == 1920) testkit::fill_rect(f, 960, 727, 1118, 788, {200, 20, 20});  // ranked colours
    const auto whole = round_marks_read(f);
    ASSERT_TRUE(whole) << w;
    const std::vector<RowSpan> rows = round_marks_rows(w, h);
    for (std::uint32_t y = 0; y < h; ++y) {
      const bool kept = std::any_of(rows.begin(), rows.end(), [&](const RowSpan& r) { return y >= r.y0 && y < r.y1; });
      if (!kept) testkit::fill_rect(f, 0, y, w, y + 1, {255, 255, 255});
    }
    const auto part = round_marks_read(f);
    ASSERT_TRUE(part) << w;
    EXPECT_EQ(part->games, whole->games) << w;
    EXPECT_EQ(part->trace, whole->trace) << w;
    EXPECT_EQ(part->ranked, whole->ranked) << w;
    EXPECT_EQ(whole->ranked, w == 1920) << w;
  }
  EXPECT_TRUE(round_marks_rows(639, 360).empty());
}

TEST(RoundMarksRules, ClassificationBoundaries) {
  const float hh = 1080.0f, s = 1.0f, r = 10.0f;
  const float x = 0.78969f * 1920.0f, y = 0.71741f * hh;
  // Centre exactly 80 above the background is lit, 79 is not.
  EXPECT_EQ(round_mark_classify(marks_frame(1920, 1080, {{kLit, kEmpty}}, 80), r, s, x, y), MarkClass::Lit);
  EXPECT_NE(round_mark_classify(marks_frame(1920, 1080, {{kLit, kEmpty}}, 79), r, s, x, y), MarkClass::Lit);
  // Halo exactly 12 above the background is dim, 11 is empty.
  EXPECT_EQ(round_mark_classify(marks_frame(1920, 1080, {{kDim, kEmpty}}, 80, 12), r, s, x, y), MarkClass::Dim);
  EXPECT_EQ(round_mark_classify(marks_frame(1920, 1080, {{kDim, kEmpty}}, 80, 11), r, s, x, y), MarkClass::Empty);
}

TEST(RoundMarksRules, CalibrationAllowsTenLevelsOfUnevenBackground) {
  for (auto [step, ok] : {std::pair{10, true}, std::pair{11, false}}) {
    RgbaFrame f = marks_frame(1920, 1080, {{kLit, kEmpty}, {kEmpty, kLit}}, 90, 12);
    // Lower row band brighter than the upper one (the rows are 36 px apart).
    for (std::uint32_t y = 792; y < 1080; ++y)
      for (std::uint32_t x = 1400; x < 1900; ++x) {
        std::uint8_t* p = f.pixels.data() + (std::size_t{y} * 1920 + x) * 4;
        if (p[0] == kBg) p[0] = p[1] = p[2] = static_cast<std::uint8_t>(kBg + step);
      }
    EXPECT_EQ(round_marks_read(f).has_value(), ok) << step;
  }
}

TEST(RoundMarksRules, RankedColourTestCountsForty) {
  for (auto [count, want] : {std::pair{40, true}, std::pair{39, false}}) {
    RgbaFrame f = marks_frame(1920, 1080, {{kLit, kEmpty}});
    // Ranked box at 1920 × 1080: columns 960..1118, rows 727..788.
    for (int i = 0; i < count; ++i) testkit::set_pixel(f, 970 + i, 740, {200, 20, 20});
    const auto r = round_marks_read(f);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->ranked, want) << count;
  }
  RgbaFrame f = marks_frame(1920, 1080, {{kLit, kEmpty}});
  for (int i = 0; i < 60; ++i) testkit::set_pixel(f, 970 + i, 740, {120, 20, 20});  // R = 120: never red
  EXPECT_FALSE(round_marks_colour_check(f));
  for (int i = 0; i < 40; ++i) testkit::set_pixel(f, 970 + i, 750, {20, 60, 200});  // strongly blue
  EXPECT_TRUE(round_marks_colour_check(f));
  for (int i = 0; i < 60; ++i) testkit::set_pixel(f, 970 + i, 727 - 1, {250, 0, 0});  // above the box
  EXPECT_TRUE(round_marks_colour_check(f));
  // Colours sitting exactly on every limit of their rule still count.
  for (auto [rgb, what] : {std::pair{std::array<std::uint8_t, 3>{121, 31, 61}, "red: R = G + 90 = B + 60, R = 121"},
                           std::pair{std::array<std::uint8_t, 3>{61, 91, 121}, "blue: B = G + 30, G = R + 30, B = 121"}}) {
    RgbaFrame g = marks_frame(1920, 1080, {{kLit, kEmpty}});
    for (int i = 0; i < 40; ++i) testkit::set_pixel(g, 970 + i, 740, {rgb[0], rgb[1], rgb[2]});
    EXPECT_TRUE(round_marks_colour_check(g)) << what;
  }
}

TEST(RoundMarksRules, PointsOutsideTheFrameClampToTheEdge) {
  RgbaFrame f = testkit::solid_frame(4, 3, {0, 0, 0});
  testkit::set_pixel(f, 0, 0, {100, 100, 100});
  testkit::set_pixel(f, 3, 2, {200, 200, 200});
  EXPECT_EQ(pixel_luma(f, -50.0f, -7.0f), 100u);
  EXPECT_EQ(pixel_luma(f, 1e30f, 1e30f), 200u);
  EXPECT_EQ(pixel_luma(f, NAN, NAN), 100u);
  EXPECT_EQ(pixel_luma(f, 2.5f, 1.5f), 200u);  // halves round away from zero
  EXPECT_EQ(ring_samples(f, -1e9f, 0.0f, 3.0f)[0], 100u);
}

TEST(RoundMarksRules, OtherAspectRatiosAndTinyFramesNeverFail) {
  // A 4:3 frame reads the marks where a 16:9 picture of the same width has them; on a 21:9
  // frame that place lies below the picture.
  const auto four_three = round_marks_read(marks_frame(1024, 768, {{kEmpty, kLit}}));
  ASSERT_TRUE(four_three);
  EXPECT_EQ(four_three->games, std::vector<bool>{false});
  EXPECT_FALSE(round_marks_read(marks_frame(2560, 1080, {{kLit, kEmpty}})));
  EXPECT_FALSE(round_marks_read(testkit::solid_frame(1, 1, {255, 255, 255})));
  EXPECT_FALSE(round_marks_read(RgbaFrame{}));
  EXPECT_FALSE(round_marks_colour_check(RgbaFrame{}));
  RgbaFrame short_buffer = testkit::solid_frame(1920, 1080, {0, 0, 0});
  short_buffer.pixels.resize(100);
  EXPECT_FALSE(round_marks_read(short_buffer));
  EXPECT_EQ(pixel_luma(short_buffer, 5, 5), 0u);
}

}  // namespace
}  // namespace toravel
