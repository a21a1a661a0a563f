/*
 * Checks that a downloaded stream holds a complete single-disk zip archive, raising Exception with
 * a reason when it does not. CheckWholeZipArchive finds the end record by searching the file's
 * tail backwards, switches to the zip64 end record when any classic field is saturated, and bounds
 * the directory by where it must end. CheckEntries then walks every counted central header through
 * a SequentialReader, which reads the directory in blocks of at most 64 KiB. All reads go through
 * ReadAt, so a stream that runs out turns into "it ends early". Only the first entry's local
 * signature is read from the file; other entries are only bounded against the directory offset.
 */
#include "updater/zip_check.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/exception.h"
#include "stream/stream.h"
#include "updater/zip_format.h"

namespace orvex {

namespace {

using namespace zip;

// Zip fields are little-endian; `p` must have two readable bytes, four for U32 and eight for U64,
// which are built from the narrower readers.
std::uint16_t U16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint32_t U32(const unsigned char* p) {
  return static_cast<std::uint32_t>(U16(p)) | (static_cast<std::uint32_t>(U16(p + 2)) << 16);
}
std::uint64_t U64(const unsigned char* p) {
  return static_cast<std::uint64_t>(U32(p)) | (static_cast<std::uint64_t>(U32(p + 4)) << 32);
}

// Every failed check in this file ends here, so callers see one exception type with a prefixed
// reason.
[[noreturn]] void Fail(const std::string& reason) {
  throw Exception("The download is not a whole zip archive: " + reason);
}

// Read may return fewer bytes than asked, so it loops until `count` bytes arrive; a zero return
// means the stream ended first.
void ReadAt(TStream& archive, std::int64_t at, unsigned char* data, std::size_t count) {
  archive.SetPosition(at);
  std::size_t done = 0;
  while (done < count) {
    const std::size_t n = archive.Read(data + done, count - done);
    if (n == 0) Fail("it ends early");
    done += n;
  }
}

// Reads the central directory front to back in blocks, so its size costs no memory.
class SequentialReader {
 public:
  // [at, end) is the central directory; the buffer starts empty, so the first Take always reads.
  SequentialReader(TStream& archive, std::int64_t at, std::int64_t end)
      : archive_(archive), at_(at), end_(end) {}
  std::int64_t Position() const { return at_; }
  // The next `count` bytes (at most kBlock), or null when the directory ends first.
  const unsigned char* Take(std::size_t count) {
    // Counts past the directory's end return null instead of reading the bytes that follow the
    // directory. The pointer returned stays valid only until the next Take, because a refill
    // resizes the buffer.
    if (static_cast<std::int64_t>(count) > end_ - at_) return nullptr;
    // Refills when the wanted bytes are not wholly inside the buffer. For example, with the buffer
    // holding [1000, 66536), at_ = 66530 and count = 46 need up to 66576, so a new block is read
    // from 66530.
    if (bufferAt_ > at_ || at_ + static_cast<std::int64_t>(count) >
                               bufferAt_ + static_cast<std::int64_t>(buffer_.size())) {
      // The block is clamped to the directory's end; since count <= end_ - at_ was checked and
      // count <= kBlock, the block always holds the wanted bytes.
      const std::int64_t length = std::min<std::int64_t>(kBlock, end_ - at_);
      buffer_.resize(static_cast<std::size_t>(length));
      ReadAt(archive_, at_, buffer_.data(), buffer_.size());
      bufferAt_ = at_;
    }
    const unsigned char* data = buffer_.data() + (at_ - bufferAt_);
    at_ += static_cast<std::int64_t>(count);
    return data;
  }
  // Only moves the cursor; a later Take notices that the cursor left the buffer and refills.
  bool Skip(std::int64_t count) {
    if (count > end_ - at_) return false;
    at_ += count;
    return true;
  }

  static constexpr std::int64_t kBlock = 64 * 1024;

