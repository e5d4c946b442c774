#pragma once
// The running application: the platform facilities, the shell's process-wide state, event
// emission to the pages, and the folders every command resolves.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "common/json_text.h"
#include "common/result.h"
#include "platform/platform.h"
#include "playtime/playtime.h"

namespace toravel {

class OcrEngineHost;

// The shell's process-wide state: six atomics, and the manual-scan accelerator in force under
// its own lock (a failed change of key puts it back).
struct ShellState {
  std::atomic<std::uint64_t> game_mode{0};  // 1 = Street Fighter 6, anything else TEKKEN 8
  std::atomic<bool> residency_on{false};
  // Residency was on when the tray host went away: it comes back with the host.
  std::atomic<bool> residency_awaits_tray_host{false};
  std::atomic<bool> hotkey_registered{false};
  std::atomic<bool> startup_window_shown{false};
  std::atomic<std::uint64_t> probe_report_count{0};
  std::mutex hotkey_mutex;
  std::optional<Accelerator> scan_hotkey;
};

inline constexpr const char* kMainLabel = "main";
inline constexpr const char* kSf6Label = "sf6";
// Target of emit() meaning every window that has the page bridge.
inline constexpr const char* kAllWindows = "*";

// The game of a call: the label "sf6" (exactly) is Street Fighter 6, every other label TEKKEN 8.
inline bool label_is_sf6(const std::string& label) { return label == "sf6"; }

class App {
 public:
  // `dev_server_port`: the development run's page server port (see lib/dev_run.h); none for
  // the embedded pages.
  explicit App(Platform& platform, std::optional<int> dev_server_port = std::nullopt);
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  Platform& platform() { return platform_; }
  ShellState& shell() { return shell_; }

  // True when any process argument (the program path included) is exactly "--autostart".
  bool has_autostart_arg() const;

  // Sends event `name` to the window `label_or_all` (kAllWindows = every bridged window).
  // `payload_json` is the payload as JSON text; the page receives it as the second argument of
  // window.__toravelDispatch and parses it. Errors: a name outside [A-Za-z0-9-/:_], or a label
  // without a window. Callable from any thread.
  Status emit(const std::string& label_or_all, const std::string& name,
              const std::string& payload_json);
  Status emit_json(const std::string& label_or_all, const std::string& name, const Json& payload);

  // Folders. app_data_dir and local_app_data_dir are created (0700) when missing, failures
  // ignored; resolving can fail.
  Result<std::filesystem::path> app_data_dir();
  Result<std::filesystem::path> local_app_data_dir();
  Result<std::filesystem::path> temp_dir();      // the private per-user runtime folder
  Result<std::filesystem::path> resource_dir();  // beside the executable

  // Long commands: runs `work` off the UI thread (a detached worker). The work replies through
  // its InvokeReply, which may be used from any thread.
  void spawn_task(std::function<void()> work);

  // The development run's page server port, none outside the development run.
  std::optional<int> dev_server_port() const { return dev_server_port_; }
  // Where main's pages come from: toravel://localhost, or http://127.0.0.1:<port> in the
  // development run.
  const std::string& main_origin() const { return main_origin_; }

  // The per-launch token of the page bridge (never logged).
  const std::string& bridge_token() const { return bridge_token_; }

  // The running version text ("6.2.0").
  static const char* version();

  // Both games' playtime state, fed by the scan threads.
  PlaytimeTracker& playtime() { return playtime_; }

  // The one OCR engine host of the run, shared by the scanner and the name reader: built on the
  // platform's engine, or on the process-wide one when the platform names none.
  OcrEngineHost& ocr_host() { return *ocr_host_; }

 private:
  Platform& platform_;
  ShellState shell_;
  std::string bridge_token_;
  std::optional<int> dev_server_port_;
  std::string main_origin_;
  PlaytimeTracker playtime_;
  OcrEngineHost* ocr_host_;  // never destroyed: name reads may still use it at exit
};

// Event names the pages may receive: ASCII letters, digits and "-", "/", ":", "_", not empty.
bool is_valid_event_name(const std::string& name);

}  // namespace toravel
