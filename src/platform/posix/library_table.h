#pragma once

#include <dlfcn.h>

#include <string>

namespace orvex::platform {

// A library opened at run time: its table of entry points when every one was found, else the
// reason it cannot be used.
template <typename Table>
struct LoadedLibrary {
  Table table;
  bool ok = false;
  std::string error;
};

// Opens `file` and fills the table; `fill(table, find)` looks up each entry point through
// `find(name)`. `label` names the library in the error texts ("<label> cannot be loaded: ...",
// "<label> lacks <entry point>"). The handle is kept for the life of the process: the table's
// pointers lead into it, and a library may keep state of its own (connections, handlers).
template <typename Table, typename Fill>
LoadedLibrary<Table> OpenLibraryTable(const char* file, const std::string& label, Fill fill) {
  LoadedLibrary<Table> loaded;
  void* handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* reason = dlerror();
    loaded.error = label + " cannot be loaded" + (reason ? std::string(": ") + reason : "");
    return loaded;
  }
  std::string missing;
  auto find = [&](const char* name) -> void* {
    void* symbol = dlsym(handle, name);
    if (!symbol && missing.empty()) missing = name;
    return symbol;
  };
  fill(loaded.table, find);
  if (!missing.empty()) {
    loaded.error = label + " lacks " + missing;
    return loaded;
  }
  loaded.ok = true;
  return loaded;
}

}  // namespace orvex::platform
