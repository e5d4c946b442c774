// The scan loops end to end on a real X server (run inside run-in-xvfb.sh): our fake game
// window shows synthetic frames, the real X11 capture facility finds and captures it, the real
// recognisers and name reader read it, and a recording sink receives the events.
#include <gtest/gtest.h>

#include <algorithm>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>

#include "lib/scan/name_jobs.h"
#include "lib/scan/scan_sf6.h"
#include "lib/scan/scan_tekken.h"
#include "platform/linux/x11_capture.h"
#include "playtime/playtime.h"
#include "recognition/frame_synth.h"
#include "scanner/loop_support.h"
#include "scanner/test_support.h"
#include "tmpl_match/name_assets.h"
#include "tmpl_match/sf6/sf6_assets.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef Status  // Xlib's macro; ours is the type of common/result.h

#ifndef TORAVEL_FAKE_GAME_WINDOW
#error "TORAVEL_FAKE_GAME_WINDOW names the helper program"
#endif

namespace toravel {
namespace {
namespace fs = std::filesystem;
using namespace testing_support;
using testkit::Rgb;

// Real time, but every sleep is cut to a twentieth: timing rules keep their virtual lengths.
class FastClock final : public Clock {
 public:
  std::int64_t unix_ms() const override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count() + skipped_;
  }
  std::int64_t steady_ms() const override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count() + skipped_;
  }
  void sleep_ms(std::int64_t ms) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms / 20));
    skipped_ += ms - ms / 20;
  }

 private:
  std::atomic<std::int64_t> skipped_{0};
};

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

// The helper program, driven through its standard input.
class GameWindow {
 public:
  explicit GameWindow(const std::string& title, const char* klass = nullptr, bool plain = false) {
    int in[2], out[2];
    EXPECT_EQ(pipe(in), 0);
    EXPECT_EQ(pipe(out), 0);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[1]);
      close(out[0]);
      std::vector<const char*> args{TORAVEL_FAKE_GAME_WINDOW, title.c_str()};
      if (klass) {
        args.push_back("--class");
        args.push_back(klass);
      }
      if (plain) args.push_back("--plain");
      args.push_back(nullptr);
      execv(TORAVEL_FAKE_GAME_WINDOW, const_cast<char* const*>(args.data()));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to_ = fdopen(in[1], "w");
    from_ = fdopen(out[0], "r");
    EXPECT_EQ(read_line(), "ready");
  }
  ~GameWindow() { quit(); }
  void command(const std::string& c) {
    if (!to_) return;
    std::fprintf(to_, "%s\n", c.c_str());
    std::fflush(to_);
    EXPECT_EQ(read_line(), "ok") << c;
  }
  void quit() {
    if (!to_) return;
    std::fprintf(to_, "quit\n");
    std::fflush(to_);
    std::fclose(to_);
    to_ = nullptr;
    int st = 0;
    waitpid(pid_, &st, 0);
    std::fclose(from_);
  }

 private:
  std::string read_line() {
    char buf[256];
    if (!std::fgets(buf, sizeof buf, from_)) return "";
    std::string s(buf);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
  }
  pid_t pid_ = -1;
  FILE* to_ = nullptr;
  FILE* from_ = nullptr;
};

void write_frame(const RgbaFrame& f, const fs::path& p) {
  std::ofstream out(p, std::ios::binary);
  out << f.width << " " << f.height << "\n";
  out.write(reinterpret_cast<const char*>(f.pixels.data()), static_cast<std::streamsize>(f.pixels.size()));
}

constexpr Rgb kBackground{22, 26, 44};
constexpr Rgb kText{240, 240, 240};

RgbaFrame tekken_versus(int left, int right) {
  const NameAssets* a = name_assets();
  RgbaFrame f = testkit::solid_frame(1920, 1080, kBackground);
  const AssetStrip& s = a->strip;
  // The online layout, as the online-only switch wants.
  testkit::StripLayout l{s.yTop - 0.095f, s.yBottom - 0.095f, static_cast<double>(s.xStart), static_cast<double>(s.rEnd)};
  testkit::draw_strip_name(f, l, 0, a->templates[left].display, a->templates[left].w, kText);
  testkit::draw_strip_name(f, l, 1, a->templates[right].display, a->templates[right].w, kText);
  return f;
}

