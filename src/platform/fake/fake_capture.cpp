/*
 * Serves scripted windows and monitors from memory and counts the captures taken of them. One
 * mutex guards the state, and the private lookup relies on its caller holding it. A capture takes
 * the next queued result, else the window's fixed frame, else its error text. The row-wise calls
 * build on that: the first takes a frame and keeps it per window, and later calls copy further
 * rows from the kept frame, so one picture can be read in several steps.
 */
#include "platform/fake/fake_capture.h"

#include <algorithm>

namespace toravel::fake {

RgbaFrame solid_frame(std::uint32_t w, std::uint32_t h, std::uint8_t r, std::uint8_t g,
                      std::uint8_t b) {
  RgbaFrame f;
  f.width = w;
  f.height = h;
  // Widening the width first makes the product a size_t, so a large frame can't wrap in 32 bits.
  // 1920x1080 gives 8294400 bytes.
  f.pixels.resize(std::size_t{w} * h * 4);
  for (std::size_t i = 0; i < f.pixels.size(); i += 4) {
    f.pixels[i] = r;
    f.pixels[i + 1] = g;
    f.pixels[i + 2] = b;
    f.pixels[i + 3] = 255;
  }
  return f;
}

// Takes no lock itself, so call it with mu_ held. The pointer is good only until windows_ changes.
FakeCaptureWindow* FakeCapture::find(WindowHandle id) {
  for (auto& w : windows_)
    if (w.id == id) return &w;
  return nullptr;
}

void FakeCapture::put_window(FakeCaptureWindow w) {
  std::lock_guard<std::mutex> lock(mu_);
  // A replaced window keeps its place in the enumeration order and its capture count.
  if (FakeCaptureWindow* old = find(w.id)) {
    *old = std::move(w);
    return;
  }
  windows_.push_back(std::move(w));
}

void FakeCapture::remove_window(WindowHandle id) {
  std::lock_guard<std::mutex> lock(mu_);
  // The capture count and the kept row source outlive the window, so both are there again if the
  // same id is put back.
  std::erase_if(windows_, [&](const FakeCaptureWindow& w) { return w.id == id; });
}

void FakeCapture::edit_window(WindowHandle id, const std::function<void(FakeCaptureWindow&)>& fn) {
  std::lock_guard<std::mutex> lock(mu_);
  // fn runs with mu_ held and the mutex isn't recursive, so fn must not call back into this
  // object.
  if (FakeCaptureWindow* w = find(id)) fn(*w);
}

void FakeCapture::set_monitors(std::vector<FakeMonitor> monitors) {
  std::lock_guard<std::mutex> lock(mu_);
  monitors_ = std::move(monitors);
}

void FakeCapture::fail_enumeration(std::optional<std::string> message) {
  std::lock_guard<std::mutex> lock(mu_);
  enum_error_ = std::move(message);
}

void FakeCapture::fail_monitor_enumeration(std::optional<std::string> message) {
  std::lock_guard<std::mutex> lock(mu_);
  monitor_enum_error_ = std::move(message);
}

int FakeCapture::window_captures(WindowHandle id) const {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = window_captures_.find(id);
  return it == window_captures_.end() ? 0 : it->second;
}

int FakeCapture::monitor_captures() const {
  std::lock_guard<std::mutex> lock(mu_);
  return monitor_captures_;
}

Result<std::vector<WindowHandle>> FakeCapture::list_windows() {
  std::lock_guard<std::mutex> lock(mu_);
  // The error stays in force for later calls until fail_enumeration is given nullopt.
  if (enum_error_) return err(*enum_error_);
  std::vector<WindowHandle> out;
  for (const auto& w : windows_) out.push_back(w.id);
  return out;
}

namespace {
Error gone() { return err("fake: no such window"); }
}  // namespace

Result<std::string> FakeCapture::window_title(WindowHandle id) {
  std::lock_guard<std::mutex> lock(mu_);
  FakeCaptureWindow* w = find(id);
  if (!w) return gone();
  if (!w->title) return err("fake: title unreadable");
  return *w->title;
}

Result<std::string> FakeCapture::window_app_name(WindowHandle id) {
  std::lock_guard<std::mutex> lock(mu_);
  FakeCaptureWindow* w = find(id);
  if (!w) return gone();
  if (!w->app) return err("fake: application name unreadable");
  return *w->app;
}

Result<ScreenRect> FakeCapture::window_bounds(WindowHandle id) {
  std::lock_guard<std::mutex> lock(mu_);
  FakeCaptureWindow* w = find(id);
  if (!w) return gone();
  if (!w->bounds) return err("fake: bounds unreadable");
  return *w->bounds;
}

Result<bool> FakeCapture::window_minimised(WindowHandle id) {
  std::lock_guard<std::mutex> lock(mu_);
  FakeCaptureWindow* w = find(id);
  if (!w) return gone();
  if (!w->minimised) return err("fake: state unreadable");
  return *w->minimised;
}

Result<RgbaFrame> FakeCapture::capture_window(WindowHandle id) {
  std::lock_guard<std::mutex> lock(mu_);
  FakeCaptureWindow* w = find(id);
  if (!w) return gone();
  // Counted before the outcome is known, so a failing capture counts too, while an unknown window
  // doesn't.
  ++window_captures_[id];
  if (!w->queued.empty()) {
    // A queued entry may itself be an error, which lets a script fail one capture between two good
    // ones.
    Result<RgbaFrame> r = std::move(w->queued.front());
    w->queued.pop_front();
    return r;
  }
  if (w->frame) return *w->frame;
  return err(w->capture_error);
}

namespace {

// Asks the plan which rows it wants for this frame size and copies just those, at the same offsets
// as in the source. At width 1920 a row is 7680 bytes, so rows 10 to 19 (y0 10, y1 20) are 76800
// bytes from offset 76800.
Status copy_planned_rows(const RgbaFrame& from, const RowPlan& plan, RgbaFrame& into, bool poison) {
  const auto rows = plan(from.width, from.height);
  if (!rows) return err(kCaptureSizeChangedText);
  fit_frame(into, from.width, from.height);
  const std::size_t stride = std::size_t{from.width} * 4;
  if (poison) {
    // A fixed nonzero start makes the noise the same on each run; from zero the shifts would yield
    // zeros forever.
    std::uint32_t x = 0x9E3779B9u;
    for (std::uint8_t& b : into.pixels) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      b = static_cast<std::uint8_t>(x);
    }
  }
  if (!rgba_frame_complete(from)) return {};
  for (const RowSpan& r : *rows) {
    // A span reaching below the frame is cut at its height, and one that starts below it copies
    // nothing.
    const std::uint32_t y1 = std::min(r.y1, from.height);
    if (r.y0 < y1)
      std::copy_n(from.pixels.data() + r.y0 * stride, (y1 - r.y0) * stride, into.pixels.data() + r.y0 * stride);
  }
  return {};
}

}  // namespace

