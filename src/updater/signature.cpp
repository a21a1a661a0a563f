/*
 * Loads ECDSA P-256 public keys from a size-bounded PEM file and checks DER signatures over the
 * SHA-256 of a text against one key or several. LoadP256PublicKeys reads the whole file, splits it
 * into "PUBLIC KEY" blocks and parses each one. The one-key VerifyP256Signature wraps its key in a
 * one-element vector and hands it to the several-key form, which parses the signature once, hashes
 * once and asks the platform about each key.
 */
#include "updater/signature.h"

#include "core/exception.h"
#include "core/pem.h"
#include "platform/crypto.h"
#include "stream/stream.h"
#include "updater/digest_stream.h"

namespace orvex {

namespace {

[[noreturn]] void BadKey() {
  throw Exception("The public key is not a P-256 public key: its point is not on the curve");
}

}  // namespace

std::vector<P256PublicKey> LoadP256PublicKeys(const std::string& path) {
  std::string text;
  {
    TFileStream file(path, TFileStream::Mode::OpenRead);
    // The size is checked before the buffer is sized, so a file that is too large is refused
    // before anything is allocated or read.
    if (file.Size() > static_cast<std::int64_t>(kMaxPublicKeyFileSize)) {
      throw Exception(path + " is not a P-256 public key: the file is too large");
    }
    text.resize(static_cast<std::size_t>(file.Size()));
    std::size_t done = 0;
    while (done < text.size()) {
      const std::size_t n = file.Read(text.data() + done, text.size() - done);
      // A read that returns 0 ends the loop early, and the resize below then cuts the text down to
      // the bytes that actually came.
      if (n == 0) break;
      done += n;
    }
    text.resize(done);
  }
  const auto blocks = DecodePemBlocks(text, "PUBLIC KEY");
  if (blocks.empty() || blocks.size() > kMaxPublicKeys) {
    throw Exception(path + " is not a P-256 public key: it must hold 1 to " +
                    std::to_string(kMaxPublicKeys) + " PEM PUBLIC KEY blocks");
  }
  std::vector<P256PublicKey> keys;
  for (const auto& block : blocks) {
    const std::optional<P256PublicKey> key = ReadP256PublicKey(block);
    if (!key) throw Exception(path + " is not a P-256 public key");
    keys.push_back(*key);
  }
  return keys;
}

void VerifyP256Signature(const P256PublicKey& key, std::string_view text,
                         std::span<const std::uint8_t> der, const std::string& what) {
  VerifyP256Signature(std::vector<P256PublicKey>{key}, text, der, what);
}

void VerifyP256Signature(const std::vector<P256PublicKey>& keys, std::string_view text,
                         std::span<const std::uint8_t> der, const std::string& what) {
  const std::optional<EcdsaP256Signature> signature = ReadEcdsaP256Signature(der);
  if (!signature) throw Exception("Signature of " + what + " is malformed");
  TSha256 hash;
  hash.Update(text.data(), text.size());
  const auto digest = hash.Finish();
  bool verified = false;
  // Every key is tried even after one verifies, because the break below leaves only the switch, so
  // a later key that reports kBadKey still throws.
  for (const P256PublicKey& key : keys) {
    switch (platform::VerifyP256(key.x.data(), key.y.data(), digest.data(), signature->r.data(),
                                 signature->s.data())) {
      case platform::SignatureCheck::kValid:
        verified = true;
        break;
      case platform::SignatureCheck::kBadKey:
        BadKey();
      case platform::SignatureCheck::kInvalid:
        break;
    }
  }
  if (!verified) throw Exception("Signature of " + what + " does not verify");
}

}  // namespace orvex
