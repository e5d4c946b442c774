#pragma once
// The OCR engine on Tesseract 5. Language tags map to Tesseract's trained data; a language
// whose data file is missing is "not available" (checked before Tesseract is asked, so its
// own complaints never reach standard error).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ocr_engine.h"

namespace toravel::platform {

// Tesseract's data name for a tag ("ja" -> "jpn", "en-US" -> "eng", ...), or nullopt.
std::optional<std::string> tesseract_language_for(std::string_view tag);

// The tessdata folder: TESSDATA_PREFIX (or its tessdata subfolder) when it holds data, else
// the Debian location of Tesseract 5.
std::filesystem::path default_tessdata_dir();

class TesseractOcrFactory : public OcrEngineFactory {
 public:
  // An empty path means default_tessdata_dir().
  explicit TesseractOcrFactory(std::filesystem::path tessdata_dir = {});
  Result<std::unique_ptr<OcrEngine>> create(std::string_view language_tag) override;

 private:
  std::filesystem::path tessdata_;
};

}  // namespace toravel::platform
