#include "tmpl_match/strip_reader.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "common/numeric.h"
#include "tmpl_match/resample.h"
#include "tmpl_match/score_order.h"

namespace toravel {
namespace {

constexpr float kAccept = 0.5f;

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

// Strip packed 64 columns to a word with two spare zero words a row, so the windows of a row's
// placements can always read the words after them.
struct PaddedStrip {
  std::uint64_t stride = 0;
  std::vector<std::uint64_t> words;
  std::uint32_t ink = 0;
  // A strip with little ink also lists its ink pixels column by column (the pixels of column x
  // are px[colStart[x]] to px[colStart[x + 1]] - 1, each x << 16 | y, rows rising), so
  // templates can be counted per pixel over the columns of their placements.
  bool sparse = false;
  std::vector<std::uint32_t> colStart;
  std::vector<std::uint32_t> px;
};

inline std::uint64_t window_at(const std::uint64_t* row, std::uint64_t col) {
  const std::uint64_t w = col >> 6, off = col & 63;
  std::uint64_t v = row[w] >> off;
  if (off != 0) v |= row[w + 1] << (64 - off);
  return v;
}

void list_pixels_if_sparse(PaddedStrip& p, const AssetStrip& s);

PaddedStrip pad_pack(const std::vector<std::uint8_t>& mask, const AssetStrip& s) {
  PaddedStrip p;
  p.stride = (s.w + 63) / 64 + 2;
  p.words.assign(p.stride * s.h, 0);
  if (mask.size() < s.w * s.h) return p;
  for (std::uint64_t y = 0; y < s.h; ++y) {
    const std::uint8_t* row = mask.data() + y * s.w;
    std::uint64_t* out = p.words.data() + y * p.stride;
    std::uint64_t x = 0;
#if defined(__SSE2__)
    for (; x + 16 <= s.w; x += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
      const std::uint64_t bits = static_cast<std::uint32_t>(
          _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(1))));
      out[x / 64] |= bits << (x % 64);
    }
#endif
    for (; x < s.w; ++x)
      if (row[x] == 1) out[x / 64] |= std::uint64_t{1} << (x % 64);
  }
  for (std::uint64_t w : p.words) p.ink += static_cast<std::uint32_t>(std::popcount(w));
  list_pixels_if_sparse(p, s);
  return p;
}

// How many of the sweep thresholds 100, 110, ..., 250 a pixel's luminance exceeds (0 for a
// pixel without the colour flag): the ink mask at threshold 100 + 10k is then level > k, the
// same comparisons as ink_mask, made once per strip instead of once per threshold.
inline std::uint8_t sweep_level(float lum, bool colour) {
  if (!colour) return 0;
  // An estimate from the value, then settled by the exact comparisons lum > 100 + 10k.
  int n = lum > 100.0f ? static_cast<int>(std::min(16.0f, (lum - 100.0f) / 10.0f + 1.0f)) : 0;
  while (n > 0 && !(lum > static_cast<float>(100 + 10 * (n - 1)))) --n;
  while (n < 16 && lum > static_cast<float>(100 + 10 * n)) ++n;
  return static_cast<std::uint8_t>(n);
}


// The one luminance and colour rule of a resampled strip pixel.
inline PixelFeature pixel_feature(const std::uint8_t* rgb) {
  const int r = rgb[0], g = rgb[1], b = rgb[2];
  return {(0.299f * static_cast<float>(r) + 0.587f * static_cast<float>(g)) + 0.114f * static_cast<float>(b),
          b >= r - 20};
}

