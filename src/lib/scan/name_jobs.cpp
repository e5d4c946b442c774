/*
 * Collects a few frames of a match into a batch and reads the player names from them on a separate
 * thread. The batch functions hand out a NameReadJob when three frames are in, when a new match
 * replaces an unfinished batch, or on a flush. dispatch takes that job, may save a sample picture
 * and starts the reading thread. name_read_busy lets one reading run at a time: dispatch sets it,
 * and the job clears it when it ends.
 */
#include "lib/scan/name_jobs.h"

#include <memory>

#include <fmt/format.h>

#include "lib/scan/scan_images.h"
#include "name_read/player_names.h"

namespace toravel {
namespace fs = std::filesystem;

namespace {
// Moved-from containers have no guaranteed content, so they are cleared explicitly. The callers
// take an empty frames list to mean that no batch is open.
NameReadJob take_out(NameBatch& batch, int game) {
  NameReadJob job{std::move(batch.frames), std::move(batch.left), std::move(batch.right), game};
  batch.frames.clear();
  batch.left.clear();
  batch.right.clear();
  return job;
}

std::string underscored(std::string s) {
  for (char& c : s)
    if (c == ' ') c = '_';
  return s;
}
}  // namespace

std::optional<NameReadJob> add_frame_to_batch(NameBatch& batch, const RgbaFrame& frame, int game) {
  if (!batch_takes_frames(batch)) return std::nullopt;
  batch.frames.push_back(frame);
  // The third frame completes the batch; before that the frame is only stored.
  if (batch.frames.size() >= 3) return take_out(batch, game);
  return std::nullopt;
}

std::optional<NameReadJob> start_name_batch(NameBatch& batch, const RgbaFrame& frame,
                                            const std::string& left, const std::string& right,
                                            std::int64_t now_steady_ms, int game) {
  // Whole seconds, rounded down: at 2999 ms the age is 2 and the pair joins the open batch, at
  // 3000 ms a new one starts. started_ms is not renewed on joining, so the time counts from the
  // first pair.
  const std::int64_t age_s = (now_steady_ms - batch.started_ms) / 1000;
  if (!batch.frames.empty() && age_s <= 2) {
    // A misread first pair and the corrected pair right after it share one batch.
    batch.left = left;
    batch.right = right;
    return add_frame_to_batch(batch, frame, game);
  }
  std::optional<NameReadJob> job;
  // The unfinished batch is handed out before the new frame goes in, so frames of two matches do
  // not mix.
  if (!batch.frames.empty()) job = take_out(batch, game);
  batch.frames.push_back(frame);
  batch.left = left;
  batch.right = right;
  batch.started_ms = now_steady_ms;
  return job;
}

// Hands out a batch of one or two frames that would otherwise wait for a third.
std::optional<NameReadJob> flush_name_batch(NameBatch& batch, int game) {
  if (batch.frames.empty()) return std::nullopt;
  return take_out(batch, game);
}

// For 5000 ms, "A B" and "C" the name is "5-A_B-vs-C.png". A time of zero or below gives 0.
std::string name_sample_file_name(std::int64_t unix_ms, const std::string& left,
                                  const std::string& right) {
  return fmt::format("{}-{}-vs-{}.png", unix_ms <= 0 ? 0 : unix_ms / 1000, underscored(left),
                     underscored(right));
}

// The extension is compared case-sensitively, so "a.PNG" is not counted. A folder that cannot be
// opened counts as 0.
std::size_t count_png_files(const fs::path& folder) {
  std::size_t n = 0;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  if (ec) return 0;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    if (it->path().extension() == ".png") ++n;
  }
  return n;
}

void NameReadService::write_name_sample(const NameReadJob& job) {
  // A sample needs at least two frames and both names, as it is taken from the last frame and
  // named after the pair.
  if (job.game != kGameTekken || job.frames.size() < 2 || job.left.empty() || job.right.empty()) return;
  if (!env_.local_app_data) return;
  const fs::path folder = *env_.local_app_data / kNameSampleFolder;
  std::error_code ec;
  // The folder is never created here: creating it is what switches sampling on.
  if (!fs::is_directory(folder, ec)) return;
  if (count_png_files(folder) >= kNameSampleLimit) return;
  const fs::path file = folder / name_sample_file_name(env_.clock.unix_ms(), job.left, job.right);
  (void)write_png_file(name_sample_image(job.frames.back(), NameGame::Tekken8), file);
}

// The sample is written first, while the job still owns its frames, so a job dropped below because
// another is running can still leave one. The write happens on the caller's thread.
void NameReadService::dispatch(std::optional<NameReadJob> job) {
  if (!job) return;
  write_name_sample(*job);
  if (job->frames.empty()) return;
  if (env_.state.name_read_busy.exchange(true, std::memory_order_acq_rel)) return;  // dropped
  // Shared ownership lets the thread's function be copied without copying the pictures.
  auto frames = std::make_shared<std::vector<RgbaFrame>>(std::move(job->frames));
  const int game = job->game;
  // The thread gets its own Env and does not use this object. The scanner state it refers to must
  // still outlive the thread.
  Env env = env_;
  Status started = env_.threads.spawn_detached(
      "name-read", [env, frames, game] { read_player_names_job(env, std::move(*frames), game); });
  // Without a thread nothing would ever clear the flag, and every later job would be dropped.
  if (!started.ok()) env_.state.name_read_busy.store(false, std::memory_order_release);
}

void NameReadService::read_player_names_job(const Env& env, std::vector<RgbaFrame> frames, int game) {
  // The flag is cleared on every way out, the last step of the job.
  struct ClearBusy {
    ScannerState& s;
    ~ClearBusy() { s.name_read_busy.store(false, std::memory_order_release); }
  } clear{env.state};
  // Stays empty when the "ocr" folder is missing; the reader is then called without one.
  std::optional<fs::path> ocr;
  if (env.resource_dir) {
    std::error_code ec;
    if (fs::exists(*env.resource_dir / "ocr", ec)) ocr = *env.resource_dir / "ocr";
  }
  PlayerNames names;
  try {
    names = env.read(frames, game, ocr);
  } catch (const std::exception& e) {
    // A failed read still yields a result with the frame count and the error text, so the page
    // gets its event either way.
    names.frames = static_cast<std::uint32_t>(frames.size());
    names.errors.push_back(e.what());
  }
  // The pictures are no longer needed and are released before the result is stored and sent.
  frames.clear();
  frames.shrink_to_fit();
  try {
    Json stored = player_names_to_json(names);
    const std::int64_t at = env.clock.unix_ms();
    stored["at"] = at < 0 ? 0 : at;
    // Slot 1 holds the SF6 result and slot 0 that of the other game, so one does not overwrite the
    // other.
    env.state.last_player_names[game == kGameSf6 ? 1 : 0].set(std::move(stored));
  } catch (const std::exception&) {
    // The slot keeps its old value; the event still goes out.
  }
  (void)emit_to_game_window(env.sink, game, "player-names", write_player_names(names));
}

PlayerNameReader process_player_name_reader() {
  return [](const std::vector<RgbaFrame>& frames, int game, const std::optional<fs::path>& ocr) {
    return read_player_names(frames, game == kGameSf6 ? NameGame::Sf6 : NameGame::Tekken8, ocr);
  };
}

}  // namespace toravel
