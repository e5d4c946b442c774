// toravel-make-templates: recognition documents built from labelled captures, checked with the
// real readers, and the refusals of captures it cannot use.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "common/atomic_file.h"
#include "common/json_text.h"
#include "recognition/frame_synth.h"
#include "template_builder.h"
#include "tmpl_match/name_assets.h"
#include "tmpl_match/sf6/sf6_assets.h"
#include "tmpl_match/sf6/sf6_markers.h"
#include "tmpl_match/sf6/sf6_names.h"
#include "tmpl_match/strip_reader.h"

namespace toravel {
namespace {

using testkit::Typeface;

constexpr testkit::Rgb kT8Back{22, 26, 44}, kT8Text{240, 240, 240};
constexpr testkit::Rgb kSf6Back{16, 18, 24}, kSf6Text{235, 235, 235};

struct Resolution {
  std::uint32_t w, h;
};
constexpr Resolution kSmall{1280, 720}, kLarge{1920, 1080};

// The strip position and the name widths come from the shipped assets, whichever face is drawn. A
// serif name is thus stretched over the same columns as the shipped glyph, and only its letter
// shapes differ.
RgbaFrame t8_versus(Resolution r, const GlyphTemplate& a, const GlyphTemplate& b, Typeface face) {
  const AssetStrip& s = name_assets()->strip;
  const testkit::StripLayout L{s.yTop, s.yBottom, double(s.xStart), double(s.rEnd)};
  RgbaFrame f = testkit::solid_frame(r.w, r.h, kT8Back);
  testkit::draw_strip_name(f, L, 0, a.display, double(a.w), kT8Text, face);
  testkit::draw_strip_name(f, L, 1, b.display, double(b.w), kT8Text, face);
  return f;
}

// The same construction with the Street Fighter 6 strip, templates and colours.
RgbaFrame sf6_versus(Resolution r, const Sf6GlyphTemplate& a, const Sf6GlyphTemplate& b, Typeface face) {
  const AssetStrip& s = sf6_assets()->strip;
  const testkit::StripLayout L{s.yTop, s.yBottom, double(s.xStart), double(s.rEnd)};
  RgbaFrame f = testkit::solid_frame(r.w, r.h, kSf6Back);
  testkit::draw_strip_name(f, L, 0, a.display, double(a.w), kSf6Text, face);
  testkit::draw_strip_name(f, L, 1, b.display, double(b.w), kSf6Text, face);
  return f;
}

// The YOU marker over `width` reference columns of its box (the shipped pattern: 39).
RgbaFrame you_frame(Resolution r, unsigned side, Typeface face, double width) {
  const YouTemplate& t = *you_template();
  // Side 1 is the right marker; any other value uses the left one.
  const YouPattern& p = side == 1 ? t.right : t.left;
  RgbaFrame f = testkit::solid_frame(r.w, r.h, kSf6Back);
  // Pattern coordinates are in 1920 x 1080 reference pixels. At 1280 x 720 both factors are 2/3,
  // so a marker 30 columns wide is drawn 20 pixels wide.
  const double sx = r.w / 1920.0, sy = r.h / 1080.0;
  testkit::draw_text(f, "YOU", (p.x0 + 2) * sx, width * sx, (p.y0 + 3) * sy, (p.y0 + 19) * sy, {230, 230, 230}, face);
  return f;
}

// The RESULT heading over `width` reference columns (the shipped pattern: 314).
RgbaFrame result_frame(Resolution r, Typeface face, double width) {
  RgbaFrame f = testkit::solid_frame(r.w, r.h, {90, 120, 160});
  const double sx = r.w / 1920.0, sy = r.h / 1080.0;
  // The heading sits on a dark panel, so its contrast comes from the panel and not from the screen
  // colour. At 720 rows the panel runs from row 20 to row 106.
  testkit::fill_rect(f, 0, static_cast<std::int64_t>(30 * sy), static_cast<std::int64_t>(420 * sx),
                     static_cast<std::int64_t>(160 * sy), {12, 18, 12});
  testkit::draw_text(f, "RESULT", 46 * sx, width * sx, 68 * sy, 122 * sy, {60, 230, 60}, face);
  return f;
}

// Counts as read only if the pattern on the expected side passes and the other one does not. A
// frame that passes on both sides is a failure.
bool you_read(const RgbaFrame& f, const YouTemplate& t, unsigned side) {
  const bool r = sf6_you_score(f, t, t.right) >= t.pass, l = sf6_you_score(f, t, t.left) >= t.pass;
  return side == 1 ? r && !l : l && !r;
}

std::vector<std::string> files_in(const std::filesystem::path& dir) {
  std::vector<std::string> out;
  // A folder that does not exist counts as empty, so a refused build passes the check whether or
  // not it created the output folder.
  if (!std::filesystem::exists(dir)) return out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
  return out;
}

// Binary mode, because the contents are compared byte for byte.
std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A folder of captures and the manifest naming them.
class CaptureSet {
 public:
  // The process id keeps test processes running at the same time apart, and the tag separates sets
  // within one process. Remains of an earlier run under the same name are removed first.
  explicit CaptureSet(const std::string& tag) {
    dir_ = std::filesystem::temp_directory_path() /
           ("toravel-make-templates-" + tag + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "captures");
  }
  ~CaptureSet() { std::filesystem::remove_all(dir_); }