std::vector<std::uint8_t> mask_from_levels(const std::vector<std::uint8_t>& lv, float t) {
  const int k = static_cast<int>((t - 100.0f) / 10.0f);
  std::vector<std::uint8_t> m(lv.size());
  for (std::size_t i = 0; i < lv.size(); ++i) m[i] = lv[i] > k ? 1 : 0;
  return m;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TORAVEL_HAVE_AVX512_POPCNT_KERNEL 1
// GCC 12 reports its own intrinsics' placeholder operands as maybe uninitialised.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
// The counts of eight consecutive placements at once: lane s holds the strip window at column
// base + s (variable shifts of 64 or more give 0, which joins the two word pairs), and the
// lanes' bit counts add up per placement. Used only where the processor reports these features.
template <bool Halo>
__attribute__((target("avx512f,avx512vpopcntdq"))) void counts8_avx512(
    const std::uint64_t* words, std::uint64_t stride, const GlyphTemplate& t, std::uint64_t base,
    std::uint32_t y0, std::uint32_t y1, std::uint64_t ink[9], std::uint64_t halo[9]) {
  const std::uint32_t rw = t.rowWords;
  __m512i ai = _mm512_setzero_si512(), ah = _mm512_setzero_si512();
  const __m512i lanes = _mm512_set_epi64(7, 6, 5, 4, 3, 2, 1, 0);
  for (std::uint32_t y = y0; y < y1; ++y) {
    const std::uint64_t* row = words + y * stride;
    for (std::uint32_t j = 0; j < rw; ++j) {
      const std::uint64_t col = base + 64u * j, w = col >> 6, off = col & 63;
      const __m512i q = _mm512_add_epi64(_mm512_set1_epi64(static_cast<long long>(off)), lanes);
      const __m512i w0 = _mm512_set1_epi64(static_cast<long long>(row[w]));
      const __m512i w1 = _mm512_set1_epi64(static_cast<long long>(row[w + 1]));
      const __m512i w2 = _mm512_set1_epi64(static_cast<long long>(row[w + 2]));
      const __m512i c64 = _mm512_set1_epi64(64), c128 = _mm512_set1_epi64(128);
      __m512i v = _mm512_or_si512(_mm512_srlv_epi64(w0, q), _mm512_sllv_epi64(w1, _mm512_sub_epi64(c64, q)));
      v = _mm512_or_si512(v, _mm512_srlv_epi64(w1, _mm512_sub_epi64(q, c64)));
      v = _mm512_or_si512(v, _mm512_sllv_epi64(w2, _mm512_sub_epi64(c128, q)));
      ai = _mm512_add_epi64(ai, _mm512_popcnt_epi64(_mm512_and_si512(v, _mm512_set1_epi64(static_cast<long long>(t.inkRows[std::size_t{y} * rw + j])))));
      if constexpr (Halo)
        ah = _mm512_add_epi64(ah, _mm512_popcnt_epi64(_mm512_and_si512(v, _mm512_set1_epi64(static_cast<long long>(t.haloRows[std::size_t{y} * rw + j])))));
    }
  }
  alignas(64) std::uint64_t a[8], h[8];
  _mm512_store_si512(a, ai);
  _mm512_store_si512(h, ah);
  for (int s = 0; s < 8; ++s) {
    ink[s] += a[s];
    halo[s] += h[s];
  }
}

#pragma GCC diagnostic pop

bool have_avx512_popcnt() {
  static const bool yes = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vpopcntdq");
  return yes;
}
#endif

// The ink and halo bit counts of a template's placements on one side (at most nine), over the
// strip rows y0 to y1 - 1, added to ink and halo. The placements of a side sit at consecutive
// columns, so each strip word pair is loaded once per row and shifted for all of them. Returns
// how many placements were counted. Without `Halo` the halo counts are left alone.
template <bool Halo = true>
std::size_t placement_counts_rows(const PaddedStrip& strip, const GlyphTemplate& tmpl, unsigned side,
                                  std::uint32_t y0, std::uint32_t y1, std::uint64_t ink[9],
                                  std::uint64_t halo[9]) {
  const auto& list = side == 0 ? tmpl.left : tmpl.right;
  const std::size_t n = list.size();
  if (n == 0) return 0;
  const std::uint32_t rw = tmpl.rowWords;
  const std::uint64_t base = list.front().c0;
  const bool consecutive = n <= 9 && list.back().c0 - base == n - 1;
#ifdef TORAVEL_HAVE_AVX512_POPCNT_KERNEL
  if (consecutive && n == 9 && have_avx512_popcnt()) {
    counts8_avx512<Halo>(strip.words.data(), strip.stride, tmpl, base, y0, y1, ink, halo);
    // The ninth placement word by word.
    const std::uint64_t col0 = base + 8;
    for (std::uint32_t y = y0; y < y1; ++y) {
      const std::uint64_t* row = strip.words.data() + y * strip.stride;
      for (std::uint32_t j = 0; j < rw; ++j) {
        const std::uint64_t col = col0 + 64u * j, w = col >> 6, off = col & 63;
        std::uint64_t v = row[w] >> off;
        if (off != 0) v |= row[w + 1] << (64 - off);
        ink[8] += static_cast<std::uint64_t>(std::popcount(tmpl.inkRows[std::size_t{y} * rw + j] & v));
        if constexpr (Halo)
          halo[8] += static_cast<std::uint64_t>(std::popcount(tmpl.haloRows[std::size_t{y} * rw + j] & v));
      }
    }
  } else
#endif
  if (consecutive) {
    for (std::uint32_t y = y0; y < y1; ++y) {
      const std::uint64_t* row = strip.words.data() + y * strip.stride;
      const std::uint64_t* gi = tmpl.inkRows.data() + std::size_t{y} * rw;
      const std::uint64_t* gh = tmpl.haloRows.data() + std::size_t{y} * rw;
      for (std::uint32_t j = 0; j < rw; ++j) {
        const std::uint64_t col = base + 64u * j, w = col >> 6, off = col & 63;
        const unsigned __int128 lo = static_cast<unsigned __int128>(row[w]) |
                                     static_cast<unsigned __int128>(row[w + 1]) << 64;
        const unsigned __int128 hi = static_cast<unsigned __int128>(row[w + 1]) |
                                     static_cast<unsigned __int128>(row[w + 2]) << 64;
        const std::uint64_t i = gi[j];
        [[maybe_unused]] const std::uint64_t h = gh[j];
        for (std::size_t s = 0; s < n; ++s) {
          const std::uint64_t q = off + s;
          const auto v = static_cast<std::uint64_t>((q < 64 ? lo : hi) >> (q & 63));
          ink[s] += static_cast<std::uint64_t>(std::popcount(i & v));
          if constexpr (Halo) halo[s] += static_cast<std::uint64_t>(std::popcount(h & v));
        }
      }
    }
  } else {
    for (std::size_t k = 0; k < n && k < 9; ++k) {
      const GlyphPlacement& p = list[k];
      const std::uint64_t first = p.c0 >> 6, off = p.c0 & 63;
      for (std::uint32_t y = y0; y < y1; ++y) {
        const std::uint64_t* row = strip.words.data() + y * strip.stride + first;
        for (std::uint32_t j = 0; j < rw; ++j) {
          std::uint64_t v = row[j] >> off;
          if (off != 0) v |= row[j + 1] << (64 - off);
          ink[k] += static_cast<std::uint64_t>(std::popcount(tmpl.inkRows[std::size_t{y} * rw + j] & v));
          if constexpr (Halo)
            halo[k] += static_cast<std::uint64_t>(std::popcount(tmpl.haloRows[std::size_t{y} * rw + j] & v));
        }
      }
    }
  }
  return std::min<std::size_t>(n, 9);
}

// Glyph bits g - 8 to g of one padded glyph row (a zero word before and after it), bit i holding
// column g - 8 + i; columns outside the glyph read 0. Glyph column c is bit 64 + c of the row's
// bytes, so the nine lie within the eight bytes from (56 + g) / 8. 0 <= g < 64 * rowWords + 8.
static_assert(std::endian::native == std::endian::little, "glyph rows are read as little-endian bytes");
inline std::uint32_t padded_bits9(const std::uint8_t* row, std::int64_t g) {
  const auto q = static_cast<std::uint64_t>(g + 56);
  std::uint64_t v;
  std::memcpy(&v, row + (q >> 3), 8);
  return static_cast<std::uint32_t>((v >> (q & 7)) & 0x1FF);
}

// Nine bits of padded_bits9 spread to one count per placement: byte s (0 to 7) of the word is
// placement s's bit, which is glyph column g - s, bit 8 - s of the nine; placement 8's is bit 0.
struct Spread9 {
  std::uint64_t lanes[512];
  constexpr Spread9() : lanes() {
    for (std::uint32_t m = 0; m < 512; ++m)
      for (std::uint32_t s = 0; s < 8; ++s)
        if (m >> (8 - s) & 1u) lanes[m] |= std::uint64_t{1} << (8 * s);
  }
};
inline constexpr Spread9 kSpread9{};

// placement_counts_rows on a sparse strip, pixel by pixel: an ink pixel at column x lies under
// glyph column x - c0 of each placement at c0, so the glyph bits around x - base say which of the
// consecutive placements it hits. Only for consecutive placements; returns false otherwise.
template <bool Halo = true>
bool sparse_counts(const PaddedStrip& strip, const GlyphTemplate& tmpl, unsigned side,
                   std::uint64_t ink[9], std::uint64_t halo[9], std::size_t& n_out) {
  const auto& list = side == 0 ? tmpl.left : tmpl.right;
  const std::size_t n = list.size();
  if (n == 0 || n > 9 || list.back().c0 - list.front().c0 != n - 1) return false;
  n_out = n;
  const std::uint32_t rw = tmpl.rowWords;
  const std::int64_t base = static_cast<std::int64_t>(list.front().c0);
  const std::int64_t end = base + static_cast<std::int64_t>(tmpl.w) + static_cast<std::int64_t>(n) - 1;
  // Byte lanes hold at most 255 pixels before they are added to the totals.
  std::uint64_t acc_i = 0, acc_h = 0, ink8 = 0, halo8 = 0;
  std::uint32_t in_acc = 0;
  auto flush = [&] {
    for (int s = 0; s < 8; ++s) {
      ink[s] += (acc_i >> (8 * s)) & 0xFF;
      if constexpr (Halo) halo[s] += (acc_h >> (8 * s)) & 0xFF;
    }
    acc_i = acc_h = 0;
    in_acc = 0;
  };
  const std::size_t prw = std::size_t{rw} + 2;
  const std::size_t cols = strip.colStart.size() - 1;
  const std::size_t lo = std::min<std::size_t>(static_cast<std::size_t>(base), cols);
  const std::size_t hi = std::min<std::size_t>(static_cast<std::size_t>(end), cols);
  for (std::uint32_t i = strip.colStart[lo]; i < strip.colStart[hi]; ++i) {
    const std::uint32_t y = strip.px[i] & 0xFFFF;
    if (y < tmpl.rowFirst || y >= tmpl.rowEnd) continue;
    const std::int64_t g = static_cast<std::int64_t>(strip.px[i] >> 16) - base;
    const std::uint32_t mi = padded_bits9(reinterpret_cast<const std::uint8_t*>(tmpl.inkPadded.data() + y * prw), g);
    acc_i += kSpread9.lanes[mi];
    ink8 += mi & 1u;
    if constexpr (Halo) {
      const std::uint32_t mh = padded_bits9(reinterpret_cast<const std::uint8_t*>(tmpl.haloPadded.data() + y * prw), g);
      acc_h += kSpread9.lanes[mh];
      halo8 += mh & 1u;
    }
    if (++in_acc == 255) flush();
  }
  flush();
  if (n == 9) {  // without a ninth placement what was added there is not a count
    ink[8] += ink8;
    if constexpr (Halo) halo[8] += halo8;
  }
  return true;
}

template <bool Halo = true>
std::size_t placement_counts(const PaddedStrip& strip, const GlyphTemplate& tmpl, unsigned side,
                             std::uint64_t ink[9], std::uint64_t halo[9]) {
  for (int k = 0; k < 9; ++k) ink[k] = halo[k] = 0;
  std::size_t n = 0;
  if (strip.sparse && sparse_counts<Halo>(strip, tmpl, side, ink, halo, n)) return n;
  return placement_counts_rows<Halo>(strip, tmpl, side, tmpl.rowFirst, tmpl.rowEnd, ink, halo);
}

// mask_similarity on the padded strip: the best placement's score and its coverage.
std::pair<float, float> similarity_fast(const PaddedStrip& strip, const GlyphTemplate& tmpl,
                                        unsigned side) {
  std::uint64_t ink[9], halo[9];
  std::size_t n;
  if (strip.ink == 0) {
    // A strip without ink (a black frame): every placement counts nothing.
    n = std::min<std::size_t>((side == 0 ? tmpl.left : tmpl.right).size(), 9);
    std::fill_n(ink, 9, 0);
    std::fill_n(halo, 9, 0);
  } else {
    n = placement_counts(strip, tmpl, side, ink, halo);
  }
  float score = -1.0f, coverage = 0.0f;
  for (std::size_t k = 0; k < n; ++k) {
    const float a = static_cast<float>(ink[k]) / tmpl.inkCount;
    const float b = static_cast<float>(halo[k]) / tmpl.haloCount;
    const float d = a - b;
    if (d > score) {
      score = d;
      coverage = a;
    }
  }
  return {score, coverage};
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
bool have_avx512bw();

// Levels above k, 64 at a time: the bits of whole strip words (from column x = 0), and their
// count. Return how many columns they did.
__attribute__((target("avx512f,avx512bw"))) std::size_t pack_row_avx512(const std::uint8_t* row,
                                                                       std::size_t n, int k,
                                                                       std::uint64_t* out) {
  const __m512i kk = _mm512_set1_epi8(static_cast<char>(k));
  std::size_t x = 0;
  for (; x + 64 <= n; x += 64)
    out[x / 64] = _mm512_cmpgt_epu8_mask(_mm512_loadu_si512(row + x), kk);
  return x;
}
__attribute__((target("avx512f,avx512bw,popcnt"))) std::uint32_t count_above_avx512(
    const std::uint8_t* lv, std::size_t n, int k, std::size_t& done) {
  const __m512i kk = _mm512_set1_epi8(static_cast<char>(k));
  std::uint64_t c = 0;
  std::size_t i = 0;
  for (; i + 64 <= n; i += 64)
    c += static_cast<std::uint64_t>(_mm_popcnt_u64(_mm512_cmpgt_epu8_mask(_mm512_loadu_si512(lv + i), kk)));
  done = i;
  return static_cast<std::uint32_t>(c);
}
#endif

// Strips with at most this much ink are scored pixel by pixel; denser ones word by word.
constexpr std::uint32_t kSparseInk = 400;

// The number of levels above k: the ink count of the mask at threshold 100 + 10k.
std::uint32_t count_above(const std::vector<std::uint8_t>& lv, int k) {
  std::uint32_t n = 0;
  std::size_t i = 0;
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  if (have_avx512bw()) n = count_above_avx512(lv.data(), lv.size(), k, i);
#endif
#if defined(__SSE2__)
  const __m128i kk = _mm_set1_epi8(static_cast<char>(k));
  for (; i + 16 <= lv.size(); i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lv.data() + i));
    n += static_cast<std::uint32_t>(std::popcount(static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpgt_epi8(v, kk)))));
  }
