/*
 * Parses a zip central directory into ZipEntry records, from a byte window that reaches the end of
 * the file or from a stream. ReadZipEnd finds the end record and applies the zip64 end records
 * when a field is saturated or a locator is present. It then requires that the directory ends
 * exactly where those records begin and stays within the entry and size caps. ReadZipDirectory
 * parses each central record, fills deferred fields from the zip64 extra field, bounds each entry
 * before the directory and refuses duplicate offsets. The stream overload reads at most
 * kZipTailSize bytes and a second range only when the directory starts before them; every failure
 * raises EZipDirectoryError.
 */
#include "updater/zip_directory.h"

#include <algorithm>
#include <string>
#include <vector>

#include "stream/stream.h"
#include "updater/zip_format.h"

namespace orvex {

namespace {

using namespace zip;

constexpr std::uint32_t kDeferred32 = 0xFFFFFFFF;
constexpr std::uint16_t kZip64ExtraId = 0x0001;

[[noreturn]] void Fail(const std::string& reason) {
  throw EZipDirectoryError("The zip directory does not parse: " + reason);
}

// The bytes [at, at + count) of the file, from a window that holds the file from `windowAt` on.
const std::uint8_t* At(std::span<const std::uint8_t> window, std::int64_t windowAt, std::int64_t at,
                       std::int64_t count, const char* what) {
  // The subtraction form keeps at + count from overflowing. For example, a 100-byte window from
  // 900 with at = 950 and count = 60 fails, because 50 > 100 - 60.
  if (at < windowAt || count < 0 ||
      at - windowAt > static_cast<std::int64_t>(window.size()) - count) {
    Fail(std::string(what) + " lies outside the bytes read");
  }
  return window.data() + (at - windowAt);
}

// The end record is followed by its comment only: searched backwards, the first signature whose
// comment reaches exactly to the end of the file is the record.
std::int64_t FindEndRecord(std::span<const std::uint8_t> tail) {
  const auto size = static_cast<std::int64_t>(tail.size());
  // The search stops 0xFFFF bytes before the last possible record, the largest comment a record
  // can have, even when the tail is longer.
  for (std::int64_t i = size - kEndSize; i >= 0 && i >= size - kEndSize - 0xFFFF; --i) {
    const std::uint8_t* p = tail.data() + i;
    if (ZipU32(p) == kEndSignature && i + kEndSize + ZipU16(p + 20) == size) return i;
  }
  Fail("its end record is missing");
}

// The zip64 extra field's values, in their fixed order, for the fields the record defers.
void ReadZip64Extra(ZipEntry& entry, std::uint32_t compressed32, std::uint32_t uncompressed32,
                    std::uint32_t offset32) {
  // Walks the (id, length) field headers; a field that overruns the extra stops the walk, and the
  // entry then fails as missing its zip64 field.
  const std::string_view extra = entry.Extra();
  std::size_t at = 0;
  while (at + 4 <= extra.size()) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(extra.data() + at);
    const std::uint16_t id = ZipU16(p);
    const std::uint16_t length = ZipU16(p + 2);
    if (at + 4 + length > extra.size()) break;
    if (id == kZip64ExtraId) {
      const std::uint8_t* field = p + 4;
      std::size_t left = length;
      auto take = [&](std::uint64_t& value) {
        if (left < 8) Fail("the zip64 field of \"" + entry.name + "\" is too short");
        value = ZipU64(field);
        field += 8;
        left -= 8;
      };
      // The zip64 field holds only the deferred values, in the order uncompressed size, compressed
      // size, offset.
      if (uncompressed32 == kDeferred32) take(entry.uncompressedSize);
      if (compressed32 == kDeferred32) take(entry.compressedSize);
      if (offset32 == kDeferred32) {
        std::uint64_t offset = 0;
        take(offset);
        // The offset must fit the signed type used for file positions.
        if (offset > static_cast<std::uint64_t>(INT64_MAX)) Fail("an entry lies outside the file");
        entry.localHeaderOffset = static_cast<std::int64_t>(offset);
      }
      // Only the first zip64 field is used.
      return;
    }
    at += 4 + length;
  }
  Fail("the zip64 field of \"" + entry.name + "\" is missing");
}

}  // namespace

