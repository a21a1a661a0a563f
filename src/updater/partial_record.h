#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace orvex {

class TNetHeaderList;

// What a partial download belongs to, kept in a small file beside it: the manifest it was asked
// for, where it came from, and the server's word for that exact file (a strong ETag, else the
// Last-Modified date), which the next attempt sends back in If-Range.
struct PartialRecord {
  std::string version;
  std::int64_t size = -1;
  std::string sha256;
  std::string url;  // its password masked: the record is no place for secrets
  std::string validator;

  // The same manifest and URL: what decides whether the kept part may be continued.
  bool SameDownload(const PartialRecord& other) const {
    return version == other.version && size == other.size && sha256 == other.sha256 &&
           url == other.url;
  }
};

// The record of the partial download `partialFile`.
inline std::string PartialRecordFile(const std::string& partialFile) {
  return partialFile + ".resume";
}

// Empty when there is no record, or one that cannot be read or does not parse (a record is
// small: anything over 4 KiB, a missing field or a stray line counts as none).
std::optional<PartialRecord> LoadPartialRecord(const std::string& file);
// Written by replacement (a new file, then renamed over the old one), so a launcher killed at any
// moment leaves the old record or the new one, never half of one. Raises Exception on failure.
void SavePartialRecord(const std::string& file, const PartialRecord& record);

// The validator a reply offers for a later If-Range: its ETag when strong, else its
// Last-Modified; empty when it offers neither (a weak ETag cannot vouch for bytes), or a value
// that could not be sent back as it is (control characters, over 256 characters).
std::string ReplyValidator(const TNetHeaderList& headers);

}  // namespace orvex