#endif
  for (; i < lv.size(); ++i) n += lv[i] > k;
  return n;
}

// Lists the ink pixels of a packed strip with little ink (see PaddedStrip).
void list_pixels_if_sparse(PaddedStrip& p, const AssetStrip& s) {
  if (p.ink > kSparseInk || s.w > 65536 || s.h > 65536) return;
  p.sparse = true;
  p.colStart.assign(s.w + 1, 0);
  const auto each_pixel = [&](auto&& f) {
    for (std::uint64_t y = 0; y < s.h; ++y)
      for (std::uint64_t j = 0; j < p.stride; ++j)
        for (std::uint64_t w = p.words[y * p.stride + j]; w != 0; w &= w - 1)
          f(64 * j + static_cast<std::uint64_t>(std::countr_zero(w)), y);
  };
  each_pixel([&](std::uint64_t x, std::uint64_t) { ++p.colStart[x + 1]; });
  for (std::size_t x = 0; x < s.w; ++x) p.colStart[x + 1] += p.colStart[x];
  p.px.resize(p.colStart[s.w]);
  thread_local std::vector<std::uint32_t> next;
  next.assign(p.colStart.begin(), p.colStart.end() - 1);
  each_pixel([&](std::uint64_t x, std::uint64_t y) { p.px[next[x]++] = static_cast<std::uint32_t>(x << 16 | y); });
}

