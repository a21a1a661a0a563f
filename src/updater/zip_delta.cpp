/*
 * Plans and assembles a new jar out of the installed jar and fetched byte ranges. PlanZipDelta
 * parses the new directory from the known tail and walks the new entries in local-header order. An
 * entry whose name and key match an installed entry becomes either a rebuilt header, copied data
 * and a rebuilt descriptor, or a fetched header, copied data and fetched trailing bytes; any other
 * entry's whole room is fetched. PieceList joins adjacent pieces, CutAt drops what the known tail
 * already covers, Coalesce merges nearby fetch ranges, and the tail is appended as a literal.
 * AssembleZipDelta writes the pieces in order and returns the SHA-256 of all written bytes.
 */
#include "updater/zip_delta.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/exception.h"
#include "stream/stream.h"
#include "updater/digest_stream.h"
#include "updater/zip_format.h"

namespace orvex {

namespace {

using namespace zip;

// Bit 0 of the general purpose flags marks an encrypted entry.
constexpr std::uint16_t kEncrypted = 0x0001;

// How a writer lays out an entry around its data; see PlanZipDelta.
enum class Form {
  kSizesInHeader,  // no descriptor
  kZerosAndSignedDescriptor,
  kValuesAndSignedDescriptor,
  kZerosAndDescriptor,
};
// ReadInstalledLayout tries the forms in this order and keeps the first one that matches.
constexpr std::array kForms = {Form::kSizesInHeader, Form::kZerosAndSignedDescriptor,
                               Form::kValuesAndSignedDescriptor, Form::kZerosAndDescriptor};

// Little-endian; only the low 16 bits of `value` are written.
void Put16(std::string& out, std::uint32_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}
void Put32(std::string& out, std::uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

// A zip64 entry never fits, since the rebuilt header holds 32-bit sizes. The descriptor forms fit
// only entries that announce a descriptor, and kSizesInHeader only entries that do not.
bool FormFits(const ZipEntry& entry, Form form) {
  if (entry.UsesZip64()) return false;
  return entry.HasDataDescriptor() == (form != Form::kSizesInHeader);
}

// Rebuilds the local header from central record fields. The extra field is copied from the central
// record, so a writer whose local extra differs never matches byte for byte.
std::string LocalHeader(const ZipEntry& entry, Form form) {
  std::string out;
  out.reserve(static_cast<std::size_t>(kLocalHeaderSize) + entry.name.size() + entry.extraLength);
  const bool values = form == Form::kSizesInHeader || form == Form::kValuesAndSignedDescriptor;
  Put32(out, kLocalSignature);
  Put16(out, entry.versionNeeded);
  Put16(out, entry.flags);
  Put16(out, entry.method);
  Put16(out, entry.time);
  Put16(out, entry.date);
  Put32(out, values ? entry.crc32 : 0);
  // The truncating casts lose nothing, because FormFits has already refused zip64 entries.
  Put32(out, values ? static_cast<std::uint32_t>(entry.compressedSize) : 0);
  Put32(out, values ? static_cast<std::uint32_t>(entry.uncompressedSize) : 0);
  Put16(out, static_cast<std::uint32_t>(entry.name.size()));
  Put16(out, entry.extraLength);
  out += entry.name;
  out += entry.Extra();
  return out;
}

// Empty for kSizesInHeader; otherwise an optional signature followed by the 32-bit CRC, compressed
// size and uncompressed size.
std::string Descriptor(const ZipEntry& entry, Form form) {
  std::string out;
  if (form == Form::kSizesInHeader) return out;
  if (form != Form::kZerosAndDescriptor) Put32(out, kDescriptorSignature);
  Put32(out, entry.crc32);
  Put32(out, static_cast<std::uint32_t>(entry.compressedSize));
  Put32(out, static_cast<std::uint32_t>(entry.uncompressedSize));
  return out;
}

// The same full-read loop as elsewhere, but it raises EInOutError because it reads the installed
// jar.
std::string ReadAt(TStream& file, std::int64_t at, std::int64_t count) {
  std::string bytes(static_cast<std::size_t>(count), '\0');
  file.SetPosition(at);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::size_t n = file.Read(bytes.data() + done, bytes.size() - done);
    if (n == 0) throw EInOutError("The installed jar ends early");
    done += n;
  }
  return bytes;
}

// Where an entry's room ends: at the next entry's local header, or at the directory.
std::unordered_map<std::int64_t, std::int64_t> RoomEnds(const ZipDirectory& directory) {
  // Sorting the offsets gives each entry its successor. For offsets 0, 120 and 500 with the
  // directory at 900, the ends are 0→120, 120→500 and 500→900. The map needs distinct offsets,
  // which ReadZipDirectory guarantees.
  std::vector<std::int64_t> offsets;
  offsets.reserve(directory.entries.size());
  for (const ZipEntry& entry : directory.entries) offsets.push_back(entry.localHeaderOffset);
  std::sort(offsets.begin(), offsets.end());
  std::unordered_map<std::int64_t, std::int64_t> ends;
  ends.reserve(offsets.size());
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    ends[offsets[i]] = i + 1 < offsets.size() ? offsets[i + 1] : directory.end.directoryOffset;
  }
  return ends;
}

// The installed entry's compressed bytes, and the form its writer used when the installed bytes
// show one exactly.
struct InstalledLayout {
  std::int64_t dataAt = 0;
  std::optional<Form> form;
};

// Returns null when the installed header is missing, lacks its signature or does not fit its room,
// and returns a layout with no form when no known form matches exactly.
std::optional<InstalledLayout> ReadInstalledLayout(const ZipEntry& entry, std::int64_t roomEnd,
                                                   TStream& jar) {
  const std::int64_t at = entry.localHeaderOffset;
  if (roomEnd - at < kLocalHeaderSize) return std::nullopt;
  const std::string fixed = ReadAt(jar, at, kLocalHeaderSize);
  const auto* p = reinterpret_cast<const std::uint8_t*>(fixed.data());
  if (ZipU32(p) != kLocalSignature) return std::nullopt;
  InstalledLayout layout;
  // The data offset comes from the installed local header's own name length (offset 26) and extra
  // length (offset 28), not from the central record.
  layout.dataAt = at + kLocalHeaderSize + ZipU16(p + 26) + ZipU16(p + 28);
  const auto compressed = static_cast<std::int64_t>(entry.compressedSize);
  // Both bounds are written as subtractions, so large sizes cannot overflow past the room.
  if (layout.dataAt > roomEnd || compressed > roomEnd - layout.dataAt) return std::nullopt;
  for (Form form : kForms) {
    if (!FormFits(entry, form)) continue;
    const std::string header = LocalHeader(entry, form);
    const std::string descriptor = Descriptor(entry, form);
    // The header's length is compared first, so bytes are read only for forms that can match.
    if (layout.dataAt != at + static_cast<std::int64_t>(header.size())) continue;
    const std::int64_t descriptorAt = layout.dataAt + compressed;
    // The descriptor must also fit before the next entry's header.
    if (roomEnd - descriptorAt < static_cast<std::int64_t>(descriptor.size())) continue;
    if (ReadAt(jar, at, static_cast<std::int64_t>(header.size())) != header) continue;
    if (!descriptor.empty() &&
        ReadAt(jar, descriptorAt, static_cast<std::int64_t>(descriptor.size())) != descriptor) {
      continue;
    }
    layout.form = form;
    break;
  }
  // A layout with no form is still returned, so PlanZipDelta can at least copy the data.
  return layout;
}

// Identifies an entry's compressed bytes; the name is matched separately through the map.
struct EntryKey {
  std::uint32_t crc32;
  std::uint64_t compressedSize;
  std::uint64_t uncompressedSize;
  std::uint16_t method;
  bool encrypted;
  bool operator==(const EntryKey&) const = default;
};

EntryKey KeyOf(const ZipEntry& entry) {
  return {entry.crc32, entry.compressedSize, entry.uncompressedSize, entry.method,
          (entry.flags & kEncrypted) != 0};
}

// Collects pieces in new-jar order. Zero-length pieces are dropped, and a piece joins the previous
// one of its kind when they continue each other, which keeps the piece list and the fetch count
// short.
class PieceList {
 public:
  void Copy(std::int64_t at, std::int64_t source, std::int64_t length) {
    if (length == 0) return;
    if (!pieces_.empty()) {
      ZipPiece& last = pieces_.back();
      // Copies join only when the installed source continues; the new-jar position continues as
      // long as pieces are appended in order.
      if (last.kind == ZipPiece::Kind::kCopy && last.source + last.length == source) {
        last.length += length;
        return;
      }
    }
    pieces_.push_back({ZipPiece::Kind::kCopy, at, length, source, {}});
  }
  void Literal(std::int64_t at, std::string bytes) {
    if (bytes.empty()) return;
    // Literals join on kind alone, which holds only because callers append pieces at increasing,
    // touching positions.
    if (!pieces_.empty() && pieces_.back().kind == ZipPiece::Kind::kLiteral) {
      pieces_.back().bytes += bytes;
      pieces_.back().length += static_cast<std::int64_t>(bytes.size());
      return;
    }
    const auto length = static_cast<std::int64_t>(bytes.size());
    pieces_.push_back({ZipPiece::Kind::kLiteral, at, length, 0, std::move(bytes)});
  }
  void Fetch(std::int64_t at, std::int64_t length) {
    if (length == 0) return;
    if (!pieces_.empty() && pieces_.back().kind == ZipPiece::Kind::kFetch) {
      pieces_.back().length += length;
      return;
    }
    pieces_.push_back({ZipPiece::Kind::kFetch, at, length, 0, {}});
  }
  std::vector<ZipPiece>& Pieces() { return pieces_; }

