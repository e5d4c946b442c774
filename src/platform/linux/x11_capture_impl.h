#pragma once
// Inside of the X11 capture facility, shared by its window-list and pixel halves.
// Only .cpp files of this backend include it (Xlib's macros stay out of everyone else's code).
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

// Our headers before Xlib's: its macros (Status, Bool) would break them.
#include "common/result.h"
#include "platform/linux/x11_capture.h"
#include "platform/linux/x11_errors.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

namespace toravel::linux_x11 {

struct PropertyData {
  Atom type = None;
  int format = 0;
  std::vector<unsigned long> longs;  // format 32
  std::string bytes;                 // format 8
};

// One thread's display connection with its atoms and its shared-memory image.
struct Connection {
  Display* dpy = nullptr;
  ::Window root = 0;
  Atom net_client_list = 0, net_client_list_stacking = 0, net_wm_name = 0, utf8_string = 0,
       net_wm_pid = 0, wm_state = 0, net_wm_state = 0, net_wm_state_hidden = 0;
  bool composite = false;
  bool shm = false;
  std::set<::Window> redirected;
  // The shared image, rebuilt when the size or depth changes.
  XShmSegmentInfo seg{};
  XImage* shm_image = nullptr;
  // The list the last list_windows gave, and the fact requests sent with it for the windows of
  // the list before it (their replies wait in xcb until window_facts takes them for that same
  // list, or they are dropped).
  std::vector<WindowHandle> last_list;
  std::vector<WindowHandle> ahead_windows;
  std::vector<unsigned> ahead_requests;
  // The window and size of the last capture of rows.
  WindowHandle rows_window = 0;
  unsigned rows_w = 0, rows_h = 0;

  ~Connection();
  Result<PropertyData> property(::Window w, Atom prop, Atom type);
  void drop_shm_image();
  void drop_facts_ahead();
};

std::string x11_error_text(const char* call, int code);

class X11WindowCapture final : public WindowCapture {
 public:
  X11WindowCapture(CaptureMethod method, std::string display_name)
      : method_(method), display_name_(std::move(display_name)) {}

  Result<std::vector<WindowHandle>> list_windows() override;
  Result<std::string> window_title(WindowHandle w) override;
  Result<std::string> window_app_name(WindowHandle w) override;
  Result<ScreenRect> window_bounds(WindowHandle w) override;
  Result<bool> window_minimised(WindowHandle w) override;
  std::unique_ptr<WindowFacts> window_facts(const std::vector<WindowHandle>& windows) override;
  Result<RgbaFrame> capture_window(WindowHandle w) override;
  Result<void> capture_window_rows(WindowHandle w, const RowPlan& plan, RgbaFrame& into) override;
  Result<std::vector<MonitorHandle>> list_monitors() override;
  Result<ScreenRect> monitor_bounds(MonitorHandle m) override;
  Result<RgbaFrame> capture_monitor(MonitorHandle m) override;

 private:
  // This thread's connection, opened on first use; nullptr when the display cannot be opened.
  Connection* connection();
  std::string no_display_text() const;
  // The window list from the reply for the stacking list, or from the older lists without it.
  Result<std::vector<WindowHandle>> windows_of(Connection* c, const Result<PropertyData>& stacking);
  // Every request of one capture runs under one error trap: errors are read off the replies
  // the capture waits for anyway, instead of a round trip after each request. grab_rows says
  // in `read` whether it read any row from the drawable.
  Result<RgbaFrame> grab(Connection& c, ErrorTrap& trap, Drawable d, Visual* visual, int depth, int x, int y,
                         unsigned w, unsigned h);
  Result<void> grab_rows(Connection& c, ErrorTrap& trap, Drawable d, Visual* visual, int depth, unsigned w,
                         unsigned h, const std::vector<RowSpan>& rows, RgbaFrame& into, bool& read);
  // The connection's full-size shared image for this size and depth; false when XShm is off.
  bool ensure_shm_image(Connection& c, Visual* visual, int depth, unsigned w, unsigned h);
  // The rows `rows` names (counted from y, within the shared image), `w` wide from x, through
  // the shared image, batch by batch: the server copies the next batch while `take` converts
  // this one, piece by piece, in row order (given as an image over its place in the segment and
  // its first row). False when the server refuses the read (BadMatch), so the caller falls back
  // to XGetImage.
  Result<bool> shm_read_bands(Connection& c, Drawable d, int x, int y, unsigned w, const std::vector<RowSpan>& rows,
                              const std::function<void(const XImage&, unsigned)>& take);

  // What a window capture reads from: its composite pixmap when it has one, else the window.
  struct Source {
    XWindowAttributes attrs{};
    Drawable drawable = 0;
    Pixmap pixmap = 0;
  };
  Result<Source> window_source(Connection& c, ErrorTrap& trap, WindowHandle w);
  void release(Connection& c, const Source& src);
  // The planned rows of a window still at the size of the last capture of its rows, with its
  // attributes, the naming of its pixmap and the reads sent together: one wait on the server
  // instead of two. The plan is asked about that size before the window's own size is known.
  // False when the size, depth or map state do not hold or anything fails (nothing written to
  // `into`): the caller then captures the usual way.
  bool rows_at_last_size(Connection& c, WindowHandle w, const RowPlan& plan, RgbaFrame& into);

  CaptureMethod method_;
  std::string display_name_;
};

// ZPixmap image → RGBA (alpha 255).
RgbaFrame ximage_to_rgba(const XImage& img, const Visual* visual);
// The image's rows appended below the rows `f` holds (f.width wide).
void append_rgba_rows(const XImage& img, const Visual* visual, RgbaFrame& f);
// The image's rows into `into` from row dst_y on (clipped to its size), converted in one pass.
// `stream`: written past the caches (same bytes); the short form streams from stream_threshold().
void ximage_rows_to_rgba(const XImage& img, const Visual* visual, RgbaFrame& into, std::uint32_t dst_y);
void ximage_rows_to_rgba(const XImage& img, const Visual* visual, RgbaFrame& into, std::uint32_t dst_y, bool stream);
// Converted bytes from which a frame is written past the caches: below it a cached frame is
// faster for the conversion and for the readers after it.
std::size_t stream_threshold();

}  // namespace toravel::linux_x11
