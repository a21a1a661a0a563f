/*
 * Drives a platform TLS session that works only on memory: the constructor creates it, Handshake
 * feeds it ciphertext and sends what it produces until it reports success, and Send and Receive
 * then encrypt and decrypt records. Received ciphertext sits in cipher_ between begin_ and end_.
 * Every session call gets that range from Pending and is followed by Take for what it consumed,
 * and ReceiveCipher appends one read from the next layer at end_.
 */
#include "net/tls_transport.h"

#include <algorithm>
#include <cstring>

#include "core/clock.h"
#include "net/exceptions.h"

namespace orvex {

namespace {

std::string HandshakeFailed(const std::string& host, const std::string& detail) {
  return "TLS handshake with " + host + " failed: " + detail;
}

std::string HandshakeTimedOut(const std::string& host) {
  return "TLS handshake with " + host + " timed out";
}

std::string RecordFailed(const std::string& host, const std::string& detail) {
  return "TLS record from " + host + " is not valid: " + detail;
}

}  // namespace

TNetTlsTransport::TNetTlsTransport(std::unique_ptr<TNetTransport> next, const std::string& host,
                                   const TNetTrustAnchors& anchors)
    : TNetFilterTransport(std::move(next)), host_(host) {
  std::string error;
  session_ = platform::CreateTlsClient(host, anchors, error);
  // Throwing here means no object with a null session_ is ever built, so the destructor never sees
  // one.
  if (!session_) throw ENetTlsError("TLS session cannot be set up: " + error);
  cipher_.resize(kCipherCapacity);
}

TNetTlsTransport::~TNetTlsTransport() {
  platform::DestroyTlsSession(session_);
}

std::span<std::uint8_t> TNetTlsTransport::Pending() {
  return std::span<std::uint8_t>(cipher_).subspan(begin_, end_ - begin_);
}

void TNetTlsTransport::Take(std::size_t count) {
  // Clamped to what is pending; once everything is consumed both indices go back to 0, so the next
  // read starts at the front without a move.
  begin_ += std::min(count, end_ - begin_);
  if (begin_ == end_) begin_ = end_ = 0;
}

// Four certificate statuses become ENetCertificateError with their reason. A peer close is worded
// as a handshake failure whatever `handshake` says, and any other status is worded as a handshake
// or record failure according to `handshake`.
void TNetTlsTransport::Fail(const platform::TlsResult& result, bool handshake) const {
  using platform::TlsStatus;
  const char* reason = nullptr;
  switch (result.status) {
    case TlsStatus::kUntrustedIssuer:
      reason = kTextUntrustedIssuer;
      break;
    case TlsStatus::kNameMismatch:
      reason = kTextNameMismatch;
      break;
    case TlsStatus::kExpired:
      reason = kTextCertificateExpired;
      break;
    case TlsStatus::kBadCertificate:
      reason = kTextBadCertificate;
      break;
    case TlsStatus::kClosed:
      throw ENetTlsError(HandshakeFailed(host_, kTextTlsPeerClosed));
    default:
      throw ENetTlsError(handshake ? HandshakeFailed(host_, result.error)
                                   : RecordFailed(host_, result.error));
  }
  std::string text = "Certificate of " + host_ + " refused: " + reason;
  if (!result.error.empty()) text += " (" + result.error + ")";
  throw ENetCertificateError(text);
}

void TNetTlsTransport::Handshake(int waitMs, int totalMs) {
  const std::int64_t start = NowMs();
  std::vector<std::uint8_t> toSend;
  for (;;) {
    std::size_t consumed = 0;
    toSend.clear();
    platform::TlsResult result = platform::TlsHandshake(session_, Pending(), consumed, toSend);
    Take(consumed);
    if (result.status != platform::TlsStatus::kOk &&
        result.status != platform::TlsStatus::kWantInput) {
      Fail(result, true);
    }
    // Sent before the kOk return, so the session's last handshake output still reaches the peer.
    if (!toSend.empty()) SendAll(toSend);
    if (result.status == platform::TlsStatus::kOk) return;

    // Example: waitMs 5000, totalMs 3000 and 1200 ms already spent give left 1800, so this wait
    // lasts 1800 ms; with waitMs -2 it would also be 1800.
    int wait = waitMs;
    if (totalMs > 0) {
      const std::int64_t elapsed = MillisecondsSince(start);
      if (elapsed >= totalMs) throw ENetTlsError(HandshakeTimedOut(host_));
      int left = totalMs - static_cast<int>(elapsed);
      wait = wait < 0 ? left : std::min(wait, left);
    }
    const int received = ReceiveCipher(wait);
    // A timed-out wait is reported as the handshake's own timeout once totalMs has passed,
    // otherwise as a plain read timeout.
    if (received < 0) {
      if (totalMs > 0 && MillisecondsSince(start) >= totalMs) {
        throw ENetTlsError(HandshakeTimedOut(host_));
      }
      throw ENetReadTimeout(kTextReadTimeout);
    }
    if (received == 0) throw ENetTlsError(HandshakeFailed(host_, kTextTlsPeerClosed));
  }
}

int TNetTlsTransport::Send(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> records;
  platform::TlsResult result = platform::TlsEncrypt(session_, bytes, records);
  if (result.status != platform::TlsStatus::kOk) Fail(result, false);
  SendAll(records);
  return static_cast<int>(bytes.size());
}

// A close_notify (-1 from Decrypt) becomes 0, the orderly end. Buffered records are decrypted
// before any wait, and the next layer is read only when the session needs more input.
int TNetTlsTransport::Receive(std::span<std::uint8_t> into, int timeoutMs) {
  for (;;) {
    const int n = Decrypt(into);
    if (n != 0) return std::max(n, 0);
    const int received = ReceiveCipher(timeoutMs);
    if (received < 0) return -1;
    if (received == 0) {
      // The peer closed TCP: with part of a record still unread that is a cut, not an end.
      if (end_ > begin_) throw ENetTlsError(RecordFailed(host_, kTextTlsRecordCut));
      return 0;
    }
  }
}

// Take runs before the status is looked at, so bytes the session consumed are dropped even when it
// reports a close or an error.
int TNetTlsTransport::Decrypt(std::span<std::uint8_t> plaintext) {
  std::size_t consumed = 0;
  std::size_t produced = 0;
  platform::TlsResult result =
      platform::TlsDecrypt(session_, Pending(), consumed, plaintext, produced);
  Take(consumed);
  switch (result.status) {
    case platform::TlsStatus::kOk:
      return static_cast<int>(produced);
    case platform::TlsStatus::kWantInput:
      return 0;
    case platform::TlsStatus::kClosed:
      return -1;
    default:
      Fail(result, false);
  }
}

int TNetTlsTransport::ReceiveCipher(int timeoutMs) {
  // Keep room for a whole record behind what waits: move the waiting bytes (less than one
  // record, as the session takes every whole one) to the front when the room runs short.
  if (cipher_.size() - end_ < static_cast<std::size_t>(kMaxRecord) && begin_ > 0) {
    // Example: begin_ 60000 and end_ 62000 in the 69632-byte buffer leave 7632 free, under 18432,
    // so the 2000 waiting bytes move to the front and end_ becomes 2000.
    std::memmove(cipher_.data(), cipher_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  if (end_ == cipher_.size()) {
    // A record longer than TLS allows was announced.
    throw ENetTlsError(RecordFailed(host_, kTextTlsRecordTooLong));
  }
  const int n = Next().Receive(std::span<std::uint8_t>(cipher_).subspan(end_), timeoutMs);
  if (n > 0) end_ += static_cast<std::size_t>(n);
  return n;
}

}  // namespace orvex
