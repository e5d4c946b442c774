#pragma once
// The scanners' bounded diagnostic files: the scan trace (JSON Lines, cut back past 2 MiB), the
// debug file of the last name readings, the round-mark trace with optional frame pictures, and
// the miss report. Every write is best effort: a failure is ignored and never affects scanning.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/rgba_frame.h"
#include "lib/scan/scanner_state.h"

namespace toravel {

inline constexpr const char* kScanTraceFile = "toravel-scan-trace.jsonl";
inline constexpr const char* kScanDebugFile = "toravel-scan-debug.json";
inline constexpr std::uint64_t kTraceFileLimit = 2'097'152;
inline constexpr std::size_t kDebugRingSize = 20;
inline constexpr std::size_t kTickRingSize = 120;
inline constexpr std::size_t kRoundMarkFramesKept = 120;
inline constexpr std::size_t kMissReportLimit = 16'000;

// Drops code points below 32, 127…159, double quotes and backslashes, keeps the first `n`
// remaining code points. Invalid UTF-8 bytes become U+FFFD so the result is always valid text.
std::string sanitize_trace_text(std::string_view text, std::size_t n);
// Keeps only "-", ASCII digits and ASCII letters.
std::string keep_trace_kind_chars(std::string_view text);
// One "W" per won game, "L" per lost one.
std::string marks_to_wl(const std::vector<bool>& games);
// A JSON string literal of the text (quotes included).
std::string json_quote(std::string_view text);

// Scan-trace lines (members in the order the readers expect).
std::string tick_dump_line(std::int64_t dumped_at, std::string_view label,
                           const std::deque<std::string>& ticks);
std::string front_trace_line(std::int64_t dumped_at, std::string_view kind, double ms, bool hidden);
std::string gate_trace_line(std::int64_t dumped_at, std::string_view flag, bool value,
                            std::string_view why);
std::string fallback_trace_line(std::int64_t dumped_at, std::string_view why,
                                std::string_view sanitized_detail);
std::string recovered_trace_line(std::int64_t dumped_at, std::int64_t blank_ms);

// Appends line + LF to <folder>/toravel-scan-trace.jsonl, deleting the file first when it is
// over 2 MiB. No folder: nothing.
void append_scan_trace(const std::optional<std::filesystem::path>& folder, std::string_view line);

// Where and when a scan trace line goes: the private runtime folder and the wall clock.
struct ScanTraceSink {
  std::optional<std::filesystem::path> folder;
  std::function<std::int64_t()> now_ms;  // Unix ms
  void append(std::string_view line) const { append_scan_trace(folder, line); }
  std::int64_t now() const { return now_ms ? now_ms() : 0; }
};

// The "gate" line of set_auto_scan (why cut to 160 characters, "-" when absent).
void trace_gate_change(const ScanTraceSink& sink, std::string_view flag, bool value,
                       const std::optional<std::string>& why);

// A ring of texts that drops its oldest beyond `cap`.
class TextRing {
 public:
  explicit TextRing(std::size_t cap) : cap_(cap) {}
  void push(std::string text) {
    items_.push_back(std::move(text));
    while (items_.size() > cap_) items_.pop_front();
  }
  const std::deque<std::string>& items() const { return items_; }

 private:
  std::size_t cap_;
  std::deque<std::string> items_;
};

// "[" + entries joined by ",\n" + "]", written whole to <folder>/toravel-scan-debug.json.
std::string debug_file_text(const std::deque<std::string>& entries);
void write_debug_file(const std::optional<std::filesystem::path>& folder,
                      const std::deque<std::string>& entries);
std::string debug_entry_text(std::int64_t now_unix_ms, std::string_view trace, bool online,
                             bool accept, bool fired);

// Per-cycle record of the TEKKEN 8 loop.
struct TickFields {
  std::int64_t t = 0;
  std::int64_t gap = 0, find = 0, cap = 0, mat = 0, mis = 0, tick = 0;
  bool det = false;
  bool autoscan = false;
};
enum class ScanFragmentKind { NotScanned, CaptureFailed, Read };
struct ScanFragment {
  ScanFragmentKind kind = ScanFragmentKind::NotScanned;
  std::string trace;
  bool online = false, accept = false, fired = false;
};
std::string tick_record_text(const TickFields& f, const ScanFragment& frag);

// Round-mark decisions: app-data/round-marks/trace.jsonl (renamed to trace.1.jsonl past 2 MiB)
// and, with the marker file round-marks-trace.on, one JPEG per decision in frames/ (newest 120).
std::string round_marks_trace_line(std::int64_t ts_ms, const std::optional<std::string>& key,
                                   bool adopted, std::uint32_t w, std::uint32_t h,
                                   std::string_view debug);
std::string round_marks_frame_name(std::int64_t ts_ms, bool adopted,
                                   const std::optional<std::string>& key);

class RoundMarksTracer {
 public:
  using JpegWriter = std::function<bool(const RgbaFrame&, const std::filesystem::path&)>;
  // `app_data` resolves the application-data folder on first use (once per tracer).
  RoundMarksTracer(std::function<std::optional<std::filesystem::path>()> app_data,
                   JpegWriter jpeg);
  void trace(const RgbaFrame& frame, const std::optional<std::string>& key,
             std::string_view debug, bool adopted, std::int64_t now_ms);
  bool frames_on();

 private:
  void set_up();
  std::function<std::optional<std::filesystem::path>()> app_data_;
  JpegWriter jpeg_;
  std::once_flag once_;
  std::optional<std::filesystem::path> dir_;  // round-marks folder; none: tracing off
  bool frames_ = false;
};

// Miss report: the best partial reading and, optionally, the alternate record of the side that
// was not read. Stored as the last miss report when built.
struct MissRecord {
  std::string description;  // strip description (JSON text)
  std::int64_t at_ms = 0;
  int side = 0;              // 0 left, 1 right: the side that was not read
  std::uint64_t ink = 0;     // that side's ink count
};
std::optional<std::string> build_miss_report(ScannerState& state, const MissRecord& best,
                                             const std::optional<MissRecord>& alternate,
                                             std::int64_t now_unix_ms);

}  // namespace toravel