// The extra field follows the fixed header and the name inside the stored central record.
std::string_view ZipEntry::Extra() const {
  const std::size_t nameLength = name.size();
  return std::string_view(centralRecord).substr(kCentralHeaderSize + nameLength, extraLength);
}

// A value of 0xFFFFFFFF in the compressed size (offset 20), uncompressed size (24) or local offset
// (42) defers it to the zip64 extra field.
bool ZipEntry::UsesZip64() const {
  const auto* p = reinterpret_cast<const std::uint8_t*>(centralRecord.data());
  return ZipU32(p + 20) == kDeferred32 || ZipU32(p + 24) == kDeferred32 ||
         ZipU32(p + 42) == kDeferred32;
}

// `tail` holds the last bytes of a file of `fileSize` bytes.
ZipEnd ReadZipEnd(std::span<const std::uint8_t> tail, std::int64_t fileSize) {
  const auto tailSize = static_cast<std::int64_t>(tail.size());
  if (tailSize > fileSize) Fail("more bytes than the file holds");
  if (tailSize < kEndSize) Fail("the file is too short");
  const std::int64_t tailAt = fileSize - tailSize;
  const std::int64_t endAt = tailAt + FindEndRecord(tail);
  const std::uint8_t* record = At(tail, tailAt, endAt, kEndSize, "the end record");
  if (ZipU16(record + 4) != 0 || ZipU16(record + 6) != 0 ||
      ZipU16(record + 8) != ZipU16(record + 10)) {
    Fail("it spans several disks");
  }
  ZipEnd end;
  end.entries = ZipU16(record + 10);
  end.directorySize = ZipU32(record + 12);
  end.directoryOffset = ZipU32(record + 16);
  end.recordsOffset = endAt;
  const bool deferred = end.entries == 0xFFFF || ZipU32(record + 12) == kDeferred32 ||
                        ZipU32(record + 16) == kDeferred32;
  // The locator, when present, sits directly before the end record.
  const std::int64_t locatorAt = endAt - kZip64LocatorSize;
  // Some writers add the zip64 records even when no value needs them; then they hold the truth.
  const bool located =
      locatorAt >= tailAt && ZipU32(tail.data() + (locatorAt - tailAt)) == kZip64LocatorSignature;
  if (deferred || located) {
    // Negative when the file is too short to hold a locator.
    if (locatorAt < 0) Fail("its zip64 locator is missing");
    const std::uint8_t* locator = At(tail, tailAt, locatorAt, kZip64LocatorSize, "the locator");
    if (ZipU32(locator) != kZip64LocatorSignature) Fail("its zip64 locator is missing");
    // Locator offset 4 is the disk holding the zip64 record, which must be 0; offset 16 is the
    // total disk count, which must be 1.
    if (ZipU32(locator + 4) != 0 || ZipU32(locator + 16) != 1) Fail("it spans several disks");
    const std::uint64_t recordAt = ZipU64(locator + 8);
    if (locatorAt < kZip64EndSize ||
        recordAt > static_cast<std::uint64_t>(locatorAt - kZip64EndSize)) {
      Fail("its zip64 end record lies outside the file");
    }
    const auto at = static_cast<std::int64_t>(recordAt);
    // The zip64 record must lie inside the tail, or At reports it as outside the bytes read.
    const std::uint8_t* zip64 = At(tail, tailAt, at, kZip64EndSize, "the zip64 end record");
    if (ZipU32(zip64) != kZip64EndSignature) Fail("its zip64 end record is missing");
    // The record's own size counts from after its size field; it must reach the locator.
    if (ZipU64(zip64 + 4) != static_cast<std::uint64_t>(locatorAt - at - 12)) {
      Fail("its zip64 end record does not reach its locator");
    }
    if (ZipU32(zip64 + 16) != 0 || ZipU32(zip64 + 20) != 0 ||
        ZipU64(zip64 + 24) != ZipU64(zip64 + 32)) {
      Fail("it spans several disks");
    }
    const std::uint64_t size = ZipU64(zip64 + 40);
    const std::uint64_t offset = ZipU64(zip64 + 48);
    end.entries = ZipU64(zip64 + 32);
    // The directory must end by the zip64 record, checked by subtraction so it cannot overflow.
    if (size > static_cast<std::uint64_t>(at) || offset > static_cast<std::uint64_t>(at) - size) {
      Fail("its central directory lies outside the file");
    }
    end.directorySize = static_cast<std::int64_t>(size);
    end.directoryOffset = static_cast<std::int64_t>(offset);
    // From here on, recordsOffset marks the zip64 record, where the records after the directory
    // begin.
    end.recordsOffset = at;
  }
  // Applies to both paths and uses subtractions, so large 32-bit or 64-bit values cannot wrap.
  if (end.directoryOffset > end.recordsOffset ||
      end.directorySize > end.recordsOffset - end.directoryOffset) {
    Fail("its central directory lies outside the file");
  }
  // No bytes may lie between the directory and the end records.
  if (end.directoryOffset + end.directorySize != end.recordsOffset) {
    Fail("its central directory does not reach its end record");
  }
  if (end.entries == 0) Fail("it holds no entries");
  // The caps keep reserve() and the directory read bounded whatever a file declares.
  if (end.entries > kZipMaxEntries) Fail("it counts more entries than a jar may hold");
  if (end.directorySize > kZipMaxDirectorySize) Fail("its central directory is too large");
  // Every entry takes at least a fixed record: a count beyond that cannot be true.
  if (end.entries > static_cast<std::uint64_t>(end.directorySize / kCentralHeaderSize)) {
    Fail("its central directory holds fewer entries than it counts");
  }
  return end;
}

