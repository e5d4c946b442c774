/*
 * Turns an RGBA image into OCR text or line boxes through an engine created from the host's
 * factory. The multi-pass read starts the engine library, creates one engine, then for each
 * planned pass resizes the image, converts it to BGRA, recognises it and appends the lines to one
 * shared list, which becomes JSON text at the end. The single-language read skips the resizing and
 * the boxes. Boxes are stored as fractions of each pass's bitmap, so passes of different sizes
 * stay comparable.
 */
#include "ocr_win/ocr_win.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "image_codec/image_codec.h"
#include "ocr_win/image_ops.h"

namespace toravel {
namespace {

constexpr std::uint32_t kMaxBitmapSide = 9500;

// Round half away from zero; negatives become 0.
std::uint32_t round_side(float v) {
  // Written as a negated comparison so that NaN also ends up as 0.
  if (!(v > 0.0f)) return 0;
  const float r = std::round(v);
  // As a float the limit is 4294967296, so this catches every value whose cast to 32 bits would be
  // undefined.
  if (r >= 4294967295.0f) return 4294967295u;
  return static_cast<std::uint32_t>(r);
}

// Shortest decimal form of the contrast (1, 1.6, 2.6).
std::string shortest(float v) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  if (ec != std::errc()) return fmt::format("{}", v);
  return std::string(buf, end);
}

}  // namespace

// Both entry points call this before they create an engine. Threads arriving together wait until
// the first one's start_process has returned, and if it throws, the next caller tries again.
void OcrEngineHost::enter_once() {
  std::call_once(once_, [this] { factory_.start_process(); });
}

// A width of 1600 gives passes at 1600, 2100, 2100 and 2400. A width of 1400 gives three, because
// 1.5 times 1400 is 2100 again and the fourth pass would repeat the second.
std::vector<OcrPassParams> ocr_pass_plan(std::uint32_t w) {
  const std::uint32_t w2 = std::max<std::uint32_t>(w, 2100);
  const std::uint32_t w4 = round_side(1.5f * static_cast<float>(w));
  std::vector<OcrPassParams> plan = {{w, false, 1.0f}, {w2, true, 1.6f}, {w2, true, 2.6f}};
  // Signed 64-bit, since the difference is negative for narrow images: 1000 gives 1500 - 2100 =
  // -600, which still adds the fourth pass.
  const std::int64_t gap = static_cast<std::int64_t>(w4) - static_cast<std::int64_t>(w2);
  if (w < 1800 && (gap > 20 || gap < -20)) plan.push_back({w4, true, 1.6f});
  return plan;
}

// One factor scales both sides, so the aspect ratio holds up to rounding: 1600x900 at target 2100
// uses 1.3125 and gives 2100x1181. A zero width returns early because it is the divisor.
OcrPassSize ocr_pass_size(std::uint32_t w, std::uint32_t h, std::uint32_t tw) {
  if (w == 0) return {0, 0};
  const float s = static_cast<float>(tw) / static_cast<float>(w);
  std::uint32_t nw = round_side(static_cast<float>(w) * s);
  std::uint32_t nh = round_side(static_cast<float>(h) * s);
  if (nw > kMaxBitmapSide || nh > kMaxBitmapSide) {
    // Shrinks both sides by the same factor: 100x1000 at target 2100 becomes 2100x21000 and then
    // 950x9500.
    const float k = static_cast<float>(kMaxBitmapSide) / static_cast<float>(std::max(nw, nh));
    nw = round_side(static_cast<float>(nw) * k);
    nh = round_side(static_cast<float>(nh) * k);
    // The second scaling can round a thin side down to nothing: 20000x1 at its own width has the
    // factor 0.475, which would leave a height of 0.
    if (nw == 0) nw = 1;
    if (nh == 0) nh = 1;
  }
  return {nw, nh};
}

// The offset (1 - c) / 2 keeps 0.5 fixed while c stretches the distance from it. With c = 1.6, 51
// becomes 5 and 204 becomes 250; with c = 2.6, 51 falls below zero and is clamped to 0. With c = 1
// each value maps to itself.
std::uint8_t ocr_contrast(std::uint8_t value, float c) {
  float v = static_cast<float>(value) / 255.0f * c + (1.0f - c) / 2.0f;
  v = std::clamp(v, 0.0f, 1.0f);
  return static_cast<std::uint8_t>(std::round(v * 255.0f));
}

platform::OcrBitmap ocr_bitmap_from(const RgbaFrame& image, bool grey, float contrast) {
  platform::OcrBitmap bmp;
  if (!rgba_frame_complete(image)) return bmp;
  bmp.width = image.width;
  bmp.height = image.height;
  // Widened before multiplying, so the pixel count is not computed in 32 bits.
  const std::size_t n = static_cast<std::size_t>(image.width) * image.height;
  bmp.bgra.resize(n * 4);
  // One table per call keeps the per-pixel work to lookups.
  std::uint8_t f[256];
  for (int v = 0; v < 256; ++v) f[v] = ocr_contrast(static_cast<std::uint8_t>(v), contrast);
  const std::uint8_t* s = image.pixels.data();
  std::uint8_t* d = bmp.bgra.data();
  for (std::size_t i = 0; i < n; ++i, s += 4, d += 4) {
    if (grey) {
      // The weights add up to 1, so grey stays within the byte range; pure red gives 76.245 and
      // looks up entry 76.
      const float l = 0.114f * s[2] + (0.299f * s[0] + 0.587f * s[1]);
      const std::uint8_t g = f[static_cast<std::uint8_t>(std::clamp(std::round(l), 0.0f, 255.0f))];
      d[0] = d[1] = d[2] = g;
    } else {
      // Red and blue swap places here: the source is RGBA, the bitmap BGRA.
      d[0] = f[s[2]];
      d[1] = f[s[1]];
      d[2] = f[s[0]];
    }
    d[3] = 255;
  }
  return bmp;
}

