/*
 * Turns a scan target into a picture for the recognisers. A capture takes the whole window, or
 * just the rows the readers ask for when the window's size needs no trimming. A TEKKEN 8 picture
 * then goes through the black test, and a failed, black or forced one is replaced by a capture of
 * the monitor under the game, while a chosen window hands its error to the caller. ScannerState
 * carries the fallback episode between captures: note_capture_fallback opens it, and the next
 * usable TEKKEN 8 window picture closes it and traces its length.
 */
#include "lib/scan/scan_capture.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <stdexcept>

#include <fmt/format.h>

namespace toravel {

namespace {

// Checks nothing: x and y must lie inside the frame, and the buffer must hold width × height × 4
// bytes.
inline const std::uint8_t* px(const RgbaFrame& f, std::uint32_t x, std::uint32_t y) {
  return f.pixels.data() + (std::size_t{y} * f.width + x) * 4;
}

inline bool bar_black(const std::uint8_t* p) { return p[0] <= 15 && p[1] <= 15 && p[2] <= 15; }

// Looks at every 8th pixel of the middle half of the height, so letterbox bars above and below do
// not count as side bars. At 1080 rows that is 68 samples; one lit sample still passes the 98 %
// rule (6700 >= 6664), two do not.
bool column_bar_black(const RgbaFrame& f, std::uint32_t x) {
  const std::uint32_t h = f.height;
  std::uint64_t samples = 0, black = 0;
  for (std::uint32_t y = h / 4; y < h - h / 4; y += 8) {
    ++samples;
    black += bar_black(px(f, x, y)) ? 1 : 0;
  }
  return samples > 0 && black * 100 >= samples * 98;
}

// An empty range gives no samples and counts as not black, so the caller's scan stops there.
bool row_bar_black(const RgbaFrame& f, std::uint32_t y, std::uint32_t left, std::uint32_t right) {
  std::uint64_t samples = 0, black = 0;
  for (std::uint32_t x = left; x < right; x += 8) {
    ++samples;
    black += bar_black(px(f, x, y)) ? 1 : 0;
  }
  return samples > 0 && black * 100 >= samples * 98;
}

RgbaFrame crop(const RgbaFrame& f, std::uint32_t x0, std::uint32_t y0, std::uint32_t w, std::uint32_t h) {
  // The origin is clamped before the size, otherwise the unsigned f.width - x0 could wrap round.
  // An origin past the edge ends up as an empty picture.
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

// Takes the start and clears it in one step, so an episode is reported once. A clock that went
// backwards gives 0, not a negative length.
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
  // Forgetting the key lets the same reason be traced again when a later episode begins with it.
  state.last_fallback_key.set(std::nullopt);
  trace.append(recovered_trace_line(now, *blank));
}

bool near(std::int64_t a, std::int64_t b) { return a - b <= 2 && b - a <= 2; }

}  // namespace

BlackFrameTest black_frame_test(const RgbaFrame& frame) {
  // The defaults stand for an incomplete or empty frame: it counts as black, 100 % dark, so a
  // TEKKEN 8 capture without pixels leads to the fallback.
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
  // At 1920 × 1080 the grid has 120 × 68 = 8160 samples. With 81 lit ones the frame is still black
  // (8079 / 8160 = 0.9901), with 82 it is not.
  out.black = static_cast<float>(dark) / static_cast<float>(samples) >= 0.99f;
  out.dark_percent = 100.0 * static_cast<double>(dark) / static_cast<double>(samples);
  return out;
}

bool is_black_frame(const RgbaFrame& frame) { return black_frame_test(frame).black; }

namespace {

bool row_held(const std::vector<RowSpan>& held, std::uint32_t y) {
  for (const RowSpan& r : held)
    if (y >= r.y0 && y < r.y1) return true;
  return false;
}

// Whether the black test's samples on the held rows alone already say "not black": so many are
// not dark that the frame's dark share stays under 99 % whatever its other samples are.
bool held_rows_not_black(const RgbaFrame& f, const std::vector<RowSpan>& held) {
  // Rounded up because the sampling loops start at 0: a height of 1080 has 68 sample rows, the
  // last one at 1072. The total must equal the count black_frame_test reaches.
  const std::uint64_t per_row = (std::uint64_t{f.width} + 15) / 16;
  const std::uint64_t samples = per_row * ((std::uint64_t{f.height} + 15) / 16);
  if (samples == 0) return false;
  std::uint64_t lit = 0;
  for (std::uint32_t y = 0; y < f.height; y += 16) {
    if (!row_held(held, y)) continue;
    for (std::uint32_t x = 0; x < f.width; x += 16) {
      const std::uint8_t* p = px(f, x, y);
      lit += (p[0] < 8 && p[1] < 8 && p[2] < 8) ? 0 : 1;
    }
    // Takes every sample not yet seen as dark, the worst case. The division and limit are the same
    // float arithmetic as in black_frame_test; a different form could disagree with it right at
    // the border.
    if (static_cast<float>(samples - lit) / static_cast<float>(samples) < 0.99f) return true;
  }
  // False means undecided, not black; the caller has to run the full test.
  return false;
}

// The black test's sample rows the frame does not hold yet.
std::vector<RowSpan> sample_rows_missing(const std::vector<RowSpan>& held, std::uint32_t h) {
  std::vector<RowSpan> out;
  for (std::uint32_t y = 0; y < h; y += 16)
    if (!row_held(held, y)) out.push_back({y, y + 1});
  return out;
}

// A plan for more rows of a frame of exactly w × h.
RowPlan rows_if_size(std::vector<RowSpan> rows, std::uint32_t w, std::uint32_t h) {
  return [rows = std::move(rows), w, h](std::uint32_t W, std::uint32_t H) -> std::optional<std::vector<RowSpan>> {
    // Row numbers of one size mean nothing in a window of another, so a window resized since the
    // first capture gets no plan.
    if (W != w || H != h) return std::nullopt;
    return rows;
  };
}

}  // namespace

// Clipping comes first, so a span wholly below the frame turns empty and is dropped. Spans that
// overlap or just touch are joined: {10,20}, {0,10} and {15,30} with h = 25 become {0,25}.
std::vector<RowSpan> merge_rows(std::vector<RowSpan> rows, std::uint32_t h) {
  for (RowSpan& r : rows) r.y1 = std::min(r.y1, h);
  rows.erase(std::remove_if(rows.begin(), rows.end(), [](const RowSpan& r) { return r.y0 >= r.y1; }), rows.end());
  std::sort(rows.begin(), rows.end(), [](const RowSpan& a, const RowSpan& b) { return a.y0 < b.y0; });
  std::vector<RowSpan> out;
  for (const RowSpan& r : rows) {
    if (!out.empty() && r.y0 <= out.back().y1) out.back().y1 = std::max(out.back().y1, r.y1);
    else out.push_back(r);
  }
  return out;
}

// Walks the merged spans and emits the gaps, which needs them sorted and disjoint. {4,8} and
// {12,20} with h = 20 give {0,4} and {8,12}.
std::vector<RowSpan> rows_outside(const std::vector<RowSpan>& rows, std::uint32_t h) {
  std::vector<RowSpan> out;
  std::uint32_t y = 0;
  for (const RowSpan& r : merge_rows(rows, h)) {
    if (r.y0 > y) out.push_back({y, r.y0});
    y = r.y1;
  }
  if (y < h) out.push_back({y, h});
  return out;
}

bool trim_keeps_size(std::uint32_t w, std::uint32_t h) {
  if (w < 64 || h < 64) return true;
  const std::int64_t diff = std::int64_t{9} * w - std::int64_t{16} * h;
  // Accepts a width within 0.5 % of 16:9, in integers. For a height of 1080 the limit is 17280: a
  // width of 1929 gives 200 × 81 = 16200 and is kept, 1930 gives 18000 and is not.
  return 200 * std::llabs(diff) <= std::int64_t{16} * h;
}

RgbaFrame trim_black_bars(RgbaFrame frame) {
  const std::uint32_t w = frame.width, h = frame.height;
  if (trim_keeps_size(w, h) || !rgba_frame_complete(frame)) return frame;

  // Each side scan covers a quarter of the width at most, so a dark picture cannot be cut away
  // entirely. If the whole quarter is black, the edge stays at its inner end.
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
    // The bottom is scanned after the sides because the row test samples between left and right;
    // black side bars would otherwise make a lit row look darker.
    for (std::int64_t y = std::int64_t{h} - 1; y >= std::int64_t{h} - h / 4; --y)
      if (!row_bar_black(frame, static_cast<std::uint32_t>(y), left, right)) {
        bottom = static_cast<std::uint32_t>(y) + 1;
        break;
      }
  }
  // right <= left only when both edge scans found nothing but bars: nothing sensible to keep.
  const std::uint32_t cw = right > left ? right - left : 0;

