#pragma once
// Our own Xlib error handler: Xlib's default one ends the process, so a window that vanished
// between two calls would kill us. Errors are recorded for the innermost open trap of the
// calling thread and otherwise ignored.
// Xlib's header defines macros (Status, Bool) that clash with ours; only .cpp files include it.
typedef struct _XDisplay Display;  // NOLINT(bugprone-reserved-identifier): Xlib's own name for it

namespace toravel::linux_x11 {

// XInitThreads, before any other Xlib call of the process.
void init_threads();

// Installs the handler (idempotent). Call after the display connection of GDK is open.
void install_error_handler();

// RAII trap around X calls: XSync, then sync_error() tells the first error since construction.
class ErrorTrap {
 public:
  // Which round trips the trap makes itself. Both separates its errors from everyone
  // else's. AtExit and Never are for a connection where nothing is left pending between traps
  // (every trap either ends with a sync or with a reply read): AtExit when requests without a
  // reply come last, Never when the last request's reply was read (take_error then is complete).
  enum class Syncs { Both, AtExit, Never };
  explicit ErrorTrap(Display* dpy, Syncs syncs = Syncs::Both);
  ~ErrorTrap();
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;
  // Flushes the requests made so far and returns the first error code (0 = Success).
  int sync_error();
  // The first error since construction or the last call, without a round trip, and starts
  // afresh. Complete when called right after a request whose reply has been read: errors of
  // all earlier requests reach the handler before that reply.
  int take_error() {
    const int c = code_;
    code_ = 0;
    return c;
  }
  void record(int code) {
    if (code_ == 0) code_ = code;
  }

 private:
  Display* dpy_;
  Syncs syncs_;
  ErrorTrap* outer_;
  int code_ = 0;
};

}  // namespace toravel::linux_x11
