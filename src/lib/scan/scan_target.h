#pragma once
// Scan target commands: the window list, and the one-shot preview of a chosen window (what the
// scanner would see, and whether it can read the fighters' names).
#include <functional>
#include <string>

#include "common/json_text.h"
#include "common/result.h"
#include "common/rgba_frame.h"
#include "platform/window_capture.h"
#include "tmpl_match/strip_reader.h"

namespace toravel {

inline constexpr const char* kPreviewNotFound = "window not found";
inline constexpr std::uint32_t kPreviewMaxWidth = 640;

// [WindowEntry...] as JSON text, in enumeration order and each entry's keys in the order
// title, app, w, h; the facility's text when enumeration fails.
Result<std::string> list_windows_reply(WindowCapture& cap);

struct PreviewSize {
  std::uint32_t width = 1, height = 1;
};
// At most 640 wide, never enlarged; at least 1 × 1.
PreviewSize preview_size(std::uint32_t width, std::uint32_t height);

// ScanPreview {w, h, png, left, right, online}.
Result<Json> capture_preview_task(WindowCapture& cap, const std::string& title,
                                  const std::function<FighterNamesRead(const RgbaFrame&)>& read);

}  // namespace toravel
