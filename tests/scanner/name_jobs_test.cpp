#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "lib/scan/name_jobs.h"
#include "lib/scan/scan_images.h"
#include "name_read/player_names.h"
#include "scanner/loop_support.h"
#include "scanner/test_support.h"

namespace toravel {
namespace {
namespace fs = std::filesystem;
using namespace testing_support;

// Keeps started bodies until the test runs them, or fails to start.
class HeldThreads final : public ThreadSpawner {
 public:
  // Keeps the body without running it, or reports failure and keeps nothing when refuse is set.
  Status spawn_detached(std::string, std::function<void()> body, std::size_t) override {
    if (refuse) return err("no threads");
    bodies.push_back(std::move(body));
    return {};
  }
  Status run_joined(std::function<void()> body, std::size_t) override {
    body();
    return {};
  }
  void run_all() {
    // The list is emptied before the bodies run, so a body that spawns another one does not change
    // the vector being looped over.
    auto b = std::move(bodies);
    bodies.clear();
    for (auto& f : b) f();
  }
  bool refuse = false;
  std::vector<std::function<void()>> bodies;
};

TEST(NameBatches, CollectUpToThreeFramesOfOnePair) {
  NameBatch b;
  const RgbaFrame f = solid_frame(4, 4, 1, 2, 3);
  EXPECT_FALSE(add_frame_to_batch(b, f, kGameTekken));  // nothing open: not kept
  EXPECT_TRUE(b.frames.empty());
  // The frame passed at the start counts as the first of three, so the second add below completes
  // the job. Handing the job over empties the batch, which is why the final flush has nothing to
  // return.
  EXPECT_FALSE(start_name_batch(b, f, "A", "B", 10'000, kGameTekken));
  EXPECT_FALSE(add_frame_to_batch(b, f, kGameTekken));
  auto job = add_frame_to_batch(b, f, kGameTekken);
  ASSERT_TRUE(job);
  EXPECT_EQ(job->frames.size(), 3u);
  EXPECT_EQ(job->left, "A");
  EXPECT_TRUE(b.frames.empty());
  EXPECT_TRUE(b.left.empty());
  EXPECT_FALSE(flush_name_batch(b, kGameTekken));
}

// A new pair soon after the first is taken as a better reading of the same match: its frame joins
// the batch and its names replace the old ones. At 3200 ms the batch is too old, so it leaves as a
// job under its own names with its one frame, and the new pair opens a fresh batch.
TEST(NameBatches, ACorrectedPairWithinThreeSecondsSharesTheBatch) {
  NameBatch b;
  const RgbaFrame f = solid_frame(4, 4, 1, 2, 3);
  start_name_batch(b, f, "A", "X", 0, kGameTekken);
  EXPECT_FALSE(start_name_batch(b, f, "B", "X", 1000, kGameTekken));
  EXPECT_EQ(b.frames.size(), 2u);
  EXPECT_EQ(b.left, "B");
  auto third = start_name_batch(b, f, "C", "X", 2999, kGameTekken);  // 2.999 s: still shared
  ASSERT_TRUE(third);
  EXPECT_EQ(third->frames.size(), 3u);
  EXPECT_EQ(third->left, "C");
  NameBatch c;
  start_name_batch(c, f, "A", "X", 0, kGameTekken);
  auto job = start_name_batch(c, f, "B", "X", 3200, kGameTekken);
  ASSERT_TRUE(job);
  EXPECT_EQ(job->frames.size(), 1u);
  EXPECT_EQ(job->left, "A");
  EXPECT_EQ(c.frames.size(), 1u);
  EXPECT_EQ(c.left, "B");
  EXPECT_EQ(c.started_ms, 3200);
}

TEST(NameSamples, FileNameAndPngCount) {
  // Milliseconds are cut to whole seconds, the space becomes an underscore and the hyphen stays. A
  // negative time is written as 0.
  EXPECT_EQ(name_sample_file_name(1'700'000'123'456, "DEVIL JIN", "JACK-8"), "1700000123-DEVIL_JIN-vs-JACK-8.png");
  EXPECT_EQ(name_sample_file_name(-5, "A", "B"), "0-A-vs-B.png");
  TempDir dir;
  std::ofstream(dir.path() / "a.png") << "";
  std::ofstream(dir.path() / "b.PNG") << "";
  std::ofstream(dir.path() / "c.png.txt") << "";
  // Just a.png counts: the extension match is case-sensitive and looks at the last extension. A
  // missing folder counts as 0 rather than failing.
  EXPECT_EQ(count_png_files(dir.path()), 1u);
  EXPECT_EQ(count_png_files(dir.path() / "missing"), 0u);
}

// The service comes last because its environment is built from the members above it. Its reader
// stub notes the OCR folder it was given and returns the number of frames, so a test can tell
// which job was read.
struct JobRig {
  ScannerState state;
  RecordingSink sink;
  HeldThreads threads;
  ManualClock clock;
  TempDir dir;
  std::vector<std::optional<fs::path>> folders_seen;
  NameReadService service{NameReadService::Env{
      state, sink, threads, clock,
      [this](const std::vector<RgbaFrame>& frames, int, const std::optional<fs::path>& ocr) {
        folders_seen.push_back(ocr);
        PlayerNames n;
        n.left = {"P1"};
        n.left_all = {"P1"};
        n.left_by = {"ja"};
        n.frames = static_cast<std::uint32_t>(frames.size());
        return n;
      },
      dir.path() / "res", dir.path() / "local"}};
  NameReadJob job(int game, std::size_t frames, std::string l = "DEVIL JIN", std::string r = "JACK-8") {
    NameReadJob j;
    j.game = game;
    j.left = l;
    j.right = r;
    for (std::size_t i = 0; i < frames; ++i) j.frames.push_back(solid_frame(192, 108, 50, 60, 70));
    return j;
  }
  fs::path samples() { return dir.path() / "local" / kNameSampleFolder; }
};

TEST(NameReadJobs, OneReadingAtATimeAndTheResultIsStoredAndSent) {
  JobRig rig;
  rig.service.dispatch(std::nullopt);
  rig.service.dispatch(rig.job(kGameTekken, 3));
  rig.service.dispatch(rig.job(kGameSf6, 2));  // dropped: a reading runs
  ASSERT_EQ(rig.threads.bodies.size(), 1u);
  // The flag is already set while the body waits, and running the body clears it.
  EXPECT_TRUE(rig.state.name_read_busy.load());
  rig.threads.run_all();
  EXPECT_FALSE(rig.state.name_read_busy.load());
  auto ev = rig.sink.take();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].label, "main");
  EXPECT_EQ(ev[0].name, "player-names");
  Json sent = Json::parse(ev[0].payload);
  // The time is added to the stored copy and left out of the event.
  EXPECT_FALSE(sent.contains("at"));
  EXPECT_EQ(sent["frames"], 3);
  EXPECT_EQ(ev[0].payload.rfind(R"({"left":["P1"],"right":[])", 0), 0u);  // declared order
  auto stored = rig.state.last_player_names[0].get();
  ASSERT_TRUE(stored);
  EXPECT_EQ((*stored)["at"], rig.clock.unix_ms());
  EXPECT_FALSE(rig.state.last_player_names[1].get());
  ASSERT_EQ(rig.folders_seen.size(), 1u);
  EXPECT_FALSE(rig.folders_seen[0]);  // no ocr folder: the OS engine alone
  // Now free again: a Street Fighter 6 job runs and goes to "sf6"; the ocr folder is found.
  fs::create_directories(rig.dir.path() / "res" / "ocr");
  // The service was built before this folder existed, so finding it now shows that the lookup
  // happens again for a later job.
  rig.service.dispatch(rig.job(kGameSf6, 1));
  rig.threads.run_all();
  EXPECT_EQ(rig.sink.take().at(0).label, "sf6");
  EXPECT_EQ(rig.folders_seen.back(), rig.dir.path() / "res" / "ocr");
}

// If the flag stayed set after a failed start, each later job would be dropped as if a reading
// were running.
TEST(NameReadJobs, AThreadThatCannotStartLeavesTheFlagClear) {
  JobRig rig;
  rig.threads.refuse = true;
  rig.service.dispatch(rig.job(kGameTekken, 3));
  EXPECT_FALSE(rig.state.name_read_busy.load());
}

TEST(NameReadJobs, SamplesOnlyForTekkenJobsOfTwoFramesWithBothNames) {
  JobRig rig;
  rig.service.dispatch(rig.job(kGameTekken, 3));  // folder missing: sampling is off
  rig.threads.run_all();
  EXPECT_FALSE(fs::exists(rig.samples()));
  fs::create_directories(rig.samples());
  // These three jobs each break one condition: too few frames, an empty left name, the other game.
  // The last two are dropped as readings because the first is pending, but that alone would not
  // stop a sample, as the busy case below shows.
  rig.service.dispatch(rig.job(kGameTekken, 1));
  rig.service.dispatch(rig.job(kGameTekken, 2, ""));
  rig.service.dispatch(rig.job(kGameSf6, 3));
  rig.threads.run_all();
  EXPECT_EQ(count_png_files(rig.samples()), 0u);
  rig.state.name_read_busy = true;  // a reading runs: the job is dropped, its sample still written
  rig.service.dispatch(rig.job(kGameTekken, 2));
  EXPECT_TRUE(rig.threads.bodies.empty());
  const fs::path file = rig.samples() / name_sample_file_name(rig.clock.unix_ms(), "DEVIL JIN", "JACK-8");
  ASSERT_TRUE(fs::exists(file));
  // 2,999 PNG files still take a sample; 3,000 do not.
  rig.state.name_read_busy = false;
  // Writes 2998 files, which with the sample saved above makes 2999.
  for (int i = 1; i < 2999; ++i) std::ofstream(rig.samples() / (std::to_string(i) + ".png")) << "";
  ASSERT_EQ(count_png_files(rig.samples()), 2999u);
  // File names have a resolution of one second, so without this step the new sample would reuse
  // the earlier name and the count would not grow.
  rig.clock.steady += 1000;
  rig.service.dispatch(rig.job(kGameTekken, 2));
  EXPECT_EQ(count_png_files(rig.samples()), 3000u);
  rig.clock.steady += 1000;
  // The reading from the previous dispatch is still pending, but since a busy service still
  // samples, it is the full folder that stops this one.
  rig.service.dispatch(rig.job(kGameTekken, 2));
  EXPECT_EQ(count_png_files(rig.samples()), 3000u);
}

}  // namespace
}  // namespace toravel
