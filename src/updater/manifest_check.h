#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "core/exception.h"

namespace orvex {

class TUpdateFetch;
struct Manifest;

// A published manifest that passed every check: its signature (with a public key), its syntax,
// when signed that it names the jar's size and digest, and the rules of ManifestRules.
struct VerifiedManifest {
  std::int32_t version = -1;  // -1: no version was obtained
  // The jar's size and SHA-256 (lowercase hexadecimal): -1 and empty when not named. A download
  // must match both before it is installed.
  std::int64_t size = -1;
  std::string sha256;
};

// What a manifest is held against besides its syntax and signature.
struct ManifestRules {
  std::string publicKeyFile;  // a path; empty when no key is set (then nothing is verified)
  std::string jarName;        // a manifest naming another product is refused
  // The data directory's recorded version: with a key, a signed manifest below it is a replay of
  // an old publication, not an instruction to go back.
  std::int32_t recordedVersion = 1;
  std::int64_t nowUtcSeconds = 0;  // the wall clock, for the manifest's expiry
};

// A manifest that is well formed (and signed, where a key asks for it) but refused by a rule.
// Its reason is one word for the log: "replayed", "expired" or "foreign-name".
class EManifestRefused : public Exception {
 public:
  EManifestRefused(std::string reason, std::string message)
      : Exception(std::move(message)), reason_(std::move(reason)) {}
  const std::string& Reason() const { return reason_; }

 private:
  std::string reason_;
};

// The file of the manifest check that failed, for the log.
inline constexpr const char* kVersionTextFile = "version.txt";
inline constexpr const char* kSignatureFile = "version.txt.sig";

// One version check, with what its log line reports.
struct ManifestCheck {
  VerifiedManifest manifest;  // the defaults after any failure
  std::string status = "none";
  std::int64_t bytes = 0;  // of "version.txt"
  // Whether the signature was checked: "verified" when it held, "failed" with a key when it did
  // not (or the check ended before it), "none" without a key.
  std::string signature = "none";
  // After a failure: the file that failed (kVersionTextFile or kSignatureFile; empty when the
  // public key file itself failed), and when the signature's request failed its status ("none"
  // without a reply).
  std::string failedFile;
  std::string signatureStatus;
  // The reason word of a refusal by a rule (EManifestRefused), "malformed" for a manifest that
  // does not parse; empty otherwise.
  std::string refused;
  std::exception_ptr failure;
};

// Holds a parsed manifest against the rules that do not depend on its signature's presence: a
// name that is not `rules.jarName`, an expiry before now, and (with a key) a version below
// the recorded one. Raises EManifestRefused.
void CheckManifestRules(const Manifest& manifest, const ManifestRules& rules);

// Fetches "version.txt" under `baseUrl`, verifies its signature "version.txt.sig" beside it when
// `rules.publicKeyFile` is set (then the text must also name the jar's size and digest) and holds
// it against the rules. Never raises: an unreachable server, an error status, oversized or
// malformed text, a signature that does not verify or a refused manifest leave no version.
ManifestCheck CheckManifest(TUpdateFetch& fetch, const std::string& baseUrl,
                            const ManifestRules& rules);

}  // namespace orvex
