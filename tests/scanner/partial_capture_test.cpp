// The TEKKEN 8 scan loop capturing only the rows its readers use against the loop capturing
// every frame whole: over test frames and random frames both give the same events, trace lines,
// debug file, name-read jobs and trace pictures. The fake capture fills every row outside a
// partial capture's plan with noise, so a reader that strays outside its rows shows up here.
#include <gtest/gtest.h>

#include <future>
#include <random>

#include "lib/scan/scan_sf6.h"
#include "lib/scan/scan_tekken.h"
#include "recognition/frame_synth.h"
#include "scanner/loop_support.h"
#include "scanner/test_support.h"
#include "tmpl_match/name_assets.h"
#include "tmpl_match/sf6/sf6_assets.h"

namespace toravel {
namespace {
using namespace testing_support;
using testkit::Rgb;

Rgb grey(int v) { return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v)}; }

std::uint64_t frame_hash(const RgbaFrame& f) {
  std::uint64_t h = 1469598103934665603ull ^ f.width ^ (std::uint64_t{f.height} << 32);
  for (std::uint8_t b : f.pixels) h = (h ^ b) * 1099511628211ull;
  return h;
}

const NameAssets& assets() { return *name_assets(); }

testkit::StripLayout layout(bool online) {
  const AssetStrip& s = assets().strip;
  const float shift = online ? -0.095f : 0.0f;
  return {s.yTop + shift, s.yBottom + shift, double(s.xStart), double(s.rEnd)};
}

RgbaFrame versus(std::uint32_t w, std::uint32_t h, int left, int right, int v = 240, bool online = false) {
  RgbaFrame f = testkit::solid_frame(w, h, {22, 26, 44});
  const auto& t = assets().templates;
  if (left >= 0) testkit::draw_strip_name(f, layout(online), 0, t[left].display, t[left].w, grey(v));
  if (right >= 0) testkit::draw_strip_name(f, layout(online), 1, t[right].display, t[right].w, grey(v));
  return f;
}

// Round marks at the reader's slot centres: lit upper mark = won, lit lower mark = lost.
RgbaFrame marks(std::uint32_t w, std::uint32_t h, const std::vector<bool>& games) {
  RgbaFrame f = testkit::solid_frame(w, h, grey(40));
  const float hh = (9.0f * w) * 0.0625f, s = hh / 1080.0f;
  for (std::size_t i = 0; i < games.size(); ++i) {
    const float x = (static_cast<float>(i) * 0.0096875f + 0.78969f) * w;
    testkit::fill_ring(f, x, (games[i] ? 0.71741f : 0.75074f) * hh, 0, std::max(2.5 * s, 2.3), grey(120));
  }
  return f;
}

RgbaFrame menu(std::uint32_t w, std::uint32_t h) {
  RgbaFrame f = testkit::solid_frame(w, h, {70, 70, 90});
  testkit::draw_text(f, "RANKED MATCH", w * 0.08, w * 0.5, h * 0.74, h * 0.81, grey(240));
  return f;
}

// Dark everywhere but a lit band far from the readers' rows: only the whole black test's
// sample rows can tell it is not black.
RgbaFrame dark_with_band(std::uint32_t w, std::uint32_t h) {
  RgbaFrame f = testkit::solid_frame(w, h, {2, 2, 2});
  testkit::fill_rect(f, 0, 0, w, h / 20, grey(200));
  return f;
}

RgbaFrame random_frame(std::mt19937& rng) {
  const auto& t = assets().templates;
  std::uniform_int_distribution<int> kind(0, 4), name(0, static_cast<int>(t.size()) - 1), v(120, 255);
  std::bernoulli_distribution coin(0.5);
  switch (kind(rng)) {
    case 0: return testkit::noise_frame(1280, 720, rng());
    case 1: return testkit::solid_frame(1280, 720, grey(v(rng) - 120));
    case 2: {
      std::vector<bool> g;
      for (int i = 0, n = 1 + static_cast<int>(rng() % 5); i < n; ++i) g.push_back(coin(rng));
      return marks(1280, 720, g);
    }
    case 3: return versus(1280, 720, coin(rng) ? name(rng) : -1, coin(rng) ? name(rng) : -1, v(rng), coin(rng));
    default: return versus(1280, 720, name(rng), name(rng), v(rng));
  }
}