  // A picture without side bars that is wider than about 1.787:1 is an ultrawide one. Its middle
  // is kept: 3440 × 1440 gives nw = 23044 / 9 = 2560, cut from x = 440.
  if (left == 0 && right == w && std::uint64_t{cw} * 1800 > std::uint64_t{bottom} * 3216) {
    const std::uint32_t nw = static_cast<std::uint32_t>((std::uint64_t{16} * bottom + 4) / 9);
    RgbaFrame out = crop(frame, (w - nw) / 2, 0, nw, bottom);
    // crop silently shrinks a rectangle that leaves the frame, so a size mismatch is the sign that
    // the arithmetic above went wrong.
    if (out.pixels.size() != std::size_t{nw} * bottom * 4)
      throw std::logic_error("切り出しの大きさが合わない");
    return out;
  }
  const std::uint32_t eh = static_cast<std::uint32_t>((std::uint64_t{cw} * 9 + 8) / 16);
  // The top bar is not scanned but worked out from the bottom edge and the 16:9 height. For 1920 ×
  // 1200 with 60 black rows at the bottom, bottom = 1140 and eh = 1080, so top = 60. Testing
  // bottom >= eh first keeps the unsigned subtraction from wrapping, and a top beyond a quarter of
  // the height is dropped for 0.
  const std::uint32_t top = (bottom >= eh && bottom - eh <= h / 4) ? bottom - eh : 0;
  if (top == 0 && left == 0 && right == w && bottom == h) return frame;
  return crop(frame, left, top, cw, bottom > top ? bottom - top : 0);
}

