// X11 and cairo are opened when something is to be shown, not linked: a launcher that only
// checks for an update, starts Java and watches it never maps them (with the libraries they
// pull in, about a third of its memory). The headers still give the types, the constants and
// the signatures (the Xlib macros such as DefaultScreen read the display's structure and call
// nothing); the tables hold the entry points.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/shape.h>
#include <cairo-xlib.h>
#include <cairo.h>

#include <string>

namespace orvex::platform {

// Entry points of libX11 (the connection, windows, properties, events).
#define ORVEX_LIBX11_FUNCTIONS(X) \
  X(XAllocSizeHints)              \
  X(XChangeProperty)              \
  X(XClearWindow)                 \
  X(XCreatePixmap)                \
  X(XCreateSimpleWindow)          \
  X(XCreateWindow)                \
  X(XDestroyWindow)               \
  X(XFlush)                       \
  X(XFree)                        \
  X(XFreePixmap)                  \
  X(XInternAtom)                  \
  X(XLookupKeysym)                \
  X(XMapRaised)                   \
  X(XMoveResizeWindow)            \
  X(XMoveWindow)                  \
  X(XNextEvent)                   \
  X(XOpenDisplay)                 \
  X(XPending)                     \
  X(XSelectInput)                 \
  X(XSetErrorHandler)             \
  X(XSetInputFocus)               \
  X(XSetTransientForHint)         \
  X(XSetWMNormalHints)            \
  X(XSetWMProtocols)              \
  X(XSetWindowBackgroundPixmap)   \
  X(XStoreName)                   \
  X(XSync)

// Entry points of libXext (the shape extension).
#define ORVEX_LIBXEXT_FUNCTIONS(X) \
  X(XShapeCombineMask)             \
  X(XShapeCombineRectangles)       \
  X(XShapeQueryExtension)

// Entry points of libXrandr (the monitors).
#define ORVEX_LIBXRANDR_FUNCTIONS(X) \
  X(XRRFreeMonitors)                 \
  X(XRRGetMonitors)                  \
  X(XRRQueryExtension)               \
  X(XRRQueryVersion)

// Entry points of libcairo (pictures, drawing, text; its Xlib surface included).
#define ORVEX_LIBCAIRO_FUNCTIONS(X)             \
  X(cairo_arc)                                  \
  X(cairo_clip)                                 \
  X(cairo_create)                               \
  X(cairo_destroy)                              \
  X(cairo_fill)                                 \
  X(cairo_fill_preserve)                        \
  X(cairo_font_extents)                         \
  X(cairo_image_surface_create)                 \
  X(cairo_image_surface_create_from_png_stream) \
  X(cairo_image_surface_get_data)               \
  X(cairo_image_surface_get_height)             \
  X(cairo_image_surface_get_stride)             \
  X(cairo_image_surface_get_width)              \
  X(cairo_line_to)                              \
  X(cairo_move_to)                              \
  X(cairo_paint)                                \
  X(cairo_rectangle)                            \
  X(cairo_restore)                              \
  X(cairo_save)                                 \
  X(cairo_scale)                                \
  X(cairo_select_font_face)                     \
  X(cairo_set_font_size)                        \
  X(cairo_set_line_width)                       \
  X(cairo_set_operator)                         \
  X(cairo_set_source_rgb)                       \
  X(cairo_set_source_surface)                   \
  X(cairo_show_text)                            \
  X(cairo_stroke)                               \
  X(cairo_surface_destroy)                      \
  X(cairo_surface_flush)                        \
  X(cairo_surface_get_type)                     \
  X(cairo_surface_mark_dirty)                   \
  X(cairo_surface_reference)                    \
  X(cairo_surface_status)                       \
  X(cairo_text_extents)                         \
  X(cairo_translate)                            \
  X(cairo_xlib_surface_create)

#define ORVEX_DISPLAY_MEMBER(name) decltype(&::name) name = nullptr;

struct LibX11 {
  ORVEX_LIBX11_FUNCTIONS(ORVEX_DISPLAY_MEMBER)
};

struct LibXext {
  ORVEX_LIBXEXT_FUNCTIONS(ORVEX_DISPLAY_MEMBER)
};

struct LibXrandr {
  ORVEX_LIBXRANDR_FUNCTIONS(ORVEX_DISPLAY_MEMBER)
};

struct LibCairo {
  ORVEX_LIBCAIRO_FUNCTIONS(ORVEX_DISPLAY_MEMBER)
};

#undef ORVEX_DISPLAY_MEMBER

// Each library is opened once, at the first call, and stays open. Null, with `error` set to a
// text that names the missing library or entry point, when it cannot be used; the caller then
// goes on as without a display (nothing shown) or without the extension.
const LibX11* LoadLibX11(std::string& error);
const LibCairo* LoadLibCairo(std::string& error);
const LibXext* LoadLibXext(std::string& error);
const LibXrandr* LoadLibXrandr(std::string& error);

// The tables of libraries already loaded, for code that only runs once a load succeeded: an
// open display implies libX11 and libcairo, a surface implies libcairo.
const LibX11& Xlib();
const LibCairo& Cairo();

}  // namespace orvex::platform
