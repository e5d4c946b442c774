#pragma once
// Frame capture with the monitor fallback: the black-frame test, black-bar trimming, and the
// capture of a scan target that falls back to the TEKKEN 8 window's monitor when the window
// capture fails, comes out black, or is forced by TORAVEL_FORCE_MONITOR_FALLBACK=1.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "common/rgba_frame.h"
#include "lib/scan/scan_discovery.h"
#include "lib/scan/scan_trace.h"
#include "lib/scan/scanner_state.h"
#include "platform/environment.h"
#include "platform/window_capture.h"

namespace toravel {

inline constexpr const char* kModeConsoleWindow = "console-window";
inline constexpr const char* kModeTekkenWindow = "tekken-window";
inline constexpr const char* kMonitorFallbackPrefix = "monitor-fallback:";
inline constexpr const char* kNoTekkenMonitorText = "TEKKEN 8 のモニタが見つかりません";

struct BlackFrameTest {
  bool black = true;
  double dark_percent = 100.0;  // 100 × dark ÷ samples; 100 when there is no sample
};
BlackFrameTest black_frame_test(const RgbaFrame& frame);
bool is_black_frame(const RgbaFrame& frame);

// Cuts letterbox and pillarbox bars (and the sides of an ultrawide picture) so recognisers see
// 16:9. Returns the same frame when nothing is cut.
RgbaFrame trim_black_bars(RgbaFrame frame);

struct CapturedFrame {
  RgbaFrame frame;
  std::string mode;
  bool black = false;          // is_black_frame of `frame`
  std::vector<RowSpan> held;   // the rows captured when only part of the frame was; empty: all
};

// Sorted, disjoint spans clipped to [0, h); and the rows of [0, h) outside them.
std::vector<RowSpan> merge_rows(std::vector<RowSpan> rows, std::uint32_t h);
std::vector<RowSpan> rows_outside(const std::vector<RowSpan>& rows, std::uint32_t h);

// Whether trim_black_bars returns a frame of this size unchanged without looking at its pixels.
bool trim_keeps_size(std::uint32_t w, std::uint32_t h);

// The rows a scan cycle's readers use in a frame of w × h.
using ReadRows = std::function<std::vector<RowSpan>(std::uint32_t w, std::uint32_t h)>;

// The force switch's rule: exactly the value "1".
bool force_switch_value(const std::optional<std::string>& value);
// Read on first use and kept for the life of the process.
bool force_monitor_fallback(const Environment& env);

struct CaptureEnv {
  WindowCapture& capture;
  ScannerState& state;
  const ScanTraceSink& trace;
  bool force_fallback = false;
};

Result<CapturedFrame> capture_scan_target(CaptureEnv& env, const CaptureTarget& target);
// The same capture reading only the rows the readers use where that gives the same answers: a
// window whose size trimming keeps gets those rows, plus the black test's sample rows when the
// rows at hand do not settle it. Everything else (a window to trim, a monitor) is captured
// whole. `reuse` lends its buffer, so a frame of the same size is not allocated again.
Result<CapturedFrame> capture_scan_target(CaptureEnv& env, const CaptureTarget& target,
                                          const ReadRows& rows, RgbaFrame reuse);
// The window's rows `rows` names where trimming keeps its size (`held` lists them), else the
// whole window (`held` empty). `reuse` lends its buffer.
Result<CapturedFrame> capture_read_rows(WindowCapture& cap, WindowHandle window, const ReadRows& rows,
                                        RgbaFrame reuse);
// The black test of such a frame: settled by the held rows where they show enough lit samples
// (dark_percent then -1), unless `whole_test`; else the test's sample rows the frame lacks are
// captured (and held from then on) and it is tested as a whole frame is.
Result<BlackFrameTest> black_test_held(WindowCapture& cap, WindowHandle window, CapturedFrame& shot,
                                       bool whole_test);
// Captures the rows a partial frame does not hold yet, for the users of a whole frame (name
// reads, strip descriptions, trace pictures). Rows that cannot be had any more are made black.
void complete_frame(CaptureEnv& env, const CaptureTarget& target, CapturedFrame& shot);
void complete_frame(WindowCapture& cap, WindowHandle window, CapturedFrame& shot);

void note_capture_fallback(ScannerState& state, const ScanTraceSink& trace, const std::string& why,
                           const std::string& detail);
std::string last_capture_note(ScannerState& state);

}  // namespace toravel
