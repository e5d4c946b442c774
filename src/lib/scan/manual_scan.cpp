/*
 * Carries out one scan on request and reports it to the page. run_manual_scan announces the start,
 * adds a line to the scan log and runs the reader of the chosen game. A reader sends its own
 * ocr-result and returns nothing, or returns an error text, which run_manual_scan sends as
 * ocr-error. The SF6 reader depends on the templates alone; the TEKKEN reader adds OCR when a side
 * is missing.
 */
#include "lib/scan/manual_scan.h"

#include <sstream>
#include <vector>

#include "common/atomic_file.h"
#include "lib/scan/scan_capture.h"
#include "lib/scan/scan_discovery.h"
#include "image_codec/image_codec.h"

namespace toravel {
namespace fs = std::filesystem;

// getline drops the line ends, so the final newline of the old text does not become an empty
// entry. With 100 old lines the new one makes 101, from is 1, and the oldest line is dropped.
std::string next_manual_scan_log(const std::optional<std::string>& old_text, std::int64_t unix_ms) {
  std::vector<std::string> lines;
  if (old_text) {
    std::istringstream in(*old_text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  }
  lines.push_back(std::to_string(unix_seconds(unix_ms)));
  const std::size_t from = lines.size() > kManualLogLines ? lines.size() - kManualLogLines : 0;
  std::string out;
  for (std::size_t i = from; i < lines.size(); ++i) out += lines[i] + "\n";
  return out;
}

// Returns its error text without sending it; run_manual_scan does that. Called on its own, a
// failure would not reach the page.
std::optional<std::string> run_sf6_manual_scan(ManualScanEnv& env) {
  auto window = find_sf6_window(env.capture);
  if (!window) return kNoSf6WindowText;
  Result<RgbaFrame> shot = env.capture.capture_window(*window);
  if (!shot.ok()) return shot.error();
  if (is_black_frame(shot.value())) return kSf6BlackText;
  const RgbaFrame frame = trim_black_bars(std::move(shot.value()));
  auto pair = env.sf6_pair(frame);
  if (!pair) return kSf6NoPairText;
  std::string lines;
  try {
    lines = template_pair_text(sf6_hit_to_ocr_line(pair->first, 0), sf6_hit_to_ocr_line(pair->second, 1));
  } catch (const std::exception& e) {
    return std::string(e.what());
  }
  Status sent = env.sink.emit("sf6", "ocr-result", text_payload(lines));
  if (!sent.ok()) return sent.error();
  return std::nullopt;
}

namespace {

std::optional<std::string> run_tekken_manual_scan(ManualScanEnv& env) {
  auto target = resolve_scan_target(env.capture, env.state);
  // A title chosen in the settings gets its own text, since the remedy there is to choose again,
  // not to start the game.
  if (!target) return env.state.scan_window_title.get() ? kNoChosenWindowText : kNoTekkenText;
  CaptureEnv cenv{env.capture, env.state, env.trace, env.force_fallback};
  Result<CapturedFrame> shot = capture_scan_target(cenv, *target);
  if (!shot.ok()) return kCaptureFailedPrefix + shot.error();
  const RgbaFrame& frame = shot->frame;
  const FighterNamesRead read = env.fighter_names(frame);

  // The one region: the picture (when the templates missed a side) plus the template read.
  std::optional<fs::path> picture;
  // When both sides were read, no picture is saved and OCR is not run. The trace folder is
  // therefore required only in this branch.
  if (!(read.left && read.right)) {
    if (auto d = env.describe(frame, shot->mode, false))
      store_manual_report(env.state, "manual", d, env.clock.unix_ms());
    if (!env.trace.folder) return std::string(kCaptureFailedPrefix) + "一時フォルダがありません";
    auto png = encode_png_rgba(frame);
    if (!png.ok()) return kCaptureFailedPrefix + png.error();
    const fs::path file = *env.trace.folder / kManualPicture;
    Status w = write_file_atomic(file, png.value(), 0600);
    if (!w.ok()) return kCaptureFailedPrefix + w.error();
    picture = file;
  }

  // ocr_region_task: OCR lines of the picture, then the template lines of the sides read.
  Json lines = Json::array();
  if (picture) {
    auto bytes = read_file(*picture);
    // OCR is a best effort: a failed read, an error, an exception or text that is not an array
    // leaves lines empty, and a side read by the templates still counts.
    if (bytes.ok() && env.ocr_image) {
      try {
        auto text = env.ocr_image(bytes.value());
        if (text.ok()) {
          Json parsed = Json::parse(text.value(), nullptr, false);
          if (parsed.is_array()) lines = std::move(parsed);
        }
      } catch (const std::exception&) {
      }
    }
  }
  // Template lines follow the OCR lines; the second argument is the side, 0 for left and 1 for
  // right.
  if (read.left) lines.push_back(fighter_hit_to_ocr_line(*read.left, 0));
  if (read.right) lines.push_back(fighter_hit_to_ocr_line(*read.right, 1));
  const std::string region_text = to_compact_json(lines);
  if (picture) {
    const std::string debug = "{\"tmpl\":" + json_quote(read.trace) + ",\"ocrSkipped\":false,\"lines\":" + region_text + "}";
    (void)write_file_atomic(*env.trace.folder / "toravel-ocr-debug-0.json", debug, 0600);
  }
  // Tested after the debug file is written, so a scan that read nothing still leaves its trace.
  if (lines.empty()) return kNothingReadText;
  // The page gets a list of regions, each a list of lines. There is one region here, hence the
  // extra brackets: [[line, line]].
  Status sent = env.sink.emit("main", "ocr-result", text_payload("[" + region_text + "]"));
  if (!sent.ok()) return sent.error();
  return std::nullopt;
}

}  // namespace

// scan-start goes out before anything that can fail. The log line is written before the scan, so
// it counts attempts, not successes.
std::optional<std::string> run_manual_scan(ManualScanEnv& env, bool sf6) {
  const int game = sf6 ? kGameSf6 : kGameTekken;
  (void)emit_to_game_window(env.sink, game, "scan-start", none_payload());
  if (env.trace.folder) {
    const fs::path log = *env.trace.folder / kManualScanLog;
    std::optional<std::string> old;
    // If the old log cannot be read, the new one starts with just this scan.
    if (auto r = read_file(log, 1u << 20); r.ok()) old = std::move(r.value());
    (void)write_file_atomic(log, next_manual_scan_log(old, env.clock.unix_ms()), 0600);
  }
  std::optional<std::string> error;
  try {
    error = sf6 ? run_sf6_manual_scan(env) : run_tekken_manual_scan(env);
  } catch (const std::exception& e) {
    // An exception becomes an ordinary error text, so a page that saw scan-start also gets an
    // ocr-error.
    error = std::string(e.what());
  }
  if (error) (void)env.sink.emit(sf6 ? "sf6" : "main", "ocr-error", text_payload(*error));
  return error;
}

}  // namespace toravel
