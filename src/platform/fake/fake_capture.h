#pragma once
// In-memory screen-capture facility for tests: scripted windows with properties that can fail
// one by one, frames served from a queue or a fixed picture, monitors with their own frames.
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/window_capture.h"

namespace toravel::fake {

struct FakeCaptureWindow {
  WindowHandle id = 0;
  std::optional<std::string> title = std::string();  // none: unreadable
  std::optional<std::string> app = std::string();
  std::optional<ScreenRect> bounds = ScreenRect{0, 0, 1920, 1080};
  std::optional<bool> minimised = false;              // none: the question fails
  // Frames to serve, one per capture; when empty, `frame` (or `capture_error`) is served.
  std::deque<Result<RgbaFrame>> queued;
  std::optional<RgbaFrame> frame;
  std::string capture_error = "fake: capture failed";
};

struct FakeMonitor {
  std::optional<ScreenRect> bounds;
  std::optional<RgbaFrame> frame;
  std::string capture_error = "fake: monitor capture failed";
};

class FakeCapture final : public WindowCapture {
 public:
  // Adds (or replaces, by id) a window at the end of the enumeration order.
  void put_window(FakeCaptureWindow w);
  void remove_window(WindowHandle id);
  // Edits a window in place under the lock (no effect when the id is unknown).
  void edit_window(WindowHandle id, const std::function<void(FakeCaptureWindow&)>& fn);
  void set_monitors(std::vector<FakeMonitor> monitors);
  void fail_enumeration(std::optional<std::string> message);
  void fail_monitor_enumeration(std::optional<std::string> message);

  int window_captures(WindowHandle id) const;
  int monitor_captures() const;

  Result<std::vector<WindowHandle>> list_windows() override;
  Result<std::string> window_title(WindowHandle w) override;
  Result<std::string> window_app_name(WindowHandle w) override;
  Result<ScreenRect> window_bounds(WindowHandle w) override;
  Result<bool> window_minimised(WindowHandle w) override;
  Result<RgbaFrame> capture_window(WindowHandle w) override;
  // Takes the next frame as capture_window does and copies the planned rows; every other row
  // gets a noise pattern, so a reader that strays outside its rows sees garbage.
  Status capture_window_rows(WindowHandle w, const RowPlan& plan, RgbaFrame& into) override;
  // Rows of the frame the last capture_window_rows of the window took.
  Status capture_more_rows(WindowHandle w, const RowPlan& plan, RgbaFrame& into) override;
  Result<std::vector<MonitorHandle>> list_monitors() override;
  Result<ScreenRect> monitor_bounds(MonitorHandle m) override;
  Result<RgbaFrame> capture_monitor(MonitorHandle m) override;

 private:
  FakeCaptureWindow* find(WindowHandle id);
  mutable std::mutex mu_;
  std::vector<FakeCaptureWindow> windows_;
  std::vector<FakeMonitor> monitors_;
  std::optional<std::string> enum_error_;
  std::optional<std::string> monitor_enum_error_;
  std::map<WindowHandle, int> window_captures_;
  std::map<WindowHandle, RgbaFrame> row_sources_;
  int monitor_captures_ = 0;
};

// A solid frame (every pixel r, g, b, alpha 255).
RgbaFrame solid_frame(std::uint32_t w, std::uint32_t h, std::uint8_t r, std::uint8_t g,
                      std::uint8_t b);

}  // namespace toravel::fake
