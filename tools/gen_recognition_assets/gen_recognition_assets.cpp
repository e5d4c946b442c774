// Writes the four recognition documents of assets/recognition. The glyph masks, the RESULT
// heading and the "YOU" marker are our own renderings of the printed words in DejaVu Sans Bold
// (FreeType), fitted to the documents' fixed widths and heights; they are not captures of the
// games. Run: toravel-gen-recognition-assets [FONT.ttf] OUT_DIR
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

// Coverage (0..1) of a text rendered at an oversampled size, with its ink box.
struct Coverage {
  // Cells are stored row by row, so the value at (x, y) is v[y * w + x].
  int w = 0, h = 0;
  std::vector<float> v;
  int inkX0 = 0, inkX1 = 0;  // ink columns [x0, x1)
  // Capitals stand on rows [capTop, baseline). fit_text scales by this span, so accents,
  // descenders and round overshoot do not change the scale.
  int capTop = 0, baseline = 0;
};

// The library and the face are shared by every render call. main opens both before it builds the
// first document and closes them after the last.
FT_Library g_lib;
FT_Face g_face;

// Draws the text on one line with a moving pen, then measures its ink. The text is read byte by
// byte and each byte is taken as a character code, so names must stay plain ASCII.
Coverage render(const std::string& text, int ppem) {
  FT_Set_Pixel_Sizes(g_face, 0, ppem);
  Coverage c;
  // The canvas is generous so that wide glyphs and kerning fit. "YOU" at 175 pixels per em gets 3
  // * 350 + 700 = 1750 columns and 525 rows, with the baseline at row 350.
  c.w = static_cast<int>(text.size()) * ppem * 2 + 4 * ppem;
  c.h = ppem * 3;
  c.v.assign(static_cast<size_t>(c.w) * c.h, 0.0f);
  c.baseline = ppem * 2;
  // Cap height from the bitmap of "H".
  FT_Load_Char(g_face, 'H', FT_LOAD_RENDER | FT_LOAD_NO_HINTING);
  // bitmap_top counts rows upward from the baseline, hence the subtraction. It must be read here,
  // because the next glyph load overwrites the face's single glyph slot.
  c.capTop = c.baseline - g_face->glyph->bitmap_top;
  // Positions are in 1/64 pixel. Starting one em in leaves room for a first glyph whose bitmap
  // reaches left of the pen.
  long pen = ppem * 64;  // 26.6
  FT_UInt prev = 0;
  for (unsigned char ch : text) {
    FT_UInt gi = FT_Get_Char_Index(g_face, ch);
    // Index 0 is the missing glyph, and prev is also 0 before the first letter. Neither takes part
    // in kerning.
    if (prev && gi && FT_HAS_KERNING(g_face)) {
      FT_Vector k;
      FT_Get_Kerning(g_face, prev, gi, FT_KERNING_UNFITTED, &k);
      pen += k.x;
    }
    FT_Load_Glyph(g_face, gi, FT_LOAD_RENDER | FT_LOAD_NO_HINTING);
    const FT_GlyphSlot g = g_face->glyph;
    const int ox = static_cast<int>(pen >> 6) + g->bitmap_left;
    const int oy = c.baseline - g->bitmap_top;
    for (unsigned r = 0; r < g->bitmap.rows; ++r)
      for (unsigned q = 0; q < g->bitmap.width; ++q) {
        const int x = ox + static_cast<int>(q), y = oy + static_cast<int>(r);
        if (x < 0 || y < 0 || x >= c.w || y >= c.h) continue;
        float a = g->bitmap.buffer[r * g->bitmap.pitch + q] / 255.0f;
        float& dst = c.v[static_cast<size_t>(y) * c.w + x];
        // Neighbouring glyph boxes may overlap. Keeping the larger value stops a later glyph's
        // empty corner from erasing ink, and holds coverage at 1 or below.
        dst = std::max(dst, a);
      }
    pen += g->advance.x;
    prev = gi;
  }
  // The bounds start inverted so that the first inked pixel sets both. Text without ink would
  // leave them inverted, so callers must pass at least one visible glyph.
  c.inkX0 = c.w;
  c.inkX1 = 0;
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x)
      if (c.v[static_cast<size_t>(y) * c.w + x] > 0.0f) {
        c.inkX0 = std::min(c.inkX0, x);
        c.inkX1 = std::max(c.inkX1, x + 1);
      }
  return c;
}

