#include "tmpl_match/resample.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace toravel {
namespace {

// Weights of each output sample over the source samples it covers, padded to a common count so
// the inner loops have a fixed length.
struct Taps {
  std::size_t count = 0;              // taps per output (padded with zero weights)
  std::vector<std::uint32_t> first;   // first source sample per output
  std::vector<float> w;               // count weights per output
  // Outputs four at a time (the horizontal pass's wide kernel): per group of four, whether
  // their taps fit one 8-pixel window per tap, the lanes' offsets into that window (pixel m,
  // channel c at lane 4m + c), and per tap the four weights, each repeated for the channels.
  std::vector<std::uint8_t> quad_fits;
  std::vector<std::int32_t> quad_lane;  // 16 per group
  std::vector<float> quad_w;            // 16 per group and tap
};

void add_quads(Taps& t, std::uint32_t dst) {
  const std::size_t groups = dst / 4;
  t.quad_fits.assign(groups, 0);
  t.quad_lane.assign(groups * 16, 0);
  t.quad_w.assign(groups * t.count * 16, 0.0f);
  for (std::size_t g = 0; g < groups; ++g) {
    const std::uint32_t b = t.first[4 * g];
    t.quad_fits[g] = t.first[4 * g + 3] >= b && t.first[4 * g + 3] - b <= 7;
    for (std::size_t m = 0; m < 4; ++m) {
      for (std::size_t c = 0; c < 4; ++c) {
        t.quad_lane[g * 16 + 4 * m + c] = static_cast<std::int32_t>((t.first[4 * g + m] - b) * 4 + c);
        for (std::size_t k = 0; k < t.count; ++k)
          t.quad_w[(g * t.count + k) * 16 + 4 * m + c] = t.w[(4 * g + m) * t.count + k];
      }
    }
  }
}

Taps triangle_taps(std::uint32_t src, std::uint32_t dst) {
  Taps t;
  const double ratio = static_cast<double>(src) / dst;
  const double support = std::max(1.0, ratio);
  t.count = static_cast<std::size_t>(std::ceil(2.0 * support)) + 1;
  t.count = std::min<std::size_t>(t.count, src);
  t.first.resize(dst);
  t.w.assign(std::size_t{dst} * t.count, 0.0f);
  std::vector<double> raw(t.count);
  for (std::uint32_t i = 0; i < dst; ++i) {
    const double centre = (i + 0.5) * ratio;
    double lo = std::max(0.0, std::floor(centre - support));
    const double hi = std::min(static_cast<double>(src), std::ceil(centre + support));
    // Keep the window inside the source while keeping its fixed length.
    if (lo + static_cast<double>(t.count) > src) lo = static_cast<double>(src - t.count);
    t.first[i] = static_cast<std::uint32_t>(lo);
    double sum = 0.0;
    for (std::size_t k = 0; k < t.count; ++k) {
      const double j = lo + static_cast<double>(k);
      double v = 0.0;
      if (j < hi) {
        const double d = std::fabs(j + 0.5 - centre) / support;
        v = d < 1.0 ? 1.0 - d : 0.0;
      }
      raw[k] = v;
      sum += v;
    }
    if (sum <= 0.0) {  // cannot happen for src >= 1; keeps every weight finite regardless
      raw.assign(t.count, 0.0);
      raw[0] = 1.0;
      sum = 1.0;
    }
    for (std::size_t k = 0; k < t.count; ++k) t.w[i * t.count + k] = static_cast<float>(raw[k] / sum);
  }
  add_quads(t, dst);
  return t;
}

// One output row of the vertical pass: per channel value, the taps' weighted sum in tap order
// (skipping zero weights), the same sums as one tap after another over the row. Eight values
// at a time are held in a register across the taps.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
__attribute__((target("avx2"))) void vertical_row_avx2(const std::uint8_t* rows, std::size_t stride,
                                                       const float* wv, std::size_t taps,
                                                       std::size_t len, float* col) {
  std::size_t c = 0;
  for (; c + 8 <= len; c += 8) {
    __m256 acc = _mm256_setzero_ps();
    for (std::size_t k = 0; k < taps; ++k) {
      if (wv[k] == 0.0f) continue;
      const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows + k * stride + c));
      const __m256 v = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(b));
      acc = _mm256_add_ps(acc, _mm256_mul_ps(_mm256_set1_ps(wv[k]), v));
    }
    _mm256_storeu_ps(col + c, acc);
  }
  for (; c < len; ++c) {
    float acc = 0.0f;
    for (std::size_t k = 0; k < taps; ++k)
      if (wv[k] != 0.0f) acc += wv[k] * static_cast<float>(rows[k * stride + c]);
    col[c] = acc;
  }
}

