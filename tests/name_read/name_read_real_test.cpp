// Whole reads on the real components: Tesseract and ONNX Runtime with the PP-OCRv4
// recogniser that stands in for the korean and eslav models (it reads Latin names, not
// Korean or Cyrillic ones).
#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

#include <filesystem>

#include "name_read/name_model.h"
#include "name_read/player_names.h"
#include "ocr/support/text_render.h"
#include "ocr_win/ocr_win.h"
#include "platform/fake/fake_ocr.h"
#include "platform/tesseract/tesseract_ocr.h"

namespace toravel {
namespace {

namespace fs = std::filesystem;
using testing::Rgb;

// Checks whole name reads with the real text engine and the real model runtime, then a read whose
// runtime library is absent. Drawn frames go through read_player_names, and the candidates that
// come back are searched by the tag of the pass that produced them. Each test builds its own
// NameModelRuntime first, because the model wrapper and the reader pair are built on top of it.
// The last test scripts the text engine, so its counts do not depend on recognition quality.
const fs::path kOcrDir = TORAVEL_OCR_RESOURCE_DIR_FOR_TESTS;

// A TEKKEN 8 versus frame: dark, with both player names in near-white in their areas.
RgbaFrame versus_frame(std::uint32_t w, std::uint32_t h, const std::string& left,
                       const std::string& right) {
  RgbaFrame f = testing::solid_frame(w, h, Rgb{25, 20, 45});
  const float sx = w / 1920.0f, sy = h / 1080.0f;
  // The text height follows the frame height: 26 pixels at 1080. At 1920x1080 the left name starts
  // at 150,818, which is 14 right of and 6 below the corner of the 624x40 name area at 136,812, so
  // the text stays inside the crop.
  const auto px = static_cast<std::uint32_t>(26 * sy);
  testing::draw_text(f, static_cast<int>(150 * sx), static_cast<int>(818 * sy), left, px,
                     Rgb{245, 245, 245});
  testing::draw_text(f, static_cast<int>(1270 * sx), static_cast<int>(818 * sy), right, px,
                     Rgb{245, 245, 245});
  return f;
}

bool any_contains(const std::vector<std::string>& all, const std::vector<std::string>& by,
                  const std::string& tag, const std::string& needle) {
  // Both lists are read with one index, so by must have at least as many entries as all.
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (by[i] == tag && all[i].find(needle) != std::string::npos) return true;
  }
  return false;
}

TEST(StandInModel, ReadsARenderedLatinNameFromAPreparedCrop) {
  // 624x40 is the size of the left name area in a 1920x1080 frame, so this matches the crop of a
  // full read.
  RgbaFrame crop = testing::solid_frame(624, 40, Rgb{25, 20, 45});
  testing::draw_text(crop, 14, 6, "KAZUYA99", 26, Rgb{245, 245, 245});
  NameModelRuntime runtime;
  auto out = name_model_recognize(runtime, kOcrDir, {name_model_prepare(crop)});
  ASSERT_TRUE(out.ok()) << out.error();
  ASSERT_EQ(out->size(), 1u);
  // The first index is the image and the second the model: 0 for korean, 1 for eslav.
  EXPECT_EQ((*out)[0][0], "KAZUYA99");  // korean folder (stand-in)
  EXPECT_EQ((*out)[0][1], "KAZUYA99");  // eslav folder (stand-in)
}

TEST(ReadPlayerNames, ReadsBothNamesFromEverySourceOnRealEngines) {
  platform::TesseractOcrFactory factory;
  OcrEngineHost host(factory);
  NameModelRuntime runtime;
  OrtNameModels models(runtime);
  NameReaders readers{host, models};
  // Two equal frames give each text the chance to come back twice, which the merge check at the
  // end relies on.
  const std::vector<RgbaFrame> frames(2, versus_frame(1920, 1080, "KAZUYA99", "Paul777"));
  const PlayerNames n = read_player_names(readers, frames, NameGame::Tekken8, kOcrDir);
  EXPECT_TRUE(n.errors.empty()) << n.errors.front();
  EXPECT_EQ(n.frames, 2u);
  for (const char* tag : {"en", "ko", "cyr"}) {
    EXPECT_TRUE(any_contains(n.left_all, n.left_by, tag, "KAZUYA")) << tag << ": " << write_player_names(n);
    EXPECT_TRUE(any_contains(n.right_all, n.right_by, tag, "Paul")) << tag << ": " << write_player_names(n);
  }
  EXPECT_EQ(n.left_all.size(), n.left_by.size());
  EXPECT_LT(n.left.size(), n.left_all.size());  // repeats across frames are merged
}

TEST(ReadPlayerNames, WithoutTheRuntimeEveryReadCarriesOnePaddleEntry) {
  // The process id keeps test processes that run side by side out of each other's folder.
  const fs::path dir = fs::temp_directory_path() / ("toravel-ocr-noruntime-" + std::to_string(::getpid()));
  fs::create_directories(dir / "korean");
  platform::FakeOcrFactory factory;
  factory.set_script([](const std::string&, const platform::OcrBitmap&) {
    return Result<std::vector<platform::OcrEngineLine>>(
        std::vector<platform::OcrEngineLine>{{"NAME", {{0, 0, 1, 1}}}});
  });
  OcrEngineHost host(factory);
  NameModelRuntime runtime;
  OrtNameModels models(runtime);
  NameReaders readers{host, models};
  const std::string want = "paddle: " + (dir / "libonnxruntime.so").string() + " がありません";
  // The second pass reuses the same runtime, so a remembered start failure must be reported again
  // in the same single entry.
  for (int read = 0; read < 2; ++read) {
    const PlayerNames n = read_player_names(
        readers, std::vector<RgbaFrame>(3, versus_frame(1920, 1080, "A", "B")), NameGame::Tekken8, dir);
    EXPECT_EQ(n.errors, std::vector<std::string>{want});
    // Three frames times the three engine passes (ja, ja3, en) give nine candidates on each side.
    EXPECT_EQ(n.left_all.size(), 9u);  // the engine candidates stay
    EXPECT_EQ(std::count(n.left_by.begin(), n.left_by.end(), "ko"), 0);
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace toravel
