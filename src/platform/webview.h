#pragma once
// Custom URL schemes and the page <-> native command bridge of the web views.
#include <functional>
#include <memory>
#include <string>

#include "common/json_text.h"
#include "common/result.h"

namespace toravel {

struct SchemeResponse {
  int status = 200;
  std::string content_type;
  std::string body;
};

// Answers one request of a custom scheme; called with the full request URI, on a worker thread
// (the backend finishes the request on the UI thread), so it must not touch windows.
using SchemeHandler = std::function<SchemeResponse(const std::string& uri)>;

// The reply channel of one page call: exactly one of resolve/reject takes effect; later calls and
// calls after the page went away are dropped. Copyable; safe to use from any thread.
class InvokeReply {
 public:
  using Sink = std::function<void(bool ok, std::string json_text)>;
  InvokeReply() = default;
  explicit InvokeReply(Sink sink);
  void resolve(const Json& value) const;
  // Resolves with a value already written as JSON text, keeping its member order
  // (GameModeReply is {"oneApp", "current"} in that order).
  void resolve_json_text(const std::string& json_text) const;
  void reject(const std::string& message) const;
  bool done() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// One message posted by a page: what the web view says about the sender, plus the message body.
struct PageMessage {
  std::string window_label;  // the window whose web view posted it
  std::string page_origin;   // the top frame's origin as the web view reports it
  bool from_top_frame = true;
  std::string body_json;     // {cmd, args, token} as posted
};

class WebViewHost {
 public:
  virtual ~WebViewHost() = default;
  // Registers a scheme for every web view; `secure` makes its pages a secure context (crypto,
  // storage). Must be called before the first window is created.
  virtual Status register_scheme(const std::string& scheme, SchemeHandler handler,
                                 bool secure) = 0;
  // Receives every page message of every bridged window, on the UI thread.
  using MessageHandler = std::function<void(const PageMessage&, InvokeReply)>;
  virtual void set_message_handler(MessageHandler handler) = 0;
};

}  // namespace toravel
