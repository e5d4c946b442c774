/*
 * Turns a batch of frames into name candidates for both sides. Each frame is cropped to two areas;
 * the OCR engine reads each crop three ways on the calling thread, while the models, if a folder
 * is given, normally read the same crops on another one. Both results meet in a table indexed by
 * frame and side, which assemble_player_names flattens into the final record. Reported failures
 * are collected as text and do not stop the other readings. The same rectangles also serve the
 * sample image.
 */
#include "name_read/player_names.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <future>
#include <system_error>
#include <set>

#include <fmt/format.h>

#include "common/utf8_text.h"
#include "name_read/name_model.h"
#include "ocr_win/image_ops.h"
#include "ocr_win/ocr_win.h"

namespace toravel {
namespace {

struct RefRect {
  int left, top, right, bottom;
};

// Name areas in the 1920x1080 reference frame, [game][side].
constexpr RefRect kNameRects[2][2] = {
    {{136, 812, 760, 852}, {1250, 812, 1880, 852}},   // TEKKEN 8
    {{330, 903, 705, 941}, {1348, 903, 1712, 941}},   // Street Fighter 6
};

std::uint32_t trunc_f32(float v) {
  // Written as a negated test so that NaN also gives 0; converting NaN or a negative value to
  // unsigned would be undefined.
  if (!(v > 0.0f)) return 0;
  return static_cast<std::uint32_t>(v);
}

// One engine candidate: success adds it (even empty), failure adds the error text.
void engine_candidate(OcrEngineHost& engine, const RgbaFrame& image, const char* language,
                      const char* tag, std::vector<NameCandidate>& out,
                      std::vector<std::string>& errors) {
  auto text = ocr_with_language(engine, image, language);
  if (text) {
    out.push_back({std::move(*text), tag});
  } else {
    errors.push_back(text.error());
  }
}

}  // namespace

PixelRect name_rect(std::uint32_t W, std::uint32_t H, int side, NameGame game) {
  // Needed before the W - 1 and H - 1 below, which would wrap around at zero.
  if (W == 0 || H == 0) return {};
  // A side other than 1 counts as left, and a game other than Sf6 uses the first row.
  const RefRect& r = kNameRects[game == NameGame::Sf6 ? 1 : 0][side == 1 ? 1 : 0];
  const float sx = static_cast<float>(W) / 1920.0f;
  const float sy = static_cast<float>(H) / 1080.0f;
  PixelRect p;
  // Example: the area {136, 812, 760, 852} in a 1280x720 frame has scale 0.667 on both axes,
  // giving x 90, y 541, width 416 and height 26.
  p.x = std::min(trunc_f32(static_cast<float>(r.left) * sx), W - 1);
  p.y = std::min(trunc_f32(static_cast<float>(r.top) * sy), H - 1);
  p.width = trunc_f32(static_cast<float>(r.right - r.left) * sx);
  // On a tiny frame the width can scale down to 0, so one pixel is kept. Since x is at most W - 1,
  // W - x is at least 1 and the area stays inside the frame.
  p.width = p.width == 0 ? 1 : std::min(p.width, W - p.x);
  p.height = trunc_f32(static_cast<float>(r.bottom - r.top) * sy);
  p.height = p.height == 0 ? 1 : std::min(p.height, H - p.y);
  return p;
}

std::vector<NameCrops> crop_name_regions(const std::vector<RgbaFrame>& frames, NameGame game) {
  std::vector<NameCrops> out;
  out.reserve(frames.size());
  for (const RgbaFrame& f : frames) {
    NameCrops c;
    for (int side = 0; side < 2; ++side) {
      const PixelRect r = name_rect(f.width, f.height, side, game);
      // A frame with no pixels (or a short buffer) gives empty crops; their reads fail.
      if (r.width && r.height) c[side] = crop_rgba(f, r.x, r.y, r.width, r.height);
    }
    // Pushed even when both crops are empty, so that an index into the result is also the frame
    // index.
    out.push_back(std::move(c));
  }
  return out;
}

RgbaFrame name_gray_stretch(const RgbaFrame& image) {
  RgbaFrame out;
  if (!rgba_frame_complete(image)) return out;
  out.width = image.width;
  out.height = image.height;
  const std::size_t n = static_cast<std::size_t>(image.width) * image.height;
  std::vector<std::uint8_t> grey(n);
  std::uint8_t mn = 255, mx = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t* p = &image.pixels[i * 4];
    // The weights add up to 1000, so white stays 255 and the sum fits the byte; pure red gives 299
    // * 255 / 1000 = 76.
    grey[i] = static_cast<std::uint8_t>((299u * p[0] + 587u * p[1] + 114u * p[2]) / 1000u);
    mn = std::min(mn, grey[i]);
    mx = std::max(mx, grey[i]);
  }
  out.pixels.resize(n * 4);
  const float range = static_cast<float>(mx - mn);
  for (std::size_t i = 0; i < n; ++i) {
    std::uint8_t v = grey[i];
    // With greys from 50 to 150, a value of 100 becomes 50 * 255 / 100 = 127. A flat image keeps
    // its grey, because its range of 0 cannot be divided by.
    if (mn < mx) v = static_cast<std::uint8_t>(static_cast<float>(v - mn) * 255.0f / range);
    std::uint8_t* d = &out.pixels[i * 4];
    d[0] = d[1] = d[2] = v;
    d[3] = 255;
  }
  return out;
}

