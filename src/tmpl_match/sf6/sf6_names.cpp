/*
 * Reads the two fighter names of a frame by matching glyph templates against its left and right
 * halves, then sorts each side's badge by colour. For a side, the name strip is resampled to the
 * assets' strip size and turned once into luminance and spread values; each luminance step then
 * gives a mask and the mask a score per template, until a step's score passes. The badge is read
 * only after a name has passed. Nothing is kept between calls: a failure shows as an empty
 * optional, with the reason or the best near miss in the trace.
 */
#include "tmpl_match/sf6/sf6_names.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>

#include "common/numeric.h"
#include "tmpl_match/resample.h"
#include "tmpl_match/score_order.h"

namespace toravel {
namespace {

// The largest finite float, equal to the header's default distances, so it stands for "no
// reference compared"; negated, it lets the first accepted rival win.
constexpr float kFarDistance = 3.4028235e38f;

std::string fixed3(float v) { return fmt::format("{:.3f}", static_cast<double>(v)); }

// The shortest decimal text that reads back as the same float, such as 180 instead of 180.000; 32
// bytes hold any float in this form.
std::string shortest(float v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::vector<std::uint64_t> pack_rows(const std::vector<std::uint8_t>& mask, std::uint64_t w,
                                     std::uint64_t h) {
  // Rounded up to whole words, so each row starts on a word: 130 columns take 3 words, and column
  // 70 is bit 6 of word 1.
  const std::uint64_t wpr = (w + 63) / 64;
  std::vector<std::uint64_t> out(wpr * h + 1, 0);  // one spare word so reads past a row end stay in bounds
  for (std::uint64_t y = 0; y < h; ++y)
    for (std::uint64_t x = 0; x < w; ++x)
      if (mask[y * w + x]) out[y * wpr + x / 64] |= std::uint64_t{1} << (x % 64);
  return out;
}

// 64 strip columns starting at column `col` of a packed row, as one word.
inline std::uint64_t bits_at(const std::uint64_t* row, std::uint64_t words, std::uint64_t col) {
  const std::uint64_t w = col / 64, off = col % 64;
  // Rows lie back to back, so a column past the end must read as blank here, or it would pick up
  // the next row's pixels.
  if (w >= words) return 0;
  std::uint64_t v = row[w] >> off;
  // A shift by 64 is undefined, so an aligned column uses its word alone. Column 70 takes the
  // upper 58 bits of word 1 and fills the top 6 from word 2.
  if (off != 0 && w + 1 < words) v |= row[w + 1] << (64 - off);
  return v;
}

// The whole-width window score of one template, on the packed strip: the same counts as the
// byte form of sf6_window_score, taken 64 columns at a time.
float packed_full_score(const std::vector<std::uint64_t>& strip, std::uint64_t S, std::uint64_t h,
                        const Sf6GlyphTemplate& t, std::int64_t anchor) {
  const float inks = t.fullInk, halos = t.fullHalo;
  const std::uint64_t spr = (S + 63) / 64;
  float best = -1.0f;
  for (std::int64_t shift = -4; shift <= 4; ++shift) {
    const std::int64_t x = anchor + shift;
    // A placement that would hang over either edge is skipped, not clipped; if none of the nine
    // fits, the score stays -1.
    if (x < 0 || static_cast<std::uint64_t>(x) + t.w > S) continue;
    std::uint64_t hits = 0, hh = 0;
    for (std::uint64_t y = 0; y < h; ++y) {
      const std::uint64_t* row = strip.data() + y * spr;
      const std::uint64_t* ink = t.inkRows.data() + y * t.wordsPerRow;
      const std::uint64_t* halo = t.haloRows.data() + y * t.wordsPerRow;
      for (std::uint32_t j = 0; j < t.wordsPerRow; ++j) {
        const std::uint64_t s = bits_at(row, spr, static_cast<std::uint64_t>(x) + 64u * j);
        hits += static_cast<std::uint64_t>(std::popcount(s & ink[j]));
        // A cell marked as both ink and halo counts as ink alone, as in the byte form; otherwise
        // one pixel would both raise and lower the score.
        hh += static_cast<std::uint64_t>(std::popcount(s & halo[j] & ~ink[j]));
      }
    }
    const float v = static_cast<float>(hits) / inks - static_cast<float>(hh) / halos;
    if (v > best) best = v;
  }
  return best;
}

// The column where the template's left edge belongs before shifting. Right-side names are aligned
// by their right edge: with rEnd 500 and a width of 120 the anchor is 380.
std::int64_t anchor_for(const Sf6Assets& a, const Sf6GlyphTemplate& t, unsigned side) {
  return side == 0 ? static_cast<std::int64_t>(a.strip.xStart)
                   : static_cast<std::int64_t>(a.strip.rEnd) - static_cast<std::int64_t>(t.w);
}

// Keeps pixels that are bright and nearly colourless. Both tests are strict, so a luminance equal
// to t or a spread equal to sat_max leaves the pixel out.
std::vector<std::uint8_t> text_mask(const std::vector<Sf6PixelFeature>& f, float t,
                                    std::int32_t sat_max) {
  std::vector<std::uint8_t> m(f.size());
  for (std::size_t i = 0; i < f.size(); ++i) m[i] = f[i].lum > t && f[i].spread < sat_max;
  return m;
}

}  // namespace

namespace {

// The one luminance and spread rule of a pixel, whole-frame or resampled.
Sf6PixelFeature pixel_feature(const std::uint8_t* p) {
  // For (200, 100, 50) the luminance is 59.8 + 58.7 + 5.7 = 124.2 and the spread 200 - 50 = 150.
  const int r = p[0], g = p[1], b = p[2];
  return {(0.299f * static_cast<float>(r) + 0.587f * static_cast<float>(g)) + 0.114f * static_cast<float>(b),
          std::max({r, g, b}) - std::min({r, g, b})};
}

}  // namespace

std::vector<Sf6PixelFeature> sf6_pixel_features(std::span<const std::uint8_t> pixels) {
  // Bytes left over after the last whole group of four are ignored.
  std::vector<Sf6PixelFeature> out(pixels.size() / 4);
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = pixel_feature(&pixels[4 * i]);
  return out;
}

// Scores template columns c0 to c1 - 1 at up to nine shifts around the anchor and returns the
// best: the share of ink cells the mask covers less the share of halo cells it covers. With 150 of
// 200 ink cells and 10 of 100 halo cells set, that is 0.75 - 0.10 = 0.65.
float sf6_window_score(const std::vector<std::uint8_t>& mask, std::uint64_t S, std::uint64_t h,
                       const Sf6GlyphTemplate& t, std::int64_t anchor, std::int64_t c0,
                       std::int64_t c1) {
  const std::int64_t w = static_cast<std::int64_t>(t.w);
  if (mask.size() < S * h || t.ink.size() < t.w * h) return -1.0f;
  c0 = std::max<std::int64_t>(c0, 0);
  c1 = std::min(c1, w);
  // The denominators are counted over the chosen columns only, so a narrow range is judged on its
  // own cells and not on the whole glyph.
  std::uint64_t ni = 0, nh = 0;
  for (std::uint64_t y = 0; y < h; ++y)
    for (std::int64_t c = c0; c < c1; ++c) {
      const std::size_t i = y * t.w + static_cast<std::uint64_t>(c);
      ni += t.ink[i] == 1;
      nh += t.ink[i] == 0 && t.halo[i] == 1;
    }
  // At least 1, to avoid dividing by zero; a range with no ink and no halo then scores 0 wherever
  // the template fits.
  const float inks = static_cast<float>(std::max<std::uint64_t>(ni, 1));
  const float halos = static_cast<float>(std::max<std::uint64_t>(nh, 1));
  float best = -1.0f;
  for (std::int64_t shift = -4; shift <= 4; ++shift) {
    const std::int64_t x = anchor + shift;
    // The whole template must fit in the strip, even when only some of its columns are scored.
    if (x < 0 || static_cast<std::uint64_t>(x) + t.w > S) continue;
    std::uint64_t hits = 0, hh = 0;
    for (std::uint64_t y = 0; y < h; ++y)
      for (std::int64_t c = c0; c < c1; ++c) {
        if (!mask[y * S + static_cast<std::uint64_t>(x + c)]) continue;
        const std::size_t i = y * t.w + static_cast<std::uint64_t>(c);
        if (t.ink[i] == 1) ++hits;
        else if (t.halo[i] == 1) ++hh;
      }
    const float v = static_cast<float>(hits) / inks - static_cast<float>(hh) / halos;
    if (v > best) best = v;
  }
  return best;
}

// Returns one score per template in the order of a.templates, so an index into the result is also
// a template index. A mask too small for the strip leaves every score at -1.
std::vector<float> sf6_score_templates(const Sf6Assets& a, const std::vector<std::uint8_t>& mask,
                                       unsigned side) {
  std::vector<float> scores(a.templates.size(), -1.0f);
  const std::uint64_t S = a.strip.w, h = a.strip.h;
  if (mask.size() < S * h) return scores;
  // The mask is packed once and shared by all templates, which makes the 64-column form worth its
  // setup.
  const std::vector<std::uint64_t> packed = pack_rows(mask, S, h);
  for (std::size_t i = 0; i < a.templates.size(); ++i) {
    const Sf6GlyphTemplate& t = a.templates[i];
    const std::int64_t anchor = anchor_for(a, t, side);
    // A template without packed rows goes through the byte form, which works from ink and halo
    // cells instead.
    scores[i] = t.inkRows.empty() && t.w > 0
                    ? sf6_window_score(mask, S, h, t, anchor, 0, static_cast<std::int64_t>(t.w))
                    : packed_full_score(packed, S, h, t, anchor);
  }
  return scores;
}

namespace {

// A side's badge box in frame pixels, as sf6_classify_badge reads it.
struct BadgeBox {
  std::uint32_t left, right, top, bottom;
  bool empty() const { return right <= left || bottom <= top; }
};
// Scales the box from 1920 × 1080 reference pixels to the frame after pulling each edge in by the
// inset: a left edge of 100 with inset 4 becomes 104 × 3840 / 1920 = 208 in a frame 3840 wide.
// Right and bottom are capped at the frame, so a box lying outside it comes out empty.
BadgeBox badge_box(std::uint32_t W, std::uint32_t H, unsigned side, const Badges& b) {
  const float* box = side == 0 ? b.boxL : b.boxR;
  const float fw = static_cast<float>(W), fh = static_cast<float>(H);
  return {saturating_u32((box[0] + b.inset) * fw / 1920.0f), std::min(W, saturating_u32((box[2] - b.inset) * fw / 1920.0f)),
          saturating_u32((box[1] + b.inset) * fh / 1080.0f), std::min(H, saturating_u32((box[3] - b.inset) * fh / 1080.0f))};
}

}  // namespace

// Averages the badge box into a grid of g × g colours and takes the nearest reference of the same
// side. An incomplete frame or an empty box gives the default reading, Unclassified at the far
// distance.
BadgeReading sf6_classify_badge(const RgbaFrame& frame, unsigned side, const Badges& b) {
  BadgeReading out;
  if (!rgba_frame_complete(frame)) return out;
  const std::uint32_t W = frame.width, H = frame.height;
  const BadgeBox box = badge_box(W, H, side, b);
  if (box.empty()) return out;
  const std::uint32_t left = box.left, right = box.right, top = box.top, bottom = box.bottom;
  const std::uint64_t bw = right - left, bh = bottom - top, g = b.grid;
  std::vector<float> v;
  v.reserve(g * g * 3);
  for (std::uint64_t gy = 0; gy < g; ++gy) {
    const std::uint64_t ya = gy * bh / g;
    // Integer bounds make the cells tile the box: 10 rows in 4 cells give 0-2, 2-5, 5-7 and 7-10,
    // ends excluded. A box with fewer rows than cells still gives each cell one row, so
    // neighbouring cells then share rows.
    const std::uint64_t yb = std::min(bh, std::max(ya + 1, (gy + 1) * bh / g));
    for (std::uint64_t gx = 0; gx < g; ++gx) {
      const std::uint64_t xa = gx * bw / g;
      const std::uint64_t xb = std::min(bw, std::max(xa + 1, (gx + 1) * bw / g));
      double sr = 0, sg = 0, sb = 0;
      std::uint64_t n = 0;
      for (std::uint64_t y = ya; y < yb; ++y)
        for (std::uint64_t x = xa; x < xb; ++x) {
          const std::uint8_t* p = frame.pixels.data() + ((top + y) * std::uint64_t{W} + left + x) * 4;
          sr += p[0];
          sg += p[1];
          sb += p[2];
          ++n;
        }
      const double cnt = static_cast<double>(std::max<std::uint64_t>(n, 1));
      // Values go in as red, green, blue per cell, row by row; the references are compared by
      // position and must use the same order.
      v.push_back(static_cast<float>(sr / cnt));
      v.push_back(static_cast<float>(sg / cnt));
      v.push_back(static_cast<float>(sb / cnt));
    }
  }
  const char* want = side == 0 ? "L" : "R";
  const BadgeRef* best = nullptr;
  float best_d = kFarDistance;
  for (const BadgeRef& ref : b.refs) {
    // A reference made for another grid size has a different length and cannot be compared, so it
    // is passed over.
    if (ref.side != want || ref.rgb.size() != v.size()) continue;
    float sum = 0.0f;
    for (std::size_t i = 0; i < v.size(); ++i) sum += std::fabs(v[i] - ref.rgb[i]);
    // The mean absolute difference per channel value, in units of 0 to 255, so maxDist does not
    // depend on the grid size.
    const float d = sum / static_cast<float>(v.size());
    if (d < best_d) {
      best_d = d;
      best = &ref;
    }
  }
  // Reported even when it is too large to classify, so a caller can see how near the badge came.
  out.distance = best_d;
  if (best && best_d <= b.maxDist) {
    if (best->kind == "C") out.control = ControlType::Classic;
    else if (best->kind == "M") out.control = ControlType::Modern;
  }
  return out;
}

namespace {

// The strip rows of a frame H rows high: [y, y + height).
RowSpan strip_rows(std::uint32_t H, const Sf6Assets& a) {
  const std::uint32_t yA = saturating_u32(a.strip.yTop * static_cast<float>(H));
  const std::uint32_t yB = std::min(H, saturating_u32(a.strip.yBottom * static_cast<float>(H)));
  // Keeps at least one row inside any frame that has rows. With H = 100 and yTop = 1.2 the start
  // is pulled back from 120 to 99 and the span is row 99 alone; with H = 0 it is empty.
  const std::uint32_t y = H == 0 ? 0 : std::min(yA, H - 1);
  const std::uint32_t d = yB >= yA ? yB - yA : 0;
  const std::uint32_t height = std::min(H - y, std::max<std::uint32_t>(d, 1));
  return {y, y + height};
}

}  // namespace

// Uses the same helpers as the reads themselves, so the spans follow any change to the geometry.
// Both name strips share their rows and need one span; the spans are not sorted and may overlap.
std::vector<RowSpan> sf6_names_rows(std::uint32_t w, std::uint32_t h, const Sf6Assets& a) {
  std::vector<RowSpan> out{strip_rows(h, a)};
  for (unsigned side = 0; side < 2; ++side) {
    const BadgeBox b = badge_box(w, h, side, a.badges);
    if (!b.empty()) out.push_back({b.top, b.bottom});
  }
  return out;
}

std::vector<Sf6PixelFeature> sf6_strip_features(const RgbaFrame& frame, unsigned side,
                                                const Sf6Assets& a) {
  const bool whole = rgba_frame_complete(frame);
  // An incomplete frame is treated as 0 × 0, so the region below is empty and no pixel of the
  // frame is asked for.
  const std::uint32_t W = whole ? frame.width : 0, H = whole ? frame.height : 0;
  const std::uint32_t x = side == 1 ? W / 2 : 0;
  const RowSpan rows = strip_rows(H, a);
  const std::uint32_t y = rows.y0, height = rows.y1 - rows.y0;
  // Both halves are W / 2 wide, so in a frame of odd width the last column is not read. A frame
  // one pixel wide gives that pixel to both sides.
  const std::uint32_t width = std::min(W - x, std::max<std::uint32_t>(W / 2, 1));
  const std::uint32_t SW = static_cast<std::uint32_t>(a.strip.w), SH = static_cast<std::uint32_t>(a.strip.h);
  const std::vector<std::uint8_t> rgb = resize_region_rgb(frame, x, y, width, height, SW, SH);
  std::vector<Sf6PixelFeature> features(std::size_t{SW} * SH);
  for (std::size_t i = 0; i < features.size(); ++i) features[i] = pixel_feature(&rgb[3 * i]);
  return features;
}

std::vector<std::uint8_t> sf6_text_mask(const std::vector<Sf6PixelFeature>& features, float t,
                                        std::int32_t sat_max) {
  return text_mask(features, t, sat_max);
}

// Tries the luminance steps in their listed order and stops at the first that passes; if none
// does, the best step is kept for the trace alone.
std::pair<std::optional<Sf6FighterHit>, std::string> sf6_read_side(const RgbaFrame& frame,
                                                                   unsigned side,
                                                                   const Sf6Assets& a) {
  const std::vector<Sf6PixelFeature> features = sf6_strip_features(frame, side, a);

  struct Step {
    std::uint32_t chosen = 0;
    float score = -1.0f, runner = -1.0f, t = 0.0f;
  } kept;
  bool have = false;
  for (float t : a.lumSteps) {
    const std::vector<std::uint8_t> mask = text_mask(features, t, a.satMax);
    const std::vector<float> s = sf6_score_templates(a, mask, side);
    // Without templates there is nothing to index below, and the result is the "-" trace.
    if (s.empty()) break;
    const std::uint32_t m = best_score_index(s);
    // A wider name that begins (left) or ends (right) like the best one: its own columns decide.
    std::uint32_t chosen = m;
    float accepted_full = -kFarDistance;
    const auto& rivals = side == 0 ? a.templates[m].prefixL : a.templates[m].suffixR;
    for (std::uint32_t r : rivals) {
      if (r >= s.size()) continue;
      // A rival needs a good score of its own and one close to the best: with a best of 0.90 and a
      // longGap of 0.10 it must reach 0.80 as well as longMin.
      if (!(s[r] >= a.longMin) || s[r] < s[m] - a.longGap) continue;
      const Sf6GlyphTemplate& rt = a.templates[r];
      const std::int64_t wm = static_cast<std::int64_t>(a.templates[m].w);
      const std::int64_t wr = static_cast<std::int64_t>(rt.w);
      // Only the columns the rival has beyond the shorter name are scored. With widths 100 and 160
      // these are columns 100 to 159 on the left, where the names share their beginning, and 0 to
      // 59 on the right, where they share their end.
      const float own =
          side == 0
              ? sf6_window_score(mask, a.strip.w, a.strip.h, rt,
                                 static_cast<std::int64_t>(a.strip.xStart), wm, wr)
              : sf6_window_score(mask, a.strip.w, a.strip.h, rt,
                                 static_cast<std::int64_t>(a.strip.rEnd) - wr, 0, wr - wm);
      // Among rivals whose extra columns hold up, the highest full score wins, not the highest
      // score of the extra columns.
      if (own >= a.exclMin && s[r] > accepted_full) {
        accepted_full = s[r];
        chosen = r;
      }
    }
    // Best of all templates but the chosen one. After a switch to a wider name this can be higher
    // than the chosen score, because the shorter name is still in the running.
    float runner = -1.0f;
    for (std::uint32_t i = 0; i < s.size(); ++i)
      if (i != chosen && s[i] > runner) runner = s[i];
    const Step step{chosen, s[chosen], runner, t};
    if (s[chosen] >= a.pass) {
      kept = step;
      have = true;
      break;
    }
    // Strictly greater, so of two failing steps with equal scores the earlier one is kept.
    if (!have || step.score > kept.score) {
      kept = step;
      have = true;
    }
  }
  if (!have || kept.chosen >= a.templates.size()) return {std::nullopt, "-"};
  const Sf6GlyphTemplate& ct = a.templates[kept.chosen];
  // Reads as name:score/runner-up@step, for example NAME:0.912/0.634@180.
  std::string trace = fmt::format("{}:{}/{}@{}", ct.display, fixed3(kept.score),
                                  fixed3(kept.runner), shortest(kept.t));
  if (!(kept.score >= a.pass)) return {std::nullopt, std::move(trace)};
  const BadgeReading badge = sf6_classify_badge(frame, side, a.badges);
  Sf6FighterHit hit{ct.roster, ct.display, kept.score, kept.runner, kept.t, badge.distance,
                    badge.control};
  return {std::move(hit), std::move(trace)};
}

Sf6FighterNames sf6_read_both(const RgbaFrame& frame) { return sf6_read_both(frame, sf6_assets()); }

// Null assets give two empty sides and an explanatory trace, so callers need no check of their
// own.
Sf6FighterNames sf6_read_both(const RgbaFrame& frame, const Sf6Assets* a) {
  Sf6FighterNames out;
  if (!a) {
    out.trace = "sf6 assets load failed";
    return out;
  }
  auto [l, lt] = sf6_read_side(frame, 0, *a);
  auto [r, rt] = sf6_read_side(frame, 1, *a);
  out.left = std::move(l);
  out.right = std::move(r);
  out.trace = fmt::format("L={} R={}", lt, rt);
  return out;
}

std::optional<std::pair<Sf6FighterHit, Sf6FighterHit>> sf6_read_pair(const RgbaFrame& frame) {
  return sf6_read_pair(frame, sf6_assets());
}

// All or nothing: one unread side drops the other side's hit too, and the trace with it. Use
// sf6_read_both where a partial result matters.
std::optional<std::pair<Sf6FighterHit, Sf6FighterHit>> sf6_read_pair(const RgbaFrame& frame,
                                                                     const Sf6Assets* a) {
  Sf6FighterNames both = sf6_read_both(frame, a);
  if (!both.left || !both.right) return std::nullopt;
  return std::make_pair(std::move(*both.left), std::move(*both.right));
}

}  // namespace toravel
