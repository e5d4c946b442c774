// Writes the TEKKEN 8 versus frame of the scan-events test and says what the pages must receive
// for it. Usage: toravel-test-scan-frames <folder>
//   <folder>/vs.rgba        the frame, in the form toravel-fake-game-window's "show" reads
//   <folder>/expected.json  {"ocrResult": text, "fired": payload, "roster": [left, right]},
//                           made by reading the same frame with the real readers and payload
//                           builders, so the test compares what went through the window, the
//                           capture, the scan thread and the bridge against a direct reading.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "common/json_text.h"
#include "lib/scan/scan_events.h"
#include "recognition/frame_synth.h"
#include "tmpl_match/name_assets.h"
#include "tmpl_match/strip_reader.h"

namespace {
using namespace toravel;
namespace fs = std::filesystem;

// Two different fighters on the online layout (the online-only switch is on by default).
RgbaFrame versus_frame(const NameAssets& a, int left, int right) {
  RgbaFrame f = testkit::solid_frame(1920, 1080, testkit::Rgb{22, 26, 44});
  const AssetStrip& s = a.strip;
  testkit::StripLayout l{s.yTop - 0.095f, s.yBottom - 0.095f, static_cast<double>(s.xStart),
                         static_cast<double>(s.rEnd)};
  const testkit::Rgb ink{240, 240, 240};
  testkit::draw_strip_name(f, l, 0, a.templates[left].display, a.templates[left].w, ink);
  testkit::draw_strip_name(f, l, 1, a.templates[right].display, a.templates[right].w, ink);
  return f;
}

bool write_frame(const RgbaFrame& f, const fs::path& p) {
  std::ofstream out(p, std::ios::binary);
  out << f.width << " " << f.height << "\n";
  out.write(reinterpret_cast<const char*>(f.pixels.data()), static_cast<std::streamsize>(f.pixels.size()));
  return static_cast<bool>(out);
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const fs::path dir = argv[1];
  const NameAssets* a = name_assets();
  if (!a || a->templates.size() < 2) {
    std::fprintf(stderr, "no name assets\n");
    return 1;
  }
  const RgbaFrame frame = versus_frame(*a, 0, 1);
  const FighterNamesRead r = read_fighter_names(frame);
  // The scan thread fires only on an online pair of both sides; anything else is a broken frame.
  if (!r.left || !r.right || !r.online || r.left->name != a->templates[0].roster ||
      r.right->name != a->templates[1].roster) {
    std::fprintf(stderr, "the versus frame does not read as its pair: %s\n", r.trace.c_str());
    return 1;
  }
  if (!write_frame(frame, dir / "vs.rgba")) return 1;
  Json expected = Json::object();
  expected["ocrResult"] = template_pair_text(fighter_hit_to_ocr_line(*r.left, 0),
                                             fighter_hit_to_ocr_line(*r.right, 1));
  expected["fired"] = Json::parse(tekken_fired_payload(*r.left, *r.right));
  expected["roster"] = Json::array({r.left->name, r.right->name});
  std::ofstream out(dir / "expected.json");
  out << to_compact_json(expected) << "\n";
  return out ? 0 : 1;
}
