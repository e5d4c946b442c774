#include "platform/linux/x11_errors.h"

#include <X11/Xlib.h>

#include <atomic>

namespace toravel::linux_x11 {

namespace {
thread_local ErrorTrap* g_innermost = nullptr;
std::atomic<bool> g_installed{false};

int handle_error(Display*, XErrorEvent* ev) {
  if (g_innermost) g_innermost->record(ev->error_code);
  return 0;  // never end the process over a failed request
}
}  // namespace

void init_threads() { XInitThreads(); }

void install_error_handler() {
  if (!g_installed.exchange(true)) XSetErrorHandler(handle_error);
}

ErrorTrap::ErrorTrap(Display* dpy, Syncs syncs) : dpy_(dpy), syncs_(syncs), outer_(g_innermost) {
  // Errors of earlier requests belong to nobody here.
  if (dpy_ && syncs_ == Syncs::Both) XSync(dpy_, False);
  code_ = 0;
  g_innermost = this;
}

ErrorTrap::~ErrorTrap() {
  if (dpy_ && syncs_ != Syncs::Never) XSync(dpy_, False);
  g_innermost = outer_;
}

int ErrorTrap::sync_error() {
  if (dpy_) XSync(dpy_, False);
  return code_;
}

}  // namespace toravel::linux_x11
