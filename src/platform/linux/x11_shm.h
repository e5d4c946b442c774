#pragma once
// The shared-memory transport of the X11 capture facility, shared by its reads of a drawable
// (x11_shm.cpp) and the window capture that sends its reads together with other requests
// (x11_window_capture.cpp). Only .cpp files of this backend include it.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

#include "platform/linux/x11_capture_impl.h"

#include <X11/Xlib-xcb.h>
#include <xcb/shm.h>

namespace toravel::linux_x11 {

// Bytes of one band of a shared-memory read. Every band costs a wait on the server, so a band
// is large: a whole frame goes in two or more, the small pieces of a partial capture in one.
inline constexpr std::size_t kShmBandBytes = std::size_t{4} << 20;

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
std::vector<RowSpan> clip_rows(const std::vector<RowSpan>& rows, unsigned h, std::size_t& total);

}  // namespace toravel::linux_x11
