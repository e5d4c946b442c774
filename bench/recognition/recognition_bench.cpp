// Per-frame cost of the recognisers on one core (1920 × 1080): TEKKEN 8 names and round marks,
// Street Fighter 6 pair, YOU and RESULT, on a versus frame and on non-versus frames. Beside them
// an OpenCV matchTemplate baseline doing the equivalent strip search on the same frames, and a
// memcpy of the bytes each reader reads. The summary prints medians and ratios measured in this run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "recognition/frame_synth.h"
#include "round_marks/round_marks.h"
#include "tmpl_match/sf6/sf6_markers.h"
#include "tmpl_match/sf6/sf6_names.h"
#include "tmpl_match/strip_reader.h"

#ifdef TORAVEL_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

using namespace toravel;
using testkit::Rgb;

// Synthetic 1920 x 1080 inputs. Each game has its own versus frame; noise, black and menu hold no
// names and are shared by the benchmarks of both games.
struct Frames {
  RgbaFrame t8_versus, sf6_versus, noise, black, menu;
};

// Draws three small grey marks for the round mark reader: x is 1516.2, 1534.8 and 1553.4, and the
// third sits 36 rows lower than the other two.
void paint_marks(RgbaFrame& f) {
  for (int i = 0; i < 3; ++i) {
    const double x = (i * 0.0096875 + 0.78969) * 1920;
    testkit::fill_ring(f, x, i == 2 ? 810.8 : 774.8, 0, 2.5, {200, 200, 200});
  }
}

// Built once on the first call and kept for the whole run, so the pointers that the registered
// benchmarks hold into it stay valid and drawing never falls inside a timed loop.
const Frames& frames() {
  static const Frames f = [] {
    Frames fr;
    const NameAssets& t8 = *name_assets();
    fr.t8_versus = testkit::solid_frame(1920, 1080, {22, 26, 44});
    // The layout comes from the assets that the reader itself uses, so the drawn names follow the
    // strip if the assets move it.
    const testkit::StripLayout L8{t8.strip.yTop, t8.strip.yBottom, double(t8.strip.xStart), double(t8.strip.rEnd)};
    testkit::draw_strip_name(fr.t8_versus, L8, 0, "KAZUYA", 104, {240, 240, 240});
    testkit::draw_strip_name(fr.t8_versus, L8, 1, "DRAGUNOV", 149, {240, 240, 240});
    paint_marks(fr.t8_versus);
    const Sf6Assets& s6 = *sf6_assets();
    fr.sf6_versus = testkit::solid_frame(1920, 1080, {16, 18, 24});
    const testkit::StripLayout L6{s6.strip.yTop, s6.strip.yBottom, double(s6.strip.xStart), double(s6.strip.rEnd)};
    testkit::draw_strip_name(fr.sf6_versus, L6, 0, "CHUN-LI", 113, {235, 235, 235});
    testkit::draw_strip_name(fr.sf6_versus, L6, 1, "ZANGIEF", 112, {235, 235, 235});
    const YouPattern& you = you_template()->right;
    testkit::draw_text(fr.sf6_versus, "YOU", you.x0 + 2, 39, you.y0 + 3, you.y0 + 19, {230, 230, 230});
    fr.noise = testkit::noise_frame(1920, 1080, 3);
    fr.black = testkit::solid_frame(1920, 1080, {0, 0, 0});
    fr.menu = testkit::solid_frame(1920, 1080, {70, 70, 90});
    // Bright words at strip height but no fighter name: they give the readers lit pixels to score,
    // which the black frame does not.
    testkit::draw_text(fr.menu, "RANKED MATCH", 150, 1000, 800, 880, {240, 240, 240});
    testkit::draw_text(fr.menu, "ONLINE", 1100, 600, 720, 800, {240, 240, 240});
    return fr;
  }();
  return f;
}

// ---- bytes each reader reads from the frame -------------------------------------------------

std::size_t t8_name_bytes(const RgbaFrame& f) {
  const FighterNamesRead r = read_fighter_names(f);
  const bool one_layout = r.left && r.right && !r.left->online && !r.right->online;
  return (one_layout ? 1 : 2) * 2u * 960u * 92u * 4u;
}
// Pixel counts times 4 bytes per RGBA pixel: 128 + 2848 = 2976 pixels, or 11904 bytes.
constexpr std::size_t kRoundMarkBytes = (8 * 16 + 32 * (16 + 9 + 64)) * 4;
constexpr std::size_t kSf6PairBytes = 2u * 960u * 82u * 4u;
// Each of the two windows is the 43 x 22 pattern with 24 more columns and 8 more rows on every
// side, hence 91 x 38; cv_you cuts the same windows.
constexpr std::size_t kYouBytes = 2u * 91u * 38u * 4u;
constexpr std::size_t kResultBytes = 358u * 98u * 4u;