 private:
  std::vector<ZipPiece> pieces_;
};

// Cuts the pieces at `limit` of the new jar: what lies beyond is already known.
void CutAt(std::vector<ZipPiece>& pieces, std::int64_t limit) {
  while (!pieces.empty() && pieces.back().at >= limit) pieces.pop_back();
  // After the loop every remaining piece starts before `limit`, and only the last one can cross
  // it. For example, a piece at 900 of length 300 with limit 1000 shrinks to length 100.
  if (pieces.empty()) return;
  ZipPiece& last = pieces.back();
  if (last.at + last.length > limit) {
    last.length = limit - last.at;
    // Literal bytes are trimmed too, so `bytes.size()` stays equal to `length`.
    if (last.kind == ZipPiece::Kind::kLiteral)
      last.bytes.resize(static_cast<std::size_t>(last.length));
  }
}

// Merges ranges to fetch that lie closer than the limits allow, so the pieces between them are
// fetched too.
std::vector<ZipPiece> Coalesce(std::vector<ZipPiece> pieces, const ZipDeltaLimits& limits) {
  // Indices of the fetch pieces; gaps are measured between consecutive fetch pieces, across the
  // copies and literals between them.
  std::vector<std::size_t> fetches;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (pieces[i].kind == ZipPiece::Kind::kFetch) fetches.push_back(i);
  }
  // With fewer than two fetches nothing can merge.
  if (fetches.size() < 2) return pieces;
  // merge[k]: the fetch k and the fetch k + 1 become one.
  std::vector<bool> merge(fetches.size() - 1, false);
  std::vector<std::pair<std::int64_t, std::size_t>> gaps;
  std::size_t ranges = fetches.size();
  for (std::size_t k = 0; k + 1 < fetches.size(); ++k) {
    const ZipPiece& a = pieces[fetches[k]];
    const std::int64_t gap = pieces[fetches[k + 1]].at - (a.at + a.length);
    // For example, with mergeGap 8192, a fetch ending at 100 and the next one starting at 5000
    // leave a 4900-byte gap, so the two merge.
    if (gap < limits.mergeGap) {
      merge[k] = true;
      --ranges;
    } else {
      gaps.emplace_back(gap, k);
    }
  }
  // A limit of 0 is treated as 1, so every fetch can still merge into one range.
  const std::size_t maxRanges = std::max<std::size_t>(limits.maxRanges, 1);
  if (ranges > maxRanges) {
    // The smallest remaining gaps merge first, and each merge removes one range until the count
    // fits.
    std::sort(gaps.begin(), gaps.end());
    for (std::size_t g = 0; g < gaps.size() && ranges > maxRanges; ++g, --ranges) {
      merge[gaps[g].second] = true;
    }
  }
  std::vector<ZipPiece> out;
  out.reserve(pieces.size());
  std::size_t k = 0;
  // A run of merged fetches becomes one fetch from the first one's start to the last one's end.
  // The copies and literals inside the run are dropped, because their bytes now come with the
  // fetch.
  for (std::size_t i = 0; i < pieces.size();) {
    if (k < fetches.size() && i == fetches[k]) {
      ZipPiece fetch = pieces[i];
      std::size_t last = k;
      while (last < merge.size() && merge[last]) ++last;
      const ZipPiece& end = pieces[fetches[last]];
      fetch.length = end.at + end.length - fetch.at;
      out.push_back(std::move(fetch));
      i = fetches[last] + 1;
      k = last + 1;
    } else {
      out.push_back(std::move(pieces[i]));
      ++i;
    }
  }
  return out;
}

}  // namespace