 private:
  TStream& archive_;
  std::int64_t at_;
  std::int64_t end_;
  std::vector<unsigned char> buffer_;
  std::int64_t bufferAt_ = 0;
};

struct Directory {
  std::uint64_t entries = 0;
  std::uint64_t size = 0;
  std::uint64_t offset = 0;
  // Where the directory must have ended: the end record or the zip64 end record.
  std::int64_t limit = 0;
};

// The end record is followed by its comment only: searched backwards, the first signature whose
// comment length reaches exactly to the end of the file is the record.
std::int64_t FindEndRecord(TStream& archive, std::int64_t size, unsigned char* record) {
  // The comment is at most kMaxCommentSize bytes, so the record must start within the last
  // kEndSize + kMaxCommentSize bytes; a shorter file is read whole.
  const std::int64_t tailSize = std::min(size, kEndSize + kMaxCommentSize);
  std::vector<unsigned char> tail(static_cast<std::size_t>(tailSize));
  ReadAt(archive, size - tailSize, tail.data(), tail.size());
  // Starts at the last offset where a whole record fits. The comment length sits at record offset
  // 20: a record at tail offset i with a 5-byte comment matches only when i + kEndSize + 5 ==
  // tailSize, so a signature lying inside a comment is passed over.
  for (std::int64_t i = tailSize - kEndSize; i >= 0; --i) {
    const unsigned char* p = tail.data() + i;
    if (U32(p) == kEndSignature && i + kEndSize + U16(p + 20) == tailSize) {
      std::copy(p, p + kEndSize, record);
      // Converts the tail offset back to a file offset.
      return size - tailSize + i;
    }
  }
  Fail("its end record is missing");
}

// `end` is the end record's file offset; the zip64 locator must sit directly before it, with the
// zip64 end record somewhere before that.
Directory ReadZip64Directory(TStream& archive, std::int64_t end) {
  // Leaves room for both records, which also keeps locatorAt - kZip64EndSize non-negative in the
  // bound below.
  if (end < kZip64LocatorSize + kZip64EndSize) Fail("its zip64 end record is missing");
  const std::int64_t locatorAt = end - kZip64LocatorSize;
  unsigned char locator[kZip64LocatorSize];
  ReadAt(archive, locatorAt, locator, sizeof locator);
  if (U32(locator) != kZip64LocatorSignature) Fail("its zip64 end record is missing");
  // Locator offset 4 is the disk holding the zip64 record, which must be 0; offset 16 is the total
  // disk count, which must be 1.
  if (U32(locator + 4) != 0 || U32(locator + 16) != 1) Fail("it spans several disks");
  const std::uint64_t recordAt = U64(locator + 8);
  // The whole zip64 record must fit before the locator.
  if (recordAt > static_cast<std::uint64_t>(locatorAt - kZip64EndSize)) {
    Fail("its zip64 end record lies outside the file");
  }
  unsigned char record[kZip64EndSize];
  ReadAt(archive, static_cast<std::int64_t>(recordAt), record, sizeof record);
  if (U32(record) != kZip64EndSignature) Fail("its zip64 end record is missing");
  // The record's own size counts from after its size field; it must reach the locator.
  if (U64(record + 4) != static_cast<std::uint64_t>(locatorAt) - recordAt - 12) {
    Fail("its zip64 end record does not reach its locator");
  }
  // Both disk numbers must be 0, and this disk's entry count (offset 24) must equal the total
  // (offset 32).
  if (U32(record + 16) != 0 || U32(record + 20) != 0 || U64(record + 24) != U64(record + 32)) {
    Fail("it spans several disks");
  }
  // Entries at offset 32, directory size at 40 and offset at 48; the directory must end by the
  // zip64 record.
  return {U64(record + 32), U64(record + 40), U64(record + 48),
          static_cast<std::int64_t>(recordAt)};
}

// Reads exactly the counted number of central headers, then requires that they fill the directory.
void CheckEntries(TStream& archive, const Directory& directory) {
  const std::int64_t start = static_cast<std::int64_t>(directory.offset);
  SequentialReader reader(archive, start, start + static_cast<std::int64_t>(directory.size));
  for (std::uint64_t i = 0; i < directory.entries; ++i) {
    const unsigned char* header = reader.Take(kCentralHeaderSize);
    if (header == nullptr || U32(header) != kCentralSignature) {
      Fail("its central directory holds fewer entries than it counts");
    }
    // Central header offset 20 is the compressed size and offset 42 the local header offset.
    const std::uint32_t compressed = U32(header + 20);
    const std::uint32_t local = U32(header + 42);
    // 0xFFFFFFFF defers to the zip64 extra field; the bound is then left to the reader of the jar.
    if (local != 0xFFFFFFFF && compressed != 0xFFFFFFFF &&
        std::uint64_t{local} + kLocalHeaderSize + compressed > directory.offset) {
      // The header and data must end before the directory starts. For example, a local header at
      // 100 with compressed size 500 needs 600 + kLocalHeaderSize <= directory.offset.
      Fail("an entry lies outside the file");
    }
    // Only the first entry's local signature is read, to show that the data region really begins
    // where the directory says; a deferred offset skips this.
    if (i == 0 && local != 0xFFFFFFFF) {
      unsigned char signature[4];
      ReadAt(archive, local, signature, sizeof signature);
      if (U32(signature) != kLocalSignature) Fail("its first entry is missing");
    }
    // Name, extra and comment lengths sit at offsets 28, 30 and 32; they are summed in 64 bits, so
    // three maximal lengths cannot overflow.
    const std::int64_t variable =
        std::int64_t{U16(header + 28)} + U16(header + 30) + U16(header + 32);
    if (!reader.Skip(variable)) Fail("its central directory is cut short");
  }
  // A directory with bytes left after the last counted entry is refused.
  if (reader.Position() != start + static_cast<std::int64_t>(directory.size)) {
    Fail("its central directory holds more than it counts");
  }
}

}  // namespace

void CheckWholeZipArchive(TStream& archive) {
  const std::int64_t size = archive.Size();
  // A file shorter than one end record cannot hold one.
  if (size < kEndSize) Fail("it is too short");
  unsigned char record[kEndSize];
  const std::int64_t end = FindEndRecord(archive, size, record);
  // End record offsets 4 and 6 are disk numbers, which must be 0; offset 8 is this disk's entry
  // count, which must equal the total at offset 10.
  if (U16(record + 4) != 0 || U16(record + 6) != 0 || U16(record + 8) != U16(record + 10)) {
    Fail("it spans several disks");
  }
  // In the classic case the directory must end by the end record itself.
  Directory directory{U16(record + 10), U32(record + 12), U32(record + 16), end};
  // A single saturated field replaces all three values and the limit with the zip64 record's.
  if (directory.entries == 0xFFFF || directory.size == 0xFFFFFFFF ||
      directory.offset == 0xFFFFFFFF) {
    directory = ReadZip64Directory(archive, end);
  }
  if (directory.entries == 0) Fail("it holds no entries");
  const auto limit = static_cast<std::uint64_t>(directory.limit);
  // Written as size > limit - offset, so a huge offset plus size cannot wrap past the check.
  if (directory.offset > limit || directory.size > limit - directory.offset) {
    Fail("its central directory lies outside the file");
  }
  // Every entry takes at least a fixed header: a count beyond that cannot be true.
  if (directory.entries > directory.size / kCentralHeaderSize) {
    Fail("its central directory holds fewer entries than it counts");
  }
  // Runs only after the directory's bounds hold, so the reader never reads beyond `limit`.
  CheckEntries(archive, directory);
}

}  // namespace orvex
