#include "lib/scan/scan_capture.h"

#include <cstdlib>
#include <mutex>
#include <stdexcept>

#include <fmt/format.h>

namespace toravel {

namespace {

inline const std::uint8_t* px(const RgbaFrame& f, std::uint32_t x, std::uint32_t y) {
  return f.pixels.data() + (std::size_t{y} * f.width + x) * 4;
}

inline bool bar_black(const std::uint8_t* p) { return p[0] <= 15 && p[1] <= 15 && p[2] <= 15; }

bool column_bar_black(const RgbaFrame& f, std::uint32_t x) {
  const std::uint32_t h = f.height;
  std::uint64_t samples = 0, black = 0;
  for (std::uint32_t y = h / 4; y < h - h / 4; y += 8) {
    ++samples;
    black += bar_black(px(f, x, y)) ? 1 : 0;
  }
  return samples > 0 && black * 100 >= samples * 98;
}

bool row_bar_black(const RgbaFrame& f, std::uint32_t y, std::uint32_t left, std::uint32_t right) {
  std::uint64_t samples = 0, black = 0;
  for (std::uint32_t x = left; x < right; x += 8) {
    ++samples;
    black += bar_black(px(f, x, y)) ? 1 : 0;
  }
  return samples > 0 && black * 100 >= samples * 98;
}

RgbaFrame crop(const RgbaFrame& f, std::uint32_t x0, std::uint32_t y0, std::uint32_t w, std::uint32_t h) {
  if (x0 > f.width) x0 = f.width;
  if (y0 > f.height) y0 = f.height;
  if (w > f.width - x0) w = f.width - x0;
  if (h > f.height - y0) h = f.height - y0;
  RgbaFrame out;
  out.width = w;
  out.height = h;
  out.pixels.resize(std::size_t{w} * h * 4);
  for (std::uint32_t y = 0; y < h; ++y)
    std::copy_n(px(f, x0, y0 + y), std::size_t{w} * 4, out.pixels.data() + std::size_t{y} * w * 4);
  return out;
}

std::optional<std::int64_t> episode_blank_ms(ScannerState& state, std::int64_t now) {
  std::optional<std::int64_t> start =
      state.fallback_episode_start.with([](std::optional<std::int64_t>& s) {
        auto taken = s;
        s.reset();
        return taken;
      });
  if (!start) return std::nullopt;
  return now > *start ? now - *start : 0;
}

// A usable TEKKEN 8 window capture ends the fallback episode.
void close_fallback_episode(ScannerState& state, const ScanTraceSink& trace) {
  const std::int64_t now = trace.now();
  auto blank = episode_blank_ms(state, now);
  if (!blank) return;
  state.last_fallback_key.set(std::nullopt);
  trace.append(recovered_trace_line(now, *blank));
}

bool near(std::int64_t a, std::int64_t b) { return a - b <= 2 && b - a <= 2; }

}  // namespace

BlackFrameTest black_frame_test(const RgbaFrame& frame) {
  BlackFrameTest out;
  if (!rgba_frame_complete(frame)) return out;
  std::uint64_t samples = 0, dark = 0;
  for (std::uint32_t y = 0; y < frame.height; y += 16)
    for (std::uint32_t x = 0; x < frame.width; x += 16) {
      const std::uint8_t* p = px(frame, x, y);
      ++samples;
      dark += (p[0] < 8 && p[1] < 8 && p[2] < 8) ? 1 : 0;
    }
  if (samples == 0) return out;
  out.black = static_cast<float>(dark) / static_cast<float>(samples) >= 0.99f;
  out.dark_percent = 100.0 * static_cast<double>(dark) / static_cast<double>(samples);
  return out;
}

bool is_black_frame(const RgbaFrame& frame) { return black_frame_test(frame).black; }

RgbaFrame trim_black_bars(RgbaFrame frame) {
  const std::uint32_t w = frame.width, h = frame.height;
  if (w < 64 || h < 64 || !rgba_frame_complete(frame)) return frame;
  const std::int64_t diff = std::int64_t{9} * w - std::int64_t{16} * h;
  if (200 * std::llabs(diff) <= std::int64_t{16} * h) return frame;

  std::uint32_t left = w / 4;
  for (std::uint32_t x = 0; x < w / 4; ++x)
    if (!column_bar_black(frame, x)) {
      left = x;
      break;
    }
  std::uint32_t right = w - w / 4;
  for (std::int64_t x = std::int64_t{w} - 1; x >= std::int64_t{w} - w / 4; --x)
    if (!column_bar_black(frame, static_cast<std::uint32_t>(x))) {
      right = static_cast<std::uint32_t>(x) + 1;
      break;
    }
  std::uint32_t bottom = h;
  if (right > left) {
    bottom = h - h / 4;
    for (std::int64_t y = std::int64_t{h} - 1; y >= std::int64_t{h} - h / 4; --y)
      if (!row_bar_black(frame, static_cast<std::uint32_t>(y), left, right)) {
        bottom = static_cast<std::uint32_t>(y) + 1;
        break;
      }
  }
  // right <= left only when both edge scans found nothing but bars: nothing sensible to keep.
  const std::uint32_t cw = right > left ? right - left : 0;

  if (left == 0 && right == w && std::uint64_t{cw} * 1800 > std::uint64_t{bottom} * 3216) {
    const std::uint32_t nw = static_cast<std::uint32_t>((std::uint64_t{16} * bottom + 4) / 9);
    RgbaFrame out = crop(frame, (w - nw) / 2, 0, nw, bottom);
    if (out.pixels.size() != std::size_t{nw} * bottom * 4)
      throw std::logic_error("切り出しの大きさが合わない");
    return out;
  }
  const std::uint32_t eh = static_cast<std::uint32_t>((std::uint64_t{cw} * 9 + 8) / 16);
  const std::uint32_t top = (bottom >= eh && bottom - eh <= h / 4) ? bottom - eh : 0;
  if (top == 0 && left == 0 && right == w && bottom == h) return frame;
  return crop(frame, left, top, cw, bottom > top ? bottom - top : 0);
}

bool force_switch_value(const std::optional<std::string>& value) { return value && *value == "1"; }

bool force_monitor_fallback(const Environment& env) {
  static std::once_flag once;
  static bool value = false;
  std::call_once(once, [&] { value = force_switch_value(env.get("TORAVEL_FORCE_MONITOR_FALLBACK")); });
  return value;
}

void note_capture_fallback(ScannerState& state, const ScanTraceSink& trace, const std::string& why,
                           const std::string& detail) {
  const std::string note = sanitize_trace_text(detail, 200);
  state.last_capture_note.set(note);
  const std::string key = why + ":" + detail;
  const std::int64_t now = trace.now();
  const bool is_new = state.last_fallback_key.with([&](std::optional<std::string>& last) {
    if (last == key) return false;
    last = key;
    state.fallback_episode_start.with([&](std::optional<std::int64_t>& start) {
      if (!start) start = now;
    });
    return true;
  });
  if (is_new) trace.append(fallback_trace_line(now, why, note));
}

std::string last_capture_note(ScannerState& state) {
  return state.last_capture_note.get().value_or(std::string());
}

Result<CapturedFrame> capture_scan_target(CaptureEnv& env, const CaptureTarget& target) {
  WindowCapture& cap = env.capture;
  Result<RgbaFrame> shot = cap.capture_window(target.window);
  if (target.kind == CaptureTargetKind::ChosenWindow) {
    if (!shot.ok()) return err(shot.error());
    return CapturedFrame{trim_black_bars(std::move(shot.value())), kModeConsoleWindow};
  }

  std::string why, detail;
  if (shot.ok()) {
    const BlackFrameTest test = black_frame_test(shot.value());
    const RgbaFrame& f = shot.value();
    if (!test.black && !env.force_fallback) {
      close_fallback_episode(env.state, env.trace);
      return CapturedFrame{trim_black_bars(std::move(shot.value())), kModeTekkenWindow};
    }
    if (test.black) {
      why = "blank";
      detail = fmt::format("win {}x{} black {:.1f}%", f.width, f.height, test.dark_percent);
    } else {
      why = "forced";
      detail = fmt::format("win {}x{}", f.width, f.height);
    }
  } else {
    why = "err";
    detail = shot.error();
  }
  note_capture_fallback(env.state, env.trace, why, detail);

  auto game = find_tekken_window(cap);
  if (!game) return err(kNoTekkenMonitorText);
  auto bounds = cap.window_bounds(*game);
  if (!bounds.ok()) return err(kNoTekkenMonitorText);
  const ScreenRect& b = bounds.value();
  const std::int64_t cx = b.left + b.width / 2;
  const std::int64_t cy = b.top + b.height / 2;
  auto monitors = cap.list_monitors();
  if (!monitors.ok()) return err(kNoTekkenMonitorText);
  auto monitor = find_monitor_at(cap, monitors.value(), cx, cy);
  if (!monitor) return err(kNoTekkenMonitorText);

  Result<RgbaFrame> screen = cap.capture_monitor(*monitor);
  if (!screen.ok()) return err(screen.error());
  RgbaFrame frame = std::move(screen.value());
  env.state.last_fallback_monitor_size.set(MonitorSize{frame.width, frame.height});

  const std::string mode = kMonitorFallbackPrefix + why;
  if (std::uint64_t{frame.width} * 1800 > std::uint64_t{frame.height} * 3216) {
    auto mon = cap.monitor_bounds(*monitor);
    auto win = cap.window_bounds(target.window);
    if (mon.ok() && win.ok() && near(win->left, mon->left) && near(win->top, mon->top) &&
        near(win->width, mon->width) && near(win->height, mon->height))
      return CapturedFrame{trim_black_bars(std::move(frame)), mode};
  }
  return CapturedFrame{std::move(frame), mode};
}

}  // namespace toravel
