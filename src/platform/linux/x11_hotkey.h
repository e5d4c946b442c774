#pragma once
// Global hot keys by XGrabKey on the root window, read through a GDK event filter.
#include <gdk/gdk.h>

#include <vector>

#include "platform/hotkey.h"

namespace toravel::linux_backend {

class X11Hotkeys final : public HotkeyHost {
 public:
  Status register_key(const Accelerator& acc, Handler handler) override;
  void unregister_all() override;

 private:
  struct Grab {
    Accelerator acc;
    unsigned keycode;
    unsigned modifiers;
    Handler handler;
    bool down = false;
  };
  static GdkFilterReturn filter(GdkXEvent* xevent, GdkEvent*, gpointer self);
  std::vector<Grab> grabs_;
  bool filter_installed_ = false;
};

}  // namespace toravel::linux_backend