// Round marks: slot 0 won, slot 1 lost (the reader's slot centres, as the recognition tests paint).
RgbaFrame marks_frame() {
  const std::uint32_t W = 1920, H = 1080;
  RgbaFrame f = testkit::solid_frame(W, H, Rgb{40, 40, 40});
  const float hh = (9.0f * W) * 0.0625f, sc = hh / 1080.0f;
  const float rows[2] = {0.71741f * hh, 0.75074f * hh};
  for (int i = 0; i < 2; ++i) {
    const float x = (static_cast<float>(i) * 0.0096875f + 0.78969f) * W;
    testkit::fill_ring(f, x, rows[i == 0 ? 0 : 1], 0, std::max(2.5 * sc, 2.3), Rgb{120, 120, 120});
  }
  return f;
}

RgbaFrame sf6_versus(int left, int right) {
  const Sf6Assets* a = sf6_assets();
  RgbaFrame f = testkit::solid_frame(1920, 1080, kBackground);
  testkit::StripLayout l{a->strip.yTop, a->strip.yBottom, static_cast<double>(a->strip.xStart),
                         static_cast<double>(a->strip.rEnd)};
  testkit::draw_strip_name(f, l, 0, a->templates[left].display, a->templates[left].w, kText);
  testkit::draw_strip_name(f, l, 1, a->templates[right].display, a->templates[right].w, kText);
  return f;
}

// The "YOU" marker painted in its left box: ink cells white on a dim scene (not a black frame).
RgbaFrame sf6_you_left() {
  const YouTemplate* t = you_template();
  RgbaFrame f = testkit::solid_frame(1920, 1080, Rgb{30, 40, 70});
  for (std::uint64_t r = 0; r < t->h; ++r)
    for (std::uint64_t c = 0; c < t->w; ++c)
      if (t->left.ink[r * t->w + c])
        testkit::set_pixel(f, t->left.x0 + static_cast<std::int64_t>(c), t->left.y0 + static_cast<std::int64_t>(r),
                           Rgb{255, 255, 255});
  return f;
}

// The result heading: lit cells bright green, dark cells black, on a dim scene.
RgbaFrame sf6_result() {
  const ResultTemplate* t = result_template();
  RgbaFrame f = testkit::solid_frame(1920, 1080, Rgb{30, 40, 70});
  for (std::uint32_t cell : t->darkCells)
    testkit::set_pixel(f, t->x0 + static_cast<std::int64_t>(cell % t->w), t->y0 + static_cast<std::int64_t>(cell / t->w),
                       Rgb{0, 0, 0});
  for (std::uint32_t cell : t->litCells)
    testkit::set_pixel(f, t->x0 + static_cast<std::int64_t>(cell % t->w), t->y0 + static_cast<std::int64_t>(cell / t->w),
                       Rgb{40, 255, 40});
  return f;
}

