// files.h - opening files that come from outside: only regular files, never blocking.
//
// Index
//   OpenRegularFd      a read-only descriptor of a regular file, -1 for anything else
//   OpenRegularFile    the same as a stdio stream ("rb")
//   IsRegularFile      whether the path names a regular file (symbolic links followed)
//   FolderLock         an exclusive advisory lock on a folder, for one program at a time in it
//   TemporaryName      "path.~PID-N", the name beside path of a file written before it takes path
//   WriteFailureReason the system's reason a file could not be written, in the operator's words
//   WriteFailureError  the reason of a write made by a neighbour library that gives no errno
//
// Notes
//  1. The open itself does not block: a named pipe without a writer, a terminal or a device is
//     opened with O_NONBLOCK, seen by fstat not to be a regular file and closed again. A regular
//     file gets its blocking mode back before it is handed out.
//  2. Folders, pipes, sockets and devices whose names look like pictures are refused, so a
//     folder listing that matches them never stalls or misreads a batch.
//  3. FolderLock is flock on the folder itself: nothing is written into the folder, and the
//     system releases the lock when its holder ends in any way (a kill included).
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace platform {

int OpenRegularFd(const std::string& path);
std::FILE* OpenRegularFile(const std::string& path);
bool IsRegularFile(const std::string& path);

// Taken at construction without waiting; Held() is false when another holder has the folder
// (reason: EWOULDBLOCK) or it cannot be opened (reason: that errno).
class FolderLock {
 public:
  explicit FolderLock(const std::string& folder);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  bool Held() const { return fd_ >= 0; }
  int Reason() const { return reason_; }

 private:
  int fd_ = -1;
  int reason_ = 0;
};

// "path.~PID-N": this process's id and a count of the names it was given, so that no two
// writers of the process meet and the files a killed process left are known by its id.
std::string TemporaryName(const std::string& path);

// errno as the operator reads it (UTF-8): "磁盘空间不足" for ENOSPC, "磁盘配额已满" for EDQUOT,
// "没有写入权限" for EACCES and EPERM, "只读文件系统" for EROFS, "路径中有不是文件夹的文件" for
// ENOTDIR, "文件夹不存在" for ENOENT, else the system's own text.
std::string WriteFailureReason(int error);
// The errno a failed write into folder most likely met, found afterwards: ENOSPC when the file
// system has less than 1 MB left for this user, else the reason the folder refuses a new file
// (EACCES, EROFS, ENOTDIR, ENOENT ...), else EIO.
int WriteFailureError(const std::string& folder);

struct StreamCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using Stream = std::unique_ptr<std::FILE, StreamCloser>;

}  // namespace platform
