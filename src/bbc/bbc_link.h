#pragma once
// The Buckler's Boot Camp link: a visible sign-in window, a hidden battle-log window guarded by
// a watchdog, and logout clearing the website data the three windows share. Pages are read by
// the watch script, which reports through "toravel-bbc://" navigations that the windows'
// handler refuses, and the battle log through its world's channel; both become events for the
// sf6 window.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "bbc/bbc_rules.h"
#include "platform/platform.h"

namespace toravel::bbc {

// Process-wide, both atomic with sequentially consistent ordering; no lock anywhere.
struct BbcFetchState {
  std::atomic<std::uint64_t> bbc_fetch_generation{0};
  std::atomic<bool> bbc_fetch_in_progress{false};
};

class BbcLink {
 public:
  // Sends an event ("bbc-sid", "bbc-battlelog", "bbc-error") with its text to the sf6 window;
  // failures are the emitter's to ignore.
  using Emit = std::function<void(const std::string& event, const std::string& text)>;

  // `data_folder` empty: the windows keep their website data in memory, apart from the
  // application's own (see the note in the .cpp).
  BbcLink(Platform& platform, Emit emit, std::filesystem::path data_folder, BbcSettings settings = {});

  Status login();
  Status fetch(const std::string& sid);
  Status logout();

  // The navigation handler of the windows of label `label`: true allows the navigation.
  bool on_navigation(const std::string& label, const std::string& target);
  // A message of the watch script's channel in the windows of label `label`.
  void on_channel_message(const std::string& label, const std::string& text);

  BbcFetchState& state() { return state_; }
  const BbcSettings& settings() const { return settings_; }
  // The per-launch token the watch script puts on its messages.
  const std::string& message_token() const { return token_; }

 private:
  WindowSpec base_spec(const char* label, std::string url) const;
  void close_later(const char* label);
  void deliver(const BbcMessage& m);
  // The watch script in its world, its channel and the navigation handler of `label`.
  void watch(WindowSpec& spec, const char* label);
  void watchdog(std::uint64_t generation);

  Platform& p_;
  Emit emit_;
  std::filesystem::path data_folder_;
  BbcSettings settings_;
  std::string token_;
  BbcFetchState state_;
};

}  // namespace toravel::bbc