// ---- the readers as the scan loops call them --------------------------------------------------

void t8_names_and_marks(const RgbaFrame& f) {
  benchmark::DoNotOptimize(read_fighter_names(f));
  benchmark::DoNotOptimize(round_marks_read(f));
}

// Adding the two scores gives one value that depends on both calls, so keeping it alive keeps both
// searches in the timing.
float sf6_you_both(const RgbaFrame& f) {
  const YouTemplate& y = *you_template();
  return sf6_you_score(f, y, y.right) + sf6_you_score(f, y, y.left);
}

void sf6_all(const RgbaFrame& f) {
  benchmark::DoNotOptimize(sf6_read_both(f));
  benchmark::DoNotOptimize(sf6_you_both(f));
  benchmark::DoNotOptimize(sf6_result_detect(f));
}

#ifdef TORAVEL_HAVE_OPENCV
// ---- OpenCV baseline: resize, threshold, matchTemplate over the same ±4-column windows -------

struct CvGlyph {
  cv::Mat ink, halo;
  float inks, halos;
  int w;
};

template <class T>
std::vector<CvGlyph> cv_glyphs(const std::vector<T>& templates, int h) {
  std::vector<CvGlyph> out;
  for (const auto& t : templates) {
    CvGlyph g;
    g.w = static_cast<int>(t.w);
    // New matrices for every template: copying a cv::Mat shares its pixels, so reusing one pair
    // would make every stored glyph show the last template.
    g.ink = cv::Mat(h, g.w, CV_32F);
    g.halo = cv::Mat(h, g.w, CV_32F);
    int ni = 0, nh = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < g.w; ++x) {
        g.ink.at<float>(y, x) = t.ink[y * g.w + x];
        g.halo.at<float>(y, x) = t.halo[y * g.w + x];
        ni += t.ink[y * g.w + x];
        nh += t.halo[y * g.w + x];
      }
    // A template with an empty mask divides by 1 instead of 0, and that mask then adds nothing to
    // the score.
    g.inks = std::max(ni, 1);
    g.halos = std::max(nh, 1);
    out.push_back(g);
  }
  return out;
}

// Converted on the first call and reused, so later iterations time the search alone. The 40 rows
// must equal the height cv_strip_search scales to.
const std::vector<CvGlyph>& cv_t8() {
  static const auto g = cv_glyphs(name_assets()->templates, 40);
  return g;
}
const std::vector<CvGlyph>& cv_sf6() {
  static const auto g = cv_glyphs(sf6_assets()->templates, 40);
  return g;
}

// Best score of any glyph on one side of the strip between rows y0 and y1. Half the frame is
// shrunk to 480 x 40, turned into a 0/1 mask and compared with each glyph near its expected place.
// x_start and r_end are columns of that 480-wide strip, not of the frame.
float cv_strip_search(const RgbaFrame& f, int side, int y0, int y1, double threshold,
                      const std::vector<CvGlyph>& glyphs, int x_start, int r_end) {
  // Wraps the frame's pixels without copying them. The const_cast is only there because the
  // constructor takes a mutable pointer; the code below just reads.
  cv::Mat frame(static_cast<int>(f.height), static_cast<int>(f.width), CV_8UC4,
                const_cast<std::uint8_t*>(f.pixels.data()));
  const int half = static_cast<int>(f.width / 2);
  cv::Mat small, grey, mask;
  cv::resize(frame(cv::Rect(side ? half : 0, y0, half, y1 - y0)), small, cv::Size(480, 40), 0, 0,
             cv::INTER_LINEAR);
  cv::cvtColor(small, grey, cv::COLOR_RGBA2GRAY);
  cv::threshold(grey, mask, threshold, 1.0, cv::THRESH_BINARY);
  // matchTemplate needs image and template of the same type, and the glyph masks are float.
  mask.convertTo(mask, CV_32F);
  // The lowest score possible, no ink lit and the whole halo lit; it is also what comes back when
  // no glyph fits.
  float best = -1;
  cv::Mat ri, rh;
  for (const CvGlyph& g : glyphs) {
    // Names on the left start at x_start, names on the right end at r_end. With r_end 434 and a
    // width of 104 the anchor is 330, the window runs from 326 to 438, and matchTemplate tries 9
    // positions.
    const int anchor = side == 0 ? x_start : r_end - g.w;
    const int x = std::max(0, anchor - 4), x1 = std::min(480, anchor + g.w + 4);
    // Clipping to the strip can leave a window narrower than the glyph, and matchTemplate requires
    // an image at least as large as the template.
    if (x1 - x < g.w) continue;
    cv::Mat roi = mask(cv::Rect(x, 0, x1 - x, 40));
    cv::matchTemplate(roi, g.ink, ri, cv::TM_CCORR);
    cv::matchTemplate(roi, g.halo, rh, cv::TM_CCORR);
    // Share of the ink that is lit minus share of the halo that is lit: 1 for a perfect match, 0
    // where everything is lit, since both shares are then 1.
    cv::Mat score = ri / g.inks - rh / g.halos;
    double mx;
    cv::minMaxLoc(score, nullptr, &mx);
    best = std::max(best, static_cast<float>(mx));
  }
  return best;
}

