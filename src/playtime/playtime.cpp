/*
 * Turns presence ticks into closed play sessions, holding one slot per game in memory and
 * mirroring it to a JSON file. Every change follows one path: the slot is altered under its lock,
 * stage() serialises the whole slot and numbers the text under that same lock, and write() saves
 * it once the lock is released. load() has to run first, because the other changing methods do
 * nothing while the slot is not loaded. A session ends at the last time the game was seen, so
 * unobserved time is never counted.
 */
#include "playtime/playtime.h"

#include <algorithm>
#include <limits>

#include "common/atomic_file.h"

namespace toravel {
namespace fs = std::filesystem;

namespace {

// An integer that fits signed 64 bits; a number with a fraction never counts.
std::optional<std::int64_t> whole_i64(const Json& v) {
  // is_number_integer() is true for unsigned values too, so those are kept out here and
  // range-checked below, where 9223372036854775808 is refused instead of wrapping to a negative
  // time.
  if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<std::int64_t>();
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return static_cast<std::int64_t>(u);
  }
  return std::nullopt;
}

}  // namespace

const char* playtime_file_name(int game) {
  // Any index other than 1 means the first game, the same fallback entry() uses, so file and slot
  // stay paired.
  return game == kPlaytimeSf6 ? kPlaytimeFileSf6 : kPlaytimeFileTekken;
}

Json sessions_to_json(const std::vector<PlaySession>& sessions) {
  Json arr = Json::array();
  for (const auto& s : sessions) arr.push_back(Json{{"e", s.e}, {"s", s.s}});
  return arr;
}

std::string playtime_to_json(const PlaytimeSlot& slot) {
  Json doc = Json::object();
  doc["off"] = !slot.enabled;
  // The "m" member is for readers of this text; parse_playtime_file ignores it, since it closes an
  // open session anyway.
  if (slot.open)
    doc["open"] = Json{{"l", slot.open->l}, {"m", slot.m}, {"s", slot.open->s}};
  else
    doc["open"] = nullptr;
  doc["sessions"] = sessions_to_json(slot.sessions);
  doc["v"] = 1;
  return to_compact_json(doc);
}

void record_play_session(std::vector<PlaySession>& sessions, std::int64_t s, std::int64_t l) {
  // A session seen by a single tick has s equal to l and is dropped here, so callers may pass any
  // open session without checking its length.
  if (s >= l) return;
  sessions.push_back({s, l});
  if (sessions.size() > kMaxPlaySessions)
    sessions.erase(sessions.begin(),
                   sessions.begin() + static_cast<std::ptrdiff_t>(sessions.size() - kMaxPlaySessions));
}

// Damage costs as little as possible: unusable text gives an empty, enabled slot, a non-boolean
// "off" leaves tracking on, and a bad session entry is skipped while its neighbours are kept.
LoadedPlaytime parse_playtime_file(const std::optional<std::string>& text, std::int64_t now_ms) {
  LoadedPlaytime out;
  out.slot.loaded = true;
  out.slot.last_saved = now_ms;
  if (!text) return out;
  Json doc = Json::parse(*text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) return out;
  if (!doc.is_object()) return out;  // valid JSON of another shape carries nothing we can use

  if (auto it = doc.find("off"); it != doc.end() && it->is_boolean()) out.slot.enabled = !it->get<bool>();

  std::optional<OpenPlaySession> open;
  if (auto it = doc.find("open"); it != doc.end() && it->is_object()) {
    auto s = it->find("s");
    auto l = it->find("l");
    if (s != it->end() && l != it->end()) {
      auto si = whole_i64(*s);
      auto li = whole_i64(*l);
      if (si && li) open = OpenPlaySession{*si, *li};
    }
  }
  if (auto it = doc.find("sessions"); it != doc.end() && it->is_array()) {
    for (const auto& el : *it) {
      if (!el.is_object()) continue;
      auto s = el.find("s");
      auto e = el.find("e");
      if (s == el.end() || e == el.end()) continue;
      auto si = whole_i64(*s);
      auto ei = whole_i64(*e);
      if (si && ei && *si < *ei) out.slot.sessions.push_back({*si, *ei});
    }
  }
  // The session left open by the last run ends at its last seen time, not at now_ms, so the time
  // in between is not counted. It is appended after the stored sessions to stay the newest. The
  // rewrite is asked for even if the session was too short to record, because the file still shows
  // it as open.
  if (open) {
    record_play_session(out.slot.sessions, open->s, open->l);
    out.rewrite = true;
  }
  return out;
}

// The caller holds e.mu, which makes generation numbers follow the order of the slot changes.
// Passing no saved_at leaves the periodic save timer of tick() as it was.
PlaytimeTracker::Pending PlaytimeTracker::stage(Entry& e, std::optional<std::int64_t> saved_at) {
  if (saved_at) e.slot.last_saved = *saved_at;
  if (!e.file) return Pending{};  // no folder: nothing will be written
  return Pending{e.file, playtime_to_json(e.slot), ++e.generation};
}

bool PlaytimeTracker::write(Entry& e, const Pending& p) {
  if (!p.file) return false;
  // If texts 5 and 6 are staged by two threads and 6 is written first, 5 finds 5 < 6 and gives up.
  std::lock_guard<std::mutex> lock(e.file_mu);
  // A newer text is already on disk: this one must not replace it.
  if (p.generation < e.written_generation) return false;
  if (p.file->has_parent_path() && !ensure_dir(p.file->parent_path(), 0700).ok()) return false;
  if (!write_file_atomic(*p.file, p.text, 0600).ok()) return false;
  // Advanced only after success, so a failed write blocks nothing; the next staged text carries
  // the whole slot again.
  e.written_generation = p.generation;
  return true;
}

