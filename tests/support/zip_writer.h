#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvex::test {

// One entry of a zip archive made at test time.
struct ZipItem {
  std::string name;
  std::string data;
  // Method 8 with the data in deflate's stored blocks: a valid deflated entry without a deflater.
  bool deflate = false;
  std::uint16_t time = 0x6000;
  std::uint16_t date = 0x5A8D;
  // Bit 3: zeros in the local header and a descriptor with its signature after the data.
  bool descriptor = false;
  std::string localExtra;
  std::string centralExtra;
  std::string comment;
  // Bytes written after the entry's data (and descriptor) that no entry owns.
  std::string gapAfter;
};

// An entry with the defaults above.
inline ZipItem Item(std::string name, std::string data) {
  ZipItem item;
  item.name = std::move(name);
  item.data = std::move(data);
  return item;
}

struct ZipLayout {
  // Bytes before the first entry.
  std::string preamble;
  // Adds the zip64 end record and locator (the end record then defers to them).
  bool zip64 = false;
  std::string comment;
};

// The archive's bytes, entries in the order given.
std::string MakeZip(const std::vector<ZipItem>& items, const ZipLayout& layout = {});

std::uint32_t Crc32(std::string_view bytes);

// Little-endian bytes of `value`, `width` of them.
std::string LittleEndian(std::uint64_t value, int width);

}  // namespace orvex::test
