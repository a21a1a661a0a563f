/*
 * Wraps the platform's SHA-256 context in TSha256, which gets a fresh context after every Finish
 * so the same object can hash again; Sha256Hex hashes a single buffer with it. TDigestStream
 * passes each write on to its target and feeds the hash only while the target's position equals
 * the count of bytes hashed so far. Any write out of that order marks the digest broken. Cutting
 * the stream back to zero starts the digest over, and HashKept reads back a kept prefix before
 * writes resume. Check comes last, because finishing the hash starts it over.
 */
#include "updater/digest_stream.h"

#include <algorithm>
#include <vector>

#include "core/exception.h"
#include "platform/crypto.h"
#include "updater/manifest.h"

namespace orvex {

TSha256::TSha256() : context_(platform::BeginSha256()) {
  if (!context_) throw Exception("SHA-256 is not available");
}

TSha256::~TSha256() {
  platform::FreeSha256(context_);
}

void TSha256::Update(const void* data, std::size_t count) {
  if (!platform::UpdateSha256(context_, data, count)) throw Exception("SHA-256 failed");
}

std::array<std::uint8_t, 32> TSha256::Finish() {
  static_assert(platform::kSha256Size == 32);
  std::array<std::uint8_t, 32> digest{};
  const bool done = platform::FinishSha256(context_, digest.data());
  // Restart runs before the failure check, so the object holds a usable context even when
  // finishing fails.
  Restart();
  if (!done) throw Exception("SHA-256 failed");
  return digest;
}

std::string TSha256::FinishHex() {
  const auto digest = Finish();
  return HexText(digest.data(), digest.size());
}

void TSha256::Restart() {
  platform::FreeSha256(context_);
  context_ = platform::BeginSha256();
  if (!context_) throw Exception("SHA-256 is not available");
}

std::string Sha256Hex(const void* data, std::size_t count) {
  TSha256 hash;
  hash.Update(data, count);
  return hash.FinishHex();
}

void TDigestStream::SetSize(std::int64_t size) {
  target_.SetSize(size);
  // Only a cut below the hashed bytes matters: a cut to zero (a redirect starting the body over)
  // starts the digest over, while a cut to 500 after 1000 hashed bytes leaves a digest that covers
  // bytes no longer in the file.
  if (size < hashed_) {
    if (size == 0) {
      hash_.Restart();
      hashed_ = 0;
      broken_ = false;
    } else {
      broken_ = true;
    }
  }
}

std::size_t TDigestStream::Write(const void* data, std::size_t count) {
  // The position is read before the write moves it; with 100 bytes hashed, a write at position 100
  // is in order, while one at 50 breaks the digest.
  const bool inOrder = target_.Position() == hashed_;
  const std::size_t written = target_.Write(data, count);
  if (!inOrder) {
    broken_ = true;
  } else if (!broken_) {
    // Hashes `written`, not `count`, so after a short write hashed_ still equals the target's
    // position.
    hash_.Update(data, written);
    hashed_ += static_cast<std::int64_t>(written);
  }
  return written;
}

void TDigestStream::HashKept(std::int64_t length) {
  hash_.Restart();
  hashed_ = 0;
  broken_ = false;
  target_.SetPosition(0);
  std::vector<std::uint8_t> block(64 * 1024);
  while (hashed_ < length) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::int64_t>(length - hashed_, std::ssize(block)));
    const std::size_t got = target_.Read(block.data(), want);
    if (got == 0) {
      throw Exception("The kept part of the download cannot be read back: " +
                      std::to_string(hashed_) + " of " + std::to_string(length) + " bytes");
    }
    hash_.Update(block.data(), got);
    hashed_ += static_cast<std::int64_t>(got);
  }
  target_.SetPosition(length);
}

void TDigestStream::Check(std::int64_t size, const std::string& sha256) {
  // The size check catches a target that grew without hashed writes, for example through SetSize.
  if (broken_ || target_.Size() != hashed_) {
    throw Exception("Digest of the download is unknown: its bytes did not arrive in order");
  }
  if (size >= 0 && hashed_ != size) {
    throw Exception("Size mismatch: the manifest names " + std::to_string(size) +
                    " bytes, the download has " + std::to_string(hashed_));
  }
  if (!sha256.empty()) {
    const std::string received = hash_.FinishHex();
    if (received != sha256) {
      throw Exception("Digest mismatch: the manifest names SHA-256 " + sha256 +
                      ", the download has " + received);
    }
  }
}

}  // namespace orvex
