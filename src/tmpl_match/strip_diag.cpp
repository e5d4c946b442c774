/*
 * Reads the name strip on both sides of a frame, under two vertical layouts each, and writes what
 * was seen as a compact JSON document with brightness figures, scores, candidates and packed ink
 * masks. A primary call also stores both sides' picks and full score lists in a mutex-guarded
 * table. The lookup functions later answer from that table, so they find nothing until a primary
 * call has run. The public overloads without assets or table arguments forward to the fuller ones
 * with the process-wide instances. Scores are matched to names by position in the template list,
 * so the writing and the reading call must use the same assets.
 */
#include "tmpl_match/strip_diag.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "common/numeric.h"
#include "tmpl_match/raw_deflate.h"
#include "tmpl_match/score_order.h"

namespace toravel {
namespace {

// Rounded to `scale` (1000: three decimals), halves away from zero; not finite → null.
Json rounded(double v, double scale) {
  if (!std::isfinite(v)) return Json(nullptr);
  return Json(std::round(v * scale) / scale);
}
Json r3(float v) { return rounded(static_cast<double>(v), 1000.0); }
// Unlike r3 this keeps the full value, so a threshold or score is not altered by rounding; NaN and
// infinities become null because JSON has no number for them.
Json plain(float v) {
  if (!std::isfinite(v)) return Json(nullptr);
  return Json(static_cast<double>(v));
}

// One layout's reading of a side. The features are kept beside the match because the histogram and
// the second mask are computed from them once the better layout is known.
struct PassReading {
  StripMatch match;
  const char* band;
  std::vector<PixelFeature> features;
};

std::string display_of(const NameAssets& a, std::uint32_t i) {
  // An index past the template list yields an empty name rather than an out-of-range read.
  return i < a.templates.size() ? a.templates[i].display : std::string();
}

// Comparison key for names: ASCII letters and digits only, in upper case, so "Ab-1 c" and "AB1C"
// give the same key.
std::string key_of(std::string_view text) {
  std::string k = keep_alnum(text);
  for (char& c : k) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return k;
}

Json candidate_json(const NameAssets& a, const StripCandidate& c) {
  Json o = Json::object();
  o["mg"] = r3(c.margin);
  o["pick"] = display_of(a, c.index);
  o["rc"] = r3(c.coverage);
  o["sc"] = r3(c.score);
  o["th"] = plain(c.threshold);
  return o;
}

}  // namespace

void FiredScoreTable::replace(std::vector<FiredSide> sides) {
  std::lock_guard<std::mutex> lock(mu_);
  // The swap leaves the old scores in the parameter, which outlives the lock guard, so their
  // memory is freed after the mutex is released.
  sides_.swap(sides);
  written_ = true;
}

FiredScoreTable& fired_score_table() {
  // Built on first use; the language makes that initialisation safe when several threads arrive at
  // once.
  static FiredScoreTable table;
  return table;
}

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  static const char* kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Exact output size, padding included: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  const std::size_t rest = bytes.size() - i;
  // One leftover byte fills two characters, the second padded with zero bits: 0xFF gives indices
  // 63 and 48, so "/w==".
  if (rest == 1) {
    const std::uint32_t v = bytes[i] << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (rest == 2) {
    const std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

std::string keep_alnum(std::string_view text) {
  std::string out;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    // Explicit ranges keep the result independent of the locale and drop every byte of a
    // multi-byte UTF-8 character.
    if ((u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z')) out += c;
  }
  return out;
}

std::optional<std::string> pack_mask_text(const std::vector<std::uint8_t>& mask,
                                          std::uint64_t strip_w) {
  if (strip_w == 0) return std::nullopt;  // no row width: nothing to pack
  // Whole rows only: mask entries after the last full row are left out.
  const std::uint64_t rows = mask.size() / strip_w;
  // Each row starts on a fresh byte, the leftmost pixel in the highest bit. With strip_w 10 a row
  // takes 2 bytes, and column 10 - 1 = 9 sets 0x80 >> 1 = 0x40 in the second.
  const std::uint64_t row_bytes = (strip_w + 7) / 8;
  std::vector<std::uint8_t> bytes(rows * row_bytes, 0);
  for (std::uint64_t r = 0; r < rows; ++r)
    for (std::uint64_t c = 0; c < strip_w; ++c)
      if (mask[r * strip_w + c] != 0)
        bytes[r * row_bytes + c / 8] |= static_cast<std::uint8_t>(0x80u >> (c % 8));
  auto z = raw_deflate_best(bytes);
  if (!z) return std::nullopt;
  return base64_encode(*z);
}

Json top_candidates_json(const NameAssets& assets, const std::vector<std::uint32_t>& order,
                         std::size_t count, const std::vector<float>& scores) {
  Json out = Json::array();
  for (std::size_t i = 0; i < order.size() && i < count; ++i) {
    const std::uint32_t k = order[i];
    out.push_back(Json::array({display_of(assets, k), k < scores.size() ? r3(scores[k]) : Json()}));
  }
  return out;
}

Json hit_trace_rows_json(const NameAssets& assets, const std::vector<SweepRow>& rows) {
  Json out = Json::array();
  for (const SweepRow& r : rows) {
    Json row = Json::array({static_cast<std::int64_t>(saturating_u32(r.threshold)),
                            display_of(assets, r.index), r3(r.score), r3(r.coverage),
                            r3(r.margin)});
    // A row has five entries, or six when there is a runner-up, so a reader must go by its length.
    if (r.runnerUp) row.push_back(display_of(assets, *r.runnerUp));
    out.push_back(std::move(row));
  }
  return out;
}

std::optional<std::string> describe_name_strips(const RgbaFrame& frame, std::string_view mode,
                                                bool primary) {
  return describe_name_strips(frame, mode, primary, name_assets(), fired_score_table());
}

std::optional<std::string> describe_name_strips(const RgbaFrame& frame, std::string_view mode,
                                                bool primary, const NameAssets* assets,
                                                FiredScoreTable& table) {
  // Returns before the table is touched, so scores from an earlier primary call stay in place.
  if (!assets) return std::nullopt;
  const bool whole = rgba_frame_complete(frame);
  // An incomplete frame counts as 0 by 0: the lattice loop never reads its pixels, and the
  // document is still written with h and w of 0.
  const std::uint32_t FW = whole ? frame.width : 0, FH = whole ? frame.height : 0;

  // Brightness summary over a 16-pixel lattice.
  double sum = 0.0;
  std::uint64_t n = 0, bright = 0;
  for (std::uint32_t y = 0; y < FH; y += 16)
    for (std::uint32_t x = 0; x < FW; x += 16) {
      const std::uint8_t* p = frame.pixels.data() + (std::size_t{y} * FW + x) * 4;
      const float lum = (0.299f * static_cast<float>(p[0]) + 0.587f * static_cast<float>(p[1])) +
                        0.114f * static_cast<float>(p[2]);
      sum += lum;
      bright += lum > 160.0f;
      ++n;
    }
  // With no samples the sums are zero, and dividing by 1 gives 0 instead of NaN.
  const double samples = n == 0 ? 1.0 : static_cast<double>(n);
  Json lum = Json::object();
  lum["avg"] = rounded(sum / samples, 10.0);
  // Percentage of samples brighter than 160, to one decimal: 1 of 3 gives round(333.3) / 10 =
  // 33.3.
  lum["bright"] = std::round(1000.0 * static_cast<double>(bright) / samples) / 10.0;

  Json sides = Json::array(), strips = Json::array();
  std::vector<FiredSide> fired;
  for (unsigned side = 0; side < 2; ++side) {
    PassReading reads[2];
    for (int i = 0; i < 2; ++i) {
      const LayoutPass& pass = kLayoutPasses[i];
      reads[i].features = crop_name_strip(frame, side, pass_geometry(assets->strip, pass));
      reads[i].match = match_strip(*assets, reads[i].features, side, true);
      reads[i].band = pass.label;
    }
    // The better layout is the pick; equal scores keep the normal layout first.
    const int pick_i = ranks_above(reads[1].match.score, reads[0].match.score) ? 1 : 0;
    const PassReading& pick = reads[pick_i];
    const PassReading& other = reads[1 - pick_i];
    const StripMatch& m = pick.match;

    std::uint64_t bands[16] = {};
    for (const PixelFeature& f : pick.features) {
      // Sixteen bands of width 16: luminance 200 gives floor(12.5) = 12. The clamp runs before the
      // cast to int, so the index stays within 0 to 15.
      const float b = std::floor(f.lum / 16.0f);
      const int band = b >= 15.0f ? 15 : (b > 0.0f ? static_cast<int>(b) : 0);
      ++bands[band];
    }
    const double px = static_cast<double>(std::max<std::size_t>(pick.features.size(), 1));
    Json hist = Json::array();
    // Shares in thousandths, each rounded on its own, so they need not add up to exactly 1000; 3
    // pixels of 8 give 375.
    for (std::uint64_t c : bands) hist.push_back(static_cast<std::int64_t>(std::round(1000.0 * c / px)));

    // Stored whatever the score, left side first, so a pick below the 0.5 bar can be looked up
    // too.
    if (primary) fired.push_back(FiredSide{m.index, m.scores});

    Json s = Json::object();
    s["alt"] = r3(other.match.score);
    s["band"] = pick.band;
    s["hist"] = hist;
    s["ink"] = ink_count(m.mask);
    s["pass"] = m.score >= 0.5f;
    s["pick"] = display_of(*assets, m.index);
    s["rs"] = m.candidate ? candidate_json(*assets, *m.candidate) : Json(nullptr);
    s["side"] = side == 0 ? "L" : "R";
    s["th"] = plain(m.threshold);
    s["top"] = top_candidates_json(*assets, order_by_score(m.scores), 3, m.scores);
    s["tr"] = m.rows.empty() ? Json(nullptr) : hit_trace_rows_json(*assets, m.rows);
    sides.push_back(std::move(s));

    // A primary call packs the masks of both sides; other calls pack one only for a side that
    // scored below 0.5.
    if (primary || m.score < 0.5f) {
      Json st = Json::object();
      st["band"] = pick.band;
      st["side"] = side == 0 ? "L" : "R";
      auto z = pack_mask_text(m.mask, assets->strip.w);
      st["z"] = z ? Json(*z) : Json(nullptr);
      // Above 160 the picked threshold may have cut away ink, so the mask at 160 is added for
      // comparison. At 190, for example, z0 also holds the pixels between 160 and 190 that pass
      // the colour rule; at 160 or below it is null.
      if (m.threshold > 160.0f) {
        auto z0 = pack_mask_text(ink_mask(pick.features, 160.0f), assets->strip.w);
        st["z0"] = z0 ? Json(*z0) : Json(nullptr);
      } else {
        st["z0"] = nullptr;
      }
      strips.push_back(std::move(st));
    }
  }
  // Written once, after both sides are read, so a concurrent lookup sees either the previous pair
  // or this one, never a mix.
  if (primary) table.replace(std::move(fired));

  Json doc = Json::object();
  doc["h"] = FH;
  doc["lum"] = lum;
  doc["mode"] = std::string(mode);
  doc["sh"] = assets->strip.h;
  doc["sides"] = sides;
  doc["strips"] = strips;
  // Needed to unpack the masks: it gives both the pixels in a row and the bytes each row takes.
  doc["sw"] = assets->strip.w;
  doc["v"] = 8;
  doc["w"] = FW;
  return to_compact_json(doc);
}

std::optional<float> fired_score_lookup(std::string_view from, std::string_view to) {
  return fired_score_lookup(from, to, name_assets(), fired_score_table());
}

std::optional<float> fired_score_lookup(std::string_view from, std::string_view to,
                                        const NameAssets* assets, const FiredScoreTable& table) {
  if (!assets) return std::nullopt;
  const std::string kf = key_of(from), kt = key_of(to);
  auto names = [&](const GlyphTemplate& g, const std::string& k) {
    // Either spelling of a template's name is accepted, which lets callers pass the roster or the
    // display form.
    return key_of(g.roster) == k || key_of(g.display) == k;
  };
  std::optional<std::size_t> target;
  for (std::size_t i = 0; i < assets->templates.size(); ++i)
    if (names(assets->templates[i], kt)) {
      // The first template that matches wins when several share a key.
      target = i;
      break;
    }
  if (!target) return std::nullopt;
  // The lambda runs with the table's mutex held, so it must not call replace or with on the same
  // table. It returns the score by value, and no pointer into the table escapes the lock.
  return table.with([&](const std::vector<FiredSide>* sides) -> std::optional<float> {
    if (!sides) return std::nullopt;
    for (const FiredSide& s : *sides) {
      if (s.pickIndex >= assets->templates.size()) continue;
      if (!names(assets->templates[s.pickIndex], kf)) continue;
      // The first side whose pick matches settles the answer: if its list is too short for the
      // target, the other side is not tried.
      if (*target >= s.scores.size()) return std::nullopt;
      return s.scores[*target];
    }
    return std::nullopt;
  });
}

Json fired_correct_score_reply(std::string_view from, std::string_view to) {
  auto v = fired_score_lookup(from, to);
  // An unknown name, an empty table and a score that is not finite all give the same null.
  if (!v || !std::isfinite(*v)) return Json(nullptr);
  return Json(static_cast<double>(*v));
}

}  // namespace toravel
