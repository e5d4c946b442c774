// Arbitrary frames through every reader: sizes from the first bytes, pixels from the rest
// (tiled to fill the frame, or left short when the flag byte says so). Two readings must agree
// where they promise to: the TEKKEN 8 strip reader with and without its early exit, and every
// reader on the whole frame and on the frame with all rows outside its planned rows overwritten
// (what a partial capture hands it, at the sizes captured in part).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "lib/scan/scan_capture.h"
#include "round_marks/round_marks.h"
#include "tmpl_match/sf6/sf6_markers.h"
#include "tmpl_match/sf6/sf6_names.h"
#include "tmpl_match/strip_diag.h"
#include "tmpl_match/strip_reader.h"

namespace {

using namespace toravel;

void same(bool agree) {
  if (!agree) std::abort();
}

void same_names(const FighterNamesRead& a, const FighterNamesRead& b) {
  same(a.trace == b.trace && a.leftInk == b.leftInk && a.rightInk == b.rightInk && a.online == b.online);
  for (auto [x, y] : {std::pair{&a.left, &b.left}, std::pair{&a.right, &b.right}}) {
    same(x->has_value() == y->has_value());
    if (*x) same((*x)->name == (*y)->name && (*x)->twin == (*y)->twin && (*x)->score == (*y)->score &&
                 (*x)->threshold == (*y)->threshold && (*x)->online == (*y)->online);
  }
}

// Every row outside `rows` painted white, as the bytes a capture of those rows leaves undefined.
RgbaFrame only_rows(RgbaFrame f, const std::vector<RowSpan>& rows) {
  if (!rgba_frame_complete(f)) return f;
  for (std::uint32_t y = 0; y < f.height; ++y) {
    const bool kept = std::any_of(rows.begin(), rows.end(), [&](const RowSpan& r) { return y >= r.y0 && y < r.y1; });
    if (!kept) std::fill_n(f.pixels.begin() + std::size_t{y} * f.width * 4, std::size_t{f.width} * 4, 0xFF);
  }
  return f;
}

void same_from_planned_rows(const RgbaFrame& f) {
  const std::uint32_t w = f.width, h = f.height;
  if (const NameAssets* a = name_assets())
    same_names(read_fighter_names(only_rows(f, fighter_names_rows(h, *a))), read_fighter_names(f));
  const auto marks = round_marks_read(f), marks_part = round_marks_read(only_rows(f, round_marks_rows(w, h)));
  same(marks.has_value() == marks_part.has_value());
  if (marks) same(marks->games == marks_part->games && marks->trace == marks_part->trace &&
                  marks->ranked == marks_part->ranked && marks->capped == marks_part->capped);
  if (const Sf6Assets* a = sf6_assets())
    same(sf6_read_both(only_rows(f, sf6_names_rows(w, h, *a))).trace == sf6_read_both(f).trace);
  if (const ResultTemplate* t = result_template()) {
    const auto whole = sf6_result_detect(f), part = sf6_result_detect(only_rows(f, sf6_result_rows(w, h, *t)));
    same(whole.hit == part.hit && whole.score == part.score);
  }
  if (const YouTemplate* you = you_template()) {
    const RgbaFrame part = only_rows(f, sf6_you_rows(w, h, *you));
    for (const YouPattern* p : {&you->right, &you->left})
      same(sf6_you_score(part, *you, *p) == sf6_you_score(f, *you, *p));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace toravel;
  if (size < 5) return 0;
  RgbaFrame f;
  f.width = (data[0] | (data[1] << 8)) % 1400;
  f.height = (data[2] | (data[3] << 8)) % 800;
  const std::uint8_t flags = data[4];
  const std::uint8_t* px = data + 5;
  const std::size_t n = size - 5;
  if (flags & 1) {
    f.pixels.assign(px, px + n);  // whatever length came: often short
  } else if (n > 0) {
    f.pixels.resize(std::size_t{f.width} * f.height * 4);
    for (std::size_t i = 0; i < f.pixels.size(); ++i) f.pixels[i] = px[i % n];
  }
  const FighterNamesRead names = read_fighter_names(f, name_assets(), SweepExit::Proved);
  if (flags & 8) same_names(names, read_fighter_names(f, name_assets(), SweepExit::Exhaustive));
  (void)round_marks_read(f);
  (void)sf6_read_both(f);
  (void)sf6_result_detect(f);
  if (const YouTemplate* you = you_template()) {
    (void)sf6_you_score(f, *you, you->right);
    (void)sf6_you_score(f, *you, you->left);
  }
  if (flags & 2) (void)describe_name_strips(f, "fuzz", false);
  if ((flags & 4) && trim_keeps_size(f.width, f.height)) same_from_planned_rows(f);  // sizes captured in part
  return 0;
}
