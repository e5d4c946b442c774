// The toravel-recognize tool on PNG files written here.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>

#include "common/json_text.h"
#include "recognition/frame_synth.h"
#include "tmpl_match/name_assets.h"
#include "tmpl_match/sf6/sf6_assets.h"

namespace toravel {
namespace {

// Draws synthetic game frames, saves them as PNGs in a scratch directory, runs the recognizer
// executable on them through a shell and checks the JSON it prints. The helper here parses one
// JSON value per line of standard output and can pass back the exit status. The fixture owns the
// directory, so images must be written before the tool is started.
std::vector<Json> run(const std::string& args, int* status = nullptr) {
  const std::string cmd = std::string(TORAVEL_RECOGNIZE_EXE) + " " + args;
  std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), &pclose);
  std::vector<Json> lines;
  std::array<char, 65536> buf;
  while (fgets(buf.data(), buf.size(), p.get())) lines.push_back(Json::parse(buf.data()));
  // Releasing the pointer first leaves its deleter nothing to close, so the stream is closed once
  // and its status kept. The value is the raw wait status, good for a zero test but not an exit
  // code.
  const int rc = pclose(p.release());
  if (status) *status = rc;
  return lines;
}

class RecognizeCli : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's
    // directories.
    dir_ = std::filesystem::temp_directory_path() /
           ("toravel-recognize-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string path(const char* name) { return (dir_ / name).string(); }
  std::filesystem::path dir_;
};

TEST_F(RecognizeCli, PrintsOneLinePerFileForBothGames) {
  const NameAssets& t8 = *name_assets();
  RgbaFrame a = testkit::solid_frame(1280, 720, {22, 26, 44});
  // Taking the strip bounds from the loaded assets puts the drawn names where those assets place
  // the strip.
  const testkit::StripLayout L8{t8.strip.yTop, t8.strip.yBottom, double(t8.strip.xStart), double(t8.strip.rEnd)};
  testkit::draw_strip_name(a, L8, 0, "PANDA", 89, {240, 240, 240});
  testkit::draw_strip_name(a, L8, 1, "BRYAN", 92, {240, 240, 240});
  ASSERT_TRUE(testkit::write_png(a, path("t8.png")));

  const Sf6Assets& sf6 = *sf6_assets();
  RgbaFrame b = testkit::solid_frame(1920, 1080, {16, 18, 24});
  const testkit::StripLayout L6{sf6.strip.yTop, sf6.strip.yBottom, double(sf6.strip.xStart), double(sf6.strip.rEnd)};
  testkit::draw_strip_name(b, L6, 0, "VEGA", 69, {235, 235, 235});
  testkit::draw_strip_name(b, L6, 1, "CAMMY", 91, {235, 235, 235});
  ASSERT_TRUE(testkit::write_png(b, path("sf6.png")));

  int status = -1;
  // The last file is never written: it must still give a line of its own, in argument order, and
  // make the status nonzero.
  const auto lines = run(path("t8.png") + " " + path("sf6.png") + " " + path("missing.png"), &status);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0]["game"], "tekken8");
  EXPECT_EQ(lines[0]["fighters"], (Json{{"left", "Panda"}, {"right", "Bryan"}}));
  EXPECT_TRUE(lines[0].contains("roundMarks"));
  EXPECT_EQ(lines[1]["game"], "sf6");
  // The strip text VEGA is reported as M.Bison, so the output name need not equal the drawn one.
  EXPECT_EQ(lines[1]["fighters"], (Json{{"left", "M.Bison"}, {"right", "Cammy"}}));
  EXPECT_EQ(lines[1]["control"]["left"], "unclassified");
  EXPECT_TRUE(lines[1]["you"].is_null());
  EXPECT_EQ(lines[1]["result"], false);
  EXPECT_EQ(lines[2]["file"], path("missing.png"));
  EXPECT_TRUE(lines[2].contains("error"));
  EXPECT_NE(status, 0);

  // Forcing the game on the TEKKEN 8 frame still yields a line, with a null fighter instead of a
  // wrong name.
  const auto forced = run("--game sf6 " + path("t8.png"));
  ASSERT_EQ(forced.size(), 1u);
  EXPECT_EQ(forced[0]["game"], "sf6");
  EXPECT_TRUE(forced[0]["fighters"]["left"].is_null());
}

}  // namespace
}  // namespace toravel
