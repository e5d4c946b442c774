/*
 * Turns labelled screenshots into a new set of recognition documents, then reads the screenshots
 * back with that set. Manifest entries become Capture records, each usable versus frame is cut
 * into one Sample per side, and the samples and marker frames drive edits to JSON parsed from a
 * base set. Problems gather in the report's refusals, which are tested once after the captures are
 * judged and again after the edits, so a refusal at either point ends the run before the output
 * directory is touched. The edited texts must pass the same parser as the base before they are
 * written, and that parsed result is what the final check reads with. A misread found there is
 * only recorded as a miss and does not undo the write.
 */
#include "template_builder.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "common/atomic_file.h"
#include "image_codec/image_codec.h"
#include "tmpl_match/embedded_assets.h"
#include "tmpl_match/glyph.h"
#include "tmpl_match/raw_deflate.h"
#include "tmpl_match/sf6/sf6_markers.h"
#include "tmpl_match/sf6/sf6_names.h"
#include "tmpl_match/strict_json.h"
#include "tmpl_match/strip_reader.h"

namespace toravel {
namespace {

// Documents are edited in their own key order, so what is not rebuilt stays as it was.
using DocJson = nlohmann::ordered_json;

// The Doc values index the arrays of this size, and kRecognitionDocumentFiles is walked with the
// same index, so its file names must stay in Doc order.
constexpr std::size_t kDocs = 4;
enum Doc { kT8 = 0, kSf6 = 1, kResult = 2, kYou = 3 };

// The sweep threshold the T8 glyphs are cut at: the reader's first.
constexpr int kT8CutLevel = 6;  // levels above 6: luminance above 160

// Captures are 16:9 screens no smaller than 1280 × 720 (smaller ones blur the strip).
bool supported_size(std::uint32_t w, std::uint32_t h) {
  // The products are taken in 64 bits so that a huge header value cannot wrap into a match. The
  // ratio must be exact: 1920 × 1080 gives 17280 on both sides, while 1366 × 768 gives 12294
  // against 12288 and is turned down.
  return w >= 1280 && h >= 720 && std::uint64_t{w} * 9 == std::uint64_t{h} * 16 && w <= 7680;
}

// Names captures are cut into samples and feed the name documents; You and Result captures skip
// the cutting and are used as whole frames by build_you and build_result.
enum class Kind { Names, You, Result };

// One accepted manifest entry. `label` is filled for Names captures only, and `youSide` has a
// meaning for You captures only.
struct Capture {
  std::string file;
  std::filesystem::path path;
  bool t8 = true;
  Kind kind = Kind::Names;
  std::string label[2];  // roster names, left and right
  unsigned youSide = 0;  // 0 left, 1 right
  bool heldOut = false;
  // Empty pixels mean the frame was released after cutting and has to be loaded again before the
  // final check.
  RgbaFrame frame;
};

// One side's cut glyph: `w` columns × the strip's rows, starting at strip column `first`.
struct Sample {
  // Index into the list of captures, which therefore must not be reordered or shortened while
  // samples exist.
  std::size_t capture = 0;
  unsigned side = 0;
  std::uint64_t w = 0;
  // Kept because the crop loses the position: build_names works out the strip anchors from it.
  std::int64_t first = 0;
  // Row by row, `w` cells to a row; nonzero is ink.
  std::vector<std::uint8_t> cells;
  // True when the base documents already read this side as its label; build_names leaves a game
  // alone when this holds for all its samples.
  bool readRightByBase = false;
};

Result<RecognitionDocuments> parse_documents(const std::string texts[kDocs]);

// The same four documents twice: the raw text, so an unchanged one can be written back byte for
// byte, and the parsed form, which supplies geometry, thresholds and rosters.
struct BaseDocs {
  std::string text[kDocs];
  RecognitionDocuments docs;
};

// The bytes are taken over as text without a check; whether they form a usable document is decided
// later by parse_documents.
Result<std::string> inflate_text(std::span<const std::uint8_t> deflated) {
  auto bytes = raw_inflate(deflated);
  if (!bytes) return err("the compiled-in document does not inflate");
  return std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size());
}

// Takes the texts over from the caller's array, but only once all four have parsed. `where` is put
// straight in front of an error that begins with a file name, so a directory has to come with its
// trailing slash.
Result<BaseDocs> parse_docs(std::string texts[kDocs], const std::string& where) {
  auto d = parse_documents(texts);
  if (!d) return err(where + d.error());
  BaseDocs b;
  for (std::size_t i = 0; i < kDocs; ++i) b.text[i] = std::move(texts[i]);
  b.docs = std::move(*d);
  return b;
}

// The base comes wholly from `dir` or wholly from the program: a file that cannot be read in `dir`
// is an error and is not replaced by the compiled-in one.
Result<BaseDocs> load_base(const std::optional<std::filesystem::path>& dir) {
  std::string texts[kDocs];
  if (dir) {
    for (std::size_t i = 0; i < kDocs; ++i) {
      auto t = read_file(*dir / kRecognitionDocumentFiles[i]);
      if (!t) return err(fmt::format("{}: {}", (*dir / kRecognitionDocumentFiles[i]).string(), t.error()));
      texts[i] = std::move(*t);
    }
    return parse_docs(texts, dir->string() + "/");
  }
  // The two name documents are compiled in deflated, the two marker documents as plain JSON, so
  // only the first pair goes through inflate_text.
  auto t8 = inflate_text(embedded_t8_names_deflated());
  auto sf6 = inflate_text(embedded_sf6_names_deflated());
  if (!t8 || !sf6) return err("the compiled-in documents do not inflate");
  texts[kT8] = std::move(*t8);
  texts[kSf6] = std::move(*sf6);
  texts[kResult] = std::string(embedded_sf6_result_json());
  texts[kYou] = std::string(embedded_sf6_you_json());
  return parse_docs(texts, "compiled-in ");
}

// Gives the first template with this roster name. The position is also used to index the
// document's "templates" array, so the parsed list and the JSON list must be in the same order.
template <class T>
std::optional<std::size_t> roster_index(const std::vector<T>& templates, const std::string& roster) {
  for (std::size_t i = 0; i < templates.size(); ++i)
    if (templates[i].roster == roster) return i;
  return std::nullopt;
}

// ---- the manifest

struct Manifest {
  std::vector<Capture> captures;
};

// Fails outright only when the manifest cannot be read or has the wrong overall shape. A bad entry
// is added to `refusals` and skipped, so one run reports the problems of many entries.
Result<Manifest> read_manifest(const std::filesystem::path& path, std::vector<std::string>& refusals) {
  auto text = read_file(path);
  if (!text) return err(fmt::format("{}: {}", path.string(), text.error()));
  auto doc = strict::parse(*text);
  if (!doc || !doc->is_object() || !doc->contains("captures") || !(*doc)["captures"].is_array())
    return err(fmt::format("{}: not a manifest (a JSON object with a \"captures\" list)", path.string()));
  // Names are struck off as their captures are accepted; what remains after the loop is refused,
  // which catches a misspelt name that would otherwise quietly let a held-out capture into the
  // build.
  std::set<std::string> held;
  if (doc->contains("heldOut")) {
    const Json& h = (*doc)["heldOut"];
    if (!h.is_array()) return err(fmt::format("{}: \"heldOut\" must be a list of file names", path.string()));
    for (const Json& f : h) {
      if (!f.is_string()) return err(fmt::format("{}: \"heldOut\" must be a list of file names", path.string()));
      held.insert(f.get<std::string>());
    }
  }
  Manifest m;
  std::set<std::string> seen;
  // File names are taken relative to the manifest's own directory, not the working directory; an
  // absolute name replaces the root when the two are joined.
  const std::filesystem::path root = path.parent_path();
  for (const Json& c : (*doc)["captures"]) {
    Capture cap;
    if (!c.is_object() || !c.contains("file") || !c["file"].is_string()) {
      refusals.push_back(fmt::format("{}: a capture without a \"file\" name", path.string()));
      continue;
    }
    cap.file = c["file"].get<std::string>();
    cap.path = root / cap.file;
    // A missing key and a value that is not a string both come back empty, so the tests below need
    // only one comparison for either.
    const auto label = [&](const char* key) -> std::string {
      return c.contains(key) && c[key].is_string() ? c[key].get<std::string>() : std::string();
    };
    const std::string game = label("game");
    if (game != "tekken8" && game != "sf6") {
      refusals.push_back(fmt::format("{}: \"game\" must be \"tekken8\" or \"sf6\"", cap.file));
      continue;
    }
    cap.t8 = game == "tekken8";
    // A second entry for the same file would give its ink two votes in the merge, and could
    // contradict the first one's label.
    if (!seen.insert(cap.file).second) {
      refusals.push_back(fmt::format("{}: listed twice in the manifest", cap.file));
      continue;
    }
    // This key is looked at before "result", so an entry carrying both is handled as a YOU
    // capture.
    if (c.contains("you")) {
      const std::string side = label("you");
      if (cap.t8 || (side != "L" && side != "R")) {
        refusals.push_back(fmt::format("{}: \"you\" is \"L\" or \"R\", on Street Fighter 6 captures only", cap.file));
        continue;
      }
      cap.kind = Kind::You;
      cap.youSide = side == "R" ? 1 : 0;
    } else if (c.contains("result")) {
      // A "result" of false is refused as well; it does not turn the entry into a versus capture.
      if (cap.t8 || !c["result"].is_boolean() || !c["result"].get<bool>()) {
        refusals.push_back(fmt::format("{}: \"result\": true marks a Street Fighter 6 RESULT capture", cap.file));
        continue;
      }
      cap.kind = Kind::Result;
    } else {
      // Only presence is tested here. Whether the names are in the roster is settled later,
      // against the base documents.
      cap.label[0] = label("left");
      cap.label[1] = label("right");
      if (cap.label[0].empty() || cap.label[1].empty()) {
        refusals.push_back(fmt::format("{}: a versus capture needs \"left\" and \"right\" fighter names", cap.file));
        continue;
      }
    }
    // erase returns how many names it removed, 1 for a listed file and 0 otherwise, so this sets
    // the flag and strikes the name off in one step.
    cap.heldOut = held.erase(cap.file) > 0;
    m.captures.push_back(std::move(cap));
  }
  for (const std::string& f : held)
    refusals.push_back(fmt::format("{}: held out in the manifest but not among its captures", f));
  return m;
}

// ---- cutting glyphs as the readers see them

// The strip's ink cells of one side: T8 at the first sweep threshold, SF6 at the first
// luminance step.
std::vector<std::uint8_t> strip_cells(const Capture& c, unsigned side, const BaseDocs& base) {
  // Both branches give one cell per strip pixel, row by row, with nonzero for ink, so cut_glyph
  // needs no knowledge of the game. The geometry comes from the base documents, since the new ones
  // do not exist yet.
  if (c.t8) {
    const std::vector<std::uint8_t> lv =
        name_strip_levels(c.frame, side, pass_geometry(base.docs.t8.strip, kLayoutPasses[0]));
    std::vector<std::uint8_t> m(lv.size());
    for (std::size_t i = 0; i < lv.size(); ++i) m[i] = lv[i] > kT8CutLevel;
    return m;
  }
  // Needs at least one luminance step in the document. check_capture builds its mask the same way
  // when it scores the labelled fighter.
  return sf6_text_mask(sf6_strip_features(c.frame, side, base.docs.sf6), base.docs.sf6.lumSteps.front(),
                       base.docs.sf6.satMax);
}

// Crops to the columns between the first and last ink but keeps the full height, so a glyph's
// vertical place in the strip survives. Ink from column 12 to column 40 gives `first` 12 and `w`
// 29. A strip without ink gives nothing.
std::optional<Sample> cut_glyph(const std::vector<std::uint8_t>& cells, std::uint64_t w, std::uint64_t h) {
  std::int64_t lo = -1, hi = -1;
  for (std::uint64_t x = 0; x < w; ++x)
    for (std::uint64_t y = 0; y < h; ++y)
      if (cells[y * w + x]) {
        // Columns are visited from left to right, so the first inked one fixes `lo` and each later
        // one moves `hi`; one lit cell settles a column, hence the break.
        if (lo < 0) lo = static_cast<std::int64_t>(x);
        hi = static_cast<std::int64_t>(x);
        break;
      }
  if (lo < 0) return std::nullopt;
  Sample s;
  s.first = lo;
  s.w = static_cast<std::uint64_t>(hi - lo + 1);
  s.cells.assign(s.w * h, 0);
  for (std::uint64_t y = 0; y < h; ++y)
    for (std::uint64_t x = 0; x < s.w; ++x) s.cells[y * s.w + x] = cells[y * w + static_cast<std::uint64_t>(lo) + x];
  return s;
}

// Where mask a (aw × h) lines up best with mask b (bw × h, both from column 0): a moved by
// (dx, dy), each up to its bound either way, and the share of their ink they then have in common
// (the same name cut at two resolutions can land a column apart).
struct Alignment {
  std::int64_t dx = 0, dy = 0;
  // Cells lit in both masks divided by cells lit in either: 80 in common out of 100 gives 0.8.
  float share = 0.0f;
};

// Tries every move within the bounds and keeps the best. Ink pushed past a side edge still counts
// against the share, but rows pushed above or below the strip drop out of both counts.
Alignment best_alignment(const std::vector<std::uint8_t>& a, std::uint64_t aw, const std::vector<std::uint8_t>& b,
                         std::uint64_t bw, std::uint64_t h, std::int64_t max_dx, std::int64_t max_dy) {
  // The share starts below any real one, so the first move tried is always taken.
  Alignment best{0, 0, -1.0f};
  // Wide enough for the broader mask moved fully to the right; together with the start at -max_dx
  // this keeps all of a's columns in view at each horizontal move.
  const std::int64_t w = static_cast<std::int64_t>(std::max(aw, bw)) + max_dx;
  const std::int64_t H = static_cast<std::int64_t>(h);
  for (std::int64_t dy = -max_dy; dy <= max_dy; ++dy)
    for (std::int64_t dx = -max_dx; dx <= max_dx; ++dx) {
      std::uint64_t both = 0, any = 0;
      for (std::int64_t y = 0; y < H; ++y)
        for (std::int64_t x = -max_dx; x < w; ++x) {
          // Looks backwards: the cell shown at x after a move by dx came from x - dx. Coordinates
          // are signed because this can fall below zero, and the range tests must come before the
          // array access.
          const std::int64_t ax = x - dx, ay = y - dy;
          const bool p = ax >= 0 && ay >= 0 && ay < H && ax < static_cast<std::int64_t>(aw) &&
                         a[static_cast<std::uint64_t>(ay) * aw + static_cast<std::uint64_t>(ax)];
          const bool q = x >= 0 && x < static_cast<std::int64_t>(bw) && b[static_cast<std::uint64_t>(y) * bw + static_cast<std::uint64_t>(x)];
          both += p && q;
          any += p || q;
        }
      // Two blank masks count as a full match, which also avoids dividing by zero.
      const float share = any == 0 ? 1.0f : static_cast<float>(both) / static_cast<float>(any);
      // Ties keep the smaller move.
      if (share > best.share || (share == best.share && std::abs(dx) + std::abs(dy) < std::abs(best.dx) + std::abs(best.dy)))
        best = {dx, dy, share};
    }
  return best;
}

// Allows two columns of sideways play and none up or down, since name glyphs keep the strip's own
// rows.
float overlap(const std::vector<std::uint8_t>& a, std::uint64_t aw, const std::vector<std::uint8_t>& b,
              std::uint64_t bw, std::uint64_t h) {
  return best_alignment(a, aw, b, bw, h, 2, 0).share;
}

// Cells lit in at least half of the masks (mask k is widths[k] × h, moved by moves[k] first).
std::vector<std::uint8_t> vote(const std::vector<const std::vector<std::uint8_t>*>& masks,
                               const std::vector<std::uint64_t>& widths, const std::vector<Alignment>& moves,
                               std::uint64_t w, std::uint64_t h) {
  // The masks may have different widths: beyond its own edge a mask counts as unlit, so each is
  // indexed with its own width and not with `w`.
  std::vector<std::uint8_t> out(w * h, 0);
  for (std::uint64_t y = 0; y < h; ++y)
    for (std::uint64_t x = 0; x < w; ++x) {
      std::size_t n = 0;
      for (std::size_t k = 0; k < masks.size(); ++k) {
        const std::int64_t ax = static_cast<std::int64_t>(x) - moves[k].dx, ay = static_cast<std::int64_t>(y) - moves[k].dy;
        n += ax >= 0 && ay >= 0 && ax < static_cast<std::int64_t>(widths[k]) && ay < static_cast<std::int64_t>(h) &&
             (*masks[k])[static_cast<std::uint64_t>(ay) * widths[k] + static_cast<std::uint64_t>(ax)];
      }
      // A tie lights the cell: with two masks one is enough, with three it takes two. A single
      // unmoved mask is copied as it is. The n > 0 test keeps the cell dark when there are no
      // masks at all.
      out[y * w + x] = 2 * n >= masks.size() && n > 0;
    }
  return out;
}

// Every mask lined up with the first one before they vote.
std::vector<std::uint8_t> aligned_vote(const std::vector<const std::vector<std::uint8_t>*>& masks,
                                       const std::vector<std::uint64_t>& widths, std::size_t reference,
                                       std::uint64_t w, std::uint64_t h, std::int64_t max_dx, std::int64_t max_dy) {
  // `moves` is filled in mask order because vote pairs the two by index. The reference stays where
  // it is, so the result lies in its columns and `w` should be its width.
  std::vector<Alignment> moves;
  for (std::size_t k = 0; k < masks.size(); ++k)
    moves.push_back(k == reference ? Alignment{}
                                   : best_alignment(*masks[k], widths[k], *masks[reference], widths[reference], h, max_dx, max_dy));
  return vote(masks, widths, moves, w, h);
}

// Captures agree on a glyph when their widths are within this many columns (or a tenth) and
// their ink overlaps by this share.
constexpr std::uint64_t kWidthSlack = 3;
// The share is measured against the merged glyph, after the best small move, and not between pairs
// of captures.
constexpr float kMinOverlap = 0.55f;

struct GlyphBuild {
  std::uint64_t w = 0;
  std::vector<std::uint8_t> cells;
};

// Merges the samples of one name; a refusal per sample that disagrees with the first one.
std::optional<GlyphBuild> merge_samples(const std::vector<const Sample*>& samples, std::uint64_t h,
                                        const std::string& name, const std::vector<Capture>& caps,
                                        std::vector<std::string>& refusals) {
  // Needs at least one sample. The merged width is the middle one of the sorted widths, the upper
  // one for an even count: 40, 41, 44 and 46 give 44. It is always the width of a real sample, so
  // the search for the reference below cannot fail.
  std::vector<std::uint64_t> widths;
  for (const Sample* s : samples) widths.push_back(s->w);
  std::vector<std::uint64_t> sorted = widths;
  std::sort(sorted.begin(), sorted.end());
  const std::uint64_t w = sorted[sorted.size() / 2];
  const std::size_t reference = static_cast<std::size_t>(std::find(widths.begin(), widths.end(), w) - widths.begin());
  std::vector<const std::vector<std::uint8_t>*> masks;
  for (const Sample* s : samples) masks.push_back(&s->cells);
  // Samples wider than the reference are clipped to its columns and narrower ones leave their
  // missing columns unlit.
  GlyphBuild g{w, aligned_vote(masks, widths, reference, w, h, 2, 0)};
  bool ok = true;
  const auto side_text = [](unsigned side) { return side == 0 ? "left" : "right"; };
  for (const Sample* s : samples) {
    // The tenth takes over from 40 columns on: a glyph 25 wide may differ by 3, one 60 wide by 6.
    const std::uint64_t slack = std::max(kWidthSlack, w / 10);
    // Written with additions on both sides because the widths are unsigned and w - slack could
    // wrap.
    const bool width_ok = s->w + slack >= w && s->w <= w + slack;
    // Each sample is held against the merge, including its own vote. A lone sample is its own
    // merge and so passes.
    const float o = overlap(s->cells, s->w, g.cells, g.w, h);
    if (width_ok && o >= kMinOverlap) continue;
    // Name the capture it disagrees with: the first sample that does agree with the merge.
    const Sample* other = nullptr;
    // May find none, when no other sample agrees with the merge either; the message then speaks of
    // the other captures and gives the merged width.
    for (const Sample* t : samples)
      if (t != s && overlap(t->cells, t->w, g.cells, g.w, h) >= kMinOverlap) {
        other = t;
        break;
      }
    refusals.push_back(fmt::format(
        "{}: the {} name labelled {} disagrees with {} on its glyph ({} columns wide against {}, {:.0f}% of the ink in common); is a label wrong?",
        caps[s->capture].file, side_text(s->side), name, other ? caps[other->capture].file : "the other captures",
        s->w, other ? other->w : w, 100.0 * o));
    ok = false;
  }
  // One dissenting sample withholds the whole glyph, but only after the rest have been tested, so
  // each of them gets its own message.
  if (!ok) return std::nullopt;
  return g;
}

// `v` must not be empty. It is taken by value, so the sort leaves the caller's list alone, and an
// even count gives the upper of the two middle values.
std::int64_t median(std::vector<std::int64_t> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// ---- the name documents

// Rebuilds the glyphs of one game's name document from its samples. `t8` picks the game.
template <class Templates>
void build_names(DocJson& doc, const Templates& templates, std::uint64_t h, std::int64_t x_start,
                 std::int64_t r_end, const std::vector<Sample>& samples, const std::vector<Capture>& caps,
                 const char* game, TemplateBuildReport& report) {
  // Samples are grouped by template index, and the map's order makes the rebuild and its report
  // lines follow the document. The pointers reach into `samples`, which must not change meanwhile.
  std::map<std::size_t, std::vector<const Sample*>> by_template;
  for (const Sample& s : samples) {
    const Capture& c = caps[s.capture];
    // Dereferenced without a test because a capture with a label outside the roster is dropped
    // before any sample is cut from it.
    by_template[*roster_index(templates, c.label[s.side])].push_back(&s);
  }
  // The base pictures stay when they read every capture of the game right. Otherwise every
  // name with captures is rebuilt from them: a base glyph kept beside glyphs of the captured
  // face can outscore the rebuilt ones on names that begin or end alike.
  if (std::all_of(samples.begin(), samples.end(), [](const Sample& s) { return s.readRightByBase; })) return;
  // Reached only when the base misread at least one sample. all_of is true for an empty list, so a
  // game without build captures has already returned with its document unchanged.
  std::vector<std::int64_t> lefts, rights;
  bool changed = false;
  for (const auto& [index, list] : by_template) {
    // After a refusal the other names are still merged, so that all disagreements show up in one
    // run; the caller then writes nothing.
    auto g = merge_samples(list, h, templates[index].roster, caps, report.refusals);
    if (!g) continue;
    DocJson& t = doc["templates"][index];
    // The hex is packed for exactly this width, so `w` and "glyphHex" must be changed together.
    t["w"] = g->w;
    t["glyphHex"] = glyph_to_hex(g->cells, g->w, h);
    report.built.push_back(fmt::format("{} {}: glyph from {} sides, {} columns", game, templates[index].display,
                                       list.size(), g->w));
    changed = true;
    // Left names are tracked by their first ink column and right names by the column just after
    // their last: a start of 200 and a width of 90 give 290.
    for (const Sample* s : list) (s->side == 0 ? lefts : rights).push_back(s->side == 0 ? s->first : s->first + static_cast<std::int64_t>(s->w));
  }
  if (!changed) return;
  // The anchors follow the rebuilt glyphs when they moved by more than a column.
  if (!lefts.empty()) {
    // The median keeps one oddly placed capture from dragging the anchor along. With an xStart of
    // 12, medians 11 to 13 leave it alone and 14 replaces it.
    const std::int64_t m = median(lefts);
    if (m < x_start - 1 || m > x_start + 1) {
      doc["strip"]["xStart"] = m;
      report.built.push_back(fmt::format("{} xStart: {}", game, m));
    }
  }
  if (!rights.empty()) {
    // Measured on the same exclusive end column that was collected above.
    const std::int64_t m = median(rights);
    if (m < r_end - 1 || m > r_end + 1) {
      doc["strip"]["rEnd"] = m;
      report.built.push_back(fmt::format("{} rEnd: {}", game, m));
    }
  }
}

// ---- the markers

// The YOU cells of one side's box in a capture: bright, unsaturated reference pixels.
std::vector<std::uint8_t> you_cells(const RgbaFrame& f, const YouTemplate& t, const YouPattern& p) {
  // The box has the template's size and stands at the pattern's own corner, in reference
  // coordinates, so captures of different resolutions give masks of the same shape.
  std::vector<std::uint8_t> out(t.w * t.h, 0);
  for (std::uint64_t y = 0; y < t.h; ++y)
    for (std::uint64_t x = 0; x < t.w; ++x) {
      // Without a pixel at that place the cell stays unlit.
      const std::uint8_t* px = sf6_reference_pixel(f, p.x0 + static_cast<std::int64_t>(x), p.y0 + static_cast<std::int64_t>(y));
      if (!px) continue;
      // Luma with the Rec. 601 weights. A pixel of 250, 240, 230 has a luma of about 241.9 and a
      // spread of 20 between its largest and smallest channel.
      const float lum = (0.299f * px[0] + 0.587f * px[1]) + 0.114f * px[2];
      const int spread = std::max({px[0], px[1], px[2]}) - std::min({px[0], px[1], px[2]});
      out[y * t.w + x] = lum > t.lumMin && spread < t.satMax;
    }
  return out;
}

// Counts only when the named side reaches the pass mark and the other stays below it, so a frame
// where both match is not a correct read. `scores` may be null; otherwise it receives left, then
// right.
bool you_reads(const RgbaFrame& f, const YouTemplate& t, unsigned side, float* scores) {
  const float r = sf6_you_score(f, t, t.right), l = sf6_you_score(f, t, t.left);
  if (scores) {
    scores[0] = l;
    scores[1] = r;
  }
  return (side == 1 ? r : l) >= t.pass && (side == 1 ? l : r) < t.pass;
}

// Makes one string of `w` characters per row; `cells` must hold at least w × h characters.
DocJson rows_json(const std::vector<char>& cells, std::uint64_t w, std::uint64_t h) {
  DocJson rows = DocJson::array();
  for (std::uint64_t y = 0; y < h; ++y) rows.push_back(std::string(cells.begin() + static_cast<std::ptrdiff_t>(y * w),
                                                                   cells.begin() + static_cast<std::ptrdiff_t>((y + 1) * w)));
  return rows;
}

// Treats the two sides separately: a side is rebuilt only if it has build captures and the base
// misreads one of them. Held-out captures have no say in this.
void build_you(DocJson& doc, const BaseDocs& base, const std::vector<Capture>& caps,
               TemplateBuildReport& report) {
  const YouTemplate& t = base.docs.you;
  for (unsigned side = 0; side < 2; ++side) {
    std::vector<std::size_t> list;
    bool all_read = true;
    for (std::size_t i = 0; i < caps.size(); ++i)
      if (!caps[i].heldOut && caps[i].kind == Kind::You && caps[i].youSide == side) {
        list.push_back(i);
        all_read = all_read && you_reads(caps[i].frame, t, side, nullptr);
      }
    if (list.empty() || all_read) continue;
    // Runs parallel to `list`: cells[k] was cut from capture list[k], which the messages below
    // rely on.
    std::vector<std::vector<std::uint8_t>> cells;
    for (std::size_t i : list) {
      cells.push_back(you_cells(caps[i].frame, t, side == 1 ? t.right : t.left));
      if (std::none_of(cells.back().begin(), cells.back().end(), [](std::uint8_t v) { return v != 0; }))
        report.refusals.push_back(fmt::format("{}: no bright marker in the {} YOU box", caps[i].file, side == 1 ? "right" : "left"));
    }
    // The pointers are taken only once `cells` is complete, since growing it could move its
    // elements and leave them dangling.
    std::vector<const std::vector<std::uint8_t>*> masks;
    std::vector<std::uint64_t> widths(cells.size(), t.w);
    for (const auto& c : cells) masks.push_back(&c);
    // The first capture is the reference, and moves of two pixels are allowed in both directions,
    // unlike the names, which may only shift sideways.
    const std::vector<std::uint8_t> v = aligned_vote(masks, widths, 0, t.w, t.h, 2, 2);
    for (std::size_t k = 0; k < cells.size(); ++k)
      if (best_alignment(cells[k], t.w, v, t.w, t.h, 2, 2).share < kMinOverlap)
        report.refusals.push_back(fmt::format("{}: its YOU marker disagrees with {}'s", caps[list[k]].file, caps[list[0]].file));
    // The merged pattern, or one capture's own when that reads every capture better: thin
    // strokes sampled at two resolutions merge a pixel too fat.
    const YouPattern& at = side == 1 ? t.right : t.left;
    // The merge is candidate 0 and only a strictly better one replaces it, so it wins ties.
    const std::vector<std::uint8_t>* pick = &v;
    float pick_worst = -1.0f;
    for (std::size_t k = 0; k <= cells.size(); ++k) {
      const std::vector<std::uint8_t>& cand = k == 0 ? v : cells[k - 1];
      // The halo is computed afresh for each candidate, as it depends on the lit cells, while the
      // position stays that of the base pattern.
      const YouPattern p{cand, halo_mask(cand, t.w, t.h), at.x0, at.y0};
      float worst = 2.0f;
      // A candidate is worth its lowest score over the side's captures: scores of 0.8 and 0.8 beat
      // 0.9 and 0.7, because no capture may be left behind for the sake of another.
      for (std::size_t i : list) worst = std::min(worst, sf6_you_score(caps[i].frame, t, p));
      if (worst > pick_worst) {
        pick_worst = worst;
        pick = &cand;
      }
    }
    // Lit cells are '#' and the rest '.'. The right side's rows sit at the top level of the
    // document and the left side's under "left".
    std::vector<char> rows(t.w * t.h, '.');
    for (std::size_t i = 0; i < pick->size(); ++i)
      if ((*pick)[i]) rows[i] = '#';
    (side == 1 ? doc["rows"] : doc["left"]["rows"]) = rows_json(rows, t.w, t.h);
    report.built.push_back(fmt::format("sf6 YOU {}: from {} captures", side == 1 ? "right" : "left", list.size()));
  }
}

// Counts, for each cell of the heading box, how many captures show it lit and how many dark, then
// turns the counts into a picture of '#', 'o' and '.', the last for cells that are neither.
void build_result(DocJson& doc, const BaseDocs& base, const std::vector<Capture>& caps,
                  TemplateBuildReport& report) {
  const ResultTemplate& t = base.docs.result;
  std::vector<std::size_t> list;
  bool all_read = true;
  for (std::size_t i = 0; i < caps.size(); ++i)
    if (!caps[i].heldOut && caps[i].kind == Kind::Result) {
      list.push_back(i);
      all_read = all_read && sf6_result_detect(caps[i].frame, &t).hit;
    }
  // The existing heading stays when there is nothing to build from or when it is already detected
  // in each build capture.
  if (list.empty() || all_read) return;
  const std::uint64_t W = t.w, H = t.h;
  std::vector<std::uint32_t> lit(W * H, 0), dark(W * H, 0);
  for (std::size_t i : list) {
    // Lit cells of this capture alone, so one without a heading is named even when the others have
    // plenty.
    std::uint64_t n = 0;
    for (std::uint64_t y = 0; y < H; ++y)
      for (std::uint64_t x = 0; x < W; ++x) {
        const std::uint8_t* px = sf6_reference_pixel(caps[i].frame, t.x0 + static_cast<std::int64_t>(x), t.y0 + static_cast<std::int64_t>(y));
        // A cell with no pixel counts as neither lit nor dark, so it can no longer become 'o',
        // which needs every capture.
        if (!px) continue;
        const float lum = (0.299f * px[0] + 0.587f * px[1]) + 0.114f * px[2];
        // Green is weighed against the stronger of red and blue: with a ratio of 1.5, red 100 and
        // blue 120 call for a green of at least 180.
        const bool green = static_cast<float>(px[1]) >= t.greenRatio * static_cast<float>(std::max(px[0], px[2]));
        const bool l = lum > t.lumMin && green;
        lit[y * W + x] += l;
        dark[y * W + x] += lum < t.darkMax;
        n += l;
      }
    if (n == 0) report.refusals.push_back(fmt::format("{}: no lit heading in the RESULT box", caps[i].file));
  }
  // Lit: cells lit in most captures whose four neighbours are too (stroke cores); dark: cells
  // dark in every capture and two cells or more from any lit one.
  const auto lit_at = [&](std::int64_t x, std::int64_t y) {
    // A strict majority, unlike the half that is enough in vote: of two captures both must be lit,
    // of three two. Places outside the box count as unlit, so callers may ask beyond the edges.
    return x >= 0 && y >= 0 && x < static_cast<std::int64_t>(W) && y < static_cast<std::int64_t>(H) &&
           2 * lit[static_cast<std::uint64_t>(y) * W + static_cast<std::uint64_t>(x)] > list.size();
  };
  std::vector<char> rows(W * H, '.');
  std::size_t nl = 0, nd = 0;
  for (std::int64_t y = 0; y < static_cast<std::int64_t>(H); ++y)
    for (std::int64_t x = 0; x < static_cast<std::int64_t>(W); ++x) {
      const std::uint64_t i = static_cast<std::uint64_t>(y) * W + static_cast<std::uint64_t>(x);
      // Because outside is unlit, cells on the border of the box never become '#', and a stroke
      // needs three cells in each direction to have a core.
      if (lit_at(x, y) && lit_at(x - 1, y) && lit_at(x + 1, y) && lit_at(x, y - 1) && lit_at(x, y + 1)) {
        rows[i] = '#';
        ++nl;
        continue;
      }
      // Searches the 5 × 5 square around the cell, the cell itself included, so the lit rim of a
      // stroke is near by definition and stays '.'. That leaves a neutral band between the two
      // kinds.
      bool near = false;
      for (std::int64_t dy = -2; dy <= 2 && !near; ++dy)
        for (std::int64_t dx = -2; dx <= 2 && !near; ++dx) near = lit_at(x + dx, y + dy);
      if (!near && dark[i] == list.size()) {
        rows[i] = 'o';
        ++nd;
      }
    }
  // Both kinds are required; with either missing, the document's rows are left as they were and
  // the refusal stops the write.
  if (nl == 0 || nd == 0) {
    report.refusals.push_back(fmt::format("{}: the RESULT captures give no heading to match", caps[list[0]].file));
    return;
  }
  doc["rows"] = rows_json(rows, W, H);
  report.built.push_back(fmt::format("sf6 RESULT: from {} captures, {} lit and {} dark cells", list.size(), nl, nd));
}

// ---- checking

std::string fmt_score(float v) { return fmt::format("{:.3f}", static_cast<double>(v)); }

// Reads one capture with the rebuilt documents and records what does not match its label: at most
// one miss for a marker capture, up to one per side for a versus capture. Held-out captures are
// judged by the same rule.
void check_capture(const Capture& c, const RecognitionDocuments& d, TemplateBuildReport& report) {
  const char* sides[2] = {"left", "right"};
  if (c.kind == Kind::You) {
    // Filled by you_reads before the message uses it, whether or not the read succeeds.
    float s[2];
    if (!you_reads(c.frame, d.you, c.youSide, s))
      report.misses.push_back(fmt::format("{}: YOU not read on the {} alone (left {}, right {}, pass {})", c.file,
                                          sides[c.youSide], fmt_score(s[0]), fmt_score(s[1]), fmt_score(d.you.pass)));
    return;
  }
  if (c.kind == Kind::Result) {
    const Sf6ResultDetect r = sf6_result_detect(c.frame, &d.result);
    if (!r.hit)
      report.misses.push_back(fmt::format("{}: RESULT not seen (score {}, pass {})", c.file, fmt_score(r.score),
                                          fmt_score(d.result.pass)));
    return;
  }
  if (c.t8) {
    const FighterNamesRead r = read_fighter_names(c.frame, &d.t8);
    for (unsigned side = 0; side < 2; ++side) {
      const auto& hit = side == 0 ? r.left : r.right;
      if (hit && hit->name == c.label[side]) continue;
      const auto idx = roster_index(d.t8.templates, c.label[side]);
      // Stays at -1 if the label has no template. It serves the message only and has no part in
      // deciding the miss.
      float own = -1.0f;
      if (idx) {
        // Scores the labelled fighter's own template at the luminance the glyphs were cut at, to
        // show how near it came. The reader's result above may come from another threshold, so the
        // two scores need not be comparable.
        const auto mask = ink_mask(crop_name_strip(c.frame, side, d.t8.strip), 160.0f);
        own = score_templates(d.t8, mask, side).scores[*idx];
      }
      report.misses.push_back(fmt::format("{}: {} read as {} (score {}) where the label says {} (score {} at 160)", c.file,
                                          sides[side], hit ? hit->name : "nothing", hit ? fmt_score(hit->score) : "-",
                                          c.label[side], fmt_score(own)));
    }
    return;
  }
  const Sf6FighterNames r = sf6_read_both(c.frame, &d.sf6);
  for (unsigned side = 0; side < 2; ++side) {
    const auto& hit = side == 0 ? r.left : r.right;
    if (hit && hit->roster == c.label[side]) continue;
    const auto idx = roster_index(d.sf6.templates, c.label[side]);
    float own = -1.0f;
    if (idx) {
      // The same first-step mask the glyphs are cut from, but with the strip and limits of the
      // rebuilt document.
      const auto mask = sf6_text_mask(sf6_strip_features(c.frame, side, d.sf6), d.sf6.lumSteps.front(), d.sf6.satMax);
      own = sf6_score_templates(d.sf6, mask, side)[*idx];
    }
    report.misses.push_back(fmt::format("{}: {} read as {} (score {}) where the label says {} (score {})", c.file,
                                        sides[side], hit ? hit->roster : "nothing", hit ? fmt_score(hit->score) : "-",
                                        c.label[side], fmt_score(own)));
  }
}

// The texts must be in Doc order. All four are parsed first, and the error names the first one
// that failed in that order.
Result<RecognitionDocuments> parse_documents(const std::string texts[kDocs]) {
  auto t8 = parse_name_assets(texts[kT8]);
  auto sf6 = parse_sf6_assets(texts[kSf6]);
  auto result = parse_result_template(texts[kResult]);
  auto you = parse_you_template(texts[kYou]);
  // Listed in Doc order so that the index also picks the matching file name.
  const bool ok[kDocs] = {t8.has_value(), sf6.has_value(), result.has_value(), you.has_value()};
  for (std::size_t i = 0; i < kDocs; ++i)
    if (!ok[i]) return err(fmt::format("{}: not a recognition document the readers accept", kRecognitionDocumentFiles[i]));
  return RecognitionDocuments{std::move(*t8), std::move(*sf6), std::move(*result), std::move(*you)};
}

}  // namespace

// Needs all four files in `dir`, with no fallback to the compiled-in set; the first that cannot be
// read or parsed ends the load.
Result<RecognitionDocuments> load_recognition_documents(const std::filesystem::path& dir) {
  std::string texts[kDocs];
  for (std::size_t i = 0; i < kDocs; ++i) {
    auto t = read_file(dir / kRecognitionDocumentFiles[i]);
    if (!t) return err(fmt::format("{}: {}", (dir / kRecognitionDocumentFiles[i]).string(), t.error()));
    texts[i] = std::move(*t);
  }
  auto d = parse_documents(texts);
  if (!d) return err(fmt::format("{}/{}", dir.string(), d.error()));
  return d;
}

// `written` stays false on each early return, and the caller tells from it whether there are
// documents to speak of.
TemplateBuildReport build_recognition_documents(const std::filesystem::path& manifest_path,
                                                const std::filesystem::path& out_dir,
                                                const std::optional<std::filesystem::path>& base_dir) {
  TemplateBuildReport report;
  // Comes first because the rosters, strip geometry and thresholds used to judge the captures are
  // all taken from it.
  auto base = load_base(base_dir);
  if (!base) {
    report.refusals.push_back(base.error());
    return report;
  }
  auto manifest = read_manifest(manifest_path, report.refusals);
  if (!manifest) {
    report.refusals.push_back(manifest.error());
    return report;
  }
  std::vector<Capture>& caps = manifest->captures;
  // Added only when nothing else was refused; if the entries were all turned down, their own
  // messages already explain the empty list.
  if (caps.empty() && report.refusals.empty())
    report.refusals.push_back(fmt::format("{}: the manifest lists no captures", manifest_path.string()));

  // Every capture is read and judged before anything is built.
  std::vector<Sample> samples[2];  // T8, SF6
  // A bad capture is noted and skipped, so the loop reaches the rest and their problems are
  // reported in the same run.
  for (std::size_t i = 0; i < caps.size(); ++i) {
    Capture& c = caps[i];
    auto frame = read_png_frame(c.path.string());
    if (!frame) {
      report.refusals.push_back(fmt::format("{}: {}", c.file, frame.error()));
      continue;
    }
    c.frame = std::move(*frame);
    if (!supported_size(c.frame.width, c.frame.height)) {
      report.refusals.push_back(fmt::format("{}: wrong size {} x {}: captures are whole 16:9 screens from 1280 x 720 up",
                                            c.file, c.frame.width, c.frame.height));
      continue;
    }
    // Marker captures leave before the release guard below, because build_you and build_result
    // still need their pixels.
    if (c.kind != Kind::Names) continue;
    // Versus frames are cut here and read again only for the check: hundreds of full screens
    // are not held at once.
    struct Release {
      RgbaFrame& f;
      // Runs whenever this pass of the loop ends, also through the later `continue`, so a refused
      // versus frame is freed as well.
      ~Release() { f = RgbaFrame{}; }
    } release{c.frame};
    // Both sides are looked up before giving up, so two unknown names are reported together.
    bool labels_ok = true;
    for (unsigned side = 0; side < 2; ++side) {
      const bool known = c.t8 ? roster_index(base->docs.t8.templates, c.label[side]).has_value()
                              : roster_index(base->docs.sf6.templates, c.label[side]).has_value();
      if (!known) {
        report.refusals.push_back(fmt::format("{}: \"{}\" is not in the {} roster", c.file, c.label[side],
                                              c.t8 ? "TEKKEN 8" : "Street Fighter 6"));
        labels_ok = false;
      }
    }
    // Must come before the cutting: build_names takes the roster index of a sample's label for
    // granted.
    if (!labels_ok) continue;
    const AssetStrip& strip = c.t8 ? base->docs.t8.strip : base->docs.sf6.strip;
    // One read covers both sides, so it is done once before the loop; only the optional of the
    // capture's own game is filled.
    std::optional<FighterNamesRead> t8_read;
    std::optional<Sf6FighterNames> sf6_read;
    if (c.t8) t8_read = read_fighter_names(c.frame, &base->docs.t8);
    else sf6_read = sf6_read_both(c.frame, &base->docs.sf6);
    for (unsigned side = 0; side < 2; ++side) {
      auto s = cut_glyph(strip_cells(c, side, *base), strip.w, strip.h);
      if (!s) {
        report.refusals.push_back(fmt::format("{}: the {} name strip has no ink; is this the versus screen?", c.file,
                                              side == 0 ? "left" : "right"));
        continue;
      }
      s->capture = i;
      s->side = side;
      if (c.t8) {
        const auto& hit = side == 0 ? t8_read->left : t8_read->right;
        s->readRightByBase = hit && hit->name == c.label[side];
      } else {
        const auto& hit = side == 0 ? sf6_read->left : sf6_read->right;
        s->readRightByBase = hit && hit->roster == c.label[side];
      }
      // Held-out captures go through the same size, label and ink tests, but their samples are
      // dropped here, so they cannot shape the glyphs they later test.
      if (!c.heldOut) samples[c.t8 ? 0 : 1].push_back(std::move(*s));
    }
  }
  if (!report.refusals.empty()) return report;

  DocJson docs[kDocs];
  // Each document starts as a copy of the base and is edited in place, so keys the builders do not
  // touch carry over.
  for (std::size_t i = 0; i < kDocs; ++i) docs[i] = DocJson::parse(base->text[i]);
  build_names(docs[kT8], base->docs.t8.templates, base->docs.t8.strip.h, static_cast<std::int64_t>(base->docs.t8.strip.xStart),
              static_cast<std::int64_t>(base->docs.t8.strip.rEnd), samples[0], caps, "tekken8", report);
  build_names(docs[kSf6], base->docs.sf6.templates, base->docs.sf6.strip.h, static_cast<std::int64_t>(base->docs.sf6.strip.xStart),
              static_cast<std::int64_t>(base->docs.sf6.strip.rEnd), samples[1], caps, "sf6", report);
  build_you(docs[kYou], *base, caps, report);
  build_result(docs[kResult], *base, caps, report);
  // Catches disagreements found while merging, which the earlier test could not know of.
  if (!report.refusals.empty()) return report;

  // A document nothing was rebuilt in is written exactly as it came.
  std::string texts[kDocs];
  for (std::size_t i = 0; i < kDocs; ++i) {
    // Compares parsed values, not text, so the base's own spacing does not make it look changed; a
    // document rebuilt to equal content also keeps its original bytes.
    const bool same = docs[i] == DocJson::parse(base->text[i]);
    texts[i] = same ? base->text[i] : docs[i].dump(1) + "\n";
  }
  // Parsed before anything is written, so a document the readers reject never reaches the
  // directory, and the check uses the very texts that are saved.
  auto built = parse_documents(texts);
  if (!built) {
    report.refusals.push_back(built.error());
    return report;
  }
  // A failure here or in the writes below is reported as a refusal and leaves `written` false.
  if (auto s = ensure_dir(out_dir); !s) {
    report.refusals.push_back(fmt::format("{}: {}", out_dir.string(), s.error()));
    return report;
  }
  for (std::size_t i = 0; i < kDocs; ++i)
    if (auto s = write_file_atomic(out_dir / kRecognitionDocumentFiles[i], texts[i]); !s) {
      report.refusals.push_back(fmt::format("{}: {}", (out_dir / kRecognitionDocumentFiles[i]).string(), s.error()));
      return report;
    }
  // Set only after all four writes have succeeded; what follows can add misses but no longer
  // refusals.
  report.written = true;

  // Captures are counted before they are loaded again, so one that cannot be reopened still counts
  // as checked and shows up as a miss.
  for (Capture& c : caps) {
    (c.heldOut ? report.heldOut : report.captures) += 1;
    // Holds for the versus captures, whose frames were released after cutting; marker frames are
    // still in memory.
    if (c.frame.pixels.empty()) {
      auto frame = read_png_frame(c.path.string());
      if (!frame) {
        report.misses.push_back(fmt::format("{}: not read again for the check: {}", c.file, frame.error()));
        continue;
      }
      c.frame = std::move(*frame);
    }
    check_capture(c, *built, report);
    // Freed at once, so reloaded versus frames are held one at a time.
    c.frame = RgbaFrame{};
  }
  return report;
}

}  // namespace toravel
