// Monitor capture of the X11 capture facility: the root window as the one monitor.
#include "platform/linux/x11_capture_impl.h"

namespace toravel::linux_x11 {

// Opening the connection first makes an unreachable display an error instead of an empty list. The
// handle 0 is the only one the other two methods accept.
Result<std::vector<MonitorHandle>> X11WindowCapture::list_monitors() {
  if (!connection()) return err(no_display_text());
  return std::vector<MonitorHandle>{0};
}

Result<ScreenRect> X11WindowCapture::monitor_bounds(MonitorHandle m) {
  Connection* c = connection();
  if (!c) return err(no_display_text());
  if (m != 0) return err("X11: モニタがありません");
  // The size comes from data Xlib holds for the connection, so no request is sent.
  const int screen = DefaultScreen(c->dpy);
  return ScreenRect{0, 0, DisplayWidth(c->dpy, screen), DisplayHeight(c->dpy, screen)};
}

Result<RgbaFrame> X11WindowCapture::capture_monitor(MonitorHandle m) {
  Connection* c = connection();
  if (!c) return err(no_display_text());
  if (m != 0) return err("X11: モニタがありません");
  const int screen = DefaultScreen(c->dpy);
  // Opened before grab, which reads its errors from it; the sync on entry keeps failures of
  // earlier requests out of this capture.
  ErrorTrap trap(c->dpy);
  return grab(*c, trap, c->root, DefaultVisual(c->dpy, screen), DefaultDepth(c->dpy, screen), 0, 0,
              static_cast<unsigned>(DisplayWidth(c->dpy, screen)),
              static_cast<unsigned>(DisplayHeight(c->dpy, screen)));
}

}  // namespace toravel::linux_x11