// Area-averaged coverage of the source over [x0, x1) × [y0, y1) (fractional bounds).
float area(const Coverage& c, double x0, double x1, double y0, double y1) {
  // Each source pixel counts by the share of it that lies inside the box. For columns [2.25, 4.5)
  // pixels 2, 3 and 4 weigh 0.75, 1 and 0.5, and the sum is divided by 2.25.
  double sum = 0.0, tot = 0.0;
  for (int y = static_cast<int>(std::floor(y0)); y < static_cast<int>(std::ceil(y1)); ++y) {
    const double wy = std::min<double>(y + 1, y1) - std::max<double>(y, y0);
    if (wy <= 0) continue;
    for (int x = static_cast<int>(std::floor(x0)); x < static_cast<int>(std::ceil(x1)); ++x) {
      const double wx = std::min<double>(x + 1, x1) - std::max<double>(x, x0);
      if (wx <= 0) continue;
      // Pixels off the canvas count as empty but still add to the total weight, so a box that
      // hangs over the edge gets a lower value instead of an invalid read.
      float v = (x >= 0 && y >= 0 && x < c.w && y < c.h) ? c.v[static_cast<size_t>(y) * c.w + x] : 0.0f;
      sum += v * wx * wy;
      tot += wx * wy;
    }
  }
  return tot > 0 ? static_cast<float>(sum / tot) : 0.0f;
}

// The text's ink stretched horizontally onto columns [left, left + width) and its cap height onto
// rows [top, bottom) of a W × H canvas: coverage per cell.
std::vector<float> fit_text(const std::string& text, int W, int H, double left, double width,
                            double top, double bottom) {
  const int kOversample = 8;
  // The 0.73 is an estimate of cap height per em and sets just the working resolution: 24 rows
  // give 24 * 8 / 0.73, rounded to 263. The exact fit comes from the measured cap height below, so
  // another font still lands on the requested rows.
  const int ppem = static_cast<int>(std::lround((bottom - top) * kOversample / 0.73));
  Coverage c = render(text, ppem);
  // Source pixels per output cell. The two axes are scaled independently, so letters are squeezed
  // or widened until the ink fills the given width exactly.
  const double sx = (c.inkX1 - c.inkX0) / width;
  const double sy = (c.baseline - c.capTop) / (bottom - top);
  std::vector<float> out(static_cast<size_t>(W) * H, 0.0f);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      // Maps the output cell back to a source box: x = left starts at the first ink column, and x
      // = left + width would start just past the last. Cells outside the fitted area are sampled
      // too, so overshoot and descenders still appear there.
      const double u0 = c.inkX0 + (x - left) * sx, u1 = u0 + sx;
      const double v0 = c.capTop + (y - top) * sy, v1 = v0 + sy;
      out[static_cast<size_t>(y) * W + x] = area(c, u0, u1, v0, v1);
    }
  return out;
}

// Packs the mask one bit per cell, leftmost cell in the highest bit, and starts each row on a new
// byte. A width of 44 takes 6 bytes or 12 hex digits a row, with the last 4 bits zero.
std::string glyph_hex(const std::vector<float>& cov, int w, int h) {
  static const char* kDigits = "0123456789abcdef";
  std::string out;
  const int row_bytes = (w + 7) / 8;
  for (int y = 0; y < h; ++y)
    for (int b = 0; b < row_bytes; ++b) {
      unsigned byte = 0;
      for (int k = 0; k < 8; ++k) {
        const int x = b * 8 + k;
        // The test x < w must come first. Without it the padding bits would be read from the start
        // of the next row, or past the end on the last one.
        if (x < w && cov[static_cast<size_t>(y) * w + x] >= 0.5f) byte |= 0x80u >> k;
      }
      out += kDigits[byte >> 4];
      out += kDigits[byte & 15];
    }
  return out;
}

// Name glyph rows: cap top and baseline inside the 40-row strip.
constexpr double kNameTop = 8.0, kNameBottom = 32.0;

