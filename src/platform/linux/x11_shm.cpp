// Reads of a drawable for the X11 capture facility: through the connection's shared-memory
// image, batch by batch, or plain XGetImage when shared memory is off or refused (a remote
// display).
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <functional>

#include "platform/linux/x11_capture_impl.h"
#include "platform/linux/x11_shm.h"

namespace toravel::linux_x11 {

void Connection::drop_shm_image() {
  if (!shm_image) return;
  XShmDetach(dpy, &seg);
  XDestroyImage(shm_image);
  shmdt(seg.shmaddr);
  shm_image = nullptr;
  seg = {};
}

bool X11WindowCapture::ensure_shm_image(Connection& c, Visual* visual, int depth, unsigned w, unsigned h) {
  if (method_ != CaptureMethod::Shm || !c.shm) return false;
  if (c.shm_image && (static_cast<unsigned>(c.shm_image->width) != w ||
                      static_cast<unsigned>(c.shm_image->height) != h || c.shm_image->depth != depth))
    c.drop_shm_image();
  if (c.shm_image) return true;
  XImage* img = XShmCreateImage(c.dpy, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &c.seg, w, h);
  if (!img) {
    c.shm = false;
    return false;
  }
  c.seg.shmid = shmget(IPC_PRIVATE, std::size_t(img->bytes_per_line) * img->height, IPC_CREAT | 0600);
  if (c.seg.shmid < 0) {
    XDestroyImage(img);
    c.shm = false;
    return false;
  }
  c.seg.shmaddr = img->data = static_cast<char*>(shmat(c.seg.shmid, nullptr, 0));
  c.seg.readOnly = False;
  ErrorTrap trap(c.dpy);
  const bool attached = c.seg.shmaddr != reinterpret_cast<char*>(-1) && XShmAttach(c.dpy, &c.seg) &&
                        trap.sync_error() == 0;
  shmctl(c.seg.shmid, IPC_RMID, nullptr);  // freed once both sides let go
  if (attached) {
    c.shm_image = img;
    return true;
  }
  if (c.seg.shmaddr != reinterpret_cast<char*>(-1)) shmdt(c.seg.shmaddr);
  img->data = nullptr;
  XDestroyImage(img);
  c.seg = {};
  c.shm = false;  // refused (a remote display): plain XGetImage from now on
  return false;
}

Result<RgbaFrame> X11WindowCapture::grab(Connection& c, ErrorTrap& trap, Drawable d, Visual* visual, int depth,
                                          int x, int y, unsigned w, unsigned h) {
  if (w == 0 || h == 0) return err("X11: 大きさ 0 のウィンドウは撮れません");
  if (ensure_shm_image(c, visual, depth, w, h)) {
    RgbaFrame f;
    f.width = w;
    f.height = h;
    f.pixels.reserve(std::size_t{w} * h * 4);
    Result<bool> done =
        shm_read_bands(c, d, x, y, w, {{0, h}}, [&](const XImage& band, unsigned) { append_rgba_rows(band, visual, f); });
    if (!done.ok()) return err(done.error());
    if (*done) return f;
  }
  (void)trap.take_error();
  XImage* img = XGetImage(c.dpy, d, x, y, w, h, AllPlanes, ZPixmap);
  const int e = trap.take_error();
  if (!img) return err(x11_error_text("XGetImage", e ? e : BadDrawable));
  RgbaFrame f = ximage_to_rgba(*img, visual);
  XDestroyImage(img);
  return f;
}

std::vector<RowSpan> clip_rows(const std::vector<RowSpan>& rows, unsigned h, std::size_t& total) {
  std::vector<RowSpan> out;
  total = 0;
  for (const RowSpan& r : rows) {
    const unsigned y1 = std::min<unsigned>(r.y1, h);
    if (r.y0 >= y1) continue;
    out.push_back({r.y0, y1});
    total += y1 - r.y0;
  }
  return out;
}

Result<bool> X11WindowCapture::shm_read_bands(Connection& c, Drawable d, int x, int y, unsigned w,
                                               const std::vector<RowSpan>& rows,
                                               const std::function<void(const XImage&, unsigned)>& take) {
  // The server's copy of the next batch never meets the conversion of this one (they land at
  // different rows of the segment). The next batch is asked for only once this one's replies
  // are in: the server flushes replies when it runs out of requests, so asking ahead further
  // would hold back the replies this thread waits for.
  ShmRead read(c, x, y, w, rows);
  std::size_t begin = 0, end = read.batch_end(0);
  read.ask(d, begin, end);
  while (begin < read.size()) {
    Result<bool> got = read.wait(begin, end);
    if (!got.ok() || !*got) return got;
    const std::size_t next_end = read.batch_end(end);
    if (end < read.size()) {
      read.ask(d, end, next_end);
      xcb_flush(XGetXCBConnection(c.dpy));
    }
    read.take(begin, end, take);
    begin = end;
    end = next_end;
  }
  return true;
}

Result<void> X11WindowCapture::grab_rows(Connection& c, ErrorTrap& trap, Drawable d, Visual* visual, int depth,
                                         unsigned w, unsigned h, const std::vector<RowSpan>& rows,
                                         RgbaFrame& into, bool& read) {
  read = false;
  if (w == 0 || h == 0) return err("X11: 大きさ 0 のウィンドウは撮れません");
  const bool shm = ensure_shm_image(c, visual, depth, w, h);
  std::size_t total = 0;
  const std::vector<RowSpan> clipped = clip_rows(rows, h, total);
  if (clipped.empty()) return {};
  read = true;
  const bool stream = total * w * 4 >= stream_threshold();
  if (shm) {
    Result<bool> done = shm_read_bands(c, d, 0, 0, w, clipped, [&](const XImage& band, unsigned first) {
      ximage_rows_to_rgba(band, visual, into, first, stream);
    });
    if (!done.ok()) return err(done.error());
    if (*done) return {};
  }
  for (const RowSpan& r : clipped) {
    (void)trap.take_error();
    XImage* img = XGetImage(c.dpy, d, 0, static_cast<int>(r.y0), w, r.y1 - r.y0, AllPlanes, ZPixmap);
    const int e = trap.take_error();
    if (!img) return err(x11_error_text("XGetImage", e ? e : BadDrawable));
    ximage_rows_to_rgba(*img, visual, into, r.y0, stream);
    XDestroyImage(img);
  }
  return {};
}

}  // namespace toravel::linux_x11
