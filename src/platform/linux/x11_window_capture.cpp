// Window capture of the X11 capture facility: window pixels through XComposite (so covered
// windows still show their own content), the window's attributes, the naming of its pixmap and
// the reads sent together where they can be.
#include <sys/uio.h>

#include <algorithm>
#include <cstdlib>

#include "platform/linux/x11_capture_impl.h"
#include "platform/linux/x11_shm.h"

#include <X11/Xlib-xcb.h>
#include <X11/extensions/Xcomposite.h>
#include <xcb/xcbext.h>

namespace toravel::linux_x11 {

namespace {

// The screen visual with this id (what Xlib's own attribute call looks up), nullptr if none.
Visual* visual_of(Display* dpy, VisualID id) {
  for (int s = 0; s < ScreenCount(dpy); ++s) {
    const Screen* screen = ScreenOfDisplay(dpy, s);
    for (int d = 0; d < screen->ndepths; ++d)
      for (int v = 0; v < screen->depths[d].nvisuals; ++v)
        if (screen->depths[d].visuals[v].visualid == id) return &screen->depths[d].visuals[v];
  }
  return nullptr;
}

// What a capture needs of XGetWindowAttributes (map state, visual, depth and size), with its
// two requests sent together: one wait on the server instead of two.
struct AttributesAsk {
  xcb_get_window_attributes_cookie_t attrs;
  xcb_get_geometry_cookie_t geometry;
};
AttributesAsk ask_attributes(Connection& c, WindowHandle w) {
  xcb_connection_t* x = XGetXCBConnection(c.dpy);
  const auto win = static_cast<xcb_window_t>(w);
  return {xcb_get_window_attributes(x, win), xcb_get_geometry(x, win)};
}
bool take_attributes(Connection& c, const AttributesAsk& k, XWindowAttributes& out) {
  xcb_connection_t* x = XGetXCBConnection(c.dpy);
  xcb_generic_error_t* ea = nullptr;
  xcb_generic_error_t* eg = nullptr;
  xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(x, k.attrs, &ea);
  xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(x, k.geometry, &eg);
  const bool ok = a && g;
  if (ok) {
    out = {};
    out.map_state = a->map_state;
    out.visual = visual_of(c.dpy, a->visual);
    out.depth = g->depth;
    out.x = g->x;
    out.y = g->y;
    out.width = g->width;
    out.height = g->height;
    out.border_width = g->border_width;
    out.root = g->root;
  }
  std::free(a);
  std::free(g);
  std::free(ea);
  std::free(eg);
  return ok;
}
bool window_attributes(Connection& c, WindowHandle w, XWindowAttributes& out) {
  return take_attributes(c, ask_attributes(c, w), out);
}

// The Composite extension's NameWindowPixmap through xcb: it then waits in xcb's queue and goes
// to the server in one write with the read that follows it (Xlib's own call writes it out on
// its own, one more wake-up of the server). A failure is dropped here: it shows as a failed
// read from the pixmap.
Pixmap name_window_pixmap(Connection& c, WindowHandle w) {
  static xcb_extension_t composite = {"Composite", 0};
  constexpr std::uint8_t kNameWindowPixmap = 6;
  static const xcb_protocol_request_t kind = {2, &composite, kNameWindowPixmap, 1};
  struct Request {
    std::uint8_t major = 0, minor = 0;
    std::uint16_t length = 0;
    std::uint32_t window = 0, pixmap = 0;
  };
  xcb_connection_t* x = XGetXCBConnection(c.dpy);
  Request req;
  req.window = static_cast<std::uint32_t>(w);
  req.pixmap = xcb_generate_id(x);
  iovec parts[4] = {};
  parts[2].iov_base = &req;
  parts[2].iov_len = sizeof req;
  const unsigned seq = xcb_send_request(x, XCB_REQUEST_CHECKED, parts + 2, &kind);
  xcb_discard_reply(x, seq);
  return req.pixmap;
}

}  // namespace

Result<X11WindowCapture::Source> X11WindowCapture::window_source(Connection& c, ErrorTrap& trap, WindowHandle w) {
  Source src;
  (void)trap.take_error();
  if (!window_attributes(c, w, src.attrs)) return err(x11_error_text("XGetWindowAttributes", BadWindow));
  if (src.attrs.map_state != IsViewable) return err("X11: ウィンドウが表示されていません");
  src.drawable = w;
  if (c.composite) {
    if (!c.redirected.count(w)) {
      // Automatic redirection keeps the window's own pixels off screen, whatever covers it.
      XCompositeRedirectWindow(c.dpy, w, CompositeRedirectAutomatic);
      if (trap.sync_error() == 0) c.redirected.insert(w);
      (void)trap.take_error();
    }
    if (c.redirected.count(w)) {
      // Whether naming worked shows on the reply of the first read from the pixmap; a failed
      // read from it falls back to the window itself.
      src.pixmap = name_window_pixmap(c, w);
      src.drawable = src.pixmap;
    }
  }
  return src;
}

void X11WindowCapture::release(Connection& c, const Source& src) {
  // Through xcb, so the free waits in its queue and goes with the next request; a failure (the
  // naming failed) is dropped.
  if (!src.pixmap) return;
  xcb_connection_t* x = XGetXCBConnection(c.dpy);
  xcb_discard_reply(x, xcb_free_pixmap_checked(x, static_cast<xcb_pixmap_t>(src.pixmap)).sequence);
}

Result<RgbaFrame> X11WindowCapture::capture_window(WindowHandle w) {
  Connection* c = connection();
  if (!c) return err(no_display_text());
  // Every request of this connection is made under a trap that ends with a sync or a reply
  // read, so nothing is pending here. The trap syncs only on the paths that failed: naming and
  // freeing the window's pixmap go through xcb with their failures dropped, and the read's
  // reply already brought every earlier error.
  ErrorTrap trap(c->dpy, ErrorTrap::Syncs::Never);
  Result<Source> src = window_source(*c, trap, w);
  if (!src.ok()) return err(src.error());
  const XWindowAttributes& a = src->attrs;
  Result<RgbaFrame> r = grab(*c, trap, src->drawable, a.visual, a.depth, 0, 0, static_cast<unsigned>(a.width),
                             static_cast<unsigned>(a.height));
  release(*c, *src);
  if (!r.ok() && src->drawable != w) {
    // The window went away (or changed) between the calls: try its own pixels once more, after
    // what freeing the pixmap said.
    (void)trap.sync_error();
    (void)trap.take_error();
    r = grab(*c, trap, w, a.visual, a.depth, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height));
  }
  if (!r.ok()) (void)trap.sync_error();
  return r;
}

