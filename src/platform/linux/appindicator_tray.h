#pragma once
// The tray icon as a StatusNotifierItem (libayatana-appindicator3). The notifier host decides
// what a click does: a left click opens the menu there, so the show item is also the
// secondary (middle-click) action.
#include <libayatana-appindicator/app-indicator.h>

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

class IndicatorTray final : public TrayHost {
 public:
  IndicatorTray(UiDispatcher& ui, KnownFolders& folders) : ui_(ui), folders_(folders) {}
  Result<TrayIcon*> create(const TraySpec& spec) override;
  TrayIcon* find(const std::string& id) override;
  UiDispatcher& ui() { return ui_; }

 private:
  UiDispatcher& ui_;
  KnownFolders& folders_;
  std::vector<std::pair<std::string, IndicatorIcon*>> icons_;
};

}  // namespace toravel::linux_backend