// Frames for one cycle each: menus, noise, black frames (the monitor fallback), a dark frame
// that only its far rows show lit, versus screens that fire and feed name batches, partial
// readings that make miss episodes, round marks, other window sizes, then random frames.
std::vector<RgbaFrame> script() {
  std::vector<RgbaFrame> out;
  auto add = [&](RgbaFrame f, int n = 1) {
    for (int i = 0; i < n; ++i) out.push_back(f);
  };
  add(menu(1280, 720), 2);
  add(testkit::noise_frame(1280, 720, 5));
  add(testkit::solid_frame(1280, 720, {0, 0, 0}), 3);
  add(dark_with_band(1280, 720), 2);
  add(versus(1280, 720, 3, 17), 4);
  add(versus(1280, 720, 3, -1), 4);
  add(menu(1280, 720), 4);
  add(marks(1280, 720, {true, false}), 3);
  add(marks(1280, 720, {true, false, true}), 2);
  add(menu(1280, 720), 2);
  add(versus(1280, 720, 8, 20, 150, true), 3);
  add(versus(1920, 1080, 11, 5), 3);
  add(versus(1440, 1080, 11, 5), 2);  // 4:3: trimmed, so captured whole
  add(testkit::noise_frame(48, 40, 9));
  std::mt19937 rng(20261215);
  for (int i = 0; i < 24; ++i) out.push_back(random_frame(rng));
  return out;
}

struct Outcome {
  std::vector<std::string> events;
  std::vector<std::string> trace;
  std::string debug;
  std::vector<std::string> jobs;
  std::vector<std::string> pictures;
  std::string fired_report;
};

Outcome run(bool partial, const std::vector<RgbaFrame>& frames) {
  fake::FakeCapture cap;
  ScannerState state;
  state.auto_scan_tekken = true;
  state.online_only = false;
  ManualClock clock;
  RecordingSink sink;
  RecordingDispatcher names;
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "round-marks");
  std::ofstream(dir.path() / "round-marks" / "round-marks-trace.on").put('1');
  Outcome out;
  RoundMarksTracer tracer([&] { return std::optional<std::filesystem::path>(dir.path()); },
                          [&](const RgbaFrame& f, const std::filesystem::path& p) {
                            out.pictures.push_back(p.filename().string() + " " + std::to_string(frame_hash(f)));
                            return true;
                          });
  TekkenScanEnv env{cap, state, clock, sink, names, process_tekken_readers(),
                    ScanTraceSink{dir.path(), [&] { return clock.unix_ms(); }}, tracer, nullptr, nullptr, false};
  env.partial_capture = partial;
  cap.set_monitors({fake::FakeMonitor{ScreenRect{0, 0, 1280, 720}, testkit::noise_frame(1280, 720, 77)}});
  fake::FakeCaptureWindow w;
  w.id = 1;
  w.title = "TEKKEN 8";
  w.bounds = ScreenRect{0, 0, 1280, 720};
  for (const RgbaFrame& f : frames) w.queued.push_back(f);
  cap.put_window(w);
  TekkenScanState s;
  for (std::size_t i = 0; i < frames.size() + 1; ++i) clock.steady += tekken_scan_cycle(env, s);
  for (const Event& e : sink.take()) out.events.push_back(e.name + " " + e.payload);
  out.trace = lines_of(dir.path() / kScanTraceFile);
  out.debug = slurp(dir.path() / kScanDebugFile);
  for (const NameReadJob& j : names.jobs) {
    std::string line = j.left + "/" + j.right;
    for (const RgbaFrame& f : j.frames) line += " " + std::to_string(frame_hash(f));
    out.jobs.push_back(line);
  }
  out.fired_report = state.last_fired_report.get().value_or("");
  return out;
}

TEST(PartialCapture, GivesTheEventsTracesJobsAndPicturesOfTheWholeFramePath) {
  const std::vector<RgbaFrame> frames = script();
  const Outcome whole = run(false, frames);
  const Outcome partial = run(true, frames);
  EXPECT_EQ(partial.events, whole.events);
  EXPECT_EQ(partial.trace, whole.trace);
  EXPECT_EQ(partial.debug, whole.debug);
  EXPECT_EQ(partial.jobs, whole.jobs);
  EXPECT_EQ(partial.pictures, whole.pictures);
  EXPECT_EQ(partial.fired_report, whole.fired_report);

  // The script reaches what it is meant to: fired pairs, round marks, fallbacks and misses.
  auto count = [&](const std::string& name) {
    return std::count_if(whole.events.begin(), whole.events.end(),
                         [&](const std::string& e) { return e.rfind(name + " ", 0) == 0; });
  };
  EXPECT_GE(count("scan-fired"), 3);
  EXPECT_GE(count("round-marks"), 2);
  EXPECT_GE(whole.jobs.size(), 3u);
  EXPECT_FALSE(whole.pictures.empty());
  const bool fell_back = std::any_of(whole.trace.begin(), whole.trace.end(), [](const std::string& l) {
    return l.find("capture-fallback") != std::string::npos;
  });
  EXPECT_TRUE(fell_back);
}

