/*
 * Turns accelerators into passive key grabs on the root window and reports presses and releases to
 * their handlers. register_key resolves the key, grabs it under an error trap and stores a Grab
 * only once the server has accepted it. GDK then passes raw X events to filter, which matches them
 * against the stored grabs and keeps one down flag for each. unregister_all releases the grabs and
 * empties the list.
 */
#include "platform/linux/x11_hotkey.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#undef Status  // Xlib macro; ours is toravel::Status

#include <string>

#include "platform/linux/x11_errors.h"

namespace toravel::linux_backend {

namespace {
// NumLock (Mod2) and CapsLock must not stop the shortcut, so each grab is made four times.
const unsigned kIgnored[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};

unsigned modifier_mask(const Accelerator& a) {
  unsigned m = 0;
  if (a.ctrl) m |= ControlMask;
  if (a.shift) m |= ShiftMask;
  if (a.alt) m |= Mod1Mask;
  if (a.super) m |= Mod4Mask;
  return m;
}

Display* x_display() {
  GdkDisplay* d = gdk_display_get_default();
  if (!d || !GDK_IS_X11_DISPLAY(d)) return nullptr;
  return gdk_x11_display_get_xdisplay(d);
}
}  // namespace

Status X11Hotkeys::register_key(const Accelerator& acc, Handler handler) {
  Display* dpy = x_display();
  if (!dpy) return err("no X11 display");
  // A single letter is lowercased, so "A" is looked up as "a"; longer names such as "F5" go in
  // unchanged. The temporary string lives until the call returns.
  KeySym sym = XStringToKeysym(acc.key.size() == 1 && std::isalpha(static_cast<unsigned char>(acc.key[0]))
                                   ? std::string(1, static_cast<char>(std::tolower(acc.key[0]))).c_str()
                                   : acc.key.c_str());
  if (sym == NoSymbol) return err("unknown key " + acc.key);
  KeyCode code = XKeysymToKeycode(dpy, sym);
  if (code == 0) return err("key " + acc.key + " is not on this keyboard");
  ::Window root = DefaultRootWindow(dpy);
  const unsigned mods = modifier_mask(acc);
  int error = 0;
  {
    linux_x11::ErrorTrap trap(dpy);
    for (unsigned extra : kIgnored) XGrabKey(dpy, code, mods | extra, root, False, GrabModeAsync, GrabModeAsync);
    // XGrabKey has no reply, so a refusal is known only after this round trip.
    error = trap.sync_error();
  }
  if (error != 0) {
    linux_x11::ErrorTrap trap(dpy);
    // Some of the four grabs may have succeeded before one failed, so all are released and no
    // partial shortcut stays behind.
    for (unsigned extra : kIgnored) XUngrabKey(dpy, code, mods | extra, root);
    char text[128] = "";
    XGetErrorText(dpy, error, text, sizeof text);
    // BadAccess: another client holds the key.
    return err(text[0] ? std::string(text) : "X error " + std::to_string(error));
  }
  // Held keys repeat as presses only, so one physical press is one event.
  XkbSetDetectableAutoRepeat(dpy, True, nullptr);
  // The filter stays in place after unregister_all, so a later registration must not add it twice.
  if (!filter_installed_) {
    gdk_window_add_filter(nullptr, filter, this);
    filter_installed_ = true;
  }
  grabs_.push_back(Grab{acc, code, mods, std::move(handler)});
  return {};
}

void X11Hotkeys::unregister_all() {
  Display* dpy = x_display();
  if (dpy) {
    linux_x11::ErrorTrap trap(dpy);
    ::Window root = DefaultRootWindow(dpy);
    // The trap's closing sync sends these requests before the list is cleared.
    for (auto& g : grabs_)
      for (unsigned extra : kIgnored) XUngrabKey(dpy, g.keycode, g.modifiers | extra, root);
  }
  grabs_.clear();
}

GdkFilterReturn X11Hotkeys::filter(GdkXEvent* xevent, GdkEvent*, gpointer self) {
  auto* hk = static_cast<X11Hotkeys*>(self);
  auto* ev = static_cast<XEvent*>(xevent);
  if (ev->type != KeyPress && ev->type != KeyRelease) return GDK_FILTER_CONTINUE;
  const unsigned relevant = ControlMask | ShiftMask | Mod1Mask | Mod4Mask;
  for (auto& g : hk->grabs_) {
    // Lock bits are masked off before comparing: Ctrl with NumLock gives state 4 | 16 = 20, and 20
    // & relevant is 4, equal to the stored ControlMask.
    if (ev->xkey.keycode != g.keycode || (ev->xkey.state & relevant) != g.modifiers) continue;
    if (ev->type == KeyPress) {
      if (g.down) return GDK_FILTER_REMOVE;  // auto-repeat of a held key
      g.down = true;
      g.handler(g.acc, HotkeyState::Pressed);
    } else {
      g.down = false;
      g.handler(g.acc, HotkeyState::Released);
    }
    return GDK_FILTER_REMOVE;
  }
  // A release after the modifiers were let go first still ends the press.
  if (ev->type == KeyRelease)
    for (auto& g : hk->grabs_)
      if (ev->xkey.keycode == g.keycode) g.down = false;
  return GDK_FILTER_CONTINUE;
}

}  // namespace toravel::linux_backend