// The layouts and thresholds our reader visits on this frame, searched the OpenCV way.
void cv_t8_names(const RgbaFrame& f, int layouts) {
  // Both bands are 92 rows high, the second 103 rows further up. With layouts at 1 only the first
  // is searched, so their order matters.
  const int rows[2][2] = {{788, 880}, {685, 777}};
  for (int l = 0; l < layouts; ++l)
    for (int side = 0; side < 2; ++side)
      benchmark::DoNotOptimize(cv_strip_search(f, side, rows[l][0], rows[l][1], 160, cv_t8(), 49, 434));
}

// Searches both sides once per threshold, brightest first. It does not stop at a good score, so
// the caller sets steps to match what our reader needed on the frame.
void cv_sf6_pair(const RgbaFrame& f, int steps) {
  const double t[3] = {180, 160, 140};
  for (int s = 0; s < steps; ++s)
    for (int side = 0; side < 2; ++side)
      benchmark::DoNotOptimize(cv_strip_search(f, side, 810, 892, t[s], cv_sf6(), 52, 428));
}

// Sum of the best scores of both patterns, the counterpart of sf6_you_both. The frame must be 1920
// x 1080, because that size is fixed here rather than taken from f.
float cv_you(const RgbaFrame& f) {
  cv::Mat frame(1080, 1920, CV_8UC4, const_cast<std::uint8_t*>(f.pixels.data()));
  const YouTemplate& y = *you_template();
  static const auto pats = [&] {
    std::vector<CvGlyph> v;
    for (const YouPattern* p : {&y.right, &y.left}) {
      CvGlyph g;
      g.w = 43;
      g.ink = cv::Mat(22, 43, CV_32F);
      g.halo = cv::Mat(22, 43, CV_32F);
      for (int i = 0; i < 22 * 43; ++i) {
        // The pattern is stored row by row, 43 cells wide: cell 50 is row 1, column 7.
        g.ink.at<float>(i / 43, i % 43) = p->ink[i];
        g.halo.at<float>(i / 43, i % 43) = p->halo[i];
      }
      g.inks = static_cast<float>(cv::sum(g.ink)[0]);
      g.halos = static_cast<float>(cv::sum(g.halo)[0]);
      v.push_back(g);
    }
    return v;
  }();
  float total = 0;
  // Same order as the list that built pats; the loop pairs the two by index, so one cannot be
  // reordered alone.
  const YouPattern* ps[2] = {&y.right, &y.left};
  for (int i = 0; i < 2; ++i) {
    cv::Mat grey, mask, ri, rh;
    // No scaling here: a 91 x 38 window around a 43 x 22 pattern leaves 49 x 17 positions to try.
    cv::cvtColor(frame(cv::Rect(ps[i]->x0 - 24, ps[i]->y0 - 8, 91, 38)), grey, cv::COLOR_RGBA2GRAY);
    cv::threshold(grey, mask, 180, 1.0, cv::THRESH_BINARY);
    mask.convertTo(mask, CV_32F);
    cv::matchTemplate(mask, pats[i].ink, ri, cv::TM_CCORR);
    cv::matchTemplate(mask, pats[i].halo, rh, cv::TM_CCORR);
    double mx;
    cv::minMaxLoc(ri / pats[i].inks - rh / pats[i].halos, nullptr, &mx);
    total += static_cast<float>(mx);
  }
  return total;
}

