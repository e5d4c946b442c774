#include "one_app/shared_store.h"

#include <fmt/format.h>

#include "common/atomic_file.h"
#include "common/json_text.h"
#include "common/log.h"

namespace toravel {
namespace fs = std::filesystem;

SharedStore::SharedStore(FolderResolver folder, Notifier notify)
    : folder_(std::move(folder)), notify_(std::move(notify)) {}

const char* other_game_window(const std::string& caller_label) {
  return caller_label == "sf6" ? "main" : "sf6";
}

std::optional<std::map<std::string, std::string>> parse_shared_store(const std::string& text) {
  Json doc = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) return std::nullopt;
  std::map<std::string, std::string> out;
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    if (!it.value().is_string()) return std::nullopt;
    out[it.key()] = it.value().get<std::string>();
  }
  return out;
}

void SharedStore::load_locked() {
  if (loaded_) return;
  loaded_ = true;  // never retried: a bad file counts as empty until the next change replaces it
  auto dir = folder_ ? folder_() : std::nullopt;
  if (!dir) return;
  auto text = read_file(*dir / kSharedStoreFile);
  if (!text.ok()) return;
  if (auto parsed = parse_shared_store(text.value())) values_ = std::move(*parsed);
}

std::optional<std::string> SharedStore::get(const std::string& key) {
  std::lock_guard<std::mutex> lock(mu_);
  load_locked();
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

bool SharedStore::set(const std::string& key, const std::optional<std::string>& value,
                      const std::string& caller_label) {
  std::string snapshot;
  {
    std::lock_guard<std::mutex> lock(mu_);
    load_locked();
    auto it = values_.find(key);
    if (!value) {
      if (it == values_.end()) return false;
      values_.erase(it);
    } else {
      if (it != values_.end() && it->second == *value) return false;
      values_[key] = *value;
    }
    Json doc = Json::object();
    for (const auto& [k, v] : values_) doc[k] = v;
    snapshot = to_compact_json(doc);
  }
  // The store holds the data service's sign-in record: owner-only file, never logged.
  if (auto dir = folder_ ? folder_() : std::nullopt) {
    auto st = write_file_atomic(*dir / kSharedStoreFile, snapshot, 0600);
    if (!st.ok()) log_line(fmt::format("共有ストアの保存に失敗: {}", st.error()));
  }
  if (notify_) notify_(other_game_window(caller_label), key);
  return true;
}

}  // namespace toravel
