/* Test helper: reads what a window shows.
 *   window_pixels find <window> <x> <y> <w> <h> <r> <g> <b> <tolerance>
 *     exits 0 when a pixel of the client rectangle is within the tolerance of the colour, else 1;
 *   window_pixels shot <window> <file.png>
 *     saves the whole window as a PNG picture. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>
#include <stdio.h>
#include <stdlib.h>

static int trapped;
static int on_error(Display* d, XErrorEvent* e) {
  (void)d;
  (void)e;
  trapped = 1;
  return 0;
}

static XImage* grab(Display* d, Window w, int x, int y, unsigned width, unsigned height) {
  /* Read through the root window at the client's position, as the screen shows it. */
  Window root = DefaultRootWindow(d), child;
  int rx = 0, ry = 0;
  if (!XTranslateCoordinates(d, w, root, x, y, &rx, &ry, &child) || trapped) return NULL;
  XImage* img = XGetImage(d, root, rx, ry, width, height, AllPlanes, ZPixmap);
  XSync(d, False);
  return trapped ? NULL : img;
}

static void rgb_of(XImage* img, int x, int y, int* r, int* g, int* b) {
  unsigned long p = XGetPixel(img, x, y);
  *r = (int)((p & img->red_mask) >> 16);
  *g = (int)((p & img->green_mask) >> 8);
  *b = (int)(p & img->blue_mask);
}

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  Display* d = XOpenDisplay(NULL);
  if (!d) return 2;
  XSetErrorHandler(on_error);
  Window w = (Window)strtoul(argv[2], NULL, 0);
  if (argv[1][0] == 'f' && argc == 11) {
    int x = atoi(argv[3]), y = atoi(argv[4]), width = atoi(argv[5]), height = atoi(argv[6]);
    int want[3] = {atoi(argv[7]), atoi(argv[8]), atoi(argv[9])}, tol = atoi(argv[10]);
    XImage* img = grab(d, w, x, y, (unsigned)width, (unsigned)height);
    if (!img) return 2;
    for (int j = 0; j < height; ++j)
      for (int i = 0; i < width; ++i) {
        int c[3];
        rgb_of(img, i, j, &c[0], &c[1], &c[2]);
        if (abs(c[0] - want[0]) <= tol && abs(c[1] - want[1]) <= tol && abs(c[2] - want[2]) <= tol) return 0;
      }
    return 1;
  }
  if (argv[1][0] == 's' && argc == 4) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a) || trapped) return 2;
    XImage* img = grab(d, w, 0, 0, (unsigned)a.width, (unsigned)a.height);
    if (!img) return 2;
    FILE* f = fopen(argv[3], "wb");
    if (!f) return 2;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) return 2;
    png_init_io(png, f);
    png_set_IHDR(png, info, (png_uint_32)a.width, (png_uint_32)a.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_bytep row = malloc((size_t)a.width * 3);
    for (int y = 0; y < a.height; ++y) {
      for (int x = 0; x < a.width; ++x) {
        int r, g, b;
        rgb_of(img, x, y, &r, &g, &b);
        row[x * 3] = (png_byte)r;
        row[x * 3 + 1] = (png_byte)g;
        row[x * 3 + 2] = (png_byte)b;
      }
      png_write_row(png, row);
    }
    png_write_end(png, NULL);
    fclose(f);
    return 0;
  }
  return 2;
}