bool X11WindowCapture::rows_at_last_size(Connection& c, WindowHandle w, const RowPlan& plan, RgbaFrame& into) {
  if (method_ != CaptureMethod::Shm || !c.shm || !c.shm_image || !c.composite || !c.redirected.count(w) ||
      c.rows_window != w)
    return false;
  const auto W = static_cast<unsigned>(c.shm_image->width), H = static_cast<unsigned>(c.shm_image->height);
  if (W != c.rows_w || H != c.rows_h) return false;
  const auto rows = plan(W, H);
  if (!rows) return false;
  std::size_t total = 0;
  const std::vector<RowSpan> clipped = clip_rows(*rows, H, total);
  if (clipped.empty()) return false;
  ShmRead read(c, 0, 0, W, clipped);
  if (read.batch_end(0) != read.size()) return false;  // more than one wait anyway: the usual way
  const AttributesAsk attrs = ask_attributes(c, w);
  Source src;
  src.pixmap = name_window_pixmap(c, w);
  src.drawable = src.pixmap;
  read.ask(src.drawable, 0, read.size());
  const XWindowAttributes& a = src.attrs;
  if (!take_attributes(c, attrs, src.attrs) || a.map_state != IsViewable || a.width < 0 ||
      static_cast<unsigned>(a.width) != W || a.height < 0 || static_cast<unsigned>(a.height) != H ||
      a.depth != c.shm_image->depth) {
    read.drop(0, read.size());
    release(c, src);
    return false;
  }
  Result<bool> got = read.wait(0, read.size());
  if (!got.ok() || !*got) {
    release(c, src);
    return false;
  }
  fit_frame(into, W, H);
  const bool stream = total * W * 4 >= stream_threshold();
  read.take(0, read.size(), [&](const XImage& band, unsigned first) {
    ximage_rows_to_rgba(band, a.visual, into, first, stream);
  });
  release(c, src);
  return true;
}

Result<void> X11WindowCapture::capture_window_rows(WindowHandle w, const RowPlan& plan, RgbaFrame& into) {
  Connection* c = connection();
  if (!c) return err(no_display_text());
  if (rows_at_last_size(*c, w, plan, into)) return {};
  ErrorTrap trap(c->dpy, ErrorTrap::Syncs::Never);  // syncs as in capture_window
  Result<Source> src = window_source(*c, trap, w);
  if (!src.ok()) return err(src.error());
  const XWindowAttributes& a = src->attrs;
  const auto W = static_cast<std::uint32_t>(std::max(a.width, 0)), H = static_cast<std::uint32_t>(std::max(a.height, 0));
  const auto rows = plan(W, H);
  if (!rows) {
    release(*c, *src);
    (void)trap.sync_error();
    return err(kCaptureSizeChangedText);
  }
  fit_frame(into, W, H);
  bool read = false;
  Result<void> r = grab_rows(*c, trap, src->drawable, a.visual, a.depth, W, H, *rows, into, read);
  release(*c, *src);
  if (!r.ok() && src->drawable != w) {
    (void)trap.sync_error();
    (void)trap.take_error();
    r = grab_rows(*c, trap, w, a.visual, a.depth, W, H, *rows, into, read);
  }
  if (!r.ok() || !read) (void)trap.sync_error();
  if (r.ok()) {
    c->rows_window = w;
    c->rows_w = W;
    c->rows_h = H;
  }
  return r;
}

}  // namespace toravel::linux_x11