// Packs the ink mask at sweep threshold t straight from the levels. `known_ink`, when given, is
// that mask's ink count (an empty mask then needs no pass over the levels).
PaddedStrip pack_levels(const std::vector<std::uint8_t>& lv, const AssetStrip& s, float t,
                        std::optional<std::uint32_t> known_ink = std::nullopt) {
  const int k = static_cast<int>((t - 100.0f) / 10.0f);
  PaddedStrip p;
  p.stride = (s.w + 63) / 64 + 2;
  p.words.assign(p.stride * s.h, 0);
  if (lv.size() < s.w * s.h || known_ink == 0u) return p;
  for (std::uint64_t y = 0; y < s.h; ++y) {
    const std::uint8_t* row = lv.data() + y * s.w;
    std::uint64_t* out = p.words.data() + y * p.stride;
    std::uint64_t x = 0;
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    if (have_avx512bw()) x = pack_row_avx512(row, s.w, k, out);
#endif
#if defined(__SSE2__)
    const __m128i kk = _mm_set1_epi8(static_cast<char>(k));
    for (; x + 16 <= s.w; x += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
      const std::uint64_t bits = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpgt_epi8(v, kk)));
      out[x / 64] |= bits << (x % 64);
    }
#endif
    for (; x < s.w; ++x)
      if (row[x] > k) out[x / 64] |= std::uint64_t{1} << (x % 64);
  }
  for (std::uint64_t w : p.words) p.ink += static_cast<std::uint32_t>(std::popcount(w));
  list_pixels_if_sparse(p, s);
  return p;
}

// The lowest threshold the reading's sweeps try.
constexpr float kLowestSweep = 110.0f;

// Whether some placement of the template covers at least the gate's share of its ink on the
// strip. The gate asks coverage alone, so the halo is not counted. The hits of a placement
// cannot exceed the strip's ink, nor its hits so far plus the glyph's ink cells in the rows not
// yet counted, so the counting stops once neither bound can reach the gate for any placement.
bool coverage_may_reach_gate(const PaddedStrip& strip, const GlyphTemplate& t, unsigned side) {
  const auto reaches = [&t](std::uint64_t hits) { return hits >= t.gateHits; };
  if (!reaches(strip.ink)) return false;
  std::uint64_t ink[9] = {}, halo[9] = {};
  if (strip.sparse) {
    std::size_t n = 0;
    if (sparse_counts<false>(strip, t, side, ink, halo, n)) {
      for (std::size_t k = 0; k < n; ++k)
        if (reaches(ink[k])) return true;
      return false;
    }
  }
  // inkCount is the glyph's ink cells (1 for a glyph without any), all within its rows.
  const auto cells = static_cast<std::uint64_t>(t.inkCount);
  std::uint64_t counted = 0;
  std::size_t n = 0;
  // Blocks of rows from the middle of the glyph outwards, where its ink is densest, so misses
  // mount fast; the bound holds in any order.
  constexpr std::uint32_t kBlock = 4;
  const std::uint32_t blocks = (t.rowEnd - t.rowFirst + kBlock - 1) / kBlock;
  for (std::uint32_t i = 0; i < blocks; ++i) {
    const std::uint32_t mid = blocks / 2;
    const std::uint32_t b = i % 2 == 0 ? mid + i / 2 : mid - (i + 1) / 2;
    const std::uint32_t y = t.rowFirst + b * kBlock;
    const std::uint32_t y1 = std::min(t.rowEnd, y + kBlock);
    n = placement_counts_rows<false>(strip, t, side, y, y1, ink, halo);
    if (n == 0) return false;
    for (std::size_t i = std::size_t{y} * t.rowWords; i < std::size_t{y1} * t.rowWords; ++i)
      counted += static_cast<std::uint64_t>(std::popcount(t.inkRows[i]));
    const std::uint64_t rest = cells > counted ? cells - counted : 0;
    const std::uint64_t most = *std::max_element(ink, ink + n);
    if (!reaches(most + rest)) return false;
  }
  for (std::size_t k = 0; k < n; ++k)
    if (reaches(ink[k])) return true;
  return false;
}

// Whether no sweep threshold can pass the acceptance gate. The ink mask at a higher threshold
// is a subset of the one at the lowest, so no placement covers more of any template there: when
// none reaches the gate's coverage at the lowest threshold, none does at any threshold.
// `lowest` is the strip packed at that threshold.
bool no_sweep_can_pass(const NameAssets& assets, const PaddedStrip& lowest, unsigned side) {
  if (lowest.ink < 300) return true;  // every sweep threshold is skipped for want of ink
  for (const GlyphTemplate& t : assets.templates)
    if (coverage_may_reach_gate(lowest, t, side)) return false;
  return true;
}

// The byte mask behind a packed strip, made only when a rule needs single pixels.
class LazyMask {
 public:
  explicit LazyMask(const std::vector<std::uint8_t>& bytes) : given_(&bytes) {}
  LazyMask(const std::vector<std::uint8_t>& levels, float t) : levels_(&levels), t_(t) {}
  const std::vector<std::uint8_t>& get() {
    if (given_) return *given_;
    if (!made_) made_ = mask_from_levels(*levels_, t_);
    return *made_;
  }

 private:
  const std::vector<std::uint8_t>* given_ = nullptr;
  const std::vector<std::uint8_t>* levels_ = nullptr;
  float t_ = 0.0f;
  std::optional<std::vector<std::uint8_t>> made_;
};

std::int64_t right_anchor(const AssetStrip& s, const GlyphTemplate& g) {
  return static_cast<std::int64_t>(s.rEnd) - static_cast<std::int64_t>(g.w);
}

