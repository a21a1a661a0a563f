/*
 * Opens libX11, libcairo, libXext and libXrandr, each at its first use, and fills each one's table
 * of entry points. Every table is a function-local static, so it is built once even if several
 * threads ask for it first, and it lasts for the process. TableOf turns a failed load into null,
 * together with the error the load recorded.
 */
#include "platform/posix/display_library.h"

#include "platform/posix/library_table.h"

namespace orvex::platform {

namespace {

template <typename Table>
using Loaded = LoadedLibrary<Table>;

template <typename Table, typename Fill>
Loaded<Table> Open(const char* file, Fill fill) {
  return OpenLibraryTable<Table>(file, file, fill);
}

// Each name is looked up, and the untyped result is cast to the member's own function pointer
// type; the header's macro lists supply the names.
#define ORVEX_DISPLAY_FIND(name) table.name = reinterpret_cast<decltype(table.name)>(find(#name));

const Loaded<LibX11>& X11State() {
  static const Loaded<LibX11> loaded = Open<LibX11>(
      "libX11.so.6", [](LibX11& table, auto& find) { ORVEX_LIBX11_FUNCTIONS(ORVEX_DISPLAY_FIND) });
  return loaded;
}

const Loaded<LibCairo>& CairoState() {
  static const Loaded<LibCairo> loaded = Open<LibCairo>(
      "libcairo.so.2",
      [](LibCairo& table, auto& find) { ORVEX_LIBCAIRO_FUNCTIONS(ORVEX_DISPLAY_FIND) });
  return loaded;
}

const Loaded<LibXext>& XextState() {
  static const Loaded<LibXext> loaded =
      Open<LibXext>("libXext.so.6",
                    [](LibXext& table, auto& find) { ORVEX_LIBXEXT_FUNCTIONS(ORVEX_DISPLAY_FIND) });
  return loaded;
}

const Loaded<LibXrandr>& XrandrState() {
  static const Loaded<LibXrandr> loaded = Open<LibXrandr>(
      "libXrandr.so.2",
      [](LibXrandr& table, auto& find) { ORVEX_LIBXRANDR_FUNCTIONS(ORVEX_DISPLAY_FIND) });
  return loaded;
}

#undef ORVEX_DISPLAY_FIND

template <typename Table>
const Table* TableOf(const Loaded<Table>& loaded, std::string& error) {
  if (!loaded.ok) {
    error = loaded.error;
    return nullptr;
  }
  return &loaded.table;
}

}  // namespace

const LibX11* LoadLibX11(std::string& error) {
  return TableOf(X11State(), error);
}

const LibCairo* LoadLibCairo(std::string& error) {
  return TableOf(CairoState(), error);
}

const LibXext* LoadLibXext(std::string& error) {
  return TableOf(XextState(), error);
}

const LibXrandr* LoadLibXrandr(std::string& error) {
  return TableOf(XrandrState(), error);
}

// Unlike LoadLibX11, this does not check whether the load succeeded.
const LibX11& Xlib() {
  return X11State().table;
}

const LibCairo& Cairo() {
  return CairoState().table;
}

}  // namespace orvex::platform
