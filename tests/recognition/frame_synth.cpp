/*
 * Paints synthetic screens into RGBA buffers for the recognition tests. Plain and noise frames are
 * the canvas; rectangles, rings and text are then written over them pixel by pixel through one
 * blending routine that clips to the frame. Text is measured in unscaled font units first and then
 * rendered at a size chosen to fill the requested box. Strip names convert strip columns and rows
 * to frame pixels and hand the box to the text routine. The font faces are shared by the whole
 * process, so text drawing holds a lock per face.
 */
#include "recognition/frame_synth.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <string>

namespace toravel::testkit {
namespace {

// One loaded face. The mutex is needed because drawing changes the face's size, transform and
// glyph slot, which all users of the face share.
struct Font {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  std::mutex mu;
  explicit Font(const char* path) {
    // FreeType returns zero on success. The face is opened only once the library has initialised,
    // since the second call needs its handle.
    if (FT_Init_FreeType(&lib) || FT_New_Face(lib, path, 0, &face))
      throw std::runtime_error(std::string("cannot load ") + path);
  }
};

// Each face is loaded on first use and kept. Initialisation of a function static is thread-safe,
// and if the constructor throws, the next call tries again.
Font& font(Typeface t) {
  if (t == Typeface::SerifBold) {
    static Font serif("/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf");
    return serif;
  }
  static Font sans("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
  return sans;
}

// Mixes c into one pixel with weight a. Coordinates outside the frame are ignored, so callers may
// draw across an edge. The alpha byte is left as it is.
void blend(RgbaFrame& f, std::int64_t x, std::int64_t y, Rgb c, double a) {
  if (x < 0 || y < 0 || x >= f.width || y >= f.height || a <= 0) return;
  std::uint8_t* p = f.pixels.data() + (static_cast<std::size_t>(y) * f.width + x) * 4;
  const std::uint8_t cc[3] = {c.r, c.g, c.b};
  for (int i = 0; i < 3; ++i) p[i] = static_cast<std::uint8_t>(std::lround(p[i] * (1 - a) + cc[i] * a));
}

}  // namespace

RgbaFrame solid_frame(std::uint32_t w, std::uint32_t h, Rgb c) {
  RgbaFrame f;
  f.width = w;
  f.height = h;
  f.pixels.resize(std::size_t{w} * h * 4);
  // The product is taken in size_t so that large dimensions do not wrap at 32 bits.
  for (std::size_t i = 0; i < std::size_t{w} * h; ++i) {
    f.pixels[4 * i] = c.r;
    f.pixels[4 * i + 1] = c.g;
    f.pixels[4 * i + 2] = c.b;
    f.pixels[4 * i + 3] = 255;
  }
  return f;
}

RgbaFrame noise_frame(std::uint32_t w, std::uint32_t h, std::uint32_t seed) {
  RgbaFrame f = solid_frame(w, h, {0, 0, 0});
  // Seed 0 starts at 1: a zero xorshift state would stay zero and give a black frame. The same
  // seed gives the same frame on each run.
  std::uint32_t s = seed * 2654435761u + 1;
  for (std::size_t i = 0; i < f.pixels.size(); ++i) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    // Skips each fourth byte so that alpha stays 255, though the generator still advances for it.
    if (i % 4 != 3) f.pixels[i] = static_cast<std::uint8_t>(s >> 24);
  }
  return f;
}

void set_pixel(RgbaFrame& f, std::int64_t x, std::int64_t y, Rgb c) { blend(f, x, y, c, 1.0); }

// The right and bottom edges are exclusive. Clamping first keeps the loops short for rectangles
// that reach far outside the frame.
void fill_rect(RgbaFrame& f, std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, Rgb c) {
  for (std::int64_t y = std::max<std::int64_t>(y0, 0); y < std::min<std::int64_t>(y1, f.height); ++y)
    for (std::int64_t x = std::max<std::int64_t>(x0, 0); x < std::min<std::int64_t>(x1, f.width); ++x)
      set_pixel(f, x, y, c);
}

void fill_ring(RgbaFrame& f, double cx, double cy, double r0, double r1, Rgb c) {
  // The box has a margin of one pixel because the casts truncate; the distance test below decides
  // which pixels are painted.
  for (std::int64_t y = static_cast<std::int64_t>(cy - r1 - 1); y <= cy + r1 + 1; ++y)
    for (std::int64_t x = static_cast<std::int64_t>(cx - r1 - 1); x <= cx + r1 + 1; ++x) {
      const double d = std::hypot(x - cx, y - cy);
      if (d >= r0 && d <= r1) set_pixel(f, x, y, c);
    }
}

void draw_text(RgbaFrame& f, const std::string& text, double left, double width, double cap_top,
               double baseline, Rgb colour, Typeface typeface) {
  Font& ft = font(typeface);
  std::lock_guard<std::mutex> lock(ft.mu);
  FT_Face face = ft.face;
  const double upem = face->units_per_EM;
  // Measure in font units: cap height from "H", ink extent from the outlines' bearings.
  FT_Load_Char(face, 'H', FT_LOAD_NO_SCALE);
  const double cap = face->glyph->metrics.height;
  double pen = 0, ink0 = 1e30, ink1 = -1e30;
  FT_UInt prev = 0;
  std::vector<double> pens;
  for (unsigned char ch : text) {
    FT_UInt gi = FT_Get_Char_Index(face, ch);
    // Kerning moves the pen between two known glyphs, so it must be part of the measured width or
    // the text would miss its right edge.
    if (prev && gi && FT_HAS_KERNING(face)) {
      FT_Vector k;
      FT_Get_Kerning(face, prev, gi, FT_KERNING_UNSCALED, &k);
      pen += k.x;
    }
    FT_Load_Glyph(face, gi, FT_LOAD_NO_SCALE);
    const FT_Glyph_Metrics& m = face->glyph->metrics;
    pens.push_back(pen);
    // A space has no ink: it advances the pen but must not widen the measured extent.
    if (m.width > 0) {
      ink0 = std::min(ink0, pen + m.horiBearingX);
      ink1 = std::max(ink1, pen + m.horiBearingX + m.width);
    }
    pen += m.horiAdvance;
    prev = gi;
  }
  // Nothing visible to draw, and the division by the extent below needs it to be positive.
  if (ink1 <= ink0) return;
  // Height and width are scaled independently. With 2000 units per em, a cap height of 1500 and a
  // 24-pixel box, the vertical size is 32 pixels per em.
  const double ppem_y = (baseline - cap_top) * upem / cap;
  const double ppem_x = width * upem / (ink1 - ink0);
  // Sizes are in 1/64 point, and at 72 dpi a point equals a pixel.
  FT_Set_Char_Size(face, static_cast<FT_F26Dot6>(std::lround(ppem_x * 64)),
                   static_cast<FT_F26Dot6>(std::lround(ppem_y * 64)), 72, 72);
  const double fx = ppem_x / upem;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const double ox = left + (pens[i] - ink0) * fx;
    const double ix = std::floor(ox), iy = std::floor(baseline);
    // The whole-pixel part of the position is added when blending; only the fraction goes to the
    // rasteriser, in 1/64 pixel. FreeType's y axis points up, hence the minus: a baseline of
    // 100.25 gives -16.
    FT_Vector delta;
    delta.x = static_cast<FT_Pos>(std::lround((ox - ix) * 64));
    delta.y = static_cast<FT_Pos>(-std::lround((baseline - iy) * 64));
    FT_Set_Transform(face, nullptr, &delta);
    FT_Load_Char(face, static_cast<unsigned char>(text[i]), FT_LOAD_RENDER | FT_LOAD_NO_HINTING);
    const FT_GlyphSlot g = face->glyph;
    for (unsigned r = 0; r < g->bitmap.rows; ++r)
      for (unsigned q = 0; q < g->bitmap.width; ++q) {
        const double a = g->bitmap.buffer[r * g->bitmap.pitch + q] / 255.0;
        blend(f, static_cast<std::int64_t>(ix) + g->bitmap_left + q,
              static_cast<std::int64_t>(iy) - g->bitmap_top + r, colour, a);
      }
  }
  // The face outlives this call, so the last glyph's shift must not carry over to the next text.
  FT_Set_Transform(face, nullptr, nullptr);
}

