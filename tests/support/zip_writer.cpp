/*
 * Writes zip archives field by field so tests can shape them: stored or deflate-wrapped entries,
 * data descriptors, extras, comments, stray bytes, a preamble, zip64 end records and an archive
 * comment. MakeZip appends each entry's local header and body while collecting its central record,
 * then appends that directory and the end records locating it.
 */
#include "support/zip_writer.h"

#include <array>

namespace orvex::test {

namespace {

// Splits data into deflate stored blocks of at most 65535 bytes, each a header byte (1 on the last
// block) then LEN and its complement NLEN. 70000 bytes give 65535 then a final 4465; empty data
// still gives one final empty block.
std::string StoredDeflate(const std::string& data) {
  std::string out;
  std::size_t at = 0;
  do {
    const std::size_t count = std::min<std::size_t>(data.size() - at, 0xFFFF);
    const bool last = at + count == data.size();
    out += static_cast<char>(last ? 1 : 0);
    out += LittleEndian(count, 2) + LittleEndian(~count & 0xFFFF, 2);
    out.append(data, at, count);
    at += count;
  } while (at < data.size());
  return out;
}

}  // namespace

// Low byte first; bytes beyond width are dropped, so LittleEndian(0x10000, 2) gives two zero
// bytes.
std::string LittleEndian(std::uint64_t value, int width) {
  std::string out;
  for (int i = 0; i < width; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

std::uint32_t Crc32(std::string_view bytes) {
  // Built once on first call: each entry is one byte's CRC after eight reflected shifts, so the
  // main loop needs one lookup per byte.
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  std::uint32_t crc = 0xFFFFFFFFu;
  for (char ch : bytes) crc = table[(crc ^ static_cast<std::uint8_t>(ch)) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

std::string MakeZip(const std::vector<ZipItem>& items, const ZipLayout& layout) {
  std::string out = layout.preamble;
  std::string central;
  for (const ZipItem& item : items) {
    // The CRC and uncompressed size come from item.data, the compressed size from body, so a
    // deflated entry records both.
    const std::string body = item.deflate ? StoredDeflate(item.data) : item.data;
    const std::uint32_t crc = Crc32(item.data);
    const std::uint16_t flags = item.descriptor ? 0x0008 : 0;
    const std::uint16_t method = item.deflate ? 8 : 0;
    const std::uint16_t version = item.deflate ? 20 : 10;
    // Taken before the local header, and so counting the preamble and earlier gaps, so the central
    // record points at the header's real position.
    const std::size_t offset = out.size();
    const std::string common = LittleEndian(version, 2) + LittleEndian(flags, 2) +
                               LittleEndian(method, 2) + LittleEndian(item.time, 2) +
                               LittleEndian(item.date, 2);
    const std::string sizes =
        LittleEndian(crc, 4) + LittleEndian(body.size(), 4) + LittleEndian(item.data.size(), 4);
    out += LittleEndian(0x04034b50, 4) + common +
           (item.descriptor ? std::string(12, '\0') : sizes) + LittleEndian(item.name.size(), 2) +
           LittleEndian(item.localExtra.size(), 2) + item.name + item.localExtra + body;
    if (item.descriptor) out += LittleEndian(0x08074b50, 4) + sizes;
    out += item.gapAfter;
    central += LittleEndian(0x02014b50, 4) + LittleEndian(0x031E, 2) + common + sizes +
               LittleEndian(item.name.size(), 2) + LittleEndian(item.centralExtra.size(), 2) +
               LittleEndian(item.comment.size(), 2) + LittleEndian(0, 2) + LittleEndian(0, 2) +
               LittleEndian(0, 4) + LittleEndian(offset, 4) + item.name + item.centralExtra +
               item.comment;
  }
  const std::size_t directoryAt = out.size();
  out += central;
  const std::size_t recordsAt = out.size();
  const std::size_t count = items.size();
  if (layout.zip64) {
    out += LittleEndian(0x06064b50, 4) + LittleEndian(44, 8) + LittleEndian(45, 2) +
           LittleEndian(45, 2) + LittleEndian(0, 4) + LittleEndian(0, 4) + LittleEndian(count, 8) +
           LittleEndian(count, 8) + LittleEndian(central.size(), 8) + LittleEndian(directoryAt, 8);
    // The locator gives recordsAt, where the zip64 end record begins.
    out += LittleEndian(0x07064b50, 4) + LittleEndian(0, 4) + LittleEndian(recordsAt, 8) +
           LittleEndian(1, 4);
    out += LittleEndian(0x06054b50, 4) + LittleEndian(0, 4) + LittleEndian(0xFFFF, 2) +
           LittleEndian(0xFFFF, 2) + LittleEndian(0xFFFFFFFF, 4) + LittleEndian(0xFFFFFFFF, 4);
  } else {
    out += LittleEndian(0x06054b50, 4) + LittleEndian(0, 4) + LittleEndian(count, 2) +
           LittleEndian(count, 2) + LittleEndian(central.size(), 4) + LittleEndian(directoryAt, 4);
  }
  // Neither end-record form writes the comment length, so it is appended here for both.
  out += LittleEndian(layout.comment.size(), 2) + layout.comment;
  return out;
}

}  // namespace orvex::test
