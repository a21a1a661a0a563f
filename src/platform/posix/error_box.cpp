/*
 * Shows an error as a small X11 dialog, after first writing it to stderr. ShowErrorMessageBox
 * splits the text into lines and measures them with cairo to size the window. It then opens a
 * centred, fixed-size dialog and watches it through the shared display, so the dialog's expose,
 * click, key and close events reach OnEvent through ordinary dispatch. A nested loop runs until
 * the OK button, Enter, Escape, space or the window manager's close marks the box closed. Each box
 * stays on OpenBoxes while its loop runs, so DismissErrorBoxes can close all of them from an event
 * they dispatch.
 */
#include <X11/Xatom.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <vector>

#include "platform/events.h"
#include "platform/posix/display.h"
#include "platform/posix/display_library.h"

namespace orvex::platform {
namespace {

constexpr int kMargin = 16;
constexpr int kLineHeight = 18;
constexpr int kButtonWidth = 80;
constexpr int kButtonHeight = 26;
constexpr double kFontSize = 13;

// This is the state one box's loop and its event handler share: `closed` ends the loop, and the
// button's position is kept for the click test.
struct Box {
  Display* display = nullptr;
  ::Window xid = 0;
  Atom deleteWindow = 0;
  std::vector<std::string> lines;
  int width = 0;
  int height = 0;
  int buttonX = 0;
  int buttonY = 0;
  bool closed = false;
};

std::vector<Box*>& OpenBoxes() {
  static auto* boxes = new std::vector<Box*>;  // lives as long as the process
  return *boxes;
}

// Splits on '\n' and drops one '\r' before each break: "a\r\nb\n" gives "a", "b" and a final empty
// line, and empty text gives one empty line.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? end : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    if (end == std::string::npos) return lines;
    start = end + 1;
  }
}

void SelectFont(cairo_t* cr) {
  Cairo().cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                                 CAIRO_FONT_WEIGHT_NORMAL);
  Cairo().cairo_set_font_size(cr, kFontSize);
}

void Measure(Box& box) {
  cairo_surface_t* surface = Cairo().cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cr = Cairo().cairo_create(surface);
  SelectFont(cr);
  double widest = 0;
  for (const std::string& line : box.lines) {
    cairo_text_extents_t extents;
    Cairo().cairo_text_extents(cr, line.c_str(), &extents);
    widest = std::max(widest, extents.x_advance);
  }
  Cairo().cairo_destroy(cr);
  Cairo().cairo_surface_destroy(surface);
  // A very long message is cut at the screen's edge rather than making an unusable window.
  int screenWidth = DisplayWidth(box.display, DefaultScreen(box.display));
  box.width =
      std::clamp(static_cast<int>(widest) + 2 * kMargin + 40, 240, std::max(240, screenWidth - 40));
  box.height = kMargin + static_cast<int>(box.lines.size()) * kLineHeight + kMargin +
               kButtonHeight + kMargin;
  box.buttonX = (box.width - kButtonWidth) / 2;
  box.buttonY = box.height - kMargin - kButtonHeight;
}

// The whole window is redrawn each time on a fresh cairo surface over it. Text starts at x =
// kMargin + 40 = 56, which clears the mark, and line i has its baseline at 30 + 18 * i.
void Paint(const Box& box) {
  int screen = DefaultScreen(box.display);
  cairo_surface_t* surface = Cairo().cairo_xlib_surface_create(
      box.display, box.xid, DefaultVisual(box.display, screen), box.width, box.height);
  cairo_t* cr = Cairo().cairo_create(surface);
  Cairo().cairo_set_source_rgb(cr, 0.94, 0.94, 0.94);
  Cairo().cairo_paint(cr);
  // The error mark: a red disc with a white cross.
  Cairo().cairo_set_source_rgb(cr, 0.8, 0.1, 0.1);
  Cairo().cairo_arc(cr, kMargin + 12, kMargin + 12, 12, 0, 6.2832);
  Cairo().cairo_fill(cr);
  Cairo().cairo_set_source_rgb(cr, 1, 1, 1);
  Cairo().cairo_set_line_width(cr, 2.5);
  Cairo().cairo_move_to(cr, kMargin + 7, kMargin + 7);
  Cairo().cairo_line_to(cr, kMargin + 17, kMargin + 17);
  Cairo().cairo_move_to(cr, kMargin + 17, kMargin + 7);
  Cairo().cairo_line_to(cr, kMargin + 7, kMargin + 17);
  Cairo().cairo_stroke(cr);
  SelectFont(cr);
  Cairo().cairo_set_source_rgb(cr, 0, 0, 0);
  for (std::size_t i = 0; i < box.lines.size(); ++i) {
    Cairo().cairo_move_to(cr, kMargin + 40, kMargin + 14 + static_cast<double>(i) * kLineHeight);
    Cairo().cairo_show_text(cr, box.lines[i].c_str());
  }
  Cairo().cairo_set_source_rgb(cr, 1, 1, 1);
  Cairo().cairo_rectangle(cr, box.buttonX, box.buttonY, kButtonWidth, kButtonHeight);
  Cairo().cairo_fill_preserve(cr);
  Cairo().cairo_set_source_rgb(cr, 0.2, 0.4, 0.8);
  Cairo().cairo_set_line_width(cr, 1.5);
  Cairo().cairo_stroke(cr);
  Cairo().cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_text_extents_t extents;
  Cairo().cairo_text_extents(cr, "OK", &extents);
  // "OK" is centred across the button by its advance width.
  Cairo().cairo_move_to(cr, box.buttonX + (kButtonWidth - extents.x_advance) / 2, box.buttonY + 17);
  Cairo().cairo_show_text(cr, "OK");
  Cairo().cairo_destroy(cr);
  Cairo().cairo_surface_destroy(surface);
  Xlib().XFlush(box.display);
}

