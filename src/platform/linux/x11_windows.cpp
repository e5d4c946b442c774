// The window-list half of the X11 capture facility: which windows exist and what they are.
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <fstream>

#include "platform/linux/x11_capture_impl.h"

#include <X11/Xlib-xcb.h>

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

// What window_title, window_app_name and window_minimised make of a window's properties;
// get(prop, type) reads one, live or from a batch read ahead.
template <class Get>
Result<std::string> title_from(const Connection& c, Get&& get) {
  auto net = get(c.net_wm_name, c.utf8_string);
  if (!net.ok()) return err(net.error());
  if (net->type == c.utf8_string && net->format == 8) return net->bytes;
  auto legacy = get(XA_WM_NAME, AnyPropertyType);
  if (!legacy.ok()) return err(legacy.error());
  if (legacy->format != 8) return std::string();
  if (legacy->type == XA_STRING)
    return latin1_to_utf8(reinterpret_cast<const unsigned char*>(legacy->bytes.data()), legacy->bytes.size());
  return legacy->bytes;  // COMPOUND_TEXT of plain ASCII titles reads the same
}

template <class Get>
Result<std::string> app_name_from(const Connection& c, Get&& get) {
  auto pid = get(c.net_wm_pid, XA_CARDINAL);
  if (!pid.ok()) return err(pid.error());
  if (!pid->longs.empty())
    if (auto name = process_name(pid->longs[0])) return *name;
  auto cls = get(XA_WM_CLASS, XA_STRING);
  if (!cls.ok()) return err(cls.error());
  // WM_CLASS is "instance\0class\0": the class names the application.
  const std::string& b = cls->bytes;
  auto nul = b.find('\0');
  if (nul == std::string::npos) return b;
  std::string klass = b.substr(nul + 1);
  if (!klass.empty() && klass.back() == '\0') klass.pop_back();
  return klass.empty() ? b.substr(0, nul) : klass;
}

template <class Get>
Result<bool> minimised_from(const Connection& c, Get&& get) {
  auto st = get(c.wm_state, c.wm_state);
  if (!st.ok()) return err(st.error());
  if (!st->longs.empty() && st->longs[0] == IconicState) return true;
  auto net = get(c.net_wm_state, XA_ATOM);
  if (!net.ok()) return err(net.error());
  for (unsigned long a : net->longs)
    if (a == c.net_wm_state_hidden) return true;
  return false;
}

// Every property the three read, as (property, type) of the connection.
struct PropertyAsk {
  Atom prop;
  Atom type;
};
std::array<PropertyAsk, 6> fact_properties(const Connection& c) {
  return {{{c.net_wm_name, c.utf8_string},
           {XA_WM_NAME, AnyPropertyType},
           {c.net_wm_pid, XA_CARDINAL},
           {XA_WM_CLASS, XA_STRING},
           {c.wm_state, c.wm_state},
           {c.net_wm_state, XA_ATOM}}};
}

// What XGetWindowProperty would have given for the request of this cookie: its reply, or the
// error in its place.
Result<PropertyData> property_reply(xcb_connection_t* x, xcb_get_property_cookie_t k) {
  xcb_generic_error_t* e = nullptr;
  xcb_get_property_reply_t* r = xcb_get_property_reply(x, k, &e);
  if (!r) {
    const int code = e ? e->error_code : 0;
    std::free(e);
    return err(x11_error_text("XGetWindowProperty", code ? code : BadWindow));
  }
  PropertyData out;
  out.type = r->type;
  out.format = r->format;
  if (r->type != XCB_ATOM_NONE) {
    const auto n = static_cast<std::size_t>(xcb_get_property_value_length(r));
    const void* v = xcb_get_property_value(r);
    if (r->format == 32) {
      const auto* p = static_cast<const std::uint32_t*>(v);
      out.longs.assign(p, p + n / 4);
    } else if (r->format == 8) {
      out.bytes.assign(static_cast<const char*>(v), n);
    }
  }
  std::free(r);
  return out;
}

xcb_get_property_cookie_t ask_property(xcb_connection_t* x, WindowHandle w, Atom prop, Atom type) {
  return xcb_get_property(x, 0, static_cast<xcb_window_t>(w), static_cast<xcb_atom_t>(prop),
                          static_cast<xcb_atom_t>(type), 0, 1 << 16);
}

