/* Test helper: another client holding Ctrl+Shift+K, as a different program would. */
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <stdio.h>
#include <unistd.h>

int main(void) {
  Display* d = XOpenDisplay(NULL);
  if (!d) return 1;
  KeyCode k = XKeysymToKeycode(d, XK_k);
  Window root = DefaultRootWindow(d);
  unsigned extra[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
  for (int i = 0; i < 4; ++i)
    XGrabKey(d, k, ControlMask | ShiftMask | extra[i], root, False, GrabModeAsync, GrabModeAsync);
  XSync(d, False);
  printf("grabbed\n");
  fflush(stdout);
  for (;;) pause();
}