// The display text is what gets drawn, across all w columns; the roster name is merely stored
// beside it. The height is not written per template, so h has to agree with the strip height in
// the enclosing document.
Json name_template(const std::string& display, const std::string& roster, int w, int h) {
  auto cov = fit_text(display, w, h, 0.0, w, kNameTop, kNameBottom);
  Json t;
  t["display"] = display;
  t["roster"] = roster;
  t["w"] = w;
  t["glyphHex"] = glyph_hex(cov, w, h);
  return t;
}

// Just a space begins a new word: "DEVIL JIN" becomes "Devil Jin" and "JACK-8" becomes "Jack-8",
// but a letter after a dot would be lowered.
std::string title_case(const std::string& s) {
  std::string out = s;
  bool start = true;
  for (char& c : out) {
    if (c == ' ') {
      start = true;
      continue;
    }
    // The cast to unsigned char is needed because toupper and tolower are undefined for negative
    // values other than EOF.
    if (start) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    else c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    start = false;
  }
  return out;
}

std::uint32_t mix(std::uint32_t x) {  // deterministic tie-break between equal cells
  x ^= x >> 16;
  x *= 0x7feb352du;
  x ^= x >> 15;
  x *= 0x846ca68bu;
  x ^= x >> 16;
  return x;
}

// The n cells ranked highest by key (ties broken by a fixed hash, so no row is favoured).
std::vector<int> top_cells(const std::vector<float>& key, size_t n, const std::vector<bool>& allowed) {
  std::vector<int> idx;
  for (size_t i = 0; i < key.size(); ++i)
    if (allowed[i]) idx.push_back(static_cast<int>(i));
  std::stable_sort(idx.begin(), idx.end(), [&](int a, int b) {
    if (key[a] != key[b]) return key[a] > key[b];
    // Each step of mix can be undone, so two different cells get different hashes. The order is
    // therefore total, and the same input gives the same picture on every run.
    return mix(a) < mix(b);
  });
  // When fewer than n cells are allowed, all of them are returned and the result is shorter than
  // asked.
  if (idx.size() > n) idx.resize(n);
  return idx;
}

// Chebyshev distance of every cell to the nearest cell of `set` (brute force; small grids).
std::vector<int> distance_to(const std::vector<bool>& set, int W, int H) {
  // The start value means "nothing near". Each set cell updates just the square within 12 cells of
  // it, so greater distances keep 1 << 20. A cell 3 columns and 5 rows away gets 5, and a set cell
  // itself gets 0.
  std::vector<int> d(set.size(), 1 << 20);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      if (!set[static_cast<size_t>(y) * W + x]) continue;
      for (int yy = std::max(0, y - 12); yy < std::min(H, y + 13); ++yy)
        for (int xx = std::max(0, x - 12); xx < std::min(W, x + 13); ++xx) {
          int v = std::max(std::abs(yy - y), std::abs(xx - x));
          int& cell = d[static_cast<size_t>(yy) * W + xx];
          cell = std::min(cell, v);
        }
    }
  return d;
}

std::vector<std::string> rows_of(const std::vector<char>& cells, int W, int H) {
  std::vector<std::string> rows;
  for (int y = 0; y < H; ++y) rows.emplace_back(cells.begin() + y * W, cells.begin() + (y + 1) * W);
  return rows;
}

// RESULT layout in template cells: the word's ink spans these columns and its cap height these rows.
constexpr double kResultLeft = 6, kResultWidth = 314, kResultTop = 12, kResultBottom = 66;
// YOU layout: rows 0-2 and 19-21 stay empty.
constexpr double kYouLeft = 2, kYouWidth = 39, kYouTop = 3, kYouBottom = 19;

