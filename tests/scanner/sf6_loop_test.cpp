/*
 * Drives sf6_scan_cycle one call at a time against a fake capture, a hand-moved clock and
 * recorders for events and name jobs, then checks what was sent. A test sets the rig's reading,
 * you and result fields, which the reader callbacks hand to the loop, and calls cycle(), which
 * also moves the clock on by the pause the loop returned. The loop's memory between calls is the
 * rig's Sf6ScanState, so the number and order of cycle() calls decide whether a pair fires, a
 * batch fills or a search ends.
 */
#include <gtest/gtest.h>

#include "lib/scan/scan_sf6.h"
#include "scanner/loop_support.h"
#include "scanner/test_support.h"

namespace toravel {
namespace {
using namespace testing_support;
using fake::FakeCapture;
using fake::FakeCaptureWindow;

// Display and roster get the same text, so these tests cannot show which of the two the loop puts
// in its events.
Sf6FighterHit sf6_hit(std::string display, float score = 0.9f) {
  Sf6FighterHit h;
  h.display = display;
  h.roster = display;
  h.score = score;
  return h;
}

// env is initialised from the members above it and must stay below them. Its callbacks and the
// readers hold this, so a copied or moved rig would still read and count in the old object.
struct Sf6Rig {
  FakeCapture cap;
  ScannerState state;
  ManualClock clock;
  RecordingSink sink;
  RecordingDispatcher names;
  Sf6FighterNames reading;
  // Both scores, 0.1, lie under the 0.5 limit, so a test that leaves this field alone gets no
  // sf6-you event among those it checks.
  std::optional<Sf6YouScores> you = Sf6YouScores{0.1f, 0.1f, 0.5f};
  Sf6ResultDetect result;
  int you_calls = 0, result_calls = 0, reads = 0;
  std::vector<bool> ticks;
  int switches = 0;
  Sf6ScanState s;
  Sf6ScanEnv env{cap, state, clock, sink, names, readers(), [this](bool p) { ticks.push_back(p); },
                 [this] { ++switches; }};