bool force_switch_value(const std::optional<std::string>& value) { return value && *value == "1"; }

bool force_monitor_fallback(const Environment& env) {
  static std::once_flag once;
  static bool value = false;
  // The first call decides for every later one, whatever Environment they pass; call_once also
  // covers first calls from several threads.
  std::call_once(once, [&] { value = force_switch_value(env.get("TORAVEL_FORCE_MONITOR_FALLBACK")); });
  return value;
}

void note_capture_fallback(ScannerState& state, const ScanTraceSink& trace, const std::string& why,
                           const std::string& detail) {
  const std::string note = sanitize_trace_text(detail, 200);
  state.last_capture_note.set(note);
  // The key uses the raw detail. As a blank frame's detail contains its dark percentage, a change
  // from 99.1 to 99.3 counts as a new reason and gets its own trace line; an exact repeat does
  // not.
  const std::string key = why + ":" + detail;
  const std::int64_t now = trace.now();
  const bool is_new = state.last_fallback_key.with([&](std::optional<std::string>& last) {
    if (last == key) return false;
    last = key;
    state.fallback_episode_start.with([&](std::optional<std::int64_t>& start) {
      // A new reason within a running episode leaves the start alone, so the length traced at
      // recovery covers the whole episode.
      if (!start) start = now;
    });
    return true;
  });
  if (is_new) trace.append(fallback_trace_line(now, why, note));
}

std::string last_capture_note(ScannerState& state) {
  return state.last_capture_note.get().value_or(std::string());
}