// Builds a mask with three marks: '#' for lit, 'o' for dark and '.' for cells in neither group.
// The cell counts are fixed quotas, filled from the best candidates down.
Json result_doc() {
  const int W = 326, H = 78;
  auto cov = fit_text("RESULT", W, H, kResultLeft, kResultWidth, kResultTop, kResultBottom);
  std::vector<bool> ink(cov.size());
  for (size_t i = 0; i < cov.size(); ++i) ink[i] = cov[i] >= 0.5f;
  // Lit cells: the stroke cores, deepest first.
  std::vector<bool> not_ink(cov.size());
  // Distance to the nearest cell without ink is the depth inside a stroke: 1 on its edge, 2 one
  // cell further in. Ranking by it picks the middle of strokes before their borders.
  for (size_t i = 0; i < cov.size(); ++i) not_ink[i] = !ink[i];
  auto depth = distance_to(not_ink, W, H);
  std::vector<float> key(cov.size());
  for (size_t i = 0; i < cov.size(); ++i) key[i] = static_cast<float>(depth[i]);
  auto lit = top_cells(key, 2621, ink);
  // Dark cells: background at least two cells from any ink, nearest first.
  auto dist = distance_to(ink, W, H);
  std::vector<bool> far(cov.size());
  for (size_t i = 0; i < cov.size(); ++i) {
    // Cells that touch the ink have distance 1 and are left out, so a ring one cell wide around
    // the letters stays '.'.
    far[i] = !ink[i] && dist[i] >= 2;
    // top_cells puts the highest key first, so the distance is negated: -2 ranks before -3. The
    // key array can be reused because the lit cells are already chosen.
    key[i] = -static_cast<float>(dist[i]);
  }
  auto dark = top_cells(key, 4758, far);
  std::vector<char> cells(cov.size(), '.');
  // Lit cells come from ink and dark cells from outside it, so the two lists cannot share a cell
  // and neither loop overwrites the other.
  for (int i : lit) cells[i] = '#';
  for (int i : dark) cells[i] = 'o';
  Json d;
  d["version"] = 1;
  // Left, top, right and bottom. The box must measure W by H: 366 - 40 = 326 and 134 - 56 = 78.
  d["box"] = {40, 56, 366, 134};
  d["lumMin"] = 150;
  d["greenRatio"] = 0.6;
  d["darkMax"] = 90;
  d["pass"] = 0.5;
  d["dx"] = 16;
  d["dy"] = 10;
  d["w"] = W;
  d["h"] = H;
  d["rows"] = rows_of(cells, W, H);
  // A printed count below its quota shows that the rendered word offered too few candidates, as
  // can happen after a change of font or layout.
  std::fprintf(stderr, "RESULT: %zu lit, %zu dark cells\n", lit.size(), dark.size());
  return d;
}

// Takes a fixed number of cells by rank instead of a coverage threshold, so the count of '#' is
// exact as long as it is at most the 16 * 43 = 688 allowed cells.
std::vector<std::string> you_rows(size_t ink_cells) {
  const int W = 43, H = 22;
  auto cov = fit_text("YOU", W, H, kYouLeft, kYouWidth, kYouTop, kYouBottom);
  std::vector<bool> allowed(cov.size());
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) allowed[static_cast<size_t>(y) * W + x] = y >= 3 && y < 19;
  auto ink = top_cells(cov, ink_cells, allowed);
  std::vector<char> cells(cov.size(), '.');
  for (int i : ink) cells[i] = '#';
  return rows_of(cells, W, H);
}

Json you_doc() {
  Json d;
  d["version"] = 1;
  d["box"] = {1668, 69, 1711, 91};
  d["bandY"] = {58, 104};
  d["lumMin"] = 180;
  d["satMax"] = 60;
  d["pass"] = 0.6;
  d["w"] = 43;
  d["h"] = 22;
  d["rows"] = you_rows(212);
  // Both boxes are 43 by 22 like the mask. The ranking is the same for both calls, so the left
  // mask is the right one plus the next two cells.
  d["left"] = {{"box", {211, 69, 254, 91}}, {"rows", you_rows(214)}};
  return d;
}

