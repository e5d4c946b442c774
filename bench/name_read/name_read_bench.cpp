// One name read of a three-frame TEKKEN 8 batch at 1920x1080 (both sides, every source:
// ja, ja3, en on Tesseract, korean and eslav on ONNX Runtime), median of several runs, and
// its split by source. Each read runs on a fresh thread, as the name-read job does.
//
//   name_read_bench [runs=7]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "name_read/name_model.h"
#include "name_read/player_names.h"
#include "ocr/support/text_render.h"
#include "ocr_win/image_ops.h"
#include "ocr_win/ocr_win.h"
#include "platform/tesseract/tesseract_ocr.h"

using namespace toravel;
using Clock = std::chrono::steady_clock;

namespace {

RgbaFrame versus_frame(const std::string& left, const std::string& right) {
  RgbaFrame f = testing::solid_frame(1920, 1080, {25, 20, 45});
  testing::draw_text(f, 150, 818, left, 26, {245, 245, 245});
  testing::draw_text(f, 1270, 818, right, 26, {245, 245, 245});
  return f;
}

double ms_since(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void on_fresh_thread(const std::function<void()>& f) { std::thread(f).join(); }

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const std::filesystem::path ocr = TORAVEL_BENCH_OCR_DIR;
  const std::vector<RgbaFrame> frames(3, versus_frame("KAZUYA99", "Paul777"));

  platform::TesseractOcrFactory factory;
  OcrEngineHost host(factory);
  NameModelRuntime runtime;
  OrtNameModels models(runtime);
  NameReaders readers{host, models};

  // The first read starts the runtime (once per process); it is reported on its own.
  double first = 0;
  on_fresh_thread([&] {
    const auto t = Clock::now();
    const PlayerNames n = read_player_names(readers, frames, NameGame::Tekken8, ocr);
    first = ms_since(t);
    std::printf("first read (starts the runtime): %.0f ms, errors %zu, left %s\n", first,
                n.errors.size(), n.left.empty() ? "-" : n.left.front().c_str());
  });

  std::vector<double> whole;
  std::map<std::string, std::vector<double>> split;
  for (int r = 0; r < runs; ++r) {
    on_fresh_thread([&] {
      const auto t = Clock::now();
      const PlayerNames n = read_player_names(readers, frames, NameGame::Tekken8, ocr);
      whole.push_back(ms_since(t));
      if (!n.errors.empty()) std::printf("  error: %s\n", n.errors.front().c_str());
    });
    // The same work source by source, each on a fresh thread so engine start-up is counted
    // where a real read pays it.
    on_fresh_thread([&] {
      auto t = Clock::now();
      const auto crops = crop_name_regions(frames, NameGame::Tekken8);
      split["crop"].push_back(ms_since(t));
      t = Clock::now();
      for (const auto& c : crops) {
        for (const auto& crop : c) (void)ocr_with_language(host, crop, "ja");
      }
      split["ja"].push_back(ms_since(t));
      t = Clock::now();
      for (const auto& c : crops) {
        for (const auto& crop : c) {
          const RgbaFrame big = name_gray_stretch(
              resize_rgba(crop, crop.width * 3, crop.height * 3, ResizeFilter::Lanczos3));
          (void)ocr_with_language(host, big, "ja");
        }
      }
      split["ja3"].push_back(ms_since(t));
      t = Clock::now();
      for (const auto& c : crops) {
        for (const auto& crop : c) (void)ocr_with_language(host, crop, "en-US");
      }
      split["en"].push_back(ms_since(t));
      t = Clock::now();
      const auto inputs = prepare_model_inputs(crops);
      split["model prepare"].push_back(ms_since(t));
      t = Clock::now();
      (void)models.recognize(ocr, inputs);
      split["models (2 sessions, 12 runs)"].push_back(ms_since(t));
    });
  }

  const double total = median(whole);
  std::printf("\nname read, 3 frames 1920x1080, %d runs: median %.0f ms (target < 1500 ms)\n",
              runs, total);
  std::printf("%-30s %10s %8s\n", "source", "median ms", "share");
  double sum = 0;
  for (const char* key : {"crop", "ja", "ja3", "en", "model prepare", "models (2 sessions, 12 runs)"}) {
    const double m = median(split[key]);
    sum += m;
    std::printf("%-30s %10.0f %7.0f%%\n", key, m, total > 0 ? 100.0 * m / total : 0.0);
  }
  // Above 100 %: the model pass runs beside the engine candidates in a real read.
  std::printf("%-30s %10.0f %7.0f%%\n", "sum of sources", sum, total > 0 ? 100.0 * sum / total : 0.0);
  return 0;
}
