#pragma once
// Top-level window enumeration and capture on X11: the window list from EWMH
// (_NET_CLIENT_LIST_STACKING / _NET_CLIENT_LIST, else the root's children), titles from
// _NET_WM_NAME, the process from _NET_WM_PID, the minimised state from WM_STATE and
// _NET_WM_STATE_HIDDEN; window pixels through XComposite with XShm, falling back to XGetImage;
// the root window as the one monitor. Each calling thread gets its own display connection.
#include <memory>

#include "platform/window_capture.h"

namespace toravel::linux_x11 {

enum class CaptureMethod {
  Shm,       // XShmGetImage into a shared segment, XGetImage when that is refused
  GetImage,  // plain XGetImage (a copy through the socket)
};

// Connections go to $DISPLAY (or `display_name` when given).
std::unique_ptr<WindowCapture> make_x11_window_capture(CaptureMethod method = CaptureMethod::Shm,
                                                       const char* display_name = nullptr);

}  // namespace toravel::linux_x11
