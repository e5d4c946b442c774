/*
 * Measures how well the "YOU" marker and the RESULT heading match a frame of any size. Pixels
 * around the expected place are sampled on a 1920 × 1080 grid and thresholded into bit rows, and
 * the pattern is then slid over them, with matching cells counted by AND and popcount. The two row
 * functions report which frame rows that sampling touches, so their margins and rounding must stay
 * in step with the scoring functions. Samples outside the frame count as unset bits, not as
 * errors.
 */
#include "tmpl_match/sf6/sf6_markers.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "common/cpu_features.h"
#include "common/numeric.h"

namespace toravel {
namespace {

// A frame pixel for reference pixel (k, j) of the 1920 × 1080 space, sampled at its centre.
struct Sampler {
  // Held by reference, so a Sampler must not outlive its frame.
  const RgbaFrame& f;
  // When the frame is incomplete, every lookup gives -1 and no pixel is read.
  bool whole;
  float sx, sy;
  explicit Sampler(const RgbaFrame& frame)
      : f(frame),
        whole(rgba_frame_complete(frame)),
        sx(static_cast<float>(frame.width) / 1920.0f),
        sy(static_cast<float>(frame.height) / 1080.0f) {}
  // Frame column of reference column k (or -1 when it has no sample); rows likewise. Sampling is
  // separable, so a region needs one lookup per column and per row.
  std::int64_t column(std::int64_t k) const {
    if (!whole || k < 0) return -1;
    // The half moves to the middle of the reference pixel before scaling. In a 3840-wide frame sx
    // is 2, so column 10 maps to 10.5 × 2 = 21.
    const std::uint32_t x = saturating_u32((static_cast<float>(k) + 0.5f) * sx);
    return x < f.width ? static_cast<std::int64_t>(x) : -1;
  }
  std::int64_t row(std::int64_t j) const {
    if (!whole || j < 0) return -1;
    const std::uint32_t y = saturating_u32((static_cast<float>(j) + 0.5f) * sy);
    return y < f.height ? static_cast<std::int64_t>(y) : -1;
  }
};

// The weights add up to 1, so the result stays on the 0 to 255 scale of the channels and can be
// compared directly with the template limits.
inline float luminance(const std::uint8_t* p) {
  return (0.299f * static_cast<float>(p[0]) + 0.587f * static_cast<float>(p[1])) +
         0.114f * static_cast<float>(p[2]);
}

// Bit rows, 64 cells to a word, with a spare zero word at the end.
struct BitRows {
  // Cell x sits in word x / 64 at bit x % 64, so the leftmost cell is the lowest bit. A width of
  // 100 takes two words a row, and the 28 bits left over stay 0.
  std::uint64_t w = 0, h = 0, words = 0;
  std::vector<std::uint64_t> bits;
  BitRows(std::uint64_t w_, std::uint64_t h_) : w(w_), h(h_), words((w_ + 63) / 64), bits(words * h_ + 1, 0) {}
  void set(std::uint64_t x, std::uint64_t y, bool on = true) {
    // Only ever adds bits: passing false leaves a bit as it was and does not clear it.
    bits[y * words + x / 64] |= std::uint64_t{on} << (x % 64);
  }
  const std::uint64_t* row(std::uint64_t y) const { return bits.data() + y * words; }
  // Returns the 64 cells starting at `col`, with `col` itself in bit 0 and zeros past the row's
  // last word. With two words and col = 40, word 0 supplies the low 24 bits and word 1 the upper
  // 40. `y` is not checked.
  std::uint64_t at(std::uint64_t y, std::uint64_t col) const {
    const std::uint64_t wi = col / 64, off = col % 64;
    if (wi >= words) return 0;
    const std::uint64_t* r = row(y);
    std::uint64_t v = r[wi] >> off;
    // An offset of 0 is left out because shifting a 64-bit value by 64 is undefined. The word test
    // keeps the next row's bits from leaking in.
    if (off != 0 && wi + 1 < words) v |= r[wi + 1] << (64 - off);
    return v;
  }
};

// Sideways offsets of the YOU search, padded to whole groups of eight.
constexpr std::uint64_t kOffsetStride = 56;

// For the offsets 0..55 of one row of the search, the pattern's ink and halo bits the shifted
// search rows hold: shifted[r * kOffsetStride + dx] is search row r shifted by dx.
void offset_counts_plain(const std::uint64_t* shifted, const std::uint64_t* ink, const std::uint64_t* halo,
                         std::uint64_t h, std::uint64_t* hits, std::uint64_t* hh) {
  // Both result arrays are filled to the full stride. The search uses offsets 0 to 48; slots 49 to
  // 55 are padding whose columns the caller leaves at zero.
  for (std::uint64_t dx = 0; dx < kOffsetStride; ++dx) hits[dx] = hh[dx] = 0;
  for (std::uint64_t r = 0; r < h; ++r) {
    const std::uint64_t* row = shifted + r * kOffsetStride;
    for (std::uint64_t dx = 0; dx < kOffsetStride; ++dx) {
      hits[dx] += static_cast<std::uint64_t>(std::popcount(row[dx] & ink[r]));
      hh[dx] += static_cast<std::uint64_t>(std::popcount(row[dx] & halo[r]));
    }
  }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The same eight offsets at a time, where the processor has 64-bit lane bit counts.
__attribute__((target("avx512f,avx512vpopcntdq"))) void offset_counts_avx512(
    const std::uint64_t* shifted, const std::uint64_t* ink, const std::uint64_t* halo, std::uint64_t h,
    std::uint64_t* hits, std::uint64_t* hh) {
  // Each pass finishes eight offsets over all rows before it stores them. The stride must
  // therefore remain a multiple of 8, or the last load and store would run past the end.
  for (std::uint64_t g = 0; g < kOffsetStride; g += 8) {
    __m512i ai = _mm512_setzero_si512(), ah = _mm512_setzero_si512();
    for (std::uint64_t r = 0; r < h; ++r) {
      // The unaligned form is needed because the rows live in a std::vector, which does not
      // promise 64-byte alignment.
      const __m512i v = _mm512_loadu_si512(shifted + r * kOffsetStride + g);
      ai = _mm512_add_epi64(ai, _mm512_popcnt_epi64(_mm512_and_si512(v, _mm512_set1_epi64(static_cast<long long>(ink[r])))));
      ah = _mm512_add_epi64(ah, _mm512_popcnt_epi64(_mm512_and_si512(v, _mm512_set1_epi64(static_cast<long long>(halo[r])))));
    }
    _mm512_storeu_si512(hits + g, ai);
    _mm512_storeu_si512(hh + g, ah);
  }
}
#endif

void offset_counts(const std::uint64_t* shifted, const std::uint64_t* ink, const std::uint64_t* halo,
                   std::uint64_t h, std::uint64_t* hits, std::uint64_t* hh) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  // Chosen at run time, since a processor without these instructions would fault on them. Both
  // versions produce the same integer counts, so the score does not depend on the machine.
  if (cpu::has_avx512_popcnt()) return offset_counts_avx512(shifted, ink, halo, h, hits, hh);
#endif
  offset_counts_plain(shifted, ink, halo, h, hits, hh);
}

}  // namespace

// Gives the best score over 49 × 17 placements: the share of ink cells that are set, minus the
// share of halo cells that are set. With 90 of 100 ink and 10 of 50 halo cells set, that is 0.9 -
// 0.2 = 0.7. Short masks give -1, while an unreadable frame sets no bits and scores 0.
float sf6_you_score(const RgbaFrame& frame, const YouTemplate& tmpl, const YouPattern& pat) {
  const std::uint64_t w = tmpl.w, h = tmpl.h;
  if (pat.ink.size() < w * h || pat.halo.size() < w * h) return -1.0f;
  const Sampler sampler(frame);
  // Room for the pattern to move 24 columns and 8 rows either way. The offsets below run from 0,
  // so dx = 24 and dy = 8 is the expected place.
  const std::uint64_t rw = w + 48, rh = h + 16;
  BitRows marker(rw, rh);
  // Columns are looked up once here and reused for every row, as they do not depend on it.
  std::vector<std::int64_t> cols(rw);
  for (std::uint64_t c = 0; c < rw; ++c)
    cols[c] = sampler.column(std::int64_t{pat.x0} - 24 + static_cast<std::int64_t>(c));
  for (std::uint64_t r = 0; r < rh; ++r) {
    const std::int64_t y = sampler.row(std::int64_t{pat.y0} - 8 + static_cast<std::int64_t>(r));
    if (y < 0) continue;
    const std::uint8_t* line = frame.pixels.data() + static_cast<std::size_t>(y) * frame.width * 4;
    // Bits gather in a register and are stored a word at a time.
    std::uint64_t acc = 0;
    for (std::uint64_t c = 0; c < rw; ++c) {
      if (cols[c] >= 0) {
        const std::uint8_t* p = line + cols[c] * 4;
        // The gap between the strongest and weakest channel is small for white and grey and large
        // for vivid colours, so the marker must be both bright and nearly colourless.
        const int spread = std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]});
        // A single & evaluates both tests without a branch. Both comparisons are strict, so a
        // pixel exactly on a limit stays off.
        const bool on = (luminance(p) > tmpl.lumMin) & (spread < tmpl.satMax);
        acc |= static_cast<std::uint64_t>(on) << (c % 64);
      }
      // Stores at each full word and at the row's last column. With rw = 108 that is at c = 63 and
      // c = 107; without the second test the final 44 cells would be lost.
      if (c % 64 == 63 || c + 1 == rw) {
        marker.bits[r * marker.words + c / 64] = acc;
        acc = 0;
      }
    }
  }
  BitRows ink(w, h), halo(w, h);
  std::uint64_t ni = 0, nh = 0;
  for (std::uint64_t y = 0; y < h; ++y)
    for (std::uint64_t x = 0; x < w; ++x) {
      if (pat.ink[y * w + x]) {
        ink.set(x, y);
        ++ni;
      }
      if (pat.halo[y * w + x]) {
        halo.set(x, y);
        ++nh;
      }
    }
  // A blank mask divides by 1 and not by 0, which would give NaN and never compare as better.
  const float inks = static_cast<float>(std::max<std::uint64_t>(ni, 1));
  const float halos = static_cast<float>(std::max<std::uint64_t>(nh, 1));
  float best = -1.0f;
  // A pattern up to 64 wide makes a search row of at most 112 cells, so it always fits the 128-bit
  // value. Wider patterns take the general loop below, which computes the same score.
  if (ink.words == 1 && marker.words <= 2) {
    // The shipped size: a pattern row fits one word and a search row two, so each row of the
    // region is shifted once per offset as a 128-bit value; the counts are the same.
    // Each search row shifted once for every sideways offset, offsets side by side.
    std::vector<std::uint64_t> shifted(rh * kOffsetStride, 0);
    for (std::uint64_t r = 0; r < rh; ++r) {
      const std::uint64_t* m = marker.row(r);
      // The second word is read only if the row has one; otherwise m[1] would belong to the
      // following row.
      const unsigned __int128 row = static_cast<unsigned __int128>(m[0]) |
                                    (marker.words > 1 ? static_cast<unsigned __int128>(m[1]) << 64 : 0);
      // The cast keeps the 64 cells from dx onwards. At dx = 48 these are bits 48 to 111, still
      // inside the 128. Cells beyond the pattern's width are removed later by the AND with its
      // rows.
      for (std::uint64_t dx = 0; dx <= 48; ++dx)
        shifted[r * kOffsetStride + dx] = static_cast<std::uint64_t>(row >> dx);
    }
    std::vector<std::uint64_t> ink_rows(h), halo_rows(h);
    for (std::uint64_t r = 0; r < h; ++r) {
      ink_rows[r] = ink.row(r)[0];
      halo_rows[r] = halo.row(r)[0];
    }
    std::uint64_t hits[kOffsetStride], hh[kOffsetStride];
    for (std::uint64_t dy = 0; dy <= 16; ++dy) {
      // Moving the start by dy rows pairs pattern row r with search row dy + r. The last row used
      // is 16 + h - 1, exactly the end of the region.
      offset_counts(shifted.data() + dy * kOffsetStride, ink_rows.data(), halo_rows.data(), h, hits, hh);
      for (std::uint64_t dx = 0; dx <= 48; ++dx) {
        const float s = static_cast<float>(hits[dx]) / inks - static_cast<float>(hh[dx]) / halos;
        if (s > best) best = s;
      }
    }
    return best;
  }
  for (std::uint64_t dy = 0; dy <= 16; ++dy)
    for (std::uint64_t dx = 0; dx <= 48; ++dx) {
      std::uint64_t hits = 0, hh = 0;
      for (std::uint64_t r = 0; r < h; ++r)
        for (std::uint64_t j = 0; j < ink.words; ++j) {
          // Word j of the pattern row covers cells 64 × j onwards, so it is compared with the
          // search row from dx + 64 × j.
          const std::uint64_t m = marker.at(dy + r, dx + 64 * j);
          hits += static_cast<std::uint64_t>(std::popcount(m & ink.row(r)[j]));
          hh += static_cast<std::uint64_t>(std::popcount(m & halo.row(r)[j]));
        }
      const float s = static_cast<float>(hits) / inks - static_cast<float>(hh) / halos;
      if (s > best) best = s;
    }
  return best;
}

