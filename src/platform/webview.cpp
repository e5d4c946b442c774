/*
 * Delivers the answer to one page call through its sink, at most once. Copies of a reply share one
 * state, and the first resolve or reject to flip its flag calls the sink.
 */
#include "platform/webview.h"

#include <atomic>
#include <mutex>

namespace toravel {

struct InvokeReply::State {
  std::atomic<bool> done{false};
  Sink sink;
};

InvokeReply::InvokeReply(Sink sink) : state_(std::make_shared<State>()) {
  state_->sink = std::move(sink);
}

void InvokeReply::resolve(const Json& value) const {
  // exchange tests and sets in one step, so of two racing threads only one goes on; a
  // default-constructed reply has no state and drops the answer.
  if (!state_ || state_->done.exchange(true)) return;
  state_->sink(true, to_compact_json(value));
}

void InvokeReply::resolve_json_text(const std::string& json_text) const {
  if (!state_ || state_->done.exchange(true)) return;
  state_->sink(true, json_text);
}

void InvokeReply::reject(const std::string& message) const {
  if (!state_ || state_->done.exchange(true)) return;
  state_->sink(false, message);
}

bool InvokeReply::done() const { return !state_ || state_->done.load(); }

}  // namespace toravel
