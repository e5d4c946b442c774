/*
 * Answers the page's window picker: a list of the open windows and a preview of the chosen one.
 * Both work from a fresh enumeration, and the preview finds its window again by exact title, so
 * one that was closed, renamed or minimised meanwhile gives an error. Failures are returned as
 * error text.
 */
#include "lib/scan/scan_target.h"

#include <span>

#include "lib/scan/scan_capture.h"
#include "lib/scan/scan_discovery.h"
#include "image_codec/image_codec.h"
#include "ocr_win/image_ops.h"
#include "tmpl_match/strip_diag.h"

namespace toravel {

Result<std::string> list_windows_reply(WindowCapture& cap) {
  auto list = cap.list_windows();
  if (!list.ok()) return err(list.error());
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  // Windows that cannot be described are skipped without failing the list.
  for (WindowHandle w : list.value())
    if (auto e = describe_window(cap, w)) out.push_back(window_entry_json(*e));
  // Titles may hold invalid UTF-8; the replace handler substitutes it where dump would otherwise
  // throw.
  return out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

PreviewSize preview_size(std::uint32_t width, std::uint32_t height) {
  const std::uint32_t w = width == 0 ? 1 : width;
  PreviewSize s;
  s.width = std::min(w, kPreviewMaxWidth);
  // Multiplied in 64 bits to avoid overflow, then rounded down: at twice the maximum width, a
  // height of 1080 becomes 540. Neither side ends up 0.
  const std::uint64_t h = std::uint64_t{s.width} * height / w;
  s.height = h == 0 ? 1 : static_cast<std::uint32_t>(std::min<std::uint64_t>(h, UINT32_MAX));
  return s;
}

Result<Json> capture_preview_task(WindowCapture& cap, const std::string& title,
                                  const std::function<FighterNamesRead(const RgbaFrame&)>& read) {
  auto window = locate_window_by_title(cap, title);
  if (!window) return err(kPreviewNotFound);
  Result<RgbaFrame> shot = cap.capture_window(*window);
  if (!shot.ok()) return err(shot.error());
  const RgbaFrame frame = trim_black_bars(std::move(shot.value()));
  // Names are read before scaling, at full resolution; w and h below also give this trimmed size,
  // not the picture's.
  const FighterNamesRead names = read(frame);
  const PreviewSize size = preview_size(frame.width, frame.height);
  RgbaFrame scaled = resize_rgba(frame, size.width, size.height, ResizeFilter::Triangle);
  auto png = encode_png_rgba(scaled);
  if (!png.ok()) return err(png.error());
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(png.value().data());
  Json out = Json::object();
  out["w"] = frame.width;
  out["h"] = frame.height;
  out["png"] = "data:image/png;base64," + base64_encode(std::span<const std::uint8_t>(bytes, png.value().size()));
  out["left"] = names.left ? Json(names.left->name) : Json(nullptr);
  out["right"] = names.right ? Json(names.right->name) : Json(nullptr);
  out["online"] = names.online;
  return out;
}

}  // namespace toravel
