#pragma once
// Entry of every page message: the label / origin / token check, the framework ("plugin:")
// operations of window.__TORAVEL__, and hand-over of everything else to the command table.
#include "lib/app.h"
#include "platform/webview.h"

namespace toravel {

void handle_page_message(App& app, const PageMessage& message, const InvokeReply& reply);

}  // namespace toravel
