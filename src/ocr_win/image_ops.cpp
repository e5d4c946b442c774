/*
 * Resizes RGBA and single-channel images with a triangle or Lanczos3 filter, and cuts rectangles
 * out of RGBA frames. Both resize functions settle equal and empty sizes themselves and pass the
 * rest to resample. That builds one weight table per axis with make_taps, filters each source row
 * to the new width, then blends those rows into the output rows. No state is kept between calls.
 */
#include "ocr_win/image_ops.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace toravel {
namespace {

constexpr double kPi = 3.14159265358979323846;

double sinc(double x) {
  // The limit at zero, where the formula would divide 0 by 0.
  if (x == 0.0) return 1.0;
  const double a = x * kPi;
  return std::sin(a) / a;
}

double kernel(ResizeFilter f, double x) {
  x = std::fabs(x);
  if (f == ResizeFilter::Triangle) return x < 1.0 ? 1.0 - x : 0.0;
  // The second sinc is the Lanczos window, which falls to zero at distance 3.
  return x < 3.0 ? sinc(x) * sinc(x / 3.0) : 0.0;
}

// Has to match the cut-off distances in kernel, or taps would be lost or wasted.
double support(ResizeFilter f) { return f == ResizeFilter::Triangle ? 1.0 : 3.0; }

// Weights of every output position along one axis: first source index and normalised taps.
struct Taps {
  std::vector<std::uint32_t> start;
  std::vector<std::uint32_t> count;
  std::vector<float> weights;  // `max_taps` per output position
  std::uint32_t max_taps = 0;
};

Taps make_taps(std::uint32_t in, std::uint32_t out, ResizeFilter f) {
  Taps t;
  const double ratio = static_cast<double>(in) / out;
  // When shrinking, the kernel is widened to cover all the source pixels that fall on one output
  // pixel: 300 to 100 gives scale 3 and a Lanczos reach of 9. When enlarging, 100 to 300, the
  // scale stays 1 and the reach 3.
  const double scale = std::max(ratio, 1.0);
  const double reach = support(f) * scale;
  // Room for the window after rounding both ends outwards: a reach of 3 gives 8 taps, a reach of 9
  // gives 20.
  t.max_taps = static_cast<std::uint32_t>(std::ceil(reach) * 2 + 2);
  t.start.resize(out);
  t.count.resize(out);
  t.weights.assign(static_cast<std::size_t>(out) * t.max_taps, 0.0f);
  std::vector<double> w(t.max_taps);
  for (std::uint32_t o = 0; o < out; ++o) {
    // Pixels are measured at their centres. Enlarging 100 to 300, output 0 lies at 0.5 / 3 = 0.17
    // in the source.
    const double centre = (o + 0.5) * ratio;
    long lo = static_cast<long>(std::floor(centre - reach));
    long hi = static_cast<long>(std::ceil(centre + reach));
    // Cuts the window at the image edges but leaves at least one tap. In that example, the window
    // -3 to 4 becomes 0 to 4.
    lo = std::clamp(lo, 0L, static_cast<long>(in) - 1);
    hi = std::clamp(hi, lo + 1, static_cast<long>(in));
    if (hi - lo > static_cast<long>(t.max_taps)) hi = lo + t.max_taps;
    double sum = 0;
    const long n = hi - lo;
    for (long i = 0; i < n; ++i) {
      w[i] = kernel(f, (lo + i + 0.5 - centre) / scale);
      sum += w[i];
    }
    t.start[o] = static_cast<std::uint32_t>(lo);
    t.count[o] = static_cast<std::uint32_t>(n);
    float* dst = &t.weights[static_cast<std::size_t>(o) * t.max_taps];
    // Dividing by the sum makes the weights add up to 1, so flat areas keep their brightness, also
    // at the edges where taps were cut off.
    for (long i = 0; i < n; ++i) dst[i] = static_cast<float>(sum != 0 ? w[i] / sum : 0.0);
    // If the weights cancel out, the source pixel nearest the centre, kept within the window, is
    // taken alone.
    if (sum == 0) dst[std::clamp<long>(static_cast<long>(centre) - lo, 0, n - 1)] = 1.0f;
  }
  return t;
}

std::uint8_t to_byte(float v) {
  // Lanczos weights can be negative, so a sum may fall below 0 or rise above 255 and has to be
  // clamped. NaN also ends up as 0.
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<std::uint8_t>(std::lround(v));
}

// Separable resample of `channels` interleaved bytes: horizontal into floats, then vertical.
void resample(const std::uint8_t* src, std::uint32_t sw, std::uint32_t sh, int channels,
              std::uint8_t* dst, std::uint32_t dw, std::uint32_t dh, ResizeFilter f) {
  const Taps tx = make_taps(sw, dw, f);
  const Taps ty = make_taps(sh, dh, f);
  const std::size_t row = static_cast<std::size_t>(dw) * channels;
  // Holds source height by target width. Floats keep fractions and overshoot until the second
  // pass, so rounding happens only once.
  std::vector<float> mid(static_cast<std::size_t>(sh) * row);
  for (std::uint32_t y = 0; y < sh; ++y) {
    const std::uint8_t* s = src + static_cast<std::size_t>(y) * sw * channels;
    float* m = &mid[static_cast<std::size_t>(y) * row];
    for (std::uint32_t x = 0; x < dw; ++x) {
      const float* w = &tx.weights[static_cast<std::size_t>(x) * tx.max_taps];
      const std::uint8_t* p = s + static_cast<std::size_t>(tx.start[x]) * channels;
      for (int c = 0; c < channels; ++c) {
        float acc = 0;
        for (std::uint32_t i = 0; i < tx.count[x]; ++i) acc += w[i] * p[i * channels + c];
        m[x * channels + c] = acc;
      }
    }
  }
  std::vector<float> acc(row);
  for (std::uint32_t y = 0; y < dh; ++y) {
    // The buffer is reused for each output row, so the previous sums must be cleared.
    std::fill(acc.begin(), acc.end(), 0.0f);
    const float* w = &ty.weights[static_cast<std::size_t>(y) * ty.max_taps];
    for (std::uint32_t i = 0; i < ty.count[y]; ++i) {
      const float* m = &mid[static_cast<std::size_t>(ty.start[y] + i) * row];
      const float wi = w[i];
      // Adds whole rows at a time, which walks memory in order instead of jumping down columns.
      for (std::size_t k = 0; k < row; ++k) acc[k] += wi * m[k];
    }
    std::uint8_t* d = dst + static_cast<std::size_t>(y) * row;
    for (std::size_t k = 0; k < row; ++k) d[k] = to_byte(acc[k]);
  }
}

}  // namespace