template <class Pred>
bool wait_until(Pred&& p, int seconds = 30) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (p()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// The window of this title, once the capture lists it (0 if it never does).
WindowHandle listed_window(WindowCapture& capture, const std::string& title) {
  WindowHandle id = 0;
  wait_until([&] {
    auto list = capture.list_windows();
    if (!list.ok()) return false;
    for (auto w : list.value())
      if (capture.window_title(w).value_or("") == title) id = w;
    return id != 0;
  });
  return id;
}

// A game window showing a picture, as this display's capture lists it (id 0 if it never does).
struct ShownWindow {
  TempDir dir;
  GameWindow game;
  std::unique_ptr<WindowCapture> capture = linux_x11::make_x11_window_capture();
  WindowHandle id = 0;
  ShownWindow(const std::string& title, const RgbaFrame& picture) : game(title) {
    write_frame(picture, dir.path() / "picture.rgba");
    game.command("show " + (dir.path() / "picture.rgba").string());
    id = listed_window(*capture, title);
  }
};

struct Recorder {
  RecordingSink sink;
  int count(const std::string& name) {
    std::lock_guard<std::mutex> lock(sink.mu);
    int n = 0;
    for (auto& e : sink.events) n += e.name == name;
    return n;
  }
  std::optional<Event> first(const std::string& name) {
    std::lock_guard<std::mutex> lock(sink.mu);
    for (auto& e : sink.events)
      if (e.name == name) return e;
    return std::nullopt;
  }
};

TEST(XvfbScan, TekkenWindowIsFoundCapturedReadAndItsSessionEndsWhenItCloses) {
  TempDir dir;
  const NameAssets* assets = name_assets();
  ASSERT_NE(assets, nullptr);
  write_frame(tekken_versus(0, 1), dir.path() / "vs.rgba");
  write_frame(marks_frame(), dir.path() / "marks.rgba");
  write_frame(testkit::solid_frame(960, 540, Rgb{0, 0, 0}), dir.path() / "black.rgba");

  auto capture = linux_x11::make_x11_window_capture();
  ScannerState state;
  FastClock clock;
  StdThreads threads;
  Recorder rec;
  PlaytimeTracker playtime;
  const fs::path playtime_file = dir.path() / "playtime.json";
  playtime.load(kPlaytimeTekken, playtime_file, clock.unix_ms());
  NameReadService names(NameReadService::Env{state, rec.sink, threads, clock, process_player_name_reader(),
                                             std::nullopt, std::nullopt});
  RoundMarksTracer tracer([&] { return std::optional<fs::path>(dir.path()); }, nullptr);
  int switches = 0;
  TekkenScanEnv env{*capture, state, clock, rec.sink, names, process_tekken_readers(),
                    ScanTraceSink{dir.path(), [&] { return clock.unix_ms(); }}, tracer,
                    [&](bool p) { playtime.tick(kPlaytimeTekken, p, clock.unix_ms()); },
                    [&] { ++switches; }, false};
  state.auto_scan_tekken = true;
  std::atomic<bool> stop{false};
  std::thread loop([&] {
    TekkenScanState s;
    while (!stop) clock.sleep_ms(tekken_scan_cycle(env, s));
  });

  {
    GameWindow desktop("Desktop", nullptr, true);  // something behind the game, so the monitor is not black
    desktop.command("show " + (dir.path() / "marks.rgba").string());
    GameWindow game("TEKKEN\xE2\x84\xA2 8");
    ASSERT_TRUE(wait_until([&] { return rec.count("scan-status") == 1; })) << "window not found";
    EXPECT_EQ(rec.first("scan-status")->payload, "true");
    EXPECT_EQ(rec.first("scan-status")->label, "main");

    game.command("show " + (dir.path() / "vs.rgba").string());
    ASSERT_TRUE(wait_until([&] { return rec.count("scan-fired") == 1; })) << "no fire";
    Json lines = inner(rec.first("ocr-result")->payload);
    EXPECT_EQ(lines[0][0]["text"], assets->templates[0].roster);
    EXPECT_EQ(lines[0][1]["text"], assets->templates[1].roster);
    ASSERT_TRUE(wait_until([&] { return rec.count("player-names") == 1; }, 60)) << "no player names";
    Json pn = Json::parse(rec.first("player-names")->payload);
    EXPECT_EQ(pn["frames"], 3);
    EXPECT_FALSE(pn.contains("at"));

    game.command("show " + (dir.path() / "marks.rgba").string());
    ASSERT_TRUE(wait_until([&] { return rec.count("round-marks") == 1; })) << "no round marks";
    EXPECT_EQ(inner(rec.first("round-marks")->payload)["games"], "WL");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(rec.count("round-marks"), 1);

    game.command("show " + (dir.path() / "black.rgba").string());
    game.command("window 960 540");
    ASSERT_TRUE(wait_until([&] { return rec.count("capture-fallback") == 1; })) << "no fallback";
    Json fb = inner(rec.first("capture-fallback")->payload);
    EXPECT_EQ(fb["why"], "blank");
    EXPECT_EQ(fb["mon"], "1920x1080");
    EXPECT_EQ(rec.count("capture-dead"), 0);  // the monitor picture is usable
    game.quit();
    ASSERT_TRUE(wait_until([&] { return rec.count("scan-status") == 2; }));
  }
  // A minute of absence (virtual) ends the session in the file.
  ASSERT_TRUE(wait_until([&] {
    auto doc = Json::parse(slurp(playtime_file), nullptr, false);
    return !doc.is_discarded() && doc["open"].is_null() && doc["sessions"].size() == 1;
  }, 30)) << slurp(playtime_file);
  stop = true;
  loop.join();
  wait_until([&] { return !state.name_read_busy.load(); });
  EXPECT_EQ(switches, 1);
}

TEST(XvfbScan, StreetFighterWindowFiresItsPairThenReadsYouAndTheResult) {
  TempDir dir;
  const Sf6Assets* assets = sf6_assets();
  ASSERT_NE(assets, nullptr);
  write_frame(sf6_versus(0, 1), dir.path() / "vs.rgba");
  ASSERT_NE(you_template(), nullptr);
  ASSERT_NE(result_template(), nullptr);
  write_frame(sf6_you_left(), dir.path() / "you.rgba");
  {
    // The pictures pass the readers before the scan loop sees them.
    auto sc = process_sf6_readers().you(sf6_you_left());
    ASSERT_TRUE(sc);
    ASSERT_GE(sc->left, sc->pass);
    ASSERT_LT(sc->right, sc->pass);
    ASSERT_TRUE(sf6_result_detect(sf6_result()).hit);
  }
  write_frame(sf6_result(), dir.path() / "result.rgba");
  auto capture = linux_x11::make_x11_window_capture();
  ScannerState state;
  FastClock clock;
  StdThreads threads;
  Recorder rec;
  NameReadService names(NameReadService::Env{state, rec.sink, threads, clock, process_player_name_reader(),
                                             std::nullopt, std::nullopt});
  Sf6ScanEnv env{*capture, state, clock, rec.sink, names, process_sf6_readers(), nullptr, nullptr};
  state.auto_scan_sf6 = true;
  std::atomic<bool> stop{false};
  std::thread loop([&] {
    Sf6ScanState s;
    while (!stop) clock.sleep_ms(sf6_scan_cycle(env, s));
  });
  {
    GameWindow game("Street Fighter 6");
    ASSERT_TRUE(wait_until([&] { return rec.count("scan-status") == 1; }));
    EXPECT_EQ(rec.first("scan-status")->label, "sf6");
    game.command("show " + (dir.path() / "vs.rgba").string());
    ASSERT_TRUE(wait_until([&] { return rec.count("scan-fired") == 1; }));
    Json lines = inner(rec.first("ocr-result")->payload);
    EXPECT_EQ(lines[0][0]["text"], assets->templates[0].display);
    ASSERT_TRUE(wait_until([&] { return rec.count("player-names") == 1; }, 60));
    EXPECT_EQ(rec.first("player-names")->label, "sf6");
    game.command("show " + (dir.path() / "you.rgba").string());
    ASSERT_TRUE(wait_until([&] { return rec.count("sf6-you") == 1; })) << "no YOU marker";
    EXPECT_EQ(rec.first("sf6-you")->payload, "\"L\"");
    game.command("show " + (dir.path() / "result.rgba").string());
    ASSERT_TRUE(wait_until([&] { return rec.count("sf6-result") == 1; })) << "no result heading";
    EXPECT_GT(std::stod(rec.first("sf6-result")->payload), 0.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(rec.count("sf6-result"), 1);
    EXPECT_EQ(rec.count("sf6-you"), 1);
  }
  stop = true;
  loop.join();
  wait_until([&] { return !state.name_read_busy.load(); });
}

TEST(XvfbCapture, WindowFactsAndAVanishedWindowIsAFailedCapture) {
  auto capture = linux_x11::make_x11_window_capture();
  WindowHandle id = 0;
  TempDir dir;
  write_frame(testkit::noise_frame(1920, 1080, 5), dir.path() / "noise.rgba");
  {
    GameWindow game("Some Launcher", "polaris-win64-shipping.exe");
    game.command("show " + (dir.path() / "noise.rgba").string());
    id = listed_window(*capture, "Some Launcher");
    ASSERT_NE(id, 0u);
    EXPECT_EQ(capture->window_app_name(id).value_or("?"), "polaris-win64-shipping.exe");
    EXPECT_EQ(capture->window_minimised(id).value_or(true), false);
    auto shot = capture->capture_window(id);
    ASSERT_TRUE(shot.ok()) << shot.error();
    EXPECT_EQ(shot->width, 1920u);
    EXPECT_EQ(shot->height, 1080u);
    // Rows into a lent buffer are the rows of the whole capture: in full, in a small band, in
    // spans that a shared-memory read splits into several bands, and clipped at the bottom.
    const std::size_t stride = std::size_t{1920} * 4;
    ASSERT_FALSE(std::equal(shot->pixels.begin(), shot->pixels.begin() + stride, shot->pixels.begin() + stride))
        << "the window shows noise, so rows from the wrong place would differ";
    const std::vector<std::vector<RowSpan>> plans = {
        {{0, 1080}}, {{7, 19}}, {{5, 600}, {700, 1080}}, {{0, 1}, {1079, 1080}}, {{1000, 5000}}};
    for (const auto& spans : plans) {
      SCOPED_TRACE(::testing::Message() << "first span " << spans[0].y0 << ".." << spans[0].y1);
      RgbaFrame rows;
      ASSERT_TRUE(capture->capture_window_rows(id, [&](std::uint32_t, std::uint32_t) { return std::optional(spans); },
                                               rows).ok());
      ASSERT_EQ(rows.pixels.size(), shot->pixels.size());
      for (const RowSpan& r : spans) {
        const std::size_t y1 = std::min<std::size_t>(r.y1, 1080);
        EXPECT_TRUE(std::equal(rows.pixels.begin() + r.y0 * stride, rows.pixels.begin() + y1 * stride,
                               shot->pixels.begin() + r.y0 * stride));
      }
    }
    game.command("iconic");
    EXPECT_TRUE(wait_until([&] { return capture->window_minimised(id).value_or(false); }, 10));
  }
  EXPECT_FALSE(capture->capture_window(id).ok());
  RgbaFrame into;
  EXPECT_FALSE(capture->capture_window_rows(
      id, [](std::uint32_t, std::uint32_t h) { return std::optional<std::vector<RowSpan>>({{0, h}}); }, into).ok());
  EXPECT_FALSE(capture->window_title(id).ok());
  EXPECT_TRUE(capture->capture_monitor(0).ok());
}

template <class T>
std::string said(const Result<T>& r) {
  if (!r.ok()) return "error: " + r.error();
  if constexpr (std::is_same_v<T, bool>) return r.value() ? "true" : "false";
  else return "\"" + r.value() + "\"";
}

// Rows of a window captured again at the size of its last capture, after it changed size and
// once it is no longer shown: the plan sees the window's size, the rows are the current
// picture's, and a plan for the old size or a hidden window is a failed capture.
TEST(XvfbCapture, RowsAgainAfterAResizeAndOnceHidden) {
  ShownWindow shown("Resized Game", testkit::noise_frame(1920, 1080, 11));
  ASSERT_NE(shown.id, 0u);
  GameWindow& game = shown.game;
  const auto& capture = shown.capture;
  const WindowHandle id = shown.id;
  std::pair<std::uint32_t, std::uint32_t> seen;
  auto rows_match = [&](const std::vector<RowSpan>& spans) {
    RgbaFrame rows;
    const Status got = capture->capture_window_rows(
        id, [&](std::uint32_t w, std::uint32_t h) { seen = {w, h}; return std::optional(spans); }, rows);
    auto whole = capture->capture_window(id);
    if (!got.ok() || !whole.ok() || rows.width != whole->width || rows.height != whole->height) return false;
    const std::size_t stride = std::size_t{whole->width} * 4;
    for (const RowSpan& r : spans)
      if (!std::equal(rows.pixels.begin() + r.y0 * stride, rows.pixels.begin() + r.y1 * stride,
                      whole->pixels.begin() + r.y0 * stride))
        return false;
    return true;
  };
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(rows_match({{7, 19}, {300, 301}})) << i;
  const auto before = seen;
  game.command("window 1280 720");
  ASSERT_TRUE(wait_until([&] {
    auto f = capture->capture_window(id);
    return f.ok() && f->width == 1280 && f->height == 720;
  }));
  EXPECT_TRUE(rows_match({{7, 19}, {700, 720}}));
  EXPECT_EQ(seen, (std::pair<std::uint32_t, std::uint32_t>{1280, 720}));
  EXPECT_NE(seen, before);
  RgbaFrame into;
  const Status old_size = capture->capture_window_rows(
      id,
      [&](std::uint32_t w, std::uint32_t h) -> std::optional<std::vector<RowSpan>> {
        if (std::pair(w, h) != before) return std::nullopt;
        return std::vector<RowSpan>{{7, 19}};
      },
      into);
  ASSERT_FALSE(old_size.ok());
  EXPECT_EQ(old_size.error(), kCaptureSizeChangedText);
  EXPECT_TRUE(rows_match({{7, 19}}));
  game.command("iconic");
  // The window manager marks the window iconic and unmaps it in two steps: on a busy machine the
  // mark can be seen first, while the window is still drawn. Wait for both.
  ASSERT_TRUE(wait_until([&] { return capture->window_minimised(id).value_or(false) && !capture->capture_window(id).ok(); }, 10));
  EXPECT_FALSE(capture->capture_window_rows(
                          id, [](std::uint32_t, std::uint32_t) { return std::optional<std::vector<RowSpan>>({{7, 19}}); },
                          into)
                   .ok());
}

// A list's facts are asked with the next list: they are the facts as they stand when that list
// is read, for that same list only, and replies nobody took disturb no later call.
TEST(XvfbCapture, FactsAskedWithTheNextListAreTheCurrentOnes) {
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  const Atom utf8 = XInternAtom(d, "UTF8_STRING", False), net_name = XInternAtom(d, "_NET_WM_NAME", False);
  auto rename = [&](::Window w, const std::string& t) {
    XChangeProperty(d, w, net_name, utf8, 8, PropModeReplace, reinterpret_cast<const unsigned char*>(t.data()),
                    static_cast<int>(t.size()));
    XSync(d, False);
  };
  ShownWindow shown("First Title", testkit::noise_frame(640, 360, 3));
  ASSERT_NE(shown.id, 0u);
  const auto& capture = shown.capture;
  const WindowHandle id = shown.id;
  auto title_in = [&](const std::vector<WindowHandle>& list) {
    auto facts = capture->window_facts(list);
    for (std::size_t i = 0; i < list.size(); ++i)
      if (list[i] == id) return said(facts->title(i));
    return std::string("not listed");
  };
  for (const std::string t : {"Second Title", "Third Title"}) {
    SCOPED_TRACE(t);
    auto before = capture->list_windows();
    ASSERT_TRUE(before.ok());
    rename(static_cast<::Window>(id), t);
    auto list = capture->list_windows();  // the facts of `before` go with it, after the change
    ASSERT_TRUE(list.ok());
    ASSERT_EQ(list.value(), before.value());
    EXPECT_EQ(title_in(list.value()), "\"" + t + "\"");
    EXPECT_EQ(title_in(list.value()), "\"" + t + "\"");  // asked afresh: nothing went ahead
  }
  // Another list than the one its facts went with: asked afresh, a vanished window included.
  ASSERT_TRUE(capture->list_windows().ok());
  const std::vector<WindowHandle> other{0x7fff0001, id};
  auto facts = capture->window_facts(other);
  EXPECT_FALSE(facts->title(0).ok());
  EXPECT_EQ(said(facts->title(1)), "\"Third Title\"");
  // Facts sent ahead that nobody takes: the calls after them answer as ever.
  ASSERT_TRUE(capture->list_windows().ok());
  ASSERT_TRUE(capture->list_windows().ok());
  EXPECT_EQ(said(capture->window_title(id)), "\"Third Title\"");
  EXPECT_TRUE(capture->capture_window(id).ok());
  EXPECT_FALSE(capture->window_title(0x7fff0001).ok());
  EXPECT_EQ(title_in(capture->list_windows().value()), "\"Third Title\"");
  XCloseDisplay(d);
}

// The facts of a whole list, read in one batch, are the answers of the single calls, whatever
// properties a window has, lacks or holds in an unexpected type, and for a window that is gone.
TEST(XvfbCapture, FactsOfAListAreTheSingleCallsAnswers) {
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  const ::Window root = DefaultRootWindow(d);
  auto atom = [&](const char* n) { return XInternAtom(d, n, False); };
  const Atom utf8 = atom("UTF8_STRING"), net_name = atom("_NET_WM_NAME"), net_pid = atom("_NET_WM_PID"),
             wm_state = atom("WM_STATE"), net_state = atom("_NET_WM_STATE"), hidden = atom("_NET_WM_STATE_HIDDEN"),
             compound = atom("COMPOUND_TEXT");
  auto text = [&](::Window w, Atom prop, Atom type, std::string_view v) {
    XChangeProperty(d, w, prop, type, 8, PropModeReplace, reinterpret_cast<const unsigned char*>(v.data()),
                    static_cast<int>(v.size()));
  };
  auto longs = [&](::Window w, Atom prop, Atom type, std::vector<long> v) {
    XChangeProperty(d, w, prop, type, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(v.data()),
                    static_cast<int>(v.size()));
  };
  std::vector<WindowHandle> windows;
  auto make = [&] {
    ::Window w = XCreateSimpleWindow(d, root, 0, 0, 10, 10, 0, 0, 0);
    windows.push_back(w);
    return w;
  };
  ::Window w = make();  // a UTF-8 name and a class only
  text(w, net_name, utf8, "Fenêtre 8");
  text(w, XA_WM_CLASS, XA_STRING, std::string_view("inst\0Klass\0", 11));
  w = make();  // a Latin-1 legacy name and our own process
  text(w, XA_WM_NAME, XA_STRING, "caf\xe9");
  longs(w, net_pid, XA_CARDINAL, {static_cast<long>(getpid())});
  w = make();  // a compound-text name, iconic, a process that does not exist, a class without NUL
  text(w, XA_WM_NAME, compound, "plain");
  longs(w, wm_state, wm_state, {IconicState, 0});
  longs(w, net_pid, XA_CARDINAL, {0x7ffffff0});
  text(w, XA_WM_CLASS, XA_STRING, "solo");
  w = make();  // a name of the wrong type, hidden by the window manager's state, normal WM_STATE
  text(w, net_name, XA_STRING, "not utf8");
  text(w, XA_WM_NAME, XA_STRING, "legacy");
  longs(w, wm_state, wm_state, {NormalState, 0});
  longs(w, net_state, XA_ATOM, {static_cast<long>(atom("_NET_WM_STATE_ABOVE")), static_cast<long>(hidden)});
  make();  // no properties at all
  w = make();  // gone before anyone asks
  XDestroyWindow(d, w);
  XSync(d, False);

  auto capture = linux_x11::make_x11_window_capture();
  auto facts = capture->window_facts(windows);
  for (std::size_t i = 0; i < windows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(said(facts->title(i)), said(capture->window_title(windows[i])));
    EXPECT_EQ(said(facts->app_name(i)), said(capture->window_app_name(windows[i])));
    EXPECT_EQ(said(facts->minimised(i)), said(capture->window_minimised(windows[i])));
  }
  EXPECT_EQ(said(facts->title(0)), "\"Fenêtre 8\"");
  EXPECT_EQ(said(facts->app_name(0)), "\"Klass\"");
  EXPECT_EQ(said(facts->title(1)), "\"café\"");
  EXPECT_EQ(said(facts->app_name(1)), "\"scanner_xvfb_tests\"");
  EXPECT_EQ(said(facts->title(2)), "\"plain\"");
  EXPECT_EQ(said(facts->app_name(2)), "\"solo\"");
  EXPECT_EQ(said(facts->minimised(2)), "true");
  EXPECT_EQ(said(facts->title(3)), "\"legacy\"");
  EXPECT_EQ(said(facts->minimised(3)), "true");
  EXPECT_EQ(said(facts->title(4)), "\"\"");
  EXPECT_EQ(said(facts->minimised(4)), "false");
  EXPECT_FALSE(facts->title(5).ok());
  EXPECT_FALSE(facts->minimised(5).ok());
  for (std::size_t i = 0; i + 1 < windows.size(); ++i) XDestroyWindow(d, windows[i]);
  XCloseDisplay(d);
}

}  // namespace
}  // namespace toravel