// The fake capture, counting the requests for rows beyond the readers' own.
class CountingCapture final : public WindowCapture {
 public:
  explicit CountingCapture(fake::FakeCapture& inner) : inner_(inner) {}
  int more_rows = 0;
  Result<std::vector<WindowHandle>> list_windows() override { return inner_.list_windows(); }
  Result<std::string> window_title(WindowHandle w) override { return inner_.window_title(w); }
  Result<std::string> window_app_name(WindowHandle w) override { return inner_.window_app_name(w); }
  Result<ScreenRect> window_bounds(WindowHandle w) override { return inner_.window_bounds(w); }
  Result<bool> window_minimised(WindowHandle w) override { return inner_.window_minimised(w); }
  Result<RgbaFrame> capture_window(WindowHandle w) override { return inner_.capture_window(w); }
  Status capture_window_rows(WindowHandle w, const RowPlan& plan, RgbaFrame& into) override {
    return inner_.capture_window_rows(w, plan, into);
  }
  Status capture_more_rows(WindowHandle w, const RowPlan& plan, RgbaFrame& into) override {
    ++more_rows;
    return inner_.capture_more_rows(w, plan, into);
  }
  Result<std::vector<MonitorHandle>> list_monitors() override { return inner_.list_monitors(); }
  Result<ScreenRect> monitor_bounds(MonitorHandle m) override { return inner_.monitor_bounds(m); }
  Result<RgbaFrame> capture_monitor(MonitorHandle m) override { return inner_.capture_monitor(m); }

 private:
  fake::FakeCapture& inner_;
};

TEST(PartialCapture, CompletesAVersusFrameOnlyWhileTheNameBatchTakesIt) {
  // One pair on six cycles: the fired frame and the two after it go to the name batch (whole
  // frames), then the batch is handed over and later frames of the pair are left partial.
  const RgbaFrame vs = versus(1280, 720, 3, 17);
  fake::FakeCapture inner;
  CountingCapture cap(inner);
  ScannerState state;
  state.auto_scan_tekken = true;
  state.online_only = false;
  ManualClock clock;
  RecordingSink sink;
  RecordingDispatcher names;
  TempDir dir;
  RoundMarksTracer tracer([] { return std::optional<std::filesystem::path>(); }, nullptr);
  TekkenScanEnv env{cap, state, clock, sink, names, process_tekken_readers(),
                    ScanTraceSink{dir.path(), [&] { return clock.unix_ms(); }}, tracer, nullptr, nullptr, false};
  fake::FakeCaptureWindow w;
  w.id = 1;
  w.title = "TEKKEN 8";
  w.bounds = ScreenRect{0, 0, 1280, 720};
  w.frame = vs;
  inner.put_window(w);
  TekkenScanState s;
  for (int i = 0; i < 6; ++i) clock.steady += tekken_scan_cycle(env, s);
  ASSERT_EQ(names.jobs.size(), 1u);
  ASSERT_EQ(names.jobs[0].frames.size(), 3u);
  for (const RgbaFrame& f : names.jobs[0].frames) EXPECT_EQ(frame_hash(f), frame_hash(vs));
  EXPECT_EQ(cap.more_rows, 3);
}

// Where the readers' rows cannot settle the black test, the test's own sample rows are fetched
// (not the rest of the frame) and it answers as on the whole frame; the frame completed later
// is the whole frame. Lit samples sit in row 0 only, far from the readers' rows: 36 of the
// 3600 samples of 1280 × 720 is a dark share of exactly 99 % (black), 37 is just under it.
TEST(PartialCapture, BlackTestOnSampleRowsAnswersAsTheWholeFrame) {
  struct Case {
    int lit;
    bool force;
    bool black;
  };
  for (const Case& k : {Case{36, false, true}, Case{37, false, false}, Case{0, false, true},
                        Case{37, true, false}}) {
    SCOPED_TRACE(::testing::Message() << "lit " << k.lit << " force " << k.force);
    RgbaFrame f = testkit::solid_frame(1280, 720, {2, 2, 2});
    for (int i = 0; i < k.lit; ++i) testkit::set_pixel(f, i * 16, 0, grey(200));
    fake::FakeCapture inner;
    CountingCapture cap(inner);
    fake::FakeCaptureWindow w;
    w.id = 1;
    w.frame = f;
    inner.put_window(w);
    Result<CapturedFrame> shot = capture_read_rows(cap, 1, process_tekken_readers().rows, RgbaFrame{});
    ASSERT_TRUE(shot.ok());
    ASSERT_FALSE(shot->held.empty());
    Result<BlackFrameTest> test = black_test_held(cap, 1, shot.value(), k.force);
    ASSERT_TRUE(test.ok());
    const BlackFrameTest expected = black_frame_test(f);
    EXPECT_EQ(expected.black, k.black);
    EXPECT_EQ(test->black, expected.black);
    EXPECT_DOUBLE_EQ(test->dark_percent, expected.dark_percent);
    EXPECT_EQ(cap.more_rows, 1);
    EXPECT_FALSE(rows_outside(shot->held, 720).empty());  // the rest is left for later
    complete_frame(cap, 1, shot.value());
    EXPECT_EQ(frame_hash(shot->frame), frame_hash(f));
  }
}

