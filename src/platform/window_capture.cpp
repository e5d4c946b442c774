/*
 * Gives window captures their generic fallbacks, built on the virtual calls a backend supplies.
 * Partial capture takes a full shot, lets the plan judge its size and copies the chosen rows;
 * window facts are forwarded to the capture one query at a time.
 */
#include "platform/window_capture.h"

#include <algorithm>

namespace toravel {

void fit_frame(RgbaFrame& into, std::uint32_t w, std::uint32_t h) {
  const std::size_t bytes = std::size_t{w} * h * 4;
  into.width = w;
  into.height = h;
  // resize() only fills bytes beyond the old size: a frame reused at the same size is not touched.
  if (into.pixels.size() != bytes) into.pixels.resize(bytes);
}

Status WindowCapture::capture_window_rows(WindowHandle w, const RowPlan& plan, RgbaFrame& into) {
  Result<RgbaFrame> shot = capture_window(w);
  if (!shot.ok()) return err(shot.error());
  const RgbaFrame& f = shot.value();
  const auto rows = plan(f.width, f.height);
  if (!rows) return err(kCaptureSizeChangedText);
  // Reached only after the shot and the plan succeeded, so a failure leaves the caller's frame
  // untouched.
  fit_frame(into, f.width, f.height);
  const std::size_t stride = std::size_t{f.width} * 4;
  for (const RowSpan& r : *rows) {
    // Clamping first keeps the unsigned y1 - r.y0 from wrapping: at height 100, a span 90 to 120
    // copies rows 90 to 99, and one starting at 100 is skipped.
    const std::uint32_t y1 = std::min(r.y1, f.height);
    if (r.y0 >= y1) continue;
    std::copy_n(f.pixels.data() + r.y0 * stride, (y1 - r.y0) * stride, into.pixels.data() + r.y0 * stride);
  }
  return {};
}

namespace {

class AskingFacts final : public WindowFacts {
 public:
  AskingFacts(WindowCapture& cap, std::vector<WindowHandle> windows) : cap_(cap), windows_(std::move(windows)) {}
  // Nothing is cached, so asking twice may give different answers; at() throws for an index beyond
  // the list.
  Result<std::string> title(std::size_t i) override { return cap_.window_title(windows_.at(i)); }
  Result<std::string> app_name(std::size_t i) override { return cap_.window_app_name(windows_.at(i)); }
  Result<bool> minimised(std::size_t i) override { return cap_.window_minimised(windows_.at(i)); }

 private:
  WindowCapture& cap_;
  std::vector<WindowHandle> windows_;
};

}  // namespace

// The facts object copies the list but only refers to this capture, which must outlive it.
std::unique_ptr<WindowFacts> WindowCapture::window_facts(const std::vector<WindowHandle>& windows) {
  return std::make_unique<AskingFacts>(*this, windows);
}

}  // namespace toravel
