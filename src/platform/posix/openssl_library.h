// OpenSSL is opened at its first use, not linked: a launcher that only watches its application
// (no https URL, no key) never maps libssl or libcrypto, which would be a fifth of its memory.
// The headers still give the types and the signatures; the table holds the entry points.
#pragma once

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/ecdsa.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <string>

namespace orvex::platform {

// Entry points of libcrypto (digests, signatures, BIOs, errors, certificates).
#define ORVEX_LIBCRYPTO_FUNCTIONS(X)  \
  X(BIO_clear_flags)                  \
  X(BIO_free)                         \
  X(BIO_get_data)                     \
  X(BIO_get_new_index)                \
  X(BIO_meth_new)                     \
  X(BIO_meth_set_create)              \
  X(BIO_meth_set_ctrl)                \
  X(BIO_meth_set_read)                \
  X(BIO_meth_set_write)               \
  X(BIO_new)                          \
  X(BIO_set_data)                     \
  X(BIO_set_flags)                    \
  X(BIO_set_init)                     \
  X(BN_bin2bn)                        \
  X(BN_free)                          \
  X(CRYPTO_free)                      \
  X(d2i_X509)                         \
  X(ECDSA_SIG_free)                   \
  X(ECDSA_SIG_new)                    \
  X(ECDSA_SIG_set0)                   \
  X(ERR_clear_error)                  \
  X(ERR_error_string_n)               \
  X(ERR_get_error)                    \
  X(EVP_DigestFinal_ex)               \
  X(EVP_DigestInit_ex)                \
  X(EVP_DigestUpdate)                 \
  X(EVP_MD_CTX_free)                  \
  X(EVP_MD_CTX_new)                   \
  X(EVP_PKEY_CTX_free)                \
  X(EVP_PKEY_CTX_new_from_name)       \
  X(EVP_PKEY_CTX_new_from_pkey)       \
  X(EVP_PKEY_free)                    \
  X(EVP_PKEY_fromdata)                \
  X(EVP_PKEY_fromdata_init)           \
  X(EVP_PKEY_public_check)            \
  X(EVP_PKEY_verify)                  \
  X(EVP_PKEY_verify_init)             \
  X(EVP_sha256)                       \
  X(i2d_ECDSA_SIG)                    \
  X(OSSL_PARAM_BLD_free)              \
  X(OSSL_PARAM_BLD_new)               \
  X(OSSL_PARAM_BLD_push_octet_string) \
  X(OSSL_PARAM_BLD_push_utf8_string)  \
  X(OSSL_PARAM_BLD_to_param)          \
  X(OSSL_PARAM_free)                  \
  X(X509_STORE_add_cert)              \
  X(X509_VERIFY_PARAM_set1_ip_asc)    \
  X(X509_free)                        \
  X(X509_verify_cert_error_string)

// Entry points of libssl (TLS sessions).
#define ORVEX_LIBSSL_FUNCTIONS(X)     \
  X(SSL_CTX_ctrl)                     \
  X(SSL_CTX_free)                     \
  X(SSL_CTX_get_cert_store)           \
  X(SSL_CTX_new)                      \
  X(SSL_CTX_set_default_verify_paths) \
  X(SSL_CTX_set_verify)               \
  X(SSL_ctrl)                         \
  X(SSL_do_handshake)                 \
  X(SSL_free)                         \
  X(SSL_get0_param)                   \
  X(SSL_get_error)                    \
  X(SSL_get_verify_result)            \
  X(SSL_new)                          \
  X(SSL_read_ex)                      \
  X(SSL_set1_host)                    \
  X(SSL_set_bio)                      \
  X(SSL_set_connect_state)            \
  X(SSL_set_hostflags)                \
  X(SSL_write_ex)                     \
  X(TLS_client_method)

#define ORVEX_OPENSSL_MEMBER(name) decltype(&::name) name = nullptr;

struct LibCrypto {
  ORVEX_LIBCRYPTO_FUNCTIONS(ORVEX_OPENSSL_MEMBER)
};

struct LibSsl {
  ORVEX_LIBSSL_FUNCTIONS(ORVEX_OPENSSL_MEMBER)
};

#undef ORVEX_OPENSSL_MEMBER

// The libraries are opened once, at the first call, and stay open. Null, with `error` set to a
// text that names the missing library or entry point, when they cannot be used.
const LibCrypto* LoadLibCrypto(std::string& error);
// libssl needs libcrypto as well: both come back loaded, or the call fails.
const LibSsl* LoadLibSsl(std::string& error);

}  // namespace orvex::platform
