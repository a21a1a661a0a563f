/*
 * Opens libcrypto and libssl on first request and hands out their entry-point tables. Each table
 * is built in a function-local static, so the load result, including a failure and its error text,
 * is kept for the life of the process and never retried.
 */
#include "platform/posix/openssl_library.h"

#include "platform/posix/library_table.h"

namespace orvex::platform {

namespace {

template <typename Table>
using Loaded = LoadedLibrary<Table>;

template <typename Table, typename Fill>
Loaded<Table> Open(const char* file, Fill fill) {
  // The label becomes, for example, OpenSSL (libssl.so.3) in the error texts.
  return OpenLibraryTable<Table>(file, std::string("OpenSSL (") + file + ")", fill);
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
  // libcrypto is checked first, so its error is the one reported when both libraries are missing.
  if (!LoadLibCrypto(error)) return nullptr;
  const Loaded<LibSsl>& loaded = Ssl();
  if (!loaded.ok) {
    error = loaded.error;
    return nullptr;
  }
  return &loaded.table;
}

}  // namespace orvex::platform
