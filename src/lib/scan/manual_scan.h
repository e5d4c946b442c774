#pragma once
// The manual scan (command capture_now and the Ctrl+Shift+K hot key): one capture, a template
// read and, for TEKKEN 8, the OS OCR on the picture when the templates cannot read both sides.
// Progress and result go to the pages as scan-start, then ocr-result or ocr-error.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/result.h"
#include "lib/scan/scan_events.h"
#include "lib/scan/scan_trace.h"
#include "lib/scan/scanner_state.h"
#include "platform/clock.h"
#include "platform/window_capture.h"
#include "tmpl_match/sf6/sf6_names.h"
#include "tmpl_match/strip_reader.h"

namespace toravel {

inline constexpr const char* kManualScanLog = "toravel-manual-scan.log";
inline constexpr const char* kManualPicture = "toravel-capture-0.png";
inline constexpr std::size_t kManualLogLines = 100;

inline constexpr const char* kNoSf6WindowText = "Street Fighter 6 のウィンドウが見つかりません";
inline constexpr const char* kSf6BlackText = "Street Fighter 6 の画面を撮れませんでした（真っ黒）";
inline constexpr const char* kSf6NoPairText = "読み取れませんでした（VS画面のキャラ名が見つかりません）";
inline constexpr const char* kNoTekkenText = "TEKKEN 8 が起動していません（ゲームを起動してからお試しください）";
inline constexpr const char* kNoChosenWindowText =
    "スキャン対象のウィンドウが見つかりません（設定の「マッチスキャン」で選び直してください）";
inline constexpr const char* kCaptureFailedPrefix = "画面キャプチャ失敗（画面収録の権限を確認してください）: ";
inline constexpr const char* kNothingReadText = "読み取れませんでした（テンプレ照合・OCRとも該当なし）";

struct ManualScanEnv {
  WindowCapture& capture;
  ScannerState& state;
  ScanEventSink& sink;
  Clock& clock;
  ScanTraceSink trace;                  // the private runtime folder (also the picture folder)
  bool force_fallback = false;
  std::function<FighterNamesRead(const RgbaFrame&)> fighter_names;
  std::function<std::optional<std::string>(const RgbaFrame&, std::string_view, bool)> describe;
  std::function<std::optional<std::pair<Sf6FighterHit, Sf6FighterHit>>(const RgbaFrame&)> sf6_pair;
  // OCR of an encoded picture: a JSON array text of OcrLine records.
  std::function<Result<std::string>(std::string_view bytes)> ocr_image;
};

// The manual-scan log text after one more scan at `unix_ms` (last 100 lines kept).
std::string next_manual_scan_log(const std::optional<std::string>& old_text, std::int64_t unix_ms);

// Runs one scan; nothing on success, else the error text (already sent as ocr-error).
std::optional<std::string> run_manual_scan(ManualScanEnv& env, bool sf6);
std::optional<std::string> run_sf6_manual_scan(ManualScanEnv& env);

}  // namespace toravel
