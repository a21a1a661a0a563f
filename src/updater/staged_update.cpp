#include "updater/staged_update.h"

#include <vector>

#include "core/exception.h"
#include "platform/files.h"
#include "stream/stream.h"
#include "updater/digest_stream.h"

namespace orvex {

StagedUpdate FingerprintFile(const std::string& path, std::int32_t version) {
  TFileStream file(path, TFileStream::Mode::OpenRead);
  TSha256 hash;
  std::vector<char> block(1 << 16);
  std::int64_t size = 0;
  for (;;) {
    const std::size_t n = file.Read(block.data(), block.size());
    if (n == 0) break;
    hash.Update(block.data(), n);
    size += static_cast<std::int64_t>(n);
  }
  return StagedUpdate{version, size, hash.FinishHex()};
}

StagedUpdate StageDownload(const UpdatePaths& paths, std::int32_t version,
                           const TUpdateStateStore& store) {
  const std::string staged = StagedJarFile(paths);
  try {
    const StagedUpdate record = FingerprintFile(paths.tmpFile, version);
    // An older staged jar gives way; the record names the new one only once it is in place.
    store.SaveStaged(StagedUpdate{});
    platform::RemoveFile(staged);
    if (!platform::RenameFile(paths.tmpFile, staged)) {
      throw Exception("The download cannot be moved to " + staged);
    }
    store.SaveStaged(record);
    return record;
  } catch (...) {
    platform::RemoveFile(paths.tmpFile);
    throw;
  }
}

StagedDecision DecideStaged(const StagedUpdate& record, bool wanted, const StagedUpdate* found) {
  if (record.version < 0) return {false, found ? "no record" : ""};
  if (!wanted) return {false, "not newer"};
  if (found == nullptr) return {false, "missing"};
  // A file that changed since it was checked is not the verified download any more.
  if (found->size != record.size || found->sha256 != record.sha256) return {false, "changed"};
  return {true, ""};
}

}  // namespace orvex
