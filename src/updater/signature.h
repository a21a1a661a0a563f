#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/der.h"

namespace orvex {

// "version.txt.sig" is a DER ECDSA signature of about 72 bytes: more is not a signature.
constexpr std::size_t kMaxSignatureSize = 1024;
// A PEM public key file is a few hundred bytes per key; a bigger file is refused unread.
constexpr std::size_t kMaxPublicKeyFileSize = 64 * 1024;
// The keys one file may hold: the current key and the next one while a rotation is under way,
// with room to spare. Each key is one more that can sign, so more are refused.
constexpr std::size_t kMaxPublicKeys = 8;

// The ECDSA P-256 public keys of a PEM file: one to kMaxPublicKeys "PUBLIC KEY" blocks (as
// `openssl ec -pubout` writes them, concatenated), in the order they stand. Raises Exception
// "... is not a P-256 public key" (or the file's own read failure) when any block is something
// else or the count is out of bounds, so a wrong key turns updating off rather than into trust
// in nothing.
std::vector<P256PublicKey> LoadP256PublicKeys(const std::string& path);

// Raises Exception unless `der` is a DER ECDSA signature by `key` over the SHA-256 of `text`:
// "Signature of <what> is malformed", "Signature of <what> does not verify", or
// "The public key is not a P-256 public key" when the system refuses the key's point.
void VerifyP256Signature(const P256PublicKey& key, std::string_view text,
                         std::span<const std::uint8_t> der, const std::string& what);
// The same with several keys: the signature verifies when it is by any of them. A key the system
// refuses fails the check even when another key verifies, so a broken key file is noticed at
// once rather than at the next rotation.
void VerifyP256Signature(const std::vector<P256PublicKey>& keys, std::string_view text,
                         std::span<const std::uint8_t> der, const std::string& what);

}  // namespace orvex
