// Placement counts: the ink and halo bits a template's placements cover on a packed strip,
// word by word or pixel by pixel, and the bound that proves no sweep can pass the gate.
#include <algorithm>
#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "common/cpu_features.h"
#include "tmpl_match/strip_internal.h"

namespace toravel::strip_detail {
namespace {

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
  if (consecutive && n == 9 && cpu::has_avx512_popcnt()) {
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

}  // namespace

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

bool no_sweep_can_pass(const NameAssets& assets, const PaddedStrip& lowest, unsigned side) {
  if (lowest.ink < 300) return true;  // every sweep threshold is skipped for want of ink
  for (const GlyphTemplate& t : assets.templates)
    if (coverage_may_reach_gate(lowest, t, side)) return false;
  return true;
}

}  // namespace toravel::strip_detail