// The sequence numbers of every fact request of these windows, sent in the order BatchFacts
// reads their replies (not flushed: they go with the next request waited for).
std::vector<unsigned> ask_facts(const Connection& c, const std::vector<WindowHandle>& windows) {
  xcb_connection_t* x = XGetXCBConnection(c.dpy);
  const std::array<PropertyAsk, 6> asks = fact_properties(c);
  std::vector<unsigned> out;
  out.reserve(windows.size() * asks.size());
  for (WindowHandle w : windows)
    for (const PropertyAsk& a : asks) out.push_back(ask_property(x, w, a.prop, a.type).sequence);
  return out;
}

// The facts of a window list from one batch of property requests: every request is sent, then
// every reply read, so the whole list costs one wait on the server (none of its own when the
// requests went ahead with the window list). Each reply (or the error in its place) is what
// XGetWindowProperty would have given for the same request.
class BatchFacts final : public WindowFacts {
 public:
  BatchFacts(Connection& c, const std::vector<WindowHandle>& windows, const std::vector<unsigned>& requests)
      : c_(c), asks_(fact_properties(c)), windows_(windows) {
    xcb_connection_t* x = XGetXCBConnection(c.dpy);
    replies_.reserve(requests.size());
    for (unsigned seq : requests) replies_.push_back(property_reply(x, xcb_get_property_cookie_t{seq}));
  }

 private:
  auto getter(std::size_t i) {
    return [this, i](Atom prop, Atom type) -> Result<PropertyData> {
      for (std::size_t k = 0; k < asks_.size(); ++k)
        if (asks_[k].prop == prop && asks_[k].type == type) return replies_.at(i * asks_.size() + k);
      return c_.property(windows_.at(i), prop, type);
    };
  }

 public:
  Result<std::string> title(std::size_t i) override { return title_from(c_, getter(i)); }
  Result<std::string> app_name(std::size_t i) override { return app_name_from(c_, getter(i)); }
  Result<bool> minimised(std::size_t i) override { return minimised_from(c_, getter(i)); }

 private:
  Connection& c_;
  std::array<PropertyAsk, 6> asks_;
  std::vector<WindowHandle> windows_;
  std::vector<Result<PropertyData>> replies_;
};

// No display: every fact is the error the single calls give.
class NoDisplayFacts final : public WindowFacts {
 public:
  explicit NoDisplayFacts(std::string text) : text_(std::move(text)) {}
  Result<std::string> title(std::size_t) override { return err(text_); }
  Result<std::string> app_name(std::size_t) override { return err(text_); }
  Result<bool> minimised(std::size_t) override { return err(text_); }

 private:
  std::string text_;
};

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
  c->drop_facts_ahead();
  xcb_connection_t* x = XGetXCBConnection(c->dpy);
  const xcb_get_property_cookie_t k = ask_property(x, c->root, c->net_client_list_stacking, XA_WINDOW);
  // The facts of the windows the last list held go with this request: a search of an unchanged
  // list (what nearly every scan cycle sees) then gets them without another wait on the server.
  c->ahead_windows = c->last_list;
  c->ahead_requests = ask_facts(*c, c->ahead_windows);
  Result<std::vector<WindowHandle>> out = windows_of(c, property_reply(x, k));
  if (out.ok()) c->last_list = out.value();
  return out;
}

void Connection::drop_facts_ahead() {
  xcb_connection_t* x = XGetXCBConnection(dpy);
  for (unsigned seq : ahead_requests) xcb_discard_reply(x, seq);
  ahead_requests.clear();
  ahead_windows.clear();
}

Result<std::vector<WindowHandle>> X11WindowCapture::windows_of(Connection* c, const Result<PropertyData>& stacking) {
  std::vector<WindowHandle> out;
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
  return title_from(*c, [&](Atom prop, Atom type) { return c->property(w, prop, type); });
}

Result<std::string> X11WindowCapture::window_app_name(WindowHandle w) {
  Connection* c = connection();
  if (!c) return err(no_display_text());
  return app_name_from(*c, [&](Atom prop, Atom type) { return c->property(w, prop, type); });
}

std::unique_ptr<WindowFacts> X11WindowCapture::window_facts(const std::vector<WindowHandle>& windows) {
  Connection* c = connection();
  if (!c) return std::make_unique<NoDisplayFacts>(no_display_text());
  if (!c->ahead_requests.empty() && c->ahead_windows == windows) {
    std::unique_ptr<WindowFacts> facts = std::make_unique<BatchFacts>(*c, windows, c->ahead_requests);
    c->ahead_requests.clear();
    c->ahead_windows.clear();
    return facts;
  }
  c->drop_facts_ahead();
  return std::make_unique<BatchFacts>(*c, windows, ask_facts(*c, windows));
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
  return minimised_from(*c, [&](Atom prop, Atom type) { return c->property(w, prop, type); });
}

}  // namespace toravel::linux_x11
