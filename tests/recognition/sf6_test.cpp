// Street Fighter 6: names, badges, YOU and RESULT on synthetic frames drawn at frame scale.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "recognition/frame_synth.h"
#include "tmpl_match/sf6/sf6_markers.h"
#include "tmpl_match/sf6/sf6_names.h"

namespace toravel {
namespace {

using testkit::Rgb;

// Draws names, badges, the YOU marker and the RESULT heading into plain frames and holds the
// readers to the expected names, distances and scores. Names and badge colours come from the same
// loaded assets the readers use, so the tests check the reading and not the assets. Badges are
// painted over a frame from versus(), because the control type is reported as part of a side's
// name reading. The YOU search is also compared with a plain cell-by-cell version, and the last
// test repeats readings with the rows outside each reader's own overwritten.
constexpr Rgb kBackground{16, 18, 24};
constexpr Rgb kText{235, 235, 235};

const Sf6Assets& sf6() {
  const Sf6Assets* a = sf6_assets();
  EXPECT_NE(a, nullptr);
  return *a;
}

testkit::StripLayout layout() {
  const AssetStrip& s = sf6().strip;
  return {s.yTop, s.yBottom, static_cast<double>(s.xStart), static_cast<double>(s.rEnd)};
}

// Matches the printed name exactly. A missing name records a failure and yields 0, so the index
// stays valid while the test fails.
int index_of(const std::string& display) {
  const auto& t = sf6().templates;
  for (std::size_t i = 0; i < t.size(); ++i)
    if (t[i].display == display) return static_cast<int>(i);
  ADD_FAILURE() << "no template " << display;
  return 0;
}

// Side 0 is left and side 1 is right. A negative index leaves that side blank, which is how
// one-sided frames are made.
RgbaFrame versus(std::uint32_t w, std::uint32_t h, int left, int right, Rgb colour = kText) {
  RgbaFrame f = testkit::solid_frame(w, h, kBackground);
  const auto& t = sf6().templates;
  if (left >= 0) testkit::draw_strip_name(f, layout(), 0, t[left].display, t[left].w, colour);
  if (right >= 0) testkit::draw_strip_name(f, layout(), 1, t[right].display, t[right].w, colour);
  return f;
}

// Paints a badge box cell by cell with one reference's colours (plus `add` on every channel).
void paint_badge(RgbaFrame& f, unsigned side, const BadgeRef& ref, float add = 0.0f) {
  const Badges& b = sf6().badges;
  const float* box = side == 0 ? b.boxL : b.boxR;
  const float W = static_cast<float>(f.width), H = static_cast<float>(f.height);
  // The box is in 1920x1080 coordinates, drawn in by the inset and then scaled, with fractions cut
  // off. At that size the left box gives columns 56 to 91 and rows 832 to 867, ends exclusive, so
  // 35 by 35 pixels.
  const auto left = static_cast<std::uint32_t>((box[0] + b.inset) * W / 1920.0f);
  const auto right = static_cast<std::uint32_t>((box[2] - b.inset) * W / 1920.0f);
  const auto top = static_cast<std::uint32_t>((box[1] + b.inset) * H / 1080.0f);
  const auto bottom = static_cast<std::uint32_t>((box[3] - b.inset) * H / 1080.0f);
  const std::uint64_t bw = right - left, bh = bottom - top, g = b.grid;
  for (std::uint64_t gy = 0; gy < g; ++gy)
    for (std::uint64_t gx = 0; gx < g; ++gx) {
      // Integer division spreads the remainder: 35 rows in, say, 8 cells give edges 0, 4, 8, 13,
      // 17, 21, 26, 30, 35. The max keeps a cell at least one pixel high when there are fewer rows
      // than cells, and the min stops it at the box edge.
      const std::uint64_t ya = gy * bh / g, yb = std::min(bh, std::max(ya + 1, (gy + 1) * bh / g));
      const std::uint64_t xa = gx * bw / g, xb = std::min(bw, std::max(xa + 1, (gx + 1) * bw / g));
      const float* c = &ref.rgb[(gy * g + gx) * 3];
      // Rounded and then narrowed to 8 bits without a clamp, so reference plus `add` must stay
      // within 0 to 255 or the colour wraps.
      auto ch = [&](int i) { return static_cast<std::uint8_t>(std::lround(c[i] + add)); };
      testkit::fill_rect(f, left + xa, top + ya, left + xb, top + yb, {ch(0), ch(1), ch(2)});
    }
}

// Throws when no reference fits, so the calling test fails at once instead of painting a wrong
// badge.
const BadgeRef& ref(const char* kind, const char* side) {
  for (const BadgeRef& r : sf6().badges.refs)
    if (r.kind == kind && r.side == side) return r;
  throw std::runtime_error("no badge reference");
}

struct Resolution {
  std::uint32_t w, h;
};
class Sf6EveryName : public ::testing::TestWithParam<Resolution> {};

TEST_P(Sf6EveryName, ReadsEveryNameOnBothSides) {
  const auto [w, h] = GetParam();
  const auto& t = sf6().templates;
  // The loop bound and the modulus are fixed at 32, so a changed template count has to stop the
  // test here.
  ASSERT_EQ(t.size(), 32u);
  for (int i = 0; i < 32; ++i) {
    // A shift by 11 pairs each name with a different one and still puts every template on the
    // right once: 20 goes with 31 and 21 with 0.
    const int j = (i + 11) % 32;
    const RgbaFrame f = versus(w, h, i, j);
    const Sf6FighterNames r = sf6_read_both(f);
    ASSERT_TRUE(r.left && r.right) << t[i].display << " / " << t[j].display << ": " << r.trace;
    EXPECT_EQ(r.left->roster, t[i].roster) << r.trace;
    EXPECT_EQ(r.right->roster, t[j].roster) << r.trace;
    EXPECT_EQ(r.left->display, t[i].display);
    EXPECT_GE(r.left->score, 0.5f);
  }
}

INSTANTIATE_TEST_SUITE_P(Resolutions, Sf6EveryName,
                         ::testing::Values(Resolution{1280, 720}, Resolution{1920, 1080},
                                           Resolution{2560, 1440}),
                         [](const auto& info) {
                           return std::to_string(info.param.w) + "x" + std::to_string(info.param.h);
                         });

TEST(Sf6Names, WideNamesAreNotReadAsTheirShortRivals) {
  // Each pair: a short name and a wider rival that the pair lists name for that side.
  const char* left_pairs[][2] = {{"JP", "JAMIE"}, {"KEN", "KIMBERLY"}, {"ED", "ELENA"},
                                 {"MAI", "MANON"}, {"RYU", "RASHID"}};
  for (auto& p : left_pairs) {
    // One frame checks both directions: the wide name must not be cut down to its rival, and the
    // rival must still read as itself.
    const RgbaFrame f = versus(1920, 1080, index_of(p[1]), index_of(p[0]));
    const auto r = sf6_read_both(f);
    ASSERT_TRUE(r.left && r.right) << r.trace;
    EXPECT_EQ(r.left->display, p[1]) << r.trace;
    EXPECT_EQ(r.right->display, p[0]) << r.trace;
  }
  const char* right_pairs[][2] = {{"JP", "ZANGIEF"}, {"KEN", "E.HONDA"}, {"BLANKA", "E.HONDA"},
                                  {"LILY", "KIMBERLY"}};
  for (auto& p : right_pairs) {
    const RgbaFrame f = versus(1920, 1080, index_of(p[0]), index_of(p[1]));
    const auto r = sf6_read_both(f);
    ASSERT_TRUE(r.left && r.right) << r.trace;
    EXPECT_EQ(r.right->display, p[1]) << r.trace;
    EXPECT_EQ(r.left->display, p[0]) << r.trace;
  }
}

TEST(Sf6Names, RosterNamesDifferFromPrintedOnes) {
  const RgbaFrame f = versus(1920, 1080, index_of("GOUKI"), index_of("VEGA"));
  const auto pair = sf6_read_pair(f);
  ASSERT_TRUE(pair);
  EXPECT_EQ(pair->first.roster, "Akuma");
  EXPECT_EQ(pair->first.display, "GOUKI");
  EXPECT_EQ(pair->second.roster, "M.Bison");
  EXPECT_EQ(pair->first.lumStep, 180.0f);  // read at the first step
}

TEST(Sf6Names, BlackFrameReadsNothingWithTheDocumentedTrace) {
  const RgbaFrame f = testkit::solid_frame(1920, 1080, {0, 0, 0});
  const auto r = sf6_read_both(f);
  EXPECT_FALSE(r.left);
  EXPECT_FALSE(r.right);
  // Even without text the trace names a candidate for each side. The whole string is compared, so
  // a change of its format fails here.
  EXPECT_EQ(r.trace, "L=GOUKI:0.000/0.000@180 R=GOUKI:0.000/0.000@180");
  EXPECT_FALSE(sf6_read_pair(f));
}

TEST(Sf6Names, TintedTextAndOneSidedFramesGiveNoPair) {
  // Text with a channel spread of 40 or more is never text.
  const RgbaFrame tinted = versus(1920, 1080, 3, 5, Rgb{250, 250, 200});
  const auto r = sf6_read_both(tinted);
  EXPECT_FALSE(r.left);
  EXPECT_FALSE(r.right);
  const RgbaFrame one = versus(1920, 1080, 3, -1);
  EXPECT_TRUE(sf6_read_both(one).left);
  EXPECT_FALSE(sf6_read_pair(one));
}

TEST(Sf6Names, NoiseFramesReadNothing) {
  for (std::uint32_t seed = 1; seed <= 3; ++seed) {
    const auto r = sf6_read_both(testkit::noise_frame(1920, 1080, seed));
    EXPECT_FALSE(r.left) << r.trace;
    EXPECT_FALSE(r.right) << r.trace;
  }
}

TEST(Sf6Badges, ClassifiesPaintedReferencesAndTheDistanceBoundary) {
  for (const char* kind : {"C", "M"}) {
    // Both sides need a readable name first, because the control type and the distance are fields
    // of the name hit.
    RgbaFrame f = versus(1920, 1080, 4, 9);
    paint_badge(f, 0, ref(kind, "L"));
    paint_badge(f, 1, ref(kind, "R"));
    const auto r = sf6_read_both(f);
    ASSERT_TRUE(r.left && r.right) << r.trace;
    const ControlType want = kind[0] == 'C' ? ControlType::Classic : ControlType::Modern;
    EXPECT_EQ(r.left->control, want);
    EXPECT_EQ(r.right->control, want);
    EXPECT_LT(r.left->badgeDistance, 1.0f);
  }
  // The stored references are integers, so +47 on every channel lands exactly on the limit
  // (the "M" references stay below 208 on every channel).
  RgbaFrame f = versus(1920, 1080, 4, 9);
  // The limit is inclusive: 47 still classifies and 48 does not. With channels at 207 or less, 207
  // + 48 = 255 is the largest value painted, so nothing wraps in paint_badge.
  paint_badge(f, 0, ref("M", "L"), 47.0f);
  paint_badge(f, 1, ref("M", "R"), 48.0f);
  const auto r = sf6_read_both(f);
  ASSERT_TRUE(r.left && r.right);
  EXPECT_EQ(r.left->badgeDistance, 47.0f);
  EXPECT_EQ(r.left->control, ControlType::Modern);
  EXPECT_EQ(r.right->badgeDistance, 48.0f);
  EXPECT_EQ(r.right->control, ControlType::Unclassified);
}

TEST(Sf6Badges, BoxGeometryAtFullHd) {
  // The left badge covers columns 56..90 and rows 832..866: a mark just outside changes nothing.
  RgbaFrame f = testkit::solid_frame(1920, 1080, {0, 0, 0});
  paint_badge(f, 0, ref("C", "L"));
  // fill_rect leaves out its end column, so these two bars cover columns 50 to 55 and 91 to 99 and
  // touch the box without entering it.
  testkit::fill_rect(f, 50, 820, 56, 880, {255, 255, 255});
  testkit::fill_rect(f, 91, 820, 100, 880, {255, 255, 255});
  EXPECT_LT(sf6_classify_badge(f, 0, sf6().badges).distance, 1.0f);
  // This is the last column inside the box; a right edge taken as 90 instead of 91 would miss it.
  testkit::fill_rect(f, 90, 832, 91, 867, {255, 255, 255});
  EXPECT_GT(sf6_classify_badge(f, 0, sf6().badges).distance, 1.0f);
}

// --- YOU marker -------------------------------------------------------------------------------

void draw_you(RgbaFrame& f, const YouPattern& p, int dx, int dy) {
  // Pattern positions and shifts are in 1920x1080 pixels and are scaled only when drawing; at
  // 1280x720 a dx of 24 moves the word by 16 frame pixels.
  const double sx = f.width / 1920.0, sy = f.height / 1080.0;
  const double x = p.x0 + dx, y = p.y0 + dy;
  // Layout of the word in the pattern: ink over columns 2..41, cap height rows 3..19.
  testkit::draw_text(f, "YOU", (x + 2) * sx, 39 * sx, (y + 3) * sy, (y + 19) * sy, {230, 230, 230});
}

TEST(Sf6You, FindsTheMarkerOnItsSideWithinTheSearchReach) {
  const YouTemplate* you = you_template();
  ASSERT_NE(you, nullptr);
  for (auto [w, h] : {std::pair{1920u, 1080u}, std::pair{1280u, 720u}, std::pair{2560u, 1440u}})
    for (int dx : {-24, 0, 24})
      for (int dy : {-8, 0, 8}) {
        RgbaFrame f = testkit::solid_frame(w, h, {30, 34, 48});
        draw_you(f, you->right, dx, dy);
        const float right = sf6_you_score(f, *you, you->right);
        const float left = sf6_you_score(f, *you, you->left);
        EXPECT_GE(right, you->pass) << w << " " << dx << "," << dy;
        EXPECT_LT(left, you->pass);
      }
  RgbaFrame f = testkit::solid_frame(1920, 1080, {30, 34, 48});
  draw_you(f, you->left, 5, -3);
  EXPECT_GE(sf6_you_score(f, *you, you->left), you->pass);
  EXPECT_LT(sf6_you_score(f, *you, you->right), you->pass);
}

TEST(Sf6You, UniformBoxesScoreZero) {
  const YouTemplate* you = you_template();
  ASSERT_NE(you, nullptr);
  // The score is the lit share of the ink minus the lit share of the halo. A box lit all over
  // gives 1 - 1 and an unlit one 0 - 0, so brightness alone earns nothing.
  EXPECT_EQ(sf6_you_score(testkit::solid_frame(1920, 1080, {220, 220, 220}), *you, you->right), 0.0f);
  EXPECT_EQ(sf6_you_score(testkit::solid_frame(1920, 1080, {10, 10, 10}), *you, you->right), 0.0f);
}

// The documented YOU search, cell by cell, to hold the word-wise one to the same numbers.
float you_score_by_cells(const RgbaFrame& f, const YouTemplate& t, const YouPattern& p) {
  const int w = static_cast<int>(t.w), h = static_cast<int>(t.h);
  // Room for the pattern plus 24 columns on either side and 8 rows above and below. Cells start at
  // 0, and those outside the frame keep that, so they count as unlit.
  std::vector<std::uint8_t> m((w + 48) * (h + 16), 0);
  for (int r = 0; r < h + 16; ++r)
    for (int c = 0; c < w + 48; ++c) {
      const int k = p.x0 - 24 + c, j = p.y0 - 8 + r;
      // Samples at the cell centre: at width 1280, k = 9 gives 9.5 * 2/3 = 6.33, so column 6. At
      // width 1920 it is column k itself.
      const auto x = static_cast<std::uint32_t>((k + 0.5f) * (f.width / 1920.0f));
      const auto y = static_cast<std::uint32_t>((j + 0.5f) * (f.height / 1080.0f));
      if (k < 0 || j < 0 || x >= f.width || y >= f.height) continue;
      const std::uint8_t* q = f.pixels.data() + (std::size_t{y} * f.width + x) * 4;
      // The order of the float additions matters, since a last-bit difference at the threshold
      // could flip a cell and break the exact comparison in the test below.
      const float lum = (0.299f * q[0] + 0.587f * q[1]) + 0.114f * q[2];
      const int spread = std::max({q[0], q[1], q[2]}) - std::min({q[0], q[1], q[2]});
      // Both limits are strict: a luminance equal to lumMin or a spread equal to satMax leaves the
      // cell unlit.
      m[r * (w + 48) + c] = lum > t.lumMin && spread < t.satMax;
    }
  int ni = 0, nh = 0;
  for (int i = 0; i < w * h; ++i) {
    ni += p.ink[i];
    nh += p.halo[i];
  }
  float best = -1.0f;
  for (int dy = 0; dy <= 16; ++dy)
    for (int dx = 0; dx <= 48; ++dx) {
      int hits = 0, hh = 0;
      for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
          if (m[(dy + r) * (w + 48) + dx + c]) {
            hits += p.ink[r * w + c];
            hh += p.halo[r * w + c];
          }
      // With 150 of 200 ink cells and 20 of 100 halo cells lit this gives 0.75 - 0.2 = 0.55. The
      // max with 1 avoids a division by zero for an empty pattern.
      best = std::max(best, static_cast<float>(hits) / std::max(ni, 1) - static_cast<float>(hh) / std::max(nh, 1));
    }
  return best;
}

TEST(Sf6You, WordWiseSearchEqualsTheCellByCellSearch) {
  const YouTemplate* you = you_template();
  ASSERT_NE(you, nullptr);
  std::vector<RgbaFrame> frames;
  frames.push_back(testkit::noise_frame(1920, 1080, 11));
  frames.push_back(testkit::noise_frame(1280, 720, 12));
  RgbaFrame f = testkit::solid_frame(1920, 1080, {30, 34, 48});
  draw_you(f, you->right, 7, -3);
  frames.push_back(f);
  for (const RgbaFrame& fr : frames)
    for (const YouPattern* p : {&you->right, &you->left})
      EXPECT_EQ(sf6_you_score(fr, *you, *p), you_score_by_cells(fr, *you, *p));
}

// --- RESULT heading ---------------------------------------------------------------------------

RgbaFrame result_frame(std::uint32_t w, std::uint32_t h, int dx, int dy) {
  // The panel stays put while the word moves. At shifts of 16 and 10 either way the word stays
  // within columns 30 to 376 and rows 58 to 132, inside the panel, so its surround remains dark.
  RgbaFrame f = testkit::solid_frame(w, h, {90, 120, 160});
  const double sx = w / 1920.0, sy = h / 1080.0;
  testkit::fill_rect(f, 0, static_cast<std::int64_t>(30 * sy), static_cast<std::int64_t>(420 * sx),
                     static_cast<std::int64_t>(160 * sy), {12, 18, 12});
  // Layout of the word in the pattern: ink over columns 6..320, cap height rows 12..66.
  const double x = 40 + dx, y = 56 + dy;
  testkit::draw_text(f, "RESULT", (x + 6) * sx, 314 * sx, (y + 12) * sy, (y + 66) * sy, {60, 230, 60});
  return f;
}

TEST(Sf6Result, DetectsTheHeadingAtEvenAndOddOffsets) {
  for (auto [w, h] : {std::pair{1920u, 1080u}, std::pair{1280u, 720u}, std::pair{2560u, 1440u}})
    for (auto [dx, dy] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{-1, 1}, std::pair{7, -5},
                          std::pair{16, 10}, std::pair{-16, -10}}) {
      // The last two shifts are opposite corners of the search reach, where an off-by-one in the
      // search range would show first.
      const auto r = sf6_result_detect(result_frame(w, h, dx, dy));
      EXPECT_TRUE(r.hit) << w << " " << dx << "," << dy << " score " << r.score;
      EXPECT_GT(r.score, 0.8f);
    }
}

TEST(Sf6Result, FramesWithoutTheHeadingAreNoHit) {
  EXPECT_EQ(sf6_result_detect(testkit::solid_frame(1920, 1080, {0, 0, 0})).score, 0.0f);
  EXPECT_FALSE(sf6_result_detect(testkit::solid_frame(1920, 1080, {0, 0, 0})).hit);
  EXPECT_FALSE(sf6_result_detect(testkit::solid_frame(1920, 1080, {255, 255, 255})).hit);
  EXPECT_FALSE(sf6_result_detect(testkit::noise_frame(1920, 1080, 7)).hit);
  EXPECT_FALSE(sf6_result_detect(versus(1920, 1080, 1, 2)).hit);
  const auto none = sf6_result_detect(result_frame(1920, 1080, 0, 0), nullptr);
  EXPECT_FALSE(none.hit);
  EXPECT_EQ(none.score, 0.0f);
}

// --- the rows the scan loop captures -----------------------------------------------------------

// The frame with every row outside `rows` painted `c`: what a partial capture leaves a reader
// that strays from its rows.
RgbaFrame only_rows(RgbaFrame f, const std::vector<RowSpan>& rows, Rgb c) {
  // `f` is a copy, so the caller keeps the whole frame to compare with. Spans are half-open: for
  // 10 to 20, row 10 is kept and row 20 is painted.
  for (std::uint32_t y = 0; y < f.height; ++y) {
    const bool kept = std::any_of(rows.begin(), rows.end(), [&](const RowSpan& r) { return y >= r.y0 && y < r.y1; });
    if (!kept) testkit::fill_rect(f, 0, y, f.width, y + 1, c);
  }
  return f;
}

// Each marker drawn at the corners of its search reach (±24, ±8 for YOU; ±16, ±10 for RESULT) and
// a versus screen with badges: every other row painted in the readers' own ink changes nothing.
TEST(Sf6Rows, MarkersAtTheEdgesOfTheirReachAndNamesReadTheSameFromTheirOwnRows) {
  const YouTemplate* you = you_template();
  const ResultTemplate* result = result_template();
  ASSERT_NE(you, nullptr);
  ASSERT_NE(result, nullptr);
  // At the reference size the rows are the reach itself, to the row: the outermost rows of the
  // patterns are blank, so no reading can tell one row more or less there.
  auto span = [](std::int64_t y0, std::int64_t y1) { return RowSpan{static_cast<std::uint32_t>(y0), static_cast<std::uint32_t>(y1)}; };
  const std::int64_t yh = static_cast<std::int64_t>(you->h), rh = static_cast<std::int64_t>(result->h);
  EXPECT_EQ(sf6_you_rows(1920, 1080, *you),
            (std::vector<RowSpan>{span(you->right.y0 - 8, you->right.y0 + yh + 8), span(you->left.y0 - 8, you->left.y0 + yh + 8)}));
  EXPECT_EQ(sf6_result_rows(1920, 1080, *result),
            (std::vector<RowSpan>{span(result->y0 - result->dy, result->y0 + rh + result->dy)}));
  for (auto [w, h] : {std::pair{1920u, 1080u}, std::pair{1280u, 720u}}) {
    for (const YouPattern* p : {&you->right, &you->left})
      for (int dx : {-24, 24})
        for (int dy : {-8, 8}) {
          RgbaFrame f = testkit::solid_frame(w, h, {30, 34, 48});
          draw_you(f, *p, dx, dy);
          // The fill is the marker's own colour, so a reader that strays from its rows finds lit
          // cells there and its score can change.
          const RgbaFrame part = only_rows(f, sf6_you_rows(w, h, *you), {230, 230, 230});
          for (const YouPattern* q : {&you->right, &you->left})
            EXPECT_EQ(sf6_you_score(part, *you, *q), sf6_you_score(f, *you, *q)) << w << " " << dx << "," << dy;
        }
    for (int dx : {-16, 16})
      for (int dy : {-10, 10}) {
        const RgbaFrame f = result_frame(w, h, dx, dy);
        const auto whole = sf6_result_detect(f);
        const auto part = sf6_result_detect(only_rows(f, sf6_result_rows(w, h, *result), {60, 230, 60}));
        // Without a hit on the whole frame, two equal misses would satisfy the comparison below.
        EXPECT_TRUE(whole.hit) << w << " " << dx << "," << dy;
        EXPECT_EQ(part.score, whole.score) << w << " " << dx << "," << dy;
      }
    RgbaFrame f = versus(w, h, 4, 9);
    paint_badge(f, 0, ref("C", "L"));
    paint_badge(f, 1, ref("M", "R"));
    const auto whole = sf6_read_both(f);
    ASSERT_TRUE(whole.left && whole.right) << whole.trace;
    const auto part = sf6_read_both(only_rows(f, sf6_names_rows(w, h, sf6()), kText));
    EXPECT_EQ(part.trace, whole.trace) << w;
    ASSERT_TRUE(part.left && part.right) << part.trace;
    EXPECT_EQ(part.left->badgeDistance, whole.left->badgeDistance) << w;
    EXPECT_EQ(part.right->badgeDistance, whole.right->badgeDistance) << w;
  }
}

}  // namespace
}  // namespace toravel
