#pragma once
// The scan events: where each goes and its exact payload. Senders hand the payload to an event
// sink as JSON text; the application's sink queues it to the pages and never blocks.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/json_text.h"
#include "common/result.h"

namespace toravel {

class App;
struct PlayerNames;
struct FighterHit;
struct Sf6FighterHit;

inline constexpr int kGameTekken = 0;
inline constexpr int kGameSf6 = 1;

// "sf6" for Street Fighter 6, "main" for TEKKEN 8.
const char* game_window_label(int game);

class ScanEventSink {
 public:
  virtual ~ScanEventSink() = default;
  // `payload_json` is the payload as the page receives it, as JSON text. An error for a name
  // the shell refuses or a label without a window; senders ignore it unless they say otherwise.
  virtual Status emit(const std::string& label, const std::string& name,
                      const std::string& payload_json) = 0;
};

// The application's event channel (App::emit).
class AppEventSink final : public ScanEventSink {
 public:
  explicit AppEventSink(App& app) : app_(app) {}
  Status emit(const std::string& label, const std::string& name,
              const std::string& payload_json) override;

 private:
  App& app_;
};

// The game-window form: "sf6" for Street Fighter 6, "main" for TEKKEN 8.
Status emit_to_game_window(ScanEventSink& sink, int game, const std::string& name,
                           const std::string& payload_json);

// Payloads, as JSON text.
std::string bool_payload(bool v);
std::string text_payload(const std::string& text);  // a JSON string
inline std::string none_payload() { return "null"; }
std::string float_payload(float v);                  // shortest single-precision form

// "[[left line, right line]]" (the ocr-result text of a fired pair).
std::string template_pair_text(const Json& left_line, const Json& right_line);
// {"low": either threshold below 160, "twin": the twin names, left first}.
std::string tekken_fired_payload(const FighterHit& left, const FighterHit& right);
std::string sf6_fired_payload();
std::string capture_dead_text(std::int64_t now_unix_ms, const std::string& why,
                              const std::string& mode, const std::string& sanitized_detail);
std::string capture_fallback_text(std::int64_t now_unix_ms, const std::string& why,
                                  const std::string& sanitized_detail, std::uint32_t mon_w,
                                  std::uint32_t mon_h);
// {"games":"WLW","ranked":..,"capped":..}, or {"games":null} without marks.
std::string round_marks_text(const std::optional<std::string>& games, bool ranked, bool capped);

// The template line of a Street Fighter 6 hit (side 0 left, 1 right).
Json sf6_hit_to_ocr_line(const Sf6FighterHit& hit, unsigned side);

}  // namespace toravel
