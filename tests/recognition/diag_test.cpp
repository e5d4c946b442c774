// Strip diagnostics document and the fired-score table.
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "recognition/frame_synth.h"
#include "recognition/tiny_assets.h"
#include "tmpl_match/raw_deflate.h"
#include "tmpl_match/strip_diag.h"

namespace toravel {
namespace {

const NameAssets& assets() { return *name_assets(); }

// Compares the exact display spelling, so "JACK-8" is found and "Jack-8" is not. versus() uses the
// result directly as an index, so its names must be spelled as in the templates.
int index_of(const std::string& d) {
  for (std::size_t i = 0; i < assets().templates.size(); ++i)
    if (assets().templates[i].display == d) return static_cast<int>(i);
  return -1;
}

// Builds a full HD versus screen with one name on each side; an empty string leaves that side
// blank. Each name is drawn as wide as its own template, so its ink falls on the columns the
// template expects.
RgbaFrame versus(const std::string& l, const std::string& r, bool online = false) {
  RgbaFrame f = testkit::solid_frame(1920, 1080, {22, 26, 44});
  const AssetStrip& s = assets().strip;
  // The online layout is the same strip moved up by 0.095 of the frame height, about 103 rows at
  // 1080.
  const float shift = online ? -0.095f : 0.0f;
  const testkit::StripLayout L{s.yTop + shift, s.yBottom + shift, double(s.xStart), double(s.rEnd)};
  if (!l.empty()) testkit::draw_strip_name(f, L, 0, l, assets().templates[index_of(l)].w, {240, 240, 240});
  if (!r.empty()) testkit::draw_strip_name(f, L, 1, r, assets().templates[index_of(r)].w, {240, 240, 240});
  return f;
}

// Independent decoder, so that base64_encode is not checked against itself. It stops at the first
// character outside the alphabet, which includes the padding. "TWE=" gives 18 bits: two bytes come
// out and the last two bits are dropped.
std::vector<std::uint8_t> base64_decode(const std::string& s) {
  auto val = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    return c == '+' ? 62 : c == '/' ? 63 : -1;
  };
  std::vector<std::uint8_t> out;
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : s) {
    const int v = val(c);
    if (v < 0) break;
    // The accumulator is not masked: old bits shift out at the top, and the cast to a byte below
    // keeps just the eight wanted ones.
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>(acc >> bits));
    }
  }
  return out;
}

TEST(StripDiag, Base64AndKeepAlnum) {
  // Prefixes of one, two and three bytes cover both padding lengths and the unpadded case.
  const std::string m = "Man";
  EXPECT_EQ(base64_encode({}), "");
  EXPECT_EQ(base64_encode(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(m.data()), 1)), "TQ==");
  EXPECT_EQ(base64_encode(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(m.data()), 2)), "TWE=");
  EXPECT_EQ(base64_encode(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(m.data()), 3)), "TWFu");
  // Splits into the six-bit groups 62, 63 and 60, so both non-alphanumeric symbols of the alphabet
  // appear.
  const std::uint8_t hi[] = {0xfb, 0xff};
  EXPECT_EQ(base64_encode(hi), "+/8=");
  // Letters outside ASCII are dropped together with punctuation and spaces.
  EXPECT_EQ(keep_alnum("Jack-8 (é) x_y"), "Jack8xy");
}

TEST(StripDiag, PackedMaskRoundTrips) {
  std::vector<std::uint8_t> mask(480 * 40, 0);
  // A step of 7 has no common factor with 8, so set pixels land on each bit position of a byte. As
  // 480 is not a multiple of 7, the pattern also differs from one row to the next, which would
  // expose swapped rows.
  for (std::size_t i = 0; i < mask.size(); i += 7) mask[i] = 1;
  const auto z = pack_mask_text(mask, 480);
  ASSERT_TRUE(z);
  const auto raw = raw_inflate(base64_decode(*z));
  ASSERT_TRUE(raw);
  // One bit per pixel: 480 / 8 = 60 bytes a row, times 40 rows.
  ASSERT_EQ(raw->size(), 2400u);
  // The leftmost pixel is the highest bit of its byte. Pixel 487 is row 1, column 7: byte 60, bit
  // 0. Using i % 8 in place of the column works because 480 is a multiple of 8.
  for (std::size_t i = 0; i < mask.size(); ++i)
    ASSERT_EQ(((*raw)[(i / 480) * 60 + (i % 480) / 8] >> (7 - i % 8)) & 1, mask[i]) << i;
  EXPECT_FALSE(pack_mask_text(mask, 0));
}