namespace {

// The frame rows of reference rows first .. first + count - 1 as Sampler::row maps them (rising
// with the reference row, so one span); the width does not move them.
std::vector<RowSpan> sampled_rows(std::uint32_t w, std::uint32_t h, std::int64_t first, std::uint64_t count) {
  // Repeats the scale and rounding of Sampler::row and must change together with it, or the
  // reported span would miss rows that scoring reads.
  const float sy = static_cast<float>(h) / 1080.0f;
  std::int64_t lo = -1, hi = -1;
  for (std::uint64_t r = 0; r < count; ++r) {
    const std::int64_t j = first + static_cast<std::int64_t>(r);
    // Rows above the frame, and below it in the test that follows, are skipped just as the sampler
    // skips them.
    if (j < 0) continue;
    const std::uint32_t y = saturating_u32((static_cast<float>(j) + 0.5f) * sy);
    if (y >= h) continue;
    if (lo < 0 || y < lo) lo = y;
    if (hi < 0 || y > hi) hi = y;
  }
  (void)w;
  if (lo < 0) return {};
  // The end is exclusive, hence the + 1. For h = 2160, first = 10 and count = 3, the sampled rows
  // are 21, 23 and 25 and the span is 21 to 26, which includes the unsampled rows between them.
  return {RowSpan{static_cast<std::uint32_t>(lo), static_cast<std::uint32_t>(hi) + 1}};
}

}  // namespace