namespace {

CapturedFrame whole(RgbaFrame frame, std::string mode) {
  CapturedFrame out;
  out.frame = std::move(frame);
  out.mode = std::move(mode);
  // Tests out.frame because the parameter has already been moved from. The flag therefore
  // describes the picture after any trimming.
  out.black = is_black_frame(out.frame);
  return out;
}

// The TEKKEN 8 window capture was not usable (failed, black or forced): note why and capture the
// monitor that shows the game.
Result<CapturedFrame> monitor_fallback(CaptureEnv& env, const CaptureTarget& target, const std::string& why,
                                       const std::string& detail) {
  WindowCapture& cap = env.capture;
  // Noted before anything is looked up, so the reason is kept even if the monitor capture fails as
  // well.
  note_capture_fallback(env.state, env.trace, why, detail);

  auto game = find_tekken_window(cap);
  if (!game) return err(kNoTekkenMonitorText);
  auto bounds = cap.window_bounds(*game);
  if (!bounds.ok()) return err(kNoTekkenMonitorText);
  const ScreenRect& b = bounds.value();
  // The window's centre picks the monitor when it straddles two: left 1900 and width 1920 give cx
  // = 2860, which lies on the second of two monitors 1920 wide.
  const std::int64_t cx = b.left + b.width / 2;
  const std::int64_t cy = b.top + b.height / 2;
  auto monitors = cap.list_monitors();
  if (!monitors.ok()) return err(kNoTekkenMonitorText);
  auto monitor = find_monitor_at(cap, monitors.value(), cx, cy);
  if (!monitor) return err(kNoTekkenMonitorText);

  Result<RgbaFrame> screen = cap.capture_monitor(*monitor);
  if (!screen.ok()) return err(screen.error());
  RgbaFrame frame = std::move(screen.value());
  // The size is stored before trimming, so it is that of the captured screen.
  env.state.last_fallback_monitor_size.set(MonitorSize{frame.width, frame.height});

  const std::string mode = kMonitorFallbackPrefix + why;
  // Screens near 16:9 or narrower pass through uncut. A wider one is trimmed just when the window
  // matches the monitor within 2 pixels in position and size, because the trimming takes the game
  // picture to fill the frame.
  if (std::uint64_t{frame.width} * 1800 > std::uint64_t{frame.height} * 3216) {
    auto mon = cap.monitor_bounds(*monitor);
    auto win = cap.window_bounds(target.window);
    if (mon.ok() && win.ok() && near(win->left, mon->left) && near(win->top, mon->top) &&
        near(win->width, mon->width) && near(win->height, mon->height))
      return whole(trim_black_bars(std::move(frame)), mode);
  }
  return whole(std::move(frame), mode);
}

// The black or forced reason and detail for a whole window frame, or none when it is usable.
std::optional<std::pair<std::string, std::string>> unusable_reason(const RgbaFrame& f, const BlackFrameTest& test,
                                                                   bool force) {
  // Black is checked before forced, so a black frame is reported as blank even with the switch on.
  if (test.black) return std::make_pair(std::string("blank"), fmt::format("win {}x{} black {:.1f}%", f.width, f.height, test.dark_percent));
  if (force) return std::make_pair(std::string("forced"), fmt::format("win {}x{}", f.width, f.height));
  return std::nullopt;
}

// The rules of a whole window frame (captured either way).
Result<CapturedFrame> from_whole_window(CaptureEnv& env, const CaptureTarget& target, RgbaFrame frame) {
  if (target.kind == CaptureTargetKind::ChosenWindow)
    return whole(trim_black_bars(std::move(frame)), kModeConsoleWindow);
  // The test sees the frame before trimming, so black bars count towards its dark share.
  const BlackFrameTest test = black_frame_test(frame);
  if (auto why = unusable_reason(frame, test, env.force_fallback))
    return monitor_fallback(env, target, why->first, why->second);
  close_fallback_episode(env.state, env.trace);
  return whole(trim_black_bars(std::move(frame)), kModeTekkenWindow);
}

}  // namespace

// The error text of a failed TEKKEN 8 capture becomes the detail of the "err" reason.
Result<CapturedFrame> capture_scan_target(CaptureEnv& env, const CaptureTarget& target) {
  Result<RgbaFrame> shot = env.capture.capture_window(target.window);
  if (!shot.ok()) {
    if (target.kind == CaptureTargetKind::ChosenWindow) return err(shot.error());
    return monitor_fallback(env, target, "err", shot.error());
  }
  return from_whole_window(env, target, std::move(shot.value()));
}

Result<CapturedFrame> capture_read_rows(WindowCapture& cap, WindowHandle window, const ReadRows& rows,
                                        RgbaFrame reuse) {
  std::vector<RowSpan> held;
  bool partial = false;
  const RowPlan plan = [&](std::uint32_t w, std::uint32_t h) -> std::optional<std::vector<RowSpan>> {
    partial = trim_keeps_size(w, h);
    // partial and held are filled while the capture runs, once the real window size is known.
    // `rows` must name at least one row inside the window, because an empty held list stands for a
    // whole frame.
    held = partial ? merge_rows(rows(w, h), h) : std::vector<RowSpan>{{0, h}};
    return held;
  };
  Status got = cap.capture_window_rows(window, plan, reuse);
  if (!got.ok()) return err(got.error());
  CapturedFrame out;
  out.frame = std::move(reuse);
  if (partial) out.held = std::move(held);
  return out;
}