// --- Street Fighter 6 ---------------------------------------------------------------------------

const Sf6Assets& sf6() { return *sf6_assets(); }

RgbaFrame sf6_versus(std::uint32_t w, std::uint32_t h, int left, int right, int v = 235) {
  RgbaFrame f = testkit::solid_frame(w, h, {16, 18, 24});
  const AssetStrip& s = sf6().strip;
  const testkit::StripLayout l{s.yTop, s.yBottom, double(s.xStart), double(s.rEnd)};
  const auto& t = sf6().templates;
  if (left >= 0) testkit::draw_strip_name(f, l, 0, t[left].display, t[left].w, grey(v));
  if (right >= 0) testkit::draw_strip_name(f, l, 1, t[right].display, t[right].w, grey(v));
  return f;
}

// The YOU marker over its pattern box on one side (0 left, 1 right), at frame scale.
RgbaFrame sf6_you(std::uint32_t w, std::uint32_t h, unsigned side) {
  RgbaFrame f = testkit::solid_frame(w, h, {30, 34, 48});
  const YouTemplate& y = *you_template();
  const YouPattern& p = side == 0 ? y.left : y.right;
  const double sx = w / 1920.0, sy = h / 1080.0;
  testkit::draw_text(f, "YOU", (p.x0 + 2) * sx, 39 * sx, (p.y0 + 3) * sy, (p.y0 + 19) * sy, grey(230));
  return f;
}

// The RESULT heading in green on its dark band, at frame scale.
RgbaFrame sf6_result(std::uint32_t w, std::uint32_t h) {
  RgbaFrame f = testkit::solid_frame(w, h, {90, 120, 160});
  const double sx = w / 1920.0, sy = h / 1080.0;
  testkit::fill_rect(f, 0, static_cast<std::int64_t>(30 * sy), static_cast<std::int64_t>(420 * sx),
                     static_cast<std::int64_t>(160 * sy), {12, 18, 12});
  testkit::draw_text(f, "RESULT", (46) * sx, 314 * sx, (68) * sy, (122) * sy, {60, 230, 60});
  return f;
}

// Menus, black frames, a dark frame lit only far from the readers' rows, a pair that fires and
// feeds its batch, the YOU marker and the RESULT heading while their windows are open, a new
// pair, a 4:3 window (trimmed, so captured whole), then random frames.
std::vector<RgbaFrame> sf6_script() {
  std::vector<RgbaFrame> out;
  auto add = [&](RgbaFrame f, int n = 1) {
    for (int i = 0; i < n; ++i) out.push_back(f);
  };
  add(menu(1280, 720), 2);
  add(testkit::solid_frame(1280, 720, {0, 0, 0}), 2);
  add(dark_with_band(1280, 720), 2);
  add(sf6_versus(1280, 720, 3, 17), 3);
  add(menu(1280, 720), 1);
  add(sf6_you(1280, 720, 0), 2);
  add(sf6_result(1280, 720), 3);
  add(testkit::noise_frame(1280, 720, 5));
  add(sf6_versus(1920, 1080, 8, 20), 2);
  add(sf6_you(1920, 1080, 1), 1);
  add(sf6_result(1920, 1080), 2);
  add(sf6_versus(1440, 1080, 11, 5), 2);
  std::mt19937 rng(20261216);
  const int names = static_cast<int>(sf6().templates.size());
  for (int i = 0; i < 16; ++i) {
    switch (rng() % 5) {
      case 0: out.push_back(testkit::noise_frame(1280, 720, rng())); break;
      case 1: out.push_back(sf6_you(1280, 720, rng() % 2)); break;
      case 2: out.push_back(sf6_result(1280, 720)); break;
      case 3: out.push_back(sf6_versus(1280, 720, static_cast<int>(rng() % names), -1)); break;
      default: out.push_back(sf6_versus(1280, 720, static_cast<int>(rng() % names), static_cast<int>(rng() % names)));
    }
  }
  return out;
}

