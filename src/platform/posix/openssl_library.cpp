#include "platform/posix/openssl_library.h"

#include <dlfcn.h>

namespace orvex::platform {

namespace {

// One library's outcome: the table when every entry point was found, else the reason.
template <typename Table>
struct Loaded {
  Table table;
  bool ok = false;
  std::string error;
};

// Opens `file` and fills the table; `fill` looks up each entry point through `find`.
template <typename Table, typename Fill>
Loaded<Table> Open(const char* file, Fill fill) {
  Loaded<Table> loaded;
  // The handle is kept for the life of the process: the table's pointers lead into it.
  void* handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* reason = dlerror();
    loaded.error = std::string("OpenSSL (") + file + ") cannot be loaded" +
                   (reason ? std::string(": ") + reason : std::string());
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
    loaded.error = std::string("OpenSSL (") + file + ") lacks " + missing;
    return loaded;
  }
  loaded.ok = true;
  return loaded;
}

#define ORVEX_OPENSSL_FIND(name) table.name = reinterpret_cast<decltype(table.name)>(find(#name));

const Loaded<LibCrypto>& Crypto() {
  static const Loaded<LibCrypto> loaded = Open<LibCrypto>(
      "libcrypto.so.3",
      [](LibCrypto& table, auto& find) { ORVEX_LIBCRYPTO_FUNCTIONS(ORVEX_OPENSSL_FIND) });
  return loaded;
}

const Loaded<LibSsl>& Ssl() {
  static const Loaded<LibSsl> loaded = Open<LibSsl>(
      "libssl.so.3", [](LibSsl& table, auto& find) { ORVEX_LIBSSL_FUNCTIONS(ORVEX_OPENSSL_FIND) });
  return loaded;
}

#undef ORVEX_OPENSSL_FIND

}  // namespace

const LibCrypto* LoadLibCrypto(std::string& error) {
  const Loaded<LibCrypto>& loaded = Crypto();
  if (!loaded.ok) {
    error = loaded.error;
    return nullptr;
  }
  return &loaded.table;
}

const LibSsl* LoadLibSsl(std::string& error) {
  if (!LoadLibCrypto(error)) return nullptr;
  const Loaded<LibSsl>& loaded = Ssl();
  if (!loaded.ok) {
    error = loaded.error;
    return nullptr;
  }
  return &loaded.table;
}

}  // namespace orvex::platform
