#pragma once
// Top-level window enumeration and capture (the scanners' screen-capture facility). Every query
// can fail: a window may vanish between two calls, and callers decide what a failure means.
// Methods may be called from any thread; each backend keeps its own connection per thread.
#include <cstdint>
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
  // The window's own pixels, whatever covers it; an error with a display text otherwise.
  virtual Result<RgbaFrame> capture_window(WindowHandle w) = 0;

  virtual Result<std::vector<MonitorHandle>> list_monitors() = 0;
  virtual Result<ScreenRect> monitor_bounds(MonitorHandle m) = 0;
  virtual Result<RgbaFrame> capture_monitor(MonitorHandle m) = 0;
};

}  // namespace toravel
