// Scanner speed on a real X server: capture time per 1920x1080 frame with XShm and with plain
// XGetImage (the ratio measured in the same run), and the CPU time of one TEKKEN 8 scan cycle
// for a frame without a versus screen and for a versus frame. Prints one line per figure.
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "lib/scan/scan_tekken.h"
#include "platform/linux/x11_capture.h"
#include "recognition/frame_synth.h"
#include "tmpl_match/name_assets.h"

namespace fs = std::filesystem;
using namespace toravel;

namespace {

double cpu_ms() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}
double wall_ms() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Window {
  FILE* to = nullptr;
  FILE* from = nullptr;
  pid_t pid = -1;
  explicit Window(const char* title) {
    int in[2], out[2];
    if (pipe(in) || pipe(out)) std::exit(1);
    pid = fork();
    if (pid == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      execl(TORAVEL_FAKE_GAME_WINDOW, TORAVEL_FAKE_GAME_WINDOW, title, nullptr);
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to = fdopen(in[1], "w");
    from = fdopen(out[0], "r");
    wait_line();
  }
  void wait_line() {
    char buf[64];
    if (!std::fgets(buf, sizeof buf, from)) std::exit(1);
  }
  void show(const fs::path& p) {
    std::fprintf(to, "show %s\n", p.c_str());
    std::fflush(to);
    wait_line();
  }
  ~Window() {
    std::fprintf(to, "quit\n");
    std::fclose(to);
    waitpid(pid, nullptr, 0);
  }
};

void write_frame(const RgbaFrame& f, const fs::path& p) {
  std::ofstream out(p, std::ios::binary);
  out << f.width << " " << f.height << "\n";
  out.write(reinterpret_cast<const char*>(f.pixels.data()), static_cast<std::streamsize>(f.pixels.size()));
}

class NullDispatcher final : public NameReadDispatcher {
 public:
  void dispatch(std::optional<NameReadJob>) override {}
};
class NullSink final : public ScanEventSink {
 public:
  Status emit(const std::string&, const std::string&, const std::string&) override { return {}; }
};
class WallClock final : public Clock {
 public:
  std::int64_t unix_ms() const override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  }
  std::int64_t steady_ms() const override { return static_cast<std::int64_t>(wall_ms()); }
  void sleep_ms(std::int64_t) override {}
};

// The window search as it was before the batch: every fact asked of the capture one call (one
// wait on the server) at a time.
class OneAtATime final : public WindowCapture {
 public:
  explicit OneAtATime(WindowCapture& c) : c_(c) {}
  Result<std::vector<WindowHandle>> list_windows() override { return c_.list_windows(); }
  Result<std::string> window_title(WindowHandle w) override { return c_.window_title(w); }
  Result<std::string> window_app_name(WindowHandle w) override { return c_.window_app_name(w); }
  Result<ScreenRect> window_bounds(WindowHandle w) override { return c_.window_bounds(w); }
  Result<bool> window_minimised(WindowHandle w) override { return c_.window_minimised(w); }
  Result<RgbaFrame> capture_window(WindowHandle w) override { return c_.capture_window(w); }
  Result<std::vector<MonitorHandle>> list_monitors() override { return c_.list_monitors(); }
  Result<ScreenRect> monitor_bounds(MonitorHandle m) override { return c_.monitor_bounds(m); }
  Result<RgbaFrame> capture_monitor(MonitorHandle m) override { return c_.capture_monitor(m); }

 private:
  WindowCapture& c_;
};

}  // namespace

