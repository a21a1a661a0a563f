#pragma once

#include <cstdint>

// The fixed numbers of the zip format that the whole-archive check, the directory reader and the
// differential plan all rely on: record signatures and the sizes of the fixed parts of records.
namespace orvex::zip {

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint32_t kDescriptorSignature = 0x08074b50;

constexpr std::int64_t kEndSize = 22;
constexpr std::int64_t kMaxCommentSize = 0xFFFF;
constexpr std::int64_t kZip64LocatorSize = 20;
constexpr std::int64_t kZip64EndSize = 56;
constexpr std::int64_t kCentralHeaderSize = 46;
constexpr std::int64_t kLocalHeaderSize = 30;

}  // namespace orvex::zip