PlayerNames assemble_player_names(const FrameCandidates& candidates, std::uint64_t elapsed_ms,
                                  const std::vector<std::string>& errors) {
  PlayerNames names;
  for (const auto& frame : candidates) {
    for (int side = 0; side < 2; ++side) {
      auto& all = side == 0 ? names.left_all : names.right_all;
      auto& by = side == 0 ? names.left_by : names.right_by;
      for (const NameCandidate& c : frame[side]) {
        const std::string_view text = trim_unicode_space(c.text);
        // Skips the text and its tag together, so entry i of the tag list always belongs to entry
        // i of the text list.
        if (text.empty()) continue;
        all.emplace_back(text);
        by.push_back(c.tag);
      }
    }
  }
  for (const std::string& e : errors) {
    // Only the last kept error is compared: A, A, B, A becomes A, B, A.
    if (names.errors.empty() || names.errors.back() != e) names.errors.push_back(e);
  }
  for (int side = 0; side < 2; ++side) {
    const auto& all = side == 0 ? names.left_all : names.right_all;
    auto& distinct = side == 0 ? names.left : names.right;
    std::set<std::string> seen;
    for (const std::string& t : all) {
      // The set only answers whether a text was seen; the order comes from the vector.
      if (seen.insert(t).second) distinct.push_back(t);
    }
  }
  names.frames = static_cast<std::uint32_t>(candidates.size());
  names.ms = elapsed_ms;
  return names;
}

