#include "tmpl_match/resample.h"

#include <algorithm>
#include <cmath>
#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace toravel {
namespace {

// Weights of each output sample over the source samples it covers, padded to a common count so
// the inner loops have a fixed length.
struct Taps {
  std::size_t count = 0;              // taps per output (padded with zero weights)
  std::vector<std::uint32_t> first;   // first source sample per output
  std::vector<float> w;               // count weights per output
};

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
  return t;
}

}  // namespace

// The scan loops resample two strips per frame; an AVX2 build of this one loop nest roughly halves
// that where the processor has it (the sums keep their order, so the results are identical).
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
__attribute__((target_clones("avx2", "default")))
#endif
std::vector<std::uint8_t> resize_region_rgb(const RgbaFrame& frame, std::uint32_t x0,
                                            std::uint32_t y0, std::uint32_t cw, std::uint32_t ch,
                                            std::uint32_t dw, std::uint32_t dh) {
  std::vector<std::uint8_t> out(std::size_t{dw} * dh * 3, 0);
  if (!rgba_frame_complete(frame) || dw == 0 || dh == 0) return out;
  if (x0 >= frame.width || y0 >= frame.height) return out;
  cw = std::min(cw, frame.width - x0);
  ch = std::min(ch, frame.height - y0);
  if (cw == 0 || ch == 0) return out;

  const Taps hx = triangle_taps(cw, dw);
  const Taps vy = triangle_taps(ch, dh);
  const std::size_t stride = std::size_t{frame.width} * 4;
  const std::uint8_t* base = frame.pixels.data() + std::size_t{y0} * stride + std::size_t{x0} * 4;
  const std::size_t row_len = std::size_t{cw} * 4;

  // Vertical pass first, over whole contiguous rows (all four channels, so the loop vectorises),
  // then the horizontal pass on the few output rows; only the final values round to 8 bits.
  std::vector<float> col(row_len);
  for (std::uint32_t j = 0; j < dh; ++j) {
    std::fill(col.begin(), col.end(), 0.0f);
    const float* wv = vy.w.data() + std::size_t{j} * vy.count;
    for (std::size_t k = 0; k < vy.count; ++k) {
      const float wk = wv[k];
      if (wk == 0.0f) continue;
      const std::uint8_t* src = base + (std::size_t{vy.first[j]} + k) * stride;
      for (std::size_t c = 0; c < row_len; ++c) col[c] += wk * static_cast<float>(src[c]);
    }
    std::uint8_t* o = out.data() + std::size_t{j} * dw * 3;
    for (std::uint32_t i = 0; i < dw; ++i) {
      const float* wh = hx.w.data() + std::size_t{i} * hx.count;
      const float* p = col.data() + std::size_t{hx.first[i]} * 4;
      float v[4];
#if defined(__SSE2__)
      // One RGBA pixel per vector: the same per-channel sums, in the same order.
      __m128 acc = _mm_setzero_ps();
      for (std::size_t k = 0; k < hx.count; ++k, p += 4)
        acc = _mm_add_ps(acc, _mm_mul_ps(_mm_set1_ps(wh[k]), _mm_loadu_ps(p)));
      _mm_storeu_ps(v, acc);
#else
      v[0] = v[1] = v[2] = v[3] = 0.0f;
      for (std::size_t k = 0; k < hx.count; ++k, p += 4)
        for (int c = 0; c < 4; ++c) v[c] += wh[k] * p[c];
#endif
      for (int c = 0; c < 3; ++c) {
        const float x = v[c] + 0.5f;
        o[3 * i + c] = static_cast<std::uint8_t>(x <= 0.0f ? 0.0f : (x >= 255.0f ? 255.0f : x));
      }
    }
  }
  return out;
}

}  // namespace toravel
