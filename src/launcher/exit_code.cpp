#include "launcher/exit_code.h"

namespace orvex {

std::string JavaRuntimeFailureText(const std::string& java, bool exists) {
  return exists ? "The Java runtime could not be started: " + java
                : "The Java runtime was not found: " + java;
}

}  // namespace orvex
