// The strip reader's proved early exit against the exhaustive sweeps: over many random, menu,
// noise and versus frames both give the same reading, field for field.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "recognition/frame_synth.h"
#include "tmpl_match/strip_reader.h"

namespace toravel {
namespace {

using testkit::Rgb;

const NameAssets& assets() {
  const NameAssets* a = name_assets();
  EXPECT_NE(a, nullptr);
  return *a;
}

Rgb random_rgb(std::mt19937& rng, int lo, int hi) {
  std::uniform_int_distribution<int> d(lo, hi);
  return {static_cast<std::uint8_t>(d(rng)), static_cast<std::uint8_t>(d(rng)), static_cast<std::uint8_t>(d(rng))};
}

// One frame of a kind picked by the seed: noise, a flat colour, a menu with large text, or a
// versus screen with names of random brightness, layout and damage.
RgbaFrame random_frame(std::uint32_t seed) {
  std::mt19937 rng(seed);
  const std::uint32_t w = 1280, h = 720;
  const auto& t = assets().templates;
  const AssetStrip& s = assets().strip;
  switch (seed % 4) {
    case 0:
      return testkit::noise_frame(w, h, seed);
    case 1:
      return testkit::solid_frame(w, h, random_rgb(rng, 0, 255));
    case 2: {
      RgbaFrame f = testkit::solid_frame(w, h, random_rgb(rng, 20, 120));
      std::uniform_int_distribution<int> y(300, 600);
      const int top = y(rng);
      testkit::draw_text(f, "RANKED MATCH", 100, 700, top, top + 60, random_rgb(rng, 150, 255));
      return f;
    }
    default: {
      RgbaFrame f = testkit::solid_frame(w, h, random_rgb(rng, 0, 60));
      std::bernoulli_distribution online(0.3), damage(0.4), present(0.85);
      const float shift = online(rng) ? -0.095f : 0.0f;
      const testkit::StripLayout l{s.yTop + shift, s.yBottom + shift, double(s.xStart), double(s.rEnd)};
      std::uniform_int_distribution<std::size_t> pick(0, t.size() - 1);
      std::uniform_int_distribution<int> grey(110, 255);
      for (unsigned side = 0; side < 2; ++side) {
        if (!present(rng)) continue;
        const GlyphTemplate& g = t[pick(rng)];
        const auto v = static_cast<std::uint8_t>(grey(rng));
        testkit::draw_strip_name(f, l, side, g.display, g.w, {v, v, v});
      }
      if (damage(rng)) {
        // A bar across part of the strip band hides some columns of a name.
        std::uniform_int_distribution<int> x(0, static_cast<int>(w) - 200), bw(20, 200);
        const int x0 = x(rng);
        const auto y0 = static_cast<std::int64_t>(h * (s.yTop + shift));
        testkit::fill_rect(f, x0, y0, x0 + bw(rng), y0 + static_cast<std::int64_t>(h * 0.05), random_rgb(rng, 0, 255));
      }
      return f;
    }
  }
}

void expect_same(const FighterNamesRead& a, const FighterNamesRead& b, std::uint32_t seed) {
  EXPECT_EQ(a.trace, b.trace) << seed;
  EXPECT_EQ(a.online, b.online) << seed;
  EXPECT_EQ(a.leftInk, b.leftInk) << seed;
  EXPECT_EQ(a.rightInk, b.rightInk) << seed;
  using SideHit = std::optional<FighterHit> FighterNamesRead::*;
  for (SideHit side : {&FighterNamesRead::left, &FighterNamesRead::right}) {
    const auto& x = a.*side;
    const auto& y = b.*side;
    ASSERT_EQ(x.has_value(), y.has_value()) << seed << " " << a.trace;
    if (!x) continue;
    EXPECT_EQ(x->name, y->name) << seed;
    EXPECT_EQ(x->twin, y->twin) << seed;
    EXPECT_EQ(x->score, y->score) << seed;
    EXPECT_EQ(x->threshold, y->threshold) << seed;
    EXPECT_EQ(x->online, y->online) << seed;
  }
}

TEST(StripSweepExit, GivesTheExhaustiveReadingOnRandomMenuNoiseAndVersusFrames) {
  int both = 0, none = 0, one = 0;
  for (std::uint32_t seed = 1; seed <= 160; ++seed) {
    const RgbaFrame f = random_frame(seed);
    const FighterNamesRead proved = read_fighter_names(f, &assets(), SweepExit::Proved);
    const FighterNamesRead full = read_fighter_names(f, &assets(), SweepExit::Exhaustive);
    expect_same(proved, full, seed);
    const int sides = int(full.left.has_value()) + int(full.right.has_value());
    (sides == 2 ? both : sides == 0 ? none : one) += 1;
  }
  // The frames reach both outcomes, so the comparison covers the exit and the accepting sweeps.
  EXPECT_GE(both, 10);
  EXPECT_GE(none, 60);
  EXPECT_GE(one, 3);
}

TEST(StripLevels, TheReadersLevelsAreThoseOfTheDiagnosticCrop) {
  // The reader computes levels straight from the pixels; the diagnostics go through the
  // features. Odd sizes leave pixels after the vector steps.
  for (std::uint32_t seed = 1; seed <= 24; ++seed) {
    const RgbaFrame f = random_frame(seed);
    for (const LayoutPass& pass : kLayoutPasses)
      for (unsigned side = 0; side < 2; ++side) {
        const AssetStrip g = pass_geometry(assets().strip, pass);
        ASSERT_EQ(name_strip_levels(f, side, g), sweep_levels(crop_name_strip(f, side, g))) << seed;
      }
  }
  AssetStrip odd = assets().strip;
  odd.w = 37;
  odd.h = 3;
  const RgbaFrame noise = testkit::noise_frame(300, 200, 4);
  EXPECT_EQ(name_strip_levels(noise, 1, odd), sweep_levels(crop_name_strip(noise, 1, odd)));
}

TEST(StripLevels, EveryColourGetsTheLevelsOfTheExactComparisons) {
  // A strip as wide and high as half its frame is read pixel for pixel, so the vector levels
  // can be set against the one-pixel rule for every colour, those next to a threshold among them.
  AssetStrip g = assets().strip;
  g.yTop = 0.0f;
  g.yBottom = 1.0f;
  const std::uint32_t W = 2 * static_cast<std::uint32_t>(g.w), H = static_cast<std::uint32_t>(g.h);
  RgbaFrame f = testkit::solid_frame(W, H, {0, 0, 0});
  std::uint32_t colour = 0;
  while (colour < (1u << 24)) {
    for (std::size_t px = 0; px < std::size_t{W} * H; ++px, ++colour) {
      const std::uint32_t c = colour & 0xFFFFFF;
      f.pixels[4 * px] = static_cast<std::uint8_t>(c >> 16);
      f.pixels[4 * px + 1] = static_cast<std::uint8_t>(c >> 8);
      f.pixels[4 * px + 2] = static_cast<std::uint8_t>(c);
    }
    for (unsigned side = 0; side < 2; ++side)
      ASSERT_EQ(name_strip_levels(f, side, g), sweep_levels(crop_name_strip(f, side, g))) << colour;
  }
}

TEST(StripSweepExit, GivesTheExhaustiveReadingWhereOnlyALowThresholdAccepts) {
  // Dim names are accepted only by the sweeps below 160, the last thing the exit may not skip.
  const auto& t = assets().templates;
  const AssetStrip& s = assets().strip;
  const testkit::StripLayout l{s.yTop, s.yBottom, double(s.xStart), double(s.rEnd)};
  for (int v : {112, 120, 128, 136, 144, 152, 160, 170}) {
    RgbaFrame f = testkit::solid_frame(1280, 720, {10, 12, 20});
    const auto g = static_cast<std::uint8_t>(v);
    testkit::draw_strip_name(f, l, 0, t[3].display, t[3].w, {g, g, g});
    testkit::draw_strip_name(f, l, 1, t[9].display, t[9].w, {g, g, g});
    expect_same(read_fighter_names(f, &assets(), SweepExit::Proved),
                read_fighter_names(f, &assets(), SweepExit::Exhaustive), static_cast<std::uint32_t>(v));
  }
}

TEST(StripSweepExit, ADarkStripReadsAsItsResampledPixelsDo) {
  // A strip whose region has no luminance above 110 is not resampled. On a background exactly at
  // that bound, a one-pixel white line along any edge of any of the four strip regions must
  // still reach the reading as the resampled strip gives it (an odd size splits unevenly).
  const Rgb bound{110, 110, 110};
  for (const auto& [W, H] : {std::pair<std::uint32_t, std::uint32_t>{1280, 720}, {1279, 721}}) {
    const FighterNamesRead plain =
        read_fighter_names(testkit::solid_frame(W, H, bound), &assets(), SweepExit::Exhaustive);
    for (const LayoutPass& pass : kLayoutPasses)
      for (unsigned side = 0; side < 2; ++side)
        for (int edge = 0; edge < 4; ++edge) {
          const RowSpan rows = name_strip_rows(H, pass_geometry(assets().strip, pass));
          const std::int64_t x0 = side == 0 ? 0 : W / 2, x1 = x0 + W / 2;
          const std::int64_t y0 = rows.y0, y1 = rows.y1;
          RgbaFrame f = testkit::solid_frame(W, H, bound);
          switch (edge) {
            case 0: testkit::fill_rect(f, x0, y0, x1, y0 + 1, {255, 255, 255}); break;
            case 1: testkit::fill_rect(f, x0, y1 - 1, x1, y1, {255, 255, 255}); break;
            case 2: testkit::fill_rect(f, x0, y0, x0 + 1, y1, {255, 255, 255}); break;
            default: testkit::fill_rect(f, x1 - 1, y0, x1, y1, {255, 255, 255}); break;
          }
          const FighterNamesRead full = read_fighter_names(f, &assets(), SweepExit::Exhaustive);
          const auto c =
              static_cast<std::uint32_t>(1000 * (W % 2) + 100 * int(pass.online) + 10 * int(side) + edge);
          expect_same(read_fighter_names(f, &assets(), SweepExit::Proved), full, c);
          // On the normal layout the line's ink is reported, so a strip wrongly taken for dark
          // would show; the online layout's strips share the region code.
          if (!pass.online) {
            EXPECT_NE(side == 0 ? full.leftInk : full.rightInk,
                      side == 0 ? plain.leftInk : plain.rightInk) << c;
          }
        }
  }
  const std::uint32_t W = 1280, H = 720;
  // The rule rests on no resampled channel exceeding the region's largest: noise with every
  // channel from 90 to 110 resamples to levels of at most 1, some of them 1.
  RgbaFrame dim = testkit::noise_frame(W, H, 7);
  for (std::size_t i = 0; i < dim.pixels.size(); ++i)
    if (i % 4 != 3) dim.pixels[i] = static_cast<std::uint8_t>(90 + dim.pixels[i] * 20 / 255);
  for (const LayoutPass& pass : kLayoutPasses)
    for (unsigned side = 0; side < 2; ++side) {
      const std::vector<std::uint8_t> lv = name_strip_levels(dim, side, pass_geometry(assets().strip, pass));
      EXPECT_LE(*std::max_element(lv.begin(), lv.end()), 1) << side;
      EXPECT_GT(std::count(lv.begin(), lv.end(), 1), 0) << side;
    }
  expect_same(read_fighter_names(dim, &assets(), SweepExit::Proved),
              read_fighter_names(dim, &assets(), SweepExit::Exhaustive), 7);
  // Names one step above the bound on a background at it are accepted by the lowest sweep
  // alone; at the bound there is nothing to read.
  const auto& t = assets().templates;
  const AssetStrip& s = assets().strip;
  const testkit::StripLayout l{s.yTop, s.yBottom, double(s.xStart), double(s.rEnd)};
  for (std::uint8_t g : {std::uint8_t{110}, std::uint8_t{111}}) {
    RgbaFrame f = testkit::solid_frame(W, H, bound);
    testkit::draw_strip_name(f, l, 0, t[3].display, t[3].w, {g, g, g});
    testkit::draw_strip_name(f, l, 1, t[9].display, t[9].w, {g, g, g});
    const FighterNamesRead full = read_fighter_names(f, &assets(), SweepExit::Exhaustive);
    expect_same(read_fighter_names(f, &assets(), SweepExit::Proved), full, g);
    EXPECT_EQ(full.left.has_value() && full.right.has_value(), g == 111) << full.trace;
  }
}

}  // namespace
}  // namespace toravel