void PlaytimeTracker::load(int game, const std::optional<fs::path>& file, std::int64_t now_ms) {
  std::optional<std::string> text;
  if (file) {
    // A file that cannot be read, or is refused by the 16 MiB limit, leaves text empty and the
    // slot starts fresh.
    auto r = read_file(*file, 16u << 20);
    if (r.ok()) text = std::move(r.value());
  }
  LoadedPlaytime loaded = parse_playtime_file(text, now_ms);
  Entry& e = entry(game);
  std::optional<Pending> pending;
  {
    std::lock_guard<std::mutex> lock(e.mu);
    e.slot = std::move(loaded.slot);
    e.file = file;
    if (loaded.rewrite) pending = stage(e, std::nullopt);
  }
  if (pending) write(e, *pending);
}

void PlaytimeTracker::tick(int game, bool present, std::int64_t now) {
  Entry& e = entry(game);
  std::optional<Pending> pending;
  {
    std::lock_guard<std::mutex> lock(e.mu);
    PlaytimeSlot& s = e.slot;
    if (!s.loaded) return;
    if (!s.enabled) {
      if (!s.open) return;
      record_play_session(s.sessions, s.open->s, s.open->l);
      s.open.reset();
      s.m = false;
      pending = stage(e, now);
    } else if (!s.open) {
      if (!present) return;
      // Starts with zero length; later present ticks move l forward.
      s.open = OpenPlaySession{now, now};
      pending = stage(e, now);
    } else {
      const std::int64_t l = s.open->l;
      // A clock that steps back by less than a minute does not move time back.
      const std::int64_t t = (now <= l && l - now < kPlaytimeGapMs) ? l : now;
      // With l = 100000, now = 70000 is held at l, but now = 30000 lands here as a real clock
      // change. So does now = 160000, a full gap without a present tick. Both close the session at
      // l, and a new one starts only if the game is present.
      if (t - l >= kPlaytimeGapMs || t < l) {
        record_play_session(s.sessions, s.open->s, l);
        s.m = false;
        s.open.reset();
        if (present) s.open = OpenPlaySession{t, t};
        pending = stage(e, t);
      } else if (!present) {
        // Absence only sets the mark, since the game may return before the gap runs out.
        s.m = true;
      } else if (s.m) {
        s.m = false;
        // Back after a short absence: with l = 100000, absent at 110000 and present at 120000, the
        // old session ends at 100000 and a new one starts at 120000, leaving the absence out.
        record_play_session(s.sessions, s.open->s, l);
        s.open = OpenPlaySession{t, t};
        pending = stage(e, t);
      } else {
        s.open->l = t;
        // Extensions are saved at most once per gap, so a crash loses about a minute of play at
        // most when writes succeed.
        if (t - s.last_saved >= kPlaytimeGapMs) pending = stage(e, t);
      }
    }
  }
  if (pending) write(e, *pending);
}

std::string PlaytimeTracker::pull_text(int game) {
  Entry& e = entry(game);
  std::lock_guard<std::mutex> lock(e.mu);
  if (!e.slot.loaded) return kPlaytimeDefaultText;
  return playtime_to_json(e.slot);
}

void PlaytimeTracker::ack_until(int game, std::int64_t until) {
  Entry& e = entry(game);
  Pending pending;
  {
    std::lock_guard<std::mutex> lock(e.mu);
    if (!e.slot.loaded) return;
    // The pages hold acknowledged sessions from here on: memory lets go of them whether or not
    // the file can be written (without a folder it never can), so no pull offers them again. A
    // file left holding them is read again at the next start, and the pages drop repeats.
    std::erase_if(e.slot.sessions, [&](const PlaySession& s) { return s.e <= until; });
    pending = stage(e, std::nullopt);
  }
  write(e, pending);
}

void PlaytimeTracker::set_game_enabled(int game, bool enabled) {
  Entry& e = entry(game);
  Pending pending;
  {
    std::lock_guard<std::mutex> lock(e.mu);
    PlaytimeSlot& s = e.slot;
    if (!s.loaded || s.enabled == enabled) return;
    s.enabled = enabled;
    if (!enabled) {
      s.m = false;
      // Switching off keeps the time played so far; switching on opens nothing until the next
      // present tick.
      if (s.open) record_play_session(s.sessions, s.open->s, s.open->l);
      s.open.reset();
    }
    pending = stage(e, std::nullopt);
  }
  write(e, pending);
}

void PlaytimeTracker::clear_game(int game) {
  Entry& e = entry(game);
  Pending pending;
  {
    std::lock_guard<std::mutex> lock(e.mu);
    PlaytimeSlot& s = e.slot;
    if (!s.loaded) return;
    // The open session is discarded unrecorded, while the enabled setting stays. A game still
    // running gets a new session at its next present tick.
    s.open.reset();
    s.sessions.clear();
    s.m = false;
    pending = stage(e, std::nullopt);
  }
  write(e, pending);
}

PlaytimeSlot PlaytimeTracker::snapshot(int game) {
  Entry& e = entry(game);
  std::lock_guard<std::mutex> lock(e.mu);
  return e.slot;
}

}  // namespace toravel
