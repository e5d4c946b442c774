/*
 * Turns three embedded JSON documents into checked in-memory templates and hands out one shared
 * copy of each. A text goes through a parse function to its builder, which reads the fields
 * through a strict reader tied to one `ok` flag, tests sizes, and returns nullopt on the first
 * thing it can't accept. Patterns arrive as rows of text and leave both as cell data and as packed
 * bit rows for scoring. The accessors at the end keep the built values for the whole process, so
 * callers get a plain pointer and must test it for null.
 */
#include "tmpl_match/sf6/sf6_assets.h"

#include <algorithm>

#include "tmpl_match/asset_document.h"
#include "tmpl_match/asset_limits.h"
#include "tmpl_match/build_once.h"
#include "tmpl_match/embedded_assets.h"
#include "tmpl_match/glyph.h"
#include "tmpl_match/strict_json.h"

namespace toravel {
namespace {

// Unicode characters of a UTF-8 text (continuation bytes are not counted).
std::vector<std::uint32_t> utf8_chars(const std::string& s) {
  // Each entry is the first byte of a character, not its code point, which is enough for callers
  // that count characters and look for ASCII marks. The bytes 23 C3 A9 give {0x23, 0xC3}, so a
  // length of 2. A continuation byte at the very start has no character to belong to and is
  // counted as one.
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if ((c & 0xC0) == 0x80 && !out.empty()) continue;
    out.push_back(c);
  }
  return out;
}

// Needs exactly four integers. On failure the leading entries of `box` may already be overwritten,
// so callers drop the whole document instead of using it.
bool read_box_i32(strict::Fields& f, const Json& rec, std::int32_t box[4]) {
  const Json* a = f.array(rec, "box");
  if (!a || a->size() != 4) return false;
  for (int i = 0; i < 4; ++i) {
    auto v = f.as_i32((*a)[i]);
    if (!v) return false;
    box[i] = *v;
  }
  return true;
}

bool read_box_f32(strict::Fields& f, const Json& rec, const char* key, float box[4]) {
  const Json* a = f.array(rec, key);
  if (!a || a->size() != 4) return false;
  for (int i = 0; i < 4; ++i) {
    auto v = f.as_f32((*a)[i]);
    if (!v) return false;
    box[i] = *v;
  }
  return true;
}

// A pair map: display name to a list of display names.
bool read_pair_map(strict::Fields& f, const Json& doc, const char* key,
                   std::vector<std::pair<std::string, std::vector<std::string>>>& out) {
  const Json* m = f.object(doc, key);
  if (!m) return false;
  for (const auto& [k, v] : m->items()) {
    // The value's type is tested before its elements are walked, and one entry that is not a
    // string rejects the whole map. `out` may then hold the keys read so far.
    if (!v.is_array()) return false;
    std::vector<std::string> names;
    for (const Json& n : v) {
      if (!n.is_string()) return false;
      names.push_back(n.get<std::string>());
    }
    out.emplace_back(k, std::move(names));
  }
  return true;
}

// Builds in two stages: every glyph is read first, then the rival names are resolved to indices
// into the finished list. Nothing partial gets out, because each failure returns nullopt.
std::optional<Sf6Assets> build_sf6(const Json& doc) {
  if (!doc.is_object()) return std::nullopt;
  bool ok = true;
  strict::Fields f(ok);
  Sf6Assets a;
  const Json* strip = f.object(doc, "strip");
  const Json* bin = f.object(doc, "binarize");
  const Json* templates = f.array(doc, "templates");
  const Json* badges = f.object(doc, "badges");
  // Must come before the pointers above are dereferenced, since a missing or mistyped section
  // leaves nothing to point to.
  if (!ok) return std::nullopt;
  a.strip = read_asset_strip(f, *strip);
  a.satMax = f.i32(*bin, "satMax");
  std::vector<std::pair<std::string, std::vector<std::string>>> prefix, suffix;
  if (!read_pair_map(f, doc, "prefixPairsL", prefix) ||
      !read_pair_map(f, doc, "suffixPairsR", suffix))
    return std::nullopt;
  // These reads are not tested one by one. A bad field clears `ok`, which is looked at before the
  // badge boxes are read.
  a.lumSteps = f.f32_list(doc, "lumSteps");
  a.pass = f.f32(doc, "pass");
  a.longMin = f.f32(doc, "longMin");
  a.exclMin = f.f32(doc, "exclMin");
  a.longGap = f.f32(doc, "longGap");
  a.badges.inset = f.f32(*badges, "inset");
  a.badges.grid = f.u64(*badges, "grid");
  a.badges.maxDist = f.f32(*badges, "maxDist");
  if (!ok || !read_box_f32(f, *badges, "boxL", a.badges.boxL) ||
      !read_box_f32(f, *badges, "boxR", a.badges.boxR))
    return std::nullopt;
  const Json* refs = f.array(*badges, "refs");
  if (!ok) return std::nullopt;
  for (const Json& r : *refs) {
    BadgeRef ref;
    ref.kind = f.text(r, "kind");
    ref.side = f.text(r, "side");
    ref.rgb = f.f32_list(r, "rgb");
    // Tested inside the loop so that a half-read reference is never stored.
    if (!ok) return std::nullopt;
    a.badges.refs.push_back(std::move(ref));
  }
  // The badge grid is sampled cell by cell; the shipped grid is 6.
  if (!ok || !strip_size_ok(a.strip.w, a.strip.h) || a.badges.grid > 256) return std::nullopt;

  // The callback finishes each glyph once its masks are read. It relies on the strip height, which
  // has passed the size test just above, to lay out the rows.
  const bool read = read_glyph_templates(f, *templates, a.strip.h, a.templates, [&](Sf6GlyphTemplate& g) {
    std::uint64_t ni = 0, nh = 0;
    for (std::size_t i = 0; i < g.ink.size(); ++i) {
      ni += g.ink[i] == 1;
      // A cell marked both ink and halo counts as ink alone here, so the two totals never share a
      // cell.
      nh += g.ink[i] == 0 && g.halo[i] == 1;
    }
    // The floor of 1 lets the totals serve as divisors even when a mask is blank.
    g.fullInk = static_cast<float>(std::max<std::uint64_t>(ni, 1));
    g.fullHalo = static_cast<float>(std::max<std::uint64_t>(nh, 1));
    // A glyph wider than the strip keeps wordsPerRow at 0 and has no packed rows. Code that uses
    // those rows has to allow for that.
    if (g.w <= a.strip.w) {
      pack_glyph_rows(g.ink, g.w, a.strip.h, g.wordsPerRow, g.inkRows);
      pack_glyph_rows(g.halo, g.w, a.strip.h, g.wordsPerRow, g.haloRows);
    }
  });
  if (!read) return std::nullopt;
  // Has to wait until all the glyphs are in, because a rival may stand later in the list than the
  // glyph that names it. Glyphs sharing a display name all receive the same list.
  for (Sf6GlyphTemplate& g : a.templates) {
    for (const auto& [k, names] : prefix)
      if (k == g.display) g.prefixL = name_index_list(names, a.templates);
    for (const auto& [k, names] : suffix)
      if (k == g.display) g.suffixR = name_index_list(names, a.templates);
  }
  // At least one luminance step is required; an empty list fails the build.
  if (a.lumSteps.empty()) return std::nullopt;
  return a;
}

// Reads the heading's text pattern into two cell sets, '#' for lit and 'o' for dark. Other
// characters take up a cell but belong to neither set, so they have no effect on the score.
std::optional<ResultTemplate> build_result(const Json& doc) {
  if (!doc.is_object()) return std::nullopt;
  bool ok = true;
  strict::Fields f(ok);
  ResultTemplate r;
  std::int32_t box[4];
  if (!read_box_i32(f, doc, box)) return std::nullopt;
  r.lumMin = f.f32(doc, "lumMin");
  r.greenRatio = f.f32(doc, "greenRatio");
  r.darkMax = f.f32(doc, "darkMax");
  r.pass = f.f32(doc, "pass");
  r.dx = f.i32(doc, "dx");
  r.dy = f.i32(doc, "dy");
  r.w = f.u64(doc, "w");
  r.h = f.u64(doc, "h");
  std::vector<std::string> rows = f.text_list(doc, "rows");
  if (!ok) return std::nullopt;
  // Each side is bounded before the product is tested, as the product alone could wrap: 2^33 ×
  // 2^31 comes out as 0 in 64 bits.
  if (r.w > kMaxPatternCells || r.h > kMaxPatternCells || r.w * r.h > kMaxPatternCells)
    return std::nullopt;
  // The search margins size the sampled region; the shipped ones are 16 and 10.
  if (r.dx < -4096 || r.dx > 4096 || r.dy < -4096 || r.dy > 4096) return std::nullopt;
  if (rows.size() != r.h) return std::nullopt;
  std::vector<std::uint8_t> lit(r.w * r.h, 0), dark(r.w * r.h, 0);
  std::uint32_t index = 0;
  for (const std::string& row : rows) {
    const auto chars = utf8_chars(row);
    // Every row must be exactly w characters long. Otherwise `index` would drift from r × w + c
    // and could run past the masks.
    if (chars.size() != r.w) return std::nullopt;
    for (std::uint32_t c : chars) {
      if (c == '#') {
        r.litCells.push_back(index);
        lit[index] = 1;
      } else if (c == 'o') {
        r.darkCells.push_back(index);
        dark[index] = 1;
      }
      // Advances for every character, marked or not. With w = 20, the cell at row 2, column 5 gets
      // index 45.
      ++index;
    }
  }
  // Both counts are divisors in the detector's score, so neither set may be empty.
  if (r.litCells.empty() || r.darkCells.empty()) return std::nullopt;
  // Only the left and top of the box are kept. The other two numbers must still be valid integers,
  // but the size comes from w and h.
  r.x0 = box[0];
  r.y0 = box[1];
  pack_glyph_rows(lit, r.w, r.h, r.wordsPerRow, r.litRows);
  pack_glyph_rows(dark, r.w, r.h, r.wordsPerRow, r.darkRows);
  return r;
}

std::optional<YouTemplate> build_you(const Json& doc) {
  if (!doc.is_object()) return std::nullopt;
  bool ok = true;
  strict::Fields f(ok);
  YouTemplate y;
  std::int32_t box[4], lbox[4];
  if (!read_box_i32(f, doc, box)) return std::nullopt;
  y.lumMin = f.f32(doc, "lumMin");
  y.satMax = f.i32(doc, "satMax");
  y.pass = f.f32(doc, "pass");
  y.w = f.u64(doc, "w");
  y.h = f.u64(doc, "h");
  std::vector<std::string> rows = f.text_list(doc, "rows");
  const Json* left = f.object(doc, "left");
  // Guards the dereference of `left` on the next line.
  if (!ok) return std::nullopt;
  if (!read_box_i32(f, *left, lbox)) return std::nullopt;
  std::vector<std::string> lrows = f.text_list(*left, "rows");
  if (!ok) return std::nullopt;
  // Both sides share one w and h, so the left pattern's rows must have the same dimensions as the
  // right's.
  auto right = you_template_build(rows, y.w, y.h, box);
  auto lpat = you_template_build(lrows, y.w, y.h, lbox);
  if (!right || !lpat) return std::nullopt;
  y.right = std::move(*right);
  y.left = std::move(*lpat);
  return y;
}

}  // namespace

