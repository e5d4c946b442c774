#pragma once
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/atomic_file.h"
#include "lib/app.h"
#include "lib/lifecycle.h"
#include "lib/page_bridge.h"
#include "platform/fake/fake_platform.h"

namespace toravel::testing {

// Sends one page message to the app as window `label` at `origin`; the reply, if one came at once.
inline std::optional<fake::FakeWebViews::Reply> call_page(App& app, const std::string& label,
                                                          const std::string& origin, const std::string& body) {
  auto out = std::make_shared<std::optional<fake::FakeWebViews::Reply>>();
  handle_page_message(app, PageMessage{label, origin, true, body},
                      InvokeReply([out](bool ok, std::string t) { *out = {ok, t}; }));
  return *out;
}

// A fake platform, an App on it and both game windows (hidden, as setup leaves them).
struct ShellFixture : ::testing::Test {
  fake::FakePlatform fp;
  App app{fp.platform};

  fake::FakeWindow& make_window(const std::string& label, const std::string& url) {
    WindowSpec spec;
    spec.label = label;
    spec.url = url;
    (void)fp.windows.create(spec);
    return *fp.windows.fake(label);
  }
  void make_game_windows() {
    make_window("main", "toravel://localhost/index.html");
    make_window("sf6", "sf6://localhost/");
    fp.windows.set_event_handler(
        [this](Window& w, const WindowEvent& e) { return on_window_event(app, w, e); });
    fp.log.clear();
  }
  fake::FakeWindow& main() { return *fp.windows.fake("main"); }
  fake::FakeWindow& sf6() { return *fp.windows.fake("sf6"); }

  std::filesystem::path app_data() {
    (void)ensure_dir(*fp.folders.app_data());
    return *fp.folders.app_data();
  }
  std::string read(const std::filesystem::path& p) {
    auto r = read_file(p);
    return r ? *r : std::string("<missing>");
  }
  // Events delivered to a window, as "name payload".
  static std::vector<std::string> events(fake::FakeWindow& w) {
    std::vector<std::string> out;
    for (auto& [fn, args] : w.page_calls)
      if (fn == "__toravelDispatch" && args.size() == 2)
        out.push_back(args[0].get<std::string>() + " " + args[1].get<std::string>());
    return out;
  }
  // Runs `fn`, expecting it to end the process; returns the exit code (-1 when it did not).
  template <class F>
  int exit_code_of(F&& fn) {
    try {
      fn();
    } catch (const fake::ExitCalled& e) {
      return e.code;
    }
    return -1;
  }
};

}  // namespace toravel::testing
