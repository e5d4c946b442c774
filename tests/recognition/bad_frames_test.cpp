// Malformed frames: every reader returns a plain value and never reads past the buffer.
#include <gtest/gtest.h>

#include <cmath>

#include "recognition/frame_synth.h"
#include "round_marks/round_marks.h"
#include "tmpl_match/sf6/sf6_markers.h"
#include "tmpl_match/sf6/sf6_names.h"
#include "tmpl_match/strip_diag.h"
#include "tmpl_match/strip_reader.h"

namespace toravel {
namespace {

// Covers empty frames, frames with one zero dimension, frames a few pixels in size, and frames
// whose stated size does not match their buffer.
std::vector<RgbaFrame> bad_frames() {
  std::vector<RgbaFrame> v;
  v.push_back(RgbaFrame{});
  v.push_back(RgbaFrame{0, 1080, {}});
  v.push_back(RgbaFrame{1920, 0, {}});
  v.push_back(testkit::solid_frame(1, 1, {255, 255, 255}));
  v.push_back(testkit::solid_frame(1, 1080, {255, 255, 255}));
  v.push_back(testkit::solid_frame(1920, 1, {255, 255, 255}));
  v.push_back(testkit::solid_frame(2, 3, {200, 200, 200}));
  RgbaFrame short_buffer = testkit::solid_frame(64, 64, {255, 255, 255});
  short_buffer.width = 1920;
  short_buffer.height = 1080;  // claims far more pixels than it holds
  v.push_back(std::move(short_buffer));
  // Here the size arithmetic itself is under test. In 32 bits, width times height wraps to 1
  // pixel, or 4 bytes, which the 16-byte buffer would appear to satisfy.
  v.push_back(RgbaFrame{4294967295u, 4294967295u, std::vector<std::uint8_t>(16, 255)});
  return v;
}

TEST(BadFrames, ReadersReturnNothingAndNeverFault) {
  const YouTemplate* you = you_template();
  ASSERT_NE(you, nullptr);
  for (const RgbaFrame& f : bad_frames()) {
    const FighterNamesRead t8 = read_fighter_names(f);
    EXPECT_FALSE(t8.left);
    EXPECT_FALSE(t8.right);
    // Unlike the readers, the diagnostics must still produce a document for a malformed frame.
    EXPECT_TRUE(describe_name_strips(f, "m", false));
    EXPECT_FALSE(round_marks_read(f));
    const Sf6FighterNames sf6 = sf6_read_both(f);
    EXPECT_FALSE(sf6.left);
    EXPECT_FALSE(sf6.right);
    EXPECT_LT(sf6_you_score(f, *you, you->right), you->pass);
    EXPECT_FALSE(sf6_result_detect(f).hit);
  }
}

TEST(BadFrames, NonFiniteAndNegativeGeometryIsSaturated) {
  const NameAssets* a = name_assets();
  ASSERT_NE(a, nullptr);
  const RgbaFrame f = testkit::solid_frame(640, 360, {200, 200, 200});
  // NAN fails every ordered comparison, so a clamp written with plain less-than tests can let it
  // through; the huge and infinite values cannot be converted to an integer row without saturating
  // first.
  for (float v : {NAN, -1.0f, -1e30f, 1e30f, INFINITY, -INFINITY}) {
    AssetStrip g = a->strip;
    // Equal edges also make the band empty. The crop must still hold 480 x 40 samples, whatever
    // the geometry.
    g.yTop = v;
    g.yBottom = v;
    EXPECT_EQ(crop_name_strip(f, 0, g).size(), 480u * 40u);
    // Now only the top edge is bad, and for 1e30 it also lies below the bottom edge.
    g.yBottom = 0.5f;
    EXPECT_EQ(crop_name_strip(f, 1, g).size(), 480u * 40u);
    EXPECT_LE(pixel_luma(f, v, v), 255u);
    (void)round_mark_classify(f, v, v, v, v);
    (void)ring_max_samples(f, v, 1.0f, v);
  }
  // Badge boxes and a pattern origin far outside the frame.
  Badges b = sf6_assets()->badges;
  b.boxL[0] = NAN;
  b.boxL[2] = 1e30f;
  EXPECT_NE(sf6_classify_badge(f, 0, b).control, ControlType::Classic);
  // A grid of zero must give Unclassified even on a full-size frame.
  b.grid = 0;
  EXPECT_EQ(sf6_classify_badge(testkit::solid_frame(1920, 1080, {0, 0, 0}), 0, b).control,
            ControlType::Unclassified);
  YouTemplate you = *you_template();
  // Both origins fit in a 32-bit int but lie close to its limits, so adding pattern offsets to
  // them needs care.
  you.right.x0 = -2000000000;
  you.right.y0 = 2000000000;
  EXPECT_EQ(sf6_you_score(f, you, you.right), 0.0f);
  ResultTemplate res = *result_template();
  // This is one above the smallest 32-bit int, so subtracting just 2 from it would overflow.
  res.x0 = -2147483647;
  EXPECT_FALSE(sf6_result_detect(f, &res).hit);
  // The extreme x0 is still set, so the negative dx is tried together with it.
  res.dx = -3;
  EXPECT_FALSE(sf6_result_detect(f, &res).hit);
}

}  // namespace
}  // namespace toravel
