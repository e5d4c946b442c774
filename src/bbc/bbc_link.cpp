#include "bbc/bbc_link.h"

#include "platform/bridge.h"

namespace toravel::bbc {

BbcLink::BbcLink(Platform& platform, Emit emit, std::filesystem::path data_folder, BbcSettings settings)
    : p_(platform), emit_(std::move(emit)), data_folder_(std::move(data_folder)), settings_(std::move(settings)),
      token_(make_bridge_token()) {}

WindowSpec BbcLink::base_spec(const char* label, std::string url) const {
  WindowSpec spec;
  spec.label = label;
  spec.url = std::move(url);
  spec.title = kFetchTitle;
  spec.inner_size = {800, 600};
  spec.min_inner_size = {0, 0};
  spec.visible = false;
  spec.dark_theme = false;
  spec.data_folder = data_folder_;
  // Without a folder of their own the windows must still not share the pages' storage: a
  // logout clears everything of its group, and that must never be the user's documents.
  spec.private_data = data_folder_.empty();
  return spec;
}

bool BbcLink::on_navigation(const std::string& label, const std::string& target) {
  bool exists = false;
  std::optional<std::string> current;
  if (std::shared_ptr<Window> w = p_.windows.find(label)) {
    exists = true;
    current = w->current_url();
  }
  BbcDecision d = decide_navigation(label, target, exists, current, token_, settings_);
  if (d.message) deliver(*d.message);
  return d.allow;
}

void BbcLink::on_channel_message(const std::string& label, const std::string& text) {
  bool exists = false;
  std::optional<std::string> current;
  if (std::shared_ptr<Window> w = p_.windows.find(label)) {
    exists = true;
    current = w->current_url();
  }
  if (auto m = decide_channel_message(text, exists, current, token_, settings_)) deliver(*m);
}

void BbcLink::deliver(const BbcMessage& m) {
  if (m.kind == "sid") {
    emit_("bbc-sid", m.body);
    close_later(kLoginLabel);
  } else if (m.kind == "battlelog") {
    emit_("bbc-battlelog", m.body);
    // Queued before the flag frees the next fetch, so that fetch's window is built after this
    // close has run and can never be the window it closes.
    close_later(kFetchLabel);
    state_.bbc_fetch_in_progress.store(false);
  }
}

void BbcLink::watch(WindowSpec& spec, const char* label) {
  spec.isolated_world = kWatchWorld;
  spec.isolated_scripts = {watch_script(settings_, token_)};
  std::string name = label;
  spec.on_isolated_message = [this, name](Window&, const std::string& text) { on_channel_message(name, text); };
  spec.on_navigation = [this, name](Window&, const std::string& url, bool) { return on_navigation(name, url); };
}

void BbcLink::close_later(const char* label) {
  // The handler runs inside the window's own navigation: the close is queued on the UI thread
  // and runs after it returns, in the order asked. It closes the window that delivered, never a
  // later window under the same label.
  std::weak_ptr<Window> delivered = p_.windows.find(label);
  if (delivered.expired()) return;
  std::string name = label;
  Platform& p = p_;
  (void)p_.ui.post([&p, name, delivered] {
    std::shared_ptr<Window> w = delivered.lock();
    if (w && p.windows.find(name) == w) (void)w->destroy();
  });
}

Status BbcLink::login() {
  if (std::shared_ptr<Window> w = p_.windows.find(kLoginLabel)) {
    (void)w->show();
    (void)w->focus();
    return {};
  }
  WindowSpec spec = base_spec(kLoginLabel, settings_.start_page);
  spec.title = kLoginTitle;
  spec.inner_size = {1100, 860};
  spec.visible = true;
  watch(spec, kLoginLabel);
  // Identity providers open pop-ups; they load in this same window when their host is on the
  // sign-in list, and no window of ours is ever made for them.
  spec.on_new_window = [this](Window& w, const std::string& url) {
    if (auto target = login_new_window_target(url, settings_)) (void)w.navigate(*target);
  };
  auto made = p_.windows.create(spec);
  if (!made) return err(made.error());
  return {};
}

Status BbcLink::fetch(const std::string& sid) {
  if (!valid_sid(sid)) return err(kBadSidText);
  if (state_.bbc_fetch_in_progress.exchange(true)) return {};
  WindowSpec spec = base_spec(kFetchLabel, settings_.battlelog_page(sid));
  watch(spec, kFetchLabel);
  auto made = p_.windows.create(spec);
  if (!made) {
    state_.bbc_fetch_in_progress.store(false);
    return err(made.error());
  }
  const std::uint64_t generation = state_.bbc_fetch_generation.fetch_add(1) + 1;
  auto started = p_.threads.spawn_detached("bbc-watchdog", [this, generation] { watchdog(generation); });
  if (!started) {
    // Without its watchdog the fetch could never end: undo it so the next request can try.
    state_.bbc_fetch_in_progress.store(false);
    if (std::shared_ptr<Window> w = p_.windows.find(kFetchLabel)) (void)w->destroy();
    return err(started.error());
  }
  return {};
}

void BbcLink::watchdog(std::uint64_t generation) {
  p_.clock.sleep_ms(settings_.watchdog_ms);
  if (state_.bbc_fetch_generation.load() != generation) return;
  if (!state_.bbc_fetch_in_progress.exchange(false)) return;
  if (std::shared_ptr<Window> w = p_.windows.find(kFetchLabel)) (void)w->destroy();
  emit_("bbc-error", "timeout");
}

Status BbcLink::logout() {
  state_.bbc_fetch_generation.fetch_add(1);
  state_.bbc_fetch_in_progress.store(false);
  for (const char* label : {kLoginLabel, kFetchLabel})
    if (std::shared_ptr<Window> w = p_.windows.find(label)) (void)w->destroy();
  WindowSpec spec = base_spec(kClearLabel, "about:blank");
  spec.title = "TORAVEL";
  auto made = p_.windows.create(spec);
  if (!made) return err(made.error());
  Status cleared = (*made)->clear_website_data();
  if (std::shared_ptr<Window> w = p_.windows.find(kClearLabel)) (void)w->destroy();
  return cleared;
}

}  // namespace toravel::bbc