// Whether the strip shows clearly p rather than its look-alike k, judged on the pixels where
// only one of the two glyphs has ink.
bool twin_says_p(const std::vector<std::uint8_t>& mask, const AssetStrip& strip,
                 const GlyphTemplate& p, const GlyphTemplate& k, unsigned side) {
  const std::int64_t W = static_cast<std::int64_t>(strip.w), H = static_cast<std::int64_t>(strip.h);
  const std::int64_t pa = side == 0 ? static_cast<std::int64_t>(strip.xStart) : right_anchor(strip, p);
  const std::int64_t ka = side == 0 ? static_cast<std::int64_t>(strip.xStart) : right_anchor(strip, k);
  const std::int64_t pw = static_cast<std::int64_t>(p.w), kw = static_cast<std::int64_t>(k.w);
  float pr = 0.0f, kr = 0.0f, best_ph = 0.0f;
  for (std::int64_t s = -4; s <= 4; ++s) {
    std::uint64_t P = 0, Ph = 0, Po = 0, Poh = 0, Ko = 0, Koh = 0;
    const std::int64_t lo = std::max<std::int64_t>(0, std::min(pa + s, ka + s));
    const std::int64_t hi = std::min(W, std::max(pa + s + pw, ka + s + kw));
    for (std::int64_t y = 0; y < H; ++y) {
      for (std::int64_t x = lo; x < hi; ++x) {
        const std::int64_t px = x - pa - s, kx = x - ka - s;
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
    if (Po < 20 || Ko < 20) return false;  // too few telling pixels: no decision
    const float ph = static_cast<float>(Ph) / static_cast<float>(std::max<std::uint64_t>(P, 1));
    if (s == -4 || ph > best_ph) {
      best_ph = ph;
      pr = static_cast<float>(Poh) / static_cast<float>(Po);
      kr = static_cast<float>(Koh) / static_cast<float>(Ko);
    }
  }
  return pr >= 0.5f && pr - kr >= 0.25f;
}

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

}  // namespace

AssetStrip pass_geometry(const AssetStrip& strip, const LayoutPass& pass) {
  AssetStrip g = strip;
  g.yTop = strip.yTop + pass.shift;
  g.yBottom = strip.yBottom + pass.shift;
  return g;
}

RowSpan name_strip_rows(std::uint32_t FH, const AssetStrip& geometry) {
  const float fy0 = static_cast<float>(FH) * geometry.yTop;
  const float fy1 = static_cast<float>(FH) * geometry.yBottom;
  const std::uint32_t y0 = saturating_u32(fy0);
  const std::uint32_t y1 = std::min(saturating_u32(fy1), FH);
  const std::uint32_t d = y1 >= y0 ? y1 - y0 : 0;
  const std::uint32_t top = std::min(y0, FH);
  const std::uint32_t ch = std::min(std::max<std::uint32_t>(1, d), FH - top);
  return {top, top + ch};
}

std::vector<RowSpan> fighter_names_rows(std::uint32_t FH, const NameAssets& assets) {
  std::vector<RowSpan> out;
  for (const LayoutPass& pass : kLayoutPasses) out.push_back(name_strip_rows(FH, pass_geometry(assets.strip, pass)));
  return out;
}

namespace {

// The frame region one side's strip is resampled from (before the resampler clips it).
struct StripRegion {
  std::uint32_t x0 = 0, y0 = 0, cw = 0, ch = 0;
};

StripRegion strip_region(const RgbaFrame& frame, unsigned side, const AssetStrip& geometry) {
  const bool whole = rgba_frame_complete(frame);
  const std::uint32_t FW = whole ? frame.width : 0, FH = whole ? frame.height : 0;
  const std::uint32_t x0 = side == 0 ? 0 : FW / 2;
  const std::uint32_t cw = std::min(FW - x0, FW / 2);
  const RowSpan rows = name_strip_rows(FH, geometry);
  return {x0, rows.y0, cw, rows.y1 - rows.y0};
}

// The resampled strip of one side as red, green and blue planes, in a buffer kept for the
// thread's next strip.
const std::vector<std::uint8_t>& strip_planes(const RgbaFrame& frame, unsigned side, const AssetStrip& geometry) {
  const StripRegion r = strip_region(frame, side, geometry);
  const std::uint32_t W = static_cast<std::uint32_t>(geometry.w), H = static_cast<std::uint32_t>(geometry.h);
  thread_local std::vector<std::uint8_t> planes;
  resize_region_planes_into(frame, r.x0, r.y0, r.cw, r.ch, W, H, planes);
  return planes;
}

// The luminance no pixel of a dark strip exceeds: the lowest threshold the reader's sweeps ask.
constexpr float kDarkLum = kLowestSweep;

// Whether every sweep level of the side's strip is at most 1 (no luminance above kDarkLum),
// found from the frame region alone. The resampler's weights are non-negative and sum to one, so
// no channel of a resampled pixel exceeds that channel's largest value in the region; and the
// luminance grows with each channel, so no pixel is brighter than the largest channel values
// taken together. Rows are checked in turn and the search stops at the first that settles it.
bool strip_is_dark(const RgbaFrame& frame, unsigned side, const AssetStrip& geometry) {
  StripRegion r = strip_region(frame, side, geometry);
  // The resampler's clipping: an empty region resamples to black.
  if (!rgba_frame_complete(frame) || geometry.w == 0 || geometry.h == 0) return true;
  if (r.x0 >= frame.width || r.y0 >= frame.height) return true;
  r.cw = std::min(r.cw, frame.width - r.x0);
  r.ch = std::min(r.ch, frame.height - r.y0);
  const std::size_t stride = std::size_t{frame.width} * 4, len = std::size_t{r.cw} * 4;
  std::uint8_t top[4] = {0, 0, 0, 0};
#if defined(__SSE2__)
  __m128i acc = _mm_setzero_si128();
#endif
  for (std::uint32_t y = 0; y < r.ch; ++y) {
    const std::uint8_t* row = frame.pixels.data() + (std::size_t{r.y0} + y) * stride + std::size_t{r.x0} * 4;
    std::size_t i = 0;
#if defined(__SSE2__)
    // Sixteen bytes are four whole pixels, so byte k of the register is always channel k mod 4.
    for (; i + 16 <= len; i += 16)
      acc = _mm_max_epu8(acc, _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i)));
    alignas(16) std::uint8_t lanes[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), acc);
    for (int k = 0; k < 16; ++k) top[k % 4] = std::max(top[k % 4], lanes[k]);
#endif
    for (; i < len; ++i) top[i % 4] = std::max(top[i % 4], row[i]);
    if (pixel_feature(top).lum > kDarkLum) return false;
  }
  return true;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// pixel_feature then sweep_level for eight pixels at a time, from the strip's red, green and
