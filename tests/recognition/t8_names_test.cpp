// TEKKEN 8 name strip on synthetic versus screens drawn at frame scale.
#include <gtest/gtest.h>

#include "recognition/frame_synth.h"
#include "tmpl_match/strip_reader.h"

namespace toravel {
namespace {

using testkit::Rgb;

constexpr Rgb kBackground{22, 26, 44};
constexpr Rgb kText{240, 240, 240};

const NameAssets& assets() {
  const NameAssets* a = name_assets();
  EXPECT_NE(a, nullptr);
  return *a;
}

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

}  // namespace
}  // namespace toravel
