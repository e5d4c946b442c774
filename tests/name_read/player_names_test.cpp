// The name-reading driver and PlayerNames: name areas, the grey stretch, the merge of
// candidates, the two JSON forms, the sample image, and a whole read on scripted engines.
#include <gtest/gtest.h>

#include "name_read/name_model.h"
#include "name_read/player_names.h"
#include "ocr_win/ocr_win.h"
#include "platform/fake/fake_ocr.h"

namespace toravel {
namespace {

using platform::FakeOcrFactory;
using platform::OcrEngineLine;

// Pins down the steps of a name read one by one and then runs the whole driver on scripted
// engines. The helper below makes an opaque frame of one grey value, whose size decides the crop
// sizes. Scripted engine answers carry the language and the bitmap width, and scripted model
// answers carry the image index, so each candidate in a PlayerNames can be traced back to its
// frame, side and pass. The texts and their tags lie in parallel lists, with the frames in order
// and the passes in order within each frame.
RgbaFrame frame_of(std::uint32_t w, std::uint32_t h, std::uint8_t v = 40) {
  RgbaFrame f{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4, v)};
  for (std::size_t i = 3; i < f.pixels.size(); i += 4) f.pixels[i] = 255;
  return f;
}

TEST(NameRect, ScalesTheReferenceAreasWithTruncation) {
  struct Case {
    std::uint32_t W, H;
    int side;
    NameGame game;
    PixelRect want;
  };
  // Horizontal values scale by W / 1920 and vertical ones by H / 1080, and the fraction is
  // dropped. For 10x10, 136 gives 0.7 and so 0, 812 gives 7.5 and so 7, 624 gives 3.25 and so 3,
  // and 40 gives 0.37, which would be 0 and is raised to 1.
  const Case cases[] = {
      {1920, 1080, 0, NameGame::Tekken8, {136, 812, 624, 40}},
      {1920, 1080, 1, NameGame::Tekken8, {1250, 812, 630, 40}},
      {1920, 1080, 0, NameGame::Sf6, {330, 903, 375, 38}},
      {1920, 1080, 1, NameGame::Sf6, {1348, 903, 364, 38}},
      {3840, 2160, 0, NameGame::Tekken8, {272, 1624, 1248, 80}},
      {1280, 720, 0, NameGame::Sf6, {220, 602, 250, 25}},  // trunc(38 x 0.6667)
      {10, 10, 0, NameGame::Tekken8, {0, 7, 3, 1}},        // a zero height becomes 1
      {1, 1, 1, NameGame::Tekken8, {0, 0, 1, 1}},          // clamped inside the frame
      {0, 1080, 0, NameGame::Tekken8, {0, 0, 0, 0}},       // no pixels, no area
  };
  for (const auto& c : cases) {
    const PixelRect r = name_rect(c.W, c.H, c.side, c.game);
    EXPECT_EQ(r.x, c.want.x) << c.W << "x" << c.H << " side " << c.side;
    EXPECT_EQ(r.y, c.want.y) << c.W << "x" << c.H << " side " << c.side;
    EXPECT_EQ(r.width, c.want.width) << c.W << "x" << c.H << " side " << c.side;
    EXPECT_EQ(r.height, c.want.height) << c.W << "x" << c.H << " side " << c.side;
  }
}

TEST(NameGrayStretch, SpreadsTheGreyRangeAndLeavesFlatImagesAlone) {
  // The greys 50, 100 and 150 are spread over 0 to 255: (100 - 50) * 255 / 100 = 127.5, cut to
  // 127. The alpha of 9 is not kept; the output is opaque.
  RgbaFrame img{3, 1, {50, 50, 50, 9, 100, 100, 100, 9, 150, 150, 150, 9}};
  const RgbaFrame s = name_gray_stretch(img);
  EXPECT_EQ(s.pixels, (std::vector<std::uint8_t>{0, 0, 0, 255, 127, 127, 127, 255, 255, 255,
                                                 255, 255}));
  // (299*255 + 587*0 + 114*0) / 1000 = 76 for pure red; one value means flat.
  RgbaFrame red{2, 1, {255, 0, 0, 255, 255, 0, 0, 255}};
  EXPECT_EQ(name_gray_stretch(red).pixels,
            (std::vector<std::uint8_t>{76, 76, 76, 255, 76, 76, 76, 255}));
}

// Each frame holds two lists, index 0 for left and 1 for right, with pairs of text and tag. A
// candidate that is blank after trimming is dropped together with its tag, otherwise the tags
// behind it would shift onto other texts.
TEST(AssemblePlayerNames, TrimsDropsBlanksAndKeepsTagsInStep) {
  FrameCandidates c(3);
  for (auto& frame : c) {
    // The three spellings differ in surrounding white space alone, including the wide space U+3000
    // and a line break, so after trimming they merge into one name.
    frame[0] = {{"KAZUYA_99", "ja"}, {" KAZUYA_99\u3000", "ja3"}, {"KAZUYA_99\n", "en"}};
    frame[1] = {{"   ", "ja"}, {"", "ja3"}, {"Jin", "en"}, {"\u00a0", "ko"}, {"Jln", "cyr"}};
  }
  const PlayerNames n = assemble_player_names(c, 123, {});
  EXPECT_EQ(n.left_all.size(), 9u);
  EXPECT_EQ(n.left, std::vector<std::string>{"KAZUYA_99"});
  EXPECT_EQ(n.left_by, (std::vector<std::string>{"ja", "ja3", "en", "ja", "ja3", "en", "ja",
                                                 "ja3", "en"}));
  // Of the five right candidates per frame, ja, ja3 and ko are blank, U+00A0 counting as white
  // space. Jin and Jln stay, giving 2 * 3 = 6 entries, while the merged list keeps each text once
  // in the order first seen.
  EXPECT_EQ(n.right_all, (std::vector<std::string>{"Jin", "Jln", "Jin", "Jln", "Jin", "Jln"}));
  EXPECT_EQ(n.right_by, (std::vector<std::string>{"en", "cyr", "en", "cyr", "en", "cyr"}));
  EXPECT_EQ(n.right, (std::vector<std::string>{"Jin", "Jln"}));
  EXPECT_EQ(n.frames, 3u);
  EXPECT_EQ(n.ms, 123u);
}

// An error is dropped when it equals the one just before it, so a repeat after a different error
// stays. The errors pass through even though no frame is given.
TEST(AssemblePlayerNames, CollapsesOnlyAdjacentEqualErrors) {
  const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> cases = {
      {{"a", "a", "b", "a"}, {"a", "b", "a"}},
      {{"a", "a", "a"}, {"a"}},
      {{"a", "b", "a", "b"}, {"a", "b", "a", "b"}},
      {{}, {}},
  };
  for (const auto& [in, want] : cases) {
    EXPECT_EQ(assemble_player_names({}, 0, in).errors, want);
  }
}

TEST(PlayerNamesJson, PayloadKeepsDeclaredOrderAndStoredCopyIsKeyOrdered) {
  PlayerNames n;
  n.left = {"A"};
  // The quote inside the name checks that both writers escape it.
  n.right = {"B\"x"};
  n.left_all = {"A", "A"};
  n.right_all = {"B\"x"};
  n.left_by = {"ja", "en"};
  n.right_by = {"ko"};
  n.frames = 2;
  n.ms = 1500;
  n.errors = {"ja: language not available"};
  EXPECT_EQ(write_player_names(n),
            R"({"left":["A"],"right":["B\"x"],"leftAll":["A","A"],"rightAll":["B\"x"],)"
            R"("leftBy":["ja","en"],"rightBy":["ko"],"frames":2,"ms":1500,)"
            R"("errors":["ja: language not available"]})");
  // The same values as above, but with the keys sorted by name, so this text cannot be swapped for
  // the payload in a byte comparison.
  EXPECT_EQ(to_compact_json(player_names_to_json(n)),
            R"({"errors":["ja: language not available"],"frames":2,"left":["A"],)"
            R"("leftAll":["A","A"],"leftBy":["ja","en"],"ms":1500,"right":["B\"x"],)"
            R"("rightAll":["B\"x"],"rightBy":["ko"]})");
  // An empty result still writes all nine keys, with empty lists instead of missing ones.
  EXPECT_EQ(write_player_names(PlayerNames{}),
            R"({"left":[],"right":[],"leftAll":[],"rightAll":[],"leftBy":[],"rightBy":[],)"
            R"("frames":0,"ms":0,"errors":[]})");
}