TEST(StripDiag, DocumentOfAFiredPair) {
  FiredScoreTable table;
  // The fourth argument marks this as a primary call, which is what fills the table used by the
  // lookups at the end.
  const auto text = describe_name_strips(versus("JACK-8", "KING"), "tekken-window", true, &assets(), table);
  ASSERT_TRUE(text);
  const Json d = Json::parse(*text);
  EXPECT_EQ(d["v"], 8);
  EXPECT_EQ(d["w"], 1920);
  EXPECT_EQ(d["h"], 1080);
  EXPECT_EQ(d["sw"], 480);
  EXPECT_EQ(d["sh"], 40);
  EXPECT_EQ(d["mode"], "tekken-window");
  EXPECT_EQ(to_compact_json(d), *text);  // compact, keys in byte order
  ASSERT_EQ(d["sides"].size(), 2u);
  const Json& left = d["sides"][0];
  EXPECT_EQ(left["side"], "L");
  EXPECT_EQ(left["pick"], "JACK-8");
  EXPECT_EQ(left["pass"], true);
  EXPECT_EQ(left["band"], "normal");
  EXPECT_TRUE(left["rs"].is_null());  // the first mask read it: no sweep
  EXPECT_TRUE(left["tr"].is_null());
  EXPECT_EQ(left["top"][0][0], "JACK-8");
  EXPECT_EQ(left["top"].size(), 3u);
  // Searched in the raw text because a parsed 160 and 160.0 compare equal, so the check on the
  // decimal form would be lost.
  EXPECT_NE(text->find("\"th\":160.0"), std::string::npos);
  int hist = 0;
  for (const auto& v : left["hist"]) hist += v.get<int>();
  EXPECT_EQ(left["hist"].size(), 16u);
  // Sixteen integer bins share about 1000; rounding each to the nearest can shift the sum by 8 at
  // most.
  EXPECT_NEAR(hist, 1000, 8);
  EXPECT_EQ(d["sides"][1]["pick"], "KING");
  // Primary: both strips with their packed masks; z0 only above 160.
  ASSERT_EQ(d["strips"].size(), 2u);
  EXPECT_TRUE(d["strips"][0]["z"].is_string());
  EXPECT_TRUE(d["strips"][0]["z0"].is_null());
  const auto mask = raw_inflate(base64_decode(d["strips"][0]["z"].get<std::string>()));
  ASSERT_TRUE(mask);
  EXPECT_EQ(mask->size(), 2400u);

  // The table now answers corrections of the fired names, by key.
  const auto self = fired_score_lookup("jack 8", "Jack-8", &assets(), table);
  ASSERT_TRUE(self);
  EXPECT_GT(*self, 0.5f);
  // The first argument selects the side by its fired name, the second the template whose score is
  // wanted. Case, spaces and hyphens do not matter in either.
  const auto other = fired_score_lookup("JACK8", "king", &assets(), table);
  ASSERT_TRUE(other);
  EXPECT_LT(*other, *self);
  const auto right = fired_score_lookup("King", "Armor King", &assets(), table);
  ASSERT_TRUE(right);
  EXPECT_FALSE(fired_score_lookup("Lee", "King", &assets(), table));       // no side picked Lee
  EXPECT_FALSE(fired_score_lookup("King", "Nobody", &assets(), table));     // no such template
  EXPECT_FALSE(fired_score_lookup("King", "キング", &assets(), table));     // other scripts match nothing
  EXPECT_FALSE(fired_score_lookup("King", "King", nullptr, table));
}

TEST(StripDiag, NonPrimaryCallsLeaveTheTableAndOmitPassedStrips) {
  FiredScoreTable table;
  EXPECT_FALSE(fired_score_lookup("King", "King", &assets(), table));  // before any primary call
  // Both sides pass in this call, so the strips array is present but empty, and being non-primary
  // it must not fill the table.
  const auto text = describe_name_strips(versus("JACK-8", "KING"), "console-window", false, &assets(), table);
  ASSERT_TRUE(text);
  EXPECT_EQ(Json::parse(*text)["strips"], Json::array());
  EXPECT_FALSE(fired_score_lookup("King", "King", &assets(), table));
  // A missed side gets its strip object, with its sweep rows.
  const Json miss = Json::parse(*describe_name_strips(versus("LEE", ""), "console-window", false, &assets(), table));
  // LEE on the left passes and is left out, so the single entry belongs to the blank right side.
  ASSERT_EQ(miss["strips"].size(), 1u);
  EXPECT_EQ(miss["strips"][0]["side"], "R");
  EXPECT_EQ(miss["sides"][1]["pass"], false);
}

