#pragma once
// The command layer: every command a page invokes is matched here by name, its arguments are
// read in a fixed order, and its body runs (or its task starts). Exactly one reply per call.
#include <string>
#include <string_view>
#include <vector>

#include "common/json_text.h"
#include "lib/app.h"
#include "lib/app_config.h"
#include "platform/webview.h"

namespace toravel {

struct Invocation {
  std::string command;
  Json args;                 // always a JSON object
  std::string window_label;  // the calling window
};

// Answers one page command exactly once through `reply`: a body's value or text, an argument
// error, or "Command {name} not found" for a name outside the table.
void dispatch_command(App& app, const Invocation& call, const InvokeReply& reply);

// "Command {name} not found"
std::string command_not_found_text(std::string_view name);

// The command names of the table, in table order (46).
const std::vector<std::string_view>& command_names();
bool is_command(std::string_view name);

// The process-wide shared store of this application, created on first use.
class SharedStore;
SharedStore& shared_store_of(App& app);

// Drops the shared store kept for `app`, for tests that build many
// applications in one process.
void reset_command_state(App& app);

}  // namespace toravel
