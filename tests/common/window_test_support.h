#pragma once
// Helpers of the tests that drive real GTK/WebKit windows under Xvfb: the GTK loop runs on the
// main thread and the tests on a second one, which polls for what the windows and the loopback
// fixture sites (through the files they write) have done.
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/linux_platform.h"

namespace toravel::testkit {

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The file's non-empty lines (a fixture server's request log, a stubbed browser's launches).
inline std::vector<std::string> file_lines(const std::string& path) {
  std::vector<std::string> out;
  std::istringstream in(read_file(path));
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(line);
  return out;
}

// Polls every 50 ms; false on timeout. Deadlines are for a quiet machine; a loaded two-core
// runner gets three times as long. Every wait polls, so a passing run takes no longer.
inline bool wait_until(const std::function<bool()>& done, int seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3 * seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return done();
}

// The process made ready for GTK and the real backend built, as the program's start does.
inline linux_backend::LinuxPlatform* start_gtk_backend(int& argc, char**& argv) {
  linux_backend::prepare_process();
  gtk_init(&argc, &argv);
  return new linux_backend::LinuxPlatform(argc, argv);
}

// Whether every variable named is set (the fixture's folders); says which must be when not.
inline bool have_env(std::initializer_list<const char*> names) {
  bool all = true;
  std::string list;
  for (const char* n : names) {
    all = all && std::getenv(n) != nullptr;
    list += (list.empty() ? "" : " and ") + std::string(n);
  }
  if (!all) std::cerr << list << " must be set\n";
  return all;
}

// Runs `tests` on a second thread while the backend's GTK loop runs on this one, ends the loop
// when they are done, and gives back their exit code.
inline int run_beside_gtk_loop(linux_backend::LinuxPlatform& backend, const std::function<int()>& tests) {
  int rc = 0;
  std::thread runner([&] {
    rc = tests();
    g_idle_add([](gpointer) -> gboolean { gtk_main_quit(); return G_SOURCE_REMOVE; }, nullptr);
  });
  backend.run_loop();
  runner.join();
  return rc;
}

}  // namespace toravel::testkit