Result<BlackFrameTest> black_test_held(WindowCapture& cap, WindowHandle window, CapturedFrame& shot, bool whole_test) {
  if (shot.held.empty()) return black_frame_test(shot.frame);
  if (!whole_test && held_rows_not_black(shot.frame, shot.held)) return BlackFrameTest{false, -1.0};
  // Not settled by the rows at hand: the full test, which looks at its sample rows only. Those
  // missing are captured (in one request) and held from then on; the rest of the frame is left
  // to whoever needs it whole.
  const std::uint32_t w = shot.frame.width, h = shot.frame.height;
  std::vector<RowSpan> missing = sample_rows_missing(shot.held, h);
  if (!missing.empty()) {
    Status more = cap.capture_more_rows(window, rows_if_size(missing, w, h), shot.frame);
    if (!more.ok()) return err(more.error());
    // The list grows after the capture has succeeded, so held does not name rows that the buffer
    // lacks.
    missing.insert(missing.end(), shot.held.begin(), shot.held.end());
    shot.held = merge_rows(std::move(missing), h);
  }
  // The test reads rows 0, 16, 32 and so on, all of them held by now; what the other rows contain
  // does not affect it.
  return black_frame_test(shot.frame);
}

Result<CapturedFrame> capture_scan_target(CaptureEnv& env, const CaptureTarget& target, const ReadRows& rows,
                                          RgbaFrame reuse) {
  Result<CapturedFrame> shot = capture_read_rows(env.capture, target.window, rows, std::move(reuse));
  if (!shot.ok()) {
    if (target.kind == CaptureTargetKind::ChosenWindow) return err(shot.error());
    return monitor_fallback(env, target, "err", shot.error());
  }
  CapturedFrame out = std::move(shot.value());
  // A whole frame still needs trimming and its own black test, so it takes the same path as the
  // plain overload.
  if (out.held.empty()) return from_whole_window(env, target, std::move(out.frame));
  out.mode = kModeConsoleWindow;
  // No black test for a chosen window; trimming keeps this size.
  if (target.kind == CaptureTargetKind::ChosenWindow) return out;
  Result<BlackFrameTest> test = black_test_held(env.capture, target.window, out, env.force_fallback);
  if (!test.ok()) return monitor_fallback(env, target, "err", test.error());
  if (auto why = unusable_reason(out.frame, test.value(), env.force_fallback))
    return monitor_fallback(env, target, why->first, why->second);
  close_fallback_episode(env.state, env.trace);
  // out.black can keep its default false here, since a frame that tested black has left through
  // the fallback.
  out.mode = kModeTekkenWindow;
  return out;
}

void complete_frame(WindowCapture& cap, WindowHandle window, CapturedFrame& shot) {
  if (shot.held.empty()) return;
  const std::uint32_t w = shot.frame.width, h = shot.frame.height;
  // The gaps must be worked out before held is cleared. Clearing it marks the frame as whole,
  // which holds on either outcome below and makes a second call do nothing.
  const std::vector<RowSpan> rest = rows_outside(shot.held, h);
  shot.held.clear();
  if (rest.empty()) return;
  if (cap.capture_more_rows(window, rows_if_size(rest, w, h), shot.frame).ok()) return;
  // The window changed or went away: no rows of an older picture are left in the frame.
  const std::size_t stride = std::size_t{w} * 4;
  // A lent buffer can still contain an earlier picture in these rows. All four bytes of a pixel
  // are zeroed, alpha included.
  for (const RowSpan& r : rest)
    std::fill_n(shot.frame.pixels.data() + r.y0 * stride, (r.y1 - r.y0) * stride, std::uint8_t{0});
}

void complete_frame(CaptureEnv& env, const CaptureTarget& target, CapturedFrame& shot) {
  complete_frame(env.capture, target.window, shot);
}

}  // namespace toravel
