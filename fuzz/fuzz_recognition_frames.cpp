// Arbitrary frames through every reader: sizes from the first bytes, pixels from the rest
// (tiled to fill the frame, or left short when the flag byte says so).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "round_marks/round_marks.h"
#include "tmpl_match/sf6/sf6_markers.h"
#include "tmpl_match/sf6/sf6_names.h"
#include "tmpl_match/strip_diag.h"
#include "tmpl_match/strip_reader.h"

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
  (void)read_fighter_names(f);
  (void)round_marks_read(f);
  (void)sf6_read_both(f);
  (void)sf6_result_detect(f);
  if (const YouTemplate* you = you_template()) {
    (void)sf6_you_score(f, *you, you->right);
    (void)sf6_you_score(f, *you, you->left);
  }
  if (flags & 2) (void)describe_name_strips(f, "fuzz", false);
  return 0;
}
