/*
 * Builds the process's one ScannerState on first call, and wraps a reading's description in a
 * small JSON envelope that becomes the last miss report.
 */
#include "lib/scan/scanner_state.h"

#include <fmt/format.h>

namespace toravel {

ScannerState& scanner_state() {
  static ScannerState* state = new ScannerState();
  return *state;
}

std::string scan_report_text(const std::string& src, std::int64_t now_unix_ms,
                             const std::string& description) {
  // Doubled braces are fmt escapes for literal ones. Only src is quoted through Json, so a
  // description that is not JSON breaks the whole text.
  return fmt::format(R"({{"src":{},"ts":{},"data":{}}})", Json(src).dump(), unix_seconds(now_unix_ms),
                     description);
}

std::optional<std::string> store_manual_report(ScannerState& state, const std::string& src,
                                               const std::optional<std::string>& description,
                                               std::int64_t now_unix_ms) {
  if (!description) return std::nullopt;
  std::string text = scan_report_text(src, now_unix_ms, *description);
  state.last_miss_report.set(text);
  return text;
}

}  // namespace toravel