// `bytes` holds the file from `bytesOffset` on and must cover the whole directory.
ZipDirectory ReadZipDirectory(std::span<const std::uint8_t> bytes, std::int64_t bytesOffset,
                              std::int64_t fileSize, const ZipEnd& end) {
  ZipDirectory directory;
  directory.fileSize = fileSize;
  directory.end = end;
  const std::uint8_t* data =
      At(bytes, bytesOffset, end.directoryOffset, end.directorySize, "the central directory");
  const std::int64_t size = end.directorySize;
  directory.entries.reserve(static_cast<std::size_t>(end.entries));
  std::int64_t at = 0;
  for (std::uint64_t i = 0; i < end.entries; ++i) {
    // Each counted record needs a full fixed header with its signature.
    if (size - at < kCentralHeaderSize || ZipU32(data + at) != kCentralSignature) {
      Fail("its central directory holds fewer entries than it counts");
    }
    const std::uint8_t* p = data + at;
    const std::int64_t nameLength = ZipU16(p + 28);
    const std::int64_t extraLength = ZipU16(p + 30);
    const std::int64_t commentLength = ZipU16(p + 32);
    // The sum is taken in 64 bits from three 16-bit lengths, so it cannot overflow.
    const std::int64_t recordSize = kCentralHeaderSize + nameLength + extraLength + commentLength;
    if (size - at < recordSize) Fail("its central directory is cut short");
    // Central header offset 34 is the disk where the entry starts.
    if (ZipU16(p + 34) != 0) Fail("it spans several disks");
    ZipEntry entry;
    entry.versionMadeBy = ZipU16(p + 4);
    entry.versionNeeded = ZipU16(p + 6);
    entry.flags = ZipU16(p + 8);
    entry.method = ZipU16(p + 10);
    entry.time = ZipU16(p + 12);
    entry.date = ZipU16(p + 14);
    entry.crc32 = ZipU32(p + 16);
    entry.compressedSize = ZipU32(p + 20);
    entry.uncompressedSize = ZipU32(p + 24);
    entry.localHeaderOffset = ZipU32(p + 42);
    entry.name.assign(reinterpret_cast<const char*>(p + kCentralHeaderSize),
                      static_cast<std::size_t>(nameLength));
    entry.centralRecord.assign(reinterpret_cast<const char*>(p),
                               static_cast<std::size_t>(recordSize));
    entry.extraLength = static_cast<std::uint16_t>(extraLength);
    // The raw 32-bit values are passed, so only the deferred fields are read from the extra.
    if (entry.UsesZip64()) ReadZip64Extra(entry, ZipU32(p + 20), ZipU32(p + 24), ZipU32(p + 42));
    // A local header and the data it announces must end before the directory starts.
    const auto room = static_cast<std::uint64_t>(end.directoryOffset);
    // The local header, the name and the data must end before the directory; the local extra field
    // is not counted here.
    if (static_cast<std::uint64_t>(entry.localHeaderOffset) + kLocalHeaderSize + nameLength >
            room ||
        entry.compressedSize > room - static_cast<std::uint64_t>(entry.localHeaderOffset) -
                                   kLocalHeaderSize - static_cast<std::uint64_t>(nameLength)) {
      Fail("the entry \"" + entry.name + "\" lies outside the file");
    }
    directory.entries.push_back(std::move(entry));
    at += recordSize;
  }
  // Bytes left after the last counted record fail.
  if (at != size) Fail("its central directory holds more than it counts");
  std::vector<std::int64_t> offsets;
  offsets.reserve(directory.entries.size());
  for (const ZipEntry& entry : directory.entries) offsets.push_back(entry.localHeaderOffset);
  std::sort(offsets.begin(), offsets.end());
  // Distinct offsets are required because RoomEnds keys a map by them.
  if (std::adjacent_find(offsets.begin(), offsets.end()) != offsets.end()) {
    Fail("two entries start at the same offset");
  }
  return directory;
}

