#pragma once
// Playtime tracker: turns the scan threads' presence ticks into play sessions, one list per
// game, each kept in one JSON file in the application-data folder.
#include <array>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/json_text.h"

namespace toravel {

// Game index: 0 = TEKKEN 8 (playtime.json), 1 = Street Fighter 6 (playtime-sf6.json).
inline constexpr int kPlaytimeTekken = 0;
inline constexpr int kPlaytimeSf6 = 1;

inline constexpr const char* kPlaytimeFileTekken = "playtime.json";
inline constexpr const char* kPlaytimeFileSf6 = "playtime-sf6.json";

// What playtime_pull answers before the slot is loaded (this member order, as the pages expect).
inline constexpr const char* kPlaytimeDefaultText =
    R"({"v":1,"off":false,"open":null,"sessions":[])" "}";

inline constexpr std::size_t kMaxPlaySessions = 2000;
inline constexpr std::int64_t kPlaytimeGapMs = 60000;

struct PlaySession {
  std::int64_t s = 0;
  std::int64_t e = 0;
  bool operator==(const PlaySession&) const = default;
};

struct OpenPlaySession {
  std::int64_t s = 0;
  std::int64_t l = 0;  // last seen
  bool operator==(const OpenPlaySession&) const = default;
};

struct PlaytimeSlot {
  bool loaded = false;
  std::optional<OpenPlaySession> open;
  bool m = false;  // an absent tick came after the last extension
  std::vector<PlaySession> sessions;
  std::int64_t last_saved = 0;
  bool enabled = true;
};

const char* playtime_file_name(int game);

Json sessions_to_json(const std::vector<PlaySession>& sessions);
// The file text: compact JSON, members in key order.
std::string playtime_to_json(const PlaytimeSlot& slot);

// Appends {s, l} when s < l and keeps at most the 2,000 newest.
void record_play_session(std::vector<PlaySession>& sessions, std::int64_t s, std::int64_t l);

// The loaded slot from a file text (none: missing or unreadable). `rewrite` is set when the
// file held an open session, which is closed at load and must be written back.
struct LoadedPlaytime {
  PlaytimeSlot slot;
  bool rewrite = false;
};
LoadedPlaytime parse_playtime_file(const std::optional<std::string>& text, std::int64_t now_ms);

// Both games' slots. Each slot has its own lock; every change and the file text are made under
// it, the file is written after it is released. Writes of one game are ordered so that an older
// text never replaces a newer one.
class PlaytimeTracker {
 public:
  PlaytimeTracker() = default;
  PlaytimeTracker(const PlaytimeTracker&) = delete;
  PlaytimeTracker& operator=(const PlaytimeTracker&) = delete;

  // `file` is the game's file, none when the application-data folder is unknown.
  void load(int game, const std::optional<std::filesystem::path>& file, std::int64_t now_ms);
  void tick(int game, bool present, std::int64_t now_ms);
  std::string pull_text(int game);
  void ack_until(int game, std::int64_t until);
  void set_game_enabled(int game, bool enabled);
  void clear_game(int game);

  PlaytimeSlot snapshot(int game);

 private:
  struct Pending {
    std::optional<std::filesystem::path> file;
    std::string text;
    std::uint64_t generation = 0;
  };
  struct Entry {
    std::mutex mu;  // the slot
    PlaytimeSlot slot;
    std::optional<std::filesystem::path> file;
    std::uint64_t generation = 0;
    std::mutex file_mu;  // orders the writes
    std::uint64_t written_generation = 0;
  };

  Entry& entry(int game) { return entries_[game == kPlaytimeSf6 ? 1 : 0]; }
  // Under the slot lock: the file text to write next.
  static Pending stage(Entry& e, std::optional<std::int64_t> saved_at);
  // After the slot lock: true when this text reached the disk.
  static bool write(Entry& e, const Pending& p);

  std::array<Entry, 2> entries_;
};

}  // namespace toravel