// Like cv_you, this fixes the frame size at 1920 x 1080. It looks for cells that should be lit and
// cells that should be dark in one pass over the positions.
float cv_result(const RgbaFrame& f) {
  cv::Mat frame(1080, 1920, CV_8UC4, const_cast<std::uint8_t*>(f.pixels.data()));
  const ResultTemplate& t = *result_template();
  static const auto pats = [&] {
    cv::Mat lit = cv::Mat::zeros(78, 326, CV_32F), dark = cv::Mat::zeros(78, 326, CV_32F);
    // Cells are indexes into a grid 326 wide: 700 is row 2, column 48.
    for (auto c : t.litCells) lit.at<float>(c / 326, c % 326) = 1;
    for (auto c : t.darkCells) dark.at<float>(c / 326, c % 326) = 1;
    return std::pair{lit, dark};
  }();
  cv::Mat region = frame(cv::Rect(t.x0 - t.dx, t.y0 - t.dy, 358, 98)), grey, lit, dark, rl, rd;
  cv::cvtColor(region, grey, cv::COLOR_RGBA2GRAY);
  // Only green is limited, to 150 or more; the other channels accept their full range. inRange
  // writes 255 for a hit, which the conversion below scales to 1.
  cv::inRange(region, cv::Scalar(0, 150, 0, 0), cv::Scalar(255, 255, 255, 255), lit);
  // Inverted, so pixels with a grey of 90 or less become 1.
  cv::threshold(grey, dark, 90, 1.0, cv::THRESH_BINARY_INV);
  lit.convertTo(lit, CV_32F, 1.0 / 255);
  dark.convertTo(dark, CV_32F);
  cv::matchTemplate(lit, pats.first, rl, cv::TM_CCORR);
  cv::matchTemplate(dark, pats.second, rd, cv::TM_CCORR);
  double mx;
  // Lit share plus dark share minus 1: a full match gives 1, while an all-white or all-black
  // region satisfies just one of the two and gives 0.
  cv::minMaxLoc(rl / float(t.litCells.size()) + rd / float(t.darkCells.size()) - 1, nullptr, &mx);
  return static_cast<float>(mx);
}
#endif

// ---- registration and the summary table -----------------------------------------------------

struct Row {
  std::string reader, frame;
  std::string ours, baseline, copy;
  std::size_t bytes = 0;
};
std::vector<Row> g_rows;
// Filled by MedianReporter during the run and read by print_summary afterwards.
std::map<std::string, double> g_median_ns;
std::vector<std::vector<std::uint8_t>> g_copy_buffers;

// Registers fn under the name that the rows refer to. The lambda keeps its own copy of fn, as it
// runs long after this call returns. The repetitions are what yields the median aggregate, and the
// microsecond unit is the one MedianReporter converts from.
void add(const std::string& name, std::function<void()> fn) {
  benchmark::RegisterBenchmark(name.c_str(), [fn](benchmark::State& st) {
    for (auto _ : st) fn();
  })->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
}

// The copy always starts at the beginning of the noise frame, whichever frame the name mentions,
// so bytes must not exceed one frame, 8294400; the 8 MiB destination holds that.
void add_copy(const std::string& name, std::size_t bytes) {
  add(name, [bytes] {
    static std::vector<std::uint8_t> dst(8u << 20);
    std::memcpy(dst.data(), frames().noise.pixels.data(), bytes);
    // Makes the compiler treat the copied bytes as used, so the memcpy cannot be dropped.
    benchmark::ClobberMemory();
  });
}

