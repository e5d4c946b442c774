#pragma once
// OcrLine: one recognised line as the pages receive it. Engine lines and template-matched
// names share this shape; the pages tell the sides apart by the box centre.
#include <string>
#include <vector>

#include "common/json_text.h"

namespace toravel {

struct OcrLine {
  std::string text;
  // Box as fractions of the recognised image, single precision.
  float x = 0, y = 0, w = 0, h = 0;
  float confidence = 1.0f;  // engine lines always 1.0
};

// Key-ordered object: confidence, h, text, w, x, y; numbers are the single-precision values.
Json ocr_line_to_json(const OcrLine& line);

// "[" + compact objects joined by "," + "]".
std::string ocr_lines_to_json_text(const std::vector<OcrLine>& lines);

}  // namespace toravel