std::vector<std::uint32_t> name_index_list(const std::vector<std::string>& names,
                                           const std::vector<Sf6GlyphTemplate>& templates) {
  // Results follow the order of `names`, not of the templates. With displays A, B, A, the names A,
  // X, B give {0, 1}.
  std::vector<std::uint32_t> out;
  for (const std::string& n : names)
    for (std::size_t i = 0; i < templates.size(); ++i)
      if (templates[i].display == n) {
        out.push_back(static_cast<std::uint32_t>(i));
        // Stops at the first match, so a repeated display name contributes one index per requested
        // name.
        break;
      }
  return out;
}

// Shared by both sides of the marker. The size limits come first because w and h are taken from
// the document and decide how much is reserved.
std::optional<YouPattern> you_template_build(const std::vector<std::string>& rows,
                                             std::uint64_t w, std::uint64_t h,
                                             const std::int32_t box[4]) {
  if (w > kMaxPatternCells || h > kMaxPatternCells || w * h > kMaxPatternCells) return std::nullopt;
  if (rows.size() != h) return std::nullopt;
  YouPattern p;
  p.ink.reserve(w * h);
  for (const std::string& row : rows) {
    const auto chars = utf8_chars(row);
    if (chars.size() != w) return std::nullopt;
    // Anything other than '#' is background, so a typing slip in a row is not reported as long as
    // the row length is right.
    for (std::uint32_t c : chars) p.ink.push_back(c == '#' ? 1 : 0);
  }
  // The halo is derived from the finished ink mask, so it needs no rows of its own in the
  // document.
  p.halo = halo_mask(p.ink, w, h);
  p.x0 = box[0];
  p.y0 = box[1];
  return p;
}

