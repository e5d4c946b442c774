// TEKKEN 8 reader rules with hand-made glyphs on frames whose strip resamples 1:1, so every
// score below is an exact count.
#include <gtest/gtest.h>

#include "recognition/frame_synth.h"
#include "recognition/tiny_assets.h"
#include "tmpl_match/strip_reader.h"

namespace toravel {
namespace {

using testkit::bar_glyph;
using testkit::Rgb;
using testkit::t8_template;

// A strip covering the whole height of a 960 × 40 frame: the left half is the strip itself.
NameAssets tiny(const Json& templates, const Json& suffix = Json::object()) {
  Json doc = testkit::t8_doc(templates, suffix);
  doc["strip"]["yTop"] = 0.0;
  doc["strip"]["yBottom"] = 1.0;
  auto a = parse_name_assets(doc.dump());
  EXPECT_TRUE(a);
  return *a;
}

RgbaFrame strip_frame() { return testkit::solid_frame(960, 40, {0, 0, 0}); }

void grey(RgbaFrame& f, int x0, int x1, int y0, int y1, std::uint8_t v) {
  testkit::fill_rect(f, x0, y0, x1, y1, {v, v, v});
}

StripMatch read_left(const NameAssets& a, const RgbaFrame& f, bool diagnostic = false) {
  return match_strip(a, crop_name_strip(f, 0, a.strip), 0, diagnostic);
}

TEST(T8Rules, CropOfAFullStripFrameIsExact) {
  const NameAssets a = tiny(Json::array({t8_template("A", bar_glyph(10, 40, 0, 10))}));
  RgbaFrame f = strip_frame();
  grey(f, 49, 59, 0, 40, 200);
  const auto features = crop_name_strip(f, 0, a.strip);
  ASSERT_EQ(features.size(), 480u * 40u);
  EXPECT_EQ(ink_count(ink_mask(features, 160.0f)), 400u);
  EXPECT_FLOAT_EQ(features[49].lum, 200.0f);
  EXPECT_EQ(features[48].lum, 0.0f);
}

TEST(T8Rules, FirstThresholdRisesOnlyAboveFiveThousandInkPixels) {
  const NameAssets a = tiny(Json::array({t8_template("A", bar_glyph(10, 40, 0, 10))}));
  for (auto [clutter, want] : {std::pair{4600, 160.0f}, std::pair{4601, 170.0f}}) {
    RgbaFrame f = strip_frame();
    grey(f, 49, 59, 0, 40, 255);  // 400 pixels that stay ink at every threshold
    int left = clutter;            // pixels of luminance 165: ink at 160 only
    for (int y = 0; y < 40 && left > 0; ++y)
      for (int x = 200; x < 480 && left > 0; ++x, --left) grey(f, x, x + 1, y, y + 1, 165);
    const StripMatch m = read_left(a, f);
    EXPECT_EQ(m.threshold, want) << clutter;
    EXPECT_EQ(m.score, 1.0f);
    EXPECT_FALSE(m.candidate);
  }
}

TEST(T8Rules, AFirstReadingOfExactlyHalfIsAcceptedWithoutOtherGates) {
  const NameAssets a = tiny(Json::array({t8_template("A", bar_glyph(10, 40, 0, 10))}));
  RgbaFrame f = strip_frame();
  grey(f, 49, 59, 0, 20, 200);  // half the glyph's rows: coverage 0.5, ink 200 (< 300)
  const StripMatch m = read_left(a, f);
  EXPECT_EQ(m.score, 0.5f);
  EXPECT_EQ(m.threshold, 160.0f);
  EXPECT_FALSE(m.candidate);
  EXPECT_TRUE(m.rows.empty());
}

// Glyph of 14 columns: ink in columns 2..11, halo in 0, 1, 12, 13. Text rows of luminance 200
// under the ink, and halo clutter of luminance 165 that only the threshold 160 sees.
RgbaFrame gated_frame(int rows) {
  RgbaFrame f = strip_frame();
  grey(f, 51, 61, 0, rows, 200);
  grey(f, 49, 51, 0, 40, 165);
  grey(f, 61, 63, 0, 40, 165);
  return f;
}

TEST(T8Rules, SweepGateNeedsCoverageOfNinetyPercent) {
  std::vector<std::string> g = bar_glyph(14, 40, 2, 12);
  const NameAssets a = tiny(Json::array({t8_template("A", g)}));
  const StripMatch pass = read_left(a, gated_frame(36));
  ASSERT_TRUE(pass.candidate);
  EXPECT_EQ(pass.threshold, 170.0f);
  EXPECT_FLOAT_EQ(pass.score, 0.9f);
  EXPECT_FLOAT_EQ(pass.candidate->coverage, 0.9f);
  EXPECT_FLOAT_EQ(pass.candidate->margin, 0.9f);  // no competitor: the margin is the score

  const StripMatch fail = read_left(a, gated_frame(35));  // coverage 0.875
  ASSERT_TRUE(fail.candidate);                           // the best-scoring reading, not accepted
  EXPECT_LT(fail.score, 0.5f);
  EXPECT_EQ(fail.threshold, 160.0f);
  EXPECT_FLOAT_EQ(fail.candidate->score, 0.875f);
}

TEST(T8Rules, LowSweepPrefersThresholdsFrom130EvenAtALowerScore) {
  const NameAssets a = tiny(Json::array({t8_template("A", bar_glyph(10, 40, 0, 10))}));
  RgbaFrame f = strip_frame();
  grey(f, 49, 59, 0, 37, 140);   // ink from 130 down: coverage 0.925
  grey(f, 49, 59, 37, 40, 125);  // ink at 110 and 120 too: coverage 1.0
  const StripMatch m = read_left(a, f);
  EXPECT_EQ(m.threshold, 130.0f);
  EXPECT_FLOAT_EQ(m.score, 0.925f);
  ASSERT_TRUE(m.candidate);

  // Diagnostic form: every threshold from 100 is a row, lowest first; 100 is never accepted.
  const StripMatch d = read_left(a, f, true);
  ASSERT_FALSE(d.rows.empty());
  EXPECT_EQ(d.rows.front().threshold, 100.0f);
  for (std::size_t i = 1; i < d.rows.size(); ++i) EXPECT_LT(d.rows[i - 1].threshold, d.rows[i].threshold);
  EXPECT_EQ(d.threshold, 130.0f);
}

TEST(T8Rules, LowInkStripsEndBeforeAnySweep) {
  const NameAssets a = tiny(Json::array({t8_template("A", bar_glyph(10, 40, 0, 10))}));
  RgbaFrame f = strip_frame();
  grey(f, 49, 59, 0, 29, 140);  // 290 pixels above 110: low ink
  const StripMatch m = read_left(a, f);
  EXPECT_FALSE(m.candidate);
  EXPECT_EQ(m.score, 0.0f);
}

TEST(T8Rules, LongerNameEndingWithThePickWins) {
  // "LONG" is two blocks; its trailing block is the whole of "SHORT". On the right side both
  // end at rEnd, so SHORT alone matches fully too and is picked first (lower index).
  const auto shortg = bar_glyph(10, 40, 0, 10);
  std::vector<std::string> longg = bar_glyph(30, 40, 0, 10);
  for (auto& r : longg) r.replace(20, 10, std::string(10, '#'));
  const NameAssets a = tiny(Json::array({t8_template("SHORT", shortg), t8_template("LONG", longg)}),
                            Json{{"SHORT", "LONG"}});
  ASSERT_EQ(a.templates[0].suffixOf, 1u);
  // Right half of the frame: rEnd 434 → LONG spans strip columns 404..433.
  auto frame = [&](std::uint8_t lead) {
    RgbaFrame f = strip_frame();
    grey(f, 480 + 424, 480 + 434, 0, 40, 200);
    grey(f, 480 + 404, 480 + 414, 0, 40, lead);
    return f;
  };
  auto right = [&](const RgbaFrame& f) { return match_strip(a, crop_name_strip(f, 1, a.strip), 1, false); };
  EXPECT_EQ(right(frame(200)).index, 1u);  // LONG scores 1.0 itself
  EXPECT_EQ(right(frame(0)).index, 0u);    // nothing before the short name: SHORT stays
  // Ink in LONG's halo next to its leading block: LONG scores below 0.6 itself, but its leading
  // columns (the part SHORT does not cover) still score 0.5, enough for the longer name.
  RgbaFrame f = frame(200);
  grey(f, 480 + 414, 480 + 416, 0, 40, 200);
  const auto st = score_templates(a, ink_mask(crop_name_strip(f, 1, a.strip), 160.0f), 1);
  EXPECT_LT(st.scores[1], 0.6f);
  EXPECT_EQ(st.index, 1u);
}

TEST(T8Rules, EqualScoresPickTheLowerIndex) {
  const auto g = bar_glyph(10, 40, 0, 10);
  const NameAssets a = tiny(Json::array({t8_template("FIRST", g), t8_template("SECOND", g)}));
  RgbaFrame f = strip_frame();
  grey(f, 49, 59, 0, 40, 200);
  const StripMatch m = read_left(a, f);
  EXPECT_EQ(m.index, 0u);
  EXPECT_EQ(m.scores[0], m.scores[1]);
  // Among competitors the lower index comes first too.
  const NameAssets b = tiny(Json::array({t8_template("P", g), t8_template("Q", g), t8_template("R", g)}));
  const auto mr = match_margin(b, ink_mask(crop_name_strip(f, 0, b.strip), 160.0f), 0,
                               {1.0f, 0.5f, 0.5f}, 0, true);
  EXPECT_EQ(mr.runnerUp, 1u);
  EXPECT_FLOAT_EQ(mr.margin, 0.5f);
}

TEST(T8Rules, GlyphColumnsScoreEdges) {
  const NameAssets a = tiny(Json::array({t8_template("A", bar_glyph(10, 40, 0, 10))}));
  const std::vector<std::uint8_t> blank(480 * 40, 0);
  EXPECT_EQ(glyph_columns_score(blank, a.strip, a.templates[0], 49, 3, 3), 0.0f);   // empty range
  EXPECT_EQ(glyph_columns_score(blank, a.strip, a.templates[0], 1000, 0, 10), -1.0f);  // no shift fits
  EXPECT_EQ(glyph_columns_score(blank, a.strip, a.templates[0], -20, 0, 10), -1.0f);
}

// glyph_columns_score written as plain loops over the byte mask and the glyph's cells.
float plain_columns_score(const std::vector<std::uint8_t>& mask, const AssetStrip& strip, const GlyphTemplate& g,
                          std::int64_t anchor, std::int64_t c0, std::int64_t c1) {
  const std::int64_t W = static_cast<std::int64_t>(strip.w), H = static_cast<std::int64_t>(strip.h);
  const std::int64_t gw = static_cast<std::int64_t>(g.w);
  c0 = std::max<std::int64_t>(c0, 0);
  c1 = std::min(c1, gw);
  float best = -1.0f;
  for (std::int64_t s = -4; s <= 4; ++s) {
    const std::int64_t x = anchor + s;
    if (x < 0 || x + gw > W) continue;
    std::uint64_t n = 0, hits = 0, m = 0, hh = 0;
    for (std::int64_t y = 0; y < H; ++y)
      for (std::int64_t c = c0; c < c1; ++c) {
        const bool lit = mask[y * W + x + c] == 1;
        if (g.ink[y * gw + c]) {
          ++n;
          hits += lit;
        } else if (g.halo[y * gw + c]) {
          ++m;
          hh += lit;
        }
      }
    const float v = static_cast<float>(hits) / static_cast<float>(std::max<std::uint64_t>(n, 1)) -
                    static_cast<float>(hh) / static_cast<float>(std::max<std::uint64_t>(m, 1));
    if (v > best) best = v;
  }
  return best;
}

TEST(T8Rules, GlyphColumnsScoreWordWiseEqualsThePixelCounts) {
  // A glyph's leading or trailing columns are counted word by word: the same value as pixel by
  // pixel, for every template, column ranges inside, across and beyond a 64-column word,
  // anchors at and past the strip's ends, on sparse and dense random masks.
  const NameAssets* a = name_assets();
  ASSERT_NE(a, nullptr);
  std::uint32_t seed = 11;
  for (int trial = 0; trial < 3; ++trial) {
    std::vector<std::uint8_t> mask(480 * 40);
    for (auto& v : mask) {
      seed = seed * 1103515245u + 12345u;
      v = (seed >> 16) % (2 + 5 * trial) == 0;
    }
    for (const GlyphTemplate& g : a->templates) {
      const std::int64_t w = static_cast<std::int64_t>(g.w);
      const std::int64_t right = static_cast<std::int64_t>(a->strip.rEnd) - w;
      for (const auto& [anchor, c0, c1] :
           {std::tuple<std::int64_t, std::int64_t, std::int64_t>{49, 0, w}, {49, 0, w / 2}, {right, w / 3, w},
            {right, 63, 65}, {49, -5, 1}, {3, 0, w}, {480 - w + 2, 10, w + 9}, {49, 7, 7}, {-9, 0, w}}) {
        ASSERT_EQ(glyph_columns_score(mask, a->strip, g, anchor, c0, c1),
                  plain_columns_score(mask, a->strip, g, anchor, c0, c1))
            << g.display << " " << anchor << " " << c0 << ".." << c1;
      }
    }
  }
}

TEST(T8Rules, BlankSideTraceAndNoHit) {
  const NameAssets* a = name_assets();
  ASSERT_NE(a, nullptr);
  const FighterNamesRead r = read_fighter_names(testkit::solid_frame(1920, 1080, {10, 10, 10}));
  EXPECT_EQ(r.trace, "tmpl L=ARMOR KING(0.000,normal) R=ARMOR KING(0.000,normal)");
  EXPECT_FALSE(r.left);
  EXPECT_FALSE(r.right);
  EXPECT_EQ(r.leftInk, 0u);
  EXPECT_FALSE(r.online);
  EXPECT_EQ(read_fighter_names(RgbaFrame{}, nullptr).trace, "assets load failed");
}

TEST(T8Rules, OcrLineShape) {
  const FighterHit hit{"King", std::nullopt, 0.75f, 160.0f, false};
  EXPECT_EQ(to_compact_json(fighter_hit_to_ocr_line(hit, 1)),
            R"({"confidence":0.75,"h":0.05,"text":"King","w":0.12,"x":0.8,"y":0.75})");
  EXPECT_EQ(fighter_hit_to_ocr_line(hit, 0)["x"], 0.06);
}

TEST(T8Rules, WordWiseScoresEqualThePlacementBitsOnRandomMasks) {
  const NameAssets* a = name_assets();
  ASSERT_NE(a, nullptr);
  std::uint32_t seed = 7;
  for (int trial = 0; trial < 6; ++trial) {
    std::vector<std::uint8_t> mask(480 * 40);
    for (auto& v : mask) {
      seed = seed * 1103515245u + 12345u;
      v = (seed >> 16) % (2 + trial) == 0;
    }
    const auto packed = pack_strip(mask, a->strip);
    for (unsigned side = 0; side < 2; ++side) {
      const ScoredTemplates st = score_templates(*a, mask, side);
      for (std::size_t i = 0; i < a->templates.size(); ++i)
        ASSERT_EQ(st.scores[i], mask_similarity(packed, a->strip, a->templates[i], side).first) << i;
    }
  }
}

TEST(T8Rules, SweepExitKeepsAReadingWhoseCoverageIsExactlyTheGate) {
  // A bar glyph inked only below 140, with a block of its cells left dark: at 130 it covers
  // exactly 90 % (an exact 0.9 in single precision) and is accepted; with one more dark cell it
  // is not. The proved exit must keep the first and may drop only the second, on a thin strip
  // (counted per pixel) and a wider one (counted word-wise, by blocks of rows), at the anchor
  // and at the outermost shifts.
  struct Case {
    int w, dark;
    bool accepted;
    int x = 49;
  };
  for (const Case c : {Case{10, 40, true}, Case{10, 41, false}, Case{20, 80, true}, Case{20, 81, false},
                       Case{10, 40, true, 45}, Case{10, 40, true, 53}, Case{20, 80, true, 45},
                       Case{20, 80, true, 53}}) {
    const NameAssets a = tiny(Json::array({t8_template("A", bar_glyph(c.w, 40, 0, c.w))}));
    RgbaFrame f = strip_frame();
    grey(f, c.x, c.x + c.w, 0, 40, 135);
    const int rows = c.dark / c.w;
    grey(f, c.x, c.x + c.w, 18, 18 + rows, 0);
    grey(f, c.x, c.x + c.dark % c.w, 0, 1, 0);
    const auto features = crop_name_strip(f, 0, a.strip);
    const StripMatch full = match_strip(a, features, 0, false, SweepExit::Exhaustive);
    const StripMatch proved = match_strip(a, features, 0, false, SweepExit::Proved);
    const std::string what =
        std::to_string(c.w) + " wide at " + std::to_string(c.x) + ", " + std::to_string(c.dark) + " dark";
    ASSERT_EQ(full.score >= 0.5f, c.accepted) << what;
    if (c.accepted) {
      EXPECT_EQ(full.threshold, 130.0f) << what;
    }
    EXPECT_EQ(proved.score, full.score) << what;
    EXPECT_EQ(proved.threshold, full.threshold) << what;
    EXPECT_EQ(proved.index, full.index) << what;
    EXPECT_EQ(proved.ink, full.ink) << what;
    EXPECT_EQ(proved.candidate.has_value(), full.candidate.has_value()) << what;
  }
}

TEST(T8Rules, PixelByPixelScoresOfThinStripsEqualThePlacementBits) {
  // Strips with little ink are counted per ink pixel: every score, the pick and its coverage
  // must be those of the placement bits, for scattered pixels at ink counts around the switch
  // to word-wise counting, and for a glyph's own ink (thinned) at each of its placements, which
  // puts hundreds of pixels under one placement and ink on its first and last columns.
  const NameAssets* a = name_assets();
  ASSERT_NE(a, nullptr);
  const std::size_t W = a->strip.w, H = a->strip.h;
  auto expect_reference = [&](const std::vector<std::uint8_t>& mask, unsigned side, const std::string& what) {
    const auto packed = pack_strip(mask, a->strip);
    const ScoredTemplates st = score_templates(*a, mask, side);
    float best = -2.0f, cov = 0.0f;
    std::size_t pick = 0;
    for (std::size_t i = 0; i < a->templates.size(); ++i) {
      const auto [score, coverage] = mask_similarity(packed, a->strip, a->templates[i], side);
      ASSERT_EQ(st.scores[i], score) << what << " template " << i;
      if (score > best) {
        best = score;
        cov = coverage;
        pick = i;
      }
    }
    if (!a->templates[pick].suffixOf) {
      EXPECT_EQ(st.index, pick) << what;
      EXPECT_EQ(st.coverage, cov) << what;
    }
  };
  std::uint32_t seed = 11;
  for (std::size_t ink : {1u, 37u, 255u, 256u, 399u, 400u, 401u, 900u}) {
    std::vector<std::uint8_t> mask(W * H, 0);
    for (std::size_t n = 0; n < ink;) {
      seed = seed * 1103515245u + 12345u;
      const std::size_t i = (seed >> 8) % mask.size();
      if (!mask[i]) mask[i] = 1, ++n;
    }
    for (unsigned side = 0; side < 2; ++side) expect_reference(mask, side, "scattered " + std::to_string(ink));
  }
  for (std::size_t t : {0u, 21u, 40u}) {  // ARMOR KING (wide), JIN (narrow), FAHKUMRAM (widest)
    const GlyphTemplate& g = a->templates[t];
    const std::size_t keep_every = static_cast<std::size_t>(g.inkCount) / 390 + 1;
    for (unsigned side = 0; side < 2; ++side)
      for (const GlyphPlacement& p : side == 0 ? g.left : g.right) {
        std::vector<std::uint8_t> mask(W * H, 0);
        std::size_t k = 0;
        for (std::size_t y = 0; y < H; ++y)
          for (std::size_t x = 0; x < g.w; ++x)
            if (g.ink[y * g.w + x] && k++ % keep_every == 0) mask[y * W + p.c0 + x] = 1;
        expect_reference(mask, side, g.display + " at " + std::to_string(p.c0));
      }
  }
}

TEST(T8Rules, LookAlikeSetAsideByThePixelTestCarriesTheTwinLabel) {
  // JIN and JUN share a block and differ in one small bar each (upper or lower half of column
  // pair 20..21). The strip shows JIN's bar: the scores stay within 0.15, the pixel test decides.
  auto glyph = [](bool upper) {
    std::vector<std::string> g = bar_glyph(30, 40, 2, 12);
    for (int y = upper ? 0 : 20; y < (upper ? 20 : 40); ++y) g[y].replace(20, 2, "##");
    return g;
  };
  const NameAssets a = tiny(Json::array({t8_template("JIN", glyph(true)), t8_template("JUN", glyph(false))}));
  ASSERT_EQ(a.templates[0].rival, 1u);
  RgbaFrame f = strip_frame();
  grey(f, 51, 61, 0, 40, 200);
  grey(f, 69, 71, 0, 20, 200);
  // Clutter around the glyphs that only the threshold 160 sees: the first reading fails.
  grey(f, 40, 51, 0, 40, 165);
  grey(f, 61, 69, 0, 40, 165);
  grey(f, 71, 81, 0, 40, 165);
  grey(f, 69, 71, 20, 40, 165);
  const StripMatch m = read_left(a, f);
  ASSERT_TRUE(m.candidate);
  EXPECT_EQ(m.index, 0u);
  EXPECT_GE(m.score, 0.5f);
  EXPECT_EQ(m.threshold, 170.0f);
  EXPECT_EQ(m.twin, "JIN/JUN");
  EXPECT_LT(m.scores[0] - m.scores[1], 0.15f);
}

}  // namespace
}  // namespace toravel
