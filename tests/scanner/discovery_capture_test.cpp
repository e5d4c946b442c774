/*
 * Checks how a window or monitor is picked for scanning and how a captured frame becomes the
 * picture handed on, with a fake in-memory capture in place of the real screen. The early tests
 * take the steps one at a time: matching names, listing windows, finding a monitor by point,
 * judging a frame black, trimming to 16:9. The later ones run capture_scan_target as a whole
 * through CaptureRig, where a frame or error queued on the game window decides between the
 * window's picture and that of the monitor under it. Results are read from the returned mode and
 * frame, from notes left in ScannerState, and from lines in the trace file.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "lib/scan/scan_capture.h"
#include "lib/scan/scan_discovery.h"
#include "scanner/test_support.h"

namespace toravel {
namespace {
using namespace testing_support;
using fake::FakeCapture;
using fake::FakeMonitor;
using fake::FakeCaptureWindow;

// Fields not set here keep the fake's defaults, which the searches below accept as a window that
// is not minimised. Tests change those fields before handing the window to put_window.
FakeCaptureWindow window(WindowHandle id, std::string title, std::string app = "") {
  FakeCaptureWindow w;
  w.id = id;
  w.title = std::move(title);
  w.app = std::move(app);
  return w;
}

TEST(WindowNames, TellTheGamesApartByNormalisedTitleOrApplication) {
  struct Case {
    const char* title;
    const char* app;
    bool tekken;
    bool sf6;
  };
  // A title has to equal the game's name once normalised, so a suffix such as "- Practice" or
  // "Launcher" rules it out. For TEKKEN, "polaris" anywhere in the application name is enough as
  // well, as "xpolarisx" shows.
  const Case cases[] = {
      {"TEKKEN 8", "", true, false},
      {"tekken\xE2\x84\xA2 8", "", true, false},         // ™
      {"T E K K E N\xE3\x80\x80" "8", "", true, false},   // ideographic space
      {"TEKKEN 8 - Practice", "", false, false},
      {"Some Launcher", "POLARIS-Win64-Shipping.exe", true, false},
      {"", "xpolarisx", true, false},
      {"Notes", "TEKKEN 8", true, false},
      {"Street Fighter 6", "", false, true},
      {"STREET FIGHTER\xE2\x84\xA2 6", "", false, true},
      {"Street Fighter 6 Launcher", "", false, false},
      {"Editor", "Street\xC2\xA0" "Fighter 6", false, true},  // no-break space
      {"\xC2\xA9TEKKEN\xC2\xAE 8", "", true, false},
      {"TEKKEN 8\xC3\x89", "", false, false},  // É is not folded
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.title) + " / " + c.app);
    EXPECT_EQ(is_tekken_window(c.title, c.app), c.tekken);
    EXPECT_EQ(is_sf6_window(c.title, c.app), c.sf6);
  }
  // Tab, newline, hair space, line separator and narrow no-break space all vanish, and only ASCII
  // letters are lowered, so Ä stays. The literal is split before D because a hex escape swallows
  // every hex digit that follows it.
  EXPECT_EQ(normalise_window_name("A\tB\nC\xE2\x80\x8A" "D\xE2\x80\xA8\xE2\x80\xAF" "Ä"), "abcdÄ");
}

TEST(WindowSearch, SkipsMinimisedAndUnknownStateMatches) {
  FakeCapture cap;
  FakeCaptureWindow a = window(1, "TEKKEN 8");
  a.minimised = true;
  FakeCaptureWindow b = window(2, "TEKKEN 8");
  // An empty value means the state could not be read; the search treats it like a minimised
  // window.
  b.minimised = std::nullopt;
  cap.put_window(a);
  cap.put_window(b);
  EXPECT_EQ(find_tekken_window(cap), std::nullopt);
  cap.put_window(window(3, "Tekken 8"));
  EXPECT_EQ(find_tekken_window(cap), WindowHandle{3});
  FakeCaptureWindow unreadable = window(4, "x");
  unreadable.title = std::nullopt;
  unreadable.app = "polaris";
  cap.put_window(unreadable);
  // Window 3 still matches by title, so it has to go before window 4 can be shown to match by
  // application alone.
  cap.remove_window(3);
  EXPECT_EQ(find_tekken_window(cap), WindowHandle{4});  // title unreadable counts as ""
  // A failed enumeration reads as "no window found", not as an error the caller must handle.
  cap.fail_enumeration("boom");
  EXPECT_EQ(find_tekken_window(cap), std::nullopt);
  EXPECT_EQ(find_sf6_window(cap), std::nullopt);
}

TEST(WindowSearch, ChosenTitleIsExactAndNeverFallsBackToTheGame) {
  FakeCapture cap;
  ScannerState state;
  cap.put_window(window(1, "TEKKEN 8"));
  cap.put_window(window(2, " OBS "));
  // The stored title lacks the spaces of " OBS ", so nothing matches. TEKKEN 8 is open at this
  // point, which makes the empty result proof that there is no fallback.
  state.scan_window_title.set(std::string("OBS"));
  EXPECT_EQ(resolve_scan_target(cap, state), std::nullopt);
  state.scan_window_title.set(std::string(" OBS "));
  auto t = resolve_scan_target(cap, state);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->kind, CaptureTargetKind::ChosenWindow);
  EXPECT_EQ(t->window, 2u);
  // Clearing the title brings back the automatic search for the game.
  state.scan_window_title.set(std::nullopt);
  t = resolve_scan_target(cap, state);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->kind, CaptureTargetKind::TekkenWindow);
  EXPECT_EQ(t->window, 1u);
}

TEST(WindowList, DescribesListableWindowsOnly) {
  FakeCapture cap;
  cap.put_window(window(1, "   "));
  FakeCaptureWindow game = window(2, " Game ", "game.exe");
  game.bounds = ScreenRect{5, 6, 800, 600};
  cap.put_window(game);
  FakeCaptureWindow small = window(3, "Minimised");
  small.minimised = true;
  cap.put_window(small);
  // Unlike the game search, the list keeps a window whose minimised state is unknown; a missing
  // application becomes "" and missing bounds become 0 by 0.
  FakeCaptureWindow odd = window(4, "Odd");
  odd.minimised = std::nullopt;
  odd.app = std::nullopt;
  odd.bounds = std::nullopt;
  cap.put_window(odd);
  EXPECT_EQ(describe_window(cap, 1), std::nullopt);
  EXPECT_EQ(describe_window(cap, 2), (WindowEntry{" Game ", "game.exe", 800, 600}));
  EXPECT_EQ(describe_window(cap, 3), std::nullopt);
  EXPECT_EQ(describe_window(cap, 4), (WindowEntry{"Odd", "", 0, 0}));
  EXPECT_EQ(describe_window(cap, 99), std::nullopt);
  EXPECT_EQ(window_entry_json(WindowEntry{"t", "a", 1, 2}).dump(), R"({"title":"t","app":"a","w":1,"h":2})");
}

TEST(MonitorSearch, RightAndBottomEdgesBelongToTheNextMonitor) {
  FakeCapture cap;
  // The first monitor has no readable bounds and must be passed over without ending the search.
  cap.set_monitors({FakeMonitor{std::nullopt, std::nullopt},
                    FakeMonitor{ScreenRect{0, 0, 1920, 1080}, std::nullopt},
                    FakeMonitor{ScreenRect{1920, 0, 2560, 1440}, std::nullopt}});
  const std::vector<MonitorHandle> all{0, 1, 2};
  // Bounds are half-open: a monitor at 0 with width 1920 owns columns 0 to 1919, and column 1920
  // is the first of its neighbour.
  EXPECT_EQ(find_monitor_at(cap, all, 1919, 500), MonitorHandle{1});
  EXPECT_EQ(find_monitor_at(cap, all, 1920, 500), MonitorHandle{2});
  EXPECT_EQ(find_monitor_at(cap, all, 100, 1080), std::nullopt);
  EXPECT_EQ(find_monitor_at(cap, all, -1, 0), std::nullopt);
}

TEST(BlackFrame, SamplesEverySixteenthPixel) {
  // 7 is the brightest level that still counts as dark; below, 8 in a single channel is enough to
  // make a pixel bright.
  RgbaFrame black = solid_frame(64, 64, 7, 7, 7);
  EXPECT_TRUE(is_black_frame(black));
  EXPECT_TRUE(is_black_frame(RgbaFrame{}));
  EXPECT_TRUE(is_black_frame(solid_frame(0, 10, 200, 200, 200)));
  EXPECT_FALSE(is_black_frame(solid_frame(64, 64, 8, 0, 0)));
  // Bright pixels off the sampling grid do not count.
  RgbaFrame dotted = solid_frame(64, 64, 0, 0, 0);
  // The arguments are x, y, width, height, so this fills columns and rows 1 to 15, just between
  // the sample points 0 and 16.
  fill_rect(dotted, 1, 1, 15, 15, 255, 255, 255);
  EXPECT_TRUE(is_black_frame(dotted));
  // 1 bright sample of 100 is still black (99 %), 2 are not.
  RgbaFrame grid = solid_frame(160, 160, 0, 0, 0);
  fill_rect(grid, 0, 0, 1, 1, 255, 255, 255);
  EXPECT_TRUE(is_black_frame(grid));
  EXPECT_NEAR(black_frame_test(grid).dark_percent, 99.0, 1e-9);
  fill_rect(grid, 16, 0, 1, 1, 255, 255, 255);
  EXPECT_FALSE(is_black_frame(grid));
  // A short buffer reads as an empty frame.
  RgbaFrame short_buf = solid_frame(64, 64, 255, 255, 255);
  // 10 bytes remain where 64 × 64 × 4 = 16384 are needed, so even white pixels give a black
  // verdict.
  short_buf.pixels.resize(10);
  EXPECT_TRUE(is_black_frame(short_buf));
}

struct TrimCase {
  // pillar is the width of the black bar painted on each side and letter_bottom the height of the
  // one at the bottom; 0 paints none.
  const char* what;
  std::uint32_t w, h;
  std::uint32_t pillar, letter_bottom;
  std::uint32_t out_w, out_h;
  std::uint32_t marker_x, marker_y;  // where the source's top-left content pixel must land
};

TEST(TrimBlackBars, CutsToSixteenByNine) {
  // For 2560 × 1080 the target width is 1080 × 16 / 9 = 1920, which leaves (2560 - 1920) / 2 = 320
  // columns to cut on each side. For 1440 × 1080 the target height is 810, and all 270 surplus
  // rows come off the top. In the last case the 120 black rows must be found first: keeping the
  // bottom of the full 1200 rows would start the crop at row 120 and lose the marker at row 0.
  const TrimCase cases[] = {
      {"16:9 unchanged", 1920, 1080, 0, 0, 1920, 1080, 0, 0},
      {"within 0.5 % unchanged", 1921, 1080, 0, 0, 1921, 1080, 0, 0},
      {"under 64 unchanged", 63, 500, 0, 0, 63, 500, 0, 0},
      {"ultrawide centre", 2560, 1080, 0, 0, 1920, 1080, 320, 0},
      {"pillars found", 2560, 1080, 320, 0, 1920, 1080, 320, 0},
      {"4:3 bottom kept", 1440, 1080, 0, 0, 1440, 810, 0, 270},
      {"letterbox bottom bar", 1920, 1200, 0, 120, 1920, 1080, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RgbaFrame f = solid_frame(c.w, c.h, 90, 90, 90);
    if (c.pillar) {
      fill_rect(f, 0, 0, c.pillar, c.h, 0, 0, 0);
      fill_rect(f, c.w - c.pillar, 0, c.pillar, c.h, 0, 0, 0);
    }
    if (c.letter_bottom) fill_rect(f, 0, c.h - c.letter_bottom, c.w, c.letter_bottom, 0, 0, 0);
    // A marker at the expected origin of the crop.
    fill_rect(f, c.marker_x, c.marker_y, 1, 1, 200, 10, 20);
    RgbaFrame out = trim_black_bars(f);
    EXPECT_EQ(out.width, c.out_w);
    EXPECT_EQ(out.height, c.out_h);
    ASSERT_EQ(out.pixels.size(), std::size_t{out.width} * out.height * 4);
    // Size alone would also pass a shifted crop; the marker's colour in the first pixel pins the
    // origin.
    EXPECT_EQ(out.pixels[0], 200);
    EXPECT_EQ(out.pixels[1], 10);
  }
}

// TEKKEN 8 on the second monitor, with a fallback picture per monitor.
struct CaptureRig {
  FakeCapture cap;
  ScannerState state;
  TempDir dir;
  // Read by the trace clock at each call, so a test moves time by changing this field.
  std::int64_t now = 1'700'000'000'000;
  // Members are built in declaration order, so dir has to stand before trace. The clock captures
  // this, so a rig must stay where it was built.
  ScanTraceSink trace{dir.path(), [this] { return now; }};
  bool force = false;
  Result<CapturedFrame> capture(CaptureTargetKind kind = CaptureTargetKind::TekkenWindow) {
    // Built afresh for each call, so a change to force applies from the next capture on.
    CaptureEnv env{cap, state, trace, force};
    return capture_scan_target(env, CaptureTarget{kind, 7});
  }
  std::vector<std::string> trace_lines() { return lines_of(dir.path() / kScanTraceFile); }
  void put_game(ScreenRect bounds) {
    FakeCaptureWindow w = window(7, "TEKKEN 8");
    w.bounds = bounds;
    cap.put_window(w);
  }
  // Queues one outcome for window 7, so put_game has to come first.
  void serve(Result<RgbaFrame> r) {
    cap.edit_window(7, [&](FakeCaptureWindow& w) { w.queued.push_back(std::move(r)); });
  }
};

TEST(CaptureScanTarget, UsableWindowIsTrimmedAndTekkenMode) {
  CaptureRig rig;
  rig.put_game({0, 0, 2560, 1080});
  rig.serve(solid_frame(2560, 1080, 80, 80, 80));
  auto r = rig.capture();
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->mode, "tekken-window");
  EXPECT_EQ(r->frame.width, 1920u);
  EXPECT_TRUE(rig.trace_lines().empty());
}

TEST(CaptureScanTarget, BlackFullScreenWindowOnUltrawideGivesTheCentreOfTheMonitor) {
  CaptureRig rig;
  // The window's centre is at x = 1920 + 3440 / 2 = 3640, inside the second monitor.
  rig.put_game({1920, 0, 3440, 1440});
  rig.cap.set_monitors({FakeMonitor{ScreenRect{0, 0, 1920, 1080}, solid_frame(1920, 1080, 1, 2, 3)},
                        FakeMonitor{ScreenRect{1920, 0, 3440, 1440}, solid_frame(3440, 1440, 60, 60, 60)}});
  rig.serve(solid_frame(3440, 1440, 0, 0, 0));
  auto r = rig.capture();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->mode, "monitor-fallback:blank");
  EXPECT_EQ(r->frame.width, 2560u);
  EXPECT_EQ(r->frame.height, 1440u);
  // The size is recorded before trimming: 3440, not the 2560 of the returned frame.
  EXPECT_EQ(rig.state.last_fallback_monitor_size.get().width, 3440u);
  EXPECT_EQ(last_capture_note(rig.state), "win 3440x1440 black 100.0%");

  // The same game in a smaller window: the whole monitor, untrimmed.
  rig.put_game({1920, 0, 1920, 1080});
  rig.serve(solid_frame(1920, 1080, 0, 0, 0));
  r = rig.capture();
  ASSERT_TRUE(r.ok());
  // The window covers columns 0 to 1919 of this monitor, while a centred 2560-wide cut would start
  // at column 440 and lose its left part.
  EXPECT_EQ(r->frame.width, 3440u);
  EXPECT_EQ(r->frame.height, 1440u);
}

TEST(CaptureScanTarget, FallbackReasonsAndErrors) {
  CaptureRig rig;
  rig.put_game({0, 0, 1920, 1080});
  rig.cap.set_monitors({FakeMonitor{ScreenRect{0, 0, 1920, 1080}, solid_frame(1920, 1080, 60, 60, 60)}});

  rig.serve(err("window vanished \"x\""));
  auto r = rig.capture();
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->mode, "monitor-fallback:err");
  // The double quotes of the error text are dropped from the note.
  EXPECT_EQ(last_capture_note(rig.state), "window vanished x");

  // Stays on for the rest of the test, so the black frame below meets both reasons at once.
  rig.force = true;
  rig.serve(solid_frame(1920, 1080, 90, 90, 90));
  r = rig.capture();
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->mode, "monitor-fallback:forced");
  EXPECT_EQ(last_capture_note(rig.state), "win 1920x1080");

  // Black wins over forced.
  rig.serve(solid_frame(1920, 1080, 0, 0, 0));
  r = rig.capture();
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->mode, "monitor-fallback:blank");

  // No monitor holds the centre.
  rig.cap.set_monitors({FakeMonitor{ScreenRect{5000, 0, 100, 100}, std::nullopt}});
  rig.serve(solid_frame(1920, 1080, 0, 0, 0));
  r = rig.capture();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), kNoTekkenMonitorText);

  // A failing monitor capture passes its text on.
  rig.cap.set_monitors({FakeMonitor{ScreenRect{0, 0, 1920, 1080}, std::nullopt, "monitor gone"}});
  rig.serve(solid_frame(1920, 1080, 0, 0, 0));
  r = rig.capture();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "monitor gone");
}

TEST(CaptureScanTarget, ChosenWindowNeverFallsBack) {
  CaptureRig rig;
  rig.put_game({0, 0, 1920, 1080});
  rig.serve(solid_frame(1920, 1080, 0, 0, 0));
  auto r = rig.capture(CaptureTargetKind::ChosenWindow);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->mode, "console-window");
  rig.serve(err("gone"));
  r = rig.capture(CaptureTargetKind::ChosenWindow);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "gone");
  // Covers both captures above, the black frame and the error.
  EXPECT_EQ(rig.cap.monitor_captures(), 0);
  EXPECT_TRUE(rig.trace_lines().empty());
}

TEST(CaptureScanTarget, OneFallbackLinePerEpisodeAndOneRecoveredLine) {
  CaptureRig rig;
  rig.put_game({0, 0, 1920, 1080});
  rig.cap.set_monitors({FakeMonitor{ScreenRect{0, 0, 1920, 1080}, solid_frame(1920, 1080, 60, 60, 60)}});
  const std::int64_t start = rig.now;
  for (int i = 0; i < 10; ++i) {
    rig.serve(solid_frame(1920, 1080, 0, 0, 0));
    ASSERT_TRUE(rig.capture().ok());
    // The clock moves after each capture, so the first fallback is at start and the recovery at
    // start + 10 × 500, hence blankMs 5000.
    rig.now += 500;
  }
  rig.serve(solid_frame(1920, 1080, 80, 80, 80));
  ASSERT_TRUE(rig.capture().ok());
  auto lines = rig.trace_lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], fmt::format(R"({{"dumpedAt":{},"reason":"capture-fallback","why":"blank","detail":"win 1920x1080 black 100.0%"}})", start));
  EXPECT_EQ(lines[1], fmt::format(R"({{"dumpedAt":{},"reason":"capture-recovered","blankMs":5000}})", rig.now));
  // An empty key marks the episode as over, which is why the next good capture has nothing to
  // report.
  EXPECT_FALSE(rig.state.last_fallback_key.get());
  EXPECT_EQ(last_capture_note(rig.state), "win 1920x1080 black 100.0%");  // the note stays
  // A second good capture writes nothing.
  rig.serve(solid_frame(1920, 1080, 80, 80, 80));
  ASSERT_TRUE(rig.capture().ok());
  EXPECT_EQ(rig.trace_lines().size(), 2u);
}

TEST(CaptureScanTarget, AChangedDetailWritesAnotherLineInTheSameEpisode) {
  CaptureRig rig;
  note_capture_fallback(rig.state, rig.trace, "err", "a");
  rig.now += 100;
  note_capture_fallback(rig.state, rig.trace, "err", "a");
  note_capture_fallback(rig.state, rig.trace, "err", "b");
  EXPECT_EQ(rig.trace_lines().size(), 2u);
  // The episode still starts at the first note, 100 ms back; the new detail adds a line without
  // restarting it.
  EXPECT_EQ(rig.state.fallback_episode_start.get(), rig.now - 100);
}

// The comparison is exact, with no trimming or number parsing, and an unset value does not force.
TEST(ForceSwitch, OnlyTheValueOneForces) {
  EXPECT_TRUE(force_switch_value(std::string("1")));
  for (const char* v : {"true", "01", "", "1 "}) EXPECT_FALSE(force_switch_value(std::string(v))) << v;
  EXPECT_FALSE(force_switch_value(std::nullopt));
}

}  // namespace
}  // namespace toravel
