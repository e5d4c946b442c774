#pragma once
// Stand-in declarations of the command layer, used by the page bridge until the command table's
// own header provides them (then this file goes).
#include <string>

#include "common/json_text.h"
#include "lib/app.h"
#include "platform/webview.h"

namespace toravel {

struct Invocation {
  std::string command;
  Json args;                 // always a JSON object
  std::string window_label;  // the calling window
};

// Answers one page command exactly once through `reply`.
void dispatch_command(App& app, const Invocation& call, InvokeReply reply);

}  // namespace toravel
