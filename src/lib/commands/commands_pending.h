#pragma once
// The one answer of commands whose work belongs to a subsystem that is not built yet.
// Each later subsystem replaces its bodies in the command table one by one.
#include <string>
#include <string_view>

#include "platform/webview.h"

namespace toravel {

// "この機能はまだ使えません（{command}）"
std::string not_yet_available_text(std::string_view command);
void reject_not_yet_available(const InvokeReply& reply, std::string_view command);

}  // namespace toravel
