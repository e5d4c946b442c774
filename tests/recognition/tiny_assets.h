#pragma once
// Hand-made recognition documents for exact-score tests: a few glyphs of simple bars and blocks.
#include <string>
#include <vector>

#include "common/json_text.h"

namespace toravel::testkit {

// Hex text of a glyph given as rows of '#' and '.'.
inline std::string hex_of(const std::vector<std::string>& rows) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (const std::string& r : rows) {
    const std::size_t bytes = (r.size() + 7) / 8;
    for (std::size_t b = 0; b < bytes; ++b) {
      unsigned v = 0;
      for (std::size_t k = 0; k < 8; ++k)
        if (b * 8 + k < r.size() && r[b * 8 + k] == '#') v |= 0x80u >> k;
      out += d[v >> 4];
      out += d[v & 15];
    }
  }
  return out;
}

// A glyph w wide and h high whose ink is the column range [a, b) over all rows.
inline std::vector<std::string> bar_glyph(int w, int h, int a, int b) {
  std::string row(static_cast<std::size_t>(w), '.');
  for (int x = a; x < b; ++x) row[static_cast<std::size_t>(x)] = '#';
  return std::vector<std::string>(static_cast<std::size_t>(h), row);
}

inline Json t8_template(const std::string& display, const std::vector<std::string>& rows) {
  return Json{{"display", display}, {"roster", display}, {"w", rows.empty() ? 0 : rows[0].size()},
              {"glyphHex", hex_of(rows)}};
}

// A TEKKEN 8 document with the stored strip and the given templates.
inline Json t8_doc(const Json& templates, const Json& suffix_pairs = Json::object()) {
  return Json{{"version", 1},
              {"strip", {{"w", 480}, {"h", 40}, {"xStart", 49}, {"rEnd", 434}, {"yTop", 0.73},
                         {"yBottom", 0.815}}},
              {"suffixPairs", suffix_pairs},
              {"templates", templates}};
}

}  // namespace toravel::testkit
