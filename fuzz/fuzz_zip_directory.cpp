// The zip directory reader and the plan on arbitrary bytes taken as a whole file: reading raises
// EZipDirectoryError or returns a directory that keeps its bounds; a file planned against itself
// as the installed jar assembles back to exactly its own bytes, since every rebuilt header was
// checked against those very bytes.
#include <cstddef>
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "core/exception.h"
#include "stream/stream.h"
#include "updater/zip_delta.h"
#include "updater/zip_directory.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvex;
  const std::span<const std::uint8_t> bytes(data, size);
  const auto fileSize = static_cast<std::int64_t>(size);
  ZipDirectory directory;
  try {
    directory = ReadZipDirectory(bytes, 0, fileSize);
  } catch (const EZipDirectoryError&) {
    return 0;
  }
  const ZipEnd& end = directory.end;
  if (directory.entries.empty() || directory.entries.size() != end.entries) __builtin_trap();
  if (end.directoryOffset + end.directorySize > fileSize) __builtin_trap();
  for (const ZipEntry& entry : directory.entries) {
    if (entry.localHeaderOffset < 0 || entry.localHeaderOffset + 30 > end.directoryOffset) {
      __builtin_trap();
    }
    if (entry.compressedSize > static_cast<std::uint64_t>(end.directoryOffset)) __builtin_trap();
  }

  // Entries of one name are matched to the first of them, whose bytes need not be theirs: the
  // property below holds for files whose names are unique (the digest covers the rest).
  std::set<std::string_view> names;
  for (const ZipEntry& entry : directory.entries) {
    if (!names.insert(entry.name).second) return 0;
  }

  TMemoryStream installed;
  installed.Write(data, size);
  const std::int64_t knownFrom = end.directoryOffset;
  ZipDeltaPlan plan;
  try {
    plan = PlanZipDelta(bytes.subspan(static_cast<std::size_t>(knownFrom)), knownFrom, fileSize,
                        directory, installed, {1, 4});
  } catch (const Exception&) {
    __builtin_trap();
  }
  if (plan.Fetches().size() > 4) __builtin_trap();
  TMemoryStream target;
  try {
    AssembleZipDelta(
        plan, installed,
        [&](const ByteRange& range, TStream& out) {
          out.Write(data + range.offset, static_cast<std::size_t>(range.length));
        },
        target);
  } catch (const Exception&) {
    __builtin_trap();
  }
  const std::string& text = target.Text();
  if (text.size() != size ||
      (size > 0 && text.compare(0, size, reinterpret_cast<const char*>(data), size) != 0)) {
    __builtin_trap();
  }
  return 0;
}
