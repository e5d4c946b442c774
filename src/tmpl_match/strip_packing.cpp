// Packed strips: ink masks and sweep levels packed 64 columns to a word, with the ink pixels of
// a sparse strip listed column by column.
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

// Levels above k, 64 at a time: the bits of whole strip words (from column x = 0), and their
// count. Return how many columns they did.
__attribute__((target("avx512f,avx512bw"))) std::size_t pack_row_avx512(const std::uint8_t* row,
                                                                       std::size_t n, int k,
                                                                       std::uint64_t* out) {
  // The comparison is unsigned, and bit i of each result stands for column x + i. Only whole
  // blocks of 64 are done, so the returned x is a multiple of 64 and the caller must finish the
  // columns from there; with n below 64 nothing is written.
  const __m512i kk = _mm512_set1_epi8(static_cast<char>(k));
  std::size_t x = 0;
  for (; x + 64 <= n; x += 64)
    out[x / 64] = _mm512_cmpgt_epu8_mask(_mm512_loadu_si512(row + x), kk);
  return x;
}
__attribute__((target("avx512f,avx512bw,popcnt"))) std::uint32_t count_above_avx512(
    const std::uint8_t* lv, std::size_t n, int k, std::size_t& done) {
  // The count covers whole blocks only, and done tells the caller where to resume: for 100 levels
  // it is 64, with 36 still to count.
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

// Lists the ink pixels of a packed strip with little ink (see PaddedStrip).
void list_pixels_if_sparse(PaddedStrip& p, const AssetStrip& s) {
  // A pixel is stored with x in the upper 16 bits and y in the lower 16, so both must stay below
  // 65536. A larger strip gets no list, however little ink it has.
  if (p.ink > kSparseInk || s.w > 65536 || s.h > 65536) return;
  p.sparse = true;
  p.colStart.assign(s.w + 1, 0);
  // Rows are visited from the top, so the pixels of one column come out in rising y. The step w &
  // (w - 1) drops the lowest set bit, which makes the work grow with the ink and not with the
  // width.
  const auto each_pixel = [&](auto&& f) {
    for (std::uint64_t y = 0; y < s.h; ++y)
      for (std::uint64_t j = 0; j < p.stride; ++j)
        for (std::uint64_t w = p.words[y * p.stride + j]; w != 0; w &= w - 1)
          f(64 * j + static_cast<std::uint64_t>(std::countr_zero(w)), y);
  };
  // Counting sort by column. Counts go one slot late so that the running sum leaves the first
  // entry of column x in colStart[x] and its end in colStart[x + 1]: ink counts of 2, 0 and 1 give
  // 0, 2, 2, 3, where the equal pair marks an empty column.
  each_pixel([&](std::uint64_t x, std::uint64_t) { ++p.colStart[x + 1]; });
  for (std::size_t x = 0; x < s.w; ++x) p.colStart[x + 1] += p.colStart[x];
  p.px.resize(p.colStart[s.w]);
  thread_local std::vector<std::uint32_t> next;
  // The write cursors are a copy because filling advances them, while colStart must keep the
  // column starts.
  next.assign(p.colStart.begin(), p.colStart.end() - 1);
  each_pixel([&](std::uint64_t x, std::uint64_t y) { p.px[next[x]++] = static_cast<std::uint32_t>(x << 16 | y); });
}

}  // namespace

std::vector<std::uint8_t> mask_from_levels(const std::vector<std::uint8_t>& lv, float t) {
  // Turns a threshold into the level a pixel must exceed: 160 gives 6, and a level above 6 has
  // passed at least the seven steps from 100 to 160. A threshold between two steps is truncated to
  // the lower one.
  const int k = static_cast<int>((t - 100.0f) / 10.0f);
  std::vector<std::uint8_t> m(lv.size());
  for (std::size_t i = 0; i < lv.size(); ++i) m[i] = lv[i] > k ? 1 : 0;
  return m;
}

PaddedStrip pad_pack(const std::vector<std::uint8_t>& mask, const AssetStrip& s) {
  PaddedStrip p;
  // Each row ends in two words that stay zero: 130 columns need 3 words, so the stride is 5.
  p.stride = (s.w + 63) / 64 + 2;
  p.words.assign(p.stride * s.h, 0);
  // A mask too short for the strip gives a blank one with no ink, so the loops below can't read
  // past its end.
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
      // x is a multiple of 16, so the 16 bits fit inside one word: at x = 80 they go to word 1,
      // shifted by 16.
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

// The stages share i, each resuming where the wider one stopped: 100 levels split into 64, 32 and
// 4 when all three run.
std::uint32_t count_above(const std::vector<std::uint8_t>& lv, int k) {
  std::uint32_t n = 0;
  std::size_t i = 0;
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  if (cpu::has_avx512bw()) n = count_above_avx512(lv.data(), lv.size(), k, i);
#endif
#if defined(__SSE2__)
  // This comparison is signed, which agrees with the other stages only while levels and k stay
  // below 128; sweep levels reach 16 at most.
  const __m128i kk = _mm_set1_epi8(static_cast<char>(k));
  for (; i + 16 <= lv.size(); i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lv.data() + i));
    n += static_cast<std::uint32_t>(std::popcount(static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpgt_epi8(v, kk)))));
  }
#endif
  for (; i < lv.size(); ++i) n += lv[i] > k;
  return n;
}

PaddedStrip pack_levels(const std::vector<std::uint8_t>& lv, const AssetStrip& s, float t,
                        std::optional<std::uint32_t> known_ink) {
  const int k = static_cast<int>((t - 100.0f) / 10.0f);
  PaddedStrip p;
  p.stride = (s.w + 63) / 64 + 2;
  p.words.assign(p.stride * s.h, 0);
  // A known count of zero skips the packing, as the words are already right. An absent count
  // doesn't equal zero, so the strip is then packed in full.
  if (lv.size() < s.w * s.h || known_ink == 0u) return p;
  for (std::uint64_t y = 0; y < s.h; ++y) {
    const std::uint8_t* row = lv.data() + y * s.w;
    std::uint64_t* out = p.words.data() + y * p.stride;
    std::uint64_t x = 0;
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    // Whole words are assigned, not merged, so this stage must come first in the row; the later
    // ones OR their bits into the words after it.
    if (cpu::has_avx512bw()) x = pack_row_avx512(row, s.w, k, out);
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

}  // namespace toravel::strip_detail

namespace toravel {

std::vector<std::uint64_t> pack_strip(const std::vector<std::uint8_t>& mask, const AssetStrip& s) {
  // Rows here have no spare words, so this layout can't be read with the stride of a PaddedStrip.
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

}  // namespace toravel