// blue planes: the same single-precision sums, and the level as the count of sweep thresholds
// the luminance exceeds (they rise, so that is the n the exact comparisons settle on). Returns
// how many pixels it did.
__attribute__((target("avx2"))) std::size_t levels_avx2(const std::uint8_t* r8, const std::uint8_t* g8,
                                                        const std::uint8_t* b8, std::size_t n,
                                                        std::uint8_t* out) {
  const __m256 kr = _mm256_set1_ps(0.299f), kg = _mm256_set1_ps(0.587f), kb = _mm256_set1_ps(0.114f);
  const __m256i twenty = _mm256_set1_epi32(20);
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i r = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r8 + i)));
    const __m256i g = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(g8 + i)));
    const __m256i b = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(b8 + i)));
    const __m256 lum = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(kr, _mm256_cvtepi32_ps(r)),
                                                   _mm256_mul_ps(kg, _mm256_cvtepi32_ps(g))),
                                     _mm256_mul_ps(kb, _mm256_cvtepi32_ps(b)));
    // colour: b >= r - 20, that is not (r - 20 > b)
    const __m256i colour = _mm256_andnot_si256(_mm256_cmpgt_epi32(_mm256_sub_epi32(r, twenty), b),
                                               _mm256_set1_epi32(-1));
    __m256i level = _mm256_setzero_si256();
    for (int k = 0; k < 16; ++k) {
      const __m256 t = _mm256_set1_ps(static_cast<float>(100 + 10 * k));
      level = _mm256_sub_epi32(level, _mm256_castps_si256(_mm256_cmp_ps(lum, t, _CMP_GT_OQ)));
    }
    level = _mm256_and_si256(level, colour);
    const __m128i l16 = _mm_packs_epi32(_mm256_castsi256_si128(level), _mm256_extracti128_si256(level, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(l16, l16));
  }
  return i;
}

// The same sixteen pixels at a time, the level as an estimate settled by two exact comparisons.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
__attribute__((target("avx512f,avx512bw"))) std::size_t levels_avx512(const std::uint8_t* r8, const std::uint8_t* g8,
                                                                    const std::uint8_t* b8, std::size_t n,
                                                                    std::uint8_t* out) {
  const __m512 kr = _mm512_set1_ps(0.299f), kg = _mm512_set1_ps(0.587f), kb = _mm512_set1_ps(0.114f);
  const __m512i twenty = _mm512_set1_epi32(20), one = _mm512_set1_epi32(1);
  const __m512i zero = _mm512_setzero_si512(), sixteen = _mm512_set1_epi32(16);
  const __m512 c90 = _mm512_set1_ps(90.0f), c100 = _mm512_set1_ps(100.0f), ten = _mm512_set1_ps(10.0f);
  const __m512 tenth = _mm512_set1_ps(0.1f);
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m512i r = _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r8 + i)));
    const __m512i g = _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(g8 + i)));
    const __m512i b = _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b8 + i)));
    const __m512 lum = _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(kr, _mm512_cvtepi32_ps(r)),
                                                   _mm512_mul_ps(kg, _mm512_cvtepi32_ps(g))),
                                     _mm512_mul_ps(kb, _mm512_cvtepi32_ps(b)));
    // colour: b >= r - 20
    const __mmask16 colour = _mm512_cmpge_epi32_mask(b, _mm512_sub_epi32(r, twenty));
    // The count of thresholds 100 + 10k below the luminance: an estimate from the value, off by
    // at most one next to a threshold, then settled by the exact comparisons on either side
    // (lum > 100 + 10 (n - 1) must hold and lum > 100 + 10 n must not), as sweep_level does.
    __m512i v = _mm512_add_epi32(_mm512_cvttps_epi32(_mm512_mul_ps(_mm512_sub_ps(lum, c100), tenth)), one);
    v = _mm512_min_epi32(_mm512_max_epi32(v, zero), sixteen);
    // The thresholds as floats: small whole numbers, so every product and sum here is exact.
    const __m512 below = _mm512_add_ps(c90, _mm512_mul_ps(_mm512_cvtepi32_ps(v), ten));  // 100 + 10 (n - 1)
    const __mmask16 down = _mm512_cmpgt_epi32_mask(v, zero) &
                           static_cast<__mmask16>(~_mm512_cmp_ps_mask(lum, below, _CMP_GT_OQ));
    v = _mm512_mask_sub_epi32(v, down, v, one);
    const __m512 above = _mm512_add_ps(c100, _mm512_mul_ps(_mm512_cvtepi32_ps(v), ten));  // 100 + 10 n
    const __mmask16 up = _mm512_cmplt_epi32_mask(v, sixteen) & _mm512_cmp_ps_mask(lum, above, _CMP_GT_OQ);
    v = _mm512_mask_add_epi32(v, up, v, one);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm512_cvtepi32_epi8(_mm512_maskz_mov_epi32(colour, v)));
  }
  return i;
}
#pragma GCC diagnostic pop

bool have_avx2() {
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes;
}
bool have_avx512bw() {
  static const bool yes = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
  return yes;
}
#endif

// The sweep levels of one side's strip straight from its pixels (crop_name_strip, then
// sweep_levels, without the features between).
void strip_levels(const RgbaFrame& frame, unsigned side, const AssetStrip& geometry,
                  std::vector<std::uint8_t>& levels) {
  const std::vector<std::uint8_t>& planes = strip_planes(frame, side, geometry);
  const std::size_t n = planes.size() / 3;
  const std::uint8_t *r = planes.data(), *g = r + n, *b = g + n;
  levels.resize(n);
  std::size_t i = 0;
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  if (have_avx512bw()) i = levels_avx512(r, g, b, n, levels.data());
  if (have_avx2()) i += levels_avx2(r + i, g + i, b + i, n - i, levels.data() + i);
#endif
  for (; i < n; ++i) {
    const std::uint8_t px[3] = {r[i], g[i], b[i]};
    const PixelFeature f = pixel_feature(px);
    levels[i] = sweep_level(f.lum, f.colour);
  }
}

}  // namespace

std::vector<std::uint8_t> sweep_levels(const std::vector<PixelFeature>& f) {
  std::vector<std::uint8_t> lv(f.size(), 0);
  for (std::size_t i = 0; i < f.size(); ++i) lv[i] = sweep_level(f[i].lum, f[i].colour);
  return lv;
}

