#pragma once
// The TEKKEN 8 scan loop: one cycle finds the game window (or the chosen window), reports
// presence, and while automatic scanning is on captures it, reads the round marks and the
// versus-screen name strip, fires new pairs, feeds name-read batches, keeps the diagnostics of
// near misses and writes its per-cycle records. Everything the cycle touches is injected.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "lib/scan/name_jobs.h"
#include "lib/scan/scan_capture.h"
#include "lib/scan/scan_events.h"
#include "lib/scan/scan_trace.h"
#include "lib/scan/scanner_state.h"
#include "platform/clock.h"
#include "platform/window_capture.h"
#include "round_marks/round_marks.h"
#include "tmpl_match/strip_reader.h"

namespace toravel {

inline constexpr std::int64_t kActivePauseMs = 500;
inline constexpr std::int64_t kTekkenIdlePauseMs = 3000;
inline constexpr std::uint32_t kDeadCaptureLimit = 120;
inline constexpr std::uint32_t kFallbackReportCount = 10;
inline constexpr std::int64_t kMissReportThrottleS = 600;
inline constexpr std::int64_t kGapDumpMs = 1200;

// Recognition as the loop uses it (the real functions, or scripted ones in tests).
struct TekkenReaders {
  std::function<std::optional<RoundMarksRead>(const RgbaFrame&)> round_marks;
  std::function<FighterNamesRead(const RgbaFrame&)> fighter_names;
  std::function<std::optional<std::string>(const RgbaFrame&, std::string_view mode, bool primary)>
      describe;
  // The rows round_marks and fighter_names read in a frame of w × h; unset: they need it whole.
  ReadRows rows;
};
TekkenReaders process_tekken_readers();

struct TekkenScanEnv {
  WindowCapture& capture;
  ScannerState& state;
  Clock& clock;
  ScanEventSink& sink;
  NameReadDispatcher& names;
  TekkenReaders readers;
  ScanTraceSink trace;  // the private runtime folder: scan trace and debug file
  RoundMarksTracer& round_marks;
  std::function<void(bool present)> playtime_tick;
  std::function<void()> auto_switch;  // asks the shell to show TEKKEN 8
  bool force_fallback = false;
  // Capture only the rows the readers use where that gives the same answers (off: every cycle
  // captures the whole frame, the reference the partial path is checked against).
  bool partial_capture = true;
};

struct MissEpisode {
  bool open = false;
  bool after_hit = false;
  std::optional<MissRecord> best;
  float best_score = -1.0f;
  std::array<std::optional<MissRecord>, 2> alternate;  // by missing side
  std::array<std::uint64_t, 2> stored_ink{0, 0};
  std::optional<int> last_side;
};

struct TekkenScanState {
  std::optional<std::int64_t> previous_start;  // monotonic ms
  std::optional<bool> previous_active;         // none: unknown
  std::uint32_t dead = 0;
  bool dead_reported = false;
  std::uint32_t fallback = 0;
  bool fallback_reported = false;
  std::optional<std::string> pending_marks;
  std::uint32_t same_marks = 0;
  std::optional<std::string> sent_marks;
  std::optional<std::pair<std::string, std::string>> last_pair;
  float last_pair_score = -1.0f;
  std::uint32_t no_pair = 0;
  NameBatch batch;
  MissEpisode miss;
  std::optional<std::int64_t> miss_sent;  // monotonic ms
  TextRing debug{kDebugRingSize};
  TextRing ticks{kTickRingSize};
  RgbaFrame reuse;  // the last frame's buffer, lent to the next capture
};

// "{W/L letters}|{ranked}|{capped}".
std::string round_marks_key(const RoundMarksRead& r);

// One cycle; returns the pause before the next one (0.5 s active, 3 s idle).
std::int64_t tekken_scan_cycle(TekkenScanEnv& env, TekkenScanState& s);

}  // namespace toravel
