/*
 * Hashes with SHA-256 and checks P-256 ECDSA signatures through the libcrypto entry points that
 * LoadLibCrypto finds at run time. A hash takes BeginSha256, any number of UpdateSha256 calls,
 * FinishSha256 into a buffer of kSha256Size bytes, and then FreeSha256, which also accepts null.
 * VerifyP256 builds a public key from the two coordinates and makes sure it lies on the curve. It
 * then wraps r and s as a DER signature and verifies that signature against a digest computed
 * beforehand. OpenSSL objects in the key and signature code are held by Owned, so every exit frees
 * them through the library's own free function.
 */
#include "platform/crypto.h"

#include <memory>

#include "platform/posix/openssl_library.h"

namespace orvex::platform {

// The table is kept with the digest, so the later calls use the same entry points that created it.
struct Sha256Context {
  const LibCrypto* lib = nullptr;
  EVP_MD_CTX* md = nullptr;
};

Sha256Context* BeginSha256() {
  std::string error;
  const LibCrypto* lib = LoadLibCrypto(error);
  if (!lib) return nullptr;
  // The unique_ptr deletes the struct on every early return, including a failed EVP_MD_CTX_new;
  // the caller owns the released pointer.
  auto context = std::make_unique<Sha256Context>();
  context->lib = lib;
  context->md = lib->EVP_MD_CTX_new();
  if (!context->md) return nullptr;
  if (lib->EVP_DigestInit_ex(context->md, lib->EVP_sha256(), nullptr) != 1) {
    // Sha256Context has no destructor, so the digest context must be freed here before the
    // unique_ptr deletes the struct.
    lib->EVP_MD_CTX_free(context->md);
    return nullptr;
  }
  return context.release();
}

bool UpdateSha256(Sha256Context* context, const void* data, std::size_t count) {
  return context && context->lib->EVP_DigestUpdate(context->md, data, count) == 1;
}

bool FinishSha256(Sha256Context* context, std::uint8_t* digest) {
  unsigned int size = 0;
  // A digest of any other length than kSha256Size is refused, and `digest` must have room for that
  // many bytes.
  return context && context->lib->EVP_DigestFinal_ex(context->md, digest, &size) == 1 &&
         size == kSha256Size;
}

void FreeSha256(Sha256Context* context) {
  if (!context) return;
  context->lib->EVP_MD_CTX_free(context->md);
  delete context;
}

namespace {

// An OpenSSL object freed through the library's own entry point.
template <typename T>
using Owned = std::unique_ptr<T, void (*)(T*)>;

// The public key from its uncompressed point; null when OpenSSL refuses it (not on the curve).
Owned<EVP_PKEY> ImportKey(const LibCrypto& lib, const std::uint8_t* x, const std::uint8_t* y) {
  Owned<EVP_PKEY> none(nullptr, lib.EVP_PKEY_free);
  unsigned char point[1 + 2 * kP256CoordinateSize];
  // This is the uncompressed point form: 0x04, then x, then y, each kP256CoordinateSize bytes.
  point[0] = 0x04;
  for (std::size_t i = 0; i < kP256CoordinateSize; ++i) {
    point[1 + i] = x[i];
    point[1 + kP256CoordinateSize + i] = y[i];
  }
  Owned<OSSL_PARAM_BLD> builder(lib.OSSL_PARAM_BLD_new(), lib.OSSL_PARAM_BLD_free);
  if (!builder) return none;
  // The array is writable because the builder takes a non-const char pointer.
  char group[] = "prime256v1";
  if (lib.OSSL_PARAM_BLD_push_utf8_string(builder.get(), OSSL_PKEY_PARAM_GROUP_NAME, group, 0) !=
          1 ||
      lib.OSSL_PARAM_BLD_push_octet_string(builder.get(), OSSL_PKEY_PARAM_PUB_KEY, point,
                                           sizeof point) != 1) {
    return none;
  }
  Owned<OSSL_PARAM> params(lib.OSSL_PARAM_BLD_to_param(builder.get()), lib.OSSL_PARAM_free);
  Owned<EVP_PKEY_CTX> context(lib.EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr),
                              lib.EVP_PKEY_CTX_free);
  if (!params || !context || lib.EVP_PKEY_fromdata_init(context.get()) != 1) return none;
  EVP_PKEY* key = nullptr;
  if (lib.EVP_PKEY_fromdata(context.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) != 1) {
    return none;
  }
  // The key gets an owner at once, so a failed curve check below still frees it.
  Owned<EVP_PKEY> owned(key, lib.EVP_PKEY_free);
  // fromdata takes the point as given; the check makes sure it lies on the curve.
  Owned<EVP_PKEY_CTX> check(lib.EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr),
                            lib.EVP_PKEY_CTX_free);
  if (!check || lib.EVP_PKEY_public_check(check.get()) != 1) return none;
  return owned;
}

}  // namespace

SignatureCheck VerifyP256(const std::uint8_t* x, const std::uint8_t* y, const std::uint8_t* digest,
                          const std::uint8_t* r, const std::uint8_t* s) {
  // Without libcrypto nothing can be shown valid: the signature is refused.
  std::string error;
  const LibCrypto* lib = LoadLibCrypto(error);
  if (!lib) return SignatureCheck::kInvalid;
  Owned<EVP_PKEY> key = ImportKey(*lib, x, y);
  // kBadKey keeps a key that OpenSSL will not accept apart from a signature that fails.
  if (!key) return SignatureCheck::kBadKey;
  // libcrypto verifies DER signatures: the two numbers are wrapped again.
  Owned<ECDSA_SIG> signature(lib->ECDSA_SIG_new(), lib->ECDSA_SIG_free);
  // r and s each arrive as a big-endian number of kP256CoordinateSize bytes.
  Owned<BIGNUM> rn(lib->BN_bin2bn(r, kP256CoordinateSize, nullptr), lib->BN_free);
  Owned<BIGNUM> sn(lib->BN_bin2bn(s, kP256CoordinateSize, nullptr), lib->BN_free);
  // ECDSA_SIG_set0 takes the two numbers only when it succeeds, which is why they are released
  // from their holders only after it; on failure those holders free them.
  if (!signature || !rn || !sn || lib->ECDSA_SIG_set0(signature.get(), rn.get(), sn.get()) != 1) {
    return SignatureCheck::kInvalid;
  }
  rn.release();  // owned by the signature now
  sn.release();
  unsigned char* der = nullptr;
  // With `der` null, i2d allocates the buffer itself; once verification has run, the buffer is
  // freed by CRYPTO_free.
  const int derSize = lib->i2d_ECDSA_SIG(signature.get(), &der);
  if (derSize <= 0) return SignatureCheck::kInvalid;
  Owned<EVP_PKEY_CTX> context(lib->EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr),
                              lib->EVP_PKEY_CTX_free);
  // The value stays -1 when no context could be made. EVP_PKEY_verify gives 0 for a mismatch and a
  // negative value for an error, and only 1 counts as valid.
  int verified = -1;
  if (context && lib->EVP_PKEY_verify_init(context.get()) == 1) {
    verified = lib->EVP_PKEY_verify(context.get(), der, static_cast<std::size_t>(derSize), digest,
                                    kSha256Size);
  }
  lib->CRYPTO_free(der, OPENSSL_FILE, OPENSSL_LINE);
  return verified == 1 ? SignatureCheck::kValid : SignatureCheck::kInvalid;
}

}  // namespace orvex::platform