TEST(StripDiag, SameScoreInBothLayoutsPicksNormal) {
  FiredScoreTable table;
  // On a black frame the two layouts see the same pixels, so the score of the layout not picked
  // equals the best score of the one picked. The tie must fall to normal.
  const Json d = Json::parse(*describe_name_strips(testkit::solid_frame(1920, 1080, {0, 0, 0}), "m", false, &assets(), table));
  EXPECT_EQ(d["sides"][0]["band"], "normal");
  EXPECT_EQ(d["sides"][0]["alt"], d["sides"][0]["top"][0][1]);
  EXPECT_EQ(d["lum"]["avg"], 0.0);
  EXPECT_EQ(d["lum"]["bright"], 0.0);
}

TEST(StripDiag, OnlineLayoutIsPickedWhenItReads) {
  FiredScoreTable table;
  // The names are drawn only at the raised position, so the normal strip has no name to read.
  const Json d = Json::parse(*describe_name_strips(versus("LEO", "NINA", true), "m", false, &assets(), table));
  EXPECT_EQ(d["sides"][0]["band"], "online");
  EXPECT_EQ(d["sides"][0]["pick"], "LEO");
}

TEST(StripDiag, BrightnessSummary) {
  FiredScoreTable table;
  // Top half white: every sample row in the top half is bright.
  RgbaFrame f = testkit::solid_frame(64, 64, {0, 0, 0});
  // Half the pixels are 255 and half 0, hence an average of 127.5 and a bright share of 50
  // percent.
  testkit::fill_rect(f, 0, 0, 64, 32, {255, 255, 255});
  const Json d = Json::parse(*describe_name_strips(f, "m", false, &assets(), table));
  EXPECT_EQ(d["lum"]["bright"], 50.0);
  EXPECT_EQ(d["lum"]["avg"], 127.5);
  // Narrower than 16: column 0 is still sampled.
  const Json n = Json::parse(*describe_name_strips(testkit::solid_frame(5, 40, {255, 255, 255}), "m", false, &assets(), table));
  EXPECT_EQ(n["lum"]["bright"], 100.0);
  EXPECT_FALSE(describe_name_strips(f, "m", false, nullptr, table));
}

TEST(StripDiag, LookupsSeeWholeTables) {
  FiredScoreTable table;
  // KING and LEE swap sides between the two frames, so the table really changes with each write.
  const RgbaFrame a = versus("LEE", "KING"), b = versus("KING", "LEE");
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int i = 0; i < 6; ++i) describe_name_strips(i % 2 ? a : b, "m", true, &assets(), table);
    stop = true;
  });
  while (!stop) {
    // Looks at the table inside the callback while the writer replaces it. The pointer is null
    // until the first primary call finishes; after that a reader must see both sides, each with
    // all 42 template scores, and no half-built state.
    table.with([&](const std::vector<FiredSide>* sides) {
      if (sides) {
        EXPECT_EQ(sides->size(), 2u);
        for (const auto& s : *sides) EXPECT_EQ(s.scores.size(), 42u);
      }
    });
  }
  // Joined before the last lookup, so the table is final. Lee is in both pairs, so the lookup
  // holds whichever was written last.
  writer.join();
  EXPECT_TRUE(fired_score_lookup("Lee", "Lee", &assets(), table));
}

TEST(StripDiag, CommandReplyIsNullWithoutATable) {
  // The process-wide table may already hold a pair from another test; an unknown name is null.
  EXPECT_TRUE(fired_correct_score_reply("Nobody", "King").is_null());
  EXPECT_TRUE(fired_correct_score_reply("King", "").is_null());
}