TEST(NameSampleImage, IsOpaqueBlackOutsideBothNameAreas) {
  RgbaFrame f = frame_of(1920, 1080, 200);
  const RgbaFrame s = name_sample_image(f, NameGame::Tekken8);
  ASSERT_EQ(s.width, 1920u);
  ASSERT_EQ(s.height, 1080u);
  auto at = [&](std::uint32_t x, std::uint32_t y) { return &s.pixels[(std::size_t{y} * 1920 + x) * 4]; };
  // These are corner pixels that must survive. The left area starts at 136 and is 624 wide, so its
  // last column is 136 + 624 - 1 = 759, and its last row is 812 + 40 - 1 = 851. The right area
  // ends at 1250 + 630 - 1 = 1879.
  for (auto [x, y] : {std::pair{136u, 812u}, std::pair{759u, 851u}, std::pair{1250u, 812u},
                      std::pair{1879u, 851u}}) {
    EXPECT_EQ(at(x, y)[0], 200) << x << "," << y;
  }
  // The first four points lie one pixel outside the left area, one for each edge, so an area that
  // is off by one shows here. Alpha is checked as well, because black must be opaque and not
  // transparent.
  for (auto [x, y] : {std::pair{135u, 812u}, std::pair{760u, 812u}, std::pair{136u, 811u},
                      std::pair{136u, 852u}, std::pair{1000u, 830u}, std::pair{0u, 0u}}) {
    EXPECT_EQ(at(x, y)[0], 0) << x << "," << y;
    EXPECT_EQ(at(x, y)[3], 255) << x << "," << y;
  }
  EXPECT_EQ(name_sample_image(RgbaFrame{}, NameGame::Sf6).pixels.size(), 0u);
}

