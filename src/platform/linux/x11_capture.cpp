// The pixel half of the X11 capture facility: window pixels through XComposite (so covered
// windows still show their own content) read with XShm, plain XGetImage when shared memory is
// refused (a remote display), and the root window as the one monitor.
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <map>
#include <memory>

#include <fmt/format.h>

#include "common/cpu_features.h"
#include "platform/linux/x11_capture_impl.h"

#include <X11/Xlib-xcb.h>
#include <X11/extensions/Xcomposite.h>
#include <xcb/shm.h>
#include <xcb/xcbext.h>

namespace toravel::linux_x11 {

namespace {

// One connection per thread and display name; closed when the thread ends.
thread_local std::map<std::string, std::unique_ptr<Connection>> t_connections;
thread_local std::set<std::string> t_failed;

unsigned shift_of(unsigned long mask) {
  unsigned s = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++s;
  }
  return s;
}

std::uint8_t channel(unsigned long pixel, unsigned long mask) {
  if (!mask) return 0;
  const unsigned s = shift_of(mask);
  const unsigned long m = mask >> s;
  const unsigned long v = (pixel & mask) >> s;
  return static_cast<std::uint8_t>(m == 255 ? v : v * 255 / m);
}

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

void Connection::drop_shm_image() {
  if (!shm_image) return;
  XShmDetach(dpy, &seg);
  XDestroyImage(shm_image);
  shmdt(seg.shmaddr);
  shm_image = nullptr;
  seg = {};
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

namespace {

// The usual layout (32 bits a pixel, B G R X in memory) is a byte shuffle.
bool bgrx_layout(const XImage& img, unsigned long rm, unsigned long gm, unsigned long bm) {
  return img.bits_per_pixel == 32 && img.byte_order == LSBFirst && rm == 0xff0000 && gm == 0xff00 && bm == 0xff;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Eight pixels a step with a byte shuffle. A row of a whole frame is written past the caches
// (the frame is larger than they are, and reading the destination first would only cost);
// returns how many pixels it did.
__attribute__((target("avx2"))) int shuffle_row_avx2(const std::uint8_t* src, std::uint8_t* dst, int width,
                                                     bool stream) {
  const __m256i order = _mm256_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15,
                                         2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
  const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  int x = 0;
  if (stream) {
    // Streaming stores want 32-byte aligned addresses: the pixels before one go singly.
    while (x < width && (reinterpret_cast<std::uintptr_t>(dst + x * 4) & 31) != 0) {
      std::uint32_t p;
      std::memcpy(&p, src + x * 4, 4);
      const std::uint32_t q = 0xFF000000u | ((p & 0xFFu) << 16) | (p & 0xFF00u) | ((p >> 16) & 0xFFu);
      std::memcpy(dst + x * 4, &q, 4);
      ++x;
    }
    for (; x + 8 <= width; x += 8) {
      const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x * 4));
      _mm256_stream_si256(reinterpret_cast<__m256i*>(dst + x * 4), _mm256_or_si256(_mm256_shuffle_epi8(p, order), alpha));
    }
    _mm_sfence();  // the streamed pixels are seen before anything written after them
    return x;
  }
  for (; x + 8 <= width; x += 8) {
    const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x * 4));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x * 4), _mm256_or_si256(_mm256_shuffle_epi8(p, order), alpha));
  }
  return x;
}
#endif

// One row of B G R X pixels to R G B A: 0xXXRRGGBB read little-endian becomes 0xFFBBGGRR. `src`
// and `dst` may be the same row. `stream`: the row belongs to a frame too large for the caches.
void shuffle_row(const std::uint8_t* src, std::uint8_t* dst, int width, bool stream = false) {
  int x = 0;
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  if (cpu::has_avx2()) x = shuffle_row_avx2(src, dst, width, stream && src != dst);
#endif
#if defined(__SSE2__)
  // Four pixels at a time: the same shifts and masks on 32-bit lanes.
  const __m128i lo = _mm_set1_epi32(0xFF), mid = _mm_set1_epi32(0xFF00), alpha = _mm_set1_epi32(int(0xFF000000u));
  for (; x + 4 <= width; x += 4) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x * 4));
    const __m128i q = _mm_or_si128(
        _mm_or_si128(_mm_slli_epi32(_mm_and_si128(p, lo), 16), _mm_and_si128(p, mid)),
        _mm_or_si128(_mm_and_si128(_mm_srli_epi32(p, 16), lo), alpha));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x * 4), q);
  }
#endif
  for (; x < width; ++x) {
    std::uint32_t p;
    std::memcpy(&p, src + x * 4, 4);
    const std::uint32_t q = 0xFF000000u | ((p & 0xFFu) << 16) | (p & 0xFF00u) | ((p >> 16) & 0xFFu);
    std::memcpy(dst + x * 4, &q, 4);
  }
}

}  // namespace

