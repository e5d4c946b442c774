#pragma once
// Game-window discovery: the window predicates of both games, the searches built on them, the
// search by exact title, the monitor under a point and the window list's entries. Stateless:
// every search enumerates afresh through the screen-capture facility.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_text.h"
#include "lib/scan/scanner_state.h"
#include "platform/window_capture.h"

namespace toravel {

struct WindowEntry {
  std::string title;  // as read, not trimmed
  std::string app;    // "" when unreadable
  std::int64_t w = 0;
  std::int64_t h = 0;
  bool operator==(const WindowEntry&) const = default;
};
nlohmann::ordered_json window_entry_json(const WindowEntry& e);

// Drops Unicode white space and the signs ©, ®, ™; lower-cases A-Z; keeps everything else.
std::string normalise_window_name(std::string_view text);
bool is_tekken_window(std::string_view title, std::string_view app);
bool is_sf6_window(std::string_view title, std::string_view app);

// First window of the list (enumeration order) that matches and is not minimised; a match whose
// minimised state cannot be read is skipped too.
std::optional<WindowHandle> match_tekken_window(WindowCapture& cap,
                                                const std::vector<WindowHandle>& windows);
std::optional<WindowHandle> match_sf6_window(WindowCapture& cap,
                                             const std::vector<WindowHandle>& windows);
// Byte-exact title match, with the same minimised rule.
std::optional<WindowHandle> find_window_by_title(WindowCapture& cap,
                                                 const std::vector<WindowHandle>& windows,
                                                 std::string_view title);

// Enumerate, then match; a failed enumeration is "not found".
std::optional<WindowHandle> find_tekken_window(WindowCapture& cap);
std::optional<WindowHandle> find_sf6_window(WindowCapture& cap);
std::optional<WindowHandle> locate_window_by_title(WindowCapture& cap, std::string_view title);

enum class CaptureTargetKind { ChosenWindow, TekkenWindow };
struct CaptureTarget {
  CaptureTargetKind kind = CaptureTargetKind::TekkenWindow;
  WindowHandle window = 0;
};
// The chosen window while an override title is set (no TEKKEN 8 search then), else TEKKEN 8.
std::optional<CaptureTarget> resolve_scan_target(WindowCapture& cap, ScannerState& state);

std::optional<MonitorHandle> find_monitor_at(WindowCapture& cap,
                                             const std::vector<MonitorHandle>& monitors,
                                             std::int64_t x, std::int64_t y);

std::optional<WindowEntry> describe_window(WindowCapture& cap, WindowHandle w);

}  // namespace toravel
