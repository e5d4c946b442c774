/*
 * Builds what the scan cycles and manual scans need from the running application and drives them.
 * A loop body creates its sink, name service, environment and state once, then repeats cycle,
 * pacing and sleep until keep_going declines. The pause a cycle returns passes through
 * guarded_cycle and ScanPacing before the clock sleeps. Both loops share scanner_state() and the
 * cycle counters, so these must stand concurrent use. Of the commands, the window list is answered
 * directly, while preview and manual scan run in spawned tasks that reply when done.
 */
#include "lib/scan/scan_runtime.h"

#include <array>
#include <atomic>
#include <charconv>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

#include <fmt/format.h>

#include "common/atomic_file.h"
#include "common/log.h"
#include "lib/game_mode.h"
#include "lib/test_hooks.h"
#include "lib/scan/name_jobs.h"
#include "lib/scan/scan_capture.h"
#include "lib/scan/scan_discovery.h"
#include "lib/scan/scan_images.h"
#include "lib/scan/scan_sf6.h"
#include "lib/scan/scan_target.h"
#include "lib/scan/scan_tekken.h"
#include "lib/scan/scanner_state.h"
#include "name_read/name_model.h"
#include "name_read/player_names.h"
#include "ocr_win/ocr_win.h"
#include "tmpl_match/strip_diag.h"

namespace toravel {
namespace fs = std::filesystem;

namespace {

// Stands in where the platform has no capture backend. Each call returns the same error, so
// callers need no null check and take their ordinary failure path; a search, for instance, reports
// no window.
class NoCapture final : public WindowCapture {
  static Error none() { return err("この環境では画面キャプチャを使えません"); }

 public:
  Result<std::vector<WindowHandle>> list_windows() override { return none(); }
  Result<std::string> window_title(WindowHandle) override { return none(); }
  Result<std::string> window_app_name(WindowHandle) override { return none(); }
  Result<ScreenRect> window_bounds(WindowHandle) override { return none(); }
  Result<bool> window_minimised(WindowHandle) override { return none(); }
  Result<RgbaFrame> capture_window(WindowHandle) override { return none(); }
  Result<std::vector<MonitorHandle>> list_monitors() override { return none(); }
  Result<ScreenRect> monitor_bounds(MonitorHandle) override { return none(); }
  Result<RgbaFrame> capture_monitor(MonitorHandle) override { return none(); }
};

// Drops the error text: a folder that cannot be determined becomes an empty optional.
std::optional<fs::path> opt(Result<fs::path> r) {
  if (!r.ok()) return std::nullopt;
  return r.value();
}

// A clock set before 1970 gives a negative time, which is clamped to 0.
std::int64_t wall(Clock& c) {
  const std::int64_t t = c.unix_ms();
  return t < 0 ? 0 : t;
}

NameReadService::Env name_env(App& app, ScanEventSink& sink) {
  Platform& p = app.platform();
  OcrEngineHost* host = &app.ocr_host();
  // The lambda is kept in the service and runs after this function has returned, so it holds the
  // host by pointer value and not by reference to the local. The host belongs to the application,
  // which must outlive the service.
  PlayerNameReader reader = [host](const std::vector<RgbaFrame>& frames, int game, const std::optional<fs::path>& ocr) {
    NameReaders readers{*host, process_name_models()};
    return read_player_names(readers, frames, game == kGameSf6 ? NameGame::Sf6 : NameGame::Tekken8, ocr);
  };
  return NameReadService::Env{scanner_state(), sink, p.threads, p.clock, std::move(reader),
                              opt(app.resource_dir()), opt(app.local_app_data_dir())};
}

// Running past an unexpected exception keeps the thread alive; the cycle is simply lost.
template <class F>
std::int64_t guarded_cycle(F&& cycle) {
  // Only exceptions derived from std::exception are caught; others still leave the loop.
  try {
    return cycle();
  } catch (const std::exception& e) {
    log_line(std::string("スキャン周期の失敗: ") + e.what());
  }
  // Reached only after a failure. Both loops then wait this same pause, since the cycle did not
  // get to choose its own.
  return kActivePauseMs;
}

// The pause after a cycle: the loop's own, or the test hooks' compressed one; with the hooks'
// cycles file, the count of cycles each loop has run, rewritten every tenth cycle.
class ScanPacing {
 public:
  ScanPacing(App& app, bool sf6) : sf6_(sf6) {
    const Environment& env = app.platform().env;
    if (test_hooks().scan_pause_ms) {
      if (auto v = test_hooks().scan_pause_ms(env)) {
        std::int64_t ms = 0;
        auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), ms);
        // The whole text must be a non-negative number: "250" sets 250 ms, whereas "250ms", "-1"
        // and an empty text leave the loop's own pause in force.
        if (ec == std::errc() && end == v->data() + v->size() && ms >= 0) pause_ = ms;
      }
    }
    if (test_hooks().scan_cycles_file) {
      if (auto f = test_hooks().scan_cycles_file(env); f && !f->empty()) file_ = *f;
    }
  }
  std::int64_t after(std::int64_t own) {
    if (file_) {
      // The count includes the cycle just finished, so the first write comes after this loop's
      // tenth cycle. Without a file nothing is counted.
      const std::uint64_t n = ++counts()[sf6_ ? 1 : 0];
      if (n % 10 == 0) {
        // Both loops write the same file from their own threads; the lock keeps the writes from
        // overlapping.
        static std::mutex mu;
        std::lock_guard lock(mu);
        // With whether a player-name read runs: soak runs take their looks between reads.
        (void)write_file_atomic(*file_, fmt::format("{{\"tekken8\":{},\"sf6\":{},\"nameRead\":{}}}\n",
                                                    counts()[0].load(), counts()[1].load(),
                                                    scanner_state().name_read_busy.load()));
      }
    }
    return pause_ ? *pause_ : own;
  }

