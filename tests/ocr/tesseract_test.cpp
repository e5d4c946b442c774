// The real engine: Tesseract 5 with the Debian language data the set-up installs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "common/json_text.h"
#include "ocr/support/text_render.h"
#include "ocr_win/ocr_win.h"
#include "platform/tesseract/tesseract_ocr.h"

namespace toravel {
namespace {

using testing::Rgb;

// Light text on a dark ground is read with both the English and the Japanese data. The test looks
// for the name inside the result and does not compare the whole string, so a misread digit does
// not fail it.
TEST(Tesseract, ReadsARenderedLatinNameInEveryNameLanguage) {
  platform::TesseractOcrFactory factory;
  OcrEngineHost host(factory);
  const RgbaFrame img = testing::text_image("KAZUYA 99", 28, Rgb{240, 240, 240}, Rgb{20, 24, 40});
  for (const char* tag : {"en-US", "ja"}) {
    auto text = ocr_with_language(host, img, tag);
    ASSERT_TRUE(text.ok()) << tag << ": " << text.error();
    EXPECT_NE(text->find("KAZUYA"), std::string::npos) << tag << " read '" << *text << "'";
  }
}

TEST(Tesseract, MultiPassGivesLinesWithBoxesAroundTheText) {
  platform::TesseractOcrFactory factory;
  OcrEngineHost host(factory);
  RgbaFrame img = testing::solid_frame(600, 200, Rgb{10, 10, 10});
  // The position is chosen so that the expected fractions are easy to derive: x is 150 / 600 =
  // 0.25, and y is 80 / 200 = 0.4 plus the small gap between the top of the line and the capitals,
  // hence about 0.43 below.
  testing::draw_text(img, 150, 80, "TEKKEN", 30, Rgb{250, 250, 250});
  auto out = ocr_multi_pass(host, img);
  ASSERT_TRUE(out.ok()) << out.error();
  const Json lines = Json::parse(*out);
  ASSERT_TRUE(lines.is_array());
  int found = 0;
  for (const auto& l : lines) {
    // Lines that misread the word are skipped and not failed, since passes differ in scale and
    // contrast. The count after the loop makes sure that enough of them did read it.
    if (l["text"].get<std::string>().find("TEKKEN") == std::string::npos) continue;
    ++found;
    EXPECT_EQ(l["confidence"].get<double>(), 1.0);
    EXPECT_NEAR(l["x"].get<double>(), 0.25, 0.05);
    EXPECT_NEAR(l["y"].get<double>(), 0.43, 0.08);
    EXPECT_GT(l["w"].get<double>(), 0.1);
    EXPECT_LT(l["w"].get<double>(), 0.5);
  }
  EXPECT_GE(found, 2) << *out;  // several passes read it
}

TEST(Tesseract, ConcurrentCallsEachGetTheirOwnEngine) {
  // Engines are pooled between calls; two threads must never share one.
  platform::TesseractOcrFactory factory;
  OcrEngineHost host(factory);
  const RgbaFrame a = testing::text_image("HEIHACHI", 26, Rgb{240, 240, 240}, Rgb{20, 20, 20});
  const RgbaFrame b = testing::text_image("NINA 42", 26, Rgb{240, 240, 240}, Rgb{20, 20, 20});
  // Sized before the threads start, so the vector never reallocates and each thread writes to its
  // own slot without a lock.
  std::vector<std::string> got(6);
  std::vector<std::thread> threads;
  for (int i = 0; i < 6; ++i) {
    // The index is captured by value because the loop variable changes while the threads run.
    threads.emplace_back([&, i] {
      for (int k = 0; k < 2; ++k) {
        auto t = ocr_with_language(host, i % 2 ? b : a, "en-US");
        // An error text is stored in place of the reading, so a failed call shows up in the
        // comparison after the join instead of being lost inside the thread.
        got[i] += t.ok() ? *t : t.error();
        got[i] += "|";
      }
    });
  }
  for (auto& t : threads) t.join();
  // Odd and even threads read different images, so an engine shared by two calls could show up as
  // the other image's text. Each slot must hold its own text twice, once per call.
  for (int i = 0; i < 6; ++i) {
    const std::string want = i % 2 ? "NINA 42" : "HEIHACHI";
    EXPECT_EQ(got[i], want + "|" + want + "|") << i;
  }
}

// No text is a valid result: the single call gives an empty string and the multi-pass call an
// empty JSON array, both without an error.
TEST(Tesseract, AFlatImageReadsAsNothing) {
  platform::TesseractOcrFactory factory;
  OcrEngineHost host(factory);
  const RgbaFrame img = testing::solid_frame(300, 40, Rgb{30, 30, 30});
  auto text = ocr_with_language(host, img, "en-US");
  ASSERT_TRUE(text.ok()) << text.error();
  EXPECT_EQ(*text, "");
  auto multi = ocr_multi_pass(host, img);
  ASSERT_TRUE(multi.ok()) << multi.error();
  EXPECT_EQ(*multi, "[]");
  // A single pixel is the smallest frame that has any content, and it must get through the engine
  // without an error as well.
  auto tiny = ocr_with_language(host, testing::solid_frame(1, 1, Rgb{255, 255, 255}), "ja");
  ASSERT_TRUE(tiny.ok()) << tiny.error();
  EXPECT_EQ(*tiny, "");
}

TEST(Tesseract, MissingLanguageDataIsLanguageNotAvailable) {
  // The factory is pointed at a folder that holds no language data. Creating it is harmless if it
  // is left from an earlier run, and its name keeps it apart from real data folders.
  const auto empty = std::filesystem::temp_directory_path() / "toravel-ocr-no-tessdata";
  std::filesystem::create_directories(empty);
  platform::TesseractOcrFactory factory(empty);
  OcrEngineHost host(factory);
  const RgbaFrame img = testing::text_image("ABC", 20, Rgb{255, 255, 255}, Rgb{0, 0, 0});
  auto ja = ocr_with_language(host, img, "ja");
  ASSERT_FALSE(ja.ok());
  EXPECT_EQ(ja.error(), "ja: language not available (jpn.traineddata is not installed)");
  auto multi = ocr_multi_pass(host, img);
  EXPECT_EQ(multi.error(),
            "OCRエンジン作成失敗: language not available (eng.traineddata is not installed)");

  // With the default data folder an unknown tag has to fail too. Just the start of the message is
  // fixed here, since the detail after it may differ from the missing-file case.
  platform::TesseractOcrFactory real;
  OcrEngineHost real_host(real);
  auto unknown = ocr_with_language(real_host, img, "tlh");
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error().rfind("tlh: language not available", 0), 0u) << unknown.error();
}

// A tag without a mapping gives nullopt instead of falling back to some other language. The second
// half checks the machine, not the code: the data files behind the four mapped tags must exist, or
// the other tests here cannot read anything.
TEST(Tesseract, LanguageTagsMapToInstalledData) {
  EXPECT_EQ(platform::tesseract_language_for("ja"), "jpn");
  EXPECT_EQ(platform::tesseract_language_for("en-US"), "eng");
  EXPECT_EQ(platform::tesseract_language_for("ko"), "kor");
  EXPECT_EQ(platform::tesseract_language_for("ru"), "rus");
  EXPECT_EQ(platform::tesseract_language_for("fr"), std::nullopt);
  for (const char* lang : {"eng", "jpn", "kor", "rus"}) {
    EXPECT_TRUE(std::filesystem::exists(platform::default_tessdata_dir() /
                                        (std::string(lang) + ".traineddata")))
        << lang << " data missing: scripts/setup.sh installs tesseract-ocr-" << lang;
  }
}

}  // namespace
}  // namespace toravel