std::vector<RowSpan> sf6_you_rows(std::uint32_t w, std::uint32_t h, const YouTemplate& t) {
  std::vector<RowSpan> out;
  for (const YouPattern* p : {&t.right, &t.left}) {
    // The 8 and 16 are the vertical margins of sf6_you_score. The spans of the two sides are
    // listed one after the other and are not merged if they overlap.
    const std::vector<RowSpan> r = sampled_rows(w, h, std::int64_t{p->y0} - 8, t.h + 16);
    out.insert(out.end(), r.begin(), r.end());
  }
  return out;
}

std::vector<RowSpan> sf6_result_rows(std::uint32_t w, std::uint32_t h, const ResultTemplate& t) {
  // The detector also refuses a negative margin, and converting one to unsigned would ask for an
  // enormous row count.
  if (t.dy < 0) return {};
  return sampled_rows(w, h, std::int64_t{t.y0} - t.dy, t.h + 2 * static_cast<std::uint64_t>(t.dy));
}

// Returns a pointer to the pixel's four bytes inside the frame's own buffer, so it is valid only
// while that buffer is. Null means the position has no sample.
const std::uint8_t* sf6_reference_pixel(const RgbaFrame& frame, std::int64_t x, std::int64_t y) {
  const Sampler sampler(frame);
  const std::int64_t c = sampler.column(x), r = sampler.row(y);
  if (c < 0 || r < 0) return nullptr;
  return frame.pixels.data() + (static_cast<std::size_t>(r) * frame.width + static_cast<std::size_t>(c)) * 4;
}

