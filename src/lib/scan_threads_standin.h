#pragma once
// Stand-ins for the scanner's thread bodies and hot-key task, until the scanner lands
// (it replaces this file and scan_threads_standin.cpp with the real loops).
#include "lib/app.h"

namespace toravel {

// Never return.
[[noreturn]] void run_tekken_scan_loop(App& app);
[[noreturn]] void run_sf6_scan_loop(App& app);
// One manual scan started by the hot key.
void hotkey_scan_task(App& app);

}  // namespace toravel
