/*
 * Chooses the window label for a game's events and builds their payloads as JSON text. The
 * builders keep no state: they take values already read or measured and return a string for a sink
 * to send. AppEventSink hands label, name and text on to App::emit, while emit_to_game_window
 * works on whatever sink it is given. Free text passes through json_quote on its way into a
 * template, so callers hand it over unquoted.
 */
#include "lib/scan/scan_events.h"

#include <cmath>

#include <fmt/format.h>

#include "lib/app.h"
#include "lib/scan/scan_trace.h"
#include "lib/scan/scanner_state.h"
#include "ocr_win/ocr_line.h"
#include "tmpl_match/sf6/sf6_names.h"
#include "tmpl_match/strip_reader.h"

namespace toravel {

// Any value other than kGameSf6 falls to "main".
const char* game_window_label(int game) { return game == kGameSf6 ? "sf6" : "main"; }

Status AppEventSink::emit(const std::string& label, const std::string& name,
                          const std::string& payload_json) {
  return app_.emit(label, name, payload_json);
}

Status emit_to_game_window(ScanEventSink& sink, int game, const std::string& name,
                           const std::string& payload_json) {
  return sink.emit(game_window_label(game), name, payload_json);
}

std::string bool_payload(bool v) { return v ? "true" : "false"; }

std::string text_payload(const std::string& text) { return json_quote(text); }

std::string float_payload(float v) {
  // JSON has no form for NaN or infinity, so they become null.
  if (!std::isfinite(v)) return "null";
  return fmt::format("{}", v);
}

std::string template_pair_text(const Json& left_line, const Json& right_line) {
  return to_compact_json(Json::array({Json::array({left_line, right_line})}));
}

std::string tekken_fired_payload(const FighterHit& left, const FighterHit& right) {
  Json twin = Json::array();
  if (left.twin) twin.push_back(*left.twin);
  if (right.twin) twin.push_back(*right.twin);
  // The comparison is strict: thresholds 160 and 200 give false, 159.5 and 200 give true.
  const bool low = left.threshold < 160.0f || right.threshold < 160.0f;
  // Doubled braces are fmt's escape for literal ones; single pairs take the arguments.
  return fmt::format(R"({{"low":{},"twin":{}}})", low ? "true" : "false", to_compact_json(twin));
}

std::string sf6_fired_payload() { return R"({"low":false,"twin":[]})"; }

std::string capture_dead_text(std::int64_t now_unix_ms, const std::string& why,
                              const std::string& mode, const std::string& sanitized_detail) {
  return fmt::format(R"({{"src":"dead","ts":{},"why":{},"mode":{},"detail":{}}})",
                     unix_seconds(now_unix_ms), json_quote(why), json_quote(mode),
                     json_quote(sanitized_detail));
}

std::string capture_fallback_text(std::int64_t now_unix_ms, const std::string& why,
                                  const std::string& sanitized_detail, std::uint32_t mon_w,
                                  std::uint32_t mon_h) {
  // The size goes in without json_quote because digits and an x need no escaping: 1920 and 1080
  // give "1920x1080".
  return fmt::format(R"({{"src":"fallback","ts":{},"why":{},"detail":{},"mon":"{}x{}"}})",
                     unix_seconds(now_unix_ms), json_quote(why), json_quote(sanitized_detail),
                     mon_w, mon_h);
}

std::string round_marks_text(const std::optional<std::string>& games, bool ranked, bool capped) {
  // Without marks, ranked and capped are left out altogether.
  if (!games) return R"({"games":null})";
  return fmt::format(R"({{"games":{},"ranked":{},"capped":{}}})", json_quote(*games),
                     ranked ? "true" : "false", capped ? "true" : "false");
}

Json sf6_hit_to_ocr_line(const Sf6FighterHit& hit, unsigned side) {
  OcrLine line;
  line.text = hit.display;
  // The box is fixed by side rather than measured from the hit; a side other than 0 lands on the
  // right.
  line.x = side == 0 ? 0.06f : 0.8f;
  line.y = 0.75f;
  line.w = 0.12f;
  line.h = 0.05f;
  line.confidence = hit.score;
  return ocr_line_to_json(line);
}

}  // namespace toravel