// The same sums sixteen values at a time, two registers a step so the taps of one don't wait
// for the other's additions. The weights are multiplied and then added, as above: no fused
// multiply-add (this library is built with -ffp-contract=off), so every sum is the same float.
// GCC 12 reports its own intrinsics' placeholder operands as uninitialised.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
__attribute__((target("avx512f"))) void vertical_row_avx512(const std::uint8_t* rows, std::size_t stride,
                                                           const float* wv, std::size_t taps,
                                                           std::size_t len, float* col) {
  std::size_t c = 0;
  for (; c + 32 <= len; c += 32) {
    __m512 a0 = _mm512_setzero_ps(), a1 = _mm512_setzero_ps();
    for (std::size_t k = 0; k < taps; ++k) {
      if (wv[k] == 0.0f) continue;
      const std::uint8_t* r = rows + k * stride + c;
      const __m512 w = _mm512_set1_ps(wv[k]);
      const __m512 v0 = _mm512_cvtepi32_ps(_mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r))));
      const __m512 v1 = _mm512_cvtepi32_ps(_mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r + 16))));
      a0 = _mm512_add_ps(a0, _mm512_mul_ps(w, v0));
      a1 = _mm512_add_ps(a1, _mm512_mul_ps(w, v1));
    }
    _mm512_storeu_ps(col + c, a0);
    _mm512_storeu_ps(col + c + 16, a1);
  }
  for (; c + 16 <= len; c += 16) {
    __m512 acc = _mm512_setzero_ps();
    for (std::size_t k = 0; k < taps; ++k) {
      if (wv[k] == 0.0f) continue;
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows + k * stride + c));
      acc = _mm512_add_ps(acc, _mm512_mul_ps(_mm512_set1_ps(wv[k]), _mm512_cvtepi32_ps(_mm512_cvtepu8_epi32(b))));
    }
    _mm512_storeu_ps(col + c, acc);
  }
  for (; c < len; ++c) {
    float acc = 0.0f;
    for (std::size_t k = 0; k < taps; ++k)
      if (wv[k] != 0.0f) acc += wv[k] * static_cast<float>(rows[k * stride + c]);
    col[c] = acc;
  }
}

#pragma GCC diagnostic pop

bool have_avx2() {
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes;
}
bool have_avx512() {
  static const bool yes = __builtin_cpu_supports("avx512f");
  return yes;
}
bool have_avx512bw() {
  static const bool yes = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
  return yes;
}
#endif

// The widest vertical kernel allowed (tests narrow it to reach every kernel on one machine).
thread_local ResampleKernel t_widest = ResampleKernel::Avx512;

void vertical_row(const std::uint8_t* rows, std::size_t stride, const float* wv, std::size_t taps,
                  std::size_t len, float* col) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  if (t_widest >= ResampleKernel::Avx512 && have_avx512())
    return vertical_row_avx512(rows, stride, wv, taps, len, col);
  if (t_widest >= ResampleKernel::Avx2 && have_avx2()) return vertical_row_avx2(rows, stride, wv, taps, len, col);
