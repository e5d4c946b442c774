// The resampler's vector kernels against the plain loops they replace: the same bytes for every
// region, including row lengths that leave a tail after the vector steps, clipped regions,
// enlargement, and the reused output buffer of the scan loops' form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "recognition/frame_synth.h"
#include "tmpl_match/resample.h"

namespace toravel {
namespace {

// The resampler written as plain loops: triangle weights, vertical pass, horizontal pass.
std::vector<std::uint8_t> plain_resize(const RgbaFrame& f, std::uint32_t x0, std::uint32_t y0, std::uint32_t cw,
                                       std::uint32_t ch, std::uint32_t dw, std::uint32_t dh) {
  std::vector<std::uint8_t> out(std::size_t{dw} * dh * 3, 0);
  if (!rgba_frame_complete(f) || dw == 0 || dh == 0 || x0 >= f.width || y0 >= f.height) return out;
  cw = std::min(cw, f.width - x0);
  ch = std::min(ch, f.height - y0);
  if (cw == 0 || ch == 0) return out;
  struct Taps {
    std::size_t count;
    std::vector<std::uint32_t> first;
    std::vector<float> w;
  };
  auto taps = [](std::uint32_t src, std::uint32_t dst) {
    Taps t;
    const double ratio = static_cast<double>(src) / dst, support = std::max(1.0, ratio);
    t.count = std::min<std::size_t>(static_cast<std::size_t>(std::ceil(2.0 * support)) + 1, src);
    for (std::uint32_t i = 0; i < dst; ++i) {
      const double centre = (i + 0.5) * ratio;
      double lo = std::max(0.0, std::floor(centre - support));
      const double hi = std::min(static_cast<double>(src), std::ceil(centre + support));
      if (lo + static_cast<double>(t.count) > src) lo = static_cast<double>(src - t.count);
      t.first.push_back(static_cast<std::uint32_t>(lo));
      std::vector<double> raw(t.count, 0.0);
      double sum = 0.0;
      for (std::size_t k = 0; k < t.count; ++k) {
        const double j = lo + static_cast<double>(k);
        if (j < hi) {
          const double d = std::fabs(j + 0.5 - centre) / support;
          raw[k] = d < 1.0 ? 1.0 - d : 0.0;
        }
        sum += raw[k];
      }
      for (double v : raw) t.w.push_back(static_cast<float>(v / sum));
    }
    return t;
  };
  const Taps hx = taps(cw, dw), vy = taps(ch, dh);
  const std::size_t stride = std::size_t{f.width} * 4;
  std::vector<float> col(std::size_t{cw} * 4);
  for (std::uint32_t j = 0; j < dh; ++j) {
    std::fill(col.begin(), col.end(), 0.0f);
    for (std::size_t k = 0; k < vy.count; ++k) {
      const float wk = vy.w[j * vy.count + k];
      if (wk == 0.0f) continue;
      const std::uint8_t* src = f.pixels.data() + (y0 + vy.first[j] + k) * stride + std::size_t{x0} * 4;
      for (std::size_t c = 0; c < col.size(); ++c) col[c] += wk * static_cast<float>(src[c]);
    }
    for (std::uint32_t i = 0; i < dw; ++i)
      for (int c = 0; c < 3; ++c) {
        float v = 0.0f;
        for (std::size_t k = 0; k < hx.count; ++k) v += hx.w[i * hx.count + k] * col[(hx.first[i] + k) * 4 + c];
        const float x = v + 0.5f;
        out[(std::size_t{j} * dw + i) * 3 + c] =
            static_cast<std::uint8_t>(x <= 0.0f ? 0.0f : (x >= 255.0f ? 255.0f : x));
      }
  }
  return out;
}

TEST(Resample, GivesTheBytesOfThePlainLoopsForEveryRegionShape) {
  const RgbaFrame noise = testkit::noise_frame(203, 61, 11);
  struct Case {
    std::uint32_t x0, y0, cw, ch, dw, dh;
  } cases[] = {
      {0, 0, 203, 61, 40, 12},    // shrink, whole frame
      {0, 0, 101, 30, 50, 15},    // scale 2 with an odd row length (a tail after 8 values)
      {1, 2, 3, 5, 7, 9},         // enlarge a tiny region
      {150, 40, 100, 100, 13, 4}, // clipped at the right and bottom edges
      {0, 0, 1, 1, 1, 1},         // one pixel
      {202, 60, 1, 1, 3, 2},      // the last pixel, enlarged
      {5, 5, 0, 9, 4, 4},         // empty region: black
      {203, 0, 5, 5, 4, 4},       // past the right edge: black
  };
  std::vector<std::uint8_t> reused;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x0 << "," << c.y0 << " " << c.cw << "x" << c.ch << " -> " << c.dw << "x" << c.dh);
    const auto want = plain_resize(noise, c.x0, c.y0, c.cw, c.ch, c.dw, c.dh);
    EXPECT_EQ(resize_region_rgb(noise, c.x0, c.y0, c.cw, c.ch, c.dw, c.dh), want);
    resize_region_rgb_into(noise, c.x0, c.y0, c.cw, c.ch, c.dw, c.dh, reused);
    EXPECT_EQ(reused, want);
  }
}

