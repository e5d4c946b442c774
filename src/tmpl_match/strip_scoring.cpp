// Template scoring: each template's best placement on a strip, the longer name of a suffix
// pair, and the margin over the runner-up with the look-alike test.
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "tmpl_match/score_order.h"
#include "tmpl_match/strip_internal.h"

namespace toravel {

using namespace strip_detail;

namespace {

// Column at which the glyph's left edge must sit for its right edge to meet rEnd. It is signed
// because a template wider than rEnd gives a negative column, e.g. rEnd 100 and w 120 give -20.
std::int64_t right_anchor(const AssetStrip& s, const GlyphTemplate& g) {
  return static_cast<std::int64_t>(s.rEnd) - static_cast<std::int64_t>(g.w);
}

// Whether the strip shows clearly p rather than its look-alike k, judged on the pixels where
// only one of the two glyphs has ink.
bool twin_says_p(const std::vector<std::uint8_t>& mask, const AssetStrip& strip,
                 const GlyphTemplate& p, const GlyphTemplate& k, unsigned side) {
  const std::int64_t W = static_cast<std::int64_t>(strip.w), H = static_cast<std::int64_t>(strip.h);
  // On side 0 both glyphs start at the same column, otherwise they end at the same column, so
  // glyphs of unequal width share the edge the strip is aligned to.
  const std::int64_t pa = side == 0 ? static_cast<std::int64_t>(strip.xStart) : right_anchor(strip, p);
  const std::int64_t ka = side == 0 ? static_cast<std::int64_t>(strip.xStart) : right_anchor(strip, k);
  const std::int64_t pw = static_cast<std::int64_t>(p.w), kw = static_cast<std::int64_t>(k.w);
  float pr = 0.0f, kr = 0.0f, best_ph = 0.0f;
  // Both glyphs move by the same shift, so which pixels belong to only one of them changes only
  // through clipping at the strip's edges.
  for (std::int64_t s = -4; s <= 4; ++s) {
    std::uint64_t P = 0, Ph = 0, Po = 0, Poh = 0, Ko = 0, Koh = 0;
    const std::int64_t lo = std::max<std::int64_t>(0, std::min(pa + s, ka + s));
    const std::int64_t hi = std::min(W, std::max(pa + s + pw, ka + s + kw));
    for (std::int64_t y = 0; y < H; ++y) {
      for (std::int64_t x = lo; x < hi; ++x) {
        const std::int64_t px = x - pa - s, kx = x - ka - s;
        // The ink is indexed by the strip's row, so both templates need at least H rows.
        const bool pon = px >= 0 && px < pw && p.ink[y * pw + px];
        const bool kon = kx >= 0 && kx < kw && k.ink[y * kw + kx];
        if (!pon && !kon) continue;
        const bool lit = mask[y * W + x] != 0;
        if (pon) {
          ++P;
          Ph += lit;
          if (!kon) {
            ++Po;
            Poh += lit;
          }
        } else {
          ++Ko;
          Koh += lit;
        }
      }
    }
    // One shift with under 20 such pixels on either side ends the whole test, even when earlier
    // shifts had enough. False keeps the look-alike as a possible runner-up.
    if (Po < 20 || Ko < 20) return false;  // too few telling pixels: no decision
    const float ph = static_cast<float>(Ph) / static_cast<float>(std::max<std::uint64_t>(P, 1));
    // The shift is chosen by the share of all of p's ink that is lit, not by the telling pixels,
    // so the choice does not favour the answer. The first shift always seeds the result and a tie
    // keeps the earlier one.
    if (s == -4 || ph > best_ph) {
      best_ph = ph;
      pr = static_cast<float>(Poh) / static_cast<float>(Po);
      kr = static_cast<float>(Koh) / static_cast<float>(Ko);
    }
  }
  // Shares of 0.7 for p and 0.4 for k pass; 0.7 and 0.5 fail on the difference, and 0.45 and 0.0
  // fail because under half of p's own pixels are lit.
  return pr >= 0.5f && pr - kr >= 0.25f;
}

// glyph_columns_score: the best placement's share of the glyph's ink cells that are lit, less
// the share of its halo cells (those that are not ink) that are lit, within columns c0 to c1 - 1
// of the glyph, counted word by word. The glyph's own counts are the same at every shift.
float columns_score_packed(const PaddedStrip& p, const AssetStrip& strip, const GlyphTemplate& g,
                           std::int64_t anchor, std::int64_t c0, std::int64_t c1) {
  const std::int64_t W = static_cast<std::int64_t>(strip.w);
  const std::int64_t gw = static_cast<std::int64_t>(g.w);
  // After clamping, an empty range (c0 >= c1) selects no cells, and a shift that fits then scores
  // 0.
  c0 = std::max<std::int64_t>(c0, 0);
  c1 = std::min(c1, gw);
  const std::uint32_t rw = g.rowWords;
  // The glyph's columns c0 to c1 - 1 within its row word j.
  const auto cols = [&](std::uint32_t j) {
    // Sets the low k bits. The ends are handled apart because shifting a 64-bit value by 64 or by
    // a negative count is undefined. With c0 = 10 and c1 = 70, word 0 keeps bits 10 to 63 and word
    // 1 keeps bits 0 to 5.
    const auto upto = [](std::int64_t k) {
      return k <= 0 ? std::uint64_t{0} : k >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << k) - 1;
    };
    return upto(c1 - 64 * std::int64_t{j}) & ~upto(c0 - 64 * std::int64_t{j});
  };
  std::uint64_t n = 0, m = 0;
  for (std::uint32_t y = g.rowFirst; y < g.rowEnd; ++y)
    for (std::uint32_t j = 0; j < rw; ++j) {
      const std::uint64_t ink = g.inkRows[std::size_t{y} * rw + j];
      n += static_cast<std::uint64_t>(std::popcount(ink & cols(j)));
      m += static_cast<std::uint64_t>(std::popcount(g.haloRows[std::size_t{y} * rw + j] & ~ink & cols(j)));
    }
  // Stays -1 when no shift fits the strip, which is below the 0.3 that callers ask for.
  float best = -1.0f;
  for (std::int64_t s = -4; s <= 4; ++s) {
    const std::int64_t x = anchor + s;
    // The whole glyph must fit, even when only a few of its columns are scored.
    if (x < 0 || x + gw > W) continue;
    std::uint64_t hits = 0, hh = 0;
    for (std::uint32_t y = g.rowFirst; y < g.rowEnd; ++y) {
      const std::uint64_t* row = p.words.data() + std::size_t{y} * p.stride;
      for (std::uint32_t j = 0; j < rw; ++j) {
        // The strip's word is cut to the wanted columns here, so the two counts below need no
        // further column mask.
        const std::uint64_t v = window_at(row, static_cast<std::uint64_t>(x) + 64u * j) & cols(j);
        const std::uint64_t ink = g.inkRows[std::size_t{y} * rw + j];
        hits += static_cast<std::uint64_t>(std::popcount(ink & v));
        hh += static_cast<std::uint64_t>(std::popcount(g.haloRows[std::size_t{y} * rw + j] & ~ink & v));
      }
    }
    // With 80 of 100 ink cells and 30 of 60 halo cells lit this gives 0.8 - 0.5 = 0.3. Raising a
    // zero count to 1 makes that share 0 instead of dividing by zero.
    const float v = static_cast<float>(hits) / static_cast<float>(std::max<std::uint64_t>(n, 1)) -
                    static_cast<float>(hh) / static_cast<float>(std::max<std::uint64_t>(m, 1));
    if (v > best) best = v;
  }
  return best;
}

}  // namespace

