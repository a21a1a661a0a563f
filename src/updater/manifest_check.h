#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace orvex {

class TUpdateFetch;

// A published manifest that passed every check: its signature (with a public key), its syntax
// and, when signed, that it names the jar's size and digest.
struct VerifiedManifest {
  std::int32_t version = -1;  // -1: no version was obtained
  // The jar's size and SHA-256 (lowercase hexadecimal): -1 and empty when not named. A download
  // must match both before it is installed.
  std::int64_t size = -1;
  std::string sha256;
};

// One version check, with what its log line reports.
struct ManifestCheck {
  VerifiedManifest manifest;  // the defaults after any failure
  std::string status = "none";
  std::int64_t bytes = 0;  // of "version.txt"
  std::exception_ptr failure;
};

// Takes the text of "version.txt" as the manifest: with `publicKeyFile` (a path; empty when no
// key is set) only once the signature "version.txt.sig" at `signatureUrl` verifies over the
// exact text and the text names the jar's size and digest. Raises Exception on any failure.
VerifiedManifest AcceptManifest(const std::string& text, const std::string& publicKeyFile,
                                TUpdateFetch& fetch, const std::string& signatureUrl);

// Fetches "version.txt" under `baseUrl` and accepts it. Never raises: an unreachable server, an
// error status, oversized or malformed text or a signature that does not verify leave no version.
ManifestCheck CheckManifest(TUpdateFetch& fetch, const std::string& baseUrl,
                            const std::string& publicKeyFile);

}  // namespace orvex
