#pragma once
// Top-level window enumeration and capture (the scanners' screen-capture facility). Every query
// can fail: a window may vanish between two calls, and callers decide what a failure means.
// Methods may be called from any thread; each backend keeps its own connection per thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "common/rgba_frame.h"

namespace toravel {

// An opaque window id of the backend (an X window id on Linux).
using WindowHandle = std::uint64_t;
// An index into the backend's monitor list.
using MonitorHandle = std::uint32_t;

// Virtual-screen pixels.
struct ScreenRect {
  std::int64_t left = 0;
  std::int64_t top = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
  bool operator==(const ScreenRect&) const = default;
};

inline constexpr const char* kCaptureSizeChangedText = "ウィンドウの大きさが変わりました";

// Gives the frame the size w × h, keeping its buffer when the byte count is unchanged.
void fit_frame(RgbaFrame& into, std::uint32_t w, std::uint32_t h);

// The rows to capture for a window of the given pixel size; none when that size is not the one
// the caller expects (the capture then fails instead of writing a frame of another size).
using RowPlan = std::function<std::optional<std::vector<RowSpan>>(std::uint32_t w, std::uint32_t h)>;

// What a window search asks of each window of a list: the answers window_title,
// window_app_name and window_minimised give for windows[i]. A backend may read them for the
// whole list at once. Used on the thread that made it, while its capture lives.
class WindowFacts {
 public:
  virtual ~WindowFacts() = default;
  virtual Result<std::string> title(std::size_t i) = 0;
  virtual Result<std::string> app_name(std::size_t i) = 0;
  virtual Result<bool> minimised(std::size_t i) = 0;
};

class WindowCapture {
 public:
  virtual ~WindowCapture() = default;

  // Top-level application windows, topmost first.
  virtual Result<std::vector<WindowHandle>> list_windows() = 0;
  virtual Result<std::string> window_title(WindowHandle w) = 0;
  // The application name of the window's process ("" is a valid answer).
  virtual Result<std::string> window_app_name(WindowHandle w) = 0;
  // The visible bounds of the window's content in virtual-screen pixels.
  virtual Result<ScreenRect> window_bounds(WindowHandle w) = 0;
  virtual Result<bool> window_minimised(WindowHandle w) = 0;
  // The facts of these windows. This default asks the calls above, one at a time, when a fact
  // is wanted.
  virtual std::unique_ptr<WindowFacts> window_facts(const std::vector<WindowHandle>& windows);
  // The window's own pixels, whatever covers it; an error with a display text otherwise.
  virtual Result<RgbaFrame> capture_window(WindowHandle w) = 0;
  // Only the planned rows of the window's pixels, written into `into` at their places. `into`
  // takes the window's size (its buffer is kept when the size is unchanged); rows outside the
  // plan keep whatever they held. The backend's own way reads just those rows; this default
  // captures the whole window and copies them.
  virtual Status capture_window_rows(WindowHandle w, const RowPlan& plan, RgbaFrame& into);
  // More rows of the capture capture_window_rows just made into `into` (the same size; the plan
  // sees it). A live window may have moved on since: the rows come from its current pixels.
  virtual Status capture_more_rows(WindowHandle w, const RowPlan& plan, RgbaFrame& into) {
    return capture_window_rows(w, plan, into);
  }

  virtual Result<std::vector<MonitorHandle>> list_monitors() = 0;
  virtual Result<ScreenRect> monitor_bounds(MonitorHandle m) = 0;
  virtual Result<RgbaFrame> capture_monitor(MonitorHandle m) = 0;
};

}  // namespace toravel
