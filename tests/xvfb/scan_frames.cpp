// Writes the frames of the Xvfb scan tests and says what the pages must receive for them.
// Usage: toravel-test-scan-frames <folder> [tekken8 | sf6]
//   no game     vs.rgba and expected.json {"ocrResult", "fired", "roster": [left, right]}: the
//               TEKKEN 8 versus frame of the scan-events test, with what the readers and payload
//               builders make of it, so the test compares what went through the window, the
//               capture, the scan thread and the bridge against a direct reading.
//   tekken8     vs.rgba, result.rgba (round marks win, loss, win), away.rgba (no marks) and
//               expected.json {"roster": [left, right], "games": ["win", "loss", "win"]}.
//   sf6         vs.rgba (GOUKI, that is Akuma, against Rashid), you.rgba (the YOU marker on the
//               right), result.rgba (the RESULT heading) and expected.json
//               {"roster": [left, right], "youSide": "R"}.
// Frames are in the form toravel-fake-game-window's "show" reads. Every frame is read back
// through the real readers first: a frame that does not read as meant is the tool's fault.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/json_text.h"
#include "lib/scan/scan_capture.h"
#include "lib/scan/scan_events.h"
#include "recognition/frame_synth.h"
#include "round_marks/round_marks.h"
#include "tmpl_match/name_assets.h"
#include "tmpl_match/sf6/sf6_markers.h"
#include "tmpl_match/sf6/sf6_names.h"
#include "tmpl_match/strip_reader.h"

namespace {
using namespace toravel;
namespace fs = std::filesystem;
using testkit::Rgb;

constexpr std::uint32_t kW = 1920, kH = 1080;
const Rgb kInk{240, 240, 240};

bool fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  return false;
}

bool write_frame(const RgbaFrame& f, const fs::path& p) {
  if (is_black_frame(f)) return fail(p.filename().string() + " would be taken for a black capture");
  std::ofstream out(p, std::ios::binary);
  out << f.width << " " << f.height << "\n";
  out.write(reinterpret_cast<const char*>(f.pixels.data()), static_cast<std::streamsize>(f.pixels.size()));
  return static_cast<bool>(out) || fail("cannot write " + p.string());
}

bool write_json(const Json& j, const fs::path& p) {
  std::ofstream out(p);
  out << to_compact_json(j) << "\n";
  return static_cast<bool>(out) || fail("cannot write " + p.string());
}

// --- TEKKEN 8 ---------------------------------------------------------------------------------

// Two different fighters on the online layout (the online-only switch is on by default).
RgbaFrame tekken_versus(const NameAssets& a, int left, int right) {
  RgbaFrame f = testkit::solid_frame(kW, kH, Rgb{22, 26, 44});
  const AssetStrip& s = a.strip;
  testkit::StripLayout l{s.yTop - 0.095f, s.yBottom - 0.095f, static_cast<double>(s.xStart),
                         static_cast<double>(s.rEnd)};
  testkit::draw_strip_name(f, l, 0, a.templates[left].display, a.templates[left].w, kInk);
  testkit::draw_strip_name(f, l, 1, a.templates[right].display, a.templates[right].w, kInk);
  return f;
}

// Round marks at the reader's slot centres: a game won lights the upper mark, a game lost the
// lower one; two open slots follow as faint rings.
RgbaFrame tekken_marks(const std::vector<bool>& games) {
  constexpr int bg = 40;
  auto grey = [](int v) { return Rgb{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v)}; };
  RgbaFrame f = testkit::solid_frame(kW, kH, grey(bg));
  const float hh = (9.0f * kW) * 0.0625f, s = hh / 1080.0f;
  const float rows[2] = {0.71741f * hh, 0.75074f * hh};
  for (std::size_t i = 0; i < games.size() + 2; ++i) {
    const float x = (static_cast<float>(i) * 0.0096875f + 0.78969f) * kW;
    if (i < games.size()) testkit::fill_ring(f, x, rows[games[i] ? 0 : 1], 0, std::max(2.5 * s, 2.3), grey(bg + 90));
    else testkit::fill_ring(f, x, rows[0], 3.0 * s, 7.4 * s, grey(bg + 14));
  }
  return f;
}

bool tekken_scan_events(const fs::path& dir) {
  const NameAssets* a = name_assets();
  if (!a || a->templates.size() < 2) return fail("no name assets");
  const RgbaFrame frame = tekken_versus(*a, 0, 1);
  const FighterNamesRead r = read_fighter_names(frame);
  // The scan thread fires only on an online pair of both sides; anything else is a broken frame.
  if (!r.left || !r.right || !r.online || r.left->name != a->templates[0].roster ||
      r.right->name != a->templates[1].roster)
    return fail("the versus frame does not read as its pair: " + r.trace);
  if (!write_frame(frame, dir / "vs.rgba")) return false;
  Json expected = Json::object();
  expected["ocrResult"] = template_pair_text(fighter_hit_to_ocr_line(*r.left, 0),
                                             fighter_hit_to_ocr_line(*r.right, 1));
  expected["fired"] = Json::parse(tekken_fired_payload(*r.left, *r.right));
  expected["roster"] = Json::array({r.left->name, r.right->name});
  return write_json(expected, dir / "expected.json");
}

