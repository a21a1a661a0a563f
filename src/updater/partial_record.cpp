/*
 * Reads, writes and derives the small key=value record kept beside a partial download.
 * LoadPartialRecord accepts only a file of at most 4096 bytes in which every line ends in a
 * newline and each of the five keys appears exactly once; anything else gives no record rather
 * than an error. SavePartialRecord writes the same format to a ".new" file and moves it over the
 * old one. ReplyValidator picks the value later sent back in If-Range, and Sendable is the check
 * that the loader, the saver and ReplyValidator all apply to that value.
 */
#include "updater/partial_record.h"

#include <string_view>
#include <vector>

#include "core/exception.h"
#include "core/text.h"
#include "http/header_list.h"
#include "platform/files.h"
#include "stream/stream.h"

namespace orvex {

namespace {

// Compared with the stream's size before any read, so an oversized file is never loaded.
constexpr std::int64_t kMaxRecordSize = 4096;
constexpr std::size_t kMaxValidatorLength = 256;

// Printable ASCII only: the value goes back to the server in a header line.
bool Sendable(std::string_view value) {
  // Empty is refused as well, so a record without a validator can be neither saved nor loaded.
  if (value.empty() || value.size() > kMaxValidatorLength) return false;
  for (const char c : value) {
    // Whether char is signed or not, any byte outside 0x20..0x7e fails one of the two tests: as a
    // negative value on the first, or above 0x7e on the second.
    if (c < 0x20 || c > 0x7e) return false;
  }
  return true;
}

bool SingleLine(std::string_view value) {
  // The free-text fields are written as they are, and a break inside one would split it into a
  // stray line that the loader refuses.
  return value.find_first_of("\r\n") == std::string_view::npos;
}

}  // namespace

std::optional<PartialRecord> LoadPartialRecord(const std::string& file) {
  if (!platform::FileExists(file)) return std::nullopt;
  std::string text;
  try {
    TFileStream stream(file, TFileStream::Mode::OpenRead);
    if (stream.Size() > kMaxRecordSize) return std::nullopt;
    text.resize(static_cast<std::size_t>(stream.Size()));
    std::size_t done = 0;
    while (done < text.size()) {
      const std::size_t got = stream.Read(text.data() + done, text.size() - done);
      // A read that stops before the reported size means the file shrank or failed, which yields
      // no record.
      if (got == 0) return std::nullopt;
      done += got;
    }
  } catch (const Exception&) {
    return std::nullopt;
  }
  PartialRecord record;
  // One flag per key, at the index set below, so a repeated key is refused here and a missing one
  // after the loop.
  bool seen[5] = {};
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    // The saver ends every line with "\n", the last one included, so text without a final newline
    // was cut short.
    if (end == std::string_view::npos) return std::nullopt;  // a line cut short: no record
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end + 1);
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    const std::string_view key = line.substr(0, equals);
    const std::string value(line.substr(equals + 1));
    int index = -1;
    if (key == "version") {
      index = 0;
      record.version = value;
    } else if (key == "size") {
      index = 1;
      const std::optional<std::int64_t> size = TryStrToInt64(value);
      // Only the form the saver writes is kept: a value such as "012" or "+12", even if it parses,
      // prints back differently and is refused.
      if (!size || *size < 0 || std::to_string(*size) != value) return std::nullopt;
      record.size = *size;
    } else if (key == "sha256") {
      index = 2;
      record.sha256 = value;
    } else if (key == "url") {
      index = 3;
      record.url = value;
    } else if (key == "validator") {
      index = 4;
      if (!Sendable(value)) return std::nullopt;
      record.validator = value;
    }
    // An unknown key leaves the index at -1.
    if (index < 0 || seen[index]) return std::nullopt;
    seen[index] = true;
  }
  for (const bool field : seen) {
    if (!field) return std::nullopt;
  }
  return record;
}

void SavePartialRecord(const std::string& file, const PartialRecord& record) {
  for (const std::string* value : {&record.version, &record.sha256, &record.url}) {
    if (!SingleLine(*value))
      throw Exception("The record of the partial download cannot hold a line break");
  }
  // Line breaks are control characters, so Sendable also keeps them out of the validator.
  if (!Sendable(record.validator)) {
    throw Exception("The record of the partial download needs a validator");
  }
  const std::string text = "version=" + record.version + "\nsize=" + std::to_string(record.size) +
                           "\nsha256=" + record.sha256 + "\nurl=" + record.url +
                           "\nvalidator=" + record.validator + "\n";
  const std::string fresh = file + ".new";
  // Cleared first so that the new file starts from nothing, whatever an interrupted save left
  // behind.
  platform::RemoveFile(fresh);
  try {
    {
      // The stream's scope ends before the move, so it is destroyed before the file is renamed.
      TFileStream stream(fresh, TFileStream::Mode::CreateNew);
      if (stream.Write(text.data(), text.size()) != text.size()) {
        throw Exception("Cannot write the record of the partial download: " + fresh);
      }
    }
    if (!platform::MoveFileReplacing(fresh, file)) {
      throw Exception("Cannot write the record of the partial download: " + file);
    }
  } catch (...) {
    platform::RemoveFile(fresh);
    throw;
  }
}

std::string ReplyValidator(const TNetHeaderList& headers) {
  const std::string etag = headers.Value("ETag");
  // A strong ETag is a quoted string; "W/" marks a weak one.
  if (etag.size() >= 2 && etag.front() == '"' && etag.back() == '"' && Sendable(etag)) return etag;
  const std::string modified = headers.Value("Last-Modified");
  // Empty when neither header gives a sendable value, for example a weak ETag with no
  // Last-Modified.
  return Sendable(modified) ? modified : std::string();
}

}  // namespace orvex
