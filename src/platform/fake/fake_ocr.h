#pragma once
// Scripted OCR engine for tests: per-tag availability, a script that answers every
// recognition, and a record of every bitmap handed in.
#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/ocr_engine.h"

namespace toravel::platform {

class FakeOcrFactory : public OcrEngineFactory {
 public:
  struct Call {
    std::string tag;
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> bgra;
  };
  using Script = std::function<Result<std::vector<OcrEngineLine>>(const std::string& tag,
                                                                  const OcrBitmap& bitmap)>;

  void start_process() override { ++starts; }
  Result<std::unique_ptr<OcrEngine>> create(std::string_view tag) override;

  // Tags whose engine cannot be created ("language not available").
  void set_unavailable(std::set<std::string> tags);
  // Answers every recognition; the default finds no lines.
  void set_script(Script script);
  // Keep the bitmap bytes of each call (off by default: full frames are large).
  void keep_pixels(bool keep) { keep_pixels_ = keep; }

  std::vector<Call> calls() const;
  int creates() const { return creates_.load(); }

  std::atomic<int> starts{0};

 private:
  friend class FakeOcrEngine;
  Result<std::vector<OcrEngineLine>> run(const std::string& tag, const OcrBitmap& bitmap);

  mutable std::mutex mu_;
  std::set<std::string> unavailable_;
  Script script_;
  std::vector<Call> calls_;
  bool keep_pixels_ = false;
  std::atomic<int> creates_{0};
};

}  // namespace toravel::platform