bool tekken_log(const fs::path& dir) {
  const NameAssets* a = name_assets();
  if (!a || a->templates.size() < 3) return fail("no name assets");
  // Two fighters whose roster names differ, so the page can tell the sides apart.
  const int left = 0, right = 1;
  const RgbaFrame vs = tekken_versus(*a, left, right);
  const FighterNamesRead r = read_fighter_names(vs);
  if (!r.left || !r.right || !r.online || r.left->name == r.right->name)
    return fail("the versus frame does not read as its pair: " + r.trace);
  const std::vector<bool> games{true, false, true};
  const RgbaFrame result = tekken_marks(games);
  const auto marks = round_marks_read(result);
  if (!marks || marks->games != games) return fail("the result frame does not read as win, loss, win");
  if (read_fighter_names(result).left || read_fighter_names(result).right) return fail("the result frame reads a name");
  const RgbaFrame away = testkit::solid_frame(kW, kH, Rgb{90, 120, 160});
  if (round_marks_read(away)) return fail("the away frame reads round marks");
  if (!write_frame(vs, dir / "vs.rgba") || !write_frame(result, dir / "result.rgba") ||
      !write_frame(away, dir / "away.rgba"))
    return false;
  Json expected = Json::object();
  expected["roster"] = Json::array({r.left->name, r.right->name});
  expected["games"] = Json::array({"win", "loss", "win"});
  return write_json(expected, dir / "expected.json");
}

// --- Street Fighter 6 -------------------------------------------------------------------------

bool sf6_log(const fs::path& dir) {
  const Sf6Assets* a = sf6_assets();
  const YouTemplate* you = you_template();
  if (!a || a->templates.size() < 2 || !you) return fail("no Street Fighter 6 assets");
  // Akuma on the left as the game prints him (GOUKI): the pages must know the printed name too.
  auto index_of = [&](const char* display) {
    for (std::size_t i = 0; i < a->templates.size(); ++i)
      if (a->templates[i].display == display) return static_cast<int>(i);
    return -1;
  };
  const int left = index_of("GOUKI"), right = index_of("RASHID");
  if (left < 0 || right < 0) return fail("no GOUKI or RASHID template");
  RgbaFrame vs = testkit::solid_frame(kW, kH, Rgb{16, 18, 24});
  const AssetStrip& s = a->strip;
  const testkit::StripLayout l{s.yTop, s.yBottom, static_cast<double>(s.xStart), static_cast<double>(s.rEnd)};
  testkit::draw_strip_name(vs, l, 0, a->templates[left].display, a->templates[left].w, Rgb{235, 235, 235});
  testkit::draw_strip_name(vs, l, 1, a->templates[right].display, a->templates[right].w, Rgb{235, 235, 235});
  const Sf6FighterNames r = sf6_read_both(vs);
  if (!r.left || !r.right || r.left->roster == r.right->roster)
    return fail("the versus frame does not read as its pair: " + r.trace);

  // The YOU marker over the right-hand fighter, as the game shows it for a 2P player.
  RgbaFrame yf = testkit::solid_frame(kW, kH, Rgb{30, 34, 48});
  const YouPattern& p = you->right;
  testkit::draw_text(yf, "YOU", p.x0 + 2.0, 39.0, p.y0 + 3.0, p.y0 + 19.0, Rgb{230, 230, 230});
  if (sf6_you_score(yf, *you, you->right) < you->pass || sf6_you_score(yf, *you, you->left) >= you->pass)
    return fail("the YOU frame does not read as the right side");
  const Sf6FighterNames yr = sf6_read_both(yf);
  if (yr.left && yr.right) return fail("the YOU frame reads a pair");

  RgbaFrame rf = testkit::solid_frame(kW, kH, Rgb{90, 120, 160});
  testkit::fill_rect(rf, 0, 30, 420, 160, Rgb{12, 18, 12});
  testkit::draw_text(rf, "RESULT", 46.0, 314.0, 68.0, 122.0, Rgb{60, 230, 60});
  if (!sf6_result_detect(rf).hit) return fail("the result frame does not show the RESULT heading");
  const Sf6FighterNames rr = sf6_read_both(rf);
  if (rr.left && rr.right) return fail("the result frame reads a pair");

  if (!write_frame(vs, dir / "vs.rgba") || !write_frame(yf, dir / "you.rgba") ||
      !write_frame(rf, dir / "result.rgba"))
    return false;
  Json expected = Json::object();
  expected["roster"] = Json::array({r.left->roster, r.right->roster});
  expected["youSide"] = "R";
  return write_json(expected, dir / "expected.json");
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s <folder> [tekken8 | sf6]\n", argv[0]);
    return 2;
  }
  const fs::path dir = argv[1];
  const std::string game = argc == 3 ? argv[2] : "";
  bool ok;
  if (game.empty()) ok = tekken_scan_events(dir);
  else if (game == "tekken8") ok = tekken_log(dir);
  else if (game == "sf6") ok = sf6_log(dir);
  else {
    std::fprintf(stderr, "unknown game %s\n", game.c_str());
    return 2;
  }
  return ok ? 0 : 1;
}
