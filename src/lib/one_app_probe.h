#pragma once
// The developer one-app probe (TORAVEL_ONEAPP_PROBE): both windows report what they see of the
// one-app wiring into toravel-oneapp-probe.txt, then answer a ping each and a broadcast.
#include <string>

#include "lib/app.h"

namespace toravel {

inline constexpr const char* kProbeFile = "toravel-oneapp-probe.txt";

// The script run in window `label`'s page.
std::string one_app_probe_script(const std::string& label);
// Body of the command one_app_probe (replies null).
void one_app_probe(App& app, const std::string& who, const std::string& report);
void one_app_probe_install(App& app);  // thread body
void one_app_probe_emit(App& app);     // thread body

}  // namespace toravel
