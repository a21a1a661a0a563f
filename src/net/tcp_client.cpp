/*
 * Connects and disconnects a client through its IO handler stack, which the caller supplies
 * through SetIOHandler or Connect creates and owns. Either way the handler is pointed at the
 * client's settings, its transfer bounds and the client as work target, so progress and limits
 * flow back to the client. Connect requires a host and a port. On any failure it closes the
 * handler and drops it if the client created it.
 */
#include "net/tcp_client.h"

#include "net/exceptions.h"

namespace orvex {

TNetTCPClient::TNetTCPClient() = default;

TNetTCPClient::~TNetTCPClient() {
  if (io_handler_) io_handler_->Close();
}

void TNetTCPClient::SetBoundPortRange(int min, int max) {
  settings_.BoundPortMin = min;
  settings_.BoundPortMax = max;
}

void TNetTCPClient::SetIOHandler(std::unique_ptr<TNetIOHandlerStack> handler) {
  io_handler_ = std::move(handler);
  // A handler passed in is not managed, so a failed Connect closes it but keeps it.
  managed_io_handler_ = false;
  if (io_handler_) {
    io_handler_->SetWorkTarget(this);
    io_handler_->UseSettings(&settings_);
    io_handler_->Bounds = &bounds_;
  }
}

void TNetTCPClient::Connect() {
  if (Connected()) throw ENetAlreadyConnected(kTextAlreadyConnected);
  if (settings_.Host.empty()) throw ENetHostRequired("");
  if (settings_.Port == 0) throw ENetPortRequired("");
  try {
    if (!io_handler_) {
      io_handler_ = std::make_unique<TNetIOHandlerStack>();
      io_handler_->OnStatus = OnStatus;
      io_handler_->SetWorkTarget(this);
      managed_io_handler_ = true;
    }
    TNetIOHandlerStack& handler = *io_handler_;
    handler.UseSettings(&settings_);
    handler.OnBeforeBind = OnBeforeBind;
    handler.OnAfterBind = OnAfterBind;
    handler.Bounds = &bounds_;
    handler.Open();
    DoStatus(hsConnected, settings_.Host);
    if (OnConnected) OnConnected(this);
  } catch (...) {
    if (io_handler_) io_handler_->Close();
    if (managed_io_handler_) {
      io_handler_.reset();
      managed_io_handler_ = false;
    }
    throw;
  }
}

void TNetTCPClient::Disconnect() {
  auto close = [this] {
    if (io_handler_ && io_handler_->Opened()) {
      DoStatus(hsDisconnecting);
      io_handler_->Close();
      DoOnDisconnected();
      DoStatus(hsDisconnected);
    }
  };
  try {
    Connected();  // nothing is sent to the peer; the poll notices what already arrived
  } catch (...) {
    // Even when the poll throws, the handler is closed and the disconnect callbacks run before the
    // error propagates.
    close();
    throw;
  }
  close();
}

void TNetTCPClient::DoOnDisconnected() {
  if (OnDisconnected) OnDisconnected(this);
}

bool TNetTCPClient::Connected() {
  return io_handler_ ? io_handler_->Connected() : false;
}

void TNetTCPClient::CheckClosed(bool raiseIfClosed) {
  // With a handler, the handler's check decides; without one, the client counts as not connected.
  if (io_handler_) return io_handler_->CheckClosed(raiseIfClosed, false);
  if (raiseIfClosed) throw ENetException(kTextNotConnected);
}

}  // namespace orvex
