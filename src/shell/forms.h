#pragma once

// Each form's process-wide pointer is declared with its form (FormMain in app/main_form.h, and
// so on): null until the code that creates the form stores it. Destroying a form does not clear
// its pointer.

#include <string>
#include <string_view>

#include "core/exception.h"
#include "shell/component.h"

namespace orvex {

// The component of a form's description by its name and class; a description that lacks it
// fails the form's construction instead of leaving a null pointer behind.
template <class T>
T* DescribedComponent(const TComponent& form, std::string_view name) {
  T* component = dynamic_cast<T*>(form.FindComponent(name));
  if (component == nullptr) {
    throw EComponentError(FormatMessage("Component %s not found", std::string(name)));
  }
  return component;
}

}  // namespace orvex
