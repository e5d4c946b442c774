#include "platform/tesseract/tesseract_ocr.h"

#include <dlfcn.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <vector>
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
// enough for name crops. Tesseract asks for teams with explicit num_threads clauses, so the
// thread count alone does not help: no active parallel levels serialises every region. Both
// settings belong to the calling thread, so each thread makes them before its first call.
void limit_openmp_on_this_thread() {
  thread_local bool done = false;
  if (done) return;
  done = true;
  using SetInt = void (*)(int);
  if (auto set = reinterpret_cast<SetInt>(::dlsym(RTLD_DEFAULT, "omp_set_num_threads"))) set(1);
  if (auto set = reinterpret_cast<SetInt>(::dlsym(RTLD_DEFAULT, "omp_set_max_active_levels"))) {
    set(0);
  }
}

// Loading trained data costs a tenth of a second or more (jpn), more than reading a name
// crop, and a read makes 18 engine calls. So initialised engines are kept in a small
// process-wide pool per data set: a call checks one out for its own use (a TessBaseAPI is
// used by one thread at a time) and hands it back when done.
class EnginePool {
 public:
  static EnginePool& instance() {
    static auto* pool = new EnginePool;  // never destroyed: engines may be in use at exit
    return *pool;
  }

  std::unique_ptr<tesseract::TessBaseAPI> take(const fs::path& tessdata, const std::string& lang,
                                               std::string* error) {
    const std::string key = tessdata.string() + '\n' + lang;
    {
      std::lock_guard lock(mu_);
      auto& idle = idle_[key];
      if (!idle.empty()) {
        auto api = std::move(idle.back());
        idle.pop_back();
        return api;
      }
    }
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    if (api->Init(tessdata.c_str(), lang.c_str(), tesseract::OEM_LSTM_ONLY) != 0) {
      *error = "language not available (Tesseract could not load " + lang + ")";
      return nullptr;
    }
    // Layout statistics and warnings would otherwise go to standard error on every image.
    api->SetVariable("debug_file", "/dev/null");
    return api;
  }

  void give_back(const fs::path& tessdata, const std::string& lang,
                 std::unique_ptr<tesseract::TessBaseAPI> api) {
    api->Clear();
    std::lock_guard lock(mu_);
    auto& idle = idle_[tessdata.string() + '\n' + lang];
    if (idle.size() < kMaxIdle) idle.push_back(std::move(api));
  }

 private:
  static constexpr std::size_t kMaxIdle = 2;  // the name reader and one manual scan
  std::mutex mu_;
  std::map<std::string, std::vector<std::unique_ptr<tesseract::TessBaseAPI>>> idle_;
};

std::string trim_line_end(const char* text) {
  std::string s = text ? text : "";
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

class TesseractEngine : public OcrEngine {
 public:
  TesseractEngine(fs::path tessdata, std::string lang, std::unique_ptr<tesseract::TessBaseAPI> api)
      : tessdata_(std::move(tessdata)), lang_(std::move(lang)), api_(std::move(api)) {}
  ~TesseractEngine() override {
    EnginePool::instance().give_back(tessdata_, lang_, std::move(api_));
  }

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
  fs::path tessdata_;
  std::string lang_;
  std::unique_ptr<tesseract::TessBaseAPI> api_;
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
    fs::path p(prefix);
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
  auto api = EnginePool::instance().take(tessdata_, *lang, &error);
  if (!api) return err(error);
  return std::unique_ptr<OcrEngine>(
      std::make_unique<TesseractEngine>(tessdata_, *lang, std::move(api)));
}

}  // namespace toravel::platform