int main(int argc, char** argv) {
  // "profile": only partial cycles on the frame without a versus screen, long enough to profile
  // ("profile versus" and "profile dark": on that frame instead).
  const bool profile = argc > 1 && std::strcmp(argv[1], "profile") == 0;
  const char* profile_kind = profile && argc > 2 ? argv[2] : "non-versus";
  // "profile-capture": only whole-frame captures into a lent buffer.
  const bool profile_capture = argc > 1 && std::strcmp(argv[1], "profile-capture") == 0;
  const fs::path dir = fs::temp_directory_path() / ("scanner-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const NameAssets* assets = name_assets();
  if (!assets) return 1;
  RgbaFrame menu = testkit::noise_frame(1920, 1080, 7);
  RgbaFrame vs = testkit::solid_frame(1920, 1080, {22, 26, 44});
  const AssetStrip& s = assets->strip;
  testkit::StripLayout l{s.yTop - 0.095f, s.yBottom - 0.095f, double(s.xStart), double(s.rEnd)};
  testkit::draw_strip_name(vs, l, 0, assets->templates[0].display, assets->templates[0].w, {240, 240, 240});
  testkit::draw_strip_name(vs, l, 1, assets->templates[1].display, assets->templates[1].w, {240, 240, 240});
  RgbaFrame dark = testkit::solid_frame(1920, 1080, {3, 3, 3});
  testkit::fill_rect(dark, 0, 0, 1920, 60, {200, 200, 200});
  write_frame(menu, dir / "menu.rgba");
  write_frame(vs, dir / "vs.rgba");
  write_frame(dark, dir / "dark.rgba");

  Window game("TEKKEN 8");
  game.show(dir / "menu.rgba");
  auto shm = linux_x11::make_x11_window_capture(linux_x11::CaptureMethod::Shm);
  auto plain = linux_x11::make_x11_window_capture(linux_x11::CaptureMethod::GetImage);
  std::optional<WindowHandle> id;
  for (int i = 0; i < 100 && !id; ++i) {
    id = find_tekken_window(*shm);
    if (!id) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!id) {
    std::fprintf(stderr, "game window not found\n");
    return 1;
  }

  if (profile_capture) {
    RgbaFrame into;
    const RowPlan all = [](std::uint32_t, std::uint32_t h) { return std::optional<std::vector<RowSpan>>({{0, h}}); };
    for (int i = 0; i < 3000; ++i) (void)shm->capture_window_rows(*id, all, into);
    return 0;
  }
  if (profile) {
    const std::string kind = profile_kind;
    if (kind != "non-versus") game.show(dir / (kind == "versus" ? "vs.rgba" : "dark.rgba"));
    ScannerState state;
    state.auto_scan_tekken = true;
    WallClock clock;
    NullSink sink;
    NullDispatcher names;
    RoundMarksTracer tracer([] { return std::optional<fs::path>(); }, nullptr);
    TekkenScanEnv env{*shm, state, clock, sink, names, process_tekken_readers(),
                      ScanTraceSink{std::nullopt, nullptr}, tracer, nullptr, nullptr, false};
    TekkenScanState st;
    std::vector<double> t;
    for (int i = 0; i < 2000; ++i) {
      const double a = cpu_ms();
      tekken_scan_cycle(env, st);
      t.push_back(cpu_ms() - a);
    }
    std::printf("partial %s cycle CPU median %.3f ms\n", kind.c_str(), median(t));
    return 0;
  }
  auto time_captures = [&](WindowCapture& cap) {
    std::vector<double> t;
    for (int i = 0; i < 5; ++i) (void)cap.capture_window(*id);  // warm up
    for (int i = 0; i < 60; ++i) {
      const double a = wall_ms();
      auto f = cap.capture_window(*id);
      t.push_back(wall_ms() - a);
      if (!f.ok()) {
        std::fprintf(stderr, "capture failed: %s\n", f.error().c_str());
        std::exit(1);
      }
    }
    return median(t);
  };
  const double shm_ms = time_captures(*shm);
  const double plain_ms = time_captures(*plain);
  auto probe = shm->capture_window(*id);
  {
    // A whole frame into a lent buffer (what a scan cycle does when it needs the whole frame),
    // against a memcpy of the same bytes between two buffers already in use.
    const std::uint32_t W = probe->width, H = probe->height;
    RgbaFrame into;
    const RowPlan all = [](std::uint32_t, std::uint32_t h) { return std::optional<std::vector<RowSpan>>({{0, h}}); };
    std::vector<double> t, c;
    for (int i = 0; i < 5; ++i) (void)shm->capture_window_rows(*id, all, into);
    for (int i = 0; i < 60; ++i) {
      const double a = wall_ms(), b = cpu_ms();
      (void)shm->capture_window_rows(*id, all, into);
      t.push_back(wall_ms() - a);
      c.push_back(cpu_ms() - b);
    }
    std::vector<std::uint8_t> src(std::size_t{W} * H * 4, 1), dst(src.size(), 2);
    std::vector<double> m;
    for (int i = 0; i < 60; ++i) {
      src[i] = static_cast<std::uint8_t>(i);
      const double a = wall_ms();
      std::memcpy(dst.data(), src.data(), src.size());
      m.push_back(wall_ms() - a);
      if (dst[i] != src[i]) return 1;
    }
    std::printf("whole window into a lent buffer %ux%u  XShm median %.2f ms (CPU %.2f ms)  memcpy of the same %zu bytes %.2f ms  ratio %.2f\n",
                W, H, median(t), median(c), src.size(), median(m), median(t) / median(m));
  }
  {
    std::vector<double> t, c;
    for (int i = 0; i < 30; ++i) {
      const double a = wall_ms(), b = cpu_ms();
      (void)shm->capture_monitor(0);
      t.push_back(wall_ms() - a);
      c.push_back(cpu_ms() - b);
    }
    std::printf("monitor (root) capture XShm median %.2f ms, CPU %.2f ms\n", median(t), median(c));
  }
  std::printf("capture %ux%u  XShm median %.2f ms  XGetImage median %.2f ms  ratio XGetImage/XShm %.2f\n",
              probe->width, probe->height, shm_ms, plain_ms, plain_ms / shm_ms);

  ScannerState state;
  state.auto_scan_tekken = true;
  WallClock clock;
  NullSink sink;
  NullDispatcher names;
  RoundMarksTracer tracer([] { return std::optional<fs::path>(); }, nullptr);
  TekkenScanEnv env{*shm, state, clock, sink, names, process_tekken_readers(),
                    ScanTraceSink{std::nullopt, nullptr}, tracer, nullptr, nullptr, false};
  // The whole-frame path and the partial path take turns, cycle after cycle on one state (they
  // behave the same), so load elsewhere on the machine falls on both alike; medians of each.
  auto cycle_cpu = [&](const fs::path& frame) {
    game.show(frame);
    TekkenScanState st;
    for (int i = 0; i < 4; ++i) {
      env.partial_capture = i % 2 == 1;
      tekken_scan_cycle(env, st);
    }
    std::vector<double> t[2];
    for (int i = 0; i < 240; ++i) {
      env.partial_capture = i % 2 == 1;
      const double a = cpu_ms();
      tekken_scan_cycle(env, st);
      t[i % 2].push_back(cpu_ms() - a);
    }
    return std::pair{median(t[0]), median(t[1])};
  };
  // The window search of every cycle: one call at a time against one batch, in this run.
  {
    OneAtATime single(*shm);
    auto search_cpu = [&](WindowCapture& cap) {
      std::vector<double> t;
      for (int i = 0; i < 200; ++i) {
        const double a = cpu_ms();
        (void)find_tekken_window(cap);
        t.push_back(cpu_ms() - a);
      }
      return median(t);
    };
    const double one = search_cpu(single), batch = search_cpu(*shm);
    std::printf("window search CPU  one call at a time %.3f ms  one batch %.3f ms  ratio %.2f\n", one, batch,
                batch / one);
  }
  // Where a cycle's time goes, on the frame without a versus screen.
  {
    game.show(dir / "menu.rgba");
    std::vector<double> cap_t, marks_t, names_t;
    for (int i = 0; i < 30; ++i) {
      double a = cpu_ms();
      auto f = shm->capture_window(*id);
      cap_t.push_back(cpu_ms() - a);
      a = cpu_ms();
      (void)round_marks_read(f.value());
      marks_t.push_back(cpu_ms() - a);
      a = cpu_ms();
      (void)read_fighter_names(f.value());
      names_t.push_back(cpu_ms() - a);
    }
    std::printf("cycle parts CPU (non-versus)  capture %.2f ms  round marks %.2f ms  name strip %.2f ms\n",
                median(cap_t), median(marks_t), median(names_t));
  }
  // The whole-frame path and the partial path, frame kind by frame kind, in this one run.
  struct Kind {
    const char* name;
    fs::path frame;
  };
  for (const Kind& k : {Kind{"non-versus", dir / "menu.rgba"}, Kind{"versus", dir / "vs.rgba"},
                        Kind{"dark (lit far from the strips)", dir / "dark.rgba"}}) {
    const auto [whole, part] = cycle_cpu(k.frame);
    std::printf("scan cycle CPU %-32s whole frame %.2f ms  partial %.2f ms  ratio %.2f  (at 2 Hz: %.3f %% and %.3f %% of one core)\n",
                k.name, whole, part, part / whole, whole * 2 / 10, part * 2 / 10);
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