 private:
  // One pair of counters for the process, index 0 for TEKKEN 8 and 1 for Street Fighter 6. Being
  // shared, they let either loop write both counts, and being atomic they can be read while the
  // other loop increments its own.
  static std::array<std::atomic<std::uint64_t>, 2>& counts() {
    static std::array<std::atomic<std::uint64_t>, 2> c{};
    return c;
  }
  bool sf6_;
  std::optional<std::int64_t> pause_;
  std::optional<std::string> file_;
};

// Polls the shared busy flag every 5 ms. The flag does not tell whose read is running, so a loop
// that ends may also wait for a read the other loop started.
void wait_for_name_read() {
  while (scanner_state().name_read_busy.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

ManualScanEnv manual_env(App& app, ScanEventSink& sink) {
  Platform& p = app.platform();
  // The four null callbacks are placeholders, set by the assignments below.
  ManualScanEnv env{app_capture(app), scanner_state(), sink, p.clock, app_scan_trace(app),
                    force_monitor_fallback(p.env), nullptr, nullptr, nullptr, nullptr};
  env.fighter_names = [](const RgbaFrame& f) { return read_fighter_names(f); };
  env.describe = [](const RgbaFrame& f, std::string_view mode, bool primary) {
    return describe_name_strips(f, mode, primary);
  };
  env.sf6_pair = [](const RgbaFrame& f) { return sf6_read_pair(f); };
  OcrEngineHost* host = &app.ocr_host();
  env.ocr_image = [host](std::string_view bytes) { return ocr_image_task(*host, bytes); };
  return env;
}

}  // namespace

WindowCapture& app_capture(App& app) {
  // Allocated once and never freed, so the reference stays valid even for a thread still running
  // while the process shuts down its static objects.
  static NoCapture* none = new NoCapture();
  WindowCapture* cap = app.platform().capture;
  return cap ? *cap : *none;
}

ScanTraceSink app_scan_trace(App& app) {
  Clock* clock = &app.platform().clock;
  // The clock is captured as a pointer into the platform, so the returned sink can outlive this
  // call but not the application.
  return ScanTraceSink{opt(app.temp_dir()), [clock] { return wall(*clock); }};
}

void run_tekken_scan_loop_while(App& app, const std::function<bool()>& keep_going) {
  Platform& p = app.platform();
  AppEventSink sink(app);
  NameReadService names(name_env(app, sink));
  // Diagnostics stay on this machine: the local application-data folder, never the roaming one.
  RoundMarksTracer tracer([&app] { return opt(app.local_app_data_dir()); }, write_jpeg_file);
  TekkenScanEnv env{app_capture(app),
                    scanner_state(),
                    p.clock,
                    sink,
                    names,
                    process_tekken_readers(),
                    app_scan_trace(app),
                    tracer,
                    [&app, &p](bool present) { app.playtime().tick(kPlaytimeTekken, present, wall(p.clock)); },
                    [&app] { auto_switch_game(app, "main"); },
                    force_monitor_fallback(p.env)};
  // Declared outside the guarded call, so the state survives a cycle that threw and the next one
  // continues from it.
  TekkenScanState state;
  ScanPacing pacing(app, false);
  while (keep_going()) p.clock.sleep_ms(pacing.after(guarded_cycle([&] { return tekken_scan_cycle(env, state); })));
  // The name service refers to the sink, a local of this function, so a read still running must
  // finish before both are destroyed.
  wait_for_name_read();
}

void run_sf6_scan_loop_while(App& app, const std::function<bool()>& keep_going) {
  Platform& p = app.platform();
  AppEventSink sink(app);
  NameReadService names(name_env(app, sink));
  Sf6ScanEnv env{app_capture(app),
                 scanner_state(),
                 p.clock,
                 sink,
                 names,
                 process_sf6_readers(),
                 [&app, &p](bool present) { app.playtime().tick(kPlaytimeSf6, present, wall(p.clock)); },
                 [&app] { auto_switch_game(app, "sf6"); }};
  // State and pacing live as long as the loop. keep_going is asked before each cycle, so a stop
  // takes effect only after the current cycle and its pause.
  Sf6ScanState state;
  ScanPacing pacing(app, true);
  while (keep_going()) p.clock.sleep_ms(pacing.after(guarded_cycle([&] { return sf6_scan_cycle(env, state); })));
  wait_for_name_read();
}

void run_tekken_scan_loop(App& app) {
  run_tekken_scan_loop_while(app, [] { return true; });
  // Keeps the [[noreturn]] promise should the call above ever come back.
  for (;;) app.platform().clock.sleep_ms(3000);
}

void run_sf6_scan_loop(App& app) {
  run_sf6_scan_loop_while(app, [] { return true; });
  for (;;) app.platform().clock.sleep_ms(3000);
}

// Runs in the caller's thread and returns when the scan is over, which is why sink and environment
// can be locals.
std::optional<std::string> run_manual_scan_for(App& app, bool sf6) {
  AppEventSink sink(app);
  ManualScanEnv env = manual_env(app, sink);
  return run_manual_scan(env, sf6);
}

void hotkey_scan_task(App& app) {
  // The search skips minimised windows and treats a failed enumeration as not found; in both cases
  // the TEKKEN 8 scan runs instead.
  const bool sf6 = find_sf6_window(app_capture(app)).has_value();
  // The hot key has no reply to reject, so the error goes to the log.
  if (auto e = run_manual_scan_for(app, sf6)) log_line("OCRエラー: " + *e);
}

void list_windows_command(App& app, const InvokeReply& reply) {
  auto r = list_windows_reply(app_capture(app));
  if (r.ok()) reply.resolve_json_text(r.value());
  else reply.reject(r.error());
}

void preview_scan_window_command(App& app, const std::string& title, const InvokeReply& reply) {
  // Title and reply are copied because the task can outlive this call's references.
  app.spawn_task([&app, title, reply] {
    Result<Json> r = err("preview failed");
    try {
      r = capture_preview_task(app_capture(app), title, [](const RgbaFrame& f) { return read_fighter_names(f); });
    } catch (const std::exception& e) {
      // An exception is turned into an ordinary error, so the page still gets its answer.
      r = err(e.what());
    }
    if (r.ok()) reply.resolve(r.value());
    else reply.reject(r.error());
  });
}

void capture_now_command(App& app, const std::string& window_label, const InvokeReply& reply) {
  // Decided before the task starts, so the task carries a bool and needs no copy of the label.
  const bool sf6 = label_is_sf6(window_label);
  app.spawn_task([&app, sf6, reply] {
    auto e = run_manual_scan_for(app, sf6);
    if (e) reply.reject(*e);
    else reply.resolve(Json(nullptr));
  });
}

}  // namespace toravel
