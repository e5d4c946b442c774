#pragma once
// The tray icon as a StatusNotifierItem (libayatana-appindicator3). The notifier host decides
// what a click does: a left click opens the menu there, so the show item is also the
// secondary (middle-click) action.
#include <libayatana-appindicator/app-indicator.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/platform.h"

namespace toravel::linux_backend {

class IndicatorTray;

class IndicatorIcon final : public TrayIcon {
 public:
  IndicatorIcon(IndicatorTray& host, TraySpec spec, AppIndicator* indicator);
  Status set_menu(const std::vector<TrayMenuItem>& items) override;
  Status set_visible(bool visible) override;
  bool visible() const override { return visible_; }

 private:
  IndicatorTray& host_;
  TraySpec spec_;
  AppIndicator* indicator_;
  bool visible_ = false;
};

// The tray host is whatever registered with org.kde.StatusNotifierWatcher on the session bus:
// the watcher's IsStatusNotifierHostRegistered, read again whenever the watcher comes or goes or
// announces a host registered or unregistered.
class IndicatorTray final : public TrayHost {
 public:
  IndicatorTray(UiDispatcher& ui, KnownFolders& folders) : ui_(ui), folders_(folders) {}
  ~IndicatorTray() override;
  Result<TrayIcon*> create(const TraySpec& spec) override;
  TrayIcon* find(const std::string& id) override;
  bool host_present() override;
  void on_host_change(std::function<void(bool)> fn) override;
  UiDispatcher& ui() { return ui_; }

 private:
  void watch_host();  // UI thread, once
  void ask_host();    // UI thread: reads the property again
  void host_answered(bool present);

  UiDispatcher& ui_;
  KnownFolders& folders_;
  std::vector<std::pair<std::string, IndicatorIcon*>> icons_;
  GDBusConnection* bus_ = nullptr;
  bool watching_ = false;
  bool host_ = false;
  unsigned name_watch_ = 0;
  // Each question to the watcher has a round; only the newest answer counts.
  std::uint64_t ask_round_ = 0;
  std::vector<unsigned> signal_subs_;
  std::function<void(bool)> on_host_change_;
};

}  // namespace toravel::linux_backend
