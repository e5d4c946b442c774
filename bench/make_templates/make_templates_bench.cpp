// make_templates_bench: renders 200 versus captures (100 per game, DejaVu Serif Bold, 1920 x 1080
// and 1280 x 720 alternating) into a temporary folder, times the whole build of the documents
// from them (reading the PNG files, cutting, building, writing, checking every capture), then
// times both games' name readers per frame with the built documents and with the shipped ones,
// taking turns so that load elsewhere falls on both alike. Medians of the runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include <unistd.h>

#include "common/json_text.h"
#include "recognition/frame_synth.h"
#include "template_builder.h"
#include "tmpl_match/sf6/sf6_names.h"
#include "tmpl_match/strip_reader.h"

namespace {

using namespace toravel;
using Clock = std::chrono::steady_clock;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  const auto dir = std::filesystem::temp_directory_path() / ("toravel-make-templates-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "captures");
  const NameAssets& t8 = *name_assets();
  const Sf6Assets& sf6 = *sf6_assets();
  Json caps = Json::array();
  std::vector<RgbaFrame> t8_frames, sf6_frames;
  // One versus capture of templates a and b of a game, written and listed in the manifest.
  const auto add = [&](const char* game, const auto& assets, std::size_t a_index, std::size_t b_index, bool large,
                       testkit::Rgb back, testkit::Rgb text, std::vector<RgbaFrame>& frames) {
    const auto& a = assets.templates[a_index % assets.templates.size()];
    const auto& b = assets.templates[b_index % assets.templates.size()];
    RgbaFrame f = testkit::solid_frame(large ? 1920 : 1280, large ? 1080 : 720, back);
    const testkit::StripLayout L{assets.strip.yTop, assets.strip.yBottom, double(assets.strip.xStart),
                                 double(assets.strip.rEnd)};
    testkit::draw_strip_name(f, L, 0, a.display, double(a.w), text, testkit::Typeface::SerifBold);
    testkit::draw_strip_name(f, L, 1, b.display, double(b.w), text, testkit::Typeface::SerifBold);
    const std::string name = std::string(game) + "-" + std::to_string(frames.size()) + ".png";
    testkit::write_png(f, (dir / "captures" / name).string());
    caps.push_back({{"file", name}, {"game", game}, {"left", a.roster}, {"right", b.roster}});
    frames.push_back(std::move(f));
  };
  for (std::size_t i = 0; i < 100; ++i) {
    add("tekken8", t8, i, i * 7 + 3, i % 2 == 0, {22, 26, 44}, {240, 240, 240}, t8_frames);
    add("sf6", sf6, i, i * 5 + 2, i % 2 == 0, {16, 18, 24}, {235, 235, 235}, sf6_frames);
  }
  std::ofstream((dir / "captures" / "manifest.json").string()) << Json{{"captures", caps}}.dump();

  std::vector<double> build_s;
  TemplateBuildReport report;
  for (int run = 0; run < 3; ++run) {
    std::filesystem::remove_all(dir / "out");
    const auto t0 = Clock::now();
    report = build_recognition_documents(dir / "captures" / "manifest.json", dir / "out", std::nullopt);
    build_s.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
  }
  if (!report.written) {
    for (const auto& r : report.refusals) std::fprintf(stderr, "refused: %s\n", r.c_str());
    return 1;
  }
  std::printf("build from %zu captures: %.2f s (median of 3), %zu misses after the build\n", report.captures,
              median(build_s), report.misses.size());

  auto built = load_recognition_documents(dir / "out");
  if (!built) return 1;
  std::vector<double> t8_new, t8_old, sf6_new, sf6_old;
  const auto per_frame_us = [](auto&& fn, const std::vector<RgbaFrame>& frames) {
    const auto t0 = Clock::now();
    for (const RgbaFrame& f : frames) fn(f);
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / static_cast<double>(frames.size());
  };
  std::size_t sink = 0;
  for (int run = 0; run < 9; ++run) {
    t8_new.push_back(per_frame_us([&](const RgbaFrame& f) { sink += read_fighter_names(f, &built->t8).left.has_value(); }, t8_frames));
    t8_old.push_back(per_frame_us([&](const RgbaFrame& f) { sink += read_fighter_names(f, &t8).left.has_value(); }, t8_frames));
    sf6_new.push_back(per_frame_us([&](const RgbaFrame& f) { sink += sf6_read_both(f, &built->sf6).left.has_value(); }, sf6_frames));
    sf6_old.push_back(per_frame_us([&](const RgbaFrame& f) { sink += sf6_read_both(f, &sf6).left.has_value(); }, sf6_frames));
  }
  std::printf("tekken8 names per frame: built %.0f us, shipped %.0f us\n", median(t8_new), median(t8_old));
  std::printf("sf6 names per frame:     built %.0f us, shipped %.0f us\n", median(sf6_new), median(sf6_old));
  std::printf("(%zu readings)\n", sink);
  std::filesystem::remove_all(dir);
  return 0;
}
