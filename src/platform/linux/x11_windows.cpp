// The window-list half of the X11 capture facility: which windows exist and what they are.
#include <unistd.h>

#include <fstream>

#include "platform/linux/x11_capture_impl.h"

namespace toravel::linux_x11 {

namespace {

std::string latin1_to_utf8(const unsigned char* p, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    if (p[i] < 0x80) {
      out += static_cast<char>(p[i]);
    } else {
      out += static_cast<char>(0xC0 | (p[i] >> 6));
      out += static_cast<char>(0x80 | (p[i] & 0x3F));
    }
  }
  return out;
}

std::string base_name(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The process's executable name; a Wine loader hides the game's own name, which its short
// command name (comm, at most 15 characters) still carries.
std::optional<std::string> process_name(unsigned long pid) {
  const std::string proc = "/proc/" + std::to_string(pid);
  char buf[4096];
  ssize_t n = ::readlink((proc + "/exe").c_str(), buf, sizeof buf - 1);
  std::string exe;
  if (n > 0) exe = base_name(std::string(buf, static_cast<std::size_t>(n)));
  if (!exe.empty() && exe.rfind("wine", 0) != 0) return exe;
  std::ifstream comm(proc + "/comm");
  std::string c;
  if (std::getline(comm, c) && !c.empty()) return c;
  if (!exe.empty()) return exe;
  return std::nullopt;
}

}  // namespace

Result<PropertyData> Connection::property(::Window w, Atom prop, Atom type) {
  PropertyData out;
  // One round trip: the request's own error, if any, comes in place of its reply, and nothing
  // is left pending on this connection between traps.
  ErrorTrap trap(dpy, ErrorTrap::Syncs::Never);
  Atom actual = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  int rc = XGetWindowProperty(dpy, w, prop, 0, 1 << 16, False, type, &actual, &format, &count, &after, &data);
  const int e = trap.take_error();
  if (rc != Success || e != 0) {
    if (data) XFree(data);
    return err(x11_error_text("XGetWindowProperty", e ? e : BadWindow));
  }
  out.type = actual;
  out.format = format;
  if (data && actual != None) {
    if (format == 32) {
      const auto* longs = reinterpret_cast<const unsigned long*>(data);
      out.longs.assign(longs, longs + count);
    } else if (format == 8) {
      out.bytes.assign(reinterpret_cast<const char*>(data), count);
    }
  }
  if (data) XFree(data);
  return out;
}

Result<std::vector<WindowHandle>> X11WindowCapture::list_windows() {
  Connection* c = connection();
  if (!c) return err(no_display_text());
  std::vector<WindowHandle> out;
  auto stacking = c->property(c->root, c->net_client_list_stacking, XA_WINDOW);
  if (stacking.ok() && stacking->type != None) {
    for (auto it = stacking->longs.rbegin(); it != stacking->longs.rend(); ++it) out.push_back(*it);  // topmost first
    return out;
  }
  auto clients = c->property(c->root, c->net_client_list, XA_WINDOW);
  if (clients.ok() && clients->type != None) {
    for (unsigned long w : clients->longs) out.push_back(w);
    return out;
  }
  // No window manager: the root's mapped children, topmost first.
  ErrorTrap trap(c->dpy);
  ::Window root_ret = 0, parent = 0;
  ::Window* children = nullptr;
  unsigned int n = 0;
  if (!XQueryTree(c->dpy, c->root, &root_ret, &parent, &children, &n) || trap.sync_error())
    return err("X11: ウィンドウ一覧を取得できません");
  for (unsigned int i = n; i-- > 0;) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(c->dpy, children[i], &a) || a.override_redirect) continue;
    if (a.map_state == IsUnmapped) {
      auto st = c->property(children[i], c->wm_state, c->wm_state);
      if (!st.ok() || st->longs.empty()) continue;  // withdrawn
    }
    out.push_back(children[i]);
  }
  if (children) XFree(children);
  trap.sync_error();
  return out;
}

Result<std::string> X11WindowCapture::window_title(WindowHandle w) {
  Connection* c = connection();
  if (!c) return err(no_display_text());
  auto net = c->property(w, c->net_wm_name, c->utf8_string);
  if (!net.ok()) return err(net.error());
  if (net->type == c->utf8_string && net->format == 8) return net->bytes;
  auto legacy = c->property(w, XA_WM_NAME, AnyPropertyType);
  if (!legacy.ok()) return err(legacy.error());
  if (legacy->format != 8) return std::string();
  if (legacy->type == XA_STRING)
    return latin1_to_utf8(reinterpret_cast<const unsigned char*>(legacy->bytes.data()), legacy->bytes.size());
  return legacy->bytes;  // COMPOUND_TEXT of plain ASCII titles reads the same
}

Result<std::string> X11WindowCapture::window_app_name(WindowHandle w) {
  Connection* c = connection();
  if (!c) return err(no_display_text());
  auto pid = c->property(w, c->net_wm_pid, XA_CARDINAL);
  if (!pid.ok()) return err(pid.error());
  if (!pid->longs.empty())
    if (auto name = process_name(pid->longs[0])) return *name;
  auto cls = c->property(w, XA_WM_CLASS, XA_STRING);
  if (!cls.ok()) return err(cls.error());
  // WM_CLASS is "instance\0class\0": the class names the application.
  const std::string& b = cls->bytes;
  auto nul = b.find('\0');
  if (nul == std::string::npos) return b;
  std::string klass = b.substr(nul + 1);
  if (!klass.empty() && klass.back() == '\0') klass.pop_back();
  return klass.empty() ? b.substr(0, nul) : klass;
}

Result<ScreenRect> X11WindowCapture::window_bounds(WindowHandle w) {
  Connection* c = connection();
  if (!c) return err(no_display_text());
  ErrorTrap trap(c->dpy);
  XWindowAttributes a;
  if (!XGetWindowAttributes(c->dpy, w, &a)) return err(x11_error_text("XGetWindowAttributes", trap.sync_error()));
  int x = 0, y = 0;
  ::Window child = 0;
  if (!XTranslateCoordinates(c->dpy, w, c->root, 0, 0, &x, &y, &child) || trap.sync_error())
    return err(x11_error_text("XTranslateCoordinates", BadWindow));
  return ScreenRect{x, y, a.width, a.height};
}

Result<bool> X11WindowCapture::window_minimised(WindowHandle w) {
  Connection* c = connection();
  if (!c) return err(no_display_text());
  auto st = c->property(w, c->wm_state, c->wm_state);
  if (!st.ok()) return err(st.error());
  if (!st->longs.empty() && st->longs[0] == IconicState) return true;
  auto net = c->property(w, c->net_wm_state, XA_ATOM);
  if (!net.ok()) return err(net.error());
  for (unsigned long a : net->longs)
    if (a == c->net_wm_state_hidden) return true;
  return false;
}

}  // namespace toravel::linux_x11
