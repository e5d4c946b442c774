#pragma once
// The process-wide scan switches and last results, shared by the two scan threads, the
// name-read thread, the manual scan and the commands. Flags are atomics; every text slot has
// its own lock, held only to copy a value in or out.
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "common/json_text.h"

namespace toravel {

template <class T>
class LockedSlot {
 public:
  T get() const {
    std::lock_guard<std::mutex> lock(mu_);
    return value_;
  }
  void set(T v) {
    std::lock_guard<std::mutex> lock(mu_);
    value_ = std::move(v);
  }
  // Runs f(value&) under the lock and returns its result. Keep f small: no calls out.
  template <class F>
  auto with(F&& f) {
    std::lock_guard<std::mutex> lock(mu_);
    return f(value_);
  }

 private:
  mutable std::mutex mu_;
  T value_{};
};

struct MonitorSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct ScannerState {
  std::atomic<bool> auto_scan_tekken{false};
  std::atomic<bool> auto_scan_sf6{false};
  std::atomic<bool> online_only{true};
  std::atomic<bool> present_tekken{false};
  std::atomic<bool> present_sf6{false};
  std::atomic<bool> name_read_busy{false};

  LockedSlot<std::optional<std::string>> scan_window_title;
  LockedSlot<std::optional<std::string>> last_fired_report;
  LockedSlot<std::optional<std::string>> last_miss_report;
  std::array<LockedSlot<std::optional<Json>>, 2> last_player_names;  // by game index

  // Capture slots. The only nested order: last_fallback_key, then fallback_episode_start.
  LockedSlot<std::optional<std::string>> last_capture_note;
  LockedSlot<std::optional<std::string>> last_fallback_key;
  LockedSlot<std::optional<std::int64_t>> fallback_episode_start;
  LockedSlot<MonitorSize> last_fallback_monitor_size;
};

// The one record of the process (never destroyed, so detached threads may use it to the end).
ScannerState& scanner_state();

// {"src": word, "ts": Unix seconds, "data": description} stored as the last miss report;
// with no description nothing happens.
std::optional<std::string> store_manual_report(ScannerState& state, const std::string& src,
                                               const std::optional<std::string>& description,
                                               std::int64_t now_unix_ms);

// {"src":..,"ts":..,"data":..} with the description inserted as it is (it is JSON already).
std::string scan_report_text(const std::string& src, std::int64_t now_unix_ms,
                             const std::string& description);

// Whole Unix seconds of a millisecond time (0 before 1970).
inline std::int64_t unix_seconds(std::int64_t unix_ms) { return unix_ms <= 0 ? 0 : unix_ms / 1000; }

}  // namespace toravel
