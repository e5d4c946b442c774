#pragma once
// Name-read jobs: up to three frames of one fired pair go to the player-name reader on a thread
// of their own. One reading at a time for both games; a job that comes while one runs is dropped.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/rgba_frame.h"
#include "lib/scan/scan_events.h"
#include "lib/scan/scanner_state.h"
#include "platform/clock.h"
#include "platform/threads.h"

namespace toravel {

struct PlayerNames;

inline constexpr const char* kNameSampleFolder = "toravel-namesamples";
inline constexpr std::size_t kNameSampleLimit = 3000;

// Owned by one scan loop's thread.
struct NameBatch {
  std::vector<RgbaFrame> frames;  // at most 3
  std::string left;
  std::string right;
  std::int64_t started_ms = 0;  // monotonic
};

struct NameReadJob {
  std::vector<RgbaFrame> frames;
  std::string left;
  std::string right;
  int game = kGameTekken;
};

// Whether add_frame_to_batch keeps a frame: only a started batch does. A loop that holds part of
// a frame completes it only then.
inline bool batch_takes_frames(const NameBatch& batch) { return !batch.frames.empty(); }
std::optional<NameReadJob> add_frame_to_batch(NameBatch& batch, const RgbaFrame& frame, int game);
std::optional<NameReadJob> start_name_batch(NameBatch& batch, const RgbaFrame& frame,
                                            const std::string& left, const std::string& right,
                                            std::int64_t now_steady_ms, int game);
std::optional<NameReadJob> flush_name_batch(NameBatch& batch, int game);

// What a scan loop hands its jobs to.
class NameReadDispatcher {
 public:
  virtual ~NameReadDispatcher() = default;
  virtual void dispatch(std::optional<NameReadJob> job) = 0;
};

// "{secs}-{left}-vs-{right}.png", spaces in the names replaced by "_".
std::string name_sample_file_name(std::int64_t unix_ms, const std::string& left,
                                  const std::string& right);
// PNG files (extension exactly "png") in the folder; 0 when it cannot be listed.
std::size_t count_png_files(const std::filesystem::path& folder);

using PlayerNameReader = std::function<PlayerNames(
    const std::vector<RgbaFrame>&, int game, const std::optional<std::filesystem::path>& ocr_folder)>;

// The real dispatcher: name samples, the busy flag, the reading thread.
class NameReadService final : public NameReadDispatcher {
 public:
  struct Env {
    ScannerState& state;
    ScanEventSink& sink;
    ThreadSpawner& threads;
    Clock& clock;
    PlayerNameReader read;
    std::optional<std::filesystem::path> resource_dir;    // the ocr folder is looked for here
    std::optional<std::filesystem::path> local_app_data;  // the sample folder is looked for here
  };
  explicit NameReadService(Env env) : env_(std::move(env)) {}
  void dispatch(std::optional<NameReadJob> job) override;

  // Body of the reading thread.
  static void read_player_names_job(const Env& env, std::vector<RgbaFrame> frames, int game);

 private:
  void write_name_sample(const NameReadJob& job);
  Env env_;
};

// The reader of the name_read module.
PlayerNameReader process_player_name_reader();

}  // namespace toravel