ZipDirectory ReadZipDirectory(std::span<const std::uint8_t> bytes, std::int64_t bytesOffset,
                              std::int64_t fileSize) {
  // The window must run exactly to the end of the file.
  if (bytesOffset < 0 || bytesOffset > fileSize ||
      static_cast<std::int64_t>(bytes.size()) != fileSize - bytesOffset) {
    Fail("the bytes read do not reach the end of the file");
  }
  const ZipEnd end = ReadZipEnd(bytes, fileSize);
  return ReadZipDirectory(bytes, bytesOffset, fileSize, end);
}

namespace {

std::vector<std::uint8_t> ReadRange(TStream& file, std::int64_t at, std::int64_t count) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
  file.SetPosition(at);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::size_t n = file.Read(bytes.data() + done, bytes.size() - done);
    // A stream shorter than its reported size fails here.
    if (n == 0) Fail("the file ends early");
    done += n;
  }
  return bytes;
}

}  // namespace

ZipDirectory ReadZipDirectory(TStream& file) {
  const std::int64_t fileSize = file.Size();
  // Reads the tail at most once; a file shorter than kZipTailSize is read whole.
  const std::int64_t tailSize = std::min(fileSize, kZipTailSize);
  const std::int64_t tailAt = fileSize - tailSize;
  std::vector<std::uint8_t> tail = ReadRange(file, tailAt, tailSize);
  const ZipEnd end = ReadZipEnd(tail, fileSize);
  // When the directory lies inside the tail, no second read is needed.
  if (end.directoryOffset >= tailAt) return ReadZipDirectory(tail, tailAt, fileSize, end);
  const std::vector<std::uint8_t> directory =
      ReadRange(file, end.directoryOffset, end.directorySize);
  return ReadZipDirectory(directory, end.directoryOffset, fileSize, end);
}

ZipDirectory ReadZipDirectoryFile(const std::string& path) {
  TFileStream file(path, TFileStream::Mode::OpenRead);
  return ReadZipDirectory(file);
}

}  // namespace orvex
