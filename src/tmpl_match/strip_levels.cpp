// Strip geometry and sweep levels: where a side's name strip lies in the frame, its pixels
// resampled to the document's strip size, and per pixel the sweep thresholds it exceeds.
#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "common/cpu_features.h"
#include "common/numeric.h"
#include "tmpl_match/resample.h"
#include "tmpl_match/strip_internal.h"

namespace toravel::strip_detail {
namespace {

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
#endif

}  // namespace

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
  if (cpu::has_avx512bw()) i = levels_avx512(r, g, b, n, levels.data());
  if (cpu::has_avx2()) i += levels_avx2(r + i, g + i, b + i, n - i, levels.data() + i);
#endif
  for (; i < n; ++i) {
    const std::uint8_t px[3] = {r[i], g[i], b[i]};
    const PixelFeature f = pixel_feature(px);
    levels[i] = sweep_level(f.lum, f.colour);
  }
}

}  // namespace toravel::strip_detail

namespace toravel {

using namespace strip_detail;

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

}  // namespace toravel
