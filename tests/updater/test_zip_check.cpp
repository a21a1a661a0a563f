/*
 * Feeds intact and deliberately broken zip archives to CheckWholeZipArchive. It must accept an
 * intact archive and reject any truncation or inconsistency with a message that starts with a
 * fixed prefix. The archives come from a test writer and are then patched in place through the
 * helpers here. These helpers write little-endian fields of the end-of-central-directory record:
 * disk number at +4, entry counts at +8 and +10, directory size at +12, directory offset at +16
 * and comment length at +20. A last test runs the same check on a file stream.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/exception.h"
#include "stream/stream.h"
#include "support/update_scenario.h"
#include "updater/zip_check.h"

namespace orvex {
namespace {

void Set16(std::string& bytes, std::size_t at, std::uint32_t value) {
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

void Set32(std::string& bytes, std::size_t at, std::uint32_t value) {
  Set16(bytes, at, value & 0xFFFF);
  Set16(bytes, at + 2, value >> 16);
}

// Emits the low width bytes of value, least significant first, so Le(44, 8) gives 44 followed by
// seven zero bytes.
std::string Le(std::uint64_t value, int width) {
  std::string out;
  for (int i = 0; i < width; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

// Three stored entries; the end record is the last 22 bytes.
std::string Archive() {
  return test::ZipArchive({{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\n\r\n"},
                           {"a.txt", std::string(5000, 'a')},
                           {"b.txt", "b"}});
}

std::size_t End(const std::string& archive) {
  return archive.size() - 22;
}

std::uint32_t DirectoryOffset(const std::string& archive) {
  const auto* p = reinterpret_cast<const unsigned char*>(archive.data() + End(archive) + 16);
  // p[3] is widened before the shift, because the promoted int would overflow for bytes of 0x80
  // and up.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The same archive with its counts moved to a zip64 end record and locator.
std::string Zip64(std::string archive) {
  const std::size_t end = End(archive);
  const std::uint32_t offset = DirectoryOffset(archive);
  // In these archives the directory runs straight up to the end record, so its size is the
  // distance between the two.
  const std::uint32_t size = static_cast<std::uint32_t>(end) - offset;
  // This builds a 56-byte zip64 end record: its signature, the count 44 of the bytes that follow,
  // two version fields, two disk numbers of 0, both entry counts of 3, then the directory's size
  // and offset.
  std::string record = Le(0x06064b50, 4) + Le(44, 8) + Le(45, 2) + Le(45, 2) + Le(0, 4) + Le(0, 4) +
                       Le(3, 8) + Le(3, 8) + Le(size, 8) + Le(offset, 8);
  // The 20-byte locator points at the old end record's position, which is where the new record is
  // inserted.
  std::string locator = Le(0x07064b50, 4) + Le(0, 4) + Le(end, 8) + Le(1, 4);
  archive.insert(end, record + locator);
  const std::size_t newEnd = End(archive);
  // The all-ones values in the classic record send readers to the zip64 record.
  Set16(archive, newEnd + 8, 0xFFFF);
  Set16(archive, newEnd + 10, 0xFFFF);
  Set32(archive, newEnd + 12, 0xFFFFFFFF);
  Set32(archive, newEnd + 16, 0xFFFFFFFF);
  return archive;
}

struct ZipCase {
  const char* name;
  std::function<std::string()> bytes;
  bool whole;
};

void PrintTo(const ZipCase& c, std::ostream* out) {
  *out << c.name;
}

class ZipCheckTest : public ::testing::TestWithParam<ZipCase> {};

TEST_P(ZipCheckTest, OnlyAWholeArchivePasses) {
  const ZipCase& c = GetParam();
  const std::string bytes = c.bytes();
  TMemoryStream stream;
  stream.Write(bytes.data(), bytes.size());
  if (c.whole) {
    EXPECT_NO_THROW(CheckWholeZipArchive(stream));
  } else {
    try {
      CheckWholeZipArchive(stream);
      ADD_FAILURE() << "passed for whole";
    } catch (const Exception& failure) {
      // rfind at position 0 is a starts-with test.
      EXPECT_EQ(failure.Message().rfind("The download is not a whole zip archive: ", 0), 0u)
          << failure.Message();
    }
  }
}

const ZipCase kZipCases[] = {
    {"whole", [] { return Archive(); }, true},
    {"test_jar", [] { return test::JarBytes(3); }, true},
    {"with_comment",
     [] {
       std::string a = Archive();
       Set16(a, End(a) + 20, 7);
       return a + "comment";
     },
     true},
    // A comment that holds an end record's signature does not mislead the search.
    {"comment_with_a_signature",
     [] {
       std::string a = Archive();
       // The comment is 34 bytes long and begins with the end record's signature.
       const std::string comment = "PK\x05\x06" + std::string(30, 'x');
       Set16(a, End(a) + 20, static_cast<std::uint32_t>(comment.size()));
       return a + comment;
     },
     true},
    {"zip64", [] { return Zip64(Archive()); }, true},
    {"empty", [] { return std::string(); }, false},
    {"not_a_zip", [] { return std::string(1000, 'x'); }, false},
    {"cut_in_the_middle", [] { return Archive().substr(0, 3000); }, false},
    {"cut_in_the_central_directory",
     [] {
       const std::string a = Archive();
       // DirectoryOffset plus 30 falls inside the first central header's 46-byte fixed part.
       return a.substr(0, DirectoryOffset(a) + 30);
     },
     false},
    {"cut_in_the_end_record", [] { return Archive().substr(0, Archive().size() - 1); }, false},
    {"cut_test_jar", [] { return test::JarBytes(3).substr(0, 100000); }, false},
    {"bytes_after_the_end_record", [] { return Archive() + "junk"; }, false},
    {"comment_longer_than_the_file",
     [] {
       std::string a = Archive();
       // The comment length claims 50 bytes where only 5 follow.
       Set16(a, End(a) + 20, 50);
       return a + "short";
     },
     false},
    {"directory_offset_past_the_end",
     [] {
       std::string a = Archive();
       Set32(a, End(a) + 16, static_cast<std::uint32_t>(a.size()));
       return a;
     },
     false},
    {"directory_size_past_the_end_record",
     [] {
       std::string a = Archive();
       Set32(a, End(a) + 12, 0x7FFFFFFF);
       return a;
     },
     false},
    {"more_entries_than_the_directory_holds",
     [] {
       std::string a = Archive();
       Set16(a, End(a) + 8, 4);
       Set16(a, End(a) + 10, 4);
       return a;
     },
     false},
    {"fewer_entries_than_the_directory_holds",
     [] {
       std::string a = Archive();
       Set16(a, End(a) + 8, 2);
       Set16(a, End(a) + 10, 2);
       return a;
     },
     false},
    {"no_entries", [] { return test::ZipArchive({}); }, false},
    {"several_disks",
     [] {
       std::string a = Archive();
       Set16(a, End(a) + 4, 1);
       return a;
     },
     false},
    {"entry_past_the_directory",
     [] {
       std::string a = Archive();
       // The first central header's local offset.
       Set32(a, DirectoryOffset(a) + 42, DirectoryOffset(a));
       return a;
     },
     false},
    {"first_local_header_missing",
     [] {
       std::string a = Archive();
       a[0] = 'X';
       return a;
     },
     false},
    {"zip64_locator_outside_the_file",
     [] {
       std::string a = Zip64(Archive());
       // This is the locator's offset field, 8 bytes into the 20-byte locator that sits just
       // before the end record.
       Set32(a, End(a) - 20 + 8, 0x7FFFFFFF);
       return a;
     },
     false},
    {"zip64_record_missing",
     [] {
       std::string a = Zip64(Archive());
       // Removes the 56-byte record that starts 76 bytes before the end record and keeps the
       // locator, which then points at other bytes.
       a.erase(End(a) - 76, 56);
       return a;
     },
     false},
};

INSTANTIATE_TEST_SUITE_P(Archives, ZipCheckTest, ::testing::ValuesIn(kZipCases),
                         [](const ::testing::TestParamInfo<ZipCase>& info) {
                           // Case names become test names, so they keep to letters, digits and
                           // underscores.
                           return std::string(info.param.name);
                         });

// The same check through the file a download leaves.
TEST(ZipCheckFileTest, ReadsTheArchiveFromAFile) {
  test::TempDir dir("orvex-zip");
  const auto path = (dir.Path() / "jar.tmp").string();
  const std::string jar = test::JarBytes(2);
  test::WriteFile(path, jar);
  {
    // The scope closes the file before it is rewritten.
    TFileStream file(path, TFileStream::Mode::OpenRead);
    EXPECT_NO_THROW(CheckWholeZipArchive(file));
  }
  // The same jar is written again with its last 100 bytes cut off.
  test::WriteFile(path, jar.substr(0, jar.size() - 100));
  TFileStream file(path, TFileStream::Mode::OpenRead);
  EXPECT_THROW(CheckWholeZipArchive(file), Exception);
}

}  // namespace
}  // namespace orvex
