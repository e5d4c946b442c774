// Loading the embedded documents: strict reading, glyph encoding, halos, placements, links.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <thread>

#include "recognition/tiny_assets.h"
#include "tmpl_match/build_once.h"
#include "tmpl_match/embedded_assets.h"
#include "tmpl_match/glyph.h"
#include "tmpl_match/name_assets.h"
#include "tmpl_match/raw_deflate.h"
#include "tmpl_match/sf6/sf6_assets.h"

namespace toravel {
namespace {

using testkit::bar_glyph;
using testkit::hex_of;
using testkit::t8_doc;
using testkit::t8_template;

// Inflates an embedded document to plain text, so that tests can edit it before parsing.
std::string text_of(std::span<const std::uint8_t> z) {
  auto t = raw_inflate(z);
  EXPECT_TRUE(t);
  return std::string(t->begin(), t->end());
}

// Returns the first template with this display text. On a miss the test is already marked as
// failed, and the 0 only lets the caller carry on.
std::uint32_t index_of(const NameAssets& a, const std::string& d) {
  for (std::uint32_t i = 0; i < a.templates.size(); ++i)
    if (a.templates[i].display == d) return i;
  ADD_FAILURE() << d;
  return 0;
}

// The numbers below mirror the embedded document, so they have to change together with it.
TEST(NameAssetsTest, EmbeddedDocumentHasTheStoredTemplatesAndLinks) {
  const NameAssets* a = name_assets();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, name_assets());  // the same process-wide value
  EXPECT_EQ(a->strip.w, 480u);
  EXPECT_EQ(a->strip.h, 40u);
  EXPECT_EQ(a->strip.xStart, 49u);
  EXPECT_EQ(a->strip.rEnd, 434u);
  EXPECT_FLOAT_EQ(a->strip.yTop, 0.73f);
  ASSERT_EQ(a->templates.size(), 42u);
  const std::pair<const char*, std::uint64_t> some[] = {
      {"ARMOR KING", 170}, {"JIN", 44}, {"JACK-8", 96}, {"FAHKUMRAM", 177}, {"BOB", 56}};
  for (auto [d, w] : some) EXPECT_EQ(a->templates[index_of(*a, d)].w, w) << d;
  EXPECT_EQ(a->templates[0].display, "ARMOR KING");
  EXPECT_EQ(a->templates[0].roster, "Armor King");
  EXPECT_EQ(a->templates[index_of(*a, "JACK-8")].roster, "Jack-8");
  EXPECT_EQ(a->templates[index_of(*a, "MIARY ZO")].roster, "Miary Zo");
  for (const GlyphTemplate& g : a->templates) {
    // Nine placements stand for the shifts -4 to +4 around each anchor. A smaller list would mean
    // that a shifted name no longer fits the strip.
    EXPECT_EQ(g.left.size(), 9u) << g.display;
    EXPECT_EQ(g.right.size(), 9u) << g.display;
  }
  const auto& t = a->templates;
  const std::uint32_t king = index_of(*a, "KING"), ak = index_of(*a, "ARMOR KING");
  const std::uint32_t jin = index_of(*a, "JIN"), jun = index_of(*a, "JUN"), dj = index_of(*a, "DEVIL JIN");
  const std::uint32_t kuni = index_of(*a, "KUNIMITSU"), yoshi = index_of(*a, "YOSHIMITSU");
  // suffixOf leads from a shorter name to the longer one that ends in it, here from KING to ARMOR
  // KING. rival joins two similar names in both directions. The links are independent: KING has
  // only the first, JUN only the second, and JIN has both.
  EXPECT_EQ(t[king].suffixOf, ak);
  EXPECT_FALSE(t[king].rival);
  EXPECT_EQ(t[jin].suffixOf, dj);
  EXPECT_EQ(t[jin].rival, jun);
  EXPECT_EQ(t[jun].rival, jin);
  EXPECT_FALSE(t[jun].suffixOf);
  EXPECT_EQ(t[kuni].rival, yoshi);
  EXPECT_EQ(t[yoshi].rival, kuni);
}

TEST(NameAssetsTest, PlacementBitsSitAtAbsoluteStripColumns) {
  const NameAssets* a = name_assets();
  ASSERT_NE(a, nullptr);
  const std::uint64_t h = a->strip.h;
  for (const GlyphTemplate& g : a->templates)
    for (const auto* list : {&g.left, &g.right})
      for (const GlyphPlacement& p : *list) {
        // Four words of 64 bits hold a glyph of up to 193 columns at any offset, since 63 + 193 =
        // 256.
        EXPECT_LE(p.wordsPerRow, 4u);
        for (std::uint64_t y = 0; y < h; ++y)
          for (std::uint64_t x = 0; x < g.w; ++x) {
            const std::uint64_t col = p.c0 + x;
            // Rows store only the words the glyph touches, starting at firstWord, while bit
            // positions still count from the strip's left edge. With firstWord 2, column 130 is
            // bit 2 of the row's first stored word.
            const std::uint64_t word = y * p.wordsPerRow + col / 64 - p.firstWord;
            const bool ink = (p.inkBits[word] >> (col % 64)) & 1;
            const bool halo = (p.haloBits[word] >> (col % 64)) & 1;
            // One wrong offset would disagree in a great many cells, so the test stops at the
            // first.
            ASSERT_EQ(ink, g.ink[y * g.w + x] == 1);
            ASSERT_EQ(halo, g.halo[y * g.w + x] == 1);
          }
      }
}

TEST(GlyphTest, HexPairsAndByteCounts) {
  // w = 10: two bytes a row; columns 0..3 and 8 inked is f080.
  const auto m = glyph_from_hex("f080", 10, 1);
  ASSERT_TRUE(m);
  EXPECT_EQ(*m, (std::vector<std::uint8_t>{1, 1, 1, 1, 0, 0, 0, 0, 1, 0}));
  EXPECT_EQ(glyph_from_hex("F080", 10, 1), m);               // upper-case digits
  EXPECT_EQ(glyph_from_hex("f080f", 10, 1), m);              // an odd last character is ignored
  // The second byte bf is 10111111, but only its top two bits belong to columns 8 and 9. They read
  // 1 and 0, the same as in 80.
  EXPECT_EQ(glyph_from_hex("f0bf", 10, 1), m);               // bits past the row end are ignored
  // A plus sign may lead a pair, so +7 has the value 7, but it may not follow a digit.
  EXPECT_EQ(glyph_from_hex("+7", 8, 1), glyph_from_hex("07", 8, 1));
  EXPECT_FALSE(glyph_from_hex("7+", 8, 1));
  EXPECT_FALSE(glyph_from_hex("g0", 8, 1));
  EXPECT_FALSE(glyph_from_hex("0 ", 8, 1));
  const std::string row(4, '0');  // one 10-wide row = 2 bytes
  std::string forty;
  for (int i = 0; i < 40; ++i) forty += row;
  EXPECT_TRUE(glyph_from_hex(forty, 10, 40));
  // The byte count has to match exactly: 2 bytes a row times 40 rows is 80, and one byte fewer or
  // more is refused.
  EXPECT_FALSE(glyph_from_hex(forty.substr(2), 10, 40));  // 79 bytes
  EXPECT_FALSE(glyph_from_hex(forty + "00", 10, 40));     // 81 bytes
}

TEST(GlyphTest, HaloIsTheChebyshevTwoRingOfTheInk) {
  // The fixed seed gives the same masks on every run, so a failure can be repeated.
  std::mt19937 rng(5);
  for (int trial = 0; trial < 20; ++trial) {
    // Widths run from 3 to 13 and heights from 2 to 8, so on many masks the ring is cut off at the
    // edges.
    const int w = 3 + trial % 11, h = 2 + trial % 7;
    std::vector<std::uint8_t> m(static_cast<std::size_t>(w * h));
    for (auto& v : m) v = rng() % 9 == 0;
    const auto halo = halo_mask(m, w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // The slow reference looks at every cell of the mask: a cell is halo if it is not ink
        // itself and some ink lies at most two steps away, diagonals included.
        bool near = false;
        for (int yy = 0; yy < h; ++yy)
          for (int xx = 0; xx < w; ++xx)
            near |= m[yy * w + xx] && std::max(std::abs(yy - y), std::abs(xx - x)) <= 2;
        EXPECT_EQ(halo[y * w + x] == 1, !m[y * w + x] && near);
      }
  }
  // An ink cell in a corner only marks the cells that exist.
  std::vector<std::uint8_t> corner(25, 0);
  corner[0] = 1;
  const auto h = halo_mask(corner, 5, 5);
  int n = 0;
  for (auto v : h) n += v;
  // The ring covers a 3 by 3 corner of the grid, and taking away the ink cell leaves 9 - 1 = 8.
  EXPECT_EQ(n, 8);
}

TEST(NameAssetsTest, EmptyGlyphHasEmptyHaloAndUnitCounts) {
  const Json doc = t8_doc(Json::array({t8_template("BLANK", bar_glyph(12, 40, 0, 0))}));
  const auto a = parse_name_assets(doc.dump());
  ASSERT_TRUE(a);
  // Both counts are stored as 1 for a blank glyph, not 0, which keeps a division by either of them
  // defined.
  EXPECT_EQ(a->templates[0].inkCount, 1.0f);
  EXPECT_EQ(a->templates[0].haloCount, 1.0f);
}

// A placement must start at column 0 or later and end within the 480 columns. For width 428 the
// left shift +3 gives 52 + 428 = 480, which just fits, and +4 is dropped. For width 431 the right
// anchor is 434 - 431 = 3, so shift -4 would start at -1 and is dropped.
TEST(NameAssetsTest, PlacementsKeepOnlyShiftsInsideTheStrip) {
  const Json doc = t8_doc(Json::array({t8_template("WIDE", bar_glyph(428, 40, 0, 428)),
                                       t8_template("WIDER", bar_glyph(431, 40, 0, 431))}));
  const auto a = parse_name_assets(doc.dump());
  ASSERT_TRUE(a);
  auto c0s = [](const std::vector<GlyphPlacement>& l) {
    std::vector<std::uint32_t> v;
    for (const auto& p : l) v.push_back(p.c0);
    return v;
  };
  // 428 wide: left shifts -4..+3 (c0 45..52), right all nine (rEnd - w = 6, c0 2..10).
  EXPECT_EQ(c0s(a->templates[0].left), (std::vector<std::uint32_t>{45, 46, 47, 48, 49, 50, 51, 52}));
  EXPECT_EQ(a->templates[0].right.size(), 9u);
  // 431 wide: left shifts -4..0, right shifts -3..+4 (c0 0..7).
  EXPECT_EQ(c0s(a->templates[1].left), (std::vector<std::uint32_t>{45, 46, 47, 48, 49}));
  EXPECT_EQ(c0s(a->templates[1].right), (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST(NameAssetsTest, SuffixAndRivalLinksFromAnyDocument) {
  const auto g = bar_glyph(20, 40, 2, 10);
  const Json doc = t8_doc(Json::array({t8_template("JUN", g), t8_template("JIN", g),
                                       t8_template("JIN", g), t8_template("KING", g)}),
                          Json{{"JIN", "DEVIL JIN"}, {"NOBODY", "JUN"}, {"KING", "JUN"}});
  const auto a = parse_name_assets(doc.dump());
  ASSERT_TRUE(a);
  // JUN and JIN become rivals although the pair list does not join them. Where a name occurs
  // twice, only its first template takes part, so the JIN at index 2 stays unlinked.
  EXPECT_EQ(a->templates[0].rival, 1u);  // the first JIN
  EXPECT_EQ(a->templates[1].rival, 0u);
  EXPECT_FALSE(a->templates[2].rival);
  EXPECT_FALSE(a->templates[1].suffixOf);  // DEVIL JIN is not in this document
  // The pair list is followed as written: KING is no ending of JUN, yet the link is made. Pairs
  // naming a template that is not in the document are skipped.
  EXPECT_EQ(a->templates[3].suffixOf, 0u);
}

// One valid tiny document, then variants that must fail as a whole or load as before.
std::string tiny_doc_text() {
  // Columns 0 to 3 are inked, so each of the 40 rows reads f000. The variants below search for
  // that start and for the exact spelling of this text, so a change here has to be carried over to
  // them.
  const std::string hex = hex_of(bar_glyph(10, 40, 0, 4));
  return "{\"version\":1,\"strip\":{\"w\":480,\"h\":40,\"xStart\":49,\"rEnd\":434,"
         "\"yTop\":0.73,\"yBottom\":0.815},\"suffixPairs\":{},\"templates\":[{\"display\":"
         "\"ABC\",\"roster\":\"Abc\",\"w\":10,\"glyphHex\":\"" + hex + "\"}]}";
}

// Replaces the first match only. A fragment that is not found fails the test, since the unchanged
// document would otherwise load and make an accepting case pass without testing anything.
std::string replace_once(std::string s, const std::string& from, const std::string& to) {
  const auto at = s.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

TEST(NameAssetsTest, StrictReadingRejectsTheWholeDocument) {
  const std::string ok = tiny_doc_text();
  // The unedited text must load, or the rejections below would prove nothing about the edits.
  ASSERT_TRUE(parse_name_assets(ok));
  // A repeated key is refused even when both values agree, and an integer field does not accept
  // 10.0. 1e39 is larger than a 32-bit float can hold. Removing one f000 leaves 39 rows, which is
  // 78 bytes where 80 are needed. Texts with a NUL carry an explicit length, because a plain
  // literal would stop at it. The cut-off escapes end the input where the reader still expects
  // another character.
  const std::pair<const char*, std::string> bad[] = {
      {"missing w", replace_once(ok, "\"w\":10,", "")},
      {"w twice", replace_once(ok, "\"w\":10,", "\"w\":10,\"w\":10,")},
      {"w as text", replace_once(ok, "\"w\":10,", "\"w\":\"10\",")},
      {"w a fraction", replace_once(ok, "\"w\":10,", "\"w\":10.5,")},
      {"w written as float", replace_once(ok, "\"w\":10,", "\"w\":10.0,")},
      {"w negative", replace_once(ok, "\"w\":10,", "\"w\":-10,")},
      {"yTop as text", replace_once(ok, "\"yTop\":0.73", "\"yTop\":\"0.73\"")},
      {"yTop beyond f32", replace_once(ok, "\"yTop\":0.73", "\"yTop\":1e39")},
      {"strip key twice", replace_once(ok, "\"strip\":", "\"strip\":{},\"strip\":")},
      {"no templates", replace_once(ok, "\"templates\"", "\"templatez\"")},
      {"suffix value not text", replace_once(ok, "\"suffixPairs\":{}", "\"suffixPairs\":{\"A\":1}")},
      {"bad pair", replace_once(ok, "\"glyphHex\":\"f0", "\"glyphHex\":\"g0")},
      {"short glyph", replace_once(ok, "\"glyphHex\":\"f000", "\"glyphHex\":\"")},
      {"malformed", ok.substr(0, ok.size() - 1)},
      {"trailing garbage", ok + "x"},
      {"NUL then anything after the document", ok + std::string("\0x", 2)},
      {"NUL right after the document", ok + std::string(1, '\0')},
      {"NUL inside a text", replace_once(ok, "\"ABC\"", std::string("\"AB\0C\"", 6))},
      {"ending right at an escape", ok.substr(0, ok.find("\"ABC") + 4) + "\\"},
      {"ending inside a \\u escape", ok.substr(0, ok.find("\"ABC") + 4) + "\\u00"},
      {"ending right after an escaped quote", ok.substr(0, ok.find("\"ABC") + 4) + "\\\""},
      {"not an object", "[1,2]"},
  };
  for (const auto& [what, text] : bad) EXPECT_FALSE(parse_name_assets(text)) << what;
}

TEST(NameAssetsTest, UnlistedKeysAndVariantsStillLoad) {
  const std::string ok = tiny_doc_text();
  // Keys the loader does not use may be missing, added or of another type, at the root, in strip
  // and in a template. The pair +0 equals 00, so the glyph is unchanged. In the escape case the
  // last pair is an escaped backslash, so the quote after it really closes the text. Unlike w,
  // yTop may be written either as an integer or as a fraction.
  const std::pair<const char*, std::string> fine[] = {
      {"no version", replace_once(ok, "\"version\":1,", "")},
      {"unknown keys everywhere",
       replace_once(replace_once(replace_once(ok, "\"w\":10,", "\"w\":10,\"extra\":[{\"a\":1}],"),
                                 "\"rEnd\":434,", "\"rEnd\":434,\"note\":\"x\","),
                    "\"version\":1", "\"version\":\"one\",\"generator\":null")},
      {"upper-case hex", replace_once(ok, "\"glyphHex\":\"f0", "\"glyphHex\":\"F0")},
      {"escapes in a text, one right before its closing quote", replace_once(ok, "\"ABC\"", "\"A\\\"B\\u0043\\\\\"")},
      {"plus pair", replace_once(ok, "\"glyphHex\":\"f000", "\"glyphHex\":\"f0+0")},
      {"float yTop as integer", replace_once(ok, "\"yTop\":0.73", "\"yTop\":0")},
      {"empty templates", t8_doc(Json::array()).dump()},
  };
  for (const auto& [what, text] : fine) EXPECT_TRUE(parse_name_assets(text)) << what;
}

TEST(NameAssetsTest, DeflatedLoadingFailsOnABrokenStream) {
  const std::span<const std::uint8_t> z = embedded_t8_names_deflated();
  EXPECT_TRUE(load_name_assets_deflated(z));
  EXPECT_FALSE(load_name_assets_deflated(z.first(z.size() / 2)));
  std::vector<std::uint8_t> junk(z.begin(), z.end());
  // Raw deflate carries no checksum, so the damage has to show while inflating or when the
  // resulting text is parsed.
  junk[10] ^= 0xff;
  junk[11] ^= 0x55;
  EXPECT_FALSE(load_name_assets_deflated(junk));
  EXPECT_FALSE(load_name_assets_deflated({}));
}

TEST(NameAssetsTest, ConcurrentFirstCallersShareOneValue) {
  std::vector<const NameAssets*> seen(8);
  std::vector<std::thread> threads;
  // The vector already has its full size and each thread writes only its own element, so no lock
  // is needed. Reading starts after all threads have joined.
  for (int i = 0; i < 8; ++i) threads.emplace_back([&, i] { seen[i] = name_assets(); });
  for (auto& t : threads) t.join();
  for (const NameAssets* p : seen) EXPECT_EQ(p, seen[0]);
  EXPECT_NE(seen[0], nullptr);
}

TEST(BuildOnceTest, AFailedBuildIsNeverRetried) {
  BuildOnce<int> failed;
  int calls = 0;
  EXPECT_EQ(failed.get([&] { ++calls; return std::optional<int>(); }), nullptr);
  // This build would succeed, but it is not run: the first failure is final, and the counter stays
  // at 1.
  EXPECT_EQ(failed.get([&] { ++calls; return std::optional<int>(5); }), nullptr);
  EXPECT_EQ(calls, 1);
  BuildOnce<int> threw;
  // An exception from the build does not reach the caller. It counts as a failure and gives null,
  // just like an empty optional.
  EXPECT_EQ(threw.get([&]() -> std::optional<int> { ++calls; throw std::runtime_error("x"); }), nullptr);
  EXPECT_EQ(threw.get([&] { ++calls; return std::optional<int>(5); }), nullptr);
  EXPECT_EQ(calls, 2);
}

TEST(BuildOnceTest, ConcurrentFirstCallersWaitForOneBuild) {
  BuildOnce<int> once;
  // The counter is atomic because several threads would raise it at once if the single-build rule
  // were broken.
  std::atomic<int> calls{0};
  std::vector<const int*> seen(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] {
      seen[i] = once.get([&] {
        ++calls;
        // The pause keeps the first build running while the other threads arrive, so they have to
        // wait for it and cannot simply find a finished value.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return std::optional<int>(7);
      });
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(calls.load(), 1);
  for (const int* p : seen) {
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(*p, 7);
  }
}

// --- Street Fighter 6 documents ---------------------------------------------------------------

TEST(Sf6AssetsTest, EmbeddedDocumentsHaveTheStoredShapes) {
  const Sf6Assets* a = sf6_assets();
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->templates.size(), 32u);
  EXPECT_EQ(a->strip.xStart, 52u);
  EXPECT_EQ(a->strip.rEnd, 428u);
  EXPECT_EQ(a->satMax, 40);
  EXPECT_EQ(a->lumSteps, (std::vector<float>{180, 160, 140}));
  EXPECT_EQ(a->templates[0].roster, "Akuma");
  // The display text and the roster name may differ completely, so neither can be worked out from
  // the other.
  EXPECT_EQ(a->templates[22].display, "VEGA");
  EXPECT_EQ(a->templates[22].roster, "M.Bison");
  EXPECT_EQ(a->templates[6].w, 131u);
  int with_prefix = 0, with_suffix = 0;
  for (const auto& t : a->templates) {
    // Adds one for each template whose list is not empty; the length of the list does not matter.
    with_prefix += !t.prefixL.empty();
    with_suffix += !t.suffixR.empty();
    // The lists hold indices into the same template vector, and each one has to point to a wider
    // template than the one that owns the list.
    for (std::uint32_t r : t.prefixL) EXPECT_GT(a->templates[r].w, t.w) << t.display;
    for (std::uint32_t r : t.suffixR) EXPECT_GT(a->templates[r].w, t.w) << t.display;
  }
  EXPECT_EQ(with_prefix, 18);
  EXPECT_EQ(with_suffix, 20);
  const auto& jp = a->templates[9];
  ASSERT_EQ(jp.display, "JP");
  ASSERT_EQ(jp.prefixL.size(), 18u);
  EXPECT_EQ(std::vector<std::uint32_t>(jp.prefixL.begin(), jp.prefixL.begin() + 4),
            (std::vector<std::uint32_t>{0, 1, 2, 3}));
  EXPECT_EQ(a->badges.grid, 6u);
  ASSERT_EQ(a->badges.refs.size(), 4u);
  // A reference has three colour values for each cell of the 6 by 6 grid: 6 * 6 * 3 = 108.
  for (const auto& r : a->badges.refs) EXPECT_EQ(r.rgb.size(), 108u);
  EXPECT_EQ(a->badges.refs[0].rgb[0], 164.0f);

  const ResultTemplate* res = result_template();
  ASSERT_NE(res, nullptr);
  EXPECT_EQ(res->litCells.size(), 2621u);
  EXPECT_EQ(res->darkCells.size(), 4758u);
  EXPECT_EQ(res->x0, 40);
  EXPECT_EQ(res->y0, 56);
  const YouTemplate* you = you_template();
  ASSERT_NE(you, nullptr);
  // Ink cells are stored as 0 or 1, so their sum is the number of inked cells.
  auto count = [](const std::vector<std::uint8_t>& v) {
    int n = 0;
    for (auto c : v) n += c;
    return n;
  };
  EXPECT_EQ(count(you->right.ink), 212);
  EXPECT_EQ(count(you->left.ink), 214);
  EXPECT_EQ(you->right.x0, 1668);
  EXPECT_EQ(you->left.x0, 211);
}

// This text is laid out with spaces and line breaks, so the fragments to replace below must match
// them, unlike in the compact document above.
std::string sf6_text() { return text_of(embedded_sf6_names_deflated()); }

TEST(Sf6AssetsTest, LoaderFailuresAndVariants) {
  const std::string ok = sf6_text();
  ASSERT_TRUE(parse_sf6_assets(ok));
  // Renaming the key makes satMax missing, and the unknown satMin does not stand in for it.
  EXPECT_FALSE(parse_sf6_assets(replace_once(ok, "\"satMax\": 40", "\"satMin\": 40")));
  EXPECT_FALSE(parse_sf6_assets(replace_once(ok, "\"satMax\": 40", "\"satMax\": 40.5")));
  // The value 3000000000 is beyond the signed 32-bit maximum of 2147483647.
  EXPECT_FALSE(parse_sf6_assets(replace_once(ok, "\"satMax\": 40", "\"satMax\": 3000000000")));
  // lumMin and game are not needed by the loader, so leaving one out or changing the other's type
  // does no harm.
  EXPECT_TRUE(parse_sf6_assets(replace_once(ok, "\"lumMin\": 180,", "")));
  EXPECT_TRUE(parse_sf6_assets(replace_once(ok, "\"game\": \"sf6\"", "\"game\": 6")));
  const auto at = ok.find("\"lumSteps\"");
  const auto end = ok.find(']', at);
  // Cuts out the whole array from its key to the closing bracket, however its numbers are laid
  // out. An empty list is then refused, while a single step is enough.
  const std::string steps = ok.substr(at, end - at + 1);
  EXPECT_FALSE(parse_sf6_assets(replace_once(ok, steps, "\"lumSteps\": []")));
  const auto one = parse_sf6_assets(replace_once(ok, steps, "\"lumSteps\": [180]"));
  ASSERT_TRUE(one);
  EXPECT_EQ(one->lumSteps, std::vector<float>{180});
  // Unknown pair keys and names are dropped, the other indices keep their order.
  const auto odd = parse_sf6_assets(replace_once(replace_once(ok, "\"MARISA\",\n   \"CAMMY\"",
                                                              "\"MARISA\",\n   \"NOBODY\",\n   \"CAMMY\""),
                                                 "\"ELENA\": [\n   \"BLANKA\"\n  ],",
                                                 "\"ELENA\": [\n   \"BLANKA\"\n  ],\"NOONE\": [\"RYU\"],"));
  ASSERT_TRUE(odd);
  EXPECT_EQ(odd->templates[5].prefixL, (std::vector<std::uint32_t>{7, 11}));  // JAMIE: MARISA, CAMMY
}

TEST(Sf6AssetsTest, NameIndexListKeepsOrderAndDropsUnknownNames) {
  std::vector<Sf6GlyphTemplate> t(3);
  t[0].display = "A";
  t[1].display = "B";
  t[2].display = "A";
  // The result follows the order of the names asked for and not that of the templates: B is at 1,
  // then A at 0. X is dropped without leaving a gap, and the second A at index 2 is never chosen.
  EXPECT_EQ(name_index_list({"B", "X", "A"}, t), (std::vector<std::uint32_t>{1, 0}));
}

// Edits the parsed document and writes it back as text, so a test can change single rows without
// depending on the layout of the source.
std::string result_text_with(const std::function<void(Json&)>& edit) {
  Json d = Json::parse(embedded_sf6_result_json());
  edit(d);
  return d.dump();
}

TEST(Sf6AssetsTest, ResultPatternShapeRules) {
  ASSERT_TRUE(parse_result_template(std::string(embedded_sf6_result_json())));
  // A row must have exactly 326 characters; one fewer and one more are both refused, as is a
  // missing row.
  EXPECT_FALSE(parse_result_template(result_text_with([](Json& d) { d["rows"][3] = std::string(325, '.'); })));
  EXPECT_FALSE(parse_result_template(result_text_with([](Json& d) { d["rows"][3] = std::string(327, '.'); })));
  EXPECT_FALSE(parse_result_template(result_text_with([](Json& d) { d["rows"].erase(d["rows"].begin()); })));
  EXPECT_FALSE(parse_result_template(result_text_with([](Json& d) {
    for (auto& r : d["rows"]) {
      std::string s = r.get<std::string>();
      // Without any 'o' the pattern lacks a kind of cell it needs, so it is refused although its
      // size is still right.
      std::replace(s.begin(), s.end(), 'o', '.');
      r = s;
    }
  })));
  // Other characters count as untested cells; a multi-byte character is one cell.
  const auto t = parse_result_template(result_text_with([](Json& d) {
    std::string s = d["rows"][0].get<std::string>();
    // Two characters give way to two others that take three bytes. The row is now 327 bytes long
    // but still 326 cells wide, and the lit count stays the same because no lit cell was replaced.
    s.replace(0, 2, "x\xC3\xA9");
    d["rows"][0] = s;
  }));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->litCells.size(), 2621u);
}

TEST(Sf6AssetsTest, YouPatternShapeRules) {
  const Json d = Json::parse(embedded_sf6_you_json());
  ASSERT_TRUE(parse_you_template(d.dump()));
  Json short_rows = d;
  // Only the top-level rows lose a line; those under left stay whole, and still nothing is loaded.
  short_rows["rows"].erase(short_rows["rows"].begin());
  EXPECT_FALSE(parse_you_template(short_rows.dump()));  // both sides or nothing
  Json no_band = d;
  no_band.erase("bandY");
  EXPECT_TRUE(parse_you_template(no_band.dump()));
  Json multibyte = d;
  std::string row = multibyte["left"]["rows"][0].get<std::string>();
  row.replace(0, 1, "\xE2\x96\xA0");  // one character, three bytes
  multibyte["left"]["rows"][0] = row;
  const auto you = parse_you_template(multibyte.dump());
  ASSERT_TRUE(you);
  // The three-byte character fills one cell, so the row keeps its width, and being unknown it does
  // not count as ink.
  EXPECT_EQ(you->left.ink[0], 0);
  Json dup = d;
  // A parsed object cannot hold the same key twice, so the repeat is put into the dumped text.
  // That text has no space after the colon, which the search fragment relies on.
  std::string text = dup.dump();
  text = replace_once(text, "\"pass\":0.6", "\"pass\":0.6,\"pass\":0.6");
  EXPECT_FALSE(parse_you_template(text));
}

}  // namespace
}  // namespace toravel