// Registers every benchmark and lists the matching rows. Each frame is first read once, untimed,
// to learn how much work our reader does on it, and the OpenCV baseline is given the same amount.
void register_all() {
  const Frames& F = frames();
  struct NamedFrame {
    const char* name;
    const RgbaFrame* f;
  };
  const NamedFrame t8_frames[] = {{"t8-versus", &F.t8_versus}, {"noise", &F.noise},
                                  {"black", &F.black}, {"menu", &F.menu}};
  const NamedFrame sf6_frames[] = {{"sf6-versus", &F.sf6_versus}, {"noise", &F.noise},
                                   {"black", &F.black}, {"menu", &F.menu}};
  for (const auto& [fname, f] : t8_frames) {
    const std::string k = std::string("/") + fname;
    const std::size_t nb = t8_name_bytes(*f);
    // Turns the byte count back into a number of layouts, so this product must stay equal to the
    // one in t8_name_bytes.
    const int layouts = nb > 2u * 960u * 92u * 4u ? 2 : 1;
    // f is captured by value: the array it comes from is gone when the benchmarks run, but the
    // frame it points to is not.
    add("t8_names" + k, [f] { benchmark::DoNotOptimize(read_fighter_names(*f)); });
    add("round_marks" + k, [f] { benchmark::DoNotOptimize(round_marks_read(*f)); });
    add("t8_names+round_marks" + k, [f] { t8_names_and_marks(*f); });
    add_copy("memcpy_t8_names" + k, nb);
    add_copy("memcpy_round_marks" + k, kRoundMarkBytes);
    g_rows.push_back({"t8_names", fname, "t8_names" + k, "", "memcpy_t8_names" + k, nb});
    g_rows.push_back({"round_marks", fname, "round_marks" + k, "", "memcpy_round_marks" + k, kRoundMarkBytes});
    g_rows.push_back({"t8_names+round_marks", fname, "t8_names+round_marks" + k, "", "", nb + kRoundMarkBytes});
#ifdef TORAVEL_HAVE_OPENCV
    add("opencv_t8_names" + k, [f, layouts] { cv_t8_names(*f, layouts); });
    // The t8_names row is the first of the three just added. Another push_back in between would
    // attach the baseline to the wrong row.
    g_rows[g_rows.size() - 3].baseline = "opencv_t8_names" + k;
#else
    (void)layouts;
#endif
  }
  for (const auto& [fname, f] : sf6_frames) {
    const std::string k = std::string("/") + fname;
    const Sf6FighterNames names = sf6_read_both(*f);
    // One threshold is enough only if both sides were read at 180; a missing side, or one read at
    // another step, counts as all three.
    const int steps = names.left && names.right && names.left->lumStep == 180.0f && names.right->lumStep == 180.0f ? 1 : 3;
    add("sf6_pair" + k, [f] { benchmark::DoNotOptimize(sf6_read_both(*f)); });
    add("sf6_you" + k, [f] { benchmark::DoNotOptimize(sf6_you_both(*f)); });
    add("sf6_result" + k, [f] { benchmark::DoNotOptimize(sf6_result_detect(*f)); });
    add("sf6_pair+you+result" + k, [f] { sf6_all(*f); });
    add_copy("memcpy_sf6_pair" + k, kSf6PairBytes);
    add_copy("memcpy_sf6_you" + k, kYouBytes);
    add_copy("memcpy_sf6_result" + k, kResultBytes);
    // The rows stay local until their baselines are filled in, since g_rows receives copies.
    Row pair{"sf6_pair", fname, "sf6_pair" + k, "", "memcpy_sf6_pair" + k, kSf6PairBytes};
    Row you{"sf6_you", fname, "sf6_you" + k, "", "memcpy_sf6_you" + k, kYouBytes};
    Row res{"sf6_result", fname, "sf6_result" + k, "", "memcpy_sf6_result" + k, kResultBytes};
    Row all{"sf6_pair+you+result", fname, "sf6_pair+you+result" + k, "", "", kSf6PairBytes + kYouBytes + kResultBytes};
#ifdef TORAVEL_HAVE_OPENCV
    add("opencv_sf6_pair" + k, [f, steps] { cv_sf6_pair(*f, steps); });
    add("opencv_sf6_you" + k, [f] { benchmark::DoNotOptimize(cv_you(*f)); });
    add("opencv_sf6_result" + k, [f] { benchmark::DoNotOptimize(cv_result(*f)); });
    add("opencv_sf6_pair+you+result" + k, [f, steps] {
      cv_sf6_pair(*f, steps);
      benchmark::DoNotOptimize(cv_you(*f));
      benchmark::DoNotOptimize(cv_result(*f));
    });
    pair.baseline = "opencv_sf6_pair" + k;
    you.baseline = "opencv_sf6_you" + k;
    res.baseline = "opencv_sf6_result" + k;
    all.baseline = "opencv_sf6_pair+you+result" + k;
#else
    (void)steps;
#endif
    g_rows.push_back(pair);
    g_rows.push_back(you);
    g_rows.push_back(res);
    g_rows.push_back(all);
  }
}