TEST(Resample, KeepsTheWeightsOfARepeatedWidthWhileNewHeightsComeAndGo) {
  // The same width with ever new heights: the kept weights of the width must survive the
  // weights made for the heights.
  const RgbaFrame noise = testkit::noise_frame(160, 120, 5);
  std::vector<std::uint8_t> reused;
  for (std::uint32_t ch = 10; ch < 40; ++ch) {
    resize_region_rgb_into(noise, 0, 0, 150, ch, 61, 7, reused);
    ASSERT_EQ(reused, plain_resize(noise, 0, 0, 150, ch, 61, 7)) << ch;
  }
}

TEST(Resample, GivesTheBytesOfThePlainLoopsOnRandomRegionsWithEveryKernel) {
  const RgbaFrame noise = testkit::noise_frame(320, 180, 3);
  std::vector<std::uint8_t> reused;
  for (ResampleKernel k : {ResampleKernel::Baseline, ResampleKernel::Avx2, ResampleKernel::Avx512}) {
    SCOPED_TRACE(static_cast<int>(k));
    set_widest_resample_kernel(k);
    std::mt19937 rng(7);
    for (int i = 0; i < 200; ++i) {
      std::uniform_int_distribution<std::uint32_t> x(0, 330), y(0, 190), s(1, 200), d(1, 90);
      const std::uint32_t x0 = x(rng), y0 = y(rng), cw = s(rng), ch = s(rng), dw = d(rng), dh = d(rng);
      resize_region_rgb_into(noise, x0, y0, cw, ch, dw, dh, reused);
      ASSERT_EQ(reused, plain_resize(noise, x0, y0, cw, ch, dw, dh)) << x0 << "," << y0 << " " << cw << "x" << ch;
    }
  }
  set_widest_resample_kernel(ResampleKernel::Avx512);
}

TEST(Resample, GivesTheBytesOfThePlainLoopsForTheNameStripWithEveryKernel) {
  // The reader's own shape: half a full-HD frame's width, 92 rows down to 480 x 40.
  const RgbaFrame noise = testkit::noise_frame(1920, 200, 9);
  const auto want = plain_resize(noise, 960, 50, 960, 92, 480, 40);
  std::vector<std::uint8_t> got;
  for (ResampleKernel k : {ResampleKernel::Baseline, ResampleKernel::Avx2, ResampleKernel::Avx512}) {
    set_widest_resample_kernel(k);
    resize_region_rgb_into(noise, 960, 50, 960, 92, 480, 40, got);
    EXPECT_EQ(got, want) << static_cast<int>(k);
  }
  set_widest_resample_kernel(ResampleKernel::Avx512);
}

}  // namespace
}  // namespace toravel
