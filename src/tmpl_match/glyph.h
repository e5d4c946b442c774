#pragma once
// Glyph masks of both games' name templates: the hex encoding and the halo ring.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tmpl_match/strict_json.h"

namespace toravel {

// Decodes a glyph mask (w × h bytes of 0/1) from its hex text: pairs of hex digits, or "+d" for a
// single digit; an odd last character is ignored. Nothing on a bad pair or a wrong byte count.
std::optional<std::vector<std::uint8_t>> glyph_from_hex(std::string_view text, std::uint64_t w,
                                                        std::uint64_t h);

// The encoding glyph_from_hex reads: each row's cells 8 to a byte, the first cell in the high
// bit, two lowercase hex digits a byte.
std::string glyph_to_hex(const std::vector<std::uint8_t>& mask, std::uint64_t w, std::uint64_t h);

// Background cells within Chebyshev distance 2 of an ink cell.
std::vector<std::uint8_t> halo_mask(const std::vector<std::uint8_t>& mask, std::uint64_t w,
                                    std::uint64_t h);

// One name template of either game's document: {display, roster, w, glyphHex}, its glyph w × h.
struct GlyphRecord {
  std::string display;
  std::string roster;
  std::uint64_t w = 0;
  std::vector<std::uint8_t> ink;
  std::vector<std::uint8_t> halo;
};
// Reads it through `f` (whose flag a missing or wrong field latches); nothing when a field or
// the glyph is bad.
std::optional<GlyphRecord> read_glyph_record(strict::Fields& f, const Json& rec, std::uint64_t h);

// Reads a document's "templates" array: one T per record, its display, roster, w, ink and halo
// from the record (glyph h rows high), then `finish(T&)` for what the game adds. False when any
// record is bad (through `f`, whose flag a missing or wrong field latches).
template <class T, class Finish>
bool read_glyph_templates(strict::Fields& f, const Json& templates, std::uint64_t h,
                          std::vector<T>& out, Finish finish) {
  for (const Json& t : templates) {
    auto rec = read_glyph_record(f, t, h);
    if (!rec) return false;
    T g;
    g.display = std::move(rec->display);
    g.roster = std::move(rec->roster);
    g.w = rec->w;
    g.ink = std::move(rec->ink);
    g.halo = std::move(rec->halo);
    finish(g);
    out.push_back(std::move(g));
  }
  return true;
}

// A w × h cell mask packed into rows of `words` = ceil(w / 64) words, column x at bit x % 64 of
// word x / 64.
void pack_glyph_rows(const std::vector<std::uint8_t>& cells, std::uint64_t w, std::uint64_t h,
                     std::uint32_t& words, std::vector<std::uint64_t>& rows);

}  // namespace toravel
