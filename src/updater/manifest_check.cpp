#include "updater/manifest_check.h"

#include <span>
#include <vector>

#include "http/http_exception.h"
#include "stream/bounded_memory_stream.h"
#include "updater/manifest.h"
#include "updater/signature.h"
#include "updater/update_fetch.h"
#include "updater/version_text.h"

namespace orvex {

namespace {

// The status of a failed request, as its log line shows it.
std::string StatusOf(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const ENetReplyError& reply) {
    return std::to_string(reply.ErrorCode());
  } catch (...) {
    return "none";
  }
}

}  // namespace

void CheckManifestRules(const Manifest& manifest, const ManifestRules& rules) {
  if (!manifest.name.empty() && manifest.name != rules.jarName) {
    throw EManifestRefused("foreign-name",
                           "version.txt is for " + manifest.name + ", not for " + rules.jarName);
  }
  // Refused only once the local clock is past the expiry: a clock that runs behind lets an
  // expired manifest through for a while, one that runs ahead refuses it early; either way
  // the rule needs no more than a roughly right clock.
  if (manifest.expires && rules.nowUtcSeconds > *manifest.expires) {
    throw EManifestRefused("expired", "version.txt expired");
  }
  if (!rules.publicKeyFile.empty() && manifest.version < rules.recordedVersion) {
    throw EManifestRefused(
        "replayed", "version.txt publishes version " + std::to_string(manifest.version) +
                        ", below the installed version " + std::to_string(rules.recordedVersion));
  }
}

ManifestCheck CheckManifest(TUpdateFetch& fetch, const std::string& baseUrl,
                            const ManifestRules& rules) {
  ManifestCheck check;
  check.failedFile = kVersionTextFile;
  try {
    TBoundedMemoryStream buffer(kMaxVersionTextSize);
    const FetchOutcome fetched = fetch.VersionText(baseUrl + kVersionTextFile, buffer);
    check.status = fetched.status;
    check.bytes = buffer.Size();
    if (fetched.failure) std::rethrow_exception(fetched.failure);
    const std::string text = buffer.Text();
    const bool signedOnly = !rules.publicKeyFile.empty();
    if (signedOnly) {
      check.signature = "failed";  // until it verifies
      // A key file that cannot be used is this launcher's fault, not a served file's: its error
      // names it.
      check.failedFile.clear();
      const std::vector<P256PublicKey> keys = LoadP256PublicKeys(rules.publicKeyFile);
      check.failedFile = kSignatureFile;
      TBoundedMemoryStream signature(kMaxSignatureSize);
      try {
        fetch.Signature(baseUrl + kSignatureFile, signature);
      } catch (...) {
        check.signatureStatus = StatusOf(std::current_exception());
        throw;
      }
      // Over the exact bytes served: nothing is read from the text before this.
      VerifyP256Signature(keys, text, std::span(signature.Bytes()), kVersionTextFile);
      check.signature = "verified";
      check.failedFile = kVersionTextFile;
    }
    Manifest manifest;
    try {
      manifest = ParseManifest(text);
    } catch (const Exception&) {
      check.refused = "malformed";
      throw;
    }
    if (signedOnly && (manifest.size < 0 || manifest.sha256.empty())) {
      throw Exception("The signed version.txt names no size or no sha256 of the jar");
    }
    CheckManifestRules(manifest, rules);
    check.manifest = VerifiedManifest{manifest.version, manifest.size, manifest.sha256};
    check.failedFile.clear();
  } catch (const EManifestRefused& refusal) {
    check.manifest = VerifiedManifest{};
    check.refused = refusal.Reason();
    check.failure = std::current_exception();
  } catch (...) {
    check.manifest = VerifiedManifest{};
    check.failure = std::current_exception();
  }
  return check;
}

}  // namespace orvex
