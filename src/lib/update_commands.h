#pragma once
// The page bridge's updater operations: check, download-and-install with progress events to the
// calling window, and the restart into the newly installed executable.
#include <string>

#include "lib/app.h"
#include "platform/webview.h"
#include "updater/updater.h"

namespace toravel {

// Programs built for tests may adjust the updater's settings (address, key, CA) before first use;
// the shipped program registers nothing.
using UpdaterSettingsHook = void (*)(update::UpdaterSettings&);
UpdaterSettingsHook& updater_settings_hook();

// The event that carries download progress to the page: {event, data:{contentLength|chunkLength}}.
inline constexpr const char* kUpdaterProgressEvent = "plugin:updater-progress";

void updater_check(App& app, const Json& args, const InvokeReply& reply);
void updater_download_and_install(App& app, const std::string& label, const Json& args, const InvokeReply& reply);
// Starts the installed update when one was installed in this run, else restarts as before.
[[noreturn]] void updater_restart(App& app);

}  // namespace toravel
