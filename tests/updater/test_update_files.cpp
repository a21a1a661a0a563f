/*
 * Checks the file-level pieces the updater relies on: the exclusive update lock, creating a
 * download file that must not exist yet, removing files without following links, and judging and
 * probing the data directory. Each test works in its own temporary directory, and most checks pair
 * a call with a read-back of the disk, so the effect is verified and not just the return value.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/exception.h"
#include "platform/directory_privacy.h"
#include "platform/files.h"
#include "stream/stream.h"
#include "support/process_runner.h"
#include "support/temp_dir.h"
#include "updater/update_lock.h"

namespace orvex {
namespace {

namespace fs = std::filesystem;

TEST(UpdateLockTest, OneHolderAtATimeAndFreeAgainOnceReleased) {
  test::TempDir dir("orvex-lock");
  const std::string path = (dir.Path() / "AppRunner.lock").string();
  {
    // Both locks are on one path in one process, and the second must report not held while the
    // first lives.
    TUpdateLock first(path);
    ASSERT_TRUE(first.Held());
    TUpdateLock second(path);
    EXPECT_FALSE(second.Held());
  }
  // Leaving the block destroyed both locks, so the path is free again.
  TUpdateLock again(path);
  EXPECT_TRUE(again.Held());
}

TEST(UpdateLockTest, ALockInAMissingDirectoryIsNotHeld) {
  test::TempDir dir("orvex-lock");
  // The parent directory was never created, so the lock cannot be taken and Held reports false
  // instead of throwing.
  TUpdateLock lock((dir.Path() / "missing" / "AppRunner.lock").string());
  EXPECT_FALSE(lock.Held());
}

TEST(CreateNewFileTest, RefusesAnExistingFile) {
  test::TempDir dir("orvex-create");
  const fs::path path = dir.Path() / "AppRunner.tmp";
  test::WriteFile(path, "earlier");
  EXPECT_THROW(TFileStream(path.string(), TFileStream::Mode::CreateNew), EInOutError);
  EXPECT_EQ(test::ReadFile(path), "earlier");
  ASSERT_TRUE(platform::RemoveFile(path.string()));
  {
    TFileStream file(path.string(), TFileStream::Mode::CreateNew);
    file.Write("new", 3);
  }
  EXPECT_EQ(test::ReadFile(path), "new");
}

// A link planted where the download goes: neither followed on creation nor when removed.
TEST(CreateNewFileTest, NeverWritesThroughASymbolicLink) {
  if (test::WindowsTarget()) GTEST_SKIP() << "symbolic links need a privilege on Windows";
  test::TempDir dir("orvex-create");
  const fs::path victim = dir.Path() / "victim";
  const fs::path path = dir.Path() / "AppRunner.tmp";
  test::WriteFile(victim, "precious");
  fs::create_symlink(victim, path);
  // A link to an existing file counts as an existing file.
  EXPECT_THROW(TFileStream(path.string(), TFileStream::Mode::CreateNew), EInOutError);
  fs::create_symlink(dir.Path() / "dangling", dir.Path() / "dangling.tmp");
  // A dangling link is refused too, and the next check confirms that its target was not created
  // through it.
  EXPECT_THROW(TFileStream((dir.Path() / "dangling.tmp").string(), TFileStream::Mode::CreateNew),
               EInOutError);
  EXPECT_FALSE(fs::exists(dir.Path() / "dangling"));
  // Removal deletes the link itself and leaves the file it pointed to with its content.
  EXPECT_TRUE(platform::RemoveFile(path.string()));
  EXPECT_FALSE(fs::is_symlink(path));
  EXPECT_EQ(test::ReadFile(victim), "precious");
  // A link to a directory is removed like any other link.
  fs::create_directory(dir.Path() / "sub");
  fs::create_directory_symlink(dir.Path() / "sub", dir.Path() / "sub.tmp");
  EXPECT_TRUE(platform::RemoveFile((dir.Path() / "sub.tmp").string()));
  EXPECT_TRUE(fs::is_directory(dir.Path() / "sub"));
  // A real directory is not removed, and RemoveFile reports false.
  EXPECT_FALSE(platform::RemoveFile((dir.Path() / "sub").string()));
}

TEST(DataDirectoryTest, OnlyADirectoryNoOneElseCanWriteIsPrivate) {
  test::TempDir dir("orvex-private");
  const fs::path data = dir.Path() / "data";
  fs::create_directory(data);
  EXPECT_FALSE(platform::DirectoryIsPrivate((dir.Path() / "missing").string()));
  EXPECT_TRUE(platform::DirectoryIsPrivate(data.string())) << "a directory the user just made";
  // Windows: an access list entry that lets everyone write; POSIX: the mode's bit.
  const fs::path shared = dir.Path() / "shared";
  fs::create_directory(shared);
  // ASSERT, since the following check means nothing if the directory could not be opened to
  // everyone.
  ASSERT_TRUE(platform::LetEveryoneWrite(shared.string()));
  EXPECT_FALSE(platform::DirectoryIsPrivate(shared.string()));
  if (test::WindowsTarget()) return;
  struct Mode {
    fs::perms perms;
    bool isPrivate;
  };
  // Group and others may read and search a private directory, but any write bit beyond the owner's
  // makes it shared: 0755 is private, while 0770 and 0702 are not.
  for (const Mode mode :
       {Mode{fs::perms::owner_all, true},
        Mode{fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                 fs::perms::others_read | fs::perms::others_exec,
             true},
        Mode{fs::perms::owner_all | fs::perms::group_all, false},
        Mode{fs::perms::owner_all | fs::perms::others_write, false}}) {
    fs::permissions(data, mode.perms);
    // The mode prints as an int, so owner_all alone shows as 448, which is octal 0700.
    EXPECT_EQ(platform::DirectoryIsPrivate(data.string()), mode.isPrivate)
        << static_cast<int>(mode.perms);
  }
}

TEST(DataDirectoryTest, FreeSpaceAndFlushOfARealDirectory) {
  test::TempDir dir("orvex-space");
  EXPECT_GT(platform::FreeDiskSpace(dir.Dir()), 0);
  if (!test::WindowsTarget()) {
    // This is only checked off Windows, where a missing path yields -1.
    EXPECT_EQ(platform::FreeDiskSpace((dir.Path() / "missing").string()), -1);
  }
  EXPECT_TRUE(platform::FlushDirectory(dir.Dir()));
}

}  // namespace
}  // namespace orvex
