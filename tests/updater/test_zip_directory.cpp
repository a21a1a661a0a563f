/*
 * Tests that the zip central directory reader returns the same entries however the bytes arrive:
 * as a whole buffer, a stream, a file path, or a tail read first by ReadZipEnd with the directory
 * read afterwards. Archives come from MakeZip in the test support code. Set then patches
 * little-endian fields at fixed offsets in the end record, the zip64 records or a central record,
 * so each malformed archive in kLies differs from a good one in only a field or two. Each of those
 * must raise EZipDirectoryError with one fixed message prefix.
 */
#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string>

#include "stream/stream.h"
#include "support/temp_dir.h"
#include "support/zip_writer.h"
#include "updater/zip_directory.h"

namespace orvex {
namespace {

using test::LittleEndian;
using test::MakeZip;
using test::ZipItem;
using test::ZipLayout;

// Views the string's bytes without copying, so the string must outlive the span.
std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Passes the buffer as starting at file offset 0 and as the whole file, so no second read can be
// needed.
ZipDirectory ReadWhole(const std::string& zip) {
  return ReadZipDirectory(Bytes(zip), 0, static_cast<std::int64_t>(zip.size()));
}

// Overwrites width bytes at `at` with the little-endian value, as zip headers store it.
void Set(std::string& bytes, std::size_t at, std::uint64_t value, int width) {
  bytes.replace(at, static_cast<std::size_t>(width), LittleEndian(value, width));
}

// Three entries covering the cases the reader must keep. The manifest is stored and carries a
// 4-byte extra field (id 0xCAFE, zero data length) in both headers. The big entry is deflated,
// uses a data descriptor and has a set time and date. The small entry is stored and has a 4-byte
// comment.
std::vector<ZipItem> Items() {
  ZipItem manifest = test::Item("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\n\r\n");
  manifest.centralExtra = LittleEndian(0xCAFE, 2) + LittleEndian(0, 2);
  manifest.localExtra = manifest.centralExtra;
  ZipItem big = test::Item("a/Big.class", std::string(70000, 'b'));
  big.deflate = true;
  big.descriptor = true;
  big.time = 0x1234;
  big.date = 0x5678;
  ZipItem small = test::Item("a/b.txt", "b");
  small.comment = "note";
  return {manifest, big, small};
}

// The end-of-central-directory record is 22 fixed bytes followed by its comment. With no comment
// it starts 22 bytes before the end.
std::size_t EndAt(const std::string& zip, std::size_t commentLength = 0) {
  return zip.size() - 22 - commentLength;
}

TEST(ZipDirectory, KeepsWhatALocalHeaderIsMadeFrom) {
  const std::string zip = MakeZip(Items());
  const ZipDirectory directory = ReadWhole(zip);
  ASSERT_EQ(directory.entries.size(), 3u);
  EXPECT_EQ(directory.fileSize, static_cast<std::int64_t>(zip.size()));
  const ZipEntry& manifest = directory.entries[0];
  EXPECT_EQ(manifest.name, "META-INF/MANIFEST.MF");
  EXPECT_EQ(manifest.localHeaderOffset, 0);
  EXPECT_EQ(manifest.method, 0);
  EXPECT_EQ(manifest.Extra(), LittleEndian(0xCAFE, 2) + LittleEndian(0, 2));
  const ZipEntry& big = directory.entries[1];
  EXPECT_EQ(big.method, 8);
  EXPECT_EQ(big.versionNeeded, 20);
  EXPECT_TRUE(big.HasDataDescriptor());
  EXPECT_EQ(big.time, 0x1234);
  EXPECT_EQ(big.date, 0x5678);
  EXPECT_EQ(big.crc32, test::Crc32(std::string(70000, 'b')));
  EXPECT_EQ(big.uncompressedSize, 70000u);
  // Deflate's stored blocks hold at most 65535 bytes, so 70000 bytes need two blocks, each with a
  // 5-byte header.
  EXPECT_EQ(big.compressedSize, 70000u + 2 * 5);  // two stored deflate blocks
  EXPECT_FALSE(big.UsesZip64());
  const ZipEntry& small = directory.entries[2];
  // A central record is 46 fixed bytes plus the name (7 bytes for "a/b.txt") plus the comment.
  EXPECT_EQ(small.centralRecord.size(), 46u + 7 + 4);
  EXPECT_EQ(small.centralRecord.substr(small.centralRecord.size() - 4), "note");
  // The raw records, joined in entry order, must reproduce the directory bytes exactly.
  EXPECT_EQ(zip.substr(static_cast<std::size_t>(directory.end.directoryOffset),
                       small.centralRecord.size() + big.centralRecord.size() +
                           manifest.centralRecord.size()),
            manifest.centralRecord + big.centralRecord + small.centralRecord);
  // A local header is 30 fixed bytes followed by the name, so the name proves the offset points at
  // this entry.
  EXPECT_EQ(zip.substr(static_cast<std::size_t>(small.localHeaderOffset) + 30, 7), "a/b.txt");
}

// The same directory from the whole file, a stream, a file on disk, and the two steps the
// network takes (the tail first, then the directory), with and without zip64 records and with
// the longest comment.
TEST(ZipDirectory, ReadsTheSameFromEveryKindOfSource) {
  // The layout fields used below are a preamble before the first local header, a zip64 flag and an
  // archive comment. 0xFFFF is the largest length the 16-bit comment field allows.
  for (const ZipLayout& layout : {ZipLayout{}, ZipLayout{"", true, ""},
                                  ZipLayout{"#!preamble\n", false, std::string(0xFFFF, 'c')},
                                  ZipLayout{"", true, std::string(0xFFFF, 'c')}}) {
    SCOPED_TRACE(layout.zip64 ? "zip64" : "plain");
    const std::string zip = MakeZip(Items(), layout);
    const auto size = static_cast<std::int64_t>(zip.size());
    const ZipDirectory whole = ReadWhole(zip);
    ASSERT_EQ(whole.entries.size(), 3u);
    EXPECT_EQ(whole.entries[0].localHeaderOffset,
              static_cast<std::int64_t>(layout.preamble.size()));

    TMemoryStream stream;
    stream.Write(zip.data(), zip.size());
    EXPECT_EQ(ReadZipDirectory(stream).entries[2].centralRecord, whole.entries[2].centralRecord);

    test::TempDir dir;
    test::WriteFile(dir.Path() / "app.jar", zip);
    EXPECT_EQ(ReadZipDirectoryFile((dir.Path() / "app.jar").string()).end.directoryOffset,
              whole.end.directoryOffset);

    // This is the tail of kZipTailSize bytes, clipped for files shorter than that.
    const std::string tail =
        zip.substr(zip.size() - std::min<std::size_t>(zip.size(), kZipTailSize));
    const ZipEnd end = ReadZipEnd(Bytes(tail), size);
    EXPECT_EQ(end.entries, 3u);
    EXPECT_EQ(end.directoryOffset, whole.end.directoryOffset);
    const std::string central = zip.substr(static_cast<std::size_t>(end.directoryOffset));
    // Only the bytes from the directory offset onward are given, together with their start offset
    // and the end already read.
    EXPECT_EQ(ReadZipDirectory(Bytes(central), end.directoryOffset, size, end).entries[1].name,
              "a/Big.class");
  }
}

TEST(ZipDirectory, AFileThatIsMissingOrNoZipRaises) {
  test::TempDir dir;
  EXPECT_THROW(ReadZipDirectoryFile((dir.Path() / "missing.jar").string()), EInOutError);
  // A file of plain text has no end-record signature anywhere, so it is rejected as no zip rather
  // than as an I/O failure.
  test::WriteFile(dir.Path() / "text.jar", std::string(100000, 't'));
  EXPECT_THROW(ReadZipDirectoryFile((dir.Path() / "text.jar").string()), EZipDirectoryError);
}

TEST(ZipDirectory, ReadsSizesAndOffsetsFromTheZip64Field) {
  ZipItem item = test::Item("huge.bin", "data");
  // The record defers its sizes and offset; the field holds them in its fixed order.
  item.centralExtra = LittleEndian(1, 2) + LittleEndian(24, 2) + LittleEndian(4, 8) +
                      LittleEndian(4, 8) + LittleEndian(0, 8);
  std::string zip = MakeZip({item});
  const std::size_t record = static_cast<std::size_t>(ReadWhole(zip).end.directoryOffset);
  // The offsets in the central record are 20 for compressed size, 24 for uncompressed size and 42
  // for the local header offset. All 0xFFFFFFFF marks the values as deferred to the zip64 field.
  Set(zip, record + 20, 0xFFFFFFFF, 4);
  Set(zip, record + 24, 0xFFFFFFFF, 4);
  Set(zip, record + 42, 0xFFFFFFFF, 4);
  const ZipEntry entry = ReadWhole(zip).entries.at(0);
  EXPECT_TRUE(entry.UsesZip64());
  EXPECT_EQ(entry.compressedSize, 4u);
  EXPECT_EQ(entry.uncompressedSize, 4u);
  EXPECT_EQ(entry.localHeaderOffset, 0);
}

// The bytes are built lazily, so each case patches a fresh archive when the test runs.
struct LieCase {
  const char* name;
  std::function<std::string()> bytes;
};

// Lets gtest print the case by its name instead of dumping raw bytes.
void PrintTo(const LieCase& c, std::ostream* out) {
  *out << c.name;
}

std::string Plain() {
  return MakeZip(Items());
}
// Reads the real offset from a good parse, so patches land on actual records.
std::size_t DirectoryAt(const std::string& zip) {
  return static_cast<std::size_t>(ReadWhole(zip).end.directoryOffset);
}
// The central record of the second entry.
std::size_t SecondRecord(const std::string& zip) {
  // The first record is 46 fixed bytes, the 20-byte manifest name and its 4-byte extra field.
  return DirectoryAt(zip) + 46 + 20 + 4;
}

class ZipDirectoryLies : public ::testing::TestWithParam<LieCase> {};

TEST_P(ZipDirectoryLies, RaiseOneExceptionWithAClearText) {
  const std::string zip = GetParam().bytes();
  try {
    ReadWhole(zip);
    ADD_FAILURE() << "parsed";
  } catch (const EZipDirectoryError& failure) {
    // rfind at position 0 checks that the message starts with the prefix.
    EXPECT_EQ(failure.Message().rfind("The zip directory does not parse: ", 0), 0u)
        << failure.Message();
  }
}

const LieCase kLies[] = {
    {"empty", [] { return std::string(); }},
    {"no_end_record", [] { return std::string(5000, 'x'); }},
    {"cut_end_record", [] { return Plain().substr(0, Plain().size() - 1); }},
    {"bytes_after_the_end_record", [] { return Plain() + "x"; }},
    {"count_beyond_the_records",
     [] {
       std::string z = Plain();
       // Bytes 8 and 10 of the end record are the entry counts on this disk and in total. Claiming
       // 4 when only 3 records follow must fail.
       Set(z, EndAt(z) + 8, 4, 2);
       Set(z, EndAt(z) + 10, 4, 2);
       return z;
     }},
    {"count_beyond_any_directory",
     [] {
       std::string z = Plain();
       // 0xFFFE records of at least 46 bytes each could not fit in the directory size the end
       // record gives.
       Set(z, EndAt(z) + 8, 0xFFFE, 2);
       Set(z, EndAt(z) + 10, 0xFFFE, 2);
       return z;
     }},
    {"count_below_the_records",
     [] {
       std::string z = Plain();
       Set(z, EndAt(z) + 8, 2, 2);
       Set(z, EndAt(z) + 10, 2, 2);
       return z;
     }},
    {"no_entries",
     [] {
       std::string z = Plain();
       Set(z, EndAt(z) + 8, 0, 2);
       Set(z, EndAt(z) + 10, 0, 2);
       return z;
     }},
    {"directory_offset_outside_the_file",
     [] {
       std::string z = Plain();
       // Byte 16 of the end record is the directory offset, here 10 bytes past the end of the
       // file.
       Set(z, EndAt(z) + 16, z.size() + 10, 4);
       return z;
     }},
    {"directory_size_past_the_end_record",
     [] {
       std::string z = Plain();
       // Byte 12 is the directory size. A size equal to the whole file would run over the end
       // record.
       Set(z, EndAt(z) + 12, z.size(), 4);
       return z;
     }},
    {"several_disks",
     [] {
       std::string z = Plain();
       // Byte 4 is this disk's number. Any value other than 0 means a multi-disk archive.
       Set(z, EndAt(z) + 4, 1, 2);
       return z;
     }},
    {"local_header_outside_the_file",
     [] {
       std::string z = Plain();
       Set(z, SecondRecord(z) + 42, z.size() + 100, 4);
       return z;
     }},
    {"data_reaching_into_the_directory",
     [] {
       std::string z = Plain();
       // The compressed size becomes the directory offset, so data starting after the first entry
       // would run into the directory.
       Set(z, SecondRecord(z) + 20, DirectoryAt(z), 4);
       return z;
     }},
    {"two_entries_at_one_offset",
     [] {
       std::string z = Plain();
       // This points the second entry at the first entry's local header.
       Set(z, SecondRecord(z) + 42, 0, 4);
       return z;
     }},
    {"name_past_the_directory",
     [] {
       std::string z = Plain();
       // A name length of 0xFFFF runs the name past the end of the directory.
       Set(z, SecondRecord(z) + 28, 0xFFFF, 2);
       return z;
     }},
    {"not_a_central_record",
     [] {
       std::string z = Plain();
       Set(z, SecondRecord(z), 0x12345678, 4);
       return z;
     }},
    {"zip64_field_missing",
     [] {
       std::string z = Plain();
       // This marks the uncompressed size as deferred while the record has no zip64 extra field.
       Set(z, SecondRecord(z) + 24, 0xFFFFFFFF, 4);
       return z;
     }},
    {"zip64_locator_missing",
     [] {
       std::string z = Plain();
       // A plain archive whose end record defers its offset to zip64 records that were never
       // written.
       Set(z, EndAt(z) + 16, 0xFFFFFFFF, 4);
       return z;
     }},
    {"zip64_record_outside_the_file",
     [] {
       std::string z = MakeZip(Items(), {"", true, ""});
       // The zip64 locator is the 20 bytes before the end record, and its byte 8 holds the zip64
       // end record's offset.
       Set(z, EndAt(z) - 20 + 8, 0x7FFFFFFFFFFFFFFF, 8);
       return z;
     }},
    {"zip64_count_too_big",
     [] {
       std::string z = MakeZip(Items(), {"", true, ""});
       // The zip64 end record is 56 bytes and sits just before the locator. Its bytes 24 and 32
       // hold the two entry counts.
       const std::size_t record = EndAt(z) - 20 - 56;
       Set(z, record + 24, 0xFFFFFFFFFFFF, 8);
       Set(z, record + 32, 0xFFFFFFFFFFFF, 8);
       return z;
     }},
    {"zip64_directory_before_the_file",
     [] {
       std::string z = MakeZip(Items(), {"", true, ""});
       // Byte 48 is the directory offset. Read as a signed 64-bit value it is -256.
       Set(z, EndAt(z) - 20 - 56 + 48, 0xFFFFFFFFFFFFFF00, 8);
       return z;
     }},
};

// Test names come from the case names, which are valid identifiers.
INSTANTIATE_TEST_SUITE_P(Table, ZipDirectoryLies, ::testing::ValuesIn(kLies),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ZipDirectory, ADirectoryOutsideTheBytesReadIsAskedForAgain) {
  const std::string zip = MakeZip(Items());
  const auto size = static_cast<std::int64_t>(zip.size());
  // Only the 22-byte end record is read, so the directory lies outside the bytes supplied.
  const std::string tail = zip.substr(zip.size() - 22);
  const ZipEnd end = ReadZipEnd(Bytes(tail), size);
  // This must fail both with an end passed in and when the reader parses the end itself.
  EXPECT_THROW(ReadZipDirectory(Bytes(tail), size - 22, size, end), EZipDirectoryError);
  EXPECT_THROW(ReadZipDirectory(Bytes(tail), size - 22, size), EZipDirectoryError);
  // A tail longer than the file it claims to end.
  EXPECT_THROW(ReadZipEnd(Bytes(zip), size - 1), EZipDirectoryError);
}

}  // namespace
}  // namespace orvex
