#pragma once
// Player-name reading: cuts both name areas out of a batch of frames, reads every cut with
// the OCR engine (three candidates) and, when the ocr resource folder is there, with the two
// recognition models, and merges every reading into one PlayerNames record. No winner is
// picked here; the pages weigh the candidates.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/json_text.h"
#include "common/rgba_frame.h"

namespace toravel {

class OcrEngineHost;
class NameModels;

// Game index as everywhere: 0 = TEKKEN 8, 1 = Street Fighter 6.
enum class NameGame : int { Tekken8 = 0, Sf6 = 1 };

struct PlayerNames {
  std::vector<std::string> left;       // distinct texts of left_all, first-seen order
  std::vector<std::string> right;
  std::vector<std::string> left_all;   // every non-empty trimmed candidate, frame by frame
  std::vector<std::string> right_all;
  std::vector<std::string> left_by;    // source tag of each left_all entry
  std::vector<std::string> right_by;
  std::uint32_t frames = 0;
  std::uint64_t ms = 0;
  std::vector<std::string> errors;     // in order, runs of equal neighbours collapsed
};

struct NameCandidate {
  std::string text;
  std::string tag;  // "ja", "ja3", "en", "ko", "cyr"
};

// Per frame, per side (0 left, 1 right), the candidates in the order they were produced.
using FrameCandidates = std::vector<std::array<std::vector<NameCandidate>, 2>>;

struct PixelRect {
  std::uint32_t x = 0, y = 0, width = 0, height = 0;
};

// The two name crops of one frame: [0] left, [1] right.
using NameCrops = std::array<RgbaFrame, 2>;

// What a read uses: the OS OCR engine and the recognition models, each with its one-time
// process start. process_name_readers() gives the real ones; tests build their own.
struct NameReaders {
  OcrEngineHost& engine;
  NameModels& models;
};
NameReaders& process_name_readers();

// Blocking; never fails as a whole: failures end up in `errors`.
PlayerNames read_player_names(NameReaders& readers, const std::vector<RgbaFrame>& frames,
                              NameGame game,
                              const std::optional<std::filesystem::path>& ocr_folder);
// The same with process_name_readers().
PlayerNames read_player_names(const std::vector<RgbaFrame>& frames, NameGame game,
                              const std::optional<std::filesystem::path>& ocr_folder);

// Name area of a frame of width W and height H, scaled from the 1920x1080 reference.
PixelRect name_rect(std::uint32_t frame_width, std::uint32_t frame_height, int side,
                    NameGame game);
std::vector<NameCrops> crop_name_regions(const std::vector<RgbaFrame>& frames, NameGame game);
// Grey with the range stretched to 0..255, returned as RGBA (grey in R, G, B; alpha 255).
RgbaFrame name_gray_stretch(const RgbaFrame& image);
PlayerNames assemble_player_names(const FrameCandidates& candidates, std::uint64_t elapsed_ms,
                                  const std::vector<std::string>& errors);
// Opaque black frame-size image with both name areas copied in (the name-sample image).
RgbaFrame name_sample_image(const RgbaFrame& frame, NameGame game);

// The `player-names` payload: members in declared order.
std::string write_player_names(const PlayerNames& names);
// Key-ordered JSON value of the same members (the stored copy).
Json player_names_to_json(const PlayerNames& names);

}  // namespace toravel