Json t8_doc() {
  const std::vector<std::pair<std::string, int>> names = {
      {"ARMOR KING", 170}, {"EDDY", 74},      {"CLAUDIO", 116},   {"ZAFINA", 97},
      {"PAUL", 65},        {"RAVEN", 91},     {"VICTOR", 95},     {"REINA", 80},
      {"AZUCENA", 125},    {"SHAHEEN", 128},  {"LAW", 63},        {"LEROY", 88},
      {"LEO", 51},         {"LIDIA", 70},     {"MIARY ZO", 128},  {"KUNIMITSU", 154},
      {"HEIHACHI", 129},   {"PANDA", 89},     {"ASUKA", 89},      {"LEE", 52},
      {"XIAOYU", 103},     {"JIN", 44},       {"KAZUYA", 104},    {"NINA", 65},
      {"HWOARANG", 156},   {"FENG", 71},      {"YOSHIMITSU", 165}, {"CLIVE", 80},
      {"ANNA", 74},        {"KUMA", 78},      {"LILI", 50},       {"ALISA", 78},
      {"LARS", 71},        {"JUN", 53},       {"DEVIL JIN", 127}, {"JACK-8", 96},
      {"KING", 66},        {"STEVE", 87},     {"DRAGUNOV", 149},  {"BRYAN", 92},
      {"FAHKUMRAM", 177},  {"BOB", 56}};
  Json d;
  d["version"] = 1;
  d["strip"] = {{"w", 480}, {"h", 40}, {"xStart", 49}, {"rEnd", 434}, {"yTop", 0.73},
                {"yBottom", 0.815}};
  // A braced list whose elements are all pairs starting with a string becomes a JSON object, so
  // this is written as two keys, not as nested arrays.
  d["suffixPairs"] = {{"KING", "ARMOR KING"}, {"JIN", "DEVIL JIN"}};
  Json t = Json::array();
  // The number in the table is the template's width in columns, and 40 repeats the strip height
  // set above.
  for (const auto& [display, w] : names) t.push_back(name_template(display, title_case(display), w, 40));
  d["templates"] = t;
  return d;
}

// Badge references: the first cell row as measured, the other 30 cells filled so that the mean
// over all 36 cells is the measured mean.
Json badge_ref(const char* kind, const char* side, const std::vector<int>& first_row,
               const double mean[3]) {
  // 6 by 6 cells with three channels each make 108 values, stored R, G, B per cell. first_row must
  // hold at least 18 numbers.
  std::vector<int> rgb(108);
  for (int i = 0; i < 18; ++i) rgb[i] = first_row[i];
  for (int ch = 0; ch < 3; ++ch) {
    long total = std::lround(mean[ch] * 36.0);
    long first = 0;
    for (int c = 0; c < 6; ++c) first += first_row[c * 3 + ch];
    long rest = total - first;
    // Whole numbers are spread so that the sum is exact. With a red mean of 133.6 the total is
    // 4810; a first row of 968 leaves 3842, so base is 128, extra is 2, and cells 6 and 7 get 129.
    // The mean must be high enough that rest is not negative.
    long base = rest / 30, extra = rest % 30;
    for (int c = 6; c < 36; ++c) rgb[c * 3 + ch] = static_cast<int>(base + ((c - 6) < extra ? 1 : 0));
  }
  return {{"kind", kind}, {"side", side}, {"rgb", rgb}};
}