// Each of these sums is taken over the final pieces, including the tail literal that PlanZipDelta
// appends.
std::int64_t ZipDeltaPlan::CopiedBytes() const {
  std::int64_t total = 0;
  for (const ZipPiece& piece : pieces) {
    if (piece.kind == ZipPiece::Kind::kCopy) total += piece.length;
  }
  return total;
}

std::int64_t ZipDeltaPlan::LiteralBytes() const {
  std::int64_t total = 0;
  for (const ZipPiece& piece : pieces) {
    if (piece.kind == ZipPiece::Kind::kLiteral) total += piece.length;
  }
  return total;
}

std::int64_t ZipDeltaPlan::FetchedBytes() const {
  std::int64_t total = 0;
  for (const ZipPiece& piece : pieces) {
    if (piece.kind == ZipPiece::Kind::kFetch) total += piece.length;
  }
  return total;
}

// Ranges come out in piece order, so they stay in ascending file order.
std::vector<ByteRange> ZipDeltaPlan::Fetches() const {
  std::vector<ByteRange> ranges;
  for (const ZipPiece& piece : pieces) {
    if (piece.kind == ZipPiece::Kind::kFetch) ranges.push_back({piece.at, piece.length});
  }
  return ranges;
}

ZipDeltaPlan PlanZipDelta(std::span<const std::uint8_t> newEnd, std::int64_t newEndOffset,
                          std::int64_t newSize, const ZipDirectory& installed,
                          TStream& installedJar, const ZipDeltaLimits& limits) {
  // Parses the new directory from `newEnd`, which must reach the end of the file; a parse failure
  // propagates.
  const ZipDirectory fresh = ReadZipDirectory(newEnd, newEndOffset, newSize);
  std::unordered_map<std::string_view, const ZipEntry*> byName;
  byName.reserve(installed.entries.size());
  // The keys view the installed names, which outlive the map. With duplicate names, emplace keeps
  // the first entry.
  for (const ZipEntry& entry : installed.entries) byName.emplace(entry.name, &entry);
  const auto installedRooms = RoomEnds(installed);
  const auto freshRooms = RoomEnds(fresh);

  std::vector<const ZipEntry*> order;
  order.reserve(fresh.entries.size());
  for (const ZipEntry& entry : fresh.entries) order.push_back(&entry);
  // Walking the entries by local-header offset lets pieces be appended in file order, as PieceList
  // and Coalesce require.
  std::sort(order.begin(), order.end(), [](const ZipEntry* a, const ZipEntry* b) {
    return a->localHeaderOffset < b->localHeaderOffset;
  });

  ZipDeltaPlan plan;
  plan.size = newSize;
  plan.entries = fresh.entries.size();
  PieceList pieces;
  std::int64_t at = 0;
  for (const ZipEntry* entry : order) {
    // Bytes before the first entry belong to no entry: fetched as they are.
    pieces.Fetch(at, entry->localHeaderOffset - at);
    // After the first entry, `at` already equals the next entry's offset, so the Fetch above has
    // length 0 and is dropped.
    at = entry->localHeaderOffset;
    // Every new entry's offset is a key of freshRooms, so `at` cannot throw here.
    const std::int64_t roomEnd = freshRooms.at(at);
    const auto match = byName.find(entry->name);
    std::optional<InstalledLayout> layout;
    if (match != byName.end() && KeyOf(*match->second) == KeyOf(*entry)) {
      const ZipEntry& old = *match->second;
      layout = ReadInstalledLayout(old, installedRooms.at(old.localHeaderOffset), installedJar);
    }
    const auto compressed = static_cast<std::int64_t>(entry->compressedSize);
    bool planned = false;
    // The form must also fit the new entry: a new entry that became zip64 or changed its
    // descriptor flag falls through.
    if (layout && layout->form && FormFits(*entry, *layout->form)) {
      std::string header = LocalHeader(*entry, *layout->form);
      std::string descriptor = Descriptor(*entry, *layout->form);
      const auto needed = static_cast<std::int64_t>(header.size() + descriptor.size()) + compressed;
      // The room must match exactly. For example, a 40-byte header, 1000 compressed bytes and a
      // 16-byte descriptor need 1056; one byte of gap or a different local extra length falls
      // back.
      if (needed == roomEnd - at) {
        const std::int64_t dataAt = at + static_cast<std::int64_t>(header.size());
        pieces.Literal(at, std::move(header));
        pieces.Copy(dataAt, layout->dataAt, compressed);
        pieces.Literal(dataAt + compressed, std::move(descriptor));
        planned = true;
      }
    }
    if (!planned && layout) {
      // The header cannot be rebuilt, but the data can still be copied: it is taken to end
      // where it ends in the installed jar, before as many bytes (a descriptor, a gap) as
      // follow it there. The header and those bytes are fetched.
      const std::int64_t trailing =
          installedRooms.at(match->second->localHeaderOffset) - layout->dataAt - compressed;
      // The data is placed at the same distance from the room's end as in the installed jar. For
      // example, trailing = 16, roomEnd = 5000 and compressed = 1000 give dataAt = 3984.
      const std::int64_t dataAt = roomEnd - trailing - compressed;
      // The header must have room for at least its fixed part and the name; otherwise the guess is
      // dropped and the whole room is fetched.
      if (dataAt - at >= kLocalHeaderSize + static_cast<std::int64_t>(entry->name.size())) {
        pieces.Fetch(at, dataAt - at);
        pieces.Copy(dataAt, layout->dataAt, compressed);
        pieces.Fetch(dataAt + compressed, trailing);
        planned = true;
      }
    }
    if (planned) {
      ++plan.reusedEntries;
    } else {
      // A changed or unmatched entry has its header, data and any trailing bytes fetched.
      pieces.Fetch(at, roomEnd - at);
    }
    at = roomEnd;
  }
  // Fetches any bytes between the last entry's room and the directory.
  pieces.Fetch(at, fresh.end.directoryOffset - at);

  std::vector<ZipPiece>& list = pieces.Pieces();
  // Bytes from newEndOffset on are already known, so CutAt drops them from the plan. The tail
  // literal is appended after Coalesce, so it is never merged into a fetch.
  CutAt(list, newEndOffset);
  plan.pieces = Coalesce(std::move(list), limits);
  const std::string_view known(reinterpret_cast<const char*>(newEnd.data()), newEnd.size());
  plan.pieces.push_back({ZipPiece::Kind::kLiteral, newEndOffset,
                         static_cast<std::int64_t>(newEnd.size()), 0, std::string(known)});
  return plan;
}

