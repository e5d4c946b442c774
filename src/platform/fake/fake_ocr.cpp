/*
 * Engines here hold only a language tag and pass each bitmap to the factory that made them, which
 * records the call and lets the script answer. Without a script the answer is an empty list of
 * lines.
 */
#include "platform/fake/fake_ocr.h"

namespace toravel::platform {

class FakeOcrEngine : public OcrEngine {
 public:
  FakeOcrEngine(FakeOcrFactory& f, std::string tag) : f_(f), tag_(std::move(tag)) {}
  Result<std::vector<OcrEngineLine>> recognize(const OcrBitmap& bitmap) override {
    return f_.run(tag_, bitmap);
  }

 private:
  // Engines refer back to their factory, so it must outlive them.
  FakeOcrFactory& f_;
  std::string tag_;
};

Result<std::unique_ptr<OcrEngine>> FakeOcrFactory::create(std::string_view tag) {
  // Counted before the availability check, so refused creations count too.
  ++creates_;
  std::lock_guard lock(mu_);
  if (unavailable_.count(std::string(tag))) return err("language not available");
  return std::unique_ptr<OcrEngine>(std::make_unique<FakeOcrEngine>(*this, std::string(tag)));
}

void FakeOcrFactory::set_unavailable(std::set<std::string> tags) {
  std::lock_guard lock(mu_);
  unavailable_ = std::move(tags);
}

void FakeOcrFactory::set_script(Script script) {
  std::lock_guard lock(mu_);
  script_ = std::move(script);
}

std::vector<FakeOcrFactory::Call> FakeOcrFactory::calls() const {
  std::lock_guard lock(mu_);
  return calls_;
}

Result<std::vector<OcrEngineLine>> FakeOcrFactory::run(const std::string& tag,
                                                       const OcrBitmap& bitmap) {
  Script script;
  {
    std::lock_guard lock(mu_);
    Call c{tag, bitmap.width, bitmap.height, {}};
    if (keep_pixels_) c.bgra = bitmap.bgra;
    calls_.push_back(std::move(c));
    // Copied so that the script runs without the lock and may itself call calls() or set_script().
    script = script_;
  }
  if (!script) return std::vector<OcrEngineLine>{};
  return script(tag, bitmap);
}

}  // namespace toravel::platform
