#include "platform/tesseract/tesseract_ocr.h"

#include <dlfcn.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <system_error>

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

namespace toravel::platform {
namespace {

namespace fs = std::filesystem;

bool has_data(const fs::path& dir, std::string_view lang) {
  std::error_code ec;
  return fs::is_regular_file(dir / (std::string(lang) + ".traineddata"), ec);
}

// Tesseract logs a line per image without a resolution; name crops are screen pixels.
constexpr int kSourceDpi = 96;

// Tesseract parallelises with OpenMP, whose spinning workers stall badly on a busy machine
// (seconds for one name crop while the game runs). One thread per call is steady and fast
// enough for name crops; the setting is per calling thread, so it is made on each.
void limit_openmp_on_this_thread() {
  thread_local bool done = false;
  if (done) return;
  done = true;
  using SetThreads = void (*)(int);
  if (auto set = reinterpret_cast<SetThreads>(::dlsym(RTLD_DEFAULT, "omp_set_num_threads"))) {
    set(1);
  }
}

// Loading trained data dominates a small read (a tenth of a second for jpn), so each thread
// keeps one initialised engine per data set. Separate TessBaseAPI objects are independent,
// and a thread's engines go with the thread.
tesseract::TessBaseAPI* thread_engine(const fs::path& tessdata, const std::string& lang,
                                      std::string* error) {
  thread_local std::map<std::string, std::unique_ptr<tesseract::TessBaseAPI>> engines;
  const std::string key = tessdata.string() + '\n' + lang;
  auto it = engines.find(key);
  if (it != engines.end()) return it->second.get();
  auto api = std::make_unique<tesseract::TessBaseAPI>();
  if (api->Init(tessdata.c_str(), lang.c_str(), tesseract::OEM_LSTM_ONLY) != 0) {
    *error = "language not available (Tesseract could not load " + lang + ")";
    return nullptr;
  }
  // Layout statistics and warnings would otherwise go to standard error on every image.
  api->SetVariable("debug_file", "/dev/null");
  auto* raw = api.get();
  engines.emplace(key, std::move(api));
  return raw;
}

std::string trim_line_end(const char* text) {
  std::string s = text ? text : "";
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

class TesseractEngine : public OcrEngine {
 public:
  explicit TesseractEngine(tesseract::TessBaseAPI* api) : api_(api) {}

  Result<std::vector<OcrEngineLine>> recognize(const OcrBitmap& bmp) override {
    const std::size_t n = static_cast<std::size_t>(bmp.width) * bmp.height;
    if (n == 0 || bmp.bgra.size() < n * 4) return err("the bitmap is empty");
    // Tesseract reads 3 bytes a pixel as R, G, B; the engine bitmap is BGRA.
    std::vector<unsigned char> rgb(n * 3);
    for (std::size_t i = 0; i < n; ++i) {
      rgb[i * 3] = bmp.bgra[i * 4 + 2];
      rgb[i * 3 + 1] = bmp.bgra[i * 4 + 1];
      rgb[i * 3 + 2] = bmp.bgra[i * 4];
    }
    limit_openmp_on_this_thread();
    // A wide strip is a name area: one block of text. Anything else is a screen with text
    // scattered over it. (Single-line mode would force a reading out of an empty strip.)
    const bool strip = bmp.width >= 4u * bmp.height;
    api_->SetPageSegMode(strip ? tesseract::PSM_SINGLE_BLOCK : tesseract::PSM_SPARSE_TEXT);
    api_->SetImage(rgb.data(), static_cast<int>(bmp.width), static_cast<int>(bmp.height), 3,
                   static_cast<int>(bmp.width * 3));
    api_->SetSourceResolution(kSourceDpi);
    if (api_->Recognize(nullptr) != 0) {
      api_->Clear();
      return err("recognition failed");
    }
    std::vector<OcrEngineLine> lines;
    std::unique_ptr<tesseract::ResultIterator> it(api_->GetIterator());
    if (it) {
      do {
        if (it->Empty(tesseract::RIL_WORD)) continue;
        if (lines.empty() || it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
          std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
          lines.push_back({trim_line_end(text.get()), {}});
        }
        int l = 0, t = 0, r = 0, b = 0;
        if (it->BoundingBox(tesseract::RIL_WORD, &l, &t, &r, &b)) {
          lines.back().words.push_back({static_cast<float>(l), static_cast<float>(t),
                                        static_cast<float>(r - l), static_cast<float>(b - t)});
        }
      } while (it->Next(tesseract::RIL_WORD));
    }
    api_->Clear();
    return lines;
  }

 private:
  tesseract::TessBaseAPI* api_;
};

}  // namespace

std::optional<std::string> tesseract_language_for(std::string_view tag) {
  if (tag == "ja" || tag == "ja-JP") return "jpn";
  if (tag == "en" || tag == "en-US" || tag == "en-GB") return "eng";
  if (tag == "ko" || tag == "ko-KR") return "kor";
  if (tag == "ru" || tag == "ru-RU") return "rus";
  return std::nullopt;
}

fs::path default_tessdata_dir() {
  if (const char* prefix = std::getenv("TESSDATA_PREFIX"); prefix && *prefix) {
    const fs::path p(prefix);
    if (has_data(p / "tessdata", "eng")) return p / "tessdata";
    return p;
  }
  return "/usr/share/tesseract-ocr/5/tessdata";
}

TesseractOcrFactory::TesseractOcrFactory(fs::path tessdata_dir)
    : tessdata_(tessdata_dir.empty() ? default_tessdata_dir() : std::move(tessdata_dir)) {}

Result<std::unique_ptr<OcrEngine>> TesseractOcrFactory::create(std::string_view tag) {
  const auto lang = tesseract_language_for(tag);
  if (!lang) return err("language not available (no recogniser for this language)");
  if (!has_data(tessdata_, *lang)) {
    return err("language not available (" + *lang + ".traineddata is not installed)");
  }
  std::string error;
  auto* api = thread_engine(tessdata_, *lang, &error);
  if (!api) return err(error);
  return std::unique_ptr<OcrEngine>(std::make_unique<TesseractEngine>(api));
}

}  // namespace toravel::platform
