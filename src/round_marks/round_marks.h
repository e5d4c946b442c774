#pragma once
// TEKKEN 8 round marks: who won each game of the current match, by fixed pixel rules.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/rgba_frame.h"

namespace toravel {

enum class MarkClass : std::uint8_t { Lit = 0, Dim = 1, Empty = 2 };

struct RoundMarksRead {
  std::vector<bool> games;  // one per decided slot from slot 0: true = won (upper mark lit)
  std::string trace;        // UTF-8, one of 勝 負 空 per examined slot
  bool ranked = false;
  bool capped = false;      // slot 15 holds a decided game
};

std::optional<RoundMarksRead> round_marks_read(const RgbaFrame& frame);
// The rows round_marks_read may sample in a frame of W × H (none when it reads nothing).
std::vector<RowSpan> round_marks_rows(std::uint32_t W, std::uint32_t H);
MarkClass round_mark_classify(const RgbaFrame& frame, float r, float s, float x, float y);
bool round_marks_colour_check(const RgbaFrame& frame);
std::uint32_t pixel_luma(const RgbaFrame& frame, float x, float y);
std::array<std::uint32_t, 16> ring_samples(const RgbaFrame& frame, float x, float y, float d);
std::array<std::uint32_t, 16> ring_max_samples(const RgbaFrame& frame, float x, float y, float s);

}  // namespace toravel
