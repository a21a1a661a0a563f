// TLS client sessions with OpenSSL. The session's BIO reads straight from the caller's span and
// writes into the caller's vector, so no ciphertext is copied into an intermediate memory BIO.
#include "platform/tls.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/posix/openssl_library.h"

namespace orvex::platform {

struct TlsSession {
  SSL_CTX* context = nullptr;
  SSL* ssl = nullptr;
  // The peer's bytes of the current call, how many of them make whole records (all the BIO
  // hands out), and how many it handed out.
  std::span<std::uint8_t> in;
  std::size_t whole = 0;
  std::size_t taken = 0;
  // Where the BIO puts bytes to send: the current call's vector, else `pending`.
  std::vector<std::uint8_t>* out = nullptr;
  std::vector<std::uint8_t> pending;
};

namespace {

// The libraries' tables. CreateTlsClient loads them or fails, and every other entry point (and
// every BIO callback) runs on a session it made, so here they are always loaded.
const LibCrypto& Crypto() {
  std::string error;
  return *LoadLibCrypto(error);
}

const LibSsl& Ssl() {
  std::string error;
  return *LoadLibSsl(error);
}

// The longest record body TLS allows (2^14 bytes of plaintext plus expansion).
constexpr std::size_t kMaxRecordBody = 16384 + 2048;

// How many of `in`'s bytes make whole records. OpenSSL is handed only those: given the start of a
// record, it keeps it out of sight, and a close that cuts the record would look like a clean
// end. Left with the caller, the cut shows (Schannel leaves an incomplete record the same way).
// A header announcing more than TLS allows is handed over whole, for OpenSSL to refuse.
std::size_t WholeRecords(std::span<const std::uint8_t> in) {
  constexpr std::size_t kHeader = 5;
  std::size_t at = 0;
  while (in.size() - at >= kHeader) {
    const std::size_t length = std::size_t{in[at + 3]} << 8 | in[at + 4];
    if (length > kMaxRecordBody) return in.size();
    if (in.size() - at - kHeader < length) break;
    at += kHeader + length;
  }
  return at;
}

int BioRead(BIO* bio, char* data, int size) {
  auto* session = static_cast<TlsSession*>(Crypto().BIO_get_data(bio));
  Crypto().BIO_clear_flags(bio, BIO_FLAGS_RWS | BIO_FLAGS_SHOULD_RETRY);
  std::size_t left = session->whole - session->taken;
  if (left == 0) {
    Crypto().BIO_set_flags(bio, BIO_FLAGS_READ | BIO_FLAGS_SHOULD_RETRY);
    return -1;
  }
  std::size_t n = std::min<std::size_t>(left, static_cast<std::size_t>(size));
  std::memcpy(data, session->in.data() + session->taken, n);
  session->taken += n;
  return static_cast<int>(n);
}

int BioWrite(BIO* bio, const char* data, int size) {
  auto* session = static_cast<TlsSession*>(Crypto().BIO_get_data(bio));
  Crypto().BIO_clear_flags(bio, BIO_FLAGS_RWS | BIO_FLAGS_SHOULD_RETRY);
  std::vector<std::uint8_t>& out = session->out ? *session->out : session->pending;
  out.insert(out.end(), data, data + size);
  return size;
}

long BioControl(BIO*, int command, long, void*) {
  return command == BIO_CTRL_FLUSH ? 1 : 0;
}

int BioCreate(BIO* bio) {
  Crypto().BIO_set_init(bio, 1);
  return 1;
}

BIO_METHOD* SessionBioMethod() {
  static BIO_METHOD* method = [] {
    BIO_METHOD* m =
        Crypto().BIO_meth_new(Crypto().BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "orvex session");
    if (m) {
      Crypto().BIO_meth_set_read(m, BioRead);
      Crypto().BIO_meth_set_write(m, BioWrite);
      Crypto().BIO_meth_set_ctrl(m, BioControl);
      Crypto().BIO_meth_set_create(m, BioCreate);
    }
    return m;
  }();
  return method;
}

// The oldest queued OpenSSL error as text (the queue is emptied).
std::string ErrorQueueText(const char* fallback) {
  unsigned long code = Crypto().ERR_get_error();
  std::string text = fallback;
  if (code != 0) {
    char buffer[256];
    Crypto().ERR_error_string_n(code, buffer, sizeof buffer);
    text = buffer;
  }
  Crypto().ERR_clear_error();
  return text;
}

TlsResult CertificateResult(long verify) {
  TlsResult result;
  result.error = Crypto().X509_verify_cert_error_string(verify);
  switch (verify) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
      result.status = TlsStatus::kExpired;
      break;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
      result.status = TlsStatus::kNameMismatch;
      break;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_CERT_UNTRUSTED:
      result.status = TlsStatus::kUntrustedIssuer;
      break;
    default:
      result.status = TlsStatus::kBadCertificate;
      break;
  }
  return result;
}

// The outcome of an SSL call that did not succeed.
TlsResult FailureOf(TlsSession* session, int code) {
  TlsResult result;
  switch (Ssl().SSL_get_error(session->ssl, code)) {
    case SSL_ERROR_WANT_READ:
      result.status = TlsStatus::kWantInput;
      return result;
    case SSL_ERROR_ZERO_RETURN:
      result.status = TlsStatus::kClosed;
      return result;
    default:
      break;
  }
  long verify = Ssl().SSL_get_verify_result(session->ssl);
  if (verify != X509_V_OK) {
    Crypto().ERR_clear_error();
    return CertificateResult(verify);
  }
  result.status = TlsStatus::kFailed;
  result.error = ErrorQueueText("the TLS exchange failed");
  return result;
}

// Points the session's BIO at this call's buffers for the length of the call.
class CallBuffers {
 public:
  CallBuffers(TlsSession* session, std::span<std::uint8_t> in, std::vector<std::uint8_t>* out)
      : session_(session) {
    Crypto().ERR_clear_error();
    session->in = in;
    session->whole = WholeRecords(in);
    session->taken = 0;
    session->out = out;
    if (out && !session->pending.empty()) {
      out->insert(out->end(), session->pending.begin(), session->pending.end());
      session->pending.clear();
    }
  }
  ~CallBuffers() {
    session_->in = {};
    session_->whole = 0;
    session_->out = nullptr;
  }
  CallBuffers(const CallBuffers&) = delete;
  CallBuffers& operator=(const CallBuffers&) = delete;

