// Plans a new jar from an installed one as the updater would (the new jar's tail and central
// directory read first, then the plan against the installed jar), assembles it with the ranges
// to fetch taken from the new jar's file, and checks the result against the new jar's bytes.
// Prints one line of figures for bench/bench.py; exit status 1 when the result differs.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "stream/stream.h"
#include "updater/digest_stream.h"
#include "updater/zip_delta.h"
#include "updater/zip_directory.h"

namespace {

std::vector<std::uint8_t> ReadRange(orvex::TStream& file, std::int64_t at, std::int64_t count) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
  file.SetPosition(at);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::size_t n = file.Read(bytes.data() + done, bytes.size() - done);
    if (n == 0) throw orvex::Exception("the file ends early");
    done += n;
  }
  return bytes;
}

std::string FileDigest(orvex::TStream& file) {
  orvex::TSha256 hash;
  std::vector<char> block(1 << 16);
  file.SetPosition(0);
  while (const std::size_t n = file.Read(block.data(), block.size())) hash.Update(block.data(), n);
  return hash.FinishHex();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: zip-delta INSTALLED.jar NEW.jar\n");
    return 2;
  }
  try {
    orvex::TFileStream installed(argv[1], orvex::TFileStream::Mode::OpenRead);
    orvex::TFileStream fresh(argv[2], orvex::TFileStream::Mode::OpenRead);
    const orvex::ZipDirectory directory = orvex::ReadZipDirectory(installed);
    // What the network would bring first: the tail, then the directory when the tail misses it.
    const std::int64_t size = fresh.Size();
    const std::int64_t tailAt = size - std::min(size, orvex::kZipTailSize);
    const std::vector<std::uint8_t> tail = ReadRange(fresh, tailAt, size - tailAt);
    const orvex::ZipEnd end = orvex::ReadZipEnd(tail, size);
    const std::int64_t knownAt = std::min(tailAt, end.directoryOffset);
    const std::vector<std::uint8_t> known = ReadRange(fresh, knownAt, size - knownAt);
    const orvex::ZipDeltaPlan plan =
        orvex::PlanZipDelta(known, knownAt, size, directory, installed);
    std::int64_t fetchedByRanges = 0;
    orvex::TMemoryStream assembled;
    const std::string digest = orvex::AssembleZipDelta(
        plan, installed,
        [&](const orvex::ByteRange& range, orvex::TStream& out) {
          const std::vector<std::uint8_t> bytes = ReadRange(fresh, range.offset, range.length);
          out.Write(bytes.data(), bytes.size());
          fetchedByRanges += range.length;
        },
        assembled);
    const bool identical = digest == FileDigest(fresh);
    const std::int64_t fetchedWithEnd = plan.FetchedBytes() + (size - knownAt);
    std::printf(
        "size=%lld entries=%zu reused_entries=%zu copied=%lld rebuilt=%lld fetched=%lld "
        "end_read=%lld ranges=%zu fetched_with_end=%lld fetched_pct=%.2f identical=%d\n",
        static_cast<long long>(size), plan.entries, plan.reusedEntries,
        static_cast<long long>(plan.CopiedBytes()),
        static_cast<long long>(plan.LiteralBytes() - (size - knownAt)),
        static_cast<long long>(fetchedByRanges), static_cast<long long>(size - knownAt),
        plan.Fetches().size(), static_cast<long long>(fetchedWithEnd),
        100.0 * static_cast<double>(fetchedWithEnd) / static_cast<double>(size), identical ? 1 : 0);
    return identical ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zip-delta: %s\n", e.what());
    return 1;
  }
}