std::size_t stream_threshold() {
  // Where glibc's memcpy starts to write past the caches: a quarter of the last-level cache.
  // Below it the converted frame stays cached for the readers that come next.
  static const std::size_t bytes = [] {
    const long llc = sysconf(_SC_LEVEL3_CACHE_SIZE);
    return llc > 0 ? std::size_t(llc) / 4 : std::size_t{4} << 20;
  }();
  return bytes;
}

void ximage_rows_to_rgba(const XImage& img, const Visual* visual, RgbaFrame& into, std::uint32_t dst_y, bool stream) {
  const unsigned long rm = visual ? visual->red_mask : img.red_mask;
  const unsigned long gm = visual ? visual->green_mask : img.green_mask;
  const unsigned long bm = visual ? visual->blue_mask : img.blue_mask;
  const int width = std::min<int>(img.width, static_cast<int>(into.width));
  const int rows = std::min<int>(img.height, static_cast<int>(into.height) - static_cast<int>(dst_y));
  const std::size_t row_bytes = std::size_t{into.width} * 4;
  for (int y = 0; y < rows; ++y) {
    std::uint8_t* dst = into.pixels.data() + (std::size_t{dst_y} + y) * row_bytes;
    if (bgrx_layout(img, rm, gm, bm)) {
      shuffle_row(reinterpret_cast<const std::uint8_t*>(img.data) + std::size_t(y) * img.bytes_per_line, dst, width,
                  stream);
      continue;
    }
    for (int x = 0; x < width; ++x, dst += 4) {
      const unsigned long p = XGetPixel(const_cast<XImage*>(&img), x, y);
      dst[0] = channel(p, rm);
      dst[1] = channel(p, gm);
      dst[2] = channel(p, bm);
      dst[3] = 255;
    }
  }
}

void ximage_rows_to_rgba(const XImage& img, const Visual* visual, RgbaFrame& into, std::uint32_t dst_y) {
  const int rows = std::min<int>(img.height, static_cast<int>(into.height) - static_cast<int>(dst_y));
  ximage_rows_to_rgba(img, visual, into, dst_y,
                      rows > 0 && std::size_t(rows) * into.width * 4 >= stream_threshold());
}

void append_rgba_rows(const XImage& img, const Visual* visual, RgbaFrame& f) {
  const unsigned long rm = visual ? visual->red_mask : img.red_mask;
  const unsigned long gm = visual ? visual->green_mask : img.green_mask;
  const unsigned long bm = visual ? visual->blue_mask : img.blue_mask;
  const std::size_t row_bytes = std::size_t{f.width} * 4;
  const auto top = static_cast<std::uint32_t>(f.pixels.size() / row_bytes);
  if (bgrx_layout(img, rm, gm, bm)) {
    // Each row is appended (no zero-fill of the whole frame first) and shuffled in place while
    // it is still in cache.
    for (int y = 0; y < img.height; ++y) {
      const auto* row = reinterpret_cast<const std::uint8_t*>(img.data) + std::size_t(y) * img.bytes_per_line;
      f.pixels.insert(f.pixels.end(), row, row + row_bytes);
      std::uint8_t* dst = f.pixels.data() + (std::size_t{top} + y) * row_bytes;
      shuffle_row(dst, dst, static_cast<int>(f.width));
    }
    return;
  }
  f.pixels.resize(f.pixels.size() + row_bytes * static_cast<std::size_t>(img.height));
  ximage_rows_to_rgba(img, visual, f, top);
}

