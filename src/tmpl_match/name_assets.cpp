/*
 * Turns the name document into templates ready for matching. The embedded bytes are inflated,
 * parsed as JSON and handed to build, which checks the strip first because each glyph's height
 * comes from it. Each template then gets its packed rows, counts, gate and placements as it is
 * read. Links between templates are indexes into the finished list, so they are resolved last.
 */
#include "tmpl_match/name_assets.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "tmpl_match/asset_document.h"
#include "tmpl_match/asset_limits.h"
#include "tmpl_match/build_once.h"
#include "tmpl_match/embedded_assets.h"
#include "tmpl_match/glyph.h"
#include "tmpl_match/strict_json.h"

namespace toravel {
namespace {

// The floor of 1 keeps a blank glyph from causing a division by zero when hits are divided by the
// count.
float count_at_least_one(const std::vector<std::uint8_t>& m) {
  std::uint64_t n = 0;
  for (auto v : m) n += v != 0;
  return n == 0 ? 1.0f : static_cast<float>(n);
}

// Only the words the glyph touches are stored: c0 = 60 with w = 10 covers columns 60 to 69, so
// firstWord is 0 and wordsPerRow is 2.
GlyphPlacement make_placement(const GlyphTemplate& g, std::uint64_t h, std::uint32_t c0) {
  GlyphPlacement p;
  p.c0 = c0;
  p.firstWord = c0 / 64;
  // A zero-width glyph covers no word at all.
  p.wordsPerRow = g.w == 0 ? 0
                           : static_cast<std::uint32_t>((c0 + g.w - 1) / 64) - p.firstWord + 1;
  p.inkBits.assign(h * p.wordsPerRow, 0);
  p.haloBits.assign(h * p.wordsPerRow, 0);
  for (std::uint64_t y = 0; y < h; ++y) {
    for (std::uint64_t x = 0; x < g.w; ++x) {
      const std::uint64_t col = c0 + x;
      const std::uint64_t word = y * p.wordsPerRow + col / 64 - p.firstWord;
      const std::uint64_t bit = std::uint64_t{1} << (col % 64);
      if (g.ink[y * g.w + x]) p.inkBits[word] |= bit;
      if (g.halo[y * g.w + x]) p.haloBits[word] |= bit;
    }
  }
  return p;
}

// Shifts -4..+4 around `anchor`, keeping those whose columns all lie inside the strip.
std::vector<GlyphPlacement> placements(const GlyphTemplate& g, const AssetStrip& s,
                                       std::int64_t anchor) {
  std::vector<GlyphPlacement> out;
  for (std::int64_t shift = -4; shift <= 4; ++shift) {
    const std::int64_t c0 = anchor + shift;
    if (c0 < 0) continue;
    // The cast is valid only after the negative check above. With a strip of 100, a glyph 20 wide
    // and an anchor of 80, shifts -4 to 0 survive, since column 81 would end at 101.
    if (static_cast<std::uint64_t>(c0) + g.w > s.w) continue;
    out.push_back(make_placement(g, s.h, static_cast<std::uint32_t>(c0)));
  }
  return out;
}

std::optional<NameAssets> build(const Json& doc) {
  bool ok = true;
  strict::Fields f(ok);
  NameAssets a;
  if (!doc.is_object()) return std::nullopt;
  const Json* strip = f.object(doc, "strip");
  const Json* pairs = f.object(doc, "suffixPairs");
  const Json* templates = f.array(doc, "templates");
  // The three pointers may be dereferenced only once this check has passed.
  if (!ok) return std::nullopt;
  a.strip = read_asset_strip(f, *strip);
  if (!ok || !strip_size_ok(a.strip.w, a.strip.h)) return std::nullopt;
  for (const auto& [key, value] : pairs->items()) {
    (void)key;
    // Checked up front for all entries, so the string conversion further down can't meet another
    // type.
    if (!value.is_string()) return std::nullopt;
  }

  const bool read = read_glyph_templates(f, *templates, a.strip.h, a.templates, [&](GlyphTemplate& g) {
    pack_glyph_rows(g.ink, g.w, a.strip.h, g.rowWords, g.inkRows);
    pack_glyph_rows(g.halo, g.w, a.strip.h, g.rowWords, g.haloRows);
    // Copies each row one word in, leaving its neighbours zero: with rowWords = 1, row y sits at
    // word 3y + 1.
    const auto pad_rows = [&](const std::vector<std::uint64_t>& rows, std::vector<std::uint64_t>& out) {
      const std::size_t rw = g.rowWords;
      out.assign((rw + 2) * a.strip.h, 0);
      for (std::size_t y = 0; y < a.strip.h; ++y)
        std::copy_n(rows.data() + y * rw, rw, out.data() + y * (rw + 2) + 1);
    };
    pad_rows(g.inkRows, g.inkPadded);
    pad_rows(g.haloRows, g.haloPadded);
    // Starts at the height so that the first row with a bit lowers it; bits in rows 3 to 9 give
    // rowFirst 3 and rowEnd 10.
    g.rowFirst = static_cast<std::uint32_t>(a.strip.h);
    for (std::uint64_t y = 0; y < a.strip.h; ++y)
      for (std::uint32_t j = 0; j < g.rowWords; ++j)
        if (g.inkRows[y * g.rowWords + j] | g.haloRows[y * g.rowWords + j]) {
          g.rowFirst = std::min(g.rowFirst, static_cast<std::uint32_t>(y));
          g.rowEnd = static_cast<std::uint32_t>(y + 1);
        }
    // A blank glyph ends with the empty range 0 to 0.
    if (g.rowEnd == 0) g.rowFirst = 0;
    g.inkCount = count_at_least_one(g.ink);
    g.haloCount = count_at_least_one(g.halo);
    // hits / inkCount rises with hits, so one count settles every comparison with the gate.
    g.gateHits = static_cast<std::uint64_t>(std::ceil(static_cast<double>(kGateCoverage) * g.inkCount));
    while (g.gateHits > 0 && static_cast<float>(g.gateHits - 1) / g.inkCount >= kGateCoverage) --g.gateHits;
    while (!(static_cast<float>(g.gateHits) / g.inkCount >= kGateCoverage)) ++g.gateHits;
    // Anchors far outside the strip place nothing; the bound keeps the signed sums exact.
    if (a.strip.xStart <= a.strip.w + 4 && g.w <= a.strip.w)
      g.left = placements(g, a.strip, static_cast<std::int64_t>(a.strip.xStart));
    // The right anchor can be negative when the glyph is wider than rEnd: rEnd = 5 and w = 8 give
    // -3, and only shifts 3 and 4 can then be placed.
    if (a.strip.rEnd <= a.strip.w + 4 && g.w <= a.strip.w)
      g.right = placements(g, a.strip,
                           static_cast<std::int64_t>(a.strip.rEnd) - static_cast<std::int64_t>(g.w));
  });
  if (!read) return std::nullopt;

  // The first template wins when a display name occurs twice.
  auto find_display = [&](std::string_view name) -> std::optional<std::uint32_t> {
    for (std::size_t i = 0; i < a.templates.size(); ++i)
      if (a.templates[i].display == name) return static_cast<std::uint32_t>(i);
    return std::nullopt;
  };
  if (!pairs->empty()) {
    for (GlyphTemplate& g : a.templates) {
      auto it = pairs->find(g.display);
      if (it == pairs->end()) continue;
      // A pair that names a display absent from the templates leaves suffixOf empty and does not
      // fail the build.
      g.suffixOf = find_display(it->get<std::string>());
    }
  }
  // Look-alike pairs fixed in code: their glyphs differ in too few pixels to trust scores alone.
  const std::pair<const char*, const char*> rivals[] = {{"JIN", "JUN"},
                                                        {"KUNIMITSU", "YOSHIMITSU"}};
  for (const auto& [p, q] : rivals) {
    auto i = find_display(p), j = find_display(q);
    // The link is set in both directions or not at all, so a document holding just one of the two
    // names gives it no rival here.
    if (i && j) {
      a.templates[*i].rival = *j;
      a.templates[*j].rival = *i;
    }
  }
  return a;
}

}  // namespace

// Checks no ranges itself; the caller must test the flag behind f before relying on the values.
AssetStrip read_asset_strip(strict::Fields& f, const Json& rec) {
  AssetStrip s;
  s.w = f.u64(rec, "w");
  s.h = f.u64(rec, "h");
  s.xStart = f.u64(rec, "xStart");
  s.rEnd = f.u64(rec, "rEnd");
  s.yTop = f.f32(rec, "yTop");
  s.yBottom = f.f32(rec, "yBottom");
  return s;
}

std::optional<NameAssets> parse_name_assets(std::string_view json_text) {
  return parse_asset_document<NameAssets>(json_text, build);
}

std::optional<NameAssets> load_name_assets_deflated(std::span<const std::uint8_t> deflated) {
  return inflate_asset_document<NameAssets>(deflated, parse_name_assets);
}

std::optional<NameAssets> init_name_assets() {
  return load_name_assets_deflated(embedded_t8_names_deflated());
}

// The function-local static is constructed on first use, which C++ makes thread-safe, and every
// call goes through that one object.
const NameAssets* name_assets() {
  static BuildOnce<NameAssets> once;
  return once.get(init_name_assets);
}

}  // namespace toravel