 private:
  TlsSession* session_;
};

}  // namespace

TlsSession* CreateTlsClient(const std::string& host, const TlsAnchors& anchors,
                            std::string& error) {
  // The first https request opens the libraries; without them it fails with the reason.
  if (!LoadLibSsl(error)) return nullptr;
  Crypto().ERR_clear_error();
  auto session = std::make_unique<TlsSession>();
  session->context = Ssl().SSL_CTX_new(Ssl().TLS_client_method());
  if (!session->context) {
    error = ErrorQueueText("no TLS context");
    return nullptr;
  }
  std::unique_ptr<TlsSession, void (*)(TlsSession*)> guard(session.release(), DestroyTlsSession);
  TlsSession* s = guard.get();
  Ssl().SSL_CTX_ctrl(s->context, SSL_CTRL_SET_MIN_PROTO_VERSION, TLS1_2_VERSION, nullptr);
  Ssl().SSL_CTX_set_verify(s->context, SSL_VERIFY_PEER, nullptr);
  if (anchors.empty()) {
    if (Ssl().SSL_CTX_set_default_verify_paths(s->context) != 1) {
      error = ErrorQueueText("the system's trust store cannot be read");
      return nullptr;
    }
  } else {
    X509_STORE* store = Ssl().SSL_CTX_get_cert_store(s->context);
    for (const auto& der : anchors) {
      const unsigned char* p = der.data();
      X509* certificate = Crypto().d2i_X509(nullptr, &p, static_cast<long>(der.size()));
      if (!certificate || p != der.data() + der.size()) {
        Crypto().X509_free(certificate);
        error = "a trust anchor is not a certificate";
        Crypto().ERR_clear_error();
        return nullptr;
      }
      int added = Crypto().X509_STORE_add_cert(store, certificate);
      Crypto().X509_free(certificate);
      if (added != 1) {
        error = ErrorQueueText("a trust anchor cannot be used");
        return nullptr;
      }
    }
  }
  s->ssl = Ssl().SSL_new(s->context);
  BIO_METHOD* method = SessionBioMethod();
  BIO* bio = method ? Crypto().BIO_new(method) : nullptr;
  if (!s->ssl || !bio) {
    Crypto().BIO_free(bio);
    error = ErrorQueueText("no TLS session");
    return nullptr;
  }
  Crypto().BIO_set_data(bio, s);
  Ssl().SSL_set_bio(s->ssl, bio, bio);  // the session owns the one reference
  Ssl().SSL_set_connect_state(s->ssl);
  X509_VERIFY_PARAM* param = Ssl().SSL_get0_param(s->ssl);
  // An address is checked against the certificate's IP entries; a name goes out as SNI too.
  if (Crypto().X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) != 1) {
    Crypto().ERR_clear_error();
    Ssl().SSL_set_hostflags(s->ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    if (Ssl().SSL_set1_host(s->ssl, host.c_str()) != 1 ||
        Ssl().SSL_ctrl(s->ssl, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                       const_cast<char*>(host.c_str())) != 1) {
      error = ErrorQueueText("the host name cannot be used for TLS");
      return nullptr;
    }
  }
  return guard.release();
}

