/*
 * Finds both fighters' names by scoring ink masks of each name strip against templates. A frame
 * goes through the layout passes in order, where each side's strip becomes sweep levels, and every
 * mask at a threshold is derived from those levels. A match first tries one starting threshold and
 * sweeps the others only if that score falls short, asking there for a margin over the runner-up
 * as well. Each side keeps its best reading over the passes, and the second pass is skipped once
 * both sides are accepted.
 */
#include "tmpl_match/strip_reader.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "tmpl_match/score_order.h"
#include "tmpl_match/strip_internal.h"

namespace toravel {

using namespace strip_detail;

namespace {

// Owns copies of its mask and scores, because it outlives the sweep step it came from.
struct Reading {
  std::uint32_t index = 0;
  float threshold = 0.0f;
  float score = -1.0f;
  float coverage = 0.0f;
  float margin = 0.0f;
  std::uint32_t ink = 0;  // set bits of mask
  std::vector<std::uint8_t> mask;
  std::vector<float> scores;
};

// The byte mask behind a packed strip, made only when a rule needs single pixels.
class LazyMask {
 public:
  // Only the address is kept, so the byte vector must outlive this object; the same holds for the
  // levels in the other constructor.
  explicit LazyMask(const std::vector<std::uint8_t>& bytes) : given_(&bytes) {}
  LazyMask(const std::vector<std::uint8_t>& levels, float t) : levels_(&levels), t_(t) {}
  const std::vector<std::uint8_t>& get() {
    if (given_) return *given_;
    // Built on the first call and kept, so later calls for the same threshold cost nothing. The
    // returned reference lasts as long as this object.
    if (!made_) made_ = mask_from_levels(*levels_, t_);
    return *made_;
  }

