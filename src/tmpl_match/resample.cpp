#include "tmpl_match/resample.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "common/cpu_features.h"

namespace toravel {
namespace {

// Weights of each output sample over the source samples it covers, padded to a common count so
// the inner loops have a fixed length.
struct Taps {
  std::size_t count = 0;              // taps per output (padded with zero weights)
  std::vector<std::uint32_t> first;   // first source sample per output
  std::vector<float> w;               // count weights per output
  std::vector<float> wt;              // the same weights tap by tap: tap k of output i at k * dst + i
  // The wide horizontal kernel's groups of outputs from output 0: `group` outputs each (0 when
  // no group size from 16 down to 8 keeps every group's sources within one 32-value window;
  // groups of 16 are then gathered), and per group how many taps until every later tap of the
  // group has weight zero. `first` and `wt` are padded so a group can read 16 lanes past any
  // output.
  std::uint32_t group = 0;
  std::vector<std::uint32_t> group_taps;
};

// How many taps of outputs i0 to i1 - 1 come before the ones that weigh zero for all of them.
std::uint32_t live_taps(const Taps& t, std::uint32_t i0, std::uint32_t i1) {
  std::uint32_t n = 0;
  for (std::uint32_t i = i0; i < i1; ++i)
    for (std::size_t k = 0; k < t.count; ++k)
      if (t.w[i * t.count + k] != 0.0f) n = std::max(n, static_cast<std::uint32_t>(k + 1));
  return n;
}

void plan_groups(Taps& t, std::uint32_t dst) {
  const auto fits = [&](std::uint32_t g) {
    for (std::uint32_t i = 0; i + g <= dst; i += g) {
      const std::uint32_t taps = std::max<std::uint32_t>(live_taps(t, i, i + g), 1);
      if (t.first[i + g - 1] - t.first[i] + taps - 1 > 31) return false;
    }
    return true;
  };
  t.group = 0;
  for (std::uint32_t g = 16; g >= 8 && t.group == 0; --g)
    if (fits(g)) t.group = g;
  const std::uint32_t g = t.group != 0 ? t.group : 16;
  t.group_taps.clear();
  for (std::uint32_t i = 0; i + g <= dst; i += g) t.group_taps.push_back(live_taps(t, i, i + g));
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
  t.wt.resize(t.w.size());
  for (std::uint32_t i = 0; i < dst; ++i)
    for (std::size_t k = 0; k < t.count; ++k) t.wt[k * dst + i] = t.w[i * t.count + k];
  plan_groups(t, dst);
  t.first.resize(std::size_t{dst} + 16, t.first.empty() ? 0 : t.first.back());
  t.wt.resize(t.wt.size() + 16, 0.0f);
  return t;
}

// Every sum below is formed the one way the plain loops form it: products of a weight and a
// value, added one tap after another in tap order, starting from zero. This library is built
// with -ffp-contract=off, so no multiply-add is fused and every kernel gives the same floats.
// Values and weights are never negative, so a tap of zero weight adds +0 and changes nothing:
// the vertical pass skips those taps, the horizontal pass need not.

// The planes of the vertical pass: red, green and blue sums of one output row per source
// column, each plane `plane` floats apart (the horizontal kernels read past a row's end).
struct Planes {
  float* r;
  float* g;
  float* b;
};
// One output row's red, green and blue values.
struct Outs {
  std::uint8_t* r;
  std::uint8_t* g;
  std::uint8_t* b;
};

// One output row of the vertical pass for pixels [x, n) of the region, one pixel at a time.
void vertical_pixels(const std::uint8_t* rows, std::size_t stride, const float* wv, std::size_t taps,
                     std::size_t x, std::size_t n, Planes col) {
  for (; x < n; ++x) {
    float r = 0.0f, g = 0.0f, b = 0.0f;
    for (std::size_t k = 0; k < taps; ++k) {
      if (wv[k] == 0.0f) continue;
      const std::uint8_t* p = rows + k * stride + 4 * x;
      r += wv[k] * static_cast<float>(p[0]);
      g += wv[k] * static_cast<float>(p[1]);
      b += wv[k] * static_cast<float>(p[2]);
    }
    col.r[x] = r;
    col.g[x] = g;
    col.b[x] = b;
  }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Eight pixels at a time: the byte shuffle moves each 128-bit half's four pixels' channel c
// into four 32-bit lanes, in pixel order; alpha is never converted.
__attribute__((target("avx2"))) std::size_t vertical_avx2(const std::uint8_t* rows, std::size_t stride,
                                                         const float* wv, std::size_t taps, std::size_t n,
                                                         Planes col) {
  const __m256i pr = _mm256_setr_epi8(0, -1, -1, -1, 4, -1, -1, -1, 8, -1, -1, -1, 12, -1, -1, -1,
                                      0, -1, -1, -1, 4, -1, -1, -1, 8, -1, -1, -1, 12, -1, -1, -1);
  const __m256i pg = _mm256_setr_epi8(1, -1, -1, -1, 5, -1, -1, -1, 9, -1, -1, -1, 13, -1, -1, -1,
                                      1, -1, -1, -1, 5, -1, -1, -1, 9, -1, -1, -1, 13, -1, -1, -1);
  const __m256i pb = _mm256_setr_epi8(2, -1, -1, -1, 6, -1, -1, -1, 10, -1, -1, -1, 14, -1, -1, -1,
                                      2, -1, -1, -1, 6, -1, -1, -1, 10, -1, -1, -1, 14, -1, -1, -1);
  std::size_t x = 0;
  for (; x + 8 <= n; x += 8) {
    __m256 r = _mm256_setzero_ps(), g = _mm256_setzero_ps(), b = _mm256_setzero_ps();
    for (std::size_t k = 0; k < taps; ++k) {
      if (wv[k] == 0.0f) continue;
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows + k * stride + 4 * x));
      const __m256 w = _mm256_set1_ps(wv[k]);
      r = _mm256_add_ps(r, _mm256_mul_ps(w, _mm256_cvtepi32_ps(_mm256_shuffle_epi8(v, pr))));
      g = _mm256_add_ps(g, _mm256_mul_ps(w, _mm256_cvtepi32_ps(_mm256_shuffle_epi8(v, pg))));
      b = _mm256_add_ps(b, _mm256_mul_ps(w, _mm256_cvtepi32_ps(_mm256_shuffle_epi8(v, pb))));
    }
    _mm256_storeu_ps(col.r + x, r);
    _mm256_storeu_ps(col.g + x, g);
    _mm256_storeu_ps(col.b + x, b);
  }
  return x;
}

// The same sixteen pixels at a time.
// GCC 12 reports its own intrinsics' placeholder operands as uninitialised.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
__attribute__((target("avx512f,avx512bw"))) std::size_t vertical_avx512(const std::uint8_t* rows,
                                                                       std::size_t stride, const float* wv,
                                                                       std::size_t taps, std::size_t n,
                                                                       Planes col) {
  const __m512i pr = _mm512_broadcast_i32x4(_mm_setr_epi8(0, -1, -1, -1, 4, -1, -1, -1, 8, -1, -1, -1, 12, -1, -1, -1));
  const __m512i pg = _mm512_broadcast_i32x4(_mm_setr_epi8(1, -1, -1, -1, 5, -1, -1, -1, 9, -1, -1, -1, 13, -1, -1, -1));
  const __m512i pb = _mm512_broadcast_i32x4(_mm_setr_epi8(2, -1, -1, -1, 6, -1, -1, -1, 10, -1, -1, -1, 14, -1, -1, -1));
  if (n < 16) return 0;
  const auto block = [&](std::size_t x) __attribute__((target("avx512f,avx512bw"))) {
    __m512 r = _mm512_setzero_ps(), g = _mm512_setzero_ps(), b = _mm512_setzero_ps();
    for (std::size_t k = 0; k < taps; ++k) {
      if (wv[k] == 0.0f) continue;
      const __m512i v = _mm512_loadu_si512(rows + k * stride + 4 * x);
      const __m512 w = _mm512_set1_ps(wv[k]);
      r = _mm512_add_ps(r, _mm512_mul_ps(w, _mm512_cvtepi32_ps(_mm512_shuffle_epi8(v, pr))));
      g = _mm512_add_ps(g, _mm512_mul_ps(w, _mm512_cvtepi32_ps(_mm512_shuffle_epi8(v, pg))));
      b = _mm512_add_ps(b, _mm512_mul_ps(w, _mm512_cvtepi32_ps(_mm512_shuffle_epi8(v, pb))));
    }
    _mm512_storeu_ps(col.r + x, r);
    _mm512_storeu_ps(col.g + x, g);
    _mm512_storeu_ps(col.b + x, b);
  };
  // Loads that do not straddle cache lines: after a first block, the blocks start where the
  // rows' bytes are 64-aligned (rows share the alignment when the row stride is a multiple of
  // 64), and a last block ends at the row's end. Pixels of overlapping blocks get the same sums
  // again.
  const auto addr = reinterpret_cast<std::uintptr_t>(rows);
  std::size_t x = 16;
  if (addr % 4 == 0 && stride % 64 == 0) x = (64 - addr % 64) % 64 / 4;
  block(0);
  if (x == 0) x = 16;
  for (; x + 16 <= n; x += 16) block(x);
  if (x < n) block(n - 16);
  return n;
}

// The horizontal pass over the three planes, a group of outputs of each at a time (see Taps).
// The group's sources lie within the 32 values from its first source, so those are loaded once
// per plane and each lane picks its value of every tap from them; groups of a plan without that
// window gather each lane's values. Returns the first output it left to the caller. A plane
// must be readable count + 32 values past its last source.
__attribute__((target("avx512f,avx512bw"))) std::uint32_t horizontal_avx512(const Taps& hx, Planes col,
                                                                           std::uint32_t dw, Outs o) {
  const __m512 half = _mm512_set1_ps(0.5f), top = _mm512_set1_ps(255.0f), zero = _mm512_setzero_ps();
  const std::uint32_t* first = hx.first.data();
  const float* wt = hx.wt.data();
  const std::uint32_t size = hx.group != 0 ? hx.group : 16;
  const __mmask16 keep = static_cast<__mmask16>((1u << size) - 1);
  std::uint32_t i = 0;
  for (std::size_t gi = 0; i + size <= dw; i += size, ++gi) {
    const std::uint32_t base = first[i];
    const __m512i src = _mm512_loadu_si512(first + i);
    const float* w = wt + i;
    // Taps of weight zero for the whole group add +0: the group stops before them.
    const std::size_t count = hx.group_taps[gi];
    __m512 r = _mm512_setzero_ps(), g = _mm512_setzero_ps(), b = _mm512_setzero_ps();
    if (hx.group != 0) {
      const __m512i lane = _mm512_sub_epi32(src, _mm512_set1_epi32(static_cast<int>(base)));
      const float *pr = col.r + base, *pg = col.g + base, *pb = col.b + base;
      const __m512 r0 = _mm512_loadu_ps(pr), r1 = _mm512_loadu_ps(pr + 16);
      const __m512 g0 = _mm512_loadu_ps(pg), g1 = _mm512_loadu_ps(pg + 16);
      const __m512 b0 = _mm512_loadu_ps(pb), b1 = _mm512_loadu_ps(pb + 16);
      for (std::size_t k = 0; k < count; ++k, w += dw) {
        const __m512 wk = _mm512_loadu_ps(w);
        const __m512i at = _mm512_add_epi32(lane, _mm512_set1_epi32(static_cast<int>(k)));
        r = _mm512_add_ps(r, _mm512_mul_ps(wk, _mm512_permutex2var_ps(r0, at, r1)));
        g = _mm512_add_ps(g, _mm512_mul_ps(wk, _mm512_permutex2var_ps(g0, at, g1)));
        b = _mm512_add_ps(b, _mm512_mul_ps(wk, _mm512_permutex2var_ps(b0, at, b1)));
      }
    } else {
      for (std::size_t k = 0; k < count; ++k, w += dw) {
        const __m512 wk = _mm512_loadu_ps(w);
        r = _mm512_add_ps(r, _mm512_mul_ps(wk, _mm512_i32gather_ps(src, col.r + k, 4)));
        g = _mm512_add_ps(g, _mm512_mul_ps(wk, _mm512_i32gather_ps(src, col.g + k, 4)));
        b = _mm512_add_ps(b, _mm512_mul_ps(wk, _mm512_i32gather_ps(src, col.b + k, 4)));
      }
    }
    r = _mm512_min_ps(_mm512_max_ps(_mm512_add_ps(r, half), zero), top);
    g = _mm512_min_ps(_mm512_max_ps(_mm512_add_ps(g, half), zero), top);
    b = _mm512_min_ps(_mm512_max_ps(_mm512_add_ps(b, half), zero), top);
    _mm512_mask_cvtepi32_storeu_epi8(o.r + i, keep, _mm512_cvttps_epi32(r));
    _mm512_mask_cvtepi32_storeu_epi8(o.g + i, keep, _mm512_cvttps_epi32(g));
    _mm512_mask_cvtepi32_storeu_epi8(o.b + i, keep, _mm512_cvttps_epi32(b));
  }
  return i;
}
#pragma GCC diagnostic pop

// Eight outputs at a time from output `i` on, each lane's values gathered from its own sources.
__attribute__((target("avx2"))) std::uint32_t horizontal_avx2(const Taps& hx, const float* plane,
                                                             std::uint32_t i, std::uint32_t dw,
                                                             std::uint8_t* o) {
  const __m256 half = _mm256_set1_ps(0.5f), top = _mm256_set1_ps(255.0f), zero = _mm256_setzero_ps();
  for (; i + 8 <= dw; i += 8) {
    const __m256i src = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(hx.first.data() + i));
    __m256 acc = _mm256_setzero_ps();
    for (std::size_t k = 0; k < hx.count; ++k) {
      const __m256 v = _mm256_i32gather_ps(plane + k, src, 4);
      acc = _mm256_add_ps(acc, _mm256_mul_ps(_mm256_loadu_ps(hx.wt.data() + k * dw + i), v));
    }
    const __m256i q = _mm256_cvttps_epi32(_mm256_min_ps(_mm256_max_ps(_mm256_add_ps(acc, half), zero), top));
    const __m128i w16 = _mm_packs_epi32(_mm256_castsi256_si128(q), _mm256_extracti128_si256(q, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(o + i), _mm_packus_epi16(w16, w16));
  }
  return i;
}
#endif

// The widest kernels allowed (tests narrow it to reach every kernel on one machine).
thread_local ResampleKernel t_widest = ResampleKernel::Avx512;

void vertical_row(const std::uint8_t* rows, std::size_t stride, const float* wv, std::size_t taps,
                  std::size_t n, Planes col) {
  std::size_t x = 0;
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  if (t_widest >= ResampleKernel::Avx512 && cpu::has_avx512bw()) x = vertical_avx512(rows, stride, wv, taps, n, col);
  else if (t_widest >= ResampleKernel::Avx2 && cpu::has_avx2()) x = vertical_avx2(rows, stride, wv, taps, n, col);
#endif
  vertical_pixels(rows, stride, wv, taps, x, n, col);
}

void horizontal_plane(const Taps& hx, const float* plane, std::uint32_t i, std::uint32_t dw, std::uint8_t* o) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  if (t_widest >= ResampleKernel::Avx2 && cpu::has_avx2()) i = horizontal_avx2(hx, plane, i, dw, o);
#endif
  for (; i < dw; ++i) {
    const float* wh = hx.w.data() + std::size_t{i} * hx.count;
    const float* p = plane + hx.first[i];
    float v = 0.0f;
    for (std::size_t k = 0; k < hx.count; ++k) v += wh[k] * p[k];
    const float x = v + 0.5f;
    o[i] = static_cast<std::uint8_t>(x <= 0.0f ? 0.0f : (x >= 255.0f ? 255.0f : x));
  }
}

