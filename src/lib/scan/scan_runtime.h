#pragma once
// The scanners wired to the running application: the two scan threads' bodies, the hot-key
// scan, and the bodies of the scan, capture and window commands.
#include <functional>
#include <string>

#include "lib/app.h"
#include "lib/scan/manual_scan.h"
#include "lib/scan/scan_trace.h"
#include "platform/webview.h"
#include "platform/window_capture.h"

namespace toravel {

// The platform's capture facility, or one whose every call fails when the backend has none.
WindowCapture& app_capture(App& app);
// The scan trace in the private runtime folder, stamped with the platform clock.
ScanTraceSink app_scan_trace(App& app);

// Thread bodies; never return.
[[noreturn]] void run_tekken_scan_loop(App& app);
[[noreturn]] void run_sf6_scan_loop(App& app);
// The same, for as long as `keep_going` says so; on the way out waits for a running name read.
void run_tekken_scan_loop_while(App& app, const std::function<bool()>& keep_going);
void run_sf6_scan_loop_while(App& app, const std::function<bool()>& keep_going);

// One manual scan started by the hot key: Street Fighter 6 when its window exists.
void hotkey_scan_task(App& app);
// A manual scan from the command capture_now; nothing or the error text.
std::optional<std::string> run_manual_scan_for(App& app, bool sf6);

// Command bodies (the long ones start a task and reply from it).
void list_windows_command(App& app, const InvokeReply& reply);
void preview_scan_window_command(App& app, const std::string& title, const InvokeReply& reply);
void capture_now_command(App& app, const std::string& window_label, const InvokeReply& reply);

}  // namespace toravel