// Prints as the console reporter does and also records each median for the summary.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
        g_median_ns[r.run_name.function_name] = r.GetAdjustedRealTime() * 1e3;  // reported in µs
    ConsoleReporter::ReportRuns(runs);
  }
};

void print_summary() {
  std::printf("\nmedian per 1920x1080 frame, one core\n");
  std::printf("%-22s %-11s %10s %12s %10s %12s %12s\n", "reader", "frame", "ours us", "opencv us",
              "opencv/ours", "bytes read", "ours/memcpy");
  for (const Row& r : g_rows) {
    // Looked up with count first, because operator[] would insert a zero for a benchmark that did
    // not run, for example one excluded by a filter. -1 marks a missing median.
    const double ours = g_median_ns.count(r.ours) ? g_median_ns[r.ours] / 1e3 : -1;
    const double base = !r.baseline.empty() && g_median_ns.count(r.baseline) ? g_median_ns[r.baseline] / 1e3 : -1;
    const double copy = !r.copy.empty() && g_median_ns.count(r.copy) ? g_median_ns[r.copy] / 1e3 : -1;
    std::printf("%-22s %-11s %10.1f ", r.reader.c_str(), r.frame.c_str(), ours);
    // Baseline time over our time: 300 us against 100 us prints 3.0x, so above 1 our reader is the
    // faster one.
    if (base > 0) std::printf("%12.1f %10.1fx ", base, base / ours);
    else std::printf("%12s %11s ", "-", "-");
    std::printf("%12zu ", r.bytes);
    if (copy > 0) std::printf("%11.1fx\n", ours / copy);
    else std::printf("%12s\n", "-");
  }
  std::printf("(the 0.5 s capture pause holds 500000 us; opencv does one threshold per layout or\n"
              " step where ours may sweep up to sixteen, so its ratio understates ours)\n");
}

// What runs all evening against what runs once a match: the TEKKEN 8 strip reader on the frames
// without names, as a multiple of its cost on the versus frame. The frames take turns, round
// after round, so a burst of load elsewhere on the machine falls on all of them alike; the
// figures are the medians of the rounds.
void print_strip_ratios() {
  const Frames& F = frames();
  // Index k ties this list to names, us and med. The versus frame has to stay first, as med[0] is
  // the divisor of the ratios.
  const RgbaFrame* order[] = {&F.t8_versus, &F.noise, &F.black, &F.menu};
  const char* names[] = {"t8-versus", "noise", "black", "menu"};
  constexpr int kRounds = 60, kCalls = 10;
  std::vector<double> us[4];
  // One untimed call per frame, so that first-use costs do not land in the first round.
  for (const RgbaFrame* f : order) benchmark::DoNotOptimize(read_fighter_names(*f));
  for (int round = 0; round < kRounds; ++round)
    for (int k = 0; k < 4; ++k) {
      const auto a = std::chrono::steady_clock::now();
      for (int n = 0; n < kCalls; ++n) benchmark::DoNotOptimize(read_fighter_names(*order[k]));
      // Each sample is the mean of 10 calls, and each frame collects 60 of them.
      us[k].push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - a).count() / kCalls);
    }
  double med[4];
  for (int k = 0; k < 4; ++k) {
    std::sort(us[k].begin(), us[k].end());
    // With 60 samples this is the element at index 30, the upper of the two middle values.
    med[k] = us[k][us[k].size() / 2];
  }
  std::printf("\nt8_names, the frames in turn (%d rounds of %d calls, medians): t8-versus %.1f us\n", kRounds,
              kCalls, med[0]);
  for (int k = 1; k < 4; ++k)
    std::printf("t8_names %-6s %.2fx its cost on t8-versus (%.1f us)\n", names[k], med[k] / med[0], med[k]);
}

}  // namespace

int main(int argc, char** argv) {
#ifdef TORAVEL_HAVE_OPENCV
  cv::setNumThreads(1);  // both sides on one core
#endif
  // Comes before the run so there is something to run, and it also builds the frames outside any
  // timing.
  register_all();
  benchmark::Initialize(&argc, argv);
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Needs the medians the reporter collected, so it must follow the run. The strip ratios do their
  // own timing and do not depend on it.
  print_summary();
  print_strip_ratios();
  benchmark::Shutdown();
  return 0;
}
