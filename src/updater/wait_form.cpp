/*
 * Builds a frameless wait window drawn by the platform layer through a paint callback. Its
 * caption, size, position, colour and opacity come from the stored form description, fed in one
 * property at a time through SetProperty. The constructor loads that description and looks up its
 * child controls by name. Show centres the window on the primary screen when the description asked
 * for poScreenCenter. PaintWindow draws the background, then the graphic controls, then the
 * progress bar. ShowProgress repaints only when the bar's filled width or total changes.
 */
#include "updater/wait_form.h"

#include <algorithm>

#include "core/exception.h"
#include "platform/imaging.h"
#include "shell/application.h"
#include "ui/form_shaper.h"
#include "ui/graphic_control.h"
#include "ui/label.h"
#include "ui/progress_bar.h"
#include "ui/reflection_image.h"

namespace orvex {

TFormWait* FormWait = nullptr;

TFormWait::TFormWait(TComponent* owner) : TForm(owner) {
  LoadDescription("TFormWait");
  // On a pointer, dynamic_cast yields null when the description has no such component or it has
  // another type.
  ReflectionImage2 = dynamic_cast<TReflectionImage*>(FindComponent("ReflectionImage2"));
  LbAguarde = dynamic_cast<TLabel*>(FindComponent("LbAguarde"));
  FormShaper1 = dynamic_cast<TFormShaper*>(FindComponent("FormShaper1"));
}

TFormWait::~TFormWait() {
  // The base destructor cannot reach the override that made the window.
  DestroyHandle();
}

platform::Window* TFormWait::CreateWindowHandle() {
  platform::PaintedWindowOptions options;
  // With no application or no main form, or when this form is itself the main form, the window
  // gets no owner.
  TForm* mainForm = Application ? Application->MainForm() : nullptr;
  // Owned by the hidden main form's window: no taskbar button.
  if (mainForm && mainForm != this) options.owner = mainForm->Handle();
  options.width = clientWidth_;
  options.height = clientHeight_;
  options.title = caption_;
  options.opacity = Opacity();
  options.background = color_;
  // The callback captures this, so the window must go before the form; the destructor's
  // DestroyHandle sees to that.
  options.onPaint = [this](platform::Surface& surface) { PaintWindow(surface); };
  platform::Window* window = platform::CreatePaintedWindow(options);
  // The described Left and Top are applied here, and Show may move the window again when centring.
  platform::SetWindowBounds(window, left_, top_, clientWidth_, clientHeight_);
  return window;
}

void TFormWait::DestroyWindowHandle(platform::Window* window) {
  platform::DestroyPaintedWindow(window);
}

WaitWindowPosition CentredPosition(const platform::ScreenMetrics& screen, int width, int height) {
  // Integer division truncates towards zero, also for a screen smaller than the window.
  int left = screen.left + (screen.width - width) / 2;
  // Example: a screen 1920 wide at 0 and a window 400 wide give left = (1920 - 400) / 2 = 760.
  int top = screen.top + (screen.height - height) / 2;
  // A window larger than the screen would get a negative offset; clamping keeps it from starting
  // left of or above the virtual desktop.
  left = std::max(left, screen.virtualLeft);
  top = std::max(top, screen.virtualTop);
  return {left, top};
}

void TFormWait::Show() {
  platform::Window* window = Handle();
  // The window's current size is kept; only its position changes.
  const platform::WindowBounds bounds = platform::GetWindowBounds(window);
  if (screenCenter_) {
    const WaitWindowPosition at =
        CentredPosition(platform::PrimaryScreenMetrics(), bounds.width, bounds.height);
    platform::SetWindowBounds(window, at.left, at.top, bounds.width, bounds.height);
  }
  platform::ShowPaintedWindow(window);
  TForm::Show();
}

void TFormWait::PaintWindow(platform::Surface& surface) {
  const platform::WindowBounds bounds = platform::GetWindowBounds(Handle());
  platform::FillRectangle(surface, {0, 0, bounds.width, bounds.height}, color_);
  PaintGraphicControls(*this, surface);
  // No bar is drawn until a positive total is known, so a zero or negative total shows only the
  // background and controls.
  if (progressTotal_ > 0)
    PaintProgressBar(surface, kProgressBarRect, progressDone_, progressTotal_);
}

void TFormWait::ShowProgress(std::int64_t done, std::int64_t total) {
  const int width = kProgressBarRect.right - kProgressBarRect.left;
  // A repaint costs a millisecond or two: none when the bar would look the same.
  if (total == progressTotal_ && ProgressFillWidth(done, total, width) ==
                                     ProgressFillWidth(progressDone_, progressTotal_, width)) {
    return;
  }
  // The values are stored even without a window, so the first paint after the window is made shows
  // the latest ones.
  progressDone_ = done;
  progressTotal_ = total;
  if (HandleAllocated()) platform::RepaintPaintedWindow(Handle());
}

void TFormWait::SetProperty(std::string_view name, const PropertyValue& value) {
  if (name == "Caption") {
    caption_ = PropertyAsText(value);
  } else if (name == "ClientWidth") {
    // Negative sizes become 0.
    clientWidth_ = std::max(0, PropertyAsIntClamped(value));
  } else if (name == "ClientHeight") {
    clientHeight_ = std::max(0, PropertyAsIntClamped(value));
  } else if (name == "Left") {
    left_ = PropertyAsIntClamped(value);
  } else if (name == "Top") {
    top_ = PropertyAsIntClamped(value);
  } else if (name == "Color") {
    // Only the low 24 bits are kept; any higher byte in the stored value is dropped.
    color_ = static_cast<std::uint32_t>(PropertyAsInt(value)) & 0xFFFFFF;
  } else if (name == "AlphaBlend") {
    alphaBlend_ = PropertyAsBool(value);
  } else if (name == "AlphaBlendValue") {
    // Clamped to 0..255 before narrowing, so 300 becomes 255 rather than wrapping to 44.
    alphaBlendValue_ = static_cast<std::uint8_t>(std::clamp(PropertyAsIntClamped(value), 0, 255));
  } else if (name == "Position") {
    // Any other Position value leaves the described Left and Top in place.
    screenCenter_ = PropertyAsText(value) == "poScreenCenter";
  } else if (name == "BorderStyle") {
    // Only the frameless pop-up is made.
    if (PropertyAsText(value) != "bsNone") throw EReadError("Invalid property value");
  } else if (name == "PixelsPerInch" || name == "Font.Height" || name == "Font.Charset") {
    // Accepted and discarded: the value is read but not stored.
    PropertyAsInt(value);
  } else if (name == "Font.Name") {
    PropertyAsText(value);
  } else {
    // Every other property is left to the base form.
    TForm::SetProperty(name, value);
  }
}

}  // namespace orvex
