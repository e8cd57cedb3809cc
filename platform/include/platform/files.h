// files.h - opening files that come from outside: only regular files, never blocking.
//
// Index
//   OpenRegularFd      a read-only descriptor of a regular file, -1 for anything else
//   OpenRegularFile    the same as a stdio stream ("rb")
//   IsRegularFile      whether the path names a regular file (symbolic links followed)
//   FolderLock         an exclusive advisory lock on a folder, for one program at a time in it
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

struct StreamCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using Stream = std::unique_ptr<std::FILE, StreamCloser>;

}  // namespace platform
