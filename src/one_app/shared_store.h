#pragma once
// The key/value store both game windows share (their pages have separate local storage).
// Loaded once on first use from shared-store.json; written whole on every change.
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace toravel {

inline constexpr const char* kSharedStoreFile = "shared-store.json";
inline constexpr const char* kSharedStoreEvent = "shared-store";

class SharedStore {
 public:
  // Resolves (and creates) the folder that holds shared-store.json; nullopt when it has none.
  using FolderResolver = std::function<std::optional<std::filesystem::path>()>;
  // Tells one window that `key` changed; failures are the caller's to ignore.
  using Notifier = std::function<void(const std::string& window_label, const std::string& key)>;

  SharedStore(FolderResolver folder, Notifier notify);

  std::optional<std::string> get(const std::string& key);

  // Sets (value) or removes (nullopt) `key`. Returns true when the store changed; then the file
  // is rewritten and the other game window is told. `caller_label` is the calling window.
  bool set(const std::string& key, const std::optional<std::string>& value,
           const std::string& caller_label);

 private:
  void load_locked();

  FolderResolver folder_;
  Notifier notify_;
  std::mutex mu_;
  bool loaded_ = false;
  bool unreadable_ = false;  // the file held text that is not a store: kept aside before the next write
  std::map<std::string, std::string> values_;
};

// The window told about a change made by `caller_label`: "main" for "sf6", else "sf6".
const char* other_game_window(const std::string& caller_label);

// Parses the file's text: a JSON object whose members are all texts; nullopt otherwise.
std::optional<std::map<std::string, std::string>> parse_shared_store(const std::string& text);

}  // namespace toravel
