/*
 * Sends bytes, text and stream contents through the handler's transport, optionally gathering them
 * in a write buffer first. Every Write overload ends in the byte-span Write. That Write either
 * appends to the open write buffer, flushing a threshold's worth once it fills, or hands the bytes
 * to SendDirect. SendDirect checks the connection, sends in pieces and reports each piece's
 * progress. A buffer opened with WriteBufferOpen holds bytes until it is flushed or closed, and
 * WriteBufferCancel drops them.
 */
#include <algorithm>

#include "net/exceptions.h"
#include "net/io_handler.h"
#include "stream/stream.h"

namespace orvex {

void TNetIOHandlerStack::Write(std::span<const std::uint8_t> bytes) {
  // Empty input does nothing at all: the buffer does not grow and the connection is not checked.
  if (bytes.empty()) return;
  if (write_buffer_) {
    write_buffer_->Append(bytes);
    // A threshold of 0 or less lets the buffer grow until flushed or closed. Otherwise reaching it
    // sends exactly threshold bytes and keeps the rest: threshold 100 with 130 buffered sends 100
    // and keeps 30.
    if (write_buffer_threshold_ > 0 && write_buffer_->Size() >= write_buffer_threshold_)
      WriteBufferFlush(write_buffer_threshold_);
    return;
  }
  SendDirect(bytes);
}

void TNetIOHandlerStack::Write(std::string_view text) {
  Write(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()),
                                      text.size()));
}

void TNetIOHandlerStack::WriteLn(std::string_view text) {
  std::string line(text);
  // Lines end with CR LF whatever the platform.
  line += "\r\n";
  Write(std::string_view(line));
}

void TNetIOHandlerStack::SendDirect(std::span<const std::uint8_t> bytes) {
  CheckClosed(true, true);
  if (!transport_) throw ENetClosedSocket(kTextClosedSocket);
  std::size_t offset = 0;
  do {
    std::size_t left = bytes.size() - offset;
    // Each send call gets at most 0x40000000 bytes (1 GiB), so the count fits the int the
    // transport returns.
    auto part = bytes.subspan(offset, std::min<std::size_t>(left, 0x40000000));
    int n = transport_->Send(part);
    // A send of zero bytes marks the peer as gracefully closed before CheckClosed looks at the
    // connection again.
    closed_gracefully_ = n == 0;
    CheckClosed(true, false);
    DoWork(wmWrite, n);
    offset += static_cast<std::size_t>(n);
  } while (offset < bytes.size());
}

void TNetIOHandlerStack::Write(TStream& stream, std::int64_t size, bool writeSize) {
  // A negative size means the rest of the stream from its current position; zero means the whole
  // stream, rewound first.
  if (size < 0) {
    size = stream.Size() - stream.Position();
  } else if (size == 0) {
    stream.SetPosition(0);
    size = stream.Size();
  }
  // The size must fit a signed 32-bit value, since the optional prefix carries it in four bytes.
  if (size > 2147483647) throw ENetIoHandlerRequiresLargeStream("");
  if (writeSize) {
    auto value = static_cast<std::uint32_t>(size);
    // The length prefix is big-endian: a size of 258 goes out as 00 00 01 02.
    std::uint8_t bytes[4] = {
        static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
        static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
    Write(std::span<const std::uint8_t>(bytes));
  }
  BeginWork(wmWrite, size);
  try {
    std::vector<std::uint8_t> block;
    while (size > 0) {
      // Blocks are at most SendBufferSize bytes, and at least 1 even when that setting is 0 or
      // negative.
      block.resize(
          static_cast<std::size_t>(std::min<std::int64_t>(size, std::max(1, SendBufferSize))));
      std::size_t n = stream.Read(block.data(), block.size());
      // A stream shorter than the announced size raises instead of looping forever.
      if (n == 0) throw ENetNoDataToRead(kTextNoDataToRead);
      Write(std::span<const std::uint8_t>(block.data(), n));
      size -= static_cast<std::int64_t>(n);
    }
  } catch (...) {
    EndWork(wmWrite);
    throw;
  }
  EndWork(wmWrite);
}

void TNetIOHandlerStack::WriteBufferOpen(int threshold) {
  if (write_buffer_)
    write_buffer_->Clear();
  else
    write_buffer_ = std::make_unique<TNetBuffer>();
  write_buffer_threshold_ = threshold;
}

void TNetIOHandlerStack::WriteBufferFlush(int count) {
  if (!write_buffer_ || write_buffer_->Size() == 0) return;
  std::vector<std::uint8_t> bytes;
  // A negative count extracts everything buffered.
  write_buffer_->ExtractBytes(bytes, count < 0 ? -1 : std::min(count, write_buffer_->Size()));
  SendDirect(bytes);
}

void TNetIOHandlerStack::WriteBufferClose() {
  try {
    WriteBufferFlush(-1);
  } catch (...) {
    // The buffer is dropped even when flushing throws, so later writes go straight to the
    // transport.
    write_buffer_.reset();
    throw;
  }
  write_buffer_.reset();
}

void TNetIOHandlerStack::WriteBufferClear() {
  if (write_buffer_) write_buffer_->Clear();
}

void TNetIOHandlerStack::WriteBufferCancel() {
  WriteBufferClear();
  WriteBufferClose();
}

}  // namespace orvex