Sf6ResultDetect sf6_result_detect(const RgbaFrame& frame) {
  return sf6_result_detect(frame, result_template());
}

Sf6ResultDetect sf6_result_detect(const RgbaFrame& frame, const ResultTemplate* t) {
  // The two early results can be told apart: 0 means there is no template, and -2, below any real
  // score, means the template cannot be used.
  if (!t) return {false, 0.0f};
  if (t->dx < 0 || t->dy < 0 || t->litCells.empty() || t->darkCells.empty()) return {false, -2.0f};
  const Sampler sampler(frame);
  // The margin is added on both sides. With dx = 16 and dy = 10 the region is 32 columns wider and
  // 20 rows taller than the pattern.
  const std::uint64_t rw = t->w + 2 * static_cast<std::uint64_t>(t->dx);
  const std::uint64_t rh = t->h + 2 * static_cast<std::uint64_t>(t->dy);
  BitRows lit(rw, rh), dark(rw, rh);
  std::vector<std::int64_t> cols(rw);
  for (std::uint64_t c = 0; c < rw; ++c)
    cols[c] = sampler.column(std::int64_t{t->x0} - t->dx + static_cast<std::int64_t>(c));
  for (std::uint64_t r = 0; r < rh; ++r) {
    const std::int64_t y = sampler.row(std::int64_t{t->y0} - t->dy + static_cast<std::int64_t>(r));
    if (y < 0) continue;  // a row past the frame stays 0
    const std::uint8_t* line = frame.pixels.data() + static_cast<std::size_t>(y) * frame.width * 4;
    std::uint64_t la = 0, da = 0;
    for (std::uint64_t c = 0; c < rw; ++c) {
      if (cols[c] >= 0) {
        const std::uint8_t* p = line + cols[c] * 4;
        const float lum = luminance(p);
        // Pure black passes this test, since 0 >= 0, so it only has meaning together with the
        // brightness test below.
        const bool green =
            static_cast<float>(p[1]) >= t->greenRatio * static_cast<float>(std::max(p[0], p[2]));
        la |= static_cast<std::uint64_t>((lum > t->lumMin) & green) << (c % 64);
        // Set apart from the lit bit, so a middling pixel is neither lit nor dark and counts as a
        // miss for both cell sets.
        da |= static_cast<std::uint64_t>(lum < t->darkMax) << (c % 64);
      }
      if (c % 64 == 63 || c + 1 == rw) {
        lit.bits[r * lit.words + c / 64] = la;
        dark.bits[r * dark.words + c / 64] = da;
        la = da = 0;
      }
    }
  }
  const float nl = static_cast<float>(t->litCells.size());
  const float nd = static_cast<float>(t->darkCells.size());
  // Adds the share of lit cells found to the share of dark cells found and subtracts 1, giving -1
  // to 1. Shares of 0.8 and 0.9 score 0.7, whereas an all-black area finds every dark cell but no
  // lit one and scores only 0.
  auto score = [&](std::uint64_t u, std::uint64_t v) {
    std::uint64_t lh = 0, dh = 0;
    for (std::uint64_t r = 0; r < t->h; ++r) {
      const std::uint64_t* lrow = t->litRows.data() + r * t->wordsPerRow;
      const std::uint64_t* drow = t->darkRows.data() + r * t->wordsPerRow;
      for (std::uint64_t j = 0; j < t->wordsPerRow; ++j) {
        lh += static_cast<std::uint64_t>(std::popcount(lit.at(u + r, v + 64 * j) & lrow[j]));
        dh += static_cast<std::uint64_t>(std::popcount(dark.at(u + r, v + 64 * j) & drow[j]));
      }
    }
    return static_cast<float>(lh) / nl + static_cast<float>(dh) / nd - 1.0f;
  };
  const std::uint64_t umax = 2 * static_cast<std::uint64_t>(t->dy);
  const std::uint64_t vmax = 2 * static_cast<std::uint64_t>(t->dx);
  // Every second offset first, then the 3 × 3 neighbourhood of the best one.
  float best = -2.0f;
  // The start of -2 lies below the lowest possible score, so the first placement tried always
  // replaces it and bu, bv come from a real one.
  std::uint64_t bu = 0, bv = 0;
  // With dy = 10 and dx = 16 this pass tries 11 × 17 = 187 placements, and the refinement at most
  // 9 more, against 21 × 33 = 693 for a full search.
  for (std::uint64_t u = 0; u <= umax; u += 2)
    for (std::uint64_t v = 0; v <= vmax; v += 2) {
      const float s = score(u, v);
      if (s > best) {
        best = s;
        bu = u;
        bv = v;
      }
    }
  // The offsets are unsigned, so 0 - 1 would wrap to a huge value and leave the loop empty. The
  // upper ends are clamped to keep the pattern within the sampled region.
  const std::uint64_t u0 = bu == 0 ? 0 : bu - 1, u1 = std::min(bu + 1, umax);
  const std::uint64_t v0 = bv == 0 ? 0 : bv - 1, v1 = std::min(bv + 1, vmax);
  for (std::uint64_t u = u0; u <= u1; ++u)
    for (std::uint64_t v = v0; v <= v1; ++v) best = std::max(best, score(u, v));
  // A score equal to the limit passes. The score is returned either way, so callers can see how
  // close a failed match came.
  return {best >= t->pass, best};
}

}  // namespace toravel