void horizontal_row(const Taps& hx, Planes col, std::uint32_t dw, Outs o) {
  std::uint32_t i = 0;
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  if (t_widest >= ResampleKernel::Avx512 && cpu::has_avx512bw()) i = horizontal_avx512(hx, col, dw, o);
#endif
  horizontal_plane(hx, col.r, i, dw, o.r);
  horizontal_plane(hx, col.g, i, dw, o.g);
  horizontal_plane(hx, col.b, i, dw, o.b);
}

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

void resize_region_planes_into(const RgbaFrame& frame, std::uint32_t x0, std::uint32_t y0,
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

  // Vertical pass first, over whole contiguous rows, into one float plane per channel; then the
  // horizontal pass along each plane. Only the final values round to 8 bits.
  const std::size_t plane = std::size_t{cw} + hx.count + 32;  // the wide kernel reads ahead
  thread_local std::vector<float> col_buf;
  col_buf.resize(3 * plane);  // what the kernels read past a row's sums only fills masked-off lanes
  const Planes col{col_buf.data(), col_buf.data() + plane, col_buf.data() + 2 * plane};
  const std::size_t size = std::size_t{dw} * dh;
  for (std::uint32_t j = 0; j < dh; ++j) {
    vertical_row(base + std::size_t{vy.first[j]} * stride, stride, vy.w.data() + std::size_t{j} * vy.count,
                 vy.count, cw, col);
    std::uint8_t* o = out.data() + std::size_t{j} * dw;
    horizontal_row(hx, col, dw, Outs{o, o + size, o + 2 * size});
  }
}

void resize_region_rgb_into(const RgbaFrame& frame, std::uint32_t x0, std::uint32_t y0,
                            std::uint32_t cw, std::uint32_t ch, std::uint32_t dw, std::uint32_t dh,
                            std::vector<std::uint8_t>& out) {
  thread_local std::vector<std::uint8_t> planes;
  resize_region_planes_into(frame, x0, y0, cw, ch, dw, dh, planes);
  const std::size_t n = std::size_t{dw} * dh;
  out.resize(n * 3);
  for (std::size_t i = 0; i < n; ++i) {
    out[3 * i] = planes[i];
    out[3 * i + 1] = planes[n + i];
    out[3 * i + 2] = planes[2 * n + i];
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
