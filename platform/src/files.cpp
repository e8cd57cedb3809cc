// files.cpp - regular files opened without blocking, folder locks.
#include "platform/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace platform {

// Opens regular files without hanging on pipes, makes temporary names, locks folders and explains
// failed writes. OpenRegularFile wraps the descriptor from OpenRegularFd in a stream, which then
// owns it. WriteFailureError probes a folder for a likely errno, and WriteFailureReason puts such
// a code into words.
int OpenRegularFd(const std::string& path) {
  // O_NONBLOCK keeps open from waiting on a FIFO without a writer. The type is then checked on the
  // descriptor itself, and the flag removed for ordinary reads.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  const int flags = fcntl(fd, F_GETFL);
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 ||
      fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

std::FILE* OpenRegularFile(const std::string& path) {
  const int fd = OpenRegularFd(path);
  if (fd < 0) return nullptr;
  std::FILE* f = fdopen(fd, "rb");
  if (!f) close(fd);
  return f;
}

std::string TemporaryName(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  // The process id separates processes and the counter separates calls: "a.txt" in process 42
  // gives "a.txt.~42-0" first.
  return path + ".~" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

FolderLock::FolderLock(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    reason_ = errno;
    return;
  }
  // LOCK_NB makes a lock held elsewhere fail at once, with the cause kept in reason_.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    reason_ = errno;
    close(fd);
    return;
  }
  fd_ = fd;
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) close(fd_);  // closing the only descriptor releases the lock
}

std::string WriteFailureReason(int error) {
  switch (error) {
    case ENOSPC:
      return "磁盘空间不足";
    case EDQUOT:
      return "磁盘配额已满";
    case EACCES:
    case EPERM:
      return "没有写入权限";
    case EROFS:
      return "只读文件系统";
    case ENOTDIR:
      return "路径中有不是文件夹的文件";
    case ENOENT:
      return "文件夹不存在";
    default:
      return std::strerror(error);
  }
}

int WriteFailureError(const std::string& folder) {
  struct statvfs fs {};
  // Less than 1 MiB available counts as full: 255 blocks of 4096 bytes do, 256 do not.
  if (statvfs(folder.c_str(), &fs) == 0 &&
      static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize < (1ull << 20))
    return ENOSPC;
  struct stat st {};
  if (stat(folder.c_str(), &st) != 0) return errno;
  if (!S_ISDIR(st.st_mode)) return ENOTDIR;
  if (access(folder.c_str(), W_OK) != 0) return errno;
  // No cause was found, so a general I/O error is reported.
  return EIO;
}

}  // namespace platform
