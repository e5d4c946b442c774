// Street Fighter 6 rival rule with hand-made glyphs on a frame whose strip resamples 1:1.
#include <gtest/gtest.h>

#include "recognition/frame_synth.h"
#include "recognition/tiny_assets.h"
#include "tmpl_match/sf6/sf6_names.h"

namespace toravel {
namespace {

using testkit::hex_of;

// Strip 20 × 40 at column 0, so the wide glyph has a single placement. M is a 10-column block;
// R adds an 8-column block after a 2-column gap (its halo) and is M's left-side rival.
Sf6Assets rival_assets(double long_min, double long_gap) {
  std::vector<std::string> m(40, std::string(10, '#'));
  std::vector<std::string> r(40, std::string(10, '#') + ".." + std::string(8, '#'));
  const Json doc = {
      {"strip", {{"w", 20}, {"h", 40}, {"xStart", 0}, {"rEnd", 20}, {"yTop", 0}, {"yBottom", 1}}},
      {"binarize", {{"satMax", 40}}},
      {"prefixPairsL", {{"M", {"R"}}}},
      {"suffixPairsR", Json::object()},
      {"lumSteps", {180}},
      {"pass", 0.4},
      {"longMin", long_min},
      {"exclMin", 0.3},
      {"longGap", long_gap},
      {"templates", {{{"display", "M"}, {"roster", "Em"}, {"w", 10}, {"glyphHex", hex_of(m)}},
                     {{"display", "R"}, {"roster", "Ar"}, {"w", 20}, {"glyphHex", hex_of(r)}}}},
      {"badges", {{"inset", 4}, {"grid", 6}, {"maxDist", 47}, {"boxL", {52, 828, 95, 871}},
                  {"boxR", {1826, 828, 1869, 871}}, {"refs", Json::array()}}}};
  auto a = parse_sf6_assets(doc.dump());
  EXPECT_TRUE(a);
  return *a;
}

// Rows 0..23 of M's block lit (M scores 0.6) and the first `b` rows of R's own block.
RgbaFrame rival_frame(int b) {
  RgbaFrame f = testkit::solid_frame(40, 40, {0, 0, 0});
  testkit::fill_rect(f, 0, 0, 10, 24, {200, 200, 200});
  testkit::fill_rect(f, 12, 0, 20, b, {200, 200, 200});
  return f;
}

TEST(Sf6Rules, RivalReplacesTheBestOnlyWhenItsOwnColumnsScore) {
  const Sf6Assets a = rival_assets(0.4, 0.15);
  ASSERT_EQ(a.templates[0].prefixL, std::vector<std::uint32_t>{1});
  // b = 12: R scores 336/720 = 0.467 (within 0.15 of M's 0.6), its own columns exactly 0.3.
  auto [hit, trace] = sf6_read_side(rival_frame(12), 0, a);
  ASSERT_TRUE(hit) << trace;
  EXPECT_EQ(hit->display, "R");
  EXPECT_FLOAT_EQ(hit->score, 336.0f / 720.0f);
  EXPECT_FLOAT_EQ(hit->runnerUp, 0.6f);  // the replaced best still counts as runner-up
  EXPECT_EQ(trace, "R:0.467/0.600@180");
  // b = 11: own columns 0.275, below exclMin: M stays.
  auto [keep, t2] = sf6_read_side(rival_frame(11), 0, a);
  ASSERT_TRUE(keep) << t2;
  EXPECT_EQ(keep->display, "M");
  EXPECT_FLOAT_EQ(keep->score, 0.6f);
}

TEST(Sf6Rules, RivalsTooFarBelowOrUnderTheMinimumAreNeverExamined) {
  // The same frame as the replacing case, but the rival's full score is more than longGap below.
  auto [gap, t1] = sf6_read_side(rival_frame(12), 0, rival_assets(0.4, 0.1));
  ASSERT_TRUE(gap) << t1;
  EXPECT_EQ(gap->display, "M");
  // Or below longMin.
  auto [low, t2] = sf6_read_side(rival_frame(12), 0, rival_assets(0.5, 0.15));
  ASSERT_TRUE(low) << t2;
  EXPECT_EQ(low->display, "M");
}

TEST(Sf6Rules, WindowScoreEdges) {
  const Sf6Assets a = rival_assets(0.4, 0.15);
  const std::vector<std::uint8_t> blank(20 * 40, 0);
  const Sf6GlyphTemplate& m = a.templates[0];
  EXPECT_EQ(sf6_window_score(blank, 20, 40, m, 0, 5, 5), 0.0f);     // empty window
  EXPECT_EQ(sf6_window_score(blank, 20, 40, m, 10, 0, 10), 0.0f);   // shifts -4..0 fit
  EXPECT_EQ(sf6_window_score(blank, 20, 40, m, 30, 0, 10), -1.0f);  // no shift fits
  EXPECT_EQ(sf6_window_score(blank, 8, 40, m, 0, 0, 10), -1.0f);    // wider than the strip
}

}  // namespace
}  // namespace toravel
