#pragma once
// The tray (status-notifier) icon with its menu.
#include <functional>
#include <string>
#include <vector>

#include "common/result.h"

namespace toravel {

struct TrayMenuItem {
  std::string id;    // empty id + empty text = separator
  std::string text;
  bool separator = false;
};

enum class TrayButton { Left, Right, Middle };
enum class TrayButtonState { Up, Down };
struct TrayEvent {
  enum class Kind { Click, DoubleClick, Enter, Leave, Move } kind = Kind::Click;
  TrayButton button = TrayButton::Left;
  TrayButtonState state = TrayButtonState::Up;
};

struct TraySpec {
  std::string id;
  int icon_w = 0, icon_h = 0;
  std::vector<unsigned char> icon_rgba;
  std::string tooltip;
  std::vector<TrayMenuItem> menu;
  bool menu_on_left_click = false;
  std::function<void(const std::string& item_id)> on_menu;
  std::function<void(const TrayEvent&)> on_event;
};

class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  virtual Status set_menu(const std::vector<TrayMenuItem>& items) = 0;
  virtual Status set_visible(bool visible) = 0;
  virtual bool visible() const = 0;
};

class TrayHost {
 public:
  virtual ~TrayHost() = default;
  virtual Result<TrayIcon*> create(const TraySpec& spec) = 0;
  virtual TrayIcon* find(const std::string& id) = 0;  // nullptr when none
  // Whether the desktop shows tray icons at all. Without a status-notifier host (GNOME without
  // its extension) an icon can be made and set visible, and nobody ever sees it.
  virtual bool host_present() = 0;
  // `fn` runs on the UI thread whenever that answer changes (a host arrives or goes away).
  virtual void on_host_change(std::function<void(bool present)> fn) = 0;
};

}  // namespace toravel