// Scripted model pass: records what it was given, answers per image.
class FakeNameModels : public NameModels {
 public:
  Result<std::vector<std::vector<std::string>>> recognize(
      const std::filesystem::path& folder, const std::vector<GrayImage>& images) override {
    // Counted and recorded before the failure check, so a failing call is seen as well.
    ++calls;
    seen_folder = folder;
    seen_images = images.size();
    if (fail) return err(*fail);
    std::vector<std::vector<std::string>> out;
    for (std::size_t i = 0; i < images.size(); ++i) {
      // The number is the image's place in the call. Crops arrive as left then right for each
      // frame, so ko2 is the left name of the second frame.
      out.push_back({"ko" + std::to_string(i), "cyr" + std::to_string(i)});
    }
    return out;
  }
  int calls = 0;
  std::filesystem::path seen_folder;
  std::size_t seen_images = 0;
  // Unset means success; a text here makes each recognize call return it as the error.
  std::optional<std::string> fail;
};

// Members are initialised in the order they are declared. host is built from factory, and readers
// from host and models, so this order must be kept.
struct Readers {
  FakeOcrFactory factory;
  OcrEngineHost host{factory};
  FakeNameModels models;
  NameReaders readers{host, models};
};

// Engine answer naming the call's language and bitmap width, so every candidate is traceable.
void script_by_size(FakeOcrFactory& f) {
  f.set_script([](const std::string& tag, const platform::OcrBitmap& b) {
    return Result<std::vector<OcrEngineLine>>(std::vector<OcrEngineLine>{
        {tag + ":" + std::to_string(b.width), {{0, 0, 1, 1}}}});
  });
}

TEST(ReadPlayerNames, ThreeFramesMakeEighteenEngineCallsAndTwelveModelTexts) {
  Readers r;
  script_by_size(r.factory);
  const std::vector<RgbaFrame> frames(3, frame_of(1920, 1080));
  const PlayerNames n =
      read_player_names(r.readers, frames, NameGame::Tekken8, std::filesystem::path("/res/ocr"));
  const auto calls = r.factory.calls();
  ASSERT_EQ(calls.size(), 18u);
  // Per crop: ja on the crop, ja on the three-times grey copy, en-US on the crop.
  const std::uint32_t widths[] = {624, 1872, 624, 630, 1890, 630};
  // Six calls make up a frame, three for each side, so i % 6 picks the width and i % 3 the pass.
  // The middle pass works on the enlarged copy: 624 * 3 = 1872 wide and 40 * 3 = 120 high.
  for (std::size_t i = 0; i < 18; ++i) {
    EXPECT_EQ(calls[i].tag, i % 3 == 2 ? "en-US" : "ja") << i;
    EXPECT_EQ(calls[i].width, widths[i % 6]) << i;
    EXPECT_EQ(calls[i].height, i % 3 == 1 ? 120u : 40u) << i;
  }
  // All six crops go to the models in one call, not one call per frame.
  EXPECT_EQ(r.models.calls, 1);
  EXPECT_EQ(r.models.seen_folder, std::filesystem::path("/res/ocr"));
  EXPECT_EQ(r.models.seen_images, 6u);
  EXPECT_EQ(n.frames, 3u);
  EXPECT_TRUE(n.errors.empty());
  // Five candidates per frame on one side: three from the engine and two from the models. Three
  // frames make 15.
  ASSERT_EQ(n.left_all.size(), 15u);
  EXPECT_EQ(std::vector<std::string>(n.left_all.begin(), n.left_all.begin() + 10),
            (std::vector<std::string>{"ja:624", "ja:1872", "en-US:624", "ko0", "cyr0", "ja:624",
                                      "ja:1872", "en-US:624", "ko2", "cyr2"}));
  EXPECT_EQ(std::vector<std::string>(n.left_by.begin(), n.left_by.begin() + 5),
            (std::vector<std::string>{"ja", "ja3", "en", "ko", "cyr"}));
  EXPECT_EQ(n.right_all[3], "ko1");
  // Index 14 is the last candidate of the third frame. Its right crop is image 2 * 2 + 1 = 5.
  EXPECT_EQ(n.right_all[14], "cyr5");
  // The engine texts are equal in all frames and appear once, while the model texts differ per
  // frame: 3 + 3 * 2 = 9 entries, in the order first seen.
  EXPECT_EQ(n.left, (std::vector<std::string>{"ja:624", "ja:1872", "en-US:624", "ko0", "cyr0",
                                              "ko2", "cyr2", "ko4", "cyr4"}));
}

