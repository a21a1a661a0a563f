/*
 * Holds images as straight (not premultiplied) ARGB words and draws them, along with rectangles
 * and text, onto cairo surfaces reached through Cairo(). DecodeImage turns PNG bytes into an Image
 * by painting cairo's result onto a premultiplied ARGB32 surface and unpremultiplying each pixel;
 * DrawImage does the reverse on every draw. A Surface pairs a referenced target with its cairo
 * context: MakeSurface builds it and ReleaseSurface takes it apart. Each PushClip must be matched
 * by a PopClip, because together they form one cairo save and restore.
 */
#include "platform/imaging.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/posix/surface_impl.h"

namespace orvex::platform {

// Pixels are kept straight, as the callers read and write them; cairo works premultiplied, so
// the conversion happens only at the edges (decoding and drawing).
struct Image {
  int width = 0;
  int height = 0;
  // Row-major, width times height words, with pixel (x, y) at y * width + x.
  std::vector<std::uint32_t> argb;
};

namespace {

// Read position over the encoded bytes; at never exceeds bytes.size(), because it only grows after
// a complete copy.
struct ReadCursor {
  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;
};

cairo_status_t ReadFromSpan(void* closure, unsigned char* data, unsigned int length) {
  auto* cursor = static_cast<ReadCursor*>(closure);
  // A request longer than the bytes that remain fails the decode rather than returning a short
  // read.
  if (cursor->bytes.size() - cursor->at < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, cursor->bytes.data() + cursor->at, length);
  cursor->at += length;
  return CAIRO_STATUS_SUCCESS;
}

// Divides each colour channel by alpha with rounding, capped at 255; fully transparent pixels
// become 0. Example: alpha 128 and channel 64 give (64*255+64)/128 = 128.
std::uint32_t Unpremultiply(std::uint32_t p) {
  const std::uint32_t a = p >> 24;
  if (a == 0) return 0;
  if (a == 255) return p;
  auto channel = [a](std::uint32_t c) {
    return std::min<std::uint32_t>(255, (c * 255 + a / 2) / a);
  };
  return a << 24 | channel(p >> 16 & 0xFF) << 16 | channel(p >> 8 & 0xFF) << 8 | channel(p & 0xFF);
}

// Scales each channel by alpha/255 with rounding; alpha 0 makes every channel 0. Example: alpha
// 128 and channel 128 give (128*128+127)/255 = 64.
std::uint32_t Premultiply(std::uint32_t p) {
  const std::uint32_t a = p >> 24;
  if (a == 255) return p;
  auto channel = [a](std::uint32_t c) { return (c * a + 127) / 255; };
  return a << 24 | channel(p >> 16 & 0xFF) << 16 | channel(p >> 8 & 0xFF) << 8 | channel(p & 0xFF);
}

}  // namespace

void DestroyImage(Image* image) {
  delete image;
}

ImagePtr DecodeImage(std::span<const std::uint8_t> encoded) {
  if (encoded.empty()) return nullptr;
  // Without libcairo no picture is read: the caller draws none, as for bytes it cannot decode.
  std::string unavailable;
  if (!LoadLibCairo(unavailable)) return nullptr;
  ReadCursor cursor{encoded};
  cairo_surface_t* decoded =
      Cairo().cairo_image_surface_create_from_png_stream(ReadFromSpan, &cursor);
  if (Cairo().cairo_surface_status(decoded) != CAIRO_STATUS_SUCCESS) {
    Cairo().cairo_surface_destroy(decoded);
    return nullptr;
  }
  const int width = Cairo().cairo_image_surface_get_width(decoded);
  const int height = Cairo().cairo_image_surface_get_height(decoded);
  // Whatever format the decoder chose, read it back as premultiplied ARGB32.
  cairo_surface_t* argb = Cairo().cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = Cairo().cairo_create(argb);
  // SOURCE copies the pixels instead of blending them over the new surface's transparent start.
  Cairo().cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  Cairo().cairo_set_source_surface(cr, decoded, 0, 0);
  Cairo().cairo_paint(cr);
  Cairo().cairo_destroy(cr);
  Cairo().cairo_surface_destroy(decoded);
  // Flushing before reading the data pointer makes pending cairo drawing land in memory.
  Cairo().cairo_surface_flush(argb);
  ImagePtr image;
  // When the copy surface failed, the image stays null and null is returned.
  if (Cairo().cairo_surface_status(argb) == CAIRO_STATUS_SUCCESS) {
    image.reset(new Image{width, height, std::vector<std::uint32_t>(std::size_t(width) * height)});
    const unsigned char* data = Cairo().cairo_image_surface_get_data(argb);
    // Rows may be padded, so each row starts at y * stride, not at y * width * 4.
    const int stride = Cairo().cairo_image_surface_get_stride(argb);
    for (int y = 0; y < height; ++y) {
      const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * stride);
      for (int x = 0; x < width; ++x)
        image->argb[std::size_t(y) * width + x] = Unpremultiply(row[x]);
    }
  }
  Cairo().cairo_surface_destroy(argb);
  return image;
}