void OnEvent(Box& box, const XEvent& event) {
  switch (event.type) {
    case Expose:
      // Only the last Expose event of a run (count 0) repaints, since Paint redraws everything
      // anyway.
      if (event.xexpose.count == 0) Paint(box);
      break;
    case ButtonRelease: {
      int x = event.xbutton.x, y = event.xbutton.y;
      // Only a release inside the button closes the box; the press itself may have happened
      // anywhere.
      if (x >= box.buttonX && x < box.buttonX + kButtonWidth && y >= box.buttonY &&
          y < box.buttonY + kButtonHeight) {
        box.closed = true;
      }
      break;
    }
    case KeyPress: {
      XKeyEvent key = event.xkey;
      // Index 0 takes the key's unshifted symbol.
      KeySym symbol = Xlib().XLookupKeysym(&key, 0);
      if (symbol == XK_Return || symbol == XK_KP_Enter || symbol == XK_Escape ||
          symbol == XK_space) {
        box.closed = true;
      }
      break;
    }
    case ClientMessage:
      // This event arrives without any input mask, once Open has registered WM_DELETE_WINDOW
      // through XSetWMProtocols.
      if (static_cast<Atom>(event.xclient.data.l[0]) == box.deleteWindow) box.closed = true;
      break;
    default:
      break;
  }
}

void Open(Box& box, const std::string& caption) {
  Display* display = box.display;
  int screen = DefaultScreen(display);
  // The window is centred on the default screen, and the same position goes into the size hints
  // below.
  int x = (DisplayWidth(display, screen) - box.width) / 2;
  int y = (DisplayHeight(display, screen) - box.height) / 2;
  box.xid =
      Xlib().XCreateSimpleWindow(display, RootWindow(display, screen), x, y, box.width, box.height,
                                 0, BlackPixel(display, screen), WhitePixel(display, screen));
  Xlib().XSelectInput(display, box.xid, ExposureMask | ButtonReleaseMask | KeyPressMask);
  Xlib().XStoreName(display, box.xid, caption.c_str());
  box.deleteWindow = Xlib().XInternAtom(display, "WM_DELETE_WINDOW", False);
  Xlib().XSetWMProtocols(display, box.xid, &box.deleteWindow, 1);
  Atom type = Xlib().XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
  Atom dialog = Xlib().XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
  Xlib().XChangeProperty(display, box.xid, type, XA_ATOM, 32, PropModeReplace,
                         reinterpret_cast<unsigned char*>(&dialog), 1);
  XSizeHints* hints = Xlib().XAllocSizeHints();
  if (hints) {
    // Equal minimum and maximum sizes ask the window manager for a fixed size, because Measure has
    // fixed the layout.
    hints->flags = PPosition | PMinSize | PMaxSize;
    hints->x = x;
    hints->y = y;
    hints->min_width = hints->max_width = box.width;
    hints->min_height = hints->max_height = box.height;
    Xlib().XSetWMNormalHints(display, box.xid, hints);
    Xlib().XFree(hints);
  }
  Xlib().XMapRaised(display, box.xid);
  Xlib().XFlush(display);
}

}  // namespace

void ShowErrorMessageBox(const std::string& text, const std::string& caption) {
  // The message is written before any window is tried, so it still appears when there is no
  // display or no X libraries.
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  std::fflush(stderr);
  Display* display = SharedDisplay();
  if (!display) return;

  Box box;
  box.display = display;
  box.lines = SplitLines(text);
  Measure(box);
  Open(box, caption);
  // The handler and OpenBoxes both hold the address of this local Box, and both are removed below
  // before the Box goes out of scope.
  WatchXWindow(box.xid, [&box](const XEvent& event) { OnEvent(box, event); });
  OpenBoxes().push_back(&box);

  // The box's own loop: everything due goes on being dispatched, timers included. A failure
  // from an event is kept until the box has closed and then handed to the loop further out as a
  // posted event (as Windows keeps it for the next dispatch): raised here, it would escape the
  // failure report that opened the box and end the loop. A quit request closes the box and is
  // posted again for the loop further out.
  std::exception_ptr failure;
  bool quit = false;
  while (!box.closed) {
    try {
      EventOutcome outcome = DispatchNextEvent();
      if (outcome == EventOutcome::Quit) {
        quit = true;
        break;
      }
      // When nothing is ready, the loop sleeps in poll until a post, a signal, X input or the next
      // timer is due.
      if (outcome == EventOutcome::Nothing) WaitForEvent();
    } catch (...) {
      // Only the first failure is kept; any later ones raised while this box is open are dropped.
      if (!failure) failure = std::current_exception();
    }
  }

  auto& open = OpenBoxes();
  open.erase(std::remove(open.begin(), open.end(), &box), open.end());
  UnwatchXWindow(box.xid);
  Xlib().XDestroyWindow(display, box.xid);
  Xlib().XFlush(display);
  // Posted after the window is gone, the task rethrows the failure in the outer loop's dispatch.
  if (failure) PostTask([failure] { std::rethrow_exception(failure); });
  // The failure task runs before this quit, because DispatchNextEvent takes posted tasks ahead of
  // a pending quit.
  if (quit) PostQuit();
}

bool DismissErrorBoxesOf(std::uint32_t) {
  return false;
}

void DismissErrorBoxes() {
  // This only sets the flags. Each box's loop sees its flag once the dispatch it is running
  // returns, so nested boxes close from the innermost outwards.
  for (Box* box : OpenBoxes()) box->closed = true;
}

}  // namespace orvex::platform