RgbaFrame ximage_to_rgba(const XImage& img, const Visual* visual) {
  RgbaFrame f;
  f.width = static_cast<std::uint32_t>(img.width);
  f.height = static_cast<std::uint32_t>(img.height);
  f.pixels.reserve(std::size_t{f.width} * f.height * 4);
  append_rgba_rows(img, visual, f);
  return f;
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

// Bytes of one band of a shared-memory read. Every band costs a wait on the server, so a band
// is large: a whole frame goes in two or more, the small pieces of a partial capture in one.
constexpr std::size_t kShmBandBytes = std::size_t{4} << 20;

namespace {

// A shared-memory read of some rows: every span cut into pieces of at most a band, and
// consecutive pieces asked for together up to a band's bytes (one batch, one wait on the
// server). Each piece lands at its own rows of the segment.
class ShmRead {
 public:
  ShmRead(Connection& c, int x, int y, unsigned w, const std::vector<RowSpan>& rows)
      : c_(c), x_(x), y_(y), w_(w), xc_(XGetXCBConnection(c.dpy)),
        bpl_(static_cast<std::size_t>(c.shm_image->bytes_per_line)) {
    const unsigned band_rows = static_cast<unsigned>(std::max<std::size_t>(1, kShmBandBytes / bpl_));
    for (const RowSpan& r : rows)
      for (unsigned first = r.y0; first < r.y1; first += std::min(band_rows, r.y1 - first))
        pieces_.push_back({first, first + std::min(band_rows, r.y1 - first)});
    seqs_.resize(pieces_.size());
  }
  std::size_t size() const { return pieces_.size(); }
  // The end of the batch that starts with piece i.
  std::size_t batch_end(std::size_t i) const {
    std::size_t bytes = 0;
    for (; i < pieces_.size(); ++i) {
      const std::size_t b = std::size_t{pieces_[i].y1 - pieces_[i].y0} * bpl_;
      if (bytes > 0 && bytes + b > kShmBandBytes) break;
      bytes += b;
    }
    return i;
  }
  // Sends the reads of pieces [from, to) from `d`, unflushed.
  void ask(Drawable d, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i)
      seqs_[i] = xcb_shm_get_image(xc_, static_cast<xcb_drawable_t>(d), static_cast<std::int16_t>(x_),
                                   static_cast<std::int16_t>(y_ + static_cast<int>(pieces_[i].y0)),
                                   static_cast<std::uint16_t>(w_),
                                   static_cast<std::uint16_t>(pieces_[i].y1 - pieces_[i].y0), ~0u,
                                   XCB_IMAGE_FORMAT_Z_PIXMAP, static_cast<xcb_shm_seg_t>(c_.seg.shmseg),
                                   static_cast<std::uint32_t>(pieces_[i].y0 * bpl_))
                     .sequence;
  }
  // The replies of pieces [from, to): true when all came, false when the server refused a read
  // (BadMatch). On a failure the batch's other replies are dropped.
  Result<bool> wait(std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      xcb_generic_error_t* e = nullptr;
      xcb_shm_get_image_reply_t* reply = xcb_shm_get_image_reply(xc_, xcb_shm_get_image_cookie_t{seqs_[i]}, &e);
      if (!reply) {
        drop(i + 1, to);
        const int code = e ? e->error_code : BadImplementation;
        std::free(e);
        if (code == BadMatch) return false;
        return err(x11_error_text("XShmGetImage", code));
      }
      std::free(reply);
    }
    return true;
  }
  void drop(std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) xcb_discard_reply(xc_, seqs_[i]);
  }
  // Pieces [from, to) as images over their places in the segment, in row order, with their
  // first rows (counted from y).
  void take(std::size_t from, std::size_t to, const std::function<void(const XImage&, unsigned)>& fn) const {
    for (std::size_t i = from; i < to; ++i) {
      XImage band = *c_.shm_image;
      band.data = c_.seg.shmaddr + pieces_[i].y0 * bpl_;
      band.width = static_cast<int>(w_);
      band.height = static_cast<int>(pieces_[i].y1 - pieces_[i].y0);
      fn(band, pieces_[i].y0);
    }
  }

 private:
  Connection& c_;
  int x_, y_;
  unsigned w_;
  xcb_connection_t* xc_;
  std::size_t bpl_;
  std::vector<RowSpan> pieces_;
  std::vector<unsigned> seqs_;
};

// The spans clipped to [0, h), empty ones left out; `total` their rows.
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

}  // namespace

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

Result<std::vector<MonitorHandle>> X11WindowCapture::list_monitors() {
  if (!connection()) return err(no_display_text());
  return std::vector<MonitorHandle>{0};
}

Result<ScreenRect> X11WindowCapture::monitor_bounds(MonitorHandle m) {
  Connection* c = connection();
  if (!c) return err(no_display_text());
  if (m != 0) return err("X11: モニタがありません");
  const int screen = DefaultScreen(c->dpy);
  return ScreenRect{0, 0, DisplayWidth(c->dpy, screen), DisplayHeight(c->dpy, screen)};
}

Result<RgbaFrame> X11WindowCapture::capture_monitor(MonitorHandle m) {
  Connection* c = connection();
  if (!c) return err(no_display_text());
  if (m != 0) return err("X11: モニタがありません");
  const int screen = DefaultScreen(c->dpy);
  ErrorTrap trap(c->dpy);
  return grab(*c, trap, c->root, DefaultVisual(c->dpy, screen), DefaultDepth(c->dpy, screen), 0, 0,
              static_cast<unsigned>(DisplayWidth(c->dpy, screen)),
              static_cast<unsigned>(DisplayHeight(c->dpy, screen)));
}

}  // namespace toravel::linux_x11
