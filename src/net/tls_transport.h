#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "net/connection_settings.h"
#include "net/transport.h"
#include "platform/tls.h"

namespace orvex {

// TLS as a filter over the next layer: the handshake, then records both ways. The platform's
// session works on memory; this layer moves the ciphertext between it and the layer beneath and
// raises ENetTlsError / ENetCertificateError on failure.
class TNetTlsTransport : public TNetFilterTransport {
 public:
  // Received ciphertext waiting for a whole record is held here: twice the largest record,
  // plus room for one receive.
  static constexpr int kMaxRecord = 16384 + 2048;
  static constexpr int kCipherCapacity = 2 * kMaxRecord + 32768;

  TNetTlsTransport(std::unique_ptr<TNetTransport> next, const std::string& host,
                   const TNetTrustAnchors& anchors);
  ~TNetTlsTransport() override;
  TNetTlsTransport(const TNetTlsTransport&) = delete;
  TNetTlsTransport& operator=(const TNetTlsTransport&) = delete;

  // Runs the handshake: each wait for the peer at most waitMs (-2: no limit), the whole
  // handshake at most totalMs (<= 0: no limit of its own).
  void Handshake(int waitMs, int totalMs);

  // Sends `bytes` as records: all of them are taken, or the send raises.
  int Send(std::span<const std::uint8_t> bytes) override;
  // Plaintext of records already received comes first; then the next layer is waited on and
  // read until a whole record gives plaintext, each wait bounded by timeoutMs. A close_notify, or
  // the peer's close between records, ends the stream in order; a close inside a record raises.
  int Receive(std::span<std::uint8_t> into, int timeoutMs) override;

 private:
  // Decrypts what was received into `plaintext`: the count written (> 0), 0 when more bytes
  // from the peer are needed, -1 when the peer ended the session.
  int Decrypt(std::span<std::uint8_t> plaintext);
  // One receive of ciphertext from the next layer: the count, 0 when the peer closed, -1 when
  // the wait ran out.
  int ReceiveCipher(int timeoutMs);
  std::span<std::uint8_t> Pending();
  void Take(std::size_t count);
  [[noreturn]] void Fail(const platform::TlsResult& result, bool handshake) const;

  std::string host_;
  platform::TlsSession* session_ = nullptr;
  std::vector<std::uint8_t> cipher_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

}  // namespace orvex