// Two identical templates and a narrower one, on 960 × 40 frames whose strip is the whole frame
// height, so a full-height name reads the same in both layouts.
TEST(StripDiag, AgreesWithTheReaderOnFramesWhereScoresTie) {
  using testkit::bar_glyph;
  using testkit::t8_template;
  // The twins come from identical bar_glyph calls, so their scores are equal and only their order
  // in the document can decide between them.
  Json doc = testkit::t8_doc(Json::array({t8_template("TWIN1", bar_glyph(20, 40, 0, 20)),
                                          t8_template("TWIN2", bar_glyph(20, 40, 0, 20)),
                                          t8_template("HALF", bar_glyph(20, 40, 0, 10))}));
  doc["strip"]["yTop"] = 0.0;
  doc["strip"]["yBottom"] = 1.0;
  const auto tiny = parse_name_assets(doc.dump());
  ASSERT_TRUE(tiny);
  // Left names start at strip column 49; right names end at 434, in the frame's right half.
  auto frame = [](int left_w, int right_w) {
    // Each half is 480 columns wide and the frame 40 rows high, so one frame pixel is one strip
    // sample and resampling cannot blur the bars.
    RgbaFrame f = testkit::solid_frame(960, 40, {0, 0, 0});
    if (left_w > 0) testkit::fill_rect(f, 49, 0, 49 + left_w, 40, {240, 240, 240});
    // The bar starts at column 414 of the right half whatever its width. A width of 10 therefore
    // inks just the first half of a twin's 20 columns, which is the shape of HALF.
    if (right_w > 0) testkit::fill_rect(f, 480 + 434 - 20, 0, 480 + 434 - 20 + right_w, 40, {240, 240, 240});
    return f;
  };
  struct Row {
    const char* name;
    RgbaFrame frame;
    const char* left;
    const char* right;
    // The full expected ranking on the left side, ties included.
    std::vector<std::string> left_top;
  };
  const std::vector<Row> rows = {
      {"twins tie over a full name on both sides, in both layouts", frame(20, 20), "TWIN1", "TWIN1",
       {"TWIN1", "TWIN2", "HALF"}},
      {"a black frame: every template and both layouts tie", frame(0, 0), "TWIN1", "TWIN1",
       {"TWIN1", "TWIN2", "HALF"}},
      {"a half name: the narrow template first, then the twins in order", frame(10, 20), "HALF", "TWIN1",
       {"HALF", "TWIN1", "TWIN2"}},
      {"only the right side inked", frame(0, 20), "TWIN1", "TWIN1", {"TWIN1", "TWIN2", "HALF"}},
      {"a half name on the right, the left blank", frame(0, 10), "TWIN1", "HALF", {"TWIN1", "TWIN2", "HALF"}},
  };
  // Matches a trace item such as L=TWIN1(0.98,normal). Group 2 is the name and group 3 the layout.
  const std::regex side_re(R"(([LR])=([A-Z0-9]+)\([-0-9.]+,(normal|online)\))");
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const FighterNamesRead read = read_fighter_names(r.frame, &*tiny, SweepExit::Exhaustive);
    FiredScoreTable table;
    const Json d = Json::parse(*describe_name_strips(r.frame, "m", false, &*tiny, table));
    // Name and layout are taken from the trace because it reports a best candidate for both sides
    // even when nothing is inked, as in the black frame.
    std::vector<std::pair<std::string, std::string>> reader;
    for (auto it = std::sregex_iterator(read.trace.begin(), read.trace.end(), side_re);
         it != std::sregex_iterator(); ++it)
      reader.emplace_back((*it)[2], (*it)[3]);
    // Stops here on a count other than two, because the checks below index both entries.
    ASSERT_EQ(reader.size(), 2u) << read.trace;
    EXPECT_EQ(reader[0].first, r.left);
    EXPECT_EQ(reader[1].first, r.right);
    for (unsigned side = 0; side < 2; ++side) {
      const Json& s = d["sides"][side];
      EXPECT_EQ(s["pick"], reader[side].first) << "side " << side;
      EXPECT_EQ(s["band"], reader[side].second) << "side " << side;
      EXPECT_EQ(s["top"][0][0], reader[side].first) << "side " << side;
    }
    std::vector<std::string> top;
    // Only the names are compared: what matters is the order among equal scores, not their values.
    for (const Json& t : d["sides"][0]["top"]) top.push_back(t[0].get<std::string>());
    EXPECT_EQ(top, r.left_top);
  }
}

}  // namespace
}  // namespace toravel