void DestroyTlsSession(TlsSession* session) {
  if (!session) return;
  Ssl().SSL_free(session->ssl);
  Ssl().SSL_CTX_free(session->context);
  delete session;
}

TlsResult TlsHandshake(TlsSession* session, std::span<std::uint8_t> received, std::size_t& consumed,
                       std::vector<std::uint8_t>& toSend) {
  CallBuffers call(session, received, &toSend);
  int code = Ssl().SSL_do_handshake(session->ssl);
  consumed = session->taken;
  if (code == 1) return {};
  return FailureOf(session, code);
}

TlsResult TlsEncrypt(TlsSession* session, std::span<const std::uint8_t> plaintext,
                     std::vector<std::uint8_t>& records) {
  CallBuffers call(session, {}, &records);
  std::size_t offset = 0;
  while (offset < plaintext.size()) {
    std::size_t written = 0;
    int code = Ssl().SSL_write_ex(session->ssl, plaintext.data() + offset,
                                  plaintext.size() - offset, &written);
    if (code != 1) return FailureOf(session, code);
    offset += written;
  }
  return {};
}

TlsResult TlsDecrypt(TlsSession* session, std::span<std::uint8_t> received, std::size_t& consumed,
                     std::span<std::uint8_t> plaintext, std::size_t& produced) {
  // Bytes the session must send meanwhile (a key update's answer) wait for the next encrypt.
  CallBuffers call(session, received, nullptr);
  produced = 0;
  TlsResult result;
  while (produced < plaintext.size()) {
    std::size_t n = 0;
    int code = Ssl().SSL_read_ex(session->ssl, plaintext.data() + produced,
                                 plaintext.size() - produced, &n);
    if (code == 1) {
      produced += n;
      continue;
    }
    result = FailureOf(session, code);
    break;
  }
  consumed = session->taken;
  // Plaintext already delivered counts first; a close or failure behind it shows on the next
  // call, which finds the same state.
  if (produced > 0) return {};
  return result;
}

}  // namespace orvex::platform
