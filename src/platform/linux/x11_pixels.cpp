// Pixel conversion of the X11 capture facility: ZPixmap images to RGBA, the usual B G R X
// layout by a byte shuffle (AVX2 or SSE2 where the processor has them), any other layout pixel
// by pixel through the visual's masks.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "common/cpu_features.h"
#include "platform/linux/x11_capture_impl.h"

namespace toravel::linux_x11 {

namespace {

unsigned shift_of(unsigned long mask) {
  unsigned s = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++s;
  }
  return s;
}

std::uint8_t channel(unsigned long pixel, unsigned long mask) {
  if (!mask) return 0;
  const unsigned s = shift_of(mask);
  const unsigned long m = mask >> s;
  const unsigned long v = (pixel & mask) >> s;
  return static_cast<std::uint8_t>(m == 255 ? v : v * 255 / m);
}

// The usual layout (32 bits a pixel, B G R X in memory) is a byte shuffle.
bool bgrx_layout(const XImage& img, unsigned long rm, unsigned long gm, unsigned long bm) {
  return img.bits_per_pixel == 32 && img.byte_order == LSBFirst && rm == 0xff0000 && gm == 0xff00 && bm == 0xff;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Eight pixels a step with a byte shuffle. A row of a whole frame is written past the caches
// (the frame is larger than they are, and reading the destination first would only cost);
// returns how many pixels it did.
__attribute__((target("avx2"))) int shuffle_row_avx2(const std::uint8_t* src, std::uint8_t* dst, int width,
                                                     bool stream) {
  const __m256i order = _mm256_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15,
                                         2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
  const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  int x = 0;
  if (stream) {
    // Streaming stores want 32-byte aligned addresses: the pixels before one go singly.
    while (x < width && (reinterpret_cast<std::uintptr_t>(dst + x * 4) & 31) != 0) {
      std::uint32_t p;
      std::memcpy(&p, src + x * 4, 4);
      const std::uint32_t q = 0xFF000000u | ((p & 0xFFu) << 16) | (p & 0xFF00u) | ((p >> 16) & 0xFFu);
      std::memcpy(dst + x * 4, &q, 4);
      ++x;
    }
    for (; x + 8 <= width; x += 8) {
      const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x * 4));
      _mm256_stream_si256(reinterpret_cast<__m256i*>(dst + x * 4), _mm256_or_si256(_mm256_shuffle_epi8(p, order), alpha));
    }
    _mm_sfence();  // the streamed pixels are seen before anything written after them
    return x;
  }
  for (; x + 8 <= width; x += 8) {
    const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x * 4));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x * 4), _mm256_or_si256(_mm256_shuffle_epi8(p, order), alpha));
  }
  return x;
}
#endif

// One row of B G R X pixels to R G B A: 0xXXRRGGBB read little-endian becomes 0xFFBBGGRR. `src`
// and `dst` may be the same row. `stream`: the row belongs to a frame too large for the caches.
void shuffle_row(const std::uint8_t* src, std::uint8_t* dst, int width, bool stream = false) {
  int x = 0;
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  if (cpu::has_avx2()) x = shuffle_row_avx2(src, dst, width, stream && src != dst);
#endif
#if defined(__SSE2__)
  // Four pixels at a time: the same shifts and masks on 32-bit lanes.
  const __m128i lo = _mm_set1_epi32(0xFF), mid = _mm_set1_epi32(0xFF00), alpha = _mm_set1_epi32(int(0xFF000000u));
  for (; x + 4 <= width; x += 4) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x * 4));
    const __m128i q = _mm_or_si128(
        _mm_or_si128(_mm_slli_epi32(_mm_and_si128(p, lo), 16), _mm_and_si128(p, mid)),
        _mm_or_si128(_mm_and_si128(_mm_srli_epi32(p, 16), lo), alpha));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x * 4), q);
  }
#endif
  for (; x < width; ++x) {
    std::uint32_t p;
    std::memcpy(&p, src + x * 4, 4);
    const std::uint32_t q = 0xFF000000u | ((p & 0xFFu) << 16) | (p & 0xFF00u) | ((p >> 16) & 0xFFu);
    std::memcpy(dst + x * 4, &q, 4);
  }
}

}  // namespace

