// Both scan threads, name-read jobs, manual scans and command-like readers and writers at once,
// against the in-memory backend: meant for the ThreadSanitizer build, quick in any build.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "lib/scan/manual_scan.h"
#include "lib/scan/name_jobs.h"
#include "lib/scan/scan_sf6.h"
#include "lib/scan/scan_tekken.h"
#include "name_read/player_names.h"
#include "playtime/playtime.h"
#include "scanner/loop_support.h"
#include "scanner/test_support.h"

namespace toravel {
namespace {
using namespace testing_support;
using fake::FakeCapture;
using fake::FakeCaptureWindow;

// Virtual time that all the threads share: a sleep adds its full length to now_ but really takes
// about a millisecond, so long scan pauses pass quickly. Both scan loops add to the same counter,
// so it runs forward by the sum of their sleeps.
class QuickClock final : public Clock {
 public:
  std::int64_t unix_ms() const override { return 1'700'000'000'000 + steady_ms(); }
  std::int64_t steady_ms() const override { return now_.load(); }
  void sleep_ms(std::int64_t ms) override {
    now_ += ms;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

 private:
  std::atomic<std::int64_t> now_{0};
};

// Runs jobs on plain threads and ignores the string and size arguments. A detached body may still
// use the test's locals after the call, which is why the test waits for name_read_busy to clear
// before it returns.
class StdThreads final : public ThreadSpawner {
 public:
  Status spawn_detached(std::string, std::function<void()> body, std::size_t) override {
    std::thread(std::move(body)).detach();
    return {};
  }
  Status run_joined(std::function<void()> body, std::size_t) override {
    std::thread(std::move(body)).join();
    return {};
  }
};

TEST(ScannerThreads, RunTogetherWithoutRaces) {
  TempDir dir;
  FakeCapture cap;
  for (auto [id, title] : {std::pair<WindowHandle, const char*>{1, "TEKKEN 8"}, {2, "Street Fighter 6"}}) {
    FakeCaptureWindow w;
    w.id = id;
    w.title = title;
    w.frame = solid_frame(160, 90, 90, 90, 90);
    cap.put_window(w);
  }
  ScannerState state;
  state.auto_scan_tekken = true;
  state.auto_scan_sf6 = true;
  state.online_only = false;
  QuickClock clock;
  StdThreads threads;
  RecordingSink sink;
  PlaytimeTracker playtime;
  playtime.load(kPlaytimeTekken, dir.path() / "playtime.json", 0);
  playtime.load(kPlaytimeSf6, dir.path() / "playtime-sf6.json", 0);
  // The reader runs on job threads, hence the atomic count. Its 2 ms pause keeps a job in flight
  // long enough to overlap with the scans.
  std::atomic<int> reads{0};
  auto reader = [&](const std::vector<RgbaFrame>& frames, int, const std::optional<std::filesystem::path>&) {
    ++reads;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    PlayerNames n;
    n.frames = static_cast<std::uint32_t>(frames.size());
    return n;
  };
  NameReadService t8_names(NameReadService::Env{state, sink, threads, clock, reader, std::nullopt, dir.path()});
  NameReadService sf6_names(NameReadService::Env{state, sink, threads, clock, reader, std::nullopt, dir.path()});
  RoundMarksTracer tracer([&] { return std::optional<std::filesystem::path>(dir.path()); }, nullptr);
  // One counter scripts what the readers see. Only fighter_names advances it; the round-mark and
  // SF6 readers just look at it, the latter from another thread.
  std::atomic<int> tick{0};
  TekkenReaders tr;
  tr.round_marks = [&](const RgbaFrame&) -> std::optional<RoundMarksRead> {
    if (tick % 7 < 3) return std::nullopt;
    RoundMarksRead r;
    r.games = {true};
    return r;
  };
  tr.fighter_names = [&](const RgbaFrame&) {
    FighterNamesRead f;
    // Taken once, because the manual thread is given this reader too and may advance tick in the
    // middle of a call. Of every ten values, 0 to 5 show both fighters, 6 and 7 the left one, 8
    // and 9 none; the left name changes after ten.
    const int t = ++tick;
    if (t % 10 < 6) {
      FighterHit l, r;
      l.name = t % 20 < 10 ? "A" : "B";
      r.name = "C";
      l.score = r.score = 0.5f + static_cast<float>(t % 5) / 10.0f;
      l.threshold = r.threshold = 170;
      f.left = l;
      f.right = r;
    } else if (t % 10 < 8) {
      FighterHit l;
      l.name = "A";
      l.score = 0.6f;
      f.left = l;
    }
    return f;
  };
  tr.describe = [](const RgbaFrame&, std::string_view, bool) { return std::optional<std::string>(R"({"sides":[]})"); };
  TekkenScanEnv t8{cap, state, clock, sink, t8_names, tr, ScanTraceSink{dir.path(), [&] { return clock.unix_ms(); }},
                   tracer, [&](bool p) { playtime.tick(kPlaytimeTekken, p, clock.unix_ms()); }, nullptr, false};
  Sf6Readers sr;
  sr.read_both = [&](const RgbaFrame&) {
    Sf6FighterNames n;
    // Four of nine ticks show a pair, and RYU gives way to KEN in the next nine: tick 3 reads RYU,
    // tick 12 reads KEN.
    if (tick % 9 < 4) {
      Sf6FighterHit l, r;
      l.display = tick % 18 < 9 ? "RYU" : "KEN";
      r.display = "JP";
      n.left = l;
      n.right = r;
    }
    return n;
  };
  sr.you = [](const RgbaFrame&) { return std::optional<Sf6YouScores>(Sf6YouScores{0.9f, 0.1f, 0.5f}); };
  sr.result = [&](const RgbaFrame&) { return Sf6ResultDetect{tick % 3 == 0, 0.7f}; };
  Sf6ScanEnv sf6{cap, state, clock, sink, sf6_names, sr, [&](bool p) { playtime.tick(kPlaytimeSf6, p, clock.unix_ms()); },
                 nullptr};

  std::atomic<bool> stop{false};
  std::thread a([&] {
    // The scan state belongs to this thread alone; what the threads share is the ScannerState,
    // clock, sink and tracker behind the environment.
    TekkenScanState s;
    while (!stop) clock.sleep_ms(tekken_scan_cycle(t8, s));
  });
  std::thread b([&] {
    Sf6ScanState s;
    while (!stop) clock.sleep_ms(sf6_scan_cycle(sf6, s));
  });
  std::thread commands([&] {
    for (int i = 0; !stop; ++i) {
      // No fake window has this title, so one pass in fifty names a window that does not exist and
      // the rest clear the choice.
      state.scan_window_title.set(i % 50 == 0 ? std::optional<std::string>("nothing") : std::nullopt);
      state.online_only = i % 2 == 0;
      (void)state.last_fired_report.get();
      (void)state.last_miss_report.get();
      (void)state.last_player_names[i % 2].get();
      (void)playtime.pull_text(i % 2);
      if (i % 40 == 0) playtime.ack_until(i % 2, clock.unix_ms());
      // Window 2 is minimised for one pass in sixty and then restored, so its state changes under
      // the running SF6 loop.
      cap.edit_window(2, [&](FakeCaptureWindow& w) { w.minimised = i % 60 == 0; });
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  std::thread manual([&] {
    ManualScanEnv env{cap, state, sink, clock, ScanTraceSink{dir.path(), [&] { return clock.unix_ms(); }}, false,
                      tr.fighter_names, tr.describe, [](const RgbaFrame&) {
                        return std::optional<std::pair<Sf6FighterHit, Sf6FighterHit>>();
                      },
                      [](std::string_view) { return Result<std::string>(std::string("[]")); }};
    for (int i = 0; !stop; ++i) {
      (void)run_manual_scan(env, i % 2 == 1);
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
  });
  // At least 800 ms together, and on until a name read has run beside the rest: under
  // ThreadSanitizer on a loaded machine the first one may take far longer to get going.
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  // Up to 12,000 steps of 10 ms, but the first counted read ends the wait.
  for (int waited_ms = 0; reads.load() == 0 && waited_ms < 120000; waited_ms += 10) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  stop = true;
  // The threads that can start a name read end first. Only then is the wait on name_read_busy
  // final, since no new detached job can set it again while these locals go away.
  a.join();
  b.join();
  commands.join();
  manual.join();
  while (state.name_read_busy.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_GT(reads.load(), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the job's last store is done
}

}  // namespace
}  // namespace toravel