std::optional<Sf6Assets> parse_sf6_assets(std::string_view json_text) {
  return parse_asset_document<Sf6Assets>(json_text, build_sf6);
}

std::optional<Sf6Assets> load_sf6_assets_deflated(std::span<const std::uint8_t> deflated) {
  // The inflated text goes through the same parser as plain text, so both routes apply the same
  // checks.
  return inflate_asset_document<Sf6Assets>(deflated, parse_sf6_assets);
}

std::optional<ResultTemplate> parse_result_template(std::string_view json_text) {
  return parse_asset_document<ResultTemplate>(json_text, build_result);
}

std::optional<YouTemplate> parse_you_template(std::string_view json_text) {
  return parse_asset_document<YouTemplate>(json_text, build_you);
}

std::optional<Sf6Assets> sf6_asset_loader() {
  return load_sf6_assets_deflated(embedded_sf6_names_deflated());
}
std::optional<ResultTemplate> init_result_template() {
  return parse_result_template(embedded_sf6_result_json());
}
std::optional<YouTemplate> init_you_template() {
  return parse_you_template(embedded_sf6_you_json());
}

// Each value is built once by its first caller; a failed build is final.
const Sf6Assets* sf6_assets() {
  // A function-local static is constructed on the first call, and C++ makes that construction safe
  // when several threads arrive together.
  static BuildOnce<Sf6Assets> once;
  return once.get(sf6_asset_loader);
}

const ResultTemplate* result_template() {
  static BuildOnce<ResultTemplate> once;
  return once.get(init_result_template);
}

const YouTemplate* you_template() {
  static BuildOnce<YouTemplate> once;
  return once.get(init_you_template);
}

}  // namespace toravel
