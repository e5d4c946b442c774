/*
 * Checks a scan started by hand from window lookup to emitted event, then the window preview and
 * the window list. Each manual scan runs against a rig whose fake capture, readers and OCR answer
 * from plain fields: a test fills those fields, calls run_manual_scan once, and compares its
 * return value with the events drained from the sink. A temporary folder receives the picture and
 * debug file, so their presence shows which path the scan took. The remaining tests call the log,
 * preview and list functions directly.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "lib/scan/manual_scan.h"
#include "lib/scan/scan_target.h"
#include "scanner/loop_support.h"
#include "scanner/test_support.h"

namespace toravel {
namespace {
namespace fs = std::filesystem;
using namespace testing_support;
using fake::FakeCapture;
using fake::FakeCaptureWindow;

FighterHit named(std::string n, float s = 0.8f) {
  FighterHit h;
  h.name = std::move(n);
  h.score = s;
  h.threshold = 170;
  return h;
}

// The env is built from the members above it, and its callbacks capture this rig's address. It
// must therefore stay declared after them, and a rig must not be copied or moved once built.
struct ManualRig {
  FakeCapture cap;
  ScannerState state;
  ManualClock clock;
  RecordingSink sink;
  TempDir dir;
  FighterNamesRead reading;
  std::optional<std::pair<Sf6FighterHit, Sf6FighterHit>> sf6;
  // An empty JSON list, so by default OCR succeeds but finds no text.
  Result<std::string> ocr = std::string("[]");
  int ocr_calls = 0;
  ManualScanEnv env{cap, state, sink, clock, ScanTraceSink{dir.path(), [this] { return clock.unix_ms(); }}, false,
                    nullptr, nullptr, nullptr, nullptr};
  ManualRig() {
    // The callbacks look at the rig's fields when called, so a test may set reading, sf6 or ocr
    // after construction.
    env.fighter_names = [this](const RgbaFrame&) { return reading; };
    env.describe = [](const RgbaFrame&, std::string_view, bool) { return std::optional<std::string>(R"({"sides":[]})"); };
    env.sf6_pair = [this](const RgbaFrame&) { return sf6; };
    env.ocr_image = [this](std::string_view) {
      ++ocr_calls;
      return ocr;
    };
  }
  // The default frame is plain mid-grey rather than empty, which gets a window past the
  // black-frame error without giving the readers anything real to find.
  void window(WindowHandle id, std::string title, RgbaFrame f = solid_frame(160, 90, 90, 90, 90)) {
    FakeCaptureWindow w;
    w.id = id;
    w.title = std::move(title);
    w.frame = std::move(f);
    cap.put_window(w);
  }
  std::vector<Event> events() { return sink.take(); }
};

TEST(ManualScan, TekkenTemplatesReadBothSidesWithoutOcrOrFiles) {
  ManualRig rig;
  rig.window(1, "TEKKEN 8");
  rig.reading.left = named("KAZUYA");
  rig.reading.right = named("JIN", 0.9f);
  // No value means success; on failure the same call returns the error text.
  EXPECT_EQ(run_manual_scan(rig.env, false), std::nullopt);
  auto ev = rig.events();
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].name, "scan-start");
  EXPECT_EQ(ev[0].label, "main");
  EXPECT_EQ(ev[1].name, "ocr-result");
  Json lines = inner(ev[1].payload);
  ASSERT_EQ(lines.size(), 1u);
  // The payload is a list of line lists: one list here, holding one line for each side.
  EXPECT_EQ(lines[0].size(), 2u);
  EXPECT_EQ(rig.ocr_calls, 0);
  EXPECT_FALSE(fs::exists(rig.dir.path() / kManualPicture));
  EXPECT_FALSE(fs::exists(rig.dir.path() / "toravel-ocr-debug-0.json"));
  EXPECT_FALSE(rig.state.last_miss_report.get());
}

// A single template hit is not enough to skip OCR. The scan then writes the picture and the debug
// file, and joins the OCR line for one side with the template line for the other.
TEST(ManualScan, OneSideReadFallsBackToOcrOnThePicture) {
  ManualRig rig;
  rig.window(1, "TEKKEN 8");
  rig.reading.left = named("KAZUYA");
  // The quotes check that the trace is escaped when written to the debug JSON and comes back
  // unchanged.
  rig.reading.trace = "L \"only\"";
  rig.ocr = std::string(R"([{"confidence":1.0,"h":0.1,"text":"JIN","w":0.1,"x":0.8,"y":0.7}])");
  EXPECT_EQ(run_manual_scan(rig.env, false), std::nullopt);
  auto ev = rig.events();
  Json lines = inner(ev.back().payload);
  ASSERT_EQ(lines[0].size(), 2u);
  EXPECT_EQ(lines[0][0]["text"], "JIN");     // OCR lines first
  EXPECT_EQ(lines[0][1]["text"], "KAZUYA");  // then the template line
  EXPECT_TRUE(fs::exists(rig.dir.path() / kManualPicture));
  Json debug = Json::parse(slurp(rig.dir.path() / "toravel-ocr-debug-0.json"));
  EXPECT_EQ(debug["tmpl"], "L \"only\"");
  EXPECT_EQ(debug["ocrSkipped"], false);
  EXPECT_EQ(debug["lines"].size(), 2u);
  Json report = Json::parse(*rig.state.last_miss_report.get());
  EXPECT_EQ(report["src"], "manual");
}

// Every case gets a fresh rig and must fail the same way: the returned text, then exactly two
// events, scan-start and ocr-error, both carrying the label of the game that was asked for.
TEST(ManualScan, ErrorsGoOutAsOcrErrorWithTheSameText) {
  struct Case {
    const char* what;
    bool sf6;
    std::function<void(ManualRig&)> set_up;
    std::string text;
    const char* label;
  };
  const Case cases[] = {
      {"no game", false, [](ManualRig&) {}, kNoTekkenText, "main"},
      {"chosen window missing", false, [](ManualRig& r) {
         // The game is open, yet the scan must not fall back to it once another title has been
         // chosen.
         r.window(1, "TEKKEN 8");
         r.state.scan_window_title.set(std::string("OBS"));
       }, kNoChosenWindowText, "main"},
      {"capture fails", false, [](ManualRig& r) {
         r.window(1, "OBS");
         // With no frame and an error set, the window is still found by title but its capture
         // fails, and the error text is appended to the prefix.
         r.cap.edit_window(1, [](FakeCaptureWindow& w) { w.frame.reset(); w.capture_error = "denied"; });
         r.state.scan_window_title.set(std::string("OBS"));
       }, std::string(kCaptureFailedPrefix) + "denied", "main"},
      {"nothing read", false, [](ManualRig& r) { r.window(1, "TEKKEN 8"); }, kNothingReadText, "main"},
      {"no sf6 window", true, [](ManualRig&) {}, kNoSf6WindowText, "sf6"},
      {"sf6 black", true, [](ManualRig& r) { r.window(2, "Street Fighter 6", RgbaFrame{}); }, kSf6BlackText, "sf6"},
      {"sf6 no pair", true, [](ManualRig& r) { r.window(2, "Street Fighter 6"); }, kSf6NoPairText, "sf6"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ManualRig rig;
    c.set_up(rig);
    auto e = run_manual_scan(rig.env, c.sf6);
    ASSERT_TRUE(e);
    EXPECT_EQ(*e, c.text);
    auto ev = rig.events();
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].name, "scan-start");
    EXPECT_EQ(ev[0].label, c.label);
    EXPECT_EQ(ev[1].name, "ocr-error");
    EXPECT_EQ(ev[1].label, c.label);
    // The error text is encoded as JSON once, so one parse is enough here, while an ocr-result
    // payload needs two.
    EXPECT_EQ(Json::parse(ev[1].payload), c.text);
  }
}

TEST(ManualScan, Sf6PairGoesToTheSf6Window) {
  ManualRig rig;
  rig.window(2, "Street Fighter 6");
  Sf6FighterHit l, r;
  l.display = "RYU";
  r.display = "KEN";
  rig.sf6 = std::make_pair(l, r);
  EXPECT_EQ(run_manual_scan(rig.env, true), std::nullopt);
  auto ev = rig.events();
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[1].label, "sf6");
  // Index 0 is the single line list and index 1 its second line, the right fighter.
  EXPECT_EQ(inner(ev[1].payload)[0][1]["text"], "KEN");
}

TEST(ManualScan, TheLogKeepsTheLastHundredScans) {
  std::optional<std::string> text;
  for (int i = 1; i <= 101; ++i) text = next_manual_scan_log(text, i * 1000LL);
  std::vector<std::string> lines;
  std::istringstream in(*text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 100u);
  EXPECT_EQ(lines.front(), "2");
  EXPECT_EQ(lines.back(), "101");
  EXPECT_EQ(text->back(), '\n');
  // A time before the epoch is logged as 0, and a missing log starts a new one.
  EXPECT_EQ(next_manual_scan_log(std::nullopt, -5), "0\n");
}

TEST(ScanTarget, PreviewScalesToAtMost640AndReportsTheNames) {
  EXPECT_EQ(preview_size(1280, 720).width, 640u);
  EXPECT_EQ(preview_size(1280, 720).height, 360u);
  EXPECT_EQ(preview_size(600, 338).width, 600u);
  EXPECT_EQ(preview_size(0, 0).width, 1u);
  EXPECT_EQ(preview_size(0, 0).height, 1u);
  // Scaling 6400 down to 640 would leave a height of 0.5, so this checks that a side never drops
  // below 1.
  EXPECT_EQ(preview_size(6400, 5).height, 1u);

  FakeCapture cap;
  FakeCaptureWindow w;
  w.id = 3;
  w.title = "Capture Viewer";
  w.frame = solid_frame(1280, 720, 10, 200, 30);
  cap.put_window(w);
  FighterNamesRead r;
  r.left = named("LARS");
  r.online = true;
  auto preview = capture_preview_task(cap, "Capture Viewer", [&](const RgbaFrame&) { return r; });
  ASSERT_TRUE(preview.ok()) << preview.error();
  // The reported size is that of the captured frame, although the picture itself is scaled to 640
  // wide.
  EXPECT_EQ((*preview)["w"], 1280);
  EXPECT_EQ((*preview)["h"], 720);
  EXPECT_EQ((*preview)["left"], "LARS");
  EXPECT_TRUE((*preview)["right"].is_null());
  EXPECT_EQ((*preview)["online"], true);
  // rfind from position 0 is a prefix test; the base64 text after the comma is the start of the
  // PNG signature.
  EXPECT_EQ((*preview)["png"].get<std::string>().rfind("data:image/png;base64,iVBORw0KGgo", 0), 0u);

  // A minimised window keeps its title but is treated as not found.
  cap.edit_window(3, [](FakeCaptureWindow& f) { f.minimised = true; });
  auto missing = capture_preview_task(cap, "Capture Viewer", [&](const RgbaFrame&) { return r; });
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), kPreviewNotFound);
}

TEST(ScanTarget, WindowListSkipsBlankWindowsAndWritesTitleAppWidthHeightInThatOrder) {
  FakeCapture cap;
  FakeCaptureWindow a;
  a.id = 1;
  a.title = "   ";
  FakeCaptureWindow b;
  b.id = 2;
  b.title = " Game ";
  b.app = "game";
  cap.put_window(a);
  cap.put_window(b);
  // The blank title is dropped, while the spaces around the other title are kept as they are.
  auto list = list_windows_reply(cap);
  ASSERT_TRUE(list.ok());
  // The page shows the reply as it comes; its keys keep the order of the entry.
  EXPECT_EQ(*list, R"([{"title":" Game ","app":"game","w":1920,"h":1080}])");
  cap.fail_enumeration("no X");
  auto failed = list_windows_reply(cap);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "no X");
}

}  // namespace
}  // namespace toravel