  // Adds a capture with its labels (the "file" field is filled in). Only held-out frames are
  // kept for reading back here: a set holds hundreds of full screens.
  void add(RgbaFrame f, Json entry, bool held_out = false) {
    // Names follow the order of adding: c0.png, c1.png and so on. The refusal cases depend on this
    // when they name the file at fault.
    const std::string name = "c" + std::to_string(entries_.size()) + ".png";
    EXPECT_TRUE(testkit::write_png(f, (dir_ / "captures" / name).string()));
    entry["file"] = name;
    entries_.push_back({std::move(entry), held_out});
    // An empty frame stands in for a capture used for building, so that entries_ and frames_ keep
    // the same indices.
    frames_.push_back(held_out ? std::move(f) : RgbaFrame{});
  }
  // Writes raw bytes under a name chosen by the caller, for files that are not pictures.
  void add_file(const std::string& name, const std::string& bytes, Json entry) {
    std::ofstream((dir_ / "captures" / name).string(), std::ios::binary) << bytes;
    entry["file"] = name;
    entries_.push_back({std::move(entry), false});
    frames_.emplace_back();
  }
  // Lists a file as held out without adding a capture for it.
  void hold_out_missing(const std::string& name) { extra_held_.push_back(name); }

  // Writes the manifest from what has been added so far, so call it after the last add. Held-out
  // captures appear in both lists: with their labels under "captures" and by name under "heldOut".
  std::filesystem::path manifest() {
    Json caps = Json::array(), held = Json::array();
    for (const auto& [e, h] : entries_) {
      caps.push_back(e);
      if (h) held.push_back(e["file"]);
    }
    for (const auto& n : extra_held_) held.push_back(n);
    const auto path = dir_ / "captures" / "manifest.json";
    // The temporary stream closes at the end of this statement, so the manifest is complete on
    // disk when the path is returned.
    std::ofstream(path.string()) << Json{{"captures", caps}, {"heldOut", held}}.dump(1);
    return path;
  }
  // The constructor does not create this folder, so any files in it come from a build.
  std::filesystem::path out() const { return dir_ / "out"; }
  std::filesystem::path dir() const { return dir_; }
  const std::vector<std::pair<Json, bool>>& entries() const { return entries_; }
  // Held-out captures' frames (the others are empty).
  const std::vector<RgbaFrame>& frames() const { return frames_; }

