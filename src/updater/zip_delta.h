#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "http/byte_ranges.h"
#include "updater/zip_directory.h"

namespace orvex {

class TStream;

// One stretch of the new jar, in the order the jar is written.
struct ZipPiece {
  enum class Kind {
    kCopy,     // `length` bytes of the installed jar from `source`
    kLiteral,  // `bytes`: a rebuilt local header or descriptor, or bytes already fetched
    kFetch,    // `length` bytes of the new jar from `at`, still to be fetched
  };
  Kind kind = Kind::kFetch;
  // Where the piece starts in the new jar.
  std::int64_t at = 0;
  std::int64_t length = 0;
  std::int64_t source = 0;
  std::string bytes;
};

struct ZipDeltaPlan {
  std::int64_t size = 0;
  std::vector<ZipPiece> pieces;
  // Entries whose compressed bytes come from the installed jar, of all entries in the new one.
  std::size_t reusedEntries = 0;
  std::size_t entries = 0;

  // Bytes by where they come from; together they make `size`.
  std::int64_t CopiedBytes() const;
  std::int64_t LiteralBytes() const;
  std::int64_t FetchedBytes() const;
  // The ranges to fetch, in order, none adjacent to another.
  std::vector<ByteRange> Fetches() const;
};

struct ZipDeltaLimits {
  // Two ranges to fetch with less than this between them become one: a request costs more than
  // a few KiB on any link.
  std::int64_t mergeGap = 8 * 1024;
  // At most this many ranges: past it the closest ranges are merged until it holds.
  std::size_t maxRanges = 256;
};

// Plans the new jar from the installed one. `newEnd` holds the new jar (of `newSize` bytes) from
// `newEndOffset` on, at least its central directory and the records after it; `installedJar` is
// the installed jar and `installed` its directory.
//
// An entry of the new jar whose name, CRC-32, sizes, method and encryption bit match an installed
// entry takes its compressed bytes from the installed jar; its local header (and data descriptor)
// are rebuilt from the new central record. The local header is not part of the central directory,
// so a rebuilt one is trusted only when
//  - the installed jar's copy of the entry shows that its writer's local header follows from the
//    central record in one of the known forms (sizes in the header and no descriptor; or a
//    descriptor with its signature after the data and zeros or the values in the header; or a
//    descriptor without a signature after zeros), byte for byte, the extra field included, and
//  - the entry's room in the new jar (up to the next entry or the directory) is exactly what
//    that form takes: a local extra field of another length, a gap or a zip64 entry fails this.
// A matching entry whose header cannot be rebuilt still has its data copied: its header is
// fetched, and so are the bytes after its data (as many as follow the data in the installed
// jar: a descriptor, a gap). Everything else (changed entries, bytes before the first entry) is
// fetched; the known end of the new jar is written as it was read. The whole-file
// digest still decides: a wrong guess costs one whole download, never a wrong install.
// Raises EZipDirectoryError when the new directory does not parse, and EInOutError when the
// installed jar cannot be read.
ZipDeltaPlan PlanZipDelta(std::span<const std::uint8_t> newEnd, std::int64_t newEndOffset,
                          std::int64_t newSize, const ZipDirectory& installed,
                          TStream& installedJar, const ZipDeltaLimits& limits = {});

// Writes the bytes [range.offset, range.End()) of the new jar to `out`, in order.
using ZipRangeSource = std::function<void(const ByteRange& range, TStream& out)>;

// Writes the plan's pieces in order to `target` from its position, copying from `installedJar`
// and asking `fetch` for each range to fetch, and returns the SHA-256 (lowercase hexadecimal) of
// everything written; the caller compares it with the manifest's before anything is installed.
// A range source that writes more or fewer bytes than asked, or an installed jar that ends early,
// raises Exception.
std::string AssembleZipDelta(const ZipDeltaPlan& plan, TStream& installedJar,
                             const ZipRangeSource& fetch, TStream& target);

}  // namespace orvex