std::size_t stream_threshold() {
  // Where glibc's memcpy starts to write past the caches: a quarter of the last-level cache.
  // Below it the converted frame stays cached for the readers that come next.
  static const std::size_t bytes = [] {
    const long llc = sysconf(_SC_LEVEL3_CACHE_SIZE);
    return llc > 0 ? std::size_t(llc) / 4 : std::size_t{4} << 20;
  }();
  return bytes;
}

void ximage_rows_to_rgba(const XImage& img, const Visual* visual, RgbaFrame& into, std::uint32_t dst_y, bool stream) {
  const unsigned long rm = visual ? visual->red_mask : img.red_mask;
  const unsigned long gm = visual ? visual->green_mask : img.green_mask;
  const unsigned long bm = visual ? visual->blue_mask : img.blue_mask;
  const int width = std::min<int>(img.width, static_cast<int>(into.width));
  const int rows = std::min<int>(img.height, static_cast<int>(into.height) - static_cast<int>(dst_y));
  const std::size_t row_bytes = std::size_t{into.width} * 4;
  for (int y = 0; y < rows; ++y) {
    std::uint8_t* dst = into.pixels.data() + (std::size_t{dst_y} + y) * row_bytes;
    if (bgrx_layout(img, rm, gm, bm)) {
      shuffle_row(reinterpret_cast<const std::uint8_t*>(img.data) + std::size_t(y) * img.bytes_per_line, dst, width,
                  stream);
      continue;
    }
    for (int x = 0; x < width; ++x, dst += 4) {
      const unsigned long p = XGetPixel(const_cast<XImage*>(&img), x, y);
      dst[0] = channel(p, rm);
      dst[1] = channel(p, gm);
      dst[2] = channel(p, bm);
      dst[3] = 255;
    }
  }
}

void ximage_rows_to_rgba(const XImage& img, const Visual* visual, RgbaFrame& into, std::uint32_t dst_y) {
  const int rows = std::min<int>(img.height, static_cast<int>(into.height) - static_cast<int>(dst_y));
  ximage_rows_to_rgba(img, visual, into, dst_y,
                      rows > 0 && std::size_t(rows) * into.width * 4 >= stream_threshold());
}

void append_rgba_rows(const XImage& img, const Visual* visual, RgbaFrame& f) {
  const unsigned long rm = visual ? visual->red_mask : img.red_mask;
  const unsigned long gm = visual ? visual->green_mask : img.green_mask;
  const unsigned long bm = visual ? visual->blue_mask : img.blue_mask;
  const std::size_t row_bytes = std::size_t{f.width} * 4;
  const auto top = static_cast<std::uint32_t>(f.pixels.size() / row_bytes);
  if (bgrx_layout(img, rm, gm, bm)) {
    // Each row is appended (no zero-fill of the whole frame first) and shuffled in place while
    // it is still in cache.
    for (int y = 0; y < img.height; ++y) {
      const auto* row = reinterpret_cast<const std::uint8_t*>(img.data) + std::size_t(y) * img.bytes_per_line;
      f.pixels.insert(f.pixels.end(), row, row + row_bytes);
      std::uint8_t* dst = f.pixels.data() + (std::size_t{top} + y) * row_bytes;
      shuffle_row(dst, dst, static_cast<int>(f.width));
    }
    return;
  }
  f.pixels.resize(f.pixels.size() + row_bytes * static_cast<std::size_t>(img.height));
  ximage_rows_to_rgba(img, visual, f, top);
}

RgbaFrame ximage_to_rgba(const XImage& img, const Visual* visual) {
  RgbaFrame f;
  f.width = static_cast<std::uint32_t>(img.width);
  f.height = static_cast<std::uint32_t>(img.height);
  f.pixels.reserve(std::size_t{f.width} * f.height * 4);
  append_rgba_rows(img, visual, f);
  return f;
}

}  // namespace toravel::linux_x11