std::vector<std::uint8_t> name_strip_levels(const RgbaFrame& frame, unsigned side, const AssetStrip& geometry) {
  std::vector<std::uint8_t> out;
  strip_levels(frame, side, geometry, out);
  return out;
}

std::vector<PixelFeature> crop_name_strip(const RgbaFrame& frame, unsigned side,
                                          const AssetStrip& geometry) {
  const std::vector<std::uint8_t>& planes = strip_planes(frame, side, geometry);
  const std::size_t n = planes.size() / 3;
  std::vector<PixelFeature> out(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t px[3] = {planes[i], planes[n + i], planes[2 * n + i]};
    out[i] = pixel_feature(px);
  }
  return out;
}

std::vector<std::uint8_t> ink_mask(const std::vector<PixelFeature>& features, float t) {
  std::vector<std::uint8_t> m(features.size());
  for (std::size_t i = 0; i < features.size(); ++i)
    m[i] = (features[i].lum > t && features[i].colour) ? 1 : 0;
  return m;
}

std::uint32_t ink_count(const std::vector<std::uint8_t>& mask) {
  std::uint32_t n = 0;
  for (auto v : mask) n += v == 1;
  return n;
}

std::vector<std::uint64_t> pack_strip(const std::vector<std::uint8_t>& mask, const AssetStrip& s) {
  const std::uint64_t wpr = (s.w + 63) / 64;
  std::vector<std::uint64_t> words(wpr * s.h, 0);
  if (mask.size() < s.w * s.h) return words;
  for (std::uint64_t y = 0; y < s.h; ++y) {
    const std::uint8_t* row = mask.data() + y * s.w;
    std::uint64_t* out = words.data() + y * wpr;
    for (std::uint64_t x = 0; x < s.w; ++x)
      if (row[x] == 1) out[x / 64] |= std::uint64_t{1} << (x % 64);
  }
  return words;
}

