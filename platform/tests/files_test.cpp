/*
 * Checks that only regular files are opened and that a folder lock has one holder at a time. The
 * file cases are real pipes, links and folders made in a temporary folder, so the answers come
 * from the file system itself. The lock test also forks a child that takes the lock and is then
 * killed, with a pipe between the two processes to keep the steps in order.
 */
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include <string>

#include "platform/profile.h"
#include "platform/records.h"
#include "test_folder.h"

namespace {

using platform_test::TempFolder;

TEST(RegularFiles, OnlyRegularFilesOpenAndNothingBlocks) {
  TempFolder dir;
  dir.Write("sheet.jpg", "bytes");
  // Nothing ever writes to this pipe, so an ordinary blocking open for reading would wait here
  // forever.
  ASSERT_EQ(mkfifo((dir / "pipe.jpg").c_str(), 0600), 0);
  ASSERT_EQ(mkdir((dir / "folder.jpg").c_str(), 0700), 0);
  ASSERT_EQ(symlink((dir / "sheet.jpg").c_str(), (dir / "link.jpg").c_str()), 0);
  const struct {
    std::string path;
    // Links are followed: link.jpg counts because it leads to sheet.jpg. The device /dev/null
    // exists but is not a regular file.
    bool regular;
  } cases[] = {
      {dir / "sheet.jpg", true},  {dir / "link.jpg", true},    {dir / "pipe.jpg", false},
      {dir / "folder.jpg", false}, {dir / "missing.jpg", false}, {"/dev/null", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::IsRegularFile(c.path), c.regular) << c.path;
    platform::Stream f(platform::OpenRegularFile(c.path));
    EXPECT_EQ(f != nullptr, c.regular) << c.path;
    if (f) {
      char text[8] = {};
      // The stream reads in blocking mode again.
      EXPECT_EQ(std::fread(text, 1, sizeof text, f.get()), 5u);
      EXPECT_STREQ(text, "bytes");
    }
  }
}

TEST(RegularFiles, WholeFileReadsAndProfilesPassOverAPipe) {
  TempFolder dir;
  const std::string pipe = dir / "setting.ini";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_FALSE(platform::ReadWholeFile(pipe).has_value());
  char value[16] = {};
  // The pipe is treated like a missing file, so the default comes back.
  platform::GetPrivateProfileString("pic", "LastOpenFile", "none", value, sizeof value, pipe);
  EXPECT_STREQ(value, "none");
}

// One holder at a time, also within one process; a holder killed outright leaves the folder free.
TEST(FolderLocks, OneHolderAtATimeAndAKilledHolderReleases) {
  TempFolder dir;
  {
    platform::FolderLock first(dir.path());
    ASSERT_TRUE(first.Held());
    platform::FolderLock second(dir.path());
    EXPECT_FALSE(second.Held());
    // This code means that the folder is held by someone else and that the attempt gave up at
    // once; a folder that does not exist gives ENOENT instead.
    EXPECT_EQ(second.Reason(), EWOULDBLOCK);
  }
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    platform::FolderLock held(dir.path());
    const char c = held.Held() ? 'y' : 'n';
    // The byte tells the parent that the child has tried for the lock. The parent's read blocks
    // until then, so its own attempt cannot come too early.
    if (write(ready[1], &c, 1) != 1) _exit(2);
    pause();
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  EXPECT_EQ(c, 'y');
  EXPECT_FALSE(platform::FolderLock(dir.path()).Held());
  // SIGKILL runs no destructor in the child, so only the system can free the lock, as the process
  // ends. The waitpid below makes sure that it has ended before the next attempt.
  kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  close(ready[0]);
  close(ready[1]);
  EXPECT_TRUE(platform::FolderLock(dir.path()).Held());
  platform::FolderLock missing(dir / "missing");
  EXPECT_FALSE(missing.Held());
  EXPECT_EQ(missing.Reason(), ENOENT);
}

}  // namespace