namespace {

// Takes exactly one range's bytes for the assembled file and refuses any more.
class TRangeSink : public TStream {
 public:
  // Forwards at most `length` bytes to `target` and the hash; `left_` counts down so the caller
  // can detect a short range.
  TRangeSink(TStream& target, TSha256& hash, std::int64_t length)
      : target_(target), hash_(hash), left_(length) {}

  std::int64_t Position() const override { return written_; }
  // Accepts only the current position, so a range source cannot seek within the sink.
  void SetPosition(std::int64_t position) override {
    if (position != written_) throw Exception("A fetched range was not written in order");
  }
  std::int64_t Size() const override { return written_; }
  void SetSize(std::int64_t size) override {
    if (size != written_) throw Exception("A fetched range was not written in order");
  }
  // Refuses a write that would exceed the range before any of its bytes reach the target.
  std::size_t Write(const void* data, std::size_t count) override {
    if (static_cast<std::int64_t>(count) > left_) {
      throw Exception("A fetched range holds more bytes than asked for");
    }
    Put(target_, hash_, data, count);
    left_ -= static_cast<std::int64_t>(count);
    written_ += static_cast<std::int64_t>(count);
    return count;
  }
  // The sink cannot be read back.
  std::size_t Read(void*, std::size_t) override { return 0; }
  std::int64_t Left() const { return left_; }

