// The X11 capture facility's connections: one a thread and display name, with the atoms and
// extensions it found, and the capture object the backend hands out. Its pixel half: the
// conversion to RGBA (x11_pixels.cpp), the reads of a drawable through shared memory or
// XGetImage (x11_shm.cpp), window capture (x11_window_capture.cpp) and the root window as the
// one monitor (x11_monitor_capture.cpp); the window list is in x11_windows.cpp.
#include <map>
#include <memory>

#include <fmt/format.h>

#include "platform/linux/x11_capture_impl.h"

#include <X11/extensions/Xcomposite.h>

namespace toravel::linux_x11 {

namespace {

// One connection per thread and display name; closed when the thread ends.
thread_local std::map<std::string, std::unique_ptr<Connection>> t_connections;
thread_local std::set<std::string> t_failed;

}  // namespace

std::string x11_error_text(const char* call, int code) {
  const char* name = code == BadWindow     ? "BadWindow"
                     : code == BadMatch    ? "BadMatch"
                     : code == BadDrawable ? "BadDrawable"
                     : code == BadAccess   ? "BadAccess"
                     : code == BadAlloc    ? "BadAlloc"
                                           : "X error";
  return fmt::format("X11 {}: {} ({})（ウィンドウが閉じられた可能性があります）", call, name, code);
}

Connection::~Connection() {
  drop_shm_image();
  if (dpy) XCloseDisplay(dpy);
}

std::unique_ptr<WindowCapture> make_x11_window_capture(CaptureMethod method, const char* display_name) {
  init_threads();
  return std::make_unique<X11WindowCapture>(method, display_name ? display_name : "");
}

std::string X11WindowCapture::no_display_text() const {
  return "X11: ディスプレイに接続できません";
}

Connection* X11WindowCapture::connection() {
  auto it = t_connections.find(display_name_);
  if (it != t_connections.end()) return it->second.get();
  if (t_failed.count(display_name_)) return nullptr;
  Display* dpy = XOpenDisplay(display_name_.empty() ? nullptr : display_name_.c_str());
  if (!dpy) {
    t_failed.insert(display_name_);
    return nullptr;
  }
  install_error_handler();
  auto c = std::make_unique<Connection>();
  c->dpy = dpy;
  c->root = DefaultRootWindow(dpy);
  c->net_client_list = XInternAtom(dpy, "_NET_CLIENT_LIST", False);
  c->net_client_list_stacking = XInternAtom(dpy, "_NET_CLIENT_LIST_STACKING", False);
  c->net_wm_name = XInternAtom(dpy, "_NET_WM_NAME", False);
  c->utf8_string = XInternAtom(dpy, "UTF8_STRING", False);
  c->net_wm_pid = XInternAtom(dpy, "_NET_WM_PID", False);
  c->wm_state = XInternAtom(dpy, "WM_STATE", False);
  c->net_wm_state = XInternAtom(dpy, "_NET_WM_STATE", False);
  c->net_wm_state_hidden = XInternAtom(dpy, "_NET_WM_STATE_HIDDEN", False);
  int ev = 0, er = 0, major = 0, minor = 0;
  c->composite = XCompositeQueryExtension(dpy, &ev, &er) && XCompositeQueryVersion(dpy, &major, &minor) &&
                 (major > 0 || minor >= 2);
  c->shm = XShmQueryExtension(dpy);
  Connection* raw = c.get();
  t_connections.emplace(display_name_, std::move(c));
  return raw;
}

}  // namespace toravel::linux_x11