ImagePtr CreateImage(int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  return ImagePtr(
      new Image{width, height, std::vector<std::uint32_t>(std::size_t(width) * height)});
}

int ImageWidth(const Image& image) {
  return image.width;
}
int ImageHeight(const Image& image) {
  return image.height;
}

std::uint32_t GetImagePixel(const Image& image, int x, int y) {
  if (x < 0 || y < 0 || x >= image.width || y >= image.height) return 0;
  return image.argb[std::size_t(y) * image.width + x];
}

void SetImagePixel(Image& image, int x, int y, std::uint32_t argb) {
  if (x < 0 || y < 0 || x >= image.width || y >= image.height) return;
  image.argb[std::size_t(y) * image.width + x] = argb;
}

// Swaps row top with row bottom while moving inward; the middle row of an odd height stays put,
// and heights 0 or 1 never enter the loop.
void FlipImageVertically(Image& image) {
  for (int top = 0, bottom = image.height - 1; top < bottom; ++top, --bottom) {
    std::swap_ranges(image.argb.begin() + std::ptrdiff_t(top) * image.width,
                     image.argb.begin() + std::ptrdiff_t(top + 1) * image.width,
                     image.argb.begin() + std::ptrdiff_t(bottom) * image.width);
  }
}

Surface MakeSurface(cairo_surface_t* target) {
  Surface surface;
  // The surface takes its own reference, so a caller may drop its reference right afterwards, as
  // CreateOffscreenSurface does.
  surface.target = Cairo().cairo_surface_reference(target);
  surface.cr = Cairo().cairo_create(target);
  return surface;
}

// The context is destroyed first, then the target is flushed and released; resetting to {} makes a
// second call do nothing.
void ReleaseSurface(Surface& surface) {
  if (surface.cr) Cairo().cairo_destroy(surface.cr);
  if (surface.target) {
    Cairo().cairo_surface_flush(surface.target);
    Cairo().cairo_surface_destroy(surface.target);
  }
  surface = {};
}

// The origin moves to (x, y), so drawing until PopClip is relative to it; a negative size clips
// everything away.
void PushClip(Surface& surface, int x, int y, int width, int height) {
  Cairo().cairo_save(surface.cr);
  Cairo().cairo_translate(surface.cr, x, y);
  Cairo().cairo_rectangle(surface.cr, 0, 0, std::max(0, width), std::max(0, height));
  Cairo().cairo_clip(surface.cr);
}

void PopClip(Surface& surface) {
  Cairo().cairo_restore(surface.cr);
}

void FillRectangle(Surface& surface, const RegionRect& rect, std::uint32_t rgb) {
  cairo_t* cr = surface.cr;
  Cairo().cairo_save(cr);
  // rgb is read as 0xRRGGBB; any bits above the low 24 are ignored.
  Cairo().cairo_set_source_rgb(cr, (rgb >> 16 & 0xFF) / 255.0, (rgb >> 8 & 0xFF) / 255.0,
                               (rgb & 0xFF) / 255.0);
  Cairo().cairo_rectangle(cr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
  Cairo().cairo_fill(cr);
  Cairo().cairo_restore(cr);
}

void DrawImage(Surface& surface, const Image& image, int x, int y, int width, int height) {
  if (image.width <= 0 || image.height <= 0 || width <= 0 || height <= 0) return;
  cairo_surface_t* source =
      Cairo().cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height);
  if (Cairo().cairo_surface_status(source) != CAIRO_STATUS_SUCCESS) {
    Cairo().cairo_surface_destroy(source);
    return;
  }
  // Cairo requires a flush before writing through the data pointer and mark_dirty afterwards.
  Cairo().cairo_surface_flush(source);
  unsigned char* data = Cairo().cairo_image_surface_get_data(source);
  const int stride = Cairo().cairo_image_surface_get_stride(source);
  for (int row = 0; row < image.height; ++row) {
    auto* line = reinterpret_cast<std::uint32_t*>(data + std::size_t(row) * stride);
    for (int col = 0; col < image.width; ++col) {
      line[col] = Premultiply(image.argb[std::size_t(row) * image.width + col]);
    }
  }
  Cairo().cairo_surface_mark_dirty(source);
  cairo_t* cr = surface.cr;
  Cairo().cairo_save(cr);
  Cairo().cairo_translate(cr, x, y);
  // Scales the image's own size to width by height; for example, a 100-pixel-wide image drawn 50
  // wide uses a factor of 0.5.
  Cairo().cairo_scale(cr, double(width) / image.width, double(height) / image.height);
  Cairo().cairo_set_source_surface(cr, source, 0, 0);
  Cairo().cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  Cairo().cairo_paint(cr);
  Cairo().cairo_restore(cr);
  Cairo().cairo_surface_destroy(source);
}

