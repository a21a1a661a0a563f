#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "net/buffer.h"
#include "net/byte_source.h"
#include "net/component.h"
#include "net/connect_thread.h"
#include "net/connection_settings.h"
#include "net/ip_version.h"
#include "net/socket_handle.h"
#include "net/transfer_bounds.h"
#include "net/transport.h"

namespace orvex {

class TStream;

enum TNetMaxLineAction { maException, maSplit };

// The I/O handler: the connection's chain of transports (the socket at the bottom, TLS on top
// when the settings ask for it), the input buffer of received bytes not yet consumed, the
// optional write buffer, and the buffered reads and writes over them. As a byte source it fills
// the input buffer from the top of the chain.
class TNetIOHandlerStack : public TNetComponent, public TNetByteSource {
 public:
  static constexpr int kDefaultMaxLineLength = 16384;
  static constexpr int kDefaultBufferSize = 32768;

  TNetIOHandlerStack();
  ~TNetIOHandlerStack() override;

  // The connection's settings, kept by the client (which outlives the handler's use of them);
  // a handler of its own has the defaults.
  const TNetConnectionSettings& Settings() const { return *settings_; }
  void UseSettings(const TNetConnectionSettings* settings);
  TNetNotifyEvent OnBeforeBind;
  TNetNotifyEvent OnAfterBind;
  // Opens the bottom of the chain instead of connecting a socket (null: the socket). Tests put
  // a connection in memory here; the filters the settings ask for still go on top.
  std::function<std::unique_ptr<TNetTransport>()> OpenBottom;

  // The total and rate bounds of the exchange in progress, kept by the client (null: none). Every
  // wait for bytes and the connect (name lookup included) end when a bound is broken.
  TNetTransferBounds* Bounds = nullptr;
  // The name lookup, run inside the connect limit (the system's; tests put a slow one here).
  TNetLookupFunction LookupHost = platform::LookupHost;

  int MaxLineLength = kDefaultMaxLineLength;
  TNetMaxLineAction MaxLineAction = maException;
  int RecvBufferSize = kDefaultBufferSize;
  int SendBufferSize = kDefaultBufferSize;
  bool UseNagle = true;

  TNetSocketHandle* Binding() const { return binding_.get(); }
  TNetBuffer* InputBuffer() const { return input_buffer_.get(); }
  TNetBuffer* WriteBuffer() const { return write_buffer_.get(); }
  int WriteBufferThreshold() const { return write_buffer_threshold_; }
  bool Opened() const { return opened_; }
  bool ClosedGracefully() const { return closed_gracefully_; }
  bool ReadLnSplit() const { return read_ln_split_; }
  bool ReadLnTimedOut() const { return read_ln_timed_out_; }

  // Connection (open, close, receive step).
  void Open();
  void Close();
  bool Connected();
  void CheckClosed(bool raiseIfClosed, bool ignoreBuffer);
  // One wait and one receive: bytes received, 0 when the peer closed, -1 when the wait ran out.
  int FillInputBuffer(bool raiseIfClosed, int timeout = -1, bool raiseOnTimeout = true);
  TNetBuffer& Input() override { return *input_buffer_; }
  // One wait of ReadTimeout within the exchange's bounds: bytes received, 0 once the peer closed.
  int Fill() override;

  // Reads.
  std::string ReadLn(std::string_view terminator = "\n", int timeout = -1, int maxLineLength = -1);
  void ReadBytes(std::vector<std::uint8_t>& bytes, int count, bool append = true);
  // count bytes, or (readUntilClosed) everything until the peer closes, into the stream.
  void ReadStream(TStream& stream, std::int64_t count = -1, bool readUntilClosed = false);
  std::int32_t ReadInt32();

  // Writes.
  void Write(std::span<const std::uint8_t> bytes);
  void Write(std::string_view text);
  void WriteLn(std::string_view text = {});
  void Write(TStream& stream, std::int64_t size = 0, bool writeSize = false);
  void SendDirect(std::span<const std::uint8_t> bytes);
  void WriteBufferOpen(int threshold = -1);
  void WriteBufferFlush(int count = -1);
  void WriteBufferClose();
  void WriteBufferCancel();
  void WriteBufferClear();

 private:
  void ConnectSocket();
  void ConnectWithTimeout(int timeout);
  // `waitFor(ms)` (true once what it waits for is done) for at most `timeoutMs` (< 0: no limit);
  // a stop asked for through the bounds ends it within kStopCheckMs with ENetTransferStopped.
  bool WaitUnlessStopped(const std::function<bool(int)>& waitFor, int timeoutMs);
  std::string LookUp(const std::string& host, int& limit, std::int64_t started);
  // The connect's limit in ms (0: on the caller's thread, -1: on a thread without limit),
  // shortened to what the exchange's total limit leaves.
  int ConnectLimit() const;
  [[noreturn]] void RaiseConnectTimeout();
  int EffectiveTimeout(int timeout) const;
  // The chain for a connection that is open at its bottom: the filters the settings ask for.
  // The chain over the bottom layer that `openBottom` makes (called again when a proxy closes
  // the connection after a 407): the CONNECT tunnel and TLS, as the settings ask.
  std::unique_ptr<TNetTransport> AddFilters(
      const std::function<std::unique_ptr<TNetTransport>()>& openBottom);
  bool Live() const { return transport_ && transport_->Open(); }

  std::unique_ptr<TNetSocketHandle> binding_;
  std::unique_ptr<TNetBuffer> input_buffer_;
  std::unique_ptr<TNetBuffer> write_buffer_;
  std::unique_ptr<TNetTransport> transport_;
  const TNetConnectionSettings* settings_;
  int write_buffer_threshold_ = 0;
  bool opened_ = false;
  bool closed_gracefully_ = false;
  bool read_ln_split_ = false;
  bool read_ln_timed_out_ = false;
};

// The wrap-aware difference of two readings of a 32-bit millisecond counter.
std::uint32_t TickDiff(std::uint32_t oldTicks, std::uint32_t newTicks);

}  // namespace orvex