std::optional<OcrLine> ocr_line_from(const platform::OcrEngineLine& line, std::uint32_t bw,
                                     std::uint32_t bh) {
  if (line.words.empty()) return std::nullopt;
  // Starting from the first word rather than from 0 keeps the box from stretching to the bitmap's
  // corner.
  float left = line.words[0].x, top = line.words[0].y;
  float right = line.words[0].x + line.words[0].width;
  float bottom = line.words[0].y + line.words[0].height;
  for (const auto& w : line.words) {
    left = std::min(left, w.x);
    top = std::min(top, w.y);
    right = std::max(right, w.x + w.width);
    bottom = std::max(bottom, w.y + w.height);
  }
  const float fw = static_cast<float>(bw), fh = static_cast<float>(bh);
  OcrLine out;
  out.text = line.text;
  // On a bitmap 1000 wide, words at 100 (width 50) and 160 (width 40) span 100 to 200, giving x =
  // 0.1 and w = 0.1.
  out.x = left / fw;
  out.y = top / fh;
  out.w = (right - left) / fw;
  out.h = (bottom - top) / fh;
  out.confidence = 1.0f;
  return out;
}

Result<std::vector<OcrLine>> ocr_recognize_lines(platform::OcrEngine& engine,
                                                 const RgbaFrame& image, std::uint32_t tw,
                                                 bool grey, float contrast) {
  const OcrPassSize size = ocr_pass_size(image.width, image.height, tw);
  if (size.width == 0 || size.height == 0) return err("The image is empty");
  const RgbaFrame scaled = resize_rgba(image, size.width, size.height, ResizeFilter::Lanczos3);
  const platform::OcrBitmap bmp = ocr_bitmap_from(scaled, grey, contrast);
  if (bmp.width == 0 || bmp.height == 0) return err("The image is empty");
  auto lines = engine.recognize(bmp);
  if (!lines) return err(lines.error());
  std::vector<OcrLine> out;
  for (const auto& l : *lines) {
    if (auto line = ocr_line_from(l, bmp.width, bmp.height)) out.push_back(std::move(*line));
  }
  return out;
}

// Lines are appended only after the whole pass has succeeded, so a failed pass leaves the
// collected list as it was.
std::optional<std::string> ocr_pass(platform::OcrEngine& engine, const RgbaFrame& image,
                                    std::uint32_t tw, bool grey, float contrast,
                                    std::vector<OcrLine>& collected) {
  auto lines = ocr_recognize_lines(engine, image, tw, grey, contrast);
  if (!lines) {
    return fmt::format("OCR失敗(tw={},gray={},c={}): {}", tw, grey ? "true" : "false",
                       shortest(contrast), lines.error());
  }
  collected.insert(collected.end(), lines->begin(), lines->end());
  return std::nullopt;
}

Result<std::string> ocr_multi_pass(OcrEngineHost& host, const RgbaFrame& image) {
  host.enter_once();
  auto engine = host.factory().create("en-US");
  if (!engine) return err(fmt::format("OCRエンジン作成失敗: {}", engine.error()));
  // Lines are gathered in pass order without merging, so text found by several passes appears
  // several times. One failing pass discards the lines of the earlier ones.
  std::vector<OcrLine> collected;
  for (const auto& p : ocr_pass_plan(image.width)) {
    if (auto failure = ocr_pass(**engine, image, p.target_width, p.grey, p.contrast, collected)) {
      return err(std::move(*failure));
    }
  }
  return ocr_lines_to_json_text(collected);
}

Result<std::string> ocr_with_language(OcrEngineHost& host, const RgbaFrame& image,
                                      std::string_view tag) {
  host.enter_once();
  auto engine = host.factory().create(tag);
  if (!engine) return err(fmt::format("{}: {}", tag, engine.error()));
  // Colour at contrast 1 leaves the channel values unchanged; only the byte order differs from the
  // frame.
  const platform::OcrBitmap bmp = ocr_bitmap_from(image, false, 1.0f);
  if (bmp.width == 0 || bmp.height == 0) return err(fmt::format("{}: The image is empty", tag));
  auto lines = (*engine)->recognize(bmp);
  if (!lines) return err(fmt::format("{}: {}", tag, lines.error()));
  std::string text;
  for (std::size_t i = 0; i < lines->size(); ++i) {
    if (i) text += ' ';
    text += (*lines)[i].text;
  }
  return text;
}

Result<std::string> ocr_image_task(OcrEngineHost& host, std::string_view encoded) {
  auto image = decode_image(encoded);
  if (!image) return err(image.error());
  return ocr_multi_pass(host, *image);
}

}  // namespace toravel