 private:
  std::filesystem::path dir_;
  std::vector<std::pair<Json, bool>> entries_;
  std::vector<RgbaFrame> frames_;
  std::vector<std::string> extra_held_;
};

std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\n";
  return s;
}

// Versus captures of every name of both games: built from pairs at both resolutions, and a
// held-out set of other pairs, half at each resolution.
void add_versus_sets(CaptureSet& set, Typeface face) {
  const auto& t8 = name_assets()->templates;
  const std::size_t n8 = t8.size();
  // Partners are taken at distances 1, 3 and 7 around the list. Each name therefore appears once
  // on either side at either resolution in the building set, and the held-out pairs at distance 7
  // do not occur among the building pairs.
  for (std::size_t i = 0; i < n8; ++i) {
    const auto& a = t8[i];
    set.add(t8_versus(kSmall, a, t8[(i + 1) % n8], face), {{"game", "tekken8"}, {"left", a.roster}, {"right", t8[(i + 1) % n8].roster}});
    set.add(t8_versus(kLarge, a, t8[(i + 3) % n8], face), {{"game", "tekken8"}, {"left", a.roster}, {"right", t8[(i + 3) % n8].roster}});
    const auto& b = t8[(i + 7) % n8];
    // Odd indices use the large size and even ones the small size.
    set.add(t8_versus(i % 2 ? kLarge : kSmall, a, b, face), {{"game", "tekken8"}, {"left", a.roster}, {"right", b.roster}}, true);
  }
  const auto& s6 = sf6_assets()->templates;
  const std::size_t n6 = s6.size();
  // Same scheme for the second game. With 32 names the three distances still give different pairs.
  for (std::size_t i = 0; i < n6; ++i) {
    const auto& a = s6[i];
    set.add(sf6_versus(kSmall, a, s6[(i + 1) % n6], face), {{"game", "sf6"}, {"left", a.roster}, {"right", s6[(i + 1) % n6].roster}});
    set.add(sf6_versus(kLarge, a, s6[(i + 3) % n6], face), {{"game", "sf6"}, {"left", a.roster}, {"right", s6[(i + 3) % n6].roster}});
    const auto& b = s6[(i + 7) % n6];
    set.add(sf6_versus(i % 2 ? kLarge : kSmall, a, b, face), {{"game", "sf6"}, {"left", a.roster}, {"right", b.roster}}, true);
  }
}

TEST(MakeTemplates, BuildsDocumentsThatReadCapturesInAFaceTheShippedOnesMiss) {
  CaptureSet set("serif");
  add_versus_sets(set, Typeface::SerifBold);
  // Markers narrower than the shipped patterns, in the other face.
  for (unsigned side = 0; side < 2; ++side) {
    set.add(you_frame(kSmall, side, Typeface::SerifBold, 30), {{"game", "sf6"}, {"you", side ? "R" : "L"}});
    set.add(you_frame(kLarge, side, Typeface::SerifBold, 30), {{"game", "sf6"}, {"you", side ? "R" : "L"}});
    // The held-out left marker is large and the right one small, so both sizes are checked with
    // just two frames.
    set.add(you_frame(side ? kSmall : kLarge, side, Typeface::SerifBold, 30), {{"game", "sf6"}, {"you", side ? "R" : "L"}}, true);
  }
  set.add(result_frame(kSmall, Typeface::SerifBold, 250), {{"game", "sf6"}, {"result", true}});
  set.add(result_frame(kLarge, Typeface::SerifBold, 250), {{"game", "sf6"}, {"result", true}});
  set.add(result_frame(kLarge, Typeface::SerifBold, 250), {{"game", "sf6"}, {"result", true}}, true);

  // The shipped documents miss these captures: count the held-out sides and markers they get wrong.
  std::size_t held = 0, shipped_wrong = 0;
  for (std::size_t k = 0; k < set.entries().size(); ++k) {
    const auto& [e, h] = set.entries()[k];
    // Frames are kept only for held-out captures; the others are empty here.
    if (!h) continue;
    const RgbaFrame& f = set.frames()[k];
    if (e.contains("you")) {
      ++held;
      shipped_wrong += !you_read(f, *you_template(), e["you"] == "R");
    } else if (e.contains("result")) {
      ++held;
      shipped_wrong += !sf6_result_detect(f).hit;
    } else if (e["game"] == "tekken8") {
      const auto r = read_fighter_names(f);
      held += 2;
      // A missing reading and a wrong name count the same, and each versus capture adds two
      // readings.
      shipped_wrong += !(r.left && r.left->name == e["left"]) + !(r.right && r.right->name == e["right"]);
    } else {
      const auto r = sf6_read_both(f);
      held += 2;
      shipped_wrong += !(r.left && r.left->roster == e["left"]) + !(r.right && r.right->roster == e["right"]);
    }
  }
  // Confirms that the captures really are hard for the shipped documents; otherwise the success
  // below would prove little. There are 84 + 64 + 3 = 151 readings, so at least 16 must be wrong.
  EXPECT_GE(shipped_wrong * 10, held) << shipped_wrong << " of " << held << " held-out readings wrong with the shipped documents";

  const TemplateBuildReport r = build_recognition_documents(set.manifest(), set.out(), std::nullopt);
  ASSERT_TRUE(r.refusals.empty()) << joined(r.refusals);
  ASSERT_TRUE(r.written);
  // One held-out capture for each of the 42 and 32 names, plus two YOU markers and one RESULT
  // heading.
  EXPECT_EQ(r.heldOut, 42u + 32u + 3u);
  // Two building captures for each name, plus four YOU markers and two RESULT headings.
  EXPECT_EQ(r.captures, 2 * 42u + 2 * 32u + 6u);
  EXPECT_TRUE(r.misses.empty()) << joined(r.misses);
  EXPECT_FALSE(r.built.empty());

  // The readers with the new documents, held-out captures only, checked here too.
  auto docs = load_recognition_documents(set.out());
  // Stops the test if the written folder does not load, because the readers below take pointers
  // into the loaded documents.
  ASSERT_TRUE(docs) << docs.error();
  std::size_t wrong = 0;
  for (std::size_t k = 0; k < set.entries().size(); ++k) {
    const auto& [e, h] = set.entries()[k];
    if (!h) continue;
    const RgbaFrame& f = set.frames()[k];
    // The same scoring as before, now with the new documents, and here not one reading may be
    // wrong.
    if (e.contains("you")) wrong += !you_read(f, docs->you, e["you"] == "R");
    else if (e.contains("result")) wrong += !sf6_result_detect(f, &docs->result).hit;
    else if (e["game"] == "tekken8") {
      const auto n = read_fighter_names(f, &docs->t8);
      wrong += !(n.left && n.left->name == e["left"]) + !(n.right && n.right->name == e["right"]);
    } else {
      const auto n = sf6_read_both(f, &docs->sf6);
      wrong += !(n.left && n.left->roster == e["left"]) + !(n.right && n.right->roster == e["right"]);
    }
  }
  EXPECT_EQ(wrong, 0u);
  // A RESULT-less screen stays RESULT-less with the new heading.
  EXPECT_FALSE(sf6_result_detect(testkit::solid_frame(1920, 1080, {90, 120, 160}), &docs->result).hit);
  // A blank screen must not show a YOU marker either.
  EXPECT_FALSE(you_read(testkit::solid_frame(1920, 1080, kSf6Back), docs->you, 0));

  // toravel-recognize reads with the folder's documents when told to, and with its own otherwise.
  std::size_t probe = 0;
  while (!(set.entries()[probe].second && set.entries()[probe].first["game"] == "tekken8")) ++probe;
  // The capture found above is held out, so its frame is also still in memory for the comparison
  // at the end.
  const std::string file = (set.dir() / "captures" / set.entries()[probe].first["file"].get<std::string>()).string();
  // Runs the command line tool and parses the first line it prints. The unique_ptr closes the pipe
  // on return; if nothing is printed the result is a null Json, which then fails the comparisons.
  const auto run = [](const std::string& args) {
    std::unique_ptr<FILE, int (*)(FILE*)> p(popen((std::string(TORAVEL_RECOGNIZE_EXE) + " " + args).c_str(), "r"), &pclose);
    std::array<char, 65536> buf{};
    const bool got = fgets(buf.data(), buf.size(), p.get()) != nullptr;
    return got ? Json::parse(buf.data()) : Json();
  };
  const Json with = run("--game tekken8 --assets " + set.out().string() + " " + file);
  EXPECT_EQ(with["fighters"]["left"], set.entries()[probe].first["left"]);
  EXPECT_EQ(with["fighters"]["right"], set.entries()[probe].first["right"]);
  const Json without = run("--game tekken8 " + file);
  const auto shipped = read_fighter_names(set.frames()[probe]);
  // Compared with what the shipped documents read in this process, not with the label, since they
  // may well misread this face. No reading must appear as null.
  EXPECT_EQ(without["fighters"]["left"], shipped.left ? Json(shipped.left->name) : Json(nullptr));
}

TEST(MakeTemplates, RebuildsTheShippedDocumentsFromTheirOwnRenderingsUnchanged) {
  CaptureSet set("sans");
  // Same face as the shipped documents, so the captures give no reason to rebuild anything.
  add_versus_sets(set, Typeface::SansBold);
  for (unsigned side = 0; side < 2; ++side)
    set.add(you_frame(kLarge, side, Typeface::SansBold, 39), {{"game", "sf6"}, {"you", side ? "R" : "L"}});
  // 314 is the shipped heading width, as 39 is the marker width above; other widths would no
  // longer match the shipped patterns.
  set.add(result_frame(kLarge, Typeface::SansBold, 314), {{"game", "sf6"}, {"result", true}});
  const std::filesystem::path shipped = std::filesystem::path(TORAVEL_SOURCE_DIR) / "assets" / "recognition";
  // Leaving out the base folder and naming the shipped one must lead to the same result.
  for (const auto& base : {std::optional<std::filesystem::path>(), std::optional<std::filesystem::path>(shipped)}) {
    // Clears the first round's output, so the second round cannot pass on files left from it.
    std::filesystem::remove_all(set.out());
    const TemplateBuildReport r = build_recognition_documents(set.manifest(), set.out(), base);
    ASSERT_TRUE(r.refusals.empty()) << joined(r.refusals);
    // An empty list means no document part was rebuilt, and the byte comparison below then covers
    // the files as a whole.
    EXPECT_TRUE(r.built.empty()) << joined(r.built);
    EXPECT_TRUE(r.misses.empty()) << joined(r.misses);
    for (const char* name : kRecognitionDocumentFiles)
      EXPECT_EQ(slurp(set.out() / name), slurp(shipped / name)) << name;
  }
}

TEST(MakeTemplates, RefusesCapturesItCannotUseAndWritesNothing) {
  const auto& t8 = name_assets()->templates;
  const GlyphTemplate& jin = t8[0].display == "JIN" ? t8[0] : *std::find_if(t8.begin(), t8.end(), [](const auto& g) { return g.display == "JIN"; });
  const GlyphTemplate& kazuya = *std::find_if(t8.begin(), t8.end(), [](const auto& g) { return g.display == "KAZUYA"; });
  const GlyphTemplate& paul = *std::find_if(t8.begin(), t8.end(), [](const auto& g) { return g.display == "PAUL"; });
  // The label most cases share. Several of them pair it with a picture that does not fit it.
  const Json jin_paul{{"game", "tekken8"}, {"left", "Jin"}, {"right", "Paul"}};
  struct Case {
    const char* what;
    std::function<void(CaptureSet&)> fill;
    std::string expect;  // in the refusal of the named file
    std::string file;
  };
  const std::vector<Case> cases = {
      {"wrong size",
       [&](CaptureSet& s) { s.add(t8_versus({1024, 700}, jin, paul, Typeface::SerifBold), jin_paul); },
       "wrong size 1024 x 700", "c0.png"},
      {"a strip with no ink",
       [&](CaptureSet& s) {
         // Only the left name is drawn, so the refusal must speak of the right strip.
         RgbaFrame f = testkit::solid_frame(1920, 1080, kT8Back);
         const AssetStrip& st = name_assets()->strip;
         testkit::draw_strip_name(f, {st.yTop, st.yBottom, double(st.xStart), double(st.rEnd)}, 0, "JIN", 44, kT8Text);
         s.add(f, jin_paul);
       },
       "right name strip has no ink", "c0.png"},
      {"a label not in the roster",
       [&](CaptureSet& s) { s.add(t8_versus(kLarge, jin, paul, Typeface::SerifBold), {{"game", "tekken8"}, {"left", "Goku"}, {"right", "Paul"}}); },
       "\"Goku\" is not in the TEKKEN 8 roster", "c0.png"},
      {"a Street Fighter 6 name on a TEKKEN 8 capture",
       [&](CaptureSet& s) { s.add(t8_versus(kLarge, jin, paul, Typeface::SerifBold), {{"game", "tekken8"}, {"left", "Jin"}, {"right", "Cammy"}}); },
       "\"Cammy\" is not in the TEKKEN 8 roster", "c0.png"},
      {"two captures that disagree on one glyph",
       [&](CaptureSet& s) {
         // Two captures that agree come first, at different sizes, so a change of resolution alone
         // must not count as a disagreement. The third is the odd one out, and the refusal has to
         // name it and refer back to the first.
         s.add(t8_versus(kLarge, jin, paul, Typeface::SerifBold), jin_paul);
         s.add(t8_versus(kSmall, jin, paul, Typeface::SerifBold), jin_paul);
         s.add(t8_versus(kLarge, kazuya, paul, Typeface::SerifBold), jin_paul);  // KAZUYA labelled Jin
       },
       "left name labelled Jin disagrees with c0.png", "c2.png"},
      {"not a PNG picture",
       [&](CaptureSet& s) { s.add_file("c0.png", "GIF89a not a png", jin_paul); },
       "not a PNG file", "c0.png"},
      {"a held-out file that is not listed",
       [&](CaptureSet& s) {
         // The capture itself is usable; the only fault is the held-out name that no capture has.
         s.add(t8_versus(kLarge, jin, paul, Typeface::SerifBold), jin_paul);
         s.hold_out_missing("c9.png");
       },
       "held out in the manifest but not among its captures", "c9.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The set is destroyed at the end of each round, so the cases can share one tag without seeing
    // each other's files.
    CaptureSet set("bad");
    c.fill(set);
    const TemplateBuildReport r = build_recognition_documents(set.manifest(), set.out(), std::nullopt);
    EXPECT_FALSE(r.written);
    // Other refusals may be reported too. One line has to start with the file name and a colon and
    // also contain the expected text; rfind with position 0 tests for the prefix.
    bool found = false;
    for (const std::string& line : r.refusals)
      found = found || (line.rfind(c.file + ":", 0) == 0 && line.find(c.expect) != std::string::npos);
    EXPECT_TRUE(found) << joined(r.refusals);
    // A refused build must leave no partial documents behind.
    EXPECT_TRUE(files_in(set.out()).empty());
  }
}

}  // namespace
}  // namespace toravel
