/*
 * Holds the program's shared state over the platform layer and carries events from native code to
 * the pages. An event passes a name check, then a label check, then a check that the window
 * currently shows the expected origin, and is finally handed to the page's dispatch function. The
 * folder getters pass on the platform's answers, creating the two data folders on the way.
 */
#include "lib/app.h"

#include "common/atomic_file.h"
#include "ocr_win/ocr_win.h"
#include "platform/bridge.h"

namespace toravel {

// Members are initialised in the order the class declares them: dev_server_port_ must stay ahead
// of main_origin_, which is computed from it. A port that dev_server_origin rejects is dropped,
// and the app then behaves as outside a development run.
App::App(Platform& platform, std::optional<int> dev_server_port)
    : platform_(platform),
      bridge_token_(make_bridge_token()),
      dev_server_port_(dev_server_origin(dev_server_port.value_or(0)) ? dev_server_port : std::nullopt),
      main_origin_(main_pages_origin(dev_server_port_)),
      ocr_host_(platform.ocr ? new OcrEngineHost(*platform.ocr) : &process_ocr_engine_host()) {}

// The one version of the program: the project version of the build (CMakeLists.txt).
const char* App::version() { return TORAVEL_VERSION; }

bool App::has_autostart_arg() const {
  for (const auto& a : platform_.env.args())
    if (a == "--autostart") return true;
  return false;
}

// The ranges are spelled out so the locale plays no part. "scan:done_1" passes; "scan done" fails
// at the space, and any UTF-8 byte above 127 fails too.
bool is_valid_event_name(const std::string& name) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '/' || c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

namespace {
// Events carry one-time codes and sign-in state: a window that shows anything but our own
// pages gets none. (The web view checks the origin again where the event is delivered.)
Status deliver_event(Window& w, const std::vector<Json>& args, std::optional<int> dev_port) {
  auto origin = w.page_origin();
  if (!origin || *origin != expected_origin(w.label(), dev_port))
    return err("window `" + w.label() + "` does not show our pages");
  return w.call_page_function(kPageDispatchFunction, args);
}
}  // namespace

Status App::emit(const std::string& label_or_all, const std::string& name,
                 const std::string& payload_json) {
  if (!is_valid_event_name(name)) return err("invalid event name `" + name + "`");
  // The payload travels as one string of JSON text. It is not parsed here, so malformed text would
  // first show up in the page.
  std::vector<Json> args{Json(name), Json(payload_json)};
  if (label_or_all == kAllWindows) {
    // Only the game windows carry the page bridge; side windows show outside sites.
    Status last;
    for (const char* label : {kMainLabel, kSf6Label}) {
      if (std::shared_ptr<Window> w = platform_.windows.find(label)) {
        auto s = deliver_event(*w, args, dev_server_port_);
        // A failure does not stop delivery to the other window; the last error is what the caller
        // sees. Windows that are not open are skipped, so with none open the result is success.
        if (!s) last = s;
      }
    }
    return last;
  }
  // Tested before the lookup, so a side window gets this error whether or not it is open.
  if (label_or_all != kMainLabel && label_or_all != kSf6Label)
    return err("window `" + label_or_all + "` has no page bridge");
  std::shared_ptr<Window> w = platform_.windows.find(label_or_all);
  if (!w) return err("window not found: " + label_or_all);
  return deliver_event(*w, args, dev_server_port_);
}

Status App::emit_json(const std::string& label_or_all, const std::string& name,
                      const Json& payload) {
  return emit(label_or_all, name, to_compact_json(payload));
}

namespace {
// A failed lookup is passed through untouched. When creating the folder fails the path is still
// returned, and the caller meets the error on first use.
Result<std::filesystem::path> created(Result<std::filesystem::path> dir) {
  if (dir) (void)ensure_dir(*dir, 0700);
  return dir;
}
}  // namespace

Result<std::filesystem::path> App::app_data_dir() { return created(platform_.folders.app_data()); }
Result<std::filesystem::path> App::local_app_data_dir() {
  return created(platform_.folders.local_app_data());
}
Result<std::filesystem::path> App::temp_dir() { return platform_.folders.runtime(); }
Result<std::filesystem::path> App::resource_dir() { return platform_.folders.resources(); }

void App::spawn_task(std::function<void()> work) {
  (void)platform_.threads.spawn_detached("task", std::move(work));
}

}  // namespace toravel