#endif
  std::size_t c = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; c + 4 <= len; c += 4) {
    __m128 acc = _mm_setzero_ps();
    for (std::size_t k = 0; k < taps; ++k) {
      if (wv[k] == 0.0f) continue;
      std::int32_t word;
      std::memcpy(&word, rows + k * stride + c, 4);
      const __m128i b = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero), zero);
      acc = _mm_add_ps(acc, _mm_mul_ps(_mm_set1_ps(wv[k]), _mm_cvtepi32_ps(b)));
    }
    _mm_storeu_ps(col + c, acc);
  }
#endif
  for (; c < len; ++c) {
    float acc = 0.0f;
    for (std::size_t k = 0; k < taps; ++k)
      if (wv[k] != 0.0f) acc += wv[k] * static_cast<float>(rows[k * stride + c]);
    col[c] = acc;
  }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Four outputs of the horizontal pass at once, for each group whose taps fit: per tap, the
// group's four source pixels picked out of one 8-pixel window of the vertical sums, times their
// weights, added in tap order; then the same rounding as one pixel at a time. `col` must be
// readable 32 floats past the last tap's pixel. Returns the first output it left to the caller.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
__attribute__((target("avx512f,avx512bw"))) std::uint32_t horizontal_quads_avx512(const Taps& hx, const float* col,
                                                                                 std::uint32_t dw, std::uint8_t* o) {
  const __m128i rgb = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  const __m512 half = _mm512_set1_ps(0.5f), top = _mm512_set1_ps(255.0f), zero = _mm512_setzero_ps();
  std::uint32_t i = 0;
  for (std::size_t g = 0; i + 4 <= dw; ++g, i += 4) {
    if (!hx.quad_fits[g]) return i;
    const __m512i lane = _mm512_loadu_si512(hx.quad_lane.data() + g * 16);
    const float* w = hx.quad_w.data() + g * hx.count * 16;
    const float* p = col + std::size_t{hx.first[i]} * 4;
    __m512 acc = _mm512_setzero_ps();
    for (std::size_t k = 0; k < hx.count; ++k, p += 4, w += 16) {
      const __m512 v = _mm512_permutex2var_ps(_mm512_loadu_ps(p), lane, _mm512_loadu_ps(p + 16));
      acc = _mm512_add_ps(acc, _mm512_mul_ps(_mm512_loadu_ps(w), v));
    }
    const __m512 x = _mm512_min_ps(_mm512_max_ps(_mm512_add_ps(acc, half), zero), top);
    const __m128i bytes = _mm512_cvtepi32_epi8(_mm512_cvttps_epi32(x));
    alignas(16) std::uint8_t packed[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(packed), _mm_shuffle_epi8(bytes, rgb));
    std::memcpy(o + 3 * std::size_t{i}, packed, 12);
  }
  return i;
}
#pragma GCC diagnostic pop
#endif

const Taps& taps_for(std::uint32_t src, std::uint32_t dst) {
  // A scan cycle resamples the same few region sizes again and again: their weights are kept.
  // Slots are replaced in turn, never the one returned last, so that one stays valid.
  struct Entry {
    std::uint32_t src = 0, dst = 0;
    Taps taps;
  };
  thread_local std::array<Entry, 8> cache;
  thread_local std::size_t next = 0, last = 0;
  for (std::size_t i = 0; i < cache.size(); ++i)
    if (cache[i].dst != 0 && cache[i].src == src && cache[i].dst == dst) {
      last = i;
      return cache[i].taps;
    }
  if (next == last) next = (next + 1) % cache.size();
  last = next;
  next = (next + 1) % cache.size();
  cache[last] = Entry{src, dst, triangle_taps(src, dst)};
  return cache[last].taps;
}

}  // namespace

void set_widest_resample_kernel(ResampleKernel k) { t_widest = k; }

