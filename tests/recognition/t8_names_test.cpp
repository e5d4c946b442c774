// TEKKEN 8 name strip on synthetic versus screens drawn at frame scale.
#include <gtest/gtest.h>

#include "recognition/frame_synth.h"
#include "tmpl_match/strip_reader.h"

namespace toravel {
namespace {

using testkit::Rgb;

// Draws versus screens in the normal or the online name layout and checks which names
// read_fighter_names finds on them. Names are drawn from the reader's own templates, so versus()
// takes template indices and index_of() turns a printed name into one. Readings are compared with
// the roster name, which can be spelled differently from the printed one. Frames without names and
// text of the wrong colour must leave both sides empty.
constexpr Rgb kBackground{22, 26, 44};
constexpr Rgb kText{240, 240, 240};

const NameAssets& assets() {
  const NameAssets* a = name_assets();
  EXPECT_NE(a, nullptr);
  return *a;
}

// The band limits are fractions of the frame height; the online layout lies 0.095 higher, about
// 103 rows at 1080.
testkit::StripLayout layout(bool online) {
  const AssetStrip& s = assets().strip;
  const float shift = online ? -0.095f : 0.0f;
  return {s.yTop + shift, s.yBottom + shift, static_cast<double>(s.xStart),
          static_cast<double>(s.rEnd)};
}

RgbaFrame versus(std::uint32_t w, std::uint32_t h, int left, int right, bool online = false,
                 Rgb colour = kText) {
  RgbaFrame f = testkit::solid_frame(w, h, kBackground);
  const auto& t = assets().templates;
  // A negative index leaves the side blank, so a caller can add a name there in another layout.
  if (left >= 0) testkit::draw_strip_name(f, layout(online), 0, t[left].display, t[left].w, colour);
  if (right >= 0) testkit::draw_strip_name(f, layout(online), 1, t[right].display, t[right].w, colour);
  return f;
}

struct Resolution {
  std::uint32_t w, h;
};

class EveryNameTest : public ::testing::TestWithParam<Resolution> {};

TEST_P(EveryNameTest, ReadsEveryNameOnBothSides) {
  const auto [w, h] = GetParam();
  const auto& t = assets().templates;
  ASSERT_EQ(t.size(), 42u);
  for (int i = 0; i < 42; ++i) {
    // The shift by 17 pairs each name with a different one and still puts each template on the
    // right once: 24 goes with 41 and 25 with 0.
    const int j = (i + 17) % 42;
    const RgbaFrame f = versus(w, h, i, j);
    const FighterNamesRead r = read_fighter_names(f);
    ASSERT_TRUE(r.left && r.right) << t[i].display << " / " << t[j].display << ": " << r.trace;
    EXPECT_EQ(r.left->name, t[i].roster) << r.trace;
    EXPECT_EQ(r.right->name, t[j].roster) << r.trace;
    EXPECT_FALSE(r.online);
    EXPECT_FALSE(r.left->online);
  }
}

INSTANTIATE_TEST_SUITE_P(Resolutions, EveryNameTest,
                         ::testing::Values(Resolution{1280, 720}, Resolution{1920, 1080},
                                           Resolution{2560, 1440}),
                         [](const auto& info) {
                           return std::to_string(info.param.w) + "x" + std::to_string(info.param.h);
                         });

int index_of(const std::string& d) {
  const auto& t = assets().templates;
  for (std::size_t i = 0; i < t.size(); ++i)
    if (t[i].display == d) return static_cast<int>(i);
  ADD_FAILURE() << d;
  return 0;
}

TEST(T8Names, LongerAndLookAlikeNamesChooseRight) {
  // Each pair is tried both ways round, because the names contain one another or share many
  // letters, and each must win over its rival on either side.
  const char* pairs[][2] = {{"KING", "ARMOR KING"}, {"ARMOR KING", "KING"}, {"JIN", "DEVIL JIN"},
                            {"DEVIL JIN", "JIN"},   {"JIN", "JUN"},          {"JUN", "JIN"},
                            {"KUNIMITSU", "YOSHIMITSU"}, {"YOSHIMITSU", "KUNIMITSU"}};
  for (auto& p : pairs) {
    const FighterNamesRead r = read_fighter_names(versus(1920, 1080, index_of(p[0]), index_of(p[1])));
    ASSERT_TRUE(r.left && r.right) << r.trace;
    EXPECT_EQ(r.left->name, assets().templates[index_of(p[0])].roster) << r.trace;
    EXPECT_EQ(r.right->name, assets().templates[index_of(p[1])].roster) << r.trace;
  }
}

TEST(T8Names, OnlineLayoutIsReadSecond) {
  const FighterNamesRead r = read_fighter_names(versus(1920, 1080, index_of("LARS"), index_of("ALISA"), true));
  ASSERT_TRUE(r.left && r.right) << r.trace;
  EXPECT_TRUE(r.online);
  EXPECT_TRUE(r.left->online);
  EXPECT_NE(r.trace.find("online"), std::string::npos);
  // One side in the normal layout and the other only in the online one: each keeps its better reading.
  RgbaFrame f = versus(1920, 1080, index_of("LARS"), -1);
  const auto& t = assets().templates;
  // versus() uses one layout for both sides, so the second name is added by hand in the other.
  testkit::draw_strip_name(f, layout(true), 1, t[index_of("ALISA")].display, t[index_of("ALISA")].w, kText);
  const FighterNamesRead m = read_fighter_names(f);
  ASSERT_TRUE(m.left && m.right) << m.trace;
  EXPECT_FALSE(m.left->online);
  EXPECT_TRUE(m.right->online);
  // The frame-wide flag stays false when just one side was read online; the flag on each hit tells
  // the sides apart.
  EXPECT_FALSE(m.online);
}

TEST(T8Names, DimTextIsReadInTheLowSweepAndRedTextNever) {
  // The luminance here is about 150.6, so a threshold of 160 or more finds no text and only a
  // lower sweep can.
  const FighterNamesRead dim = read_fighter_names(versus(1920, 1080, index_of("PAUL"), index_of("LAW"), false, Rgb{150, 150, 155}));
  ASSERT_TRUE(dim.left && dim.right) << dim.trace;
  EXPECT_LT(dim.left->threshold, 160.0f);
  EXPECT_EQ(dim.left->name, "Paul");
  const FighterNamesRead red = read_fighter_names(versus(1920, 1080, index_of("PAUL"), index_of("LAW"), false, Rgb{250, 60, 40}));
  EXPECT_FALSE(red.left) << red.trace;
  EXPECT_FALSE(red.right) << red.trace;
  // Bluish text passes the colour flag.
  const FighterNamesRead blue = read_fighter_names(versus(1920, 1080, index_of("PAUL"), index_of("LAW"), false, Rgb{170, 200, 255}));
  // Its channels lie 85 apart, so the colour flag has to tolerate a blue cast that wide.
  EXPECT_TRUE(blue.left && blue.right) << blue.trace;
}

TEST(T8Names, FramesWithoutAVersusScreenReadNothing) {
  std::vector<std::pair<std::string, RgbaFrame>> frames;
  frames.emplace_back("black", testkit::solid_frame(1920, 1080, {0, 0, 0}));
  frames.emplace_back("white", testkit::solid_frame(1920, 1080, {255, 255, 255}));
  frames.emplace_back("grey", testkit::solid_frame(1920, 1080, {128, 128, 128}));
  for (std::uint32_t seed = 1; seed <= 3; ++seed)
    frames.emplace_back("noise", testkit::noise_frame(1920, 1080, seed));
  RgbaFrame menu = testkit::solid_frame(1920, 1080, {30, 30, 60});
  // The menu text reaches into both halves of the frame in the colour of real names, so colour
  // cannot be what rules it out.
  testkit::draw_text(menu, "RANKED MATCH", 200, 900, 820, 870, kText);
  testkit::draw_text(menu, "PRACTICE", 1100, 500, 820, 870, kText);
  frames.emplace_back("menu text", std::move(menu));
  for (const auto& [what, f] : frames) {
    const FighterNamesRead r = read_fighter_names(f);
    EXPECT_FALSE(r.left) << what << ": " << r.trace;
    EXPECT_FALSE(r.right) << what << ": " << r.trace;
  }
}

TEST(T8Names, OddWidthsSplitAtHalf) {
  // Half of 1921 is 960.5, so drawing and reading have to agree on where the right half starts, or
  // the right name would be shifted against its template.
  const FighterNamesRead r = read_fighter_names(versus(1921, 1080, index_of("EDDY"), index_of("LILI")));
  ASSERT_TRUE(r.left && r.right) << r.trace;
  EXPECT_EQ(r.left->name, "Eddy");
  EXPECT_EQ(r.right->name, "Lili");
}

}  // namespace
}  // namespace toravel
