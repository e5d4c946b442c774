/*
 * Exercises the probe that appends page reports to a file and later ends the process with an exit
 * code. Threads and sleeps are fakes, so a test runs the spawned body itself and reads the
 * schedule from the fake clock. Reports are dropped unless TORAVEL_ONEAPP_PROBE is set.
 */
#include "lib/one_app_probe.h"

#include "shell_fixture.h"

namespace toravel::testing {
namespace {

using Probe = ShellFixture;
using ::testing::ElementsAre;

TEST_F(Probe, DisabledWritesNothing) {
  one_app_probe(app, "main", "{}");
  EXPECT_FALSE(std::filesystem::exists(*fp.folders.runtime() / kProbeFile));
  EXPECT_EQ(app.shell().probe_report_count.load(), 0u);
}

TEST_F(Probe, SecondReportStartsTheEmitSequenceWhichEndsWithZero) {
  make_game_windows();
  fp.env.vars["TORAVEL_ONEAPP_PROBE"] = "1";
  one_app_probe(app, "main", R"({"a":1})");
  one_app_probe(app, "main-ping", "{}");
  one_app_probe(app, "x-bcast", "{}");
  // Three reports have come in, but the -ping and -bcast ones do not count as the second window's;
  // the sf6 report does.
  EXPECT_TRUE(fp.threads.spawned().empty());
  one_app_probe(app, "sf6", R"({"b":2})");
  EXPECT_EQ(fp.threads.spawned(), std::vector<std::string>{"probe-emit"});
  EXPECT_EQ(read(*fp.folders.runtime() / kProbeFile),
            "main\t{\"a\":1}\nmain-ping\t{}\nx-bcast\t{}\nsf6\t{\"b\":2}\n");

  std::vector<std::string> timeline;
  fp.clock.on_sleep = [&](std::int64_t now) { timeline.push_back(std::to_string(now)); };
  EXPECT_EQ(exit_code_of([&] { fp.threads.run("probe-emit"); }), 0);
  EXPECT_THAT(timeline, ElementsAre("2000", "4000", "6000"));
  EXPECT_THAT(events(sf6()), ElementsAre("one-app-probe-ping \"ping\"", "one-app-probe-bcast \"bcast\""));
  EXPECT_THAT(events(main()), ElementsAre("one-app-probe-ping \"ping\"", "one-app-probe-bcast \"bcast\""));
  auto ops = fp.log.ops();
  // With position 0, rfind can match only at the start of the string, which makes this a prefix
  // test.
  auto first_sf6 = std::find_if(ops.begin(), ops.end(), [](auto& o) { return o.rfind("sf6:call", 0) == 0; });
  auto first_main = std::find_if(ops.begin(), ops.end(), [](auto& o) { return o.rfind("main:call", 0) == 0; });
  EXPECT_LT(first_sf6, first_main);  // sf6 is pinged first
}

TEST_F(Probe, InstallRunsTheScriptInBothWindowsThenGivesUpWithOne) {
  make_game_windows();
  fp.env.vars["TORAVEL_ONEAPP_PROBE"] = "1";
  std::vector<std::int64_t> at;
  fp.clock.on_sleep = [&](std::int64_t now) { at.push_back(now); };
  EXPECT_EQ(exit_code_of([&] { one_app_probe_install(app); }), 1);
  // The second wait lasts 28 seconds (12000 to 40000); with nothing else ending the process by
  // then, it exits with 1.
  EXPECT_THAT(at, ElementsAre(12000, 40000));
  ASSERT_EQ(main().scripts_run.size(), 1u);
  EXPECT_NE(main().scripts_run[0].find("var L = \"main\";"), std::string::npos);
  EXPECT_NE(sf6().scripts_run[0].find("var L = \"sf6\";"), std::string::npos);
}

}  // namespace
}  // namespace toravel::testing
