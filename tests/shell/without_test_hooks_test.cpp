// The library as the shipped program links it: without the test hooks, the page probe's script
// file and a moved viewer origin have no effect, whatever the environment says.
#include "lib/side_windows.h"
#include "lib/test_hooks.h"
#include "platform/bridge.h"
#include "shell_fixture.h"

namespace toravel::testing {
namespace {

using WithoutTestHooks = ShellFixture;

// Pressed by both tests as the shortcut argument of setup_app; the checks below don't depend on
// which keys it names.
const Accelerator kCtrlShiftK{true, false, true, false, "K"};

// The environment is filled before setup_app and open_clip_page run, so a switch that was honoured
// would already show in the window specs. Setting it later would let the checks pass without
// testing anything.
TEST_F(WithoutTestHooks, NoEnvironmentSwitchReachesTheGameWindowsOrTheClipWindow) {
  // These assertions come first because the rest only means something in a build without hooks;
  // with any of them set, the test stops here.
  ASSERT_FALSE(test_hooks().page_probe_file);
  ASSERT_FALSE(test_hooks().viewer_base);
  ASSERT_FALSE(test_hooks().scan_pause_ms);
  ASSERT_FALSE(test_hooks().scan_cycles_file);
  ASSERT_FALSE(test_hooks().bbc_origin);
  ASSERT_FALSE(test_hooks().test_certificate);
  const auto script = app_data() / "probe.js";
  ASSERT_TRUE(write_file_atomic(script, "window.__TORAVEL__.invoke('exit_app', {});\n").ok());
  fp.env.vars["TORAVEL_PAGE_PROBE"] = script.string();
  fp.env.vars["TORAVEL_VIEWER_BASE"] = "http://127.0.0.1:5173";
  ASSERT_TRUE(setup_app(app, kCtrlShiftK));
  for (auto* w : {&main(), &sf6()}) {
    // An exact count, so a probe script added to the list fails the test even if the known scripts
    // are still in place.
    ASSERT_EQ(w->spec.init_scripts.size(), 3u) << w->spec.label;
    EXPECT_EQ(w->spec.init_scripts[1], "window.__TORAVEL_ONE_APP__=true;") << w->spec.label;
  }
  ASSERT_TRUE(open_clip_page(app, "https://x.com/someone/status/1790000000000000000").ok());
  auto* clip = fp.windows.fake("clip-x");
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->spec.url, "https://toravel.app/viewer/#x=1790000000000000000&app=1");
  // The address lies under the origin set in TORAVEL_VIEWER_BASE, so the window's navigation rule
  // must ignore the variable as well, not just the first address.
  EXPECT_FALSE(clip->page_navigates("http://127.0.0.1:5173/viewer/#x=2&app=1"));
}

TEST_F(WithoutTestHooks, NoEnvironmentSwitchMovesTheBattleLogLink) {
  fp.env.vars["TORAVEL_BBC_ORIGIN"] = "https://127.0.0.1:40123";
  ASSERT_TRUE(setup_app(app, kCtrlShiftK));
  const auto& s = bbc_link_of(app).settings();
  EXPECT_EQ(s.start_page, "https://www.streetfighter.com/6/buckler/ja-jp");
  EXPECT_EQ(s.fetch_hosts(), (std::vector<std::string>{"streetfighter.com", "capcom.com", "cloudflare.com"}));
  ASSERT_TRUE(bbc_link_of(app).fetch("12").ok());
  auto* w = fp.windows.fake("bbc-fetch");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->spec.url, "https://www.streetfighter.com/6/buckler/ja-jp/profile/12/battlelog");
  EXPECT_FALSE(w->page_navigates("https://127.0.0.1:40123/6/buckler/ja-jp/profile/12/battlelog"));
  forget_bbc_link(app);
}

}  // namespace
}  // namespace toravel::testing
