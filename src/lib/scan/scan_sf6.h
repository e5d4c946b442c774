#pragma once
// The Street Fighter 6 scan loop: presence, playtime ticks, and while automatic scanning is on
// the versus pair (fired once per new pair), then the "YOU" side marker (240 s) and the result
// heading (600 s, renewed at each result). Everything the cycle touches is injected.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/scan/name_jobs.h"
#include "lib/scan/scan_events.h"
#include "lib/scan/scanner_state.h"
#include "platform/clock.h"
#include "platform/window_capture.h"
#include "tmpl_match/sf6/sf6_markers.h"
#include "tmpl_match/sf6/sf6_names.h"

namespace toravel {

inline constexpr std::int64_t kSf6AbsentPauseMs = 2000;
inline constexpr std::int64_t kSf6PresentPauseMs = 500;
inline constexpr std::uint32_t kSf6NotBothLimit = 6;
inline constexpr std::int64_t kSf6YouWindowMs = 240'000;
inline constexpr std::int64_t kSf6ResultWindowMs = 600'000;
inline constexpr std::uint32_t kSf6ResultMissLimit = 4;

struct Sf6YouScores {
  float right = 0.0f;  // the template's own box
  float left = 0.0f;
  float pass = 0.0f;
};

struct Sf6Readers {
  std::function<Sf6FighterNames(const RgbaFrame&)> read_both;
  // None when the "YOU" template could not be loaded.
  std::function<std::optional<Sf6YouScores>(const RgbaFrame&)> you;
  std::function<Sf6ResultDetect(const RgbaFrame&)> result;
  // The rows read_both reads in a frame of w × h, with those of you and result where they are
  // asked for; unset: the readers need the frame whole.
  std::function<std::vector<RowSpan>(std::uint32_t w, std::uint32_t h, bool you, bool result)> rows;
};
Sf6Readers process_sf6_readers();

struct Sf6ScanEnv {
  WindowCapture& capture;
  ScannerState& state;
  Clock& clock;
  ScanEventSink& sink;
  NameReadDispatcher& names;
  Sf6Readers readers;
  std::function<void(bool present)> playtime_tick;
  std::function<void()> auto_switch;  // asks the shell to show Street Fighter 6
  // Capture only the rows the readers use where that gives the same answers (off: every cycle
  // captures the whole frame, the reference the partial path is checked against).
  bool partial_capture = true;
};

struct Sf6ScanState {
  NameBatch batch;
  std::optional<std::pair<std::string, std::string>> last_pair;
  std::optional<std::int64_t> you_deadline;     // monotonic ms
  std::optional<std::int64_t> result_deadline;  // monotonic ms
  std::uint32_t not_both = 0;
  bool result_seen = false;
  std::uint32_t result_misses = 0;
  RgbaFrame reuse;  // the last frame's buffer, lent to the next capture
};

// One cycle; returns the pause before the next one.
std::int64_t sf6_scan_cycle(Sf6ScanEnv& env, Sf6ScanState& s);

}  // namespace toravel
