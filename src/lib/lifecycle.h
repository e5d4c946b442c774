#pragma once
// Process start and lifecycle: entry, coexistence with the normal build at log-on, assembly,
// setup step, window events, hot key, second launch, scan-thread starters.
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "lib/app.h"
#include "lib/page_files.h"
#include "platform/hotkey.h"
#include "platform/window_host.h"

namespace toravel {

inline constexpr const char* kInstanceLockName = "com.toravel.app-sim";

// Coexistence check, pure part: from the log-on entry of the normal build, the program path the
// packaged build should wait for, or nullopt when it should not wait. `file_exists` is asked
// about the program path last.
std::optional<std::string> coexistence_program(const std::optional<LogonEntry>& entry,
                                               const std::function<bool(const std::string&)>& file_exists);
// The whole check (packaged and --autostart only): waits up to 60 s for the normal build's lock
// and ends the process with 0 when it appears.
void run_coexistence_check(App& app);

struct RunOptions {
  PageFileTable pages;              // the embedded TEKKEN 8 pages
  std::function<void()> event_loop;  // the backend's UI loop; returns only when it is stopped
  // The development run (lib/dev_run.h): main's pages from http://127.0.0.1:<port>. Set only by
  // a toravel executable built with TORAVEL_DEV_RUN.
  std::optional<int> dev_server_port;
};

// Builds the application on this platform and runs it; returns the exit code for main().
int run(Platform& platform, const RunOptions& options);

// The temp files of writes cut short by a kill or a power cut, in every folder the program's
// state files are written to atomically; returns how many went. Run by the one instance at
// start, before any of its writers run.
std::size_t remove_cut_short_writes(App& app);

Status setup_app(App& app, const Accelerator& hotkey);
// What makes `spec` a game window showing pages of `origin`: the page bridge and its markers
// (given only to documents of that origin) and the navigation rule (other origins refused,
// http/https links the user follows opened in the browser).
void add_game_window_rules(App& app, WindowSpec& spec, const std::string& origin);
bool on_window_event(App& app, Window& window, const WindowEvent& event);
void on_hotkey(App& app, const Accelerator& acc, HotkeyState state);
void on_second_instance(App& app, const std::vector<std::string>& args, const std::string& cwd);
void spawn_sf6_scan_thread(App& app);
void spawn_tekken_scan_thread(App& app);

// Registers Ctrl+Shift+K; the 0.5 body of set_ocr_hotkey re-registers another accelerator.
Status register_scan_hotkey(App& app, const Accelerator& acc);
Status set_ocr_hotkey(App& app, const std::string& accelerator_text);

}  // namespace toravel
