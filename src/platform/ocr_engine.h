#pragma once
// The platform's OCR engine: a factory that makes an engine for a language tag, and engines
// that recognise one BGRA bitmap into lines of words with pixel boxes.
//
// The real backend is Tesseract 5 (platform/tesseract); the fake (platform/fake) is scripted.
// The rules built on top (pass plans, contrast, line boxes, error texts) live in ocr_win.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace toravel::platform {

// The bitmap handed to an engine: BGRA, 4 bytes a pixel, alpha 255, rows without padding
// (the layout the Windows engine calls pixel format 87, Bgra8).
struct OcrBitmap {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> bgra;
};

// One word's bounding rectangle, in pixels of the recognised bitmap.
struct OcrWordRect {
  float x = 0, y = 0, width = 0, height = 0;
};

// One recognised line: its text as the engine gives it and the rectangles of its words
// (a line may come without words; callers decide what that means).
struct OcrEngineLine {
  std::string text;
  std::vector<OcrWordRect> words;
};

class OcrEngine {
 public:
  virtual ~OcrEngine() = default;
  // Blocks until the result is there. Errors carry the engine's own message text.
  virtual Result<std::vector<OcrEngineLine>> recognize(const OcrBitmap& bitmap) = 0;
};

class OcrEngineFactory {
 public:
  virtual ~OcrEngineFactory() = default;
  // Process-wide start of the engine library; ocr_win calls it once, before the first engine.
  virtual void start_process() {}
  // An engine for a BCP-47 tag ("ja", "en-US", "ko", "ru"). A language whose data is not
  // installed is an error ("language not available"), never a crash.
  virtual Result<std::unique_ptr<OcrEngine>> create(std::string_view language_tag) = 0;
};

}  // namespace toravel::platform
