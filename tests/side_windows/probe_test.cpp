// The clip placement probe on the fake backend: its lines, its placements and its exit codes.
#include <gtest/gtest.h>

#include <sstream>

#include "commands/fixture.h"
#include "lib/side_windows.h"

namespace toravel {
namespace {

using testing::CommandFixture;

// What one probe run leaves behind: its printed text, its exit code and the total time slept on
// the fake clock.
struct ProbeRun {
  std::string out;
  // Stays -1 if the probe returns without asking to exit, so a check for 0 or 1 also proves that
  // the exit call happened.
  int code = -1;
  std::int64_t slept = 0;
};

// Runs the probe to its end inside the test process. The fake's exit throws ExitCalled instead of
// ending the process, so the code is caught here, and the output and sleep total are read
// afterwards on either path.
ProbeRun run_probe(CommandFixture& f, const std::string& first) {
  std::ostringstream out;
  ProbeRun r;
  try {
    clip_probe_task(f.app, first, out);
  } catch (const fake::ExitCalled& e) {
    r.code = e.code;
  }
  r.out = out.str();
  r.slept = f.fake.clock.slept_total();
  return r;
}

TEST(ClipProbe, APostAloneReportsTheXWindowAndNoVideoWindowThenEndsWithZero) {
  CommandFixture f;
  // The clip window exists only once the probe has opened it, so its geometry is changed from
  // inside the probe's sleep, before the report is printed. At scale 2 the physical 1200x1720
  // reads as 600x860, and 1301 and 291 give 650.5 and 145.5, printed as 651 and 146.
  f.fake.clock.on_sleep = [&](std::int64_t) {
    if (auto* w = f.fake.windows.fake("clip-x")) {
      w->state.size = {1200, 1720};
      w->state.pos = {1301, 291};
      w->scale = 2.0;
    }
  };
  auto r = run_probe(f, "https://x.com/someone/status/1790000000000000000");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.slept, 4000);
  EXPECT_EQ(r.out,
            "PROBE YouTube: 窓なし\n"
            "PROBE Xの投稿: 大きさ=600x860 位置=(651,146) 中身=#x=1790000000000000000&app=1\n");
}

TEST(ClipProbe, ASecondLinkAndPlacementsMoveTheWindowsThenReport) {
  CommandFixture f;
  f.fake.env.vars["TORAVEL_CLIP_PROBE2"] = "https://x.com/someone/status/7";
  // Of the three entries, the first has an unreadable width and falls back to 100, the second has
  // only four fields and is dropped, and the third is for the video window.
  f.fake.env.vars["TORAVEL_CLIP_PROBE_PLACE"] = "x,abc,600,20,30;yt,1,2,3;youtube,500,400,10,10";
  auto r = run_probe(f, "https://www.youtube.com/watch?v=abc");
  EXPECT_EQ(r.code, 0);
  // 4000 for each of the two links and 1200 more after the placements.
  EXPECT_EQ(r.slept, 4000 + 4000 + 1200);
  // The second link was a post: the video window is gone, so its entry changes nothing.
  auto* x = f.fake.windows.fake("clip-x");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->state.size, (Size{100, 600}));
  EXPECT_EQ(x->state.pos, (Point{20, 30}));
  EXPECT_NE(r.out.find("PROBE YouTube: 窓なし\n"), std::string::npos);
  EXPECT_NE(r.out.find("中身=#x=7&app=1\n"), std::string::npos);
  EXPECT_EQ(r.out.substr(r.out.size() - std::string("PROBE 置き直しました\n").size()), "PROBE 置き直しました\n");
}

TEST(ClipProbe, ALinkThatIsNotAClipPrintsTheErrorAndEndsWithOne) {
  CommandFixture f;
  auto r = run_probe(f, "https://example.com/");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "PROBE error=YouTubeとX以外は小窓で開きません\n");
  // A refused link ends the run before any waiting.
  EXPECT_EQ(r.slept, 0);
}

TEST(ClipProbe, UnreadableGeometryAndAddressPrintAsNothing) {
  CommandFixture f;
  // The three reads fail separately, and each leaves its own field empty in the report line
  // instead of ending the probe.
  f.fake.log.fail("clip-youtube:inner_size");
  f.fake.log.fail("clip-youtube:outer_position");
  f.fake.log.fail("clip-youtube:current_url");
  auto r = run_probe(f, "https://www.youtube.com/watch?v=abc");
  EXPECT_NE(r.out.find("PROBE YouTube: 大きさ= 位置= 中身=#\n"), std::string::npos) << r.out;
}

TEST(ClipProbe, PlacementEntriesNeedFiveFieldsAndFallBackPerField) {
  // Four entries, two kept: `a,b,c` and the empty one are too short, while the sixth field of the
  // last entry is ignored.
  auto list = parse_probe_placements("x,abc,600,20,30;a,b,c;;yt,1.5,2,nope,-4,extra");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_TRUE(list[0].clip_x);
  EXPECT_EQ(list[0].width, 100);
  EXPECT_EQ(list[0].height, 600);
  EXPECT_EQ(list[0].left, 20);
  EXPECT_EQ(list[0].top, 30);
  EXPECT_FALSE(list[1].clip_x);
  EXPECT_EQ(list[1].width, 1.5);
  // `nope` is not a number, so only this field takes its default, 700; its neighbours keep their
  // values, fractions and negatives included.
  EXPECT_EQ(list[1].left, 700);
  EXPECT_EQ(list[1].top, -4);
  // The window name is compared with case, so a capital X does not select the X window.
  EXPECT_FALSE(parse_probe_placements("X,1,1,1,1")[0].clip_x);
}

}  // namespace
}  // namespace toravel