PlayerNames read_player_names(NameReaders& readers, const std::vector<RgbaFrame>& frames,
                              NameGame game,
                              const std::optional<std::filesystem::path>& ocr_folder) {
  const auto start = std::chrono::steady_clock::now();
  // Must be declared before model_pass: the task borrows crops, and if an exception unwinds this
  // function, the future is destroyed first and waits for the task to end.
  const std::vector<NameCrops> crops = crop_name_regions(frames, game);
  FrameCandidates candidates(frames.size());
  std::vector<std::string> errors;

  // The model pass needs only the crops, so it runs beside the engine candidates; its
  // candidates and its error are merged afterwards in the order a sequential read gives.
  using ModelTexts = Result<std::vector<std::vector<std::string>>>;
  std::future<ModelTexts> model_pass;
  // Stays unset when no folder was given, which is different from a model pass that ran and
  // failed.
  std::optional<ModelTexts> model_texts;
  if (ocr_folder) {
    auto run = [&readers, &crops, folder = *ocr_folder] {
      return readers.models.recognize(folder, prepare_model_inputs(crops));
    };
    try {
      // The lambda is copied into the task, so it can still be called in the handler if no thread
      // could be started.
      model_pass = std::async(std::launch::async, run);
    } catch (const std::system_error&) {
      model_texts = run();  // no thread to spare: read the models here
    }
  }

  for (std::size_t f = 0; f < crops.size(); ++f) {
    for (int side = 0; side < 2; ++side) {
      const RgbaFrame& crop = crops[f][side];
      auto& out = candidates[f][side];
      // The order ja, ja3, en is kept in the merged lists and decides which text counts as first
      // seen.
      engine_candidate(readers.engine, crop, "ja", "ja", out, errors);
      {
        // The enlarged grey copy lives only for its own candidate.
        const RgbaFrame big =
            name_gray_stretch(resize_rgba(crop, crop.width * 3, crop.height * 3,
                                          ResizeFilter::Lanczos3));
        // Same language as the first reading but its own tag, so the two readings can be told
        // apart later.
        engine_candidate(readers.engine, big, "ja", "ja3", out, errors);
      }
      engine_candidate(readers.engine, crop, "en-US", "en", out, errors);
    }
  }
  // Waits for the model thread. The future is not valid when no folder was given or when the
  // models were read above.
  if (model_pass.valid()) model_texts = model_pass.get();
  if (model_texts) {
    if (!*model_texts) {
      // Added after the engine loop, so a model error always follows the engine errors.
      errors.push_back(fmt::format("paddle: {}", model_texts->error()));
    } else {
      const auto& texts = **model_texts;
      // The texts are a flat list with two entries per frame, left then right: i = 5 is frame 2,
      // right side. The second test keeps the frame index inside the table.
      for (std::size_t i = 0; i < texts.size() && i / 2 < candidates.size(); ++i) {
        const auto& per_model = texts[i];
        auto& out = candidates[i / 2][i % 2];
        // Position in the inner list identifies the model. An empty text may be added here;
        // assemble_player_names drops it.
        if (per_model.size() > 0) out.push_back({per_model[0], "ko"});
        if (per_model.size() > 1) out.push_back({per_model[1], "cyr"});
      }
    }
  }
  const auto elapsed = std::chrono::steady_clock::now() - start;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
  return assemble_player_names(candidates, ms > 0 ? static_cast<std::uint64_t>(ms) : 0, errors);
}

NameReaders& process_name_readers() {
  static auto* readers = new NameReaders{process_ocr_engine_host(), process_name_models()};
  return *readers;
}

PlayerNames read_player_names(const std::vector<RgbaFrame>& frames, NameGame game,
                              const std::optional<std::filesystem::path>& ocr_folder) {
  return read_player_names(process_name_readers(), frames, game, ocr_folder);
}

RgbaFrame name_sample_image(const RgbaFrame& frame, NameGame game) {
  RgbaFrame out;
  if (!rgba_frame_complete(frame) || frame.width == 0 || frame.height == 0) return out;
  out.width = frame.width;
  out.height = frame.height;
  const std::size_t n = static_cast<std::size_t>(frame.width) * frame.height;
  out.pixels.resize(n * 4);
  for (std::size_t i = 0; i < n; ++i) {
    // resize has already zeroed the colour bytes, so only alpha has to be set.
    out.pixels[i * 4 + 3] = 255;  // opaque black
  }
  for (int side = 0; side < 2; ++side) {
    const PixelRect r = name_rect(frame.width, frame.height, side, game);
    for (std::uint32_t y = r.y; y < r.y + r.height; ++y) {
      // Both images have the same size, so one offset serves source and target. name_rect keeps
      // the area inside the frame, which keeps each row copy inside both buffers.
      const std::size_t at = (static_cast<std::size_t>(y) * frame.width + r.x) * 4;
      std::memcpy(&out.pixels[at], &frame.pixels[at], static_cast<std::size_t>(r.width) * 4);
    }
  }
  return out;
}

namespace {
// One field list for both JSON forms: the event text keeps this order, the sorted form does not.
template <class J>
J player_names_object(const PlayerNames& n) {
  J o = J::object();
  o["left"] = n.left;
  o["right"] = n.right;
  o["leftAll"] = n.left_all;
  o["rightAll"] = n.right_all;
  o["leftBy"] = n.left_by;
  o["rightBy"] = n.right_by;
  o["frames"] = n.frames;
  o["ms"] = n.ms;
  o["errors"] = n.errors;
  return o;
}
}  // namespace

std::string write_player_names(const PlayerNames& n) {
  // OCR text may hold invalid UTF-8; the replace handler substitutes a replacement character where
  // dump would otherwise throw. The indent of -1 keeps the text on one line.
  return player_names_object<nlohmann::ordered_json>(n).dump(
      -1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

Json player_names_to_json(const PlayerNames& n) { return player_names_object<Json>(n); }

}  // namespace toravel