Status FakeCapture::capture_window_rows(WindowHandle id, const RowPlan& plan, RgbaFrame& into) {
  // capture_window locks mu_ itself, so the lock here may be taken only after it has returned.
  Result<RgbaFrame> shot = capture_window(id);
  if (!shot.ok()) return err(shot.error());
  std::lock_guard<std::mutex> lock(mu_);
  RgbaFrame& src = row_sources_[id];
  // Stored before the plan is asked, so the new frame is kept even if the plan then refuses its
  // size.
  src = std::move(shot.value());
  return copy_planned_rows(src, plan, into, true);
}

Status FakeCapture::capture_more_rows(WindowHandle id, const RowPlan& plan, RgbaFrame& into) {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = row_sources_.find(id);
  if (it == row_sources_.end() || !find(id)) return gone();
  // No noise this time: it would wipe the rows earlier calls already copied into the same frame.
  return copy_planned_rows(it->second, plan, into, false);
}

Result<std::vector<MonitorHandle>> FakeCapture::list_monitors() {
  std::lock_guard<std::mutex> lock(mu_);
  if (monitor_enum_error_) return err(*monitor_enum_error_);
  std::vector<MonitorHandle> out;
  // A handle is the index into monitors_, so set_monitors can change what an old handle refers to.
  for (std::size_t i = 0; i < monitors_.size(); ++i) out.push_back(static_cast<MonitorHandle>(i));
  return out;
}

Result<ScreenRect> FakeCapture::monitor_bounds(MonitorHandle m) {
  std::lock_guard<std::mutex> lock(mu_);
  if (m >= monitors_.size() || !monitors_[m].bounds) return err("fake: monitor bounds unreadable");
  return *monitors_[m].bounds;
}

Result<RgbaFrame> FakeCapture::capture_monitor(MonitorHandle m) {
  std::lock_guard<std::mutex> lock(mu_);
  if (m >= monitors_.size()) return err("fake: no such monitor");
  ++monitor_captures_;
  if (!monitors_[m].frame) return err(monitors_[m].capture_error);
  return *monitors_[m].frame;
}

}  // namespace toravel::fake
