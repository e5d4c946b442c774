#pragma once
// The OS OCR engine behind three plain, blocking operations: one language over one image
// (the name reader), a multi-pass read into OcrLine records (the manual scan), and the same
// over encoded image bytes. Never called on the UI thread.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "common/rgba_frame.h"
#include "ocr_win/ocr_line.h"
#include "platform/ocr_engine.h"

namespace toravel {

// The engine factory plus its once-per-process start. The process has one (see
// process_ocr_engine_host); tests build their own so "never started" is reachable again.
class OcrEngineHost {
 public:
  explicit OcrEngineHost(platform::OcrEngineFactory& factory) : factory_(factory) {}
  // Starts the engine library before the first engine of the process, once.
  void enter_once();
  platform::OcrEngineFactory& factory() { return factory_; }

 private:
  platform::OcrEngineFactory& factory_;
  std::once_flag once_;
};

// Host over the Tesseract factory, built on first use and never destroyed.
OcrEngineHost& process_ocr_engine_host();

// Lines of one image with the engine of one language, joined by one space; "" when none.
// Errors read "{tag}: {engine text}".
Result<std::string> ocr_with_language(OcrEngineHost& host, const RgbaFrame& image,
                                      std::string_view tag);
// "en-US" in three or four passes; a JSON array text of OcrLine records.
Result<std::string> ocr_multi_pass(OcrEngineHost& host, const RgbaFrame& image);
// Decodes PNG or JPEG bytes (size-capped) and runs ocr_multi_pass.
Result<std::string> ocr_image_task(OcrEngineHost& host, std::string_view encoded);

// One pass's parameters.
struct OcrPassParams {
  std::uint32_t target_width = 0;
  bool grey = false;
  float contrast = 1.0f;
};
// The passes ocr_multi_pass runs for an image of width w, in order.
std::vector<OcrPassParams> ocr_pass_plan(std::uint32_t width);

struct OcrPassSize {
  std::uint32_t width = 0, height = 0;
};
// Bitmap size of one pass: scaled to the target width, longer side capped at 9500.
OcrPassSize ocr_pass_size(std::uint32_t width, std::uint32_t height, std::uint32_t target_width);
// Contrast stretch about mid-grey of one channel value.
std::uint8_t ocr_contrast(std::uint8_t value, float contrast);
// BGRA bytes of an RGBA image, grey or colour, contrast applied, alpha 255.
platform::OcrBitmap ocr_bitmap_from(const RgbaFrame& image, bool grey, float contrast);
// Union box of a line's words as fractions of the bitmap; nullopt for a word-less line.
std::optional<OcrLine> ocr_line_from(const platform::OcrEngineLine& line,
                                     std::uint32_t bitmap_width, std::uint32_t bitmap_height);

// One pass with a given engine.
Result<std::vector<OcrLine>> ocr_recognize_lines(platform::OcrEngine& engine,
                                                 const RgbaFrame& image,
                                                 std::uint32_t target_width, bool grey,
                                                 float contrast);
// Runs one pass and appends its lines; the pass failure text on failure.
std::optional<std::string> ocr_pass(platform::OcrEngine& engine, const RgbaFrame& image,
                                    std::uint32_t target_width, bool grey, float contrast,
                                    std::vector<OcrLine>& collected);

}  // namespace toravel
