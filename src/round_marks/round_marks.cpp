/*
 * Reads two rows of up to 16 marks by comparing the brightness of each slot with a ring around it.
 * All positions scale with the frame width as if the picture were 16:9, whatever its real height.
 * round_marks_read first checks that the surroundings are even, then classifies the slots from
 * left to right and gives up on contradictory patterns, and last looks for strong red or blue in a
 * separate box. round_marks_rows works out from the size alone which rows that needs, so its
 * margins must follow any change to the sampling.
 */
#include "round_marks/round_marks.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/numeric.h"

namespace toravel {
namespace {

// Nearest integer, halves away from zero; NaN gives 0 and values beyond i32 saturate.
std::int64_t round_saturating(float v) {
  // NaN fails both comparisons below, and converting it to an integer would be undefined.
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0f) return std::numeric_limits<std::int32_t>::max();
  if (v <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int64_t>(std::round(v));
}

std::uint32_t median16(std::array<std::uint32_t, 16> v) {
  std::sort(v.begin(), v.end());
  // The upper of the two middle values; the array is taken by value, so sorting leaves the
  // caller's samples alone.
  return v[8];
}

struct Geometry {
  float hh, s, r, upper, lower;
};

// For W = 1920, hh is 1080, s is 1, r is 10, and the rows lie at about y = 774.8 and 810.8.
Geometry geometry_of(std::uint32_t W) {
  Geometry g;
  g.hh = (9.0f * static_cast<float>(W)) * 0.0625f;
  g.s = g.hh / 1080.0f;
  g.r = g.s * 10.0f;
  g.upper = 0.71741f * g.hh;
  g.lower = 0.75074f * g.hh;
  return g;
}

// At W = 1920, slot 0 is centred near x = 1516.2 and each next slot is 18.6 pixels further right.
float slot_x(int i, std::uint32_t W) {
  return (static_cast<float>(i) * 0.0096875f + 0.78969f) * static_cast<float>(W);
}

bool usable(const RgbaFrame& f) {
  return f.width > 0 && f.height > 0 && rgba_frame_complete(f);
}

}  // namespace

std::uint32_t pixel_luma(const RgbaFrame& frame, float x, float y) {
  if (!usable(frame)) return 0;
  // Points outside the frame read the nearest edge pixel. The usable() check guarantees at least
  // one pixel, without which the clamp range would be reversed.
  const std::int64_t xi = std::clamp<std::int64_t>(round_saturating(x), 0, frame.width - 1);
  const std::int64_t yi = std::clamp<std::int64_t>(round_saturating(y), 0, frame.height - 1);
  const std::uint8_t* p = frame.pixels.data() + (static_cast<std::size_t>(yi) * frame.width + xi) * 4;
  return (299u * p[0] + 587u * p[1] + 114u * p[2]) / 1000u;
}

std::array<std::uint32_t, 16> ring_samples(const RgbaFrame& frame, float x, float y, float d) {
  std::array<std::uint32_t, 16> out{};
  for (int k = 0; k < 16; ++k) {
    // Sixteen steps of 22.5 degrees, starting to the right of the centre.
    const float theta = (static_cast<float>(k) * 6.2831855f) * 0.0625f;
    out[k] = pixel_luma(frame, std::cos(theta) * d + x, std::sin(theta) * d + y);
  }
  return out;
}

std::array<std::uint32_t, 16> ring_max_samples(const RgbaFrame& frame, float x, float y, float s) {
  std::array<std::uint32_t, 16> out{};
  const float dists[4] = {4.0f * s, 5.0f * s, 6.0f * s, 6.5f * s};
  for (int k = 0; k < 16; ++k) {
    const float theta = (static_cast<float>(k) * 6.2831855f) * 0.0625f;
    const float c = std::cos(theta), sn = std::sin(theta);
    std::uint32_t best = 0;
    // Keeping the brightest of four distances in each direction catches a thin outline even if its
    // radius is slightly off.
    for (float d : dists) best = std::max(best, pixel_luma(frame, c * d + x, sn * d + y));
    out[k] = best;
  }
  return out;
}

MarkClass round_mark_classify(const RgbaFrame& frame, float r, float s, float x, float y) {
  const std::uint32_t background = median16(ring_samples(frame, x, y, r));
  std::uint32_t sum = 0;
  for (int b = -1; b <= 1; ++b)
    for (int a = -1; a <= 1; ++a)
      sum += pixel_luma(frame, x + static_cast<float>(a), y + static_cast<float>(b));
  const std::uint32_t centre = sum / 9;
  // With a background of 50, a centre of 130 or more is Lit; otherwise a halo below 62 is Empty
  // and anything else Dim. The margins are added to the background because subtracting unsigned
  // values would wrap when the centre is darker.
  if (centre >= background + 80) return MarkClass::Lit;
  const std::uint32_t halo = median16(ring_max_samples(frame, x, y, s));
  return halo < background + 12 ? MarkClass::Empty : MarkClass::Dim;
}

namespace {

RowSpan colour_box_rows(std::uint32_t W, std::uint32_t H) {
  const float hh = (9.0f * static_cast<float>(W)) * 0.0625f;
  return {saturating_u32(0.67407f * hh), std::min(H, saturating_u32(0.73148f * hh))};
}

}  // namespace

std::vector<RowSpan> round_marks_rows(std::uint32_t W, std::uint32_t H) {
  if (W < 640 || H == 0) return {};
  const Geometry g = geometry_of(W);
  // Every sample lies within the background ring's radius of a slot centre, rounded to a pixel.
  const float reach = std::max(g.r, 1.0f) + 2.0f;
  const float lo = std::max(0.0f, std::floor(g.upper - reach));
  // The end row is exclusive, hence the extra 1: a 1920 × 1080 frame gives rows 762 to 824. The
  // colour box added below overlaps them, so callers must accept overlapping spans.
  const float hi = std::min(static_cast<float>(H), std::ceil(g.lower + reach) + 1.0f);
  std::vector<RowSpan> out;
  if (hi > lo) out.push_back({static_cast<std::uint32_t>(lo), static_cast<std::uint32_t>(hi)});
  const RowSpan box = colour_box_rows(W, H);
  if (box.y1 > box.y0) out.push_back(box);
  return out;
}

bool round_marks_colour_check(const RgbaFrame& frame) {
  if (!usable(frame)) return false;
  const std::uint32_t W = frame.width, H = frame.height;
  const std::uint32_t x0 = saturating_u32(0.5f * static_cast<float>(W));
  const std::uint32_t x1 = std::min(W, saturating_u32(0.58333f * static_cast<float>(W)));
  const RowSpan box = colour_box_rows(W, H);
  const std::uint32_t y0 = box.y0, y1 = box.y1;
  if (x1 <= x0 || y1 <= y0) return false;
  int counted = 0;
  for (std::uint32_t y = y0; y < y1; ++y)
    for (std::uint32_t x = x0; x < x1; ++x) {
      const std::uint8_t* p = frame.pixels.data() + (std::size_t{y} * W + x) * 4;
      const int R = p[0], G = p[1], B = p[2];
      bool hit;
      // (200, 60, 90) counts as red and (40, 90, 180) as blue; greys and pale tints fail the
      // channel gaps.
      if (R >= G + 90 && R >= B + 60) hit = R > 120;  // strongly red
      else hit = B >= G + 30 && G >= R + 30 && B > 120;  // strongly blue
      // Forty matching pixels settle it, so the rest of the box is not scanned.
      if (hit && ++counted >= 40) return true;
    }
  return false;
}

std::optional<RoundMarksRead> round_marks_read(const RgbaFrame& frame) {
  if (!usable(frame)) return std::nullopt;
  const std::uint32_t W = frame.width, H = frame.height;
  if (W < 640) return std::nullopt;
  const Geometry g = geometry_of(W);
  // The ring around the lower row must fit in the frame: at W = 1920 a height of 800 is refused,
  // since the ring reaches about 820.8. Clamped samples would otherwise pass for background.
  if (g.r + g.lower >= static_cast<float>(H)) return std::nullopt;

  // The marks are judged against their surroundings, so those must be even around the first slots.
  std::uint32_t lo = 255, hi = 0;
  for (int i = 0; i < 4; ++i)
    for (float y : {g.upper, g.lower}) {
      const std::uint32_t m = median16(ring_samples(frame, slot_x(i, W), y, g.r));
      lo = std::min(lo, m);
      hi = std::max(hi, m);
    }
  // Medians from 40 to 50 pass, 40 to 51 do not.
  if (hi > lo + 10) return std::nullopt;

  RoundMarksRead out;
  bool open_seen = false;
  for (int i = 0; i < 16; ++i) {
    const float x = slot_x(i, W);
    const MarkClass up = round_mark_classify(frame, g.r, g.s, x, g.upper);
    const MarkClass down = round_mark_classify(frame, g.r, g.s, x, g.lower);
    // A game has one winner, so two lit marks in a slot mean this is not a readable row.
    if (up == MarkClass::Lit && down == MarkClass::Lit) return std::nullopt;
    if (up == MarkClass::Lit || down == MarkClass::Lit) {
      if (open_seen) return std::nullopt;  // a decided game cannot follow an open slot
      const bool won = up == MarkClass::Lit;
      out.games.push_back(won);
      out.trace += won ? "\xE5\x8B\x9D" : "\xE8\xB2\xA0";  // 勝 / 負
      continue;
    }
    // Two empty marks end the row. If only one is empty, the other is Dim and the slot counts as
    // open.
    if (up == MarkClass::Empty && down == MarkClass::Empty) break;
    open_seen = true;
    out.trace += "\xE7\xA9\xBA";  // 空
  }
  // Open slots alone are no result, so a returned read holds at least one game.
  if (out.games.empty()) return std::nullopt;
  out.ranked = round_marks_colour_check(frame);
  out.capped = out.games.size() == 16;  // only possible when slot 15 gave a game
  return out;
}

}  // namespace toravel
