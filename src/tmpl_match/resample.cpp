#include "tmpl_match/resample.h"

#include <algorithm>
#include <cmath>

namespace toravel {
namespace {

struct Taps {
  std::uint32_t first = 0;
  std::vector<float> w;
};

// Weights of each output sample over the source samples it covers.
std::vector<Taps> triangle_taps(std::uint32_t src, std::uint32_t dst) {
  std::vector<Taps> taps(dst);
  const double ratio = static_cast<double>(src) / dst;
  const double support = std::max(1.0, ratio);
  for (std::uint32_t i = 0; i < dst; ++i) {
    const double centre = (i + 0.5) * ratio;
    const double lo = std::max(0.0, std::floor(centre - support));
    const double hi = std::min(static_cast<double>(src), std::ceil(centre + support));
    Taps& t = taps[i];
    t.first = static_cast<std::uint32_t>(lo);
    double sum = 0.0;
    std::vector<double> raw;
    for (double j = lo; j < hi; j += 1.0) {
      const double d = std::fabs(j + 0.5 - centre) / support;
      const double v = d < 1.0 ? 1.0 - d : 0.0;
      raw.push_back(v);
      sum += v;
    }
    if (sum <= 0.0) {  // cannot happen for src >= 1, kept so a weight is never NaN
      raw.assign(1, 1.0);
      sum = 1.0;
      t.first = std::min<std::uint32_t>(static_cast<std::uint32_t>(centre), src - 1);
    }
    for (double v : raw) t.w.push_back(static_cast<float>(v / sum));
  }
  return taps;
}

}  // namespace

std::vector<std::uint8_t> resize_region_rgb(const RgbaFrame& frame, std::uint32_t x0,
                                            std::uint32_t y0, std::uint32_t cw, std::uint32_t ch,
                                            std::uint32_t dw, std::uint32_t dh) {
  std::vector<std::uint8_t> out(std::size_t{dw} * dh * 3, 0);
  if (!rgba_frame_complete(frame) || dw == 0 || dh == 0) return out;
  if (x0 >= frame.width || y0 >= frame.height) return out;
  cw = std::min(cw, frame.width - x0);
  ch = std::min(ch, frame.height - y0);
  if (cw == 0 || ch == 0) return out;

  const std::vector<Taps> hx = triangle_taps(cw, dw);
  const std::vector<Taps> vy = triangle_taps(ch, dh);
  const std::size_t stride = std::size_t{frame.width} * 4;
  const std::uint8_t* base = frame.pixels.data() + std::size_t{y0} * stride + std::size_t{x0} * 4;

  // Horizontal pass over the source rows, kept in floats; the vertical pass rounds to 8 bits.
  std::vector<float> mid(std::size_t{ch} * dw * 3);
  for (std::uint32_t y = 0; y < ch; ++y) {
    const std::uint8_t* row = base + std::size_t{y} * stride;
    float* m = mid.data() + std::size_t{y} * dw * 3;
    for (std::uint32_t i = 0; i < dw; ++i) {
      const Taps& t = hx[i];
      float r = 0, g = 0, b = 0;
      const std::uint8_t* p = row + std::size_t{t.first} * 4;
      for (std::size_t k = 0; k < t.w.size(); ++k, p += 4) {
        r += t.w[k] * p[0];
        g += t.w[k] * p[1];
        b += t.w[k] * p[2];
      }
      m[3 * i] = r;
      m[3 * i + 1] = g;
      m[3 * i + 2] = b;
    }
  }
  std::vector<float> acc(std::size_t{dw} * 3);
  for (std::uint32_t j = 0; j < dh; ++j) {
    const Taps& t = vy[j];
    std::fill(acc.begin(), acc.end(), 0.0f);
    for (std::size_t k = 0; k < t.w.size(); ++k) {
      const float wk = t.w[k];
      const float* m = mid.data() + (std::size_t{t.first} + k) * dw * 3;
      for (std::size_t c = 0; c < acc.size(); ++c) acc[c] += wk * m[c];
    }
    std::uint8_t* o = out.data() + std::size_t{j} * dw * 3;
    for (std::size_t c = 0; c < acc.size(); ++c) {
      const float v = std::nearbyint(acc[c]);
      o[c] = static_cast<std::uint8_t>(v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v));
    }
  }
  return out;
}

}  // namespace toravel
