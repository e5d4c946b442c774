// toravel-render-icon IN.svg SIZE OUT.png: renders the program's logo at SIZE x SIZE pixels for
// the hicolor icon theme, through GdkPixbuf's SVG loader.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: %s IN.svg SIZE OUT.png\n", argv[0]);
    return 2;
  }
  int size = atoi(argv[2]);
  if (size < 8 || size > 1024) {
    fprintf(stderr, "bad size %s\n", argv[2]);
    return 2;
  }
  GError* error = NULL;
  GdkPixbuf* pix = gdk_pixbuf_new_from_file_at_scale(argv[1], size, size, FALSE, &error);
  if (!pix) {
    fprintf(stderr, "%s: %s\n", argv[1], error ? error->message : "cannot load");
    return 1;
  }
  if (gdk_pixbuf_get_width(pix) != size || gdk_pixbuf_get_height(pix) != size) {
    fprintf(stderr, "%s: rendered %dx%d, not %dx%d\n", argv[1], gdk_pixbuf_get_width(pix),
            gdk_pixbuf_get_height(pix), size, size);
    return 1;
  }
  if (!gdk_pixbuf_save(pix, argv[3], "png", &error, NULL)) {
    fprintf(stderr, "%s: %s\n", argv[3], error ? error->message : "cannot write");
    return 1;
  }
  g_object_unref(pix);
  return 0;
}
