#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/exception.h"

namespace orvex {

class TStream;

// Everything in a zip's end area or central directory that does not parse, or that breaks one of
// the bounds below, raises this with "The zip directory does not parse: <reason>".
ORVEX_EXCEPTION_CLASS(EZipDirectoryError, Exception);

// Bounds on what a directory may claim, so a lying one costs neither memory nor time: a jar of
// tens of thousands of classes stays far below both.
inline constexpr std::uint64_t kZipMaxEntries = 1u << 20;
inline constexpr std::int64_t kZipMaxDirectorySize = 128 * 1024 * 1024;
// The end record (22 bytes), its longest comment, the zip64 locator and a zip64 end record
// without extensible data: the tail of a file that always holds them.
inline constexpr std::int64_t kZipTailSize = 22 + 0xFFFF + 20 + 56;

// Where the central directory lies, from the end record (or its zip64 form).
struct ZipEnd {
  std::uint64_t entries = 0;
  std::int64_t directoryOffset = 0;
  std::int64_t directorySize = 0;
  // Where the records after the directory start: the zip64 end record, else the end record.
  std::int64_t recordsOffset = 0;
};

// One central directory record, with the fields a local header is made from.
struct ZipEntry {
  std::string name;
  std::uint16_t versionMadeBy = 0;
  std::uint16_t versionNeeded = 0;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint16_t time = 0;
  std::uint16_t date = 0;
  std::uint32_t crc32 = 0;
  // The true sizes and offset, from the zip64 extra field where the record defers to it.
  std::uint64_t compressedSize = 0;
  std::uint64_t uncompressedSize = 0;
  std::int64_t localHeaderOffset = 0;
  // The record as it stands in the directory: fixed part, name, extra field and comment.
  std::string centralRecord;
  std::uint16_t extraLength = 0;

  // The central record's extra field.
  std::string_view Extra() const;
  // The record keeps 32-bit sizes or offset of 0xFFFFFFFF, so the zip64 extra field holds them.
  bool UsesZip64() const;
  // Bit 3: CRC and sizes follow the data in a data descriptor.
  bool HasDataDescriptor() const { return (flags & 0x0008) != 0; }
};

struct ZipDirectory {
  std::int64_t fileSize = 0;
  ZipEnd end;
  // In the directory's order.
  std::vector<ZipEntry> entries;
};

// Reads the end record, and the zip64 locator and end record when the end record defers to them,
// from `tail`: the last tail.size() bytes of a file of `fileSize` bytes (kZipTailSize of them, or
// the whole file, holds everything this needs). The directory it names must lie inside the file
// before those records and hold at least one entry.
ZipEnd ReadZipEnd(std::span<const std::uint8_t> tail, std::int64_t fileSize);

// Reads the central directory that `end` names from `bytes`, which hold the file from
// `bytesOffset` on and must cover the whole directory. Every entry's local header lies before the
// directory, and no two entries start at the same offset.
ZipDirectory ReadZipDirectory(std::span<const std::uint8_t> bytes, std::int64_t bytesOffset,
                              std::int64_t fileSize, const ZipEnd& end);

// Both steps, for a file whose end area (tail and directory) is `bytes`, from `bytesOffset` on.
ZipDirectory ReadZipDirectory(std::span<const std::uint8_t> bytes, std::int64_t bytesOffset,
                              std::int64_t fileSize);

// The directory of a zip file read from a stream: its tail first, then its directory.
ZipDirectory ReadZipDirectory(TStream& file);

// The directory of the zip file at `path`. EInOutError when it cannot be read.
ZipDirectory ReadZipDirectoryFile(const std::string& path);

// Little-endian reads, bounds checked by the callers.
inline std::uint16_t ZipU16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t ZipU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(ZipU16(p)) | (static_cast<std::uint32_t>(ZipU16(p + 2)) << 16);
}
inline std::uint64_t ZipU64(const std::uint8_t* p) {
  return static_cast<std::uint64_t>(ZipU32(p)) | (static_cast<std::uint64_t>(ZipU32(p + 4)) << 32);
}

}  // namespace orvex