// Truncates to whole rows and returns at least one. At 1080 rows, 0.25 to 0.5 gives rows 270 to
// 540. A negative or NaN product fails the test against zero and becomes row 0.
StripRows strip_rows(std::uint32_t frame_h, float y_top, float y_bottom) {
  const float a = static_cast<float>(frame_h) * y_top, b = static_cast<float>(frame_h) * y_bottom;
  std::uint32_t y0 = a > 0 ? static_cast<std::uint32_t>(a) : 0;
  std::uint32_t y1 = b > 0 ? static_cast<std::uint32_t>(b) : 0;
  y1 = std::min(y1, frame_h);
  return {y0, std::max(y1, y0 + 1)};
}

void draw_strip_name(RgbaFrame& f, const StripLayout& L, unsigned side, const std::string& display,
                     double glyph_w, Rgb colour, Typeface typeface) {
  const StripRows rows = strip_rows(f.height, L.y_top, L.y_bottom);
  // Integer division, so an odd width gives up its last column: 1921 becomes 960 for each half.
  const double half = f.width / 2;
  const double sx = std::floor(half) / L.strip_w;
  const double sy = (rows.y1 - rows.y0) / L.strip_h;
  const double x0 = side == 0 ? 0.0 : std::floor(half);
  const double left = side == 0 ? x0 + L.x_start * sx : x0 + (L.r_end - glyph_w) * sx;
  // On a 1920-pixel frame a strip column is 2 pixels, so a 44-column name is drawn 88 pixels wide.
  draw_text(f, display, left, glyph_w * sx, rows.y0 + 8.0 * sy, rows.y0 + 32.0 * sy, colour, typeface);
}

bool write_png(const RgbaFrame& f, const std::string& path) {
  FILE* fp = std::fopen(path.c_str(), "wb");
  if (!fp) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here, so a failure in a later call closes the file and
  // returns false.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(fp);
    return false;
  }
  png_init_io(png, fp);
  // Test captures are written by the hundred: fast deflate, no row filters (the pixels are the same).
  png_set_compression_level(png, 1);
  png_set_filter(png, 0, PNG_FILTER_NONE);
  png_set_IHDR(png, info, f.width, f.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (std::uint32_t y = 0; y < f.height; ++y)
    png_write_row(png, const_cast<png_bytep>(f.pixels.data() + std::size_t{y} * f.width * 4));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(fp);
  return true;
}

}  // namespace toravel::testkit