void DrawTextCentred(Surface& surface, const RegionRect& rect, const std::string& text,
                     const FontSpec& font, std::uint32_t rgb) {
  cairo_t* cr = surface.cr;
  Cairo().cairo_save(cr);
  Cairo().cairo_rectangle(cr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
  Cairo().cairo_clip(cr);
  // Fontconfig picks the closest face it has when the named one is missing.
  Cairo().cairo_select_font_face(cr, font.face.c_str(), CAIRO_FONT_SLANT_NORMAL,
                                 font.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  Cairo().cairo_set_font_size(cr, font.height);
  cairo_font_extents_t fontExtents;
  Cairo().cairo_font_extents(cr, &fontExtents);
  cairo_text_extents_t textExtents;
  Cairo().cairo_text_extents(cr, text.c_str(), &textExtents);
  // Centres only horizontally: with a rect from 0 to 200 and an advance of 80.4, int(80.9) is 80
  // and left is 60. Vertically the baseline sits one ascent below the top, so the text hangs from
  // the top edge.
  const int left = rect.left + (rect.right - rect.left - int(textExtents.x_advance + 0.5)) / 2;
  Cairo().cairo_set_source_rgb(cr, (rgb >> 16 & 0xFF) / 255.0, (rgb >> 8 & 0xFF) / 255.0,
                               (rgb & 0xFF) / 255.0);
  Cairo().cairo_move_to(cr, left, rect.top + fontExtents.ascent);
  Cairo().cairo_show_text(cr, text.c_str());
  Cairo().cairo_restore(cr);
}

void DestroySurface(Surface* surface) {
  if (!surface) return;
  ReleaseSurface(*surface);
  delete surface;
}

SurfacePtr CreateOffscreenSurface(int width, int height) {
  std::string unavailable;
  if (!LoadLibCairo(unavailable)) return nullptr;
  // RGB24 has no alpha, and the new surface is painted white before it is returned.
  cairo_surface_t* target = Cairo().cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  if (Cairo().cairo_surface_status(target) != CAIRO_STATUS_SUCCESS) {
    Cairo().cairo_surface_destroy(target);
    return nullptr;
  }
  SurfacePtr surface(new Surface(MakeSurface(target)));
  Cairo().cairo_surface_destroy(target);
  Cairo().cairo_set_source_rgb(surface->cr, 1, 1, 1);
  Cairo().cairo_paint(surface->cr);
  return surface;
}

std::uint32_t ReadSurfacePixel(Surface& surface, int x, int y) {
  Cairo().cairo_surface_flush(surface.target);
  // Only image surfaces expose memory to read; other surfaces give 0, as do coordinates outside
  // the surface.
  if (Cairo().cairo_surface_get_type(surface.target) != CAIRO_SURFACE_TYPE_IMAGE) return 0;
  const int width = Cairo().cairo_image_surface_get_width(surface.target);
  const int height = Cairo().cairo_image_surface_get_height(surface.target);
  if (x < 0 || y < 0 || x >= width || y >= height) return 0;
  const unsigned char* data = Cairo().cairo_image_surface_get_data(surface.target);
  const int stride = Cairo().cairo_image_surface_get_stride(surface.target);
  // The mask drops the unused top byte of an RGB24 pixel, leaving 0xRRGGBB.
  return reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * stride)[x] & 0xFFFFFF;
}

}  // namespace orvex::platform