Outcome run_sf6(bool partial, const std::vector<RgbaFrame>& frames, Sf6Readers readers = process_sf6_readers()) {
  fake::FakeCapture cap;
  ScannerState state;
  state.auto_scan_sf6 = true;
  ManualClock clock;
  RecordingSink sink;
  RecordingDispatcher names;
  Sf6ScanEnv env{cap, state, clock, sink, names, std::move(readers), nullptr, nullptr};
  env.partial_capture = partial;
  fake::FakeCaptureWindow w;
  w.id = 2;
  w.title = "Street Fighter 6";
  w.bounds = ScreenRect{0, 0, 1280, 720};
  for (const RgbaFrame& f : frames) w.queued.push_back(f);
  cap.put_window(w);
  Sf6ScanState s;
  for (std::size_t i = 0; i < frames.size() + 1; ++i) clock.steady += sf6_scan_cycle(env, s);
  Outcome out;
  for (const Event& e : sink.take()) out.events.push_back(e.name + " " + e.payload);
  for (const NameReadJob& j : names.jobs) {
    std::string line = j.left + "/" + j.right;
    for (const RgbaFrame& f : j.frames) line += " " + std::to_string(frame_hash(f));
    out.jobs.push_back(line);
  }
  return out;
}

// (whole, partial): the whole-frame loop runs on a second thread beside the partial one, as the
// product's scan threads share the readers' process-wide assets and per-thread buffers.
std::pair<Outcome, Outcome> run_sf6_both(const std::vector<RgbaFrame>& frames,
                                         const Sf6Readers& readers = process_sf6_readers()) {
  auto whole = std::async(std::launch::async, [&] { return run_sf6(false, frames, readers); });
  Outcome partial = run_sf6(true, frames, readers);
  return {whole.get(), std::move(partial)};
}

TEST(PartialCapture, StreetFighterLoopGivesTheEventsAndJobsOfTheWholeFramePath) {
  const auto runs = run_sf6_both(sf6_script());
  const Outcome& whole = runs.first;
  const Outcome& partial = runs.second;
  EXPECT_EQ(partial.events, whole.events);
  EXPECT_EQ(partial.jobs, whole.jobs);

  // The script reaches what it is meant to: fired pairs, the side marker, the result heading.
  auto count = [&](const std::string& name) {
    return std::count_if(whole.events.begin(), whole.events.end(),
                         [&](const std::string& e) { return e.rfind(name + " ", 0) == 0; });
  };
  EXPECT_GE(count("scan-fired"), 2);
  EXPECT_GE(count("sf6-you"), 1);
  EXPECT_GE(count("sf6-result"), 1);
  EXPECT_GE(whole.jobs.size(), 2u);
}


// The RESULT window opens with the YOU window and outlasts it, and its rows cover the YOU rows:
// with the RESULT heading's template missing (its reader finds nothing and asks for no rows)
// the YOU reader has only its own rows to go on.
TEST(PartialCapture, StreetFighterYouMarkerReadsFromItsOwnRowsWhenNoResultIsLookedFor) {
  Sf6Readers readers = process_sf6_readers();
  readers.result = [](const RgbaFrame& f) { return sf6_result_detect(f, nullptr); };
  readers.rows = [all = readers.rows](std::uint32_t w, std::uint32_t h, bool you, bool) {
    return all(w, h, you, false);
  };
  std::vector<RgbaFrame> frames;
  for (std::uint32_t h : {720u, 1080u}) {
    const std::uint32_t w = h * 16 / 9;
    for (unsigned side = 0; side < 2; ++side) {
      frames.push_back(sf6_versus(w, h, 3 + side, 17 - side));
      frames.push_back(menu(w, h));
      frames.push_back(sf6_you(w, h, side));
    }
  }
  const auto runs = run_sf6_both(frames, readers);
  const Outcome& whole = runs.first;
  const Outcome& partial = runs.second;
  EXPECT_EQ(partial.events, whole.events);
  const auto you = std::count_if(whole.events.begin(), whole.events.end(),
                                 [](const std::string& e) { return e.rfind("sf6-you ", 0) == 0; });
  EXPECT_EQ(you, 4);
}

}  // namespace
}  // namespace toravel