  // Hashes exactly what was written and in the same order, so the digest covers the assembled
  // file.
  static void Put(TStream& target, TSha256& hash, const void* data, std::size_t count) {
    if (target.Write(data, count) != count) throw EInOutError("Unable to write the jar");
    hash.Update(data, count);
  }

 private:
  TStream& target_;
  TSha256& hash_;
  std::int64_t left_;
  std::int64_t written_ = 0;
};

}  // namespace

// Writes pieces strictly in plan order; `target` receives `plan.size` bytes when the pieces add up
// as planned.
std::string AssembleZipDelta(const ZipDeltaPlan& plan, TStream& installedJar,
                             const ZipRangeSource& fetch, TStream& target) {
  TSha256 hash;
  // One 64 KiB buffer serves every copy, so memory stays fixed whatever the jar's size.
  std::vector<char> block(64 * 1024);
  for (const ZipPiece& piece : plan.pieces) {
    switch (piece.kind) {
      case ZipPiece::Kind::kLiteral:
        TRangeSink::Put(target, hash, piece.bytes.data(), piece.bytes.size());
        break;
      case ZipPiece::Kind::kCopy: {
        // Seeks for each copy, because copies need not be in installed-file order.
        installedJar.SetPosition(piece.source);
        std::int64_t left = piece.length;
        while (left > 0) {
          const auto want = static_cast<std::size_t>(
              std::min<std::int64_t>(left, static_cast<std::int64_t>(block.size())));
          const std::size_t n = installedJar.Read(block.data(), want);
          if (n == 0) throw EInOutError("The installed jar ends early");
          TRangeSink::Put(target, hash, block.data(), n);
          left -= static_cast<std::int64_t>(n);
        }
        break;
      }
      case ZipPiece::Kind::kFetch: {
        TRangeSink sink(target, hash, piece.length);
        // The range source writes into the sink, which checks ordering and overrun on each write.
        fetch({piece.at, piece.length}, sink);
        // Catches a source that returns without writing the whole range.
        if (sink.Left() != 0) throw Exception("A fetched range holds fewer bytes than asked for");
        break;
      }
    }
  }
  // The caller compares this digest before installing anything.
  return hash.FinishHex();
}

}  // namespace orvex