Json sf6_doc() {
  // Roster names are spelled out here because title_case cannot derive them: "GOUKI" maps to
  // "Akuma", and "E.HONDA" would come out as "E.honda".
  const std::vector<std::tuple<std::string, std::string, int>> names = {
      {"GOUKI", "Akuma", 78},      {"RASHID", "Rashid", 97},   {"MANON", "Manon", 89},
      {"JURI", "Juri", 60},        {"LUKE", "Luke", 65},       {"JAMIE", "Jamie", 79},
      {"KIMBERLY", "Kimberly", 131}, {"MARISA", "Marisa", 99}, {"LILY", "Lily", 55},
      {"JP", "JP", 32},            {"DEE JAY", "Dee Jay", 116}, {"CAMMY", "Cammy", 91},
      {"RYU", "Ryu", 49},          {"E.HONDA", "E.Honda", 117}, {"BLANKA", "Blanka", 103},
      {"GUILE", "Guile", 75},      {"KEN", "Ken", 50},         {"CHUN-LI", "Chun-Li", 113},
      {"ZANGIEF", "Zangief", 112}, {"DHALSIM", "Dhalsim", 115}, {"A.K.I.", "A.K.I.", 77},
      {"ED", "Ed", 31},            {"VEGA", "M.Bison", 69},    {"TERRY", "Terry", 85},
      {"MAI", "Mai", 44},          {"ELENA", "Elena", 84},     {"SAGAT", "Sagat", 86},
      {"C.VIPER", "C.Viper", 108}, {"ALEX", "Alex", 65},       {"INGRID", "Ingrid", 89},
      {"YASMINE", "Yasmine", 116}, {"ARJUN", "Arjun", 87}};
  Json d;
  d["version"] = 1;
  d["game"] = "sf6";
  d["strip"] = {{"w", 480}, {"h", 40}, {"xStart", 52}, {"rEnd", 428}, {"yTop", 0.75},
                {"yBottom", 0.826}};
  d["binarize"] = {{"lumMin", 180}, {"satMax", 40}};
  // Keys and values are display spellings such as "GOUKI" and "VEGA", not roster names. The text
  // is parsed when the program runs, so a misplaced comma compiles but throws here.
  d["prefixPairsL"] = Json::parse(R"({
    "GOUKI": ["RASHID","MANON","MARISA","CHUN-LI","ZANGIEF","DHALSIM"],
    "RASHID": ["CHUN-LI","ZANGIEF","YASMINE"],
    "MANON": ["MARISA","ZANGIEF"],
    "JURI": ["GOUKI","RASHID","MANON","JAMIE","MARISA","DEE JAY","GUILE","CHUN-LI","ZANGIEF","DHALSIM","TERRY","SAGAT","YASMINE","ARJUN"],
    "LUKE": ["ZANGIEF","TERRY"],
    "JAMIE": ["MARISA","CAMMY"],
    "LILY": ["LUKE"],
    "JP": ["GOUKI","RASHID","MANON","JURI","JAMIE","MARISA","DEE JAY","CAMMY","GUILE","KEN","CHUN-LI","ZANGIEF","DHALSIM","VEGA","MAI","SAGAT","YASMINE","ARJUN"],
    "RYU": ["GOUKI","RASHID","DEE JAY","GUILE","CHUN-LI","DHALSIM","SAGAT","ARJUN"],
    "GUILE": ["CAMMY","CHUN-LI","SAGAT"],
    "KEN": ["GOUKI","RASHID","MANON","MARISA","DEE JAY","CAMMY","GUILE","CHUN-LI","ZANGIEF","DHALSIM","VEGA","SAGAT","ARJUN"],
    "ED": ["GOUKI","RASHID","JURI","LUKE","KIMBERLY","DEE JAY","CAMMY","BLANKA","GUILE","KEN","CHUN-LI","ZANGIEF","DHALSIM","ELENA","SAGAT","ALEX","YASMINE","ARJUN"],
    "VEGA": ["RASHID","CHUN-LI","TERRY","SAGAT","YASMINE"],
    "MAI": ["GOUKI","RASHID","MANON","JURI","JAMIE","MARISA","DEE JAY","CAMMY","GUILE","CHUN-LI","ZANGIEF","DHALSIM","SAGAT","YASMINE","ARJUN"],
    "ELENA": ["BLANKA"],
    "SAGAT": ["RASHID","CHUN-LI","ZANGIEF","DHALSIM","YASMINE"],
    "ALEX": ["RASHID","DEE JAY","BLANKA","ELENA","ARJUN"],
    "ARJUN": ["RASHID","MARISA","CHUN-LI","ZANGIEF","DHALSIM"]})");
  d["suffixPairsR"] = Json::parse(R"({
    "GOUKI": ["RASHID","INGRID"],
    "RASHID": ["ZANGIEF"],
    "MANON": ["MARISA","E.HONDA","BLANKA"],
    "JURI": ["GOUKI","RASHID","INGRID"],
    "LUKE": ["BLANKA","ELENA","YASMINE"],
    "JAMIE": ["MARISA","YASMINE"],
    "MARISA": ["KIMBERLY","ZANGIEF","YASMINE"],
    "LILY": ["KIMBERLY","GUILE"],
    "JP": ["RASHID","MANON","LUKE","JAMIE","MARISA","E.HONDA","BLANKA","ZANGIEF","DHALSIM","VEGA","ELENA","C.VIPER","INGRID","YASMINE","ARJUN"],
    "RYU": ["E.HONDA","BLANKA","ELENA","C.VIPER"],
    "BLANKA": ["E.HONDA"],
    "GUILE": ["RASHID","MARISA","ZANGIEF"],
    "KEN": ["MANON","MARISA","E.HONDA","BLANKA","ZANGIEF","VEGA","ELENA","C.VIPER","ARJUN"],
    "ED": ["RASHID","MANON","LUKE","MARISA","RYU","E.HONDA","BLANKA","KEN","ZANGIEF","VEGA","ELENA","C.VIPER","INGRID","ARJUN"],
    "VEGA": ["MANON","E.HONDA","BLANKA","ELENA","C.VIPER","ARJUN"],
    "MAI": ["GOUKI","JURI","JAMIE","ARJUN"],
    "ELENA": ["BLANKA"],
    "SAGAT": ["KIMBERLY","E.HONDA"],
    "INGRID": ["KIMBERLY","MARISA","ZANGIEF"],
    "ARJUN": ["KIMBERLY","E.HONDA","BLANKA"]})");
  // The empty object is explicit because a default Json value would be written as null.
  d["suffixPairs"] = Json::object();
  d["lumSteps"] = {180, 160, 140};
  d["pass"] = 0.5;
  d["longMin"] = 0.5;
  d["exclMin"] = 0.3;
  d["longGap"] = 0.15;
  Json t = Json::array();
  for (const auto& [display, roster, w] : names) t.push_back(name_template(display, roster, w, 40));
  d["templates"] = t;
  // Channel means in R, G, B order, one set per badge kind and side. badge_ref fills the cells
  // below the first row from them.
  const double cl[3] = {133.6, 73.6, 178.6}, cr[3] = {136.6, 76.0, 180.3};
  const double ml[3] = {166.1, 108.2, 74.4}, mr[3] = {166.0, 108.1, 74.3};
  Json refs = Json::array();
  refs.push_back(badge_ref("C", "L", {164, 108, 204, 145, 47, 204, 157, 81, 195, 163, 92, 197, 171, 76, 220, 168, 117, 212}, cl));
  refs.push_back(badge_ref("C", "R", {188, 129, 221, 144, 47, 204, 156, 81, 194, 162, 93, 197, 173, 75, 221, 187, 131, 221}, cr));
  refs.push_back(badge_ref("M", "L", {140, 58, 3, 173, 105, 48, 174, 113, 60, 154, 91, 39, 171, 120, 68, 98, 38, 2}, ml));
  refs.push_back(badge_ref("M", "R", {141, 57, 2, 173, 104, 48, 173, 114, 59, 154, 92, 39, 170, 120, 69, 98, 38, 2}, mr));
  // The grid of 6 must match the 6 by 6 layout that badge_ref builds.
  d["badges"] = {{"inset", 4}, {"grid", 6}, {"maxDist", 47}, {"boxL", {52, 828, 95, 871}},
                 {"boxR", {1826, 828, 1869, 871}}, {"refs", refs}};
  return d;
}

