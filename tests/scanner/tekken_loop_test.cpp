/*
 * Drives tekken_scan_cycle one call at a time with fake windows and monitors, a hand-moved clock
 * and a temporary directory for the trace files. Tests set what the readers return, call cycle(),
 * and compare the events sent, the name jobs and the reasons written to the scan trace. State
 * carried in TekkenScanState links the cycles: the remembered pair, the frame batch, the run of
 * failed captures and the time of the last miss report. Many tests therefore first run cycles just
 * to reach a state, and empty the sink with take() so that later checks see new events alone.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "lib/scan/scan_tekken.h"
#include "scanner/loop_support.h"
#include "scanner/test_support.h"

namespace toravel {
namespace {
using namespace testing_support;
using fake::FakeCapture;
using fake::FakeMonitor;
using fake::FakeCaptureWindow;

// The default threshold of 170 is high enough not to be flagged low; 160 still passes and 150 does
// not.
FighterHit hit(std::string name, float score, float threshold = 170.0f, bool online = true,
               std::optional<std::string> twin = std::nullopt) {
  FighterHit h;
  h.name = std::move(name);
  h.score = score;
  h.threshold = threshold;
  h.online = online;
  h.twin = std::move(twin);
  return h;
}

// Sets the flag of the whole reading as well as that of each hit. The online-only check can be
// tested by clearing the reading's flag alone.
FighterNamesRead pair_read(std::string l, std::string r, float ls = 0.8f, float rs = 0.9f) {
  FighterNamesRead f;
  f.left = hit(std::move(l), ls);
  f.right = hit(std::move(r), rs);
  f.online = true;
  f.trace = "L R";
  return f;
}

// Builds a partial reading: the right side stays unset, and right_ink is the amount of ink seen on
// that missing side, which picks the alternate record in a miss report.
FighterNamesRead left_only(float score = 0.7f, std::uint32_t right_ink = 10, bool online = true) {
  FighterNamesRead f;
  f.left = hit("KAZUYA", score, 170.0f, online);
  f.rightInk = right_ink;
  f.trace = "L only";
  return f;
}

// tracer and env use members declared above them, so the order matters: dir has to exist before
// both, and it is destroyed after them. The callbacks hold this, so the rig must stay where it was
// built.
struct TekkenRig {
  FakeCapture cap;
  ScannerState state;
  ManualClock clock;
  RecordingSink sink;
  RecordingDispatcher names;
  TempDir dir;
  // The directory comes through a callback, so the path is looked up when the tracer asks for it;
  // its output lands in round-marks/trace.jsonl under the temporary directory.
  RoundMarksTracer tracer{[this] { return std::optional<std::filesystem::path>(dir.path()); }, nullptr};
  FighterNamesRead reading;  // what the name reader sees this cycle
  std::optional<RoundMarksRead> marks;
  bool describe_ok = true;
  int describes = 0;
  std::vector<bool> ticks;
  int switches = 0;
  TekkenScanState s;
  TekkenScanEnv env{cap, state, clock, sink, names, readers(), ScanTraceSink{dir.path(), [this] { return clock.unix_ms(); }},
                    tracer, [this](bool p) { ticks.push_back(p); }, [this] { ++switches; }, false};

  TekkenReaders readers() {
    TekkenReaders r;
    r.round_marks = [this](const RgbaFrame&) { return marks; };
    r.fighter_names = [this](const RgbaFrame&) { return reading; };
    // Echoes primary into the JSON, which lets a test tell the description made for a fire (true)
    // from the one made for a miss (false). Returning nullopt stands for strips that can't be
    // described.
    r.describe = [this](const RgbaFrame&, std::string_view mode, bool primary) -> std::optional<std::string> {
      ++describes;
      if (!describe_ok) return std::nullopt;
      // Doubled braces are fmt's escape for literal ones; just the two single pairs are filled in.
      return fmt::format(R"({{"mode":"{}","primary":{},"sides":[{{"tr":"t"}}],"strips":"s"}})", mode, primary);
    };
    return r;
  }
  void game(RgbaFrame frame = solid_frame(160, 90, 90, 90, 90)) {
    FakeCaptureWindow w;
    w.id = 1;
    w.title = "TEKKEN 8";
    // The bounds place the window on a monitor. The fallback capture needs a monitor that holds
    // them, so tests without one see the fallback fail too.
    w.bounds = ScreenRect{0, 0, 160, 90};
    w.frame = std::move(frame);
    cap.put_window(w);
  }
  // Advances the clock after the scan, so once this returns the clock is already one pause past
  // the time written in any event of that cycle.
  std::int64_t cycle() {
    std::int64_t d = tekken_scan_cycle(env, s);
    clock.steady += d;
    return d;
  }
  // The trace file also takes lines of other kinds; those with a ticks array are the dumps, and
  // their reasons come back in the order written.
  std::vector<std::string> dump_reasons() {
    std::vector<std::string> out;
    for (auto& line : lines_of(dir.path() / kScanTraceFile)) {
      Json j = Json::parse(line);
      if (j.contains("ticks")) out.push_back(j["reason"]);
    }
    return out;
  }
};

TEST(TekkenLoop, PresenceIsSentOnChangeAndAsksForTheGameOnce) {
  TekkenRig rig;
  EXPECT_EQ(rig.cycle(), kTekkenIdlePauseMs);
  // Being absent from the start is no change, so no scan-status is sent for it.
  EXPECT_TRUE(rig.sink.take().empty());
  rig.game();
  rig.cycle();
  rig.cycle();
  auto ev = rig.sink.take();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].label, "main");
  EXPECT_EQ(ev[0].name, "scan-status");
  EXPECT_EQ(ev[0].payload, "true");
  EXPECT_EQ(rig.switches, 1);
  rig.cap.remove_window(1);
  rig.cycle();
  ev = rig.sink.take();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].payload, "false");
  // Four cycles give four ticks, though presence changed just twice and sent two events.
  EXPECT_EQ(rig.ticks, (std::vector<bool>{false, true, true, false}));
  EXPECT_TRUE(rig.state.present_tekken.load() == false);
  // Scanning was never active, so the loss is labelled "lost".
  EXPECT_EQ(rig.dump_reasons(), (std::vector<std::string>{"lost"}));
}

TEST(TekkenLoop, ANewPairFiresOnceAndItsFramesMakeOneJob) {
  TekkenRig rig;
  rig.game();
  rig.state.auto_scan_tekken = true;
  rig.reading = pair_read("KAZUYA", "JIN");
  rig.reading.left->threshold = 170;
  rig.reading.right->threshold = 150;
  rig.reading.left->twin = "HEIHACHI";
  EXPECT_EQ(rig.cycle(), kActivePauseMs);
  auto ev = rig.sink.take();
  // The three events are scan-status, since the game has just appeared, then ocr-result and
  // scan-fired, in that order.
  ASSERT_EQ(ev.size(), 3u);
  EXPECT_EQ(ev[1].name, "ocr-result");
  Json lines = inner(ev[1].payload);
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_EQ(lines[0].size(), 2u);
  EXPECT_EQ(lines[0][0]["text"], "KAZUYA");
  EXPECT_NEAR(lines[0][0]["x"].get<double>(), 0.06, 1e-6);
  EXPECT_NEAR(lines[0][1]["x"].get<double>(), 0.8, 1e-6);
  EXPECT_NEAR(lines[0][1]["confidence"].get<double>(), 0.9, 1e-6);
  EXPECT_EQ(ev[2].name, "scan-fired");
  // One threshold under 160 is enough for low: the left side has 170, the right 150. The twin list
  // holds the left side's entry alone, as the right has none.
  EXPECT_EQ(ev[2].payload, R"({"low":true,"twin":["HEIHACHI"]})");
  Json report = Json::parse(*rig.state.last_fired_report.get());
  EXPECT_EQ(report["src"], "fired");
  // The report is stamped in seconds. This was the first cycle, so the time is still the clock's
  // base.
  EXPECT_EQ(report["ts"], rig.clock.base / 1000);
  EXPECT_EQ(report["data"]["primary"], true);
  // Compares the raw text because key order is lost to a parsed object: src must come first and ts
  // second.
  EXPECT_EQ(rig.state.last_fired_report.get()->rfind(R"({"src":"fired","ts":)", 0), 0u);

  rig.cycle();
  // Two frames are held at this point; the third cycle completes the batch and sends it.
  EXPECT_TRUE(rig.names.jobs.empty());
  rig.cycle();
  EXPECT_TRUE(rig.sink.take().empty());
  ASSERT_EQ(rig.names.jobs.size(), 1u);
  EXPECT_EQ(rig.names.jobs[0].frames.size(), 3u);
  EXPECT_EQ(rig.names.jobs[0].left, "KAZUYA");
  EXPECT_EQ(rig.names.jobs[0].game, kGameTekken);
  rig.cycle();  // the batch is empty now: nothing kept
  EXPECT_EQ(rig.names.jobs.size(), 1u);
  EXPECT_EQ(rig.dump_reasons(), (std::vector<std::string>{"fired"}));
}

TEST(TekkenLoop, BothThresholdsAtOneSixtyAreNotLow) {
  TekkenRig rig;
  rig.game();
  rig.state.auto_scan_tekken = true;
  rig.reading = pair_read("KAZUYA", "JIN");
  // 160 is the lowest threshold that isn't low. The 200 on the other side keeps the result
  // dependent on this one.
  rig.reading.left->threshold = 160;
  rig.reading.right->threshold = 200;
  rig.cycle();
  auto ev = rig.sink.take();
  ASSERT_EQ(ev.size(), 3u);
  EXPECT_EQ(ev[2].payload, R"({"low":false,"twin":[]})");
}

TEST(TekkenLoop, AWeakerDifferentPairIsSkippedUntilTheOldOneIsForgotten) {
  TekkenRig rig;
  rig.game();
  rig.state.auto_scan_tekken = true;
  rig.reading = pair_read("KAZUYA", "JIN", 0.80f, 0.95f);
  rig.cycle();
  rig.sink.take();
  // One name differs and its score drops from 0.80 to 0.62 while the right side stays the same, so
  // the loop takes it for a misreading of the remembered pair.
  rig.reading = pair_read("KAZUMI", "JIN", 0.62f, 0.95f);
  rig.cycle();
  rig.cycle();
  EXPECT_TRUE(rig.sink.take().empty());
  rig.reading = FighterNamesRead{};
  rig.cycle();
  rig.cycle();
  rig.cycle();  // third cycle without both sides: KAZUYA/JIN forgotten
  rig.reading = pair_read("KAZUMI", "JIN", 0.62f, 0.95f);
  rig.cycle();
  EXPECT_EQ(rig.sink.names(), (std::vector<std::string>{"ocr-result", "scan-fired"}));
  rig.sink.take();
  // A better-scored different pair fires at once.
  rig.reading = pair_read("LARS", "JIN", 0.81f, 0.95f);
  rig.cycle();
  EXPECT_EQ(rig.sink.names(), (std::vector<std::string>{"ocr-result", "scan-fired"}));
  auto reasons = rig.dump_reasons();
  // Each of the two skipped cycles writes its own dump, though neither sends an event.
  EXPECT_EQ(std::count(reasons.begin(), reasons.end(), "refire-skipped"), 2);
  EXPECT_EQ(std::count(reasons.begin(), reasons.end(), "fired"), 3);
}

TEST(TekkenLoop, OnlineOnlySkipsAPairOutsideTheOnlineLayoutOnce) {
  TekkenRig rig;
  rig.game();
  rig.state.auto_scan_tekken = true;
  rig.reading = pair_read("KAZUYA", "JIN");
  // Both hits still have online set; the flag of the whole reading decides.
  rig.reading.online = false;
  rig.cycle();
  rig.cycle();
  rig.cycle();
  auto ev = rig.sink.take();
  // Three cycles with the same pair send one scan-skipped; the cycles after it stay quiet.
  ASSERT_EQ(ev.size(), 2u);  // scan-status, scan-skipped
  EXPECT_EQ(ev[1].name, "scan-skipped");
  EXPECT_EQ(ev[1].payload, "null");
  EXPECT_TRUE(rig.names.jobs.empty());
  EXPECT_FALSE(rig.state.last_fired_report.get());
  // With the switch off the same reading fires.
  rig.state.online_only = false;
  // A new pair at 0.95 on both sides outscores the earlier one, so the rule against weaker pairs
  // can't be what decides here.
  rig.reading = pair_read("LARS", "JIN", 0.95f, 0.95f);
  rig.reading.online = false;
  rig.cycle();
  EXPECT_EQ(rig.sink.names(), (std::vector<std::string>{"ocr-result", "scan-fired"}));
}

// In games, true is a win and false a loss, in order: {true, false} is sent as "WL".
RoundMarksRead marks(std::vector<bool> games, bool ranked = true) {
  RoundMarksRead r;
  r.games = std::move(games);
  r.ranked = ranked;
  r.trace = "勝負";
  return r;
}

TEST(TekkenLoop, RoundMarksAreSentOnceConfirmedAndOnlyWhenTheyChange) {
  TekkenRig rig;
  rig.game();
  rig.state.auto_scan_tekken = true;
  rig.cycle();
  rig.sink.take();
  std::vector<std::string> sent;
  // Runs one cycle with the given marks and adds any round-marks payload to sent. Each payload is
  // a JSON string that itself holds JSON text, hence the parse before the get.
  auto step = [&](std::optional<RoundMarksRead> m) {
    rig.marks = std::move(m);
    rig.cycle();
    for (auto& e : rig.sink.take())
      if (e.name == "round-marks") sent.push_back(Json::parse(e.payload).get<std::string>());
  };
  step(marks({true, false}));
  EXPECT_TRUE(sent.empty());
  // The second equal reading in a row confirms the first and sends it; the third changes nothing.
  step(marks({true, false}));
  step(marks({true, false}));
  EXPECT_EQ(sent, (std::vector<std::string>{R"({"games":"WL","ranked":true,"capped":false})"}));
  step(marks({true}));  // unconfirmed
  step(marks({true, false}));
  step(marks({true, false}));  // confirmed but equal to the last one sent
  EXPECT_EQ(sent.size(), 1u);
  // Marks that vanish are reported too, with games set to null, once enough cycles without them
  // have passed; three are enough.
  step(std::nullopt);
  step(std::nullopt);
  step(std::nullopt);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1], R"({"games":null})");
  step(marks({false}, false));
  step(marks({false}, false));
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[2], R"({"games":"L","ranked":false,"capped":false})");
  // Every change of pending reading and every adoption is traced.
  auto trace = lines_of(rig.dir.path() / "round-marks" / "trace.jsonl");
  std::size_t adopted = 0;
  for (auto& l : trace) adopted += Json::parse(l)["adopted"].get<bool>() ? 1 : 0;
  // The three adoptions are WL, none and L, the same three that were sent. Coming back to WL after
  // the single unconfirmed reading doesn't count as a fourth.
  EXPECT_EQ(adopted, 3u);
}

TEST(TekkenLoop, TheHundredTwentiethFailedCaptureIsReportedOnce) {
  TekkenRig rig;
  rig.game();
  rig.cap.edit_window(1, [](FakeCaptureWindow& w) {
    w.frame.reset();
    w.capture_error = "BadWindow \"gone\"";
  });
  rig.state.auto_scan_tekken = true;
  for (int i = 0; i < 119; ++i) rig.cycle();
  // Drops scan-status and whatever else the first 119 failures sent, so the one event left must
  // come from the 120th.
  rig.sink.take();
  rig.cycle();
  auto ev = rig.sink.take();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].name, "capture-dead");
  Json dead = inner(ev[0].payload);
  // The payload is a JSON string around the report text, and src and ts have to lead that text.
  EXPECT_EQ(Json::parse(ev[0].payload).get<std::string>().rfind(R"({"src":"dead","ts":)", 0), 0u);
  EXPECT_EQ(dead["why"], "err");
  EXPECT_EQ(dead["mode"], "none");
  // The window capture failed and so did the fallback (no monitor holds the window).
  EXPECT_EQ(dead["detail"], kNoTekkenMonitorText);
  // The note keeps the window's own error with its quotation marks removed, while detail above
  // carries the later failure of the monitor fallback.
  EXPECT_EQ(last_capture_note(rig.state), "BadWindow gone");
  EXPECT_TRUE(dead["ts"].is_number_integer());
  EXPECT_LT(dead["ts"].get<std::int64_t>(), 10'000'000'000);  // seconds, not milliseconds
  // Recovery, then another run of 120 failures: nothing more.
  rig.cap.edit_window(1, [](FakeCaptureWindow& w) { w.frame = solid_frame(160, 90, 90, 90, 90); });
  rig.cycle();
  rig.cap.edit_window(1, [](FakeCaptureWindow& w) { w.frame.reset(); });
  // 130 cycles go past the limit of 120 again, so silence here shows that the report is sent once
  // and a recovery doesn't re-arm it.
  for (int i = 0; i < 130; ++i) rig.cycle();
  for (auto& e : rig.sink.take()) EXPECT_NE(e.name, "capture-dead");
}

TEST(TekkenLoop, BlackWindowWithAUsableMonitorReportsTheFallbackOnTheTenthCapture) {
  TekkenRig rig;
  rig.game(solid_frame(160, 90, 0, 0, 0));
  // The monitor's bounds and its frame differ in size on purpose: the report gives 256x144, the
  // size of the captured picture, not the 2560x1440 of the screen.
  rig.cap.set_monitors({FakeMonitor{ScreenRect{0, 0, 2560, 1440}, solid_frame(256, 144, 90, 90, 90)}});
  rig.state.auto_scan_tekken = true;
  for (int i = 0; i < 9; ++i) rig.cycle();
  rig.sink.take();
  rig.cycle();
  auto ev = rig.sink.take();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].name, "capture-fallback");
  const std::string text = Json::parse(ev[0].payload).get<std::string>();
  EXPECT_EQ(text, fmt::format(R"({{"src":"fallback","ts":{},"why":"blank","detail":"win 160x90 black 100.0%","mon":"256x144"}})",
                              (rig.clock.unix_ms() - kActivePauseMs) / 1000));
  for (int i = 0; i < 200; ++i) rig.cycle();
  EXPECT_TRUE(rig.sink.take().empty());  // neither dead (monitor frames are good) nor again
}

TEST(TekkenLoop, BlackWindowAndBlackMonitorAreDeadWithTheCaptureNote) {
  TekkenRig rig;
  rig.game(solid_frame(160, 90, 0, 0, 0));
  rig.cap.set_monitors({FakeMonitor{ScreenRect{0, 0, 1920, 1080}, solid_frame(160, 90, 0, 0, 0)}});
  rig.state.auto_scan_tekken = true;
  for (int i = 0; i < 120; ++i) rig.cycle();
  auto ev = rig.sink.take();
  ASSERT_EQ(ev.back().name, "capture-dead");
  Json dead = inner(ev.back().payload);
  // Captures that succeed but come back black give "blank"; a capture that fails gives "err". The
  // mode names the source in use at the end, and the detail describes the window's picture.
  EXPECT_EQ(dead["why"], "blank");
  EXPECT_EQ(dead["mode"], "monitor-fallback:blank");
  EXPECT_EQ(dead["detail"], "win 160x90 black 100.0%");
}

TEST(TekkenLoop, AChosenWindowThatCapturesBlackIsNeverDead) {
  TekkenRig rig;
  FakeCaptureWindow obs;
  obs.id = 5;
  obs.title = "OBS";
  obs.frame = solid_frame(160, 90, 0, 0, 0);
  rig.cap.put_window(obs);
  // Picking a window by title turns the monitor fallback off, as the zero monitor captures show.
  // 130 black cycles would otherwise pass the limit of 120 for a dead capture.
  rig.state.scan_window_title.set(std::string("OBS"));
  rig.state.auto_scan_tekken = true;
  for (int i = 0; i < 130; ++i) rig.cycle();
  for (auto& e : rig.sink.take()) EXPECT_NE(e.name, "capture-dead");
  EXPECT_EQ(rig.cap.monitor_captures(), 0);
}

TEST(TekkenLoop, PartialReadingsRightAfterAHitEndWithoutAReport) {
  TekkenRig rig;
  rig.game();
  rig.state.auto_scan_tekken = true;
  rig.reading = pair_read("KAZUYA", "JIN");
  rig.cycle();
  rig.sink.take();
  // The fire itself asked for a description, so the counter is reset to count what the partial
  // readings cause.
  rig.describes = 0;
  rig.reading = left_only();
  rig.cycle();
  rig.cycle();
  rig.cycle();
  EXPECT_EQ(rig.describes, 0);  // no diagnostics are built for an after-hit episode
  // A reading with neither side ends the episode. Its label is written then, not while the partial
  // readings are still coming in.
  rig.reading = FighterNamesRead{};
  rig.cycle();
  EXPECT_TRUE(rig.sink.take().empty());
  EXPECT_EQ(rig.dump_reasons().back(), "miss-after-hit");
}

TEST(TekkenLoop, ALatePartialEpisodeSendsAMissReportThenIsThrottled) {
  TekkenRig rig;
  rig.game();
  rig.state.auto_scan_tekken = true;
  // `partials_at`, when given, moves the clock to that instant before the episode's partial readings;
  // the cycle that ends the episode comes one pause later.
  auto episode = [&](std::optional<std::int64_t> partials_at = std::nullopt) {
    rig.reading = FighterNamesRead{};
    // Three cycles without a pair make the loop forget an earlier one, so the partial readings
    // that follow start a fresh episode.
    rig.cycle();
    rig.cycle();
    rig.cycle();
    if (partials_at) rig.clock.steady = *partials_at;
    // The first reading has the better score, 0.7 against 0.6, and the second has more ink, 30
    // against 10. The alternate record goes by ink, so the second becomes the alternate.
    rig.reading = left_only(0.7f, 10);
    rig.cycle();
    rig.reading = left_only(0.6f, 30);  // more ink on the missing side: an alternate record
    rig.cycle();
    rig.reading = FighterNamesRead{};
    rig.cycle();
  };
  episode();
  auto ev = rig.sink.take();
  ASSERT_EQ(ev.back().name, "scan-miss");
  Json report = inner(ev.back().payload);
  EXPECT_EQ(report["src"], "auto");
  EXPECT_EQ(report["data"]["primary"], false);
  EXPECT_EQ(report["alternate"]["side"], "R");
  EXPECT_EQ(report["alternate"]["ink"], 30);
  // The two partial readings are one active pause of 500 ms apart.
  EXPECT_EQ(report["alternate"]["dtMs"], 500);
  EXPECT_EQ(rig.state.last_miss_report.get(), Json::parse(ev.back().payload).get<std::string>());
  EXPECT_EQ(rig.dump_reasons().back(), "miss");
  episode();
  for (auto& e : rig.sink.take()) EXPECT_NE(e.name, "scan-miss");
  EXPECT_EQ(rig.dump_reasons().back(), "miss-throttled");
  // An episode that ends 599.999 s after the report is still throttled; one that starts exactly 600 s
  // after it reports again (two 500 ms pauses from the first partial reading to the end).
  const std::int64_t sent = *rig.s.miss_sent;
  episode(sent + 598'999);
  for (auto& e : rig.sink.take()) EXPECT_NE(e.name, "scan-miss");
  EXPECT_EQ(rig.dump_reasons().back(), "miss-throttled");
  episode(sent + 600'000);
  const auto last = rig.sink.take();
  ASSERT_FALSE(last.empty());
  EXPECT_EQ(last.back().name, "scan-miss");
}

TEST(TekkenLoop, AMissReportThatCannotBeSentDoesNotThrottle) {
  TekkenRig rig;
  rig.game();
  rig.state.auto_scan_tekken = true;
  // Makes the sink refuse this one event. The episode then ends as miss-nocandidate and starts no
  // throttle, so the next episode can report straight away.
  rig.sink.fail_name = "scan-miss";
  auto episode = [&] {
    rig.reading = FighterNamesRead{};
    for (int i = 0; i < 3; ++i) rig.cycle();
    rig.reading = left_only();
    rig.cycle();
    rig.reading = FighterNamesRead{};
    rig.cycle();
  };
  episode();
  EXPECT_EQ(rig.dump_reasons().back(), "miss-nocandidate");
  rig.sink.fail_name.clear();
  episode();
  EXPECT_EQ(rig.dump_reasons().back(), "miss");
  rig.describe_ok = false;  // no strip description: nothing to report
  // 700 s is past the 600 s throttle, so the missing description is the one thing left that can
  // stop this report.
  rig.clock.steady += 700'000;
  episode();
  EXPECT_EQ(rig.dump_reasons().back(), "miss-nocandidate");
}

TEST(TekkenLoop, SwitchingAutoScanOffDumpsAndIdlesAndFlushesTheBatch) {
  TekkenRig rig;
  rig.game();
  rig.state.auto_scan_tekken = true;
  rig.reading = pair_read("KAZUYA", "JIN");
  rig.cycle();
  rig.state.auto_scan_tekken = false;
  EXPECT_EQ(rig.cycle(), kTekkenIdlePauseMs);
  // The single frame held since the fire goes out as a short job in the same cycle that sees the
  // switch off.
  ASSERT_EQ(rig.names.jobs.size(), 1u);
  EXPECT_EQ(rig.names.jobs[0].frames.size(), 1u);
  EXPECT_EQ(rig.dump_reasons(), (std::vector<std::string>{"fired", "scan-off"}));
  rig.state.auto_scan_tekken = true;
  rig.reading = FighterNamesRead{};
  // One cycle with no names is fewer than the three that forget a pair, so the fire below shows
  // that switching off cleared it.
  rig.cycle();
  EXPECT_EQ(rig.dump_reasons().back(), "scan-on");
  // Switching back on, the old pair was forgotten: it fires again (and "fired" is that
  // cycle's label).
  rig.reading = pair_read("KAZUYA", "JIN");
  rig.cycle();
  EXPECT_EQ(rig.sink.names().back(), "scan-fired");
  EXPECT_EQ(rig.dump_reasons().back(), "fired");
}

TEST(TekkenLoop, ASlowCycleIsDumpedAsAGapAndTheTickRingKeepsHundredTwenty) {
  TekkenRig rig;
  rig.game();
  rig.state.auto_scan_tekken = true;
  for (int i = 0; i < 130; ++i) rig.cycle();
  // cycle() has already added the normal 500 ms pause, so 1000 more make 1500 ms between the two
  // starts.
  rig.clock.steady += 1000;  // 1.5 s between starts
  rig.cycle();
  auto lines = lines_of(rig.dir.path() / kScanTraceFile);
  Json dump = Json::parse(lines.back());
  EXPECT_EQ(dump["reason"], "gap");
  ASSERT_EQ(dump["ticks"].size(), 120u);
  // Index 119 is the newest tick: the ring drops its oldest entries, and the slow cycle is the
  // last one in.
  EXPECT_EQ(dump["ticks"][119]["gap"], 1500);
  EXPECT_EQ(dump["ticks"][119]["scan"], true);
  EXPECT_EQ(dump["ticks"][119]["auto"], true);
}

TEST(TekkenLoop, DebugFileKeepsTheLastTwentyReadings) {
  TekkenRig rig;
  rig.game();
  rig.state.auto_scan_tekken = true;
  rig.reading = left_only();
  // Partial readings are logged as well as pairs. Of these 25 the file keeps 20, and as they are
  // all alike, the check on entry 0 holds whichever five were dropped.
  for (int i = 0; i < 25; ++i) rig.cycle();
  Json doc = Json::parse(slurp(rig.dir.path() / kScanDebugFile));
  ASSERT_EQ(doc.size(), 20u);
  EXPECT_EQ(doc[0]["tmpl"], "L only");
  EXPECT_EQ(doc[0]["fired"], false);
}

}  // namespace
}  // namespace toravel