  // The callbacks return the rig's fields as they are at call time and ignore the frame, so
  // changing a field between two cycles is enough to change what the loop sees.
  Sf6Readers readers() {
    Sf6Readers r;
    r.read_both = [this](const RgbaFrame&) {
      ++reads;
      return reading;
    };
    r.you = [this](const RgbaFrame&) {
      ++you_calls;
      return you;
    };
    r.result = [this](const RgbaFrame&) {
      ++result_calls;
      return result;
    };
    return r;
  }
  void game() {
    FakeCaptureWindow w;
    w.id = 2;
    w.title = "Street Fighter 6";
    // An even grey of 90 passes as a usable picture; an all-zero frame would be dropped before the
    // name reader runs.
    w.frame = solid_frame(160, 90, 90, 90, 90);
    cap.put_window(w);
  }
  // The clock moves after the scan, so the time a cycle worked with must be read before calling
  // this, as the deadline tests do.
  std::int64_t cycle() {
    std::int64_t d = sf6_scan_cycle(env, s);
    clock.steady += d;
    return d;
  }
  void versus() {
    reading.left = sf6_hit("RYU", 0.9f);
    reading.right = sf6_hit("KEN", 0.8f);
  }
  void no_versus() { reading = Sf6FighterNames{}; }
  int count(const std::string& name) {
    int n = 0;
    for (auto& e : sink.events) n += e.name == name;
    return n;
  }
};

TEST(Sf6Loop, PresenceAndPauses) {
  Sf6Rig rig;
  EXPECT_EQ(rig.cycle(), kSf6AbsentPauseMs);
  EXPECT_TRUE(rig.sink.events.empty());
  rig.game();
  EXPECT_EQ(rig.cycle(), kSf6PresentPauseMs);  // present, auto-scan off: nothing captured
  EXPECT_EQ(rig.cap.window_captures(2), 0);
  EXPECT_EQ(rig.count("scan-status"), 1);
  EXPECT_EQ(rig.sink.events[0].label, "sf6");
  EXPECT_EQ(rig.sink.events[0].payload, "true");
  EXPECT_EQ(rig.switches, 1);
  rig.cap.remove_window(2);
  EXPECT_EQ(rig.cycle(), kSf6AbsentPauseMs);
  EXPECT_EQ(rig.sink.events.back().payload, "false");
  // The tick callback gets the presence value on each cycle, changed or not, while scan-status was
  // sent just for the two changes.
  EXPECT_EQ(rig.ticks, (std::vector<bool>{false, true, false}));
}

TEST(Sf6Loop, FiveVersusCyclesFireOnceAndMakeOneThreeFrameJob) {
  Sf6Rig rig;
  rig.game();
  rig.state.auto_scan_sf6 = true;
  rig.versus();
  // The first cycle fires and keeps one frame, the third fills the batch of three and sends the
  // job, and the last two add neither an event nor a frame to a new job.
  for (int i = 0; i < 5; ++i) rig.cycle();
  EXPECT_EQ(rig.count("ocr-result"), 1);
  EXPECT_EQ(rig.count("scan-fired"), 1);
  ASSERT_EQ(rig.names.jobs.size(), 1u);
  EXPECT_EQ(rig.names.jobs[0].frames.size(), 3u);
  EXPECT_EQ(rig.names.jobs[0].game, kGameSf6);
  EXPECT_EQ(rig.names.jobs[0].right, "KEN");
  for (auto& e : rig.sink.events) EXPECT_EQ(e.label, "sf6");
  auto fired = std::find_if(rig.sink.events.begin(), rig.sink.events.end(),
                            [](const Event& e) { return e.name == "scan-fired"; });
  EXPECT_EQ(fired->payload, R"({"low":false,"twin":[]})");
  auto ocr = std::find_if(rig.sink.events.begin(), rig.sink.events.end(),
                          [](const Event& e) { return e.name == "ocr-result"; });
  // The payload needs unwrapping first; lines[0] then holds the left name at index 0 and the right
  // name at index 1.
  Json lines = inner(ocr->payload);
  EXPECT_EQ(lines[0][0]["text"], "RYU");
  EXPECT_NEAR(lines[0][1]["x"].get<double>(), 0.8, 1e-6);
  EXPECT_NEAR(lines[0][1]["confidence"].get<double>(), 0.8, 1e-6);
  // No YOU or result search on versus cycles.
  EXPECT_EQ(rig.you_calls, 0);
  EXPECT_EQ(rig.result_calls, 0);
}

TEST(Sf6Loop, ThePairIsForgottenOnlyAfterSixCyclesWithoutIt) {
  // Five cycles without the pair keep it remembered, so its return is no new fire; the sixth
  // clears it, and the same names fire a second time.
  for (int gap : {5, 6}) {
    SCOPED_TRACE(gap);
    Sf6Rig rig;
    rig.game();
    rig.state.auto_scan_sf6 = true;
    rig.versus();
    rig.cycle();
    rig.no_versus();
    for (int i = 0; i < gap; ++i) rig.cycle();
    rig.versus();
    rig.cycle();
    EXPECT_EQ(rig.count("scan-fired"), gap == 5 ? 1 : 2);
  }
}

TEST(Sf6Loop, YouMarkerIsSentOncePerPairAndOnlyWhenOneBoxPasses) {
  Sf6Rig rig;
  rig.game();
  rig.state.auto_scan_sf6 = true;
  rig.no_versus();
  rig.cycle();
  EXPECT_EQ(rig.you_calls, 0);  // nothing fired yet: no search
  rig.versus();
  rig.cycle();
  rig.no_versus();
  // Two scores of 0.9 over the 0.5 limit don't say which side is the player, so nothing is sent
  // and the search goes on.
  rig.you = Sf6YouScores{0.9f, 0.9f, 0.5f};  // both pass: nothing
  rig.cycle();
  EXPECT_EQ(rig.count("sf6-you"), 0);
  rig.you = std::nullopt;  // template missing: skipped, the search stays armed
  rig.cycle();
  // Here 0.7 passes 0.5 and 0.2 does not. The payload is "L", so the second score belongs to the
  // left box.
  rig.you = Sf6YouScores{0.2f, 0.7f, 0.5f};  // only the left box
  rig.cycle();
  rig.cycle();
  // Must be an ASSERT: the iterator found below is dereferenced, which needs at least one such
  // event.
  ASSERT_EQ(rig.count("sf6-you"), 1);
  auto you = std::find_if(rig.sink.events.begin(), rig.sink.events.end(),
                          [](const Event& e) { return e.name == "sf6-you"; });
  EXPECT_EQ(you->payload, "\"L\"");
  const int calls = rig.you_calls;
  rig.cycle();
  EXPECT_EQ(rig.you_calls, calls);  // the search ended with the report
}

TEST(Sf6Loop, YouSearchEndsAfterFourMinutes) {
  // One millisecond before the deadline the marker is still taken; at the deadline itself it is not.
  for (const std::int64_t before_deadline : {1, 0}) {
    SCOPED_TRACE(before_deadline);
    Sf6Rig rig;
    rig.game();
    rig.state.auto_scan_sf6 = true;
    rig.versus();
    // Taken before the firing cycle because cycle() adds its pause afterwards; the deadline counts
    // from the time the fire itself saw.
    const std::int64_t fired_at = rig.clock.steady;
    rig.cycle();
    rig.no_versus();
    // Sets an absolute time, which also cancels the pause just added, so the next cycle runs
    // exactly 1 ms before the deadline or right on it.
    rig.clock.steady = fired_at + kSf6YouWindowMs - before_deadline;
    rig.you = Sf6YouScores{0.9f, 0.1f, 0.5f};
    rig.cycle();
    EXPECT_EQ(rig.count("sf6-you"), before_deadline ? 1 : 0);
  }
}

TEST(Sf6Loop, ResultHeadingIsReportedAgainOnlyAfterFourMisses) {
  Sf6Rig rig;
  rig.game();
  rig.state.auto_scan_sf6 = true;
  rig.versus();
  rig.cycle();
  rig.no_versus();
  auto show = [&](bool on, int cycles) {
    rig.result = Sf6ResultDetect{on, on ? 0.75f : 0.1f};
    for (int i = 0; i < cycles; ++i) rig.cycle();
  };
  show(true, 10);
  EXPECT_EQ(rig.count("sf6-result"), 1);
  // Three misses are one too few to re-arm the report, so the heading's return is taken as the
  // same one. The four misses further down do re-arm it.
  show(false, 3);
  show(true, 1);
  EXPECT_EQ(rig.count("sf6-result"), 1);
  show(false, 4);
  // The second report moves the result deadline to a full window after the cycle that made it, so
  // that cycle's start time is needed here.
  const std::int64_t before = rig.clock.steady;
  show(true, 1);
  ASSERT_EQ(rig.count("sf6-result"), 2);
  EXPECT_EQ(rig.sink.events.back().payload, "0.75");
  EXPECT_EQ(*rig.s.result_deadline, before + kSf6ResultWindowMs);
}

TEST(Sf6Loop, ResultSearchStopsTenMinutesAfterTheFire) {
  // One millisecond before the deadline the heading is still looked for; at the deadline itself it is not.
  for (const std::int64_t before_deadline : {1, 0}) {
    SCOPED_TRACE(before_deadline);
    Sf6Rig rig;
    rig.game();
    rig.state.auto_scan_sf6 = true;
    rig.versus();
    const std::int64_t fired_at = rig.clock.steady;
    rig.cycle();
    rig.no_versus();
    rig.clock.steady = fired_at + kSf6ResultWindowMs - before_deadline;
    rig.result = Sf6ResultDetect{true, 0.9f};
    const int calls_before = rig.result_calls;
    rig.cycle();
    EXPECT_EQ(rig.count("sf6-result"), before_deadline ? 1 : 0);
    // The call count shows that at the deadline the reader isn't even run, rather than run with
    // its answer thrown away.
    EXPECT_EQ(rig.result_calls - calls_before, before_deadline ? 1 : 0);
  }
}

TEST(Sf6Loop, AutoScanOffDispatchesTheOpenBatchAtOnce) {
  Sf6Rig rig;
  rig.game();
  rig.state.auto_scan_sf6 = true;
  rig.versus();
  rig.cycle();
  rig.state.auto_scan_sf6 = false;
  // The batch holds one frame of three; switching off sends it short instead of waiting for frames
  // that won't come.
  rig.cycle();
  ASSERT_EQ(rig.names.jobs.size(), 1u);
  EXPECT_EQ(rig.names.jobs[0].frames.size(), 1u);
  const int captures = rig.cap.window_captures(2);
  rig.cycle();
  EXPECT_EQ(rig.cap.window_captures(2), captures);
  rig.cap.remove_window(2);
  rig.cycle();
  EXPECT_EQ(rig.sink.events.back().name, "scan-status");
}

TEST(Sf6Loop, BlackAndZeroSizeFramesAndFailedCapturesCostOnlyACycle) {
  Sf6Rig rig;
  rig.game();
  rig.state.auto_scan_sf6 = true;
  rig.versus();
  rig.cycle();
  rig.cap.edit_window(2, [](FakeCaptureWindow& w) {
    // The queued results are used up before the window's standing grey frame: one black, one
    // empty, one error, for the three cycles below.
    w.queued.push_back(solid_frame(160, 90, 0, 0, 0));
    w.queued.push_back(RgbaFrame{});
    w.queued.push_back(err("gone"));
  });
  const int reads = rig.reads;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(rig.cycle(), kSf6PresentPauseMs);
  EXPECT_EQ(rig.reads, reads);
  EXPECT_TRUE(rig.names.jobs.empty());  // the batch stays through them
  // The batch still holds the frame from the fire, so two good cycles bring it to three and send
  // the job.
  rig.cycle();
  rig.cycle();
  ASSERT_EQ(rig.names.jobs.size(), 1u);
  EXPECT_EQ(rig.names.jobs[0].frames.size(), 3u);
}

}  // namespace
}  // namespace toravel