TEST(ReadPlayerNames, EngineFailuresCollapseAsNeighboursAndOtherCandidatesStay) {
  Readers only_ja;
  only_ja.factory.set_unavailable({"ja"});
  script_by_size(only_ja.factory);
  const std::vector<RgbaFrame> frames(2, frame_of(1280, 720));
  PlayerNames n = read_player_names(only_ja.readers, frames, NameGame::Sf6, std::nullopt);
  // The language is asked for twice per crop, so four crops bring eight equal errors. The en-US
  // calls succeed and put nothing between them, so all eight collapse into one.
  EXPECT_EQ(n.errors, std::vector<std::string>{"ja: language not available"});
  // The Sf6 area is 375 wide at 1920, which is 250 at 1280.
  EXPECT_EQ(n.left_all, (std::vector<std::string>{"en-US:250", "en-US:250"}));
  EXPECT_EQ(n.left_by, (std::vector<std::string>{"en", "en"}));

  Readers both;
  both.factory.set_unavailable({"ja", "en-US"});
  n = read_player_names(both.readers, frames, NameGame::Sf6, std::nullopt);
  // Now each crop ends with an en-US error that separates the ja pairs: four crops times two
  // remaining entries.
  ASSERT_EQ(n.errors.size(), 8u);  // one pair per crop: ja (twice, collapsed), then en-US
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(n.errors[i], i % 2 ? "en-US: language not available" : "ja: language not available");
  }
  EXPECT_TRUE(n.left_all.empty());
  EXPECT_TRUE(n.right.empty());
  EXPECT_EQ(n.frames, 2u);
}

TEST(ReadPlayerNames, ModelsRunOnlyWithAFolderAndTheirFailureIsOnePaddleEntry) {
  Readers none;
  script_by_size(none.factory);
  PlayerNames n = read_player_names(none.readers, {frame_of(1920, 1080)}, NameGame::Tekken8,
                                    std::nullopt);
  EXPECT_EQ(none.models.calls, 0);
  for (const auto& tag : n.left_by) EXPECT_TRUE(tag == "ja" || tag == "ja3" || tag == "en");
  EXPECT_TRUE(n.errors.empty());

  Readers failing;
  script_by_size(failing.factory);
  // The driver puts "paddle: " in front of this text and reports it once, although six crops were
  // waiting.
  failing.models.fail = "/res/ocr/libonnxruntime.so がありません";
  n = read_player_names(failing.readers, std::vector<RgbaFrame>(3, frame_of(1920, 1080)),
                        NameGame::Tekken8, std::filesystem::path("/res/ocr"));
  EXPECT_EQ(n.errors, std::vector<std::string>{"paddle: /res/ocr/libonnxruntime.so がありません"});
  // Three engine passes over three frames: the failed models take no engine candidate away.
  EXPECT_EQ(n.left_all.size(), 9u);
  EXPECT_EQ(n.right_all.size(), 9u);
}

TEST(ReadPlayerNames, EmptyAndTinyFramesGiveErrorsNotCrashes) {
  Readers r;
  script_by_size(r.factory);
  // The first frame has no size, the second is smaller than a scaled name area, and the third
  // states a size that its pixel buffer does not hold.
  const std::vector<RgbaFrame> frames = {RgbaFrame{}, frame_of(2, 2),
                                         RgbaFrame{1920, 1080, {}}};  // short buffer
  const PlayerNames n =
      read_player_names(r.readers, frames, NameGame::Tekken8, std::filesystem::path("/x/ocr"));
  EXPECT_EQ(n.frames, 3u);
  ASSERT_FALSE(n.errors.empty());
  EXPECT_EQ(n.errors.front(), "ja: The image is empty");
  // The 2x2 frame still has one-pixel name areas that the engine reads.
  EXPECT_NE(std::find(n.left_all.begin(), n.left_all.end(), "en-US:1"), n.left_all.end());
  // Frames without usable pixels still hand over two crops each, so three frames make six images
  // and an image's place still tells its frame and side.
  EXPECT_EQ(r.models.seen_images, 6u);
  // Without frames there is nothing to fail, so the error list stays empty too.
  const PlayerNames empty = read_player_names(r.readers, {}, NameGame::Sf6, std::nullopt);
  EXPECT_EQ(empty.frames, 0u);
  EXPECT_TRUE(empty.errors.empty());
}

}  // namespace
}  // namespace toravel
