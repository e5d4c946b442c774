/*
 * Keeps window geometry in one JSON object keyed by window label. Saving reads the old object,
 * updates the entries of the open windows and replaces the file atomically; restoring applies one
 * entry to one window. Missing or malformed data is skipped, so a window keeps whatever it was
 * created with.
 */
#include "lib/window_state.h"

#include "common/atomic_file.h"

namespace toravel {

namespace {
std::optional<std::filesystem::path> state_path(App& app) {
  auto dir = app.app_data_dir();
  if (!dir) return std::nullopt;
  return *dir / ".window-state.json";
}
// Unreadable, oversized or malformed files all count as an empty state. The parser is told not to
// throw and returns a discarded value instead, which fails the object test.
Json read_state(const std::filesystem::path& path) {
  auto text = read_file(path, 1 << 20);
  if (!text) return Json::object();
  Json j = Json::parse(*text, nullptr, false);
  return j.is_object() ? j : Json::object();
}
}  // namespace

void save_window_state(App& app) {
  auto path = state_path(app);
  if (!path) return;
  Json state = read_state(*path);
  for (const auto& label : app.platform().windows.labels()) {
    std::shared_ptr<Window> w = app.platform().windows.find(label);
    if (!w) continue;
    // Starting from the old entry preserves the fields that are not rewritten below.
    Json entry = state.contains(label) && state[label].is_object() ? state[label] : Json::object();
    const bool maximized = w->is_maximized().value_or(false);
    entry["maximized"] = maximized;
    // A maximised window keeps the normal geometry it had before.
    if (!maximized && !w->is_minimized().value_or(false)) {
      if (auto p = w->outer_position()) entry["x"] = p->x, entry["y"] = p->y;
      if (auto s = w->inner_size()) entry["width"] = s->w, entry["height"] = s->h;
    }
    state[label] = entry;
  }
  (void)write_file_atomic(*path, to_compact_json(state), 0600);
}

void restore_window_state(App& app, Window& window) {
  auto path = state_path(app);
  if (!path) return;
  Json state = read_state(*path);
  auto it = state.find(window.label());
  if (it == state.end() || !it->is_object()) return;
  const Json& e = *it;
  // Only integers count: 800 is used, while 800.5 or "800" is treated as absent.
  auto num = [&](const char* k) -> std::optional<int> {
    auto f = e.find(k);
    if (f == e.end() || !f->is_number_integer()) return std::nullopt;
    return f->get<int>();
  };
  auto w = num("width"), h = num("height"), x = num("x"), y = num("y");
  // Size and position are applied only as complete pairs, and independently of each other.
  // Negative coordinates are accepted, negative sizes are not.
  if (w && h && *w > 0 && *h > 0) (void)window.set_size({*w, *h});
  if (x && y) (void)window.set_position({*x, *y});
  // Maximising comes last, so the normal geometry is already set when the user leaves the
  // maximised state.
  auto m = e.find("maximized");
  if (m != e.end() && m->is_boolean() && m->get<bool>()) (void)window.maximize();
}

}  // namespace toravel