namespace strip_detail {

// Scores every template and takes the best, then may hand the win to the longer name the winner is
// a suffix of. After that step r.score can be lower than the highest entry of r.scores.
ScoredTemplates score_packed(const NameAssets& assets, const PaddedStrip& packed, unsigned side) {
  ScoredTemplates r;
  r.scores.resize(assets.templates.size());
  std::vector<float> coverage(assets.templates.size());
  for (std::size_t i = 0; i < assets.templates.size(); ++i) {
    auto [s, c] = similarity_fast(packed, assets.templates[i], side);
    r.scores[i] = s;
    coverage[i] = c;
    // The first template is taken unconditionally, so index and score describe a real template
    // before ranks_above compares anything.
    if (i == 0 || ranks_above(s, r.score)) {
      r.index = static_cast<std::uint32_t>(i);
      r.score = s;
    }
  }
  // Must come before templates[r.index] is read below, as index 0 does not exist in an empty list.
  if (assets.templates.empty()) return r;
  // A short name that ends a longer one ("KING" in "ARMOR KING"): prefer the longer name when it
  // scores well itself or its leading columns are inked.
  const GlyphTemplate& picked = assets.templates[r.index];
  // Only one step is taken: a suffixOf on the longer name itself is not followed.
  if (picked.suffixOf && *picked.suffixOf < assets.templates.size()) {
    const std::uint32_t j = *picked.suffixOf;
    const GlyphTemplate& longer = assets.templates[j];
    bool take = r.scores[j] >= 0.6f;
    if (!take) {
      const std::int64_t anchor = side == 0 ? static_cast<std::int64_t>(assets.strip.xStart)
                                            : right_anchor(assets.strip, longer);
      // The columns in front of the shared ending: widths 200 and 80 score columns 0 to 119. If
      // the longer name is not the wider one, the range is empty and cannot reach 0.3.
      const std::int64_t end = std::max<std::int64_t>(
          0, static_cast<std::int64_t>(longer.w) - static_cast<std::int64_t>(picked.w));
      take = columns_score_packed(packed, assets.strip, longer, anchor, 0, end) >= 0.3f;
    }
    if (take) {
      r.index = j;
      r.score = r.scores[j];
    }
  }
  // Read after the possible switch, so the coverage belongs to the template that is returned.
  r.coverage = coverage[r.index];
  return r;
}

}  // namespace strip_detail