std::pair<float, float> mask_similarity(const std::vector<std::uint64_t>& packed,
                                        const AssetStrip& strip, const GlyphTemplate& tmpl,
                                        unsigned side) {
  const auto& list = side == 0 ? tmpl.left : tmpl.right;
  float score = -1.0f, coverage = 0.0f;
  const std::uint64_t spr = (strip.w + 63) / 64;
  for (const GlyphPlacement& p : list) {
    std::uint64_t ink = 0, halo = 0;
    for (std::uint64_t y = 0; y < strip.h; ++y) {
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

namespace {
float columns_score_packed(const PaddedStrip& p, const AssetStrip& strip, const GlyphTemplate& g,
                           std::int64_t anchor, std::int64_t c0, std::int64_t c1);
}  // namespace

float glyph_columns_score(const std::vector<std::uint8_t>& mask, const AssetStrip& strip,
                          const GlyphTemplate& g, std::int64_t anchor, std::int64_t c0,
                          std::int64_t c1) {
  return columns_score_packed(pad_pack(mask, strip), strip, g, anchor, c0, c1);
}

namespace {

// glyph_columns_score: the best placement's share of the glyph's ink cells that are lit, less
// the share of its halo cells (those that are not ink) that are lit, within columns c0 to c1 - 1
// of the glyph, counted word by word. The glyph's own counts are the same at every shift.
float columns_score_packed(const PaddedStrip& p, const AssetStrip& strip, const GlyphTemplate& g,
                           std::int64_t anchor, std::int64_t c0, std::int64_t c1) {
  const std::int64_t W = static_cast<std::int64_t>(strip.w);
  const std::int64_t gw = static_cast<std::int64_t>(g.w);
  c0 = std::max<std::int64_t>(c0, 0);
  c1 = std::min(c1, gw);
  const std::uint32_t rw = g.rowWords;
  // The glyph's columns c0 to c1 - 1 within its row word j.
  const auto cols = [&](std::uint32_t j) {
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
  float best = -1.0f;
  for (std::int64_t s = -4; s <= 4; ++s) {
    const std::int64_t x = anchor + s;
    if (x < 0 || x + gw > W) continue;
    std::uint64_t hits = 0, hh = 0;
    for (std::uint32_t y = g.rowFirst; y < g.rowEnd; ++y) {
      const std::uint64_t* row = p.words.data() + std::size_t{y} * p.stride;
      for (std::uint32_t j = 0; j < rw; ++j) {
        const std::uint64_t v = window_at(row, static_cast<std::uint64_t>(x) + 64u * j) & cols(j);
        const std::uint64_t ink = g.inkRows[std::size_t{y} * rw + j];
        hits += static_cast<std::uint64_t>(std::popcount(ink & v));
        hh += static_cast<std::uint64_t>(std::popcount(g.haloRows[std::size_t{y} * rw + j] & ~ink & v));
      }
    }
    const float v = static_cast<float>(hits) / static_cast<float>(std::max<std::uint64_t>(n, 1)) -
                    static_cast<float>(hh) / static_cast<float>(std::max<std::uint64_t>(m, 1));
    if (v > best) best = v;
  }
  return best;
}

ScoredTemplates score_packed(const NameAssets& assets, const PaddedStrip& packed, unsigned side) {
  ScoredTemplates r;
  r.scores.resize(assets.templates.size());
  std::vector<float> coverage(assets.templates.size());
  for (std::size_t i = 0; i < assets.templates.size(); ++i) {
    auto [s, c] = similarity_fast(packed, assets.templates[i], side);
    r.scores[i] = s;
    coverage[i] = c;
    if (i == 0 || ranks_above(s, r.score)) {
      r.index = static_cast<std::uint32_t>(i);
      r.score = s;
    }
  }
  if (assets.templates.empty()) return r;
  // A short name that ends a longer one ("KING" in "ARMOR KING"): prefer the longer name when it
  // scores well itself or its leading columns are inked.
  const GlyphTemplate& picked = assets.templates[r.index];
  if (picked.suffixOf && *picked.suffixOf < assets.templates.size()) {
    const std::uint32_t j = *picked.suffixOf;
    const GlyphTemplate& longer = assets.templates[j];
    bool take = r.scores[j] >= 0.6f;
    if (!take) {
      const std::int64_t anchor = side == 0 ? static_cast<std::int64_t>(assets.strip.xStart)
                                            : right_anchor(assets.strip, longer);
      const std::int64_t end = std::max<std::int64_t>(
          0, static_cast<std::int64_t>(longer.w) - static_cast<std::int64_t>(picked.w));
      take = columns_score_packed(packed, assets.strip, longer, anchor, 0, end) >= 0.3f;
    }
    if (take) {
      r.index = j;
      r.score = r.scores[j];
    }
  }
  r.coverage = coverage[r.index];
  return r;
}

}  // namespace

ScoredTemplates score_templates(const NameAssets& assets, const std::vector<std::uint8_t>& mask,
                                unsigned side) {
  return score_packed(assets, pad_pack(mask, assets.strip), side);
}

MarginResult match_margin(const NameAssets& assets, const std::vector<std::uint8_t>& mask,
                          unsigned side, const std::vector<float>& scores, std::uint32_t p,
                          bool twin_test) {
  MarginResult out;
  if (p >= assets.templates.size() || scores.size() < assets.templates.size()) {
    out.margin = std::numeric_limits<float>::quiet_NaN();
    return out;
  }
  const GlyphTemplate& pt = assets.templates[p];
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
    if (kt.suffixOf == p || pt.suffixOf == k) continue;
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
    out.margin = scores[p] - scores[k];
    out.runnerUp = k;
    return out;
  }
  out.margin = scores[p];
  return out;
}

namespace {

// One threshold of either sweep, scored: its acceptance gate, the margin where the gate passes
// or the diagnostic form asks, and in that form its row.
struct SweepStep {
  LazyMask mask;
  ScoredTemplates st;
  bool gate = false;
  MarginResult mr{std::numeric_limits<float>::quiet_NaN(), std::nullopt};
};

SweepStep sweep_step(const NameAssets& assets, const std::vector<std::uint8_t>& levels,
                     const PaddedStrip& packed, float t, unsigned side, bool diagnostic,
                     std::vector<SweepRow>& rows) {
  SweepStep s{LazyMask(levels, t), {}};
  s.st = score_packed(assets, packed, side);
  s.gate = s.st.score >= kAccept && s.st.coverage >= kGateCoverage;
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
  if (r0.score >= kAccept) return res;

  // The strip at the lowest sweep threshold: its ink is the low-ink count, and the proved exit
  // bounds every sweep with it.
  std::optional<PaddedStrip> lowest;
  const auto lowest_strip = [&]() -> const PaddedStrip& {
    if (!lowest) lowest = pack_levels(levels, assets.strip, kLowestSweep);
    return *lowest;
  };
  bool low_ink = false;
  if (packed0.ink <= 299) {
    // luminance above 110, colour flag set (a short list packs to an empty strip: counted as it is)
    low_ink = (whole ? lowest_strip().ink : count_above(levels, 1)) < 300;
    if (low_ink && !diagnostic) return res;
  }
  if (!diagnostic && exit == SweepExit::Proved && no_sweep_can_pass(assets, lowest_strip(), side)) return res;

  std::optional<Reading> best, main_accepted, upper, lower;
  for (float t = 160.0f; t <= 250.0f; t += 10.0f) {
    const PaddedStrip packed = pack_levels(levels, assets.strip, t);
    if (packed.ink < 300) break;
    SweepStep step = sweep_step(assets, levels, packed, t, side, diagnostic, res.rows);
    const ScoredTemplates& st = step.st;
    const bool gate = step.gate;
    const MarginResult& mr = step.mr;
    LazyMask& mask = step.mask;
    const bool accept = gate && mr.margin >= 0.15f && !low_ink;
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

  if (diagnostic || !main_accepted) {
    for (float t = diagnostic ? 100.0f : kLowestSweep; t < 160.0f; t += 10.0f) {
      const PaddedStrip packed = pack_levels(levels, assets.strip, t);
      if (packed.ink < 300) continue;
      SweepStep step = sweep_step(assets, levels, packed, t, side, diagnostic, res.rows);
      const ScoredTemplates& st = step.st;
      const bool gate = step.gate;
      const MarginResult& mr = step.mr;
      LazyMask& mask = step.mask;
      if (!(gate && mr.margin >= 0.15f && t >= 110.0f && !low_ink && !main_accepted)) continue;
      std::optional<Reading>& slot = t < 130.0f ? lower : upper;
      if (!slot || st.score > slot->score) slot = reading_of(st, t, mr.margin, packed.ink, mask.get());
    }
  }
  if (diagnostic)
    std::stable_sort(res.rows.begin(), res.rows.end(),
                     [](const SweepRow& a, const SweepRow& b) { return a.threshold < b.threshold; });

  const std::optional<Reading>& accepted = main_accepted ? main_accepted : (upper ? upper : lower);
  if (accepted) {
    const GlyphTemplate& g = assets.templates[accepted->index];
    MarginResult m0 = match_margin(assets, accepted->mask, side, accepted->scores, accepted->index, false);
    if (m0.margin < 0.15f && g.rival && *g.rival < assets.templates.size()) {
      std::string a = g.display, b = assets.templates[*g.rival].display;
      if (b < a) std::swap(a, b);
      res.twin = a + "/" + b;
    }
    res.candidate = StripCandidate{accepted->index, accepted->threshold, accepted->score,
                                   accepted->margin, accepted->coverage};
    res.mask = keep_mask ? accepted->mask : std::vector<std::uint8_t>();
    res.ink = accepted->ink;
    res.scores = accepted->scores;
    res.index = accepted->index;
    res.threshold = accepted->threshold;
    res.score = accepted->score;
    return res;
  }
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
      if (ranks_above(m.score, best[side].score))
        best[side] = {m.index, m.score, m.threshold, pass.online, m.ink, m.twin};
    }
    if (best[0].score >= kAccept && best[1].score >= kAccept) break;
  }
  auto display = [&](std::uint32_t i) -> std::string {
    return i < assets->templates.size() ? assets->templates[i].display : std::string("-");
  };
  out.trace = fmt::format("tmpl L={}({},{}) R={}({},{})", display(best[0].index),
                          fixed3(best[0].score), best[0].online ? "online" : "normal",
                          display(best[1].index), fixed3(best[1].score),
                          best[1].online ? "online" : "normal");
  for (unsigned side = 0; side < 2; ++side) {
    const Best& b = best[side];
    if (!(b.score >= kAccept) || b.index >= assets->templates.size()) continue;
    FighterHit hit{assets->templates[b.index].roster, b.twin, b.score, b.threshold, b.online};
    (side == 0 ? out.left : out.right) = std::move(hit);
  }
  out.online = best[0].online && best[1].online;
  out.leftInk = best[0].ink;
  out.rightInk = best[1].ink;
  return out;
}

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
