#include "updater/manifest_check.h"

#include <span>

#include "core/exception.h"
#include "stream/bounded_memory_stream.h"
#include "updater/manifest.h"
#include "updater/signature.h"
#include "updater/update_fetch.h"
#include "updater/version_text.h"

namespace orvex {

VerifiedManifest AcceptManifest(const std::string& text, const std::string& publicKeyFile,
                                TUpdateFetch& fetch, const std::string& signatureUrl) {
  const bool signedOnly = !publicKeyFile.empty();
  if (signedOnly) {
    const P256PublicKey key = LoadP256PublicKey(publicKeyFile);
    TBoundedMemoryStream signature(kMaxSignatureSize);
    fetch.Signature(signatureUrl, signature);
    // Over the exact bytes served: nothing is read from the text before this.
    VerifyP256Signature(key, text, std::span(signature.Bytes()), "version.txt");
  }
  const Manifest manifest = ParseManifest(text);
  if (signedOnly && (manifest.size < 0 || manifest.sha256.empty())) {
    throw Exception("The signed version.txt names no size or no sha256 of the jar");
  }
  return VerifiedManifest{manifest.version, manifest.size, manifest.sha256};
}

ManifestCheck CheckManifest(TUpdateFetch& fetch, const std::string& baseUrl,
                            const std::string& publicKeyFile) {
  ManifestCheck check;
  try {
    TBoundedMemoryStream buffer(kMaxVersionTextSize);
    const FetchOutcome fetched = fetch.VersionText(baseUrl + "version.txt", buffer);
    check.status = fetched.status;
    check.bytes = buffer.Size();
    if (fetched.failure) std::rethrow_exception(fetched.failure);
    check.manifest =
        AcceptManifest(buffer.Text(), publicKeyFile, fetch, baseUrl + "version.txt.sig");
  } catch (...) {
    check.manifest = VerifiedManifest{};
    check.failure = std::current_exception();
  }
  return check;
}

}  // namespace orvex