// Tries the template's prepared placements for the side and returns the best ink share less halo
// share, with that placement's ink share as coverage. An empty list gives -1 and 0.
std::pair<float, float> mask_similarity(const std::vector<std::uint64_t>& packed,
                                        const AssetStrip& strip, const GlyphTemplate& tmpl,
                                        unsigned side) {
  const auto& list = side == 0 ? tmpl.left : tmpl.right;
  float score = -1.0f, coverage = 0.0f;
  // Words per strip row, rounded up: a width of 130 takes 3 words. The packed mask must use this
  // same row length.
  const std::uint64_t spr = (strip.w + 63) / 64;
  for (const GlyphPlacement& p : list) {
    std::uint64_t ink = 0, halo = 0;
    for (std::uint64_t y = 0; y < strip.h; ++y) {
      // The placement's bits are matched to the strip's words without shifting, so they must
      // already sit at their final bit position, starting at firstWord.
      const std::uint64_t* s = packed.data() + y * spr + p.firstWord;
      const std::uint64_t* gi = p.inkBits.data() + y * p.wordsPerRow;
      const std::uint64_t* gh = p.haloBits.data() + y * p.wordsPerRow;
      for (std::uint32_t j = 0; j < p.wordsPerRow; ++j) {
        ink += static_cast<std::uint64_t>(std::popcount(gi[j] & s[j]));
        halo += static_cast<std::uint64_t>(std::popcount(gh[j] & s[j]));
      }
    }
    const float a = static_cast<float>(ink) / tmpl.inkCount;
    const float b = static_cast<float>(halo) / tmpl.haloCount;
    const float d = a - b;
    if (d > score) {
      score = d;
      coverage = a;
    }
  }
  return {score, coverage};
}

// Packs the mask anew on each call; match_margin packs once and calls columns_score_packed
// directly for that reason.
float glyph_columns_score(const std::vector<std::uint8_t>& mask, const AssetStrip& strip,
                          const GlyphTemplate& g, std::int64_t anchor, std::int64_t c0,
                          std::int64_t c1) {
  return columns_score_packed(pad_pack(mask, strip), strip, g, anchor, c0, c1);
}

ScoredTemplates score_templates(const NameAssets& assets, const std::vector<std::uint8_t>& mask,
                                unsigned side) {
  return score_packed(assets, pad_pack(mask, assets.strip), side);
}

// Walks the other templates from the best score down, passes over those that the strip itself
// rules out, and measures the margin against the first one left.
MarginResult match_margin(const NameAssets& assets, const std::vector<std::uint8_t>& mask,
                          unsigned side, const std::vector<float>& scores, std::uint32_t p,
                          bool twin_test) {
  MarginResult out;
  // NaN marks input that cannot be judged; every ordered comparison with it is false, so a
  // threshold test on the margin fails.
  if (p >= assets.templates.size() || scores.size() < assets.templates.size()) {
    out.margin = std::numeric_limits<float>::quiet_NaN();
    return out;
  }
  const GlyphTemplate& pt = assets.templates[p];
  // Filled at the first column check and kept for later candidates, so a call that needs none does
  // not pack the mask.
  std::optional<PaddedStrip> packed;
  const auto columns = [&](std::int64_t anchor, std::int64_t c0, std::int64_t c1) {
    if (!packed) packed = pad_pack(mask, assets.strip);
    return columns_score_packed(*packed, assets.strip, pt, anchor, c0, c1);
  };
  std::vector<std::uint32_t> idx;
  for (std::uint32_t k = 0; k < assets.templates.size(); ++k)
    if (k != p) idx.push_back(k);
  idx = order_by_score(scores, std::move(idx));
  for (std::uint32_t k : idx) {
    const GlyphTemplate& kt = assets.templates[k];
    // Names in a suffix pair share their ending, so a high score of one says little against the
    // other. The check works in both directions.
    if (kt.suffixOf == p || pt.suffixOf == k) continue;
    // For widths 90 and 60, side 0 scores columns 60 to 89 and the other side columns 0 to 29, the
    // part the narrower name does not cover.
    if (pt.w >= kt.w + 10) {
      // The picked name's extra columns are inked: the narrower name cannot be it.
      float e;
      if (side == 0)
        e = columns(static_cast<std::int64_t>(assets.strip.xStart), static_cast<std::int64_t>(kt.w),
                    static_cast<std::int64_t>(pt.w));
      else
        e = columns(right_anchor(assets.strip, pt), 0, static_cast<std::int64_t>(pt.w - kt.w));
      if (e >= 0.3f) continue;
    }
    if (twin_test && pt.rival == k && assets.strip.w > 0 && assets.strip.h > 0 &&
        twin_says_p(mask, assets.strip, pt, kt, side))
      continue;
    // Can be negative, since p need not be the top score, for instance after score_packed moved to
    // a longer name.
    out.margin = scores[p] - scores[k];
    out.runnerUp = k;
    return out;
  }
  // Nobody is left to compare with, so the margin is p's whole score and runnerUp keeps its
  // initial value.
  out.margin = scores[p];
  return out;
}

}  // namespace toravel
