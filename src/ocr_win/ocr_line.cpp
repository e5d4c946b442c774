#include "ocr_win/ocr_line.h"

#include <charconv>
#include <cstdlib>
#include <string>

namespace toravel {
namespace {

// The single-precision value as JSON gets it: its shortest decimal form (0.06, not
// 0.05999999865889549), carried into the double the JSON writer prints.
double f32_json_number(float v) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  if (ec != std::errc()) return static_cast<double>(v);
  *end = '\0';
  return std::strtod(buf, nullptr);
}

}  // namespace

Json ocr_line_to_json(const OcrLine& line) {
  Json o = Json::object();
  o["confidence"] = f32_json_number(line.confidence);
  o["h"] = f32_json_number(line.h);
  o["text"] = line.text;
  o["w"] = f32_json_number(line.w);
  o["x"] = f32_json_number(line.x);
  o["y"] = f32_json_number(line.y);
  return o;
}

std::string ocr_lines_to_json_text(const std::vector<OcrLine>& lines) {
  std::string out = "[";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out += ',';
    out += to_compact_json(ocr_line_to_json(lines[i]));
  }
  out += ']';
  return out;
}

}  // namespace toravel
