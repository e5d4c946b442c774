/*
 * Draws UTF-8 text into RGBA frames with FreeType, so that OCR tests can make their own input
 * images. One routine does both measuring and drawing: given no frame it just advances the pen and
 * returns the width. The image builder relies on this, measuring first, then allocating a
 * background of the right size, then drawing into it. The font is loaded anew for each rendering
 * call and released when that call ends, so no state is shared between calls.
 */
#include "ocr/support/text_render.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <stdexcept>
#include <vector>

namespace toravel::testing {
namespace {

constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// Splits UTF-8 into code points; the lead byte gives the length and its low bits start the value.
// For C3 A9, n is 2, the mask 0x1f leaves 3, and (3 << 6) | 0x29 gives U+00E9.
std::vector<char32_t> decode(const std::string& s) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < s.size();) {
    // The byte must be unsigned: where char is signed, lead bytes would be negative and pass the <
    // 0x80 test.
    const unsigned char c = s[i];
    int n = c < 0x80 ? 1 : c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
    char32_t cp = n == 1 ? c : c & (0xff >> (n + 1));
    for (int k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (s[i + k] & 0x3f);
    out.push_back(cp);
    i += n;
  }
  return out;
}

struct Face {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  explicit Face(std::uint32_t px) {
    if (FT_Init_FreeType(&lib) || FT_New_Face(lib, kFont, 0, &face)) {
      throw std::runtime_error("cannot load the test font");
    }
    FT_Set_Pixel_Sizes(face, 0, px);
  }
  ~Face() {
    // The face goes first, because closing the library also destroys the faces that belong to it.
    if (face) FT_Done_Face(face);
    if (lib) FT_Done_FreeType(lib);
  }
};

std::uint32_t render(RgbaFrame* frame, std::int32_t x, std::int32_t y, const std::string& text,
                     std::uint32_t px, Rgb colour) {
  Face f(px);
  // FreeType metrics are in 1/64 pixel, hence the shift by 6. Adding the ascender turns the
  // caller's top y into a baseline.
  const std::int32_t ascender = static_cast<std::int32_t>(f.face->size->metrics.ascender >> 6);
  std::int32_t pen = x;
  for (char32_t cp : decode(text)) {
    if (FT_Load_Char(f.face, cp, FT_LOAD_RENDER)) continue;
    const FT_GlyphSlot g = f.face->glyph;
    if (frame) {
      for (unsigned r = 0; r < g->bitmap.rows; ++r) {
        for (unsigned c = 0; c < g->bitmap.width; ++c) {
          const int fx = pen + g->bitmap_left + static_cast<int>(c);
          const int fy = y + ascender - g->bitmap_top + static_cast<int>(r);
          // Pixels outside the frame are clipped, so text may start at negative coordinates or run
          // over an edge.
          if (fx < 0 || fy < 0 || fx >= static_cast<int>(frame->width) ||
              fy >= static_cast<int>(frame->height)) {
            continue;
          }
          const unsigned a = g->bitmap.buffer[r * g->bitmap.pitch + c];
          std::uint8_t* p = &frame->pixels[(static_cast<std::size_t>(fy) * frame->width + fx) * 4];
          // Blends by glyph coverage: 240 over 20 at coverage 128 gives (240 * 128 + 20 * 127) /
          // 255 = 130. The frame's alpha is left as it was.
          p[0] = static_cast<std::uint8_t>((colour.r * a + p[0] * (255 - a)) / 255);
          p[1] = static_cast<std::uint8_t>((colour.g * a + p[1] * (255 - a)) / 255);
          p[2] = static_cast<std::uint8_t>((colour.b * a + p[2] * (255 - a)) / 255);
        }
      }
    }
    pen += static_cast<std::int32_t>(g->advance.x >> 6);
  }
  return static_cast<std::uint32_t>(pen - x);
}

}  // namespace

RgbaFrame solid_frame(std::uint32_t width, std::uint32_t height, Rgb colour) {
  RgbaFrame f;
  f.width = width;
  f.height = height;
  f.pixels.resize(static_cast<std::size_t>(width) * height * 4);
  for (std::size_t i = 0; i < f.pixels.size(); i += 4) {
    f.pixels[i] = colour.r;
    f.pixels[i + 1] = colour.g;
    f.pixels[i + 2] = colour.b;
    f.pixels[i + 3] = 255;
  }
  return f;
}

std::uint32_t draw_text(RgbaFrame& frame, std::int32_t x, std::int32_t y, const std::string& text,
                        std::uint32_t px, Rgb colour) {
  return render(&frame, x, y, text, px, colour);
}

RgbaFrame text_image(const std::string& text, std::uint32_t px, Rgb fg, Rgb bg,
                     std::uint32_t margin) {
  const std::uint32_t w = render(nullptr, 0, 0, text, px, fg);
  // The extra third of px leaves room for descenders. With px 28 and margin 12 the height is 28 +
  // 9 + 24 = 61.
  RgbaFrame f = solid_frame(w + 2 * margin, px + px / 3 + 2 * margin, bg);
  draw_text(f, static_cast<std::int32_t>(margin), static_cast<std::int32_t>(margin), text, px, fg);
  return f;
}

}  // namespace toravel::testing