void resize_region_rgb_into(const RgbaFrame& frame, std::uint32_t x0, std::uint32_t y0,
                            std::uint32_t cw, std::uint32_t ch, std::uint32_t dw, std::uint32_t dh,
                            std::vector<std::uint8_t>& out) {
  out.resize(std::size_t{dw} * dh * 3);
  auto black = [&] { std::fill(out.begin(), out.end(), std::uint8_t{0}); };
  if (!rgba_frame_complete(frame) || dw == 0 || dh == 0) return black();
  if (x0 >= frame.width || y0 >= frame.height) return black();
  cw = std::min(cw, frame.width - x0);
  ch = std::min(ch, frame.height - y0);
  if (cw == 0 || ch == 0) return black();

  const Taps& hx = taps_for(cw, dw);
  const Taps& vy = taps_for(ch, dh);
  const std::size_t stride = std::size_t{frame.width} * 4;
  const std::uint8_t* base = frame.pixels.data() + std::size_t{y0} * stride + std::size_t{x0} * 4;
  const std::size_t row_len = std::size_t{cw} * 4;

  // Vertical pass first, over whole contiguous rows (all four channels, so the loop vectorises),
  // then the horizontal pass on the few output rows; only the final values round to 8 bits.
  thread_local std::vector<float> col_buf;
  col_buf.resize(row_len + 32);  // the wide horizontal kernel reads up to 32 floats ahead
  float* col = col_buf.data();
  for (std::uint32_t j = 0; j < dh; ++j) {
    vertical_row(base + std::size_t{vy.first[j]} * stride, stride, vy.w.data() + std::size_t{j} * vy.count,
                 vy.count, row_len, col);
    std::uint8_t* o = out.data() + std::size_t{j} * dw * 3;
    std::uint32_t from = 0;
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    if (t_widest >= ResampleKernel::Avx512 && have_avx512bw()) from = horizontal_quads_avx512(hx, col, dw, o);
#endif
    for (std::uint32_t i = from; i < dw; ++i) {
      const float* wh = hx.w.data() + std::size_t{i} * hx.count;
      const float* p = col + std::size_t{hx.first[i]} * 4;
#if defined(__SSE2__)
      // One RGBA pixel per vector: the same per-channel sums, in the same order, then the same
      // rounding (x + 0.5 clamped to [0, 255] and cut to an integer) four channels at once.
      __m128 acc = _mm_setzero_ps();
      for (std::size_t k = 0; k < hx.count; ++k, p += 4)
        acc = _mm_add_ps(acc, _mm_mul_ps(_mm_set1_ps(wh[k]), _mm_loadu_ps(p)));
      const __m128 x = _mm_min_ps(_mm_max_ps(_mm_add_ps(acc, _mm_set1_ps(0.5f)), _mm_setzero_ps()),
                                  _mm_set1_ps(255.0f));
      const __m128i q = _mm_cvttps_epi32(x);
      const int packed = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(q, q), q));
      std::memcpy(o + 3 * i, &packed, 3);
    }
#else
      float v[4] = {0.0f, 0.0f, 0.0f, 0.0f};
      for (std::size_t k = 0; k < hx.count; ++k, p += 4)
        for (int c = 0; c < 4; ++c) v[c] += wh[k] * p[c];
      for (int c = 0; c < 3; ++c) {
        const float x = v[c] + 0.5f;
        o[3 * i + c] = static_cast<std::uint8_t>(x <= 0.0f ? 0.0f : (x >= 255.0f ? 255.0f : x));
      }
    }
#endif
  }
}

std::vector<std::uint8_t> resize_region_rgb(const RgbaFrame& frame, std::uint32_t x0,
                                            std::uint32_t y0, std::uint32_t cw, std::uint32_t ch,
                                            std::uint32_t dw, std::uint32_t dh) {
  std::vector<std::uint8_t> out;
  resize_region_rgb_into(frame, x0, y0, cw, ch, dw, dh, out);
  return out;
}

}  // namespace toravel