RgbaFrame resize_rgba(const RgbaFrame& image, std::uint32_t width, std::uint32_t height,
                      ResizeFilter filter) {
  // No filtering is needed at the same size, so the pixels come back unchanged.
  if (width == image.width && height == image.height) return image;
  RgbaFrame out;
  if (width == 0 || height == 0 || image.width == 0 || image.height == 0 ||
      !rgba_frame_complete(image)) {
    return out;
  }
  out.width = width;
  out.height = height;
  out.pixels.resize(static_cast<std::size_t>(width) * height * 4);
  resample(image.pixels.data(), image.width, image.height, 4, out.pixels.data(), width, height,
           filter);
  return out;
}

void resize_gray(const std::uint8_t* src, std::uint32_t src_width, std::uint32_t src_height,
                 std::uint8_t* dst, std::uint32_t width, std::uint32_t height,
                 ResizeFilter filter) {
  if (width == 0 || height == 0) return;
  if (src_width == width && src_height == height) {
    std::memcpy(dst, src, static_cast<std::size_t>(width) * height);
    return;
  }
  if (src_width == 0 || src_height == 0) {
    // With no source pixels the target is filled with white, so the caller's buffer is still fully
    // written.
    std::memset(dst, 255, static_cast<std::size_t>(width) * height);
    return;
  }
  resample(src, src_width, src_height, 1, dst, width, height, filter);
}

RgbaFrame crop_rgba(const RgbaFrame& image, std::uint32_t x, std::uint32_t y,
                    std::uint32_t width, std::uint32_t height) {
  RgbaFrame out;
  // The position is tested first, so the subtractions below cannot wrap around.
  if (!rgba_frame_complete(image) || x >= image.width || y >= image.height) return out;
  // An area that runs over the edge is shortened: x 90 and width 20 in an image 100 wide gives 10
  // columns. Callers must read the size from the result.
  width = std::min(width, image.width - x);
  height = std::min(height, image.height - y);
  out.width = width;
  out.height = height;
  out.pixels.resize(static_cast<std::size_t>(width) * height * 4);
  for (std::uint32_t r = 0; r < height; ++r) {
    // Copied row by row, because source rows lie image.width pixels apart while the crop's rows
    // are packed.
    std::memcpy(&out.pixels[static_cast<std::size_t>(r) * width * 4],
                &image.pixels[(static_cast<std::size_t>(y + r) * image.width + x) * 4],
                static_cast<std::size_t>(width) * 4);
  }
  return out;
}

}  // namespace toravel