// The document is already complete when the file is opened and emptied, so an error while building
// it leaves the old file as it was. Folders are not created; a missing one gives false.
bool write(const std::string& path, const Json& doc) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << doc.dump(1) << "\n";
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
  std::string dir;
  if (argc == 3) {
    font = argv[1];
    dir = argv[2];
  } else if (argc == 2) {
    dir = argv[1];
  } else {
    std::fprintf(stderr, "usage: %s [FONT.ttf] OUT_DIR\n", argv[0]);
    return 2;
  }
  // FreeType returns 0 on success, and || opens the face only once the library is up. This must
  // precede the document builders, which all render through g_face.
  if (FT_Init_FreeType(&g_lib) || FT_New_Face(g_lib, font.c_str(), 0, &g_face)) {
    std::fprintf(stderr, "cannot load font %s\n", font.c_str());
    return 1;
  }
  // Each document is built just before its write, and && stops at the first failure: files already
  // written stay, and later ones are not touched.
  bool ok = write(dir + "/t8_names.json", t8_doc()) && write(dir + "/sf6_names.json", sf6_doc()) &&
            write(dir + "/sf6_result.json", result_doc()) && write(dir + "/sf6_you.json", you_doc());
  // The face belongs to the library, so it is released first.
  FT_Done_Face(g_face);
  FT_Done_FreeType(g_lib);
  return ok ? 0 : 1;
}