 private:
  const std::vector<std::uint8_t>* given_ = nullptr;
  const std::vector<std::uint8_t>* levels_ = nullptr;
  float t_ = 0.0f;
  std::optional<std::vector<std::uint8_t>> made_;
};

Reading reading_of(const ScoredTemplates& st, float t, float margin, std::uint32_t ink,
                   std::vector<std::uint8_t> mask) {
  Reading r;
  r.ink = ink;
  r.index = st.index;
  r.threshold = t;
  r.score = st.score;
  r.coverage = st.coverage;
  r.margin = margin;
  r.mask = std::move(mask);
  r.scores = st.scores;
  return r;
}

std::string fixed3(float v) { return fmt::format("{:.3f}", static_cast<double>(v)); }

// One threshold of either sweep, scored: its acceptance gate, the margin where the gate passes
// or the diagnostic form asks, and in that form its row.
struct SweepStep {
  LazyMask mask;
  ScoredTemplates st;
  bool gate = false;
  // NaN marks a margin that was not worked out; it fails every >= test, so it can't pass for a
  // wide margin.
  MarginResult mr{std::numeric_limits<float>::quiet_NaN(), std::nullopt};
};

SweepStep sweep_step(const NameAssets& assets, const std::vector<std::uint8_t>& levels,
                     const PaddedStrip& packed, float t, unsigned side, bool diagnostic,
                     std::vector<SweepRow>& rows) {
  SweepStep s{LazyMask(levels, t), {}};
  s.st = score_packed(assets, packed, side);
  s.gate = s.st.score >= kAccept && s.st.coverage >= kGateCoverage;
  // The margin needs the byte mask, so it waits until the cheaper packed score has passed the
  // gate.
  if (s.gate || diagnostic) s.mr = match_margin(assets, s.mask.get(), side, s.st.scores, s.st.index, true);
  if (diagnostic)
    rows.push_back({s.st.index, t, s.st.score, s.st.coverage, s.mr.margin,
                    s.gate ? s.mr.runnerUp : std::nullopt});
  return s;
}

// match_strip on the strip's sweep levels: every threshold tried lies on the sweep grid, so
// masks come from the levels.
// `keep_mask` off leaves the reported mask out (the reader needs only its ink count).
StripMatch match_levels(const NameAssets& assets, const std::vector<std::uint8_t>& levels,
                        unsigned side, bool diagnostic, SweepExit exit, bool keep_mask = true) {
  float t0 = 160.0f;
  // A short level list packs to an empty strip (pack_levels), so it counts no ink here either.
  const bool whole = levels.size() >= std::size_t{assets.strip.w} * assets.strip.h;
  const auto ink_at = [&](float t) { return whole ? count_above(levels, static_cast<int>((t - 100.0f) / 10.0f)) : 0u; };
  std::uint32_t ink0 = ink_at(t0);
  // Too much ink raises the starting threshold by 10 at a time, up to 250: with 5001 pixels at 160
  // and 4000 at 170, it stops at 170. At 250 the strip is scored whatever its ink.
  while (ink0 >= 5001 && t0 < 250.0f) {
    t0 += 10.0f;
    ink0 = ink_at(t0);
  }
  PaddedStrip packed0 = pack_levels(levels, assets.strip, t0, ink0);
  LazyMask mask0(levels, t0);
  ScoredTemplates r0 = score_packed(assets, packed0, side);
  StripMatch res;
  res.scores = r0.scores;
  res.index = r0.index;
  res.threshold = t0;
  res.score = r0.score;
  res.ink = packed0.ink;
  if (keep_mask) res.mask = mask0.get();
  // A good first score ends the match without a margin test, so candidate, twin and rows stay
  // empty, even in the diagnostic form.
  if (r0.score >= kAccept) return res;

  // The strip at the lowest sweep threshold: its ink is the low-ink count, and the proved exit
  // bounds every sweep with it.
  std::optional<PaddedStrip> lowest;
  // Packed on first use and then shared by the low-ink test and the proved exit.
  const auto lowest_strip = [&]() -> const PaddedStrip& {
    if (!lowest) lowest = pack_levels(levels, assets.strip, kLowestSweep);
    return *lowest;
  };
  // Ink can only grow as the threshold drops, so 300 or more pixels at the starting threshold
  // already rule out low ink, and the count is needed only below that.
  bool low_ink = false;
  if (packed0.ink <= 299) {
    // luminance above 110, colour flag set (a short list packs to an empty strip: counted as it is)
    low_ink = (whole ? lowest_strip().ink : count_above(levels, 1)) < 300;
    // The diagnostic form goes on to fill its rows, but low_ink still bars every reading from
    // being accepted.
    if (low_ink && !diagnostic) return res;
  }
  if (!diagnostic && exit == SweepExit::Proved && no_sweep_can_pass(assets, lowest_strip(), side)) return res;

  std::optional<Reading> best, main_accepted, upper, lower;
  for (float t = 160.0f; t <= 250.0f; t += 10.0f) {
    const PaddedStrip packed = pack_levels(levels, assets.strip, t);
    // Higher thresholds can't bring ink back, so the sweep ends here. The lower sweep rises
    // towards more ink and therefore skips instead.
    if (packed.ink < 300) break;
    SweepStep step = sweep_step(assets, levels, packed, t, side, diagnostic, res.rows);
    const ScoredTemplates& st = step.st;
    const bool gate = step.gate;
    const MarginResult& mr = step.mr;
    LazyMask& mask = step.mask;
    const bool accept = gate && mr.margin >= 0.15f && !low_ink;
    // The best reading needs no gate, and the strict comparison keeps the lower threshold when
    // scores tie.
    const bool better_best = !best || st.score > best->score;
    const bool better_main = accept && (!main_accepted || st.score > main_accepted->score);
    if (better_best || better_main) {
      Reading rd = reading_of(st, t, mr.margin, packed.ink, mask.get());
      if (better_best && better_main) {
        best = rd;
        main_accepted = std::move(rd);
      } else if (better_best) {
        best = std::move(rd);
      } else {
        main_accepted = std::move(rd);
      }
    }
  }

  // The lower thresholds are a fallback when nothing was accepted from 160 up; the diagnostic form
  // runs them anyway for its rows.
  if (diagnostic || !main_accepted) {
    for (float t = diagnostic ? 100.0f : kLowestSweep; t < 160.0f; t += 10.0f) {
      const PaddedStrip packed = pack_levels(levels, assets.strip, t);
      if (packed.ink < 300) continue;
      SweepStep step = sweep_step(assets, levels, packed, t, side, diagnostic, res.rows);
      const ScoredTemplates& st = step.st;
      const bool gate = step.gate;
      const MarginResult& mr = step.mr;
      LazyMask& mask = step.mask;
      // The row at 100 is diagnostic only, and an earlier acceptance closes both slots, so the
      // diagnostic form selects the same reading as the plain one.
      if (!(gate && mr.margin >= 0.15f && t >= 110.0f && !low_ink && !main_accepted)) continue;
      std::optional<Reading>& slot = t < 130.0f ? lower : upper;
      if (!slot || st.score > slot->score) slot = reading_of(st, t, mr.margin, packed.ink, mask.get());
    }
  }
  if (diagnostic)
    std::stable_sort(res.rows.begin(), res.rows.end(),
                     [](const SweepRow& a, const SweepRow& b) { return a.threshold < b.threshold; });

  // The band decides before the score: a reading from 160 up wins, then 130 to 150, then 110 and
  // 120. One at 140 is taken over one at 120 that scored higher.
  const std::optional<Reading>& accepted = main_accepted ? main_accepted : (upper ? upper : lower);
  if (accepted) {
    const GlyphTemplate& g = assets.templates[accepted->index];
    // The accepted margin was measured with the twin test on. Measured again with it off, a margin
    // below 0.15 leads to both names being reported, sorted so that the pair reads the same
    // whichever of the two was picked.
    MarginResult m0 = match_margin(assets, accepted->mask, side, accepted->scores, accepted->index, false);
    if (m0.margin < 0.15f && g.rival && *g.rival < assets.templates.size()) {
      std::string a = g.display, b = assets.templates[*g.rival].display;
      if (b < a) std::swap(a, b);
      res.twin = a + "/" + b;
    }
    res.candidate = StripCandidate{accepted->index, accepted->threshold, accepted->score,
                                   accepted->margin, accepted->coverage};
    // The accepted reading replaces every field of the first one, so score, ink and threshold
    // describe the same mask.
    res.mask = keep_mask ? accepted->mask : std::vector<std::uint8_t>();
    res.ink = accepted->ink;
    res.scores = accepted->scores;
    res.index = accepted->index;
    res.threshold = accepted->threshold;
    res.score = accepted->score;
    return res;
  }
  // An unaccepted best goes into candidate only; the other fields keep the first reading, whose
  // score is below kAccept. Its margin is worked out here because the sweep may have left it as
  // NaN.
  if (best) {
    MarginResult mb = match_margin(assets, best->mask, side, best->scores, best->index, true);
    res.candidate =
        StripCandidate{best->index, best->threshold, best->score, mb.margin, best->coverage};
  }
  return res;
}


}  // namespace

StripMatch match_strip(const NameAssets& assets, const std::vector<PixelFeature>& features,
                       unsigned side, bool diagnostic, SweepExit exit) {
  // The mask is kept here, unlike in the frame reader, which turns it off.
  return match_levels(assets, sweep_levels(features), side, diagnostic, exit);
}

FighterNamesRead read_fighter_names(const RgbaFrame& frame) {
  return read_fighter_names(frame, name_assets());
}

FighterNamesRead read_fighter_names(const RgbaFrame& frame, const NameAssets* assets, SweepExit exit) {
  FighterNamesRead out;
  if (!assets) {
    out.trace = "assets load failed";
    return out;
  }
  struct Best {
    std::uint32_t index = 0;
    float score = -1.0f;
    float threshold = 160.0f;
    bool online = false;
    std::uint32_t ink = 0;
    std::optional<std::string> twin;
  } best[2];
  // One buffer serves all strips, so each turn must refill it before matching.
  std::vector<std::uint8_t> levels;
  for (const LayoutPass& pass : kLayoutPasses) {
    const AssetStrip geometry = pass_geometry(assets->strip, pass);
    for (unsigned side = 0; side < 2; ++side) {
      // A dark strip has no level above 1, and the reader never asks a mask below the second
      // sweep threshold, so it reads as the black strip does without being resampled.
      if (exit == SweepExit::Proved && strip_is_dark(frame, side, geometry))
        levels.assign(std::size_t{geometry.w} * geometry.h, 0);
      else
        strip_levels(frame, side, geometry, levels);
      StripMatch m = match_levels(*assets, levels, side, false, exit, false);
      // Each side is ranked on its own, so the left name may come from one pass and the right from
      // the other.
      if (ranks_above(m.score, best[side].score))
        best[side] = {m.index, m.score, m.threshold, pass.online, m.ink, m.twin};
    }
    if (best[0].score >= kAccept && best[1].score >= kAccept) break;
  }
  auto display = [&](std::uint32_t i) -> std::string {
    // The bounds check covers an empty template list, where index 0 names nothing.
    return i < assets->templates.size() ? assets->templates[i].display : std::string("-");
  };
  out.trace = fmt::format("tmpl L={}({},{}) R={}({},{})", display(best[0].index),
                          fixed3(best[0].score), best[0].online ? "online" : "normal",
                          display(best[1].index), fixed3(best[1].score),
                          best[1].online ? "online" : "normal");
  for (unsigned side = 0; side < 2; ++side) {
    const Best& b = best[side];
    // Written as a negation so that a NaN score is refused too. A refused side still shows its
    // best guess in the trace.
    if (!(b.score >= kAccept) || b.index >= assets->templates.size()) continue;
    FighterHit hit{assets->templates[b.index].roster, b.twin, b.score, b.threshold, b.online};
    (side == 0 ? out.left : out.right) = std::move(hit);
  }
  // Both sides must have their best score in the online pass; one normal and one online gives
  // false.
  out.online = best[0].online && best[1].online;
  out.leftInk = best[0].ink;
  out.rightInk = best[1].ink;
  return out;
}

// The box is fixed and only x depends on the side, spanning 0.06 to 0.18 on the left and 0.8 to
// 0.92 on the right.
Json fighter_hit_to_ocr_line(const FighterHit& hit, unsigned side) {
  Json line = Json::object();
  line["text"] = hit.name;
  line["x"] = side == 0 ? 0.06 : 0.8;
  line["y"] = 0.75;
  line["w"] = 0.12;
  line["h"] = 0.05;
  line["confidence"] = static_cast<double>(hit.score);
  return line;
}

}  // namespace toravel