namespace toravel {
namespace {

TEST(StripShortcuts, AStripWithoutInkScoresEveryTemplateAsItsPlacementsDo) {
  // A black strip skips the bit counts; its scores (0, or -1 for a template with no placement
  // on the side) and its reading must be those of the counted form.
  const std::vector<std::uint8_t> empty(std::size_t{assets().strip.w} * assets().strip.h, 0);
  const auto packed = pack_strip(empty, assets().strip);
  std::string first_best[2];
  for (unsigned side = 0; side < 2; ++side) {
    const ScoredTemplates st = score_templates(assets(), empty, side);
    float best = -2.0f;
    for (std::size_t i = 0; i < assets().templates.size(); ++i) {
      const float want = mask_similarity(packed, assets().strip, assets().templates[i], side).first;
      ASSERT_EQ(st.scores[i], want) << i;
      if (want > best) {
        best = want;
        first_best[side] = assets().templates[i].display;
      }
    }
    ASSERT_EQ(best, 0.0f);
  }
  const RgbaFrame black = testkit::solid_frame(1920, 1080, {0, 0, 0});
  EXPECT_EQ(read_fighter_names(black, &assets(), SweepExit::Exhaustive).trace,
            "tmpl L=" + first_best[0] + "(0.000,normal) R=" + first_best[1] + "(0.000,normal)");
}

}  // namespace
}  // namespace toravel
