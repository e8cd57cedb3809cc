// records.cpp - text slots of fixed records and whole-file reads and writes.
//
//   GetText / PutText / ReadWholeFile / ReadBlock / WriteFileAtomic
#include "platform/records.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/codepage.h"
#include "platform/files.h"

namespace platform {
namespace {

constexpr size_t kReadChunk = 1 << 16;

// Reads up to limit bytes, the first read asking for at most firstChunk; false on a read error.
bool ReadUpTo(int fd, Bytes& out, size_t limit, size_t firstChunk = kReadChunk) {
  size_t chunk = firstChunk;
  while (out.size() < limit) {
    const size_t want = std::min(chunk, limit - out.size());
    chunk = kReadChunk;
    const size_t at = out.size();
    out.resize(at + want);
    const ssize_t got = read(fd, out.data() + at, want);
    if (got < 0 && errno == EINTR) {
      out.resize(at);
      continue;
    }
    if (got < 0) return false;
    out.resize(at + static_cast<size_t>(got));
    if (got == 0) break;
  }
  return true;
}

bool WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t put = write(fd, data, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    data += put;
    size -= static_cast<size_t>(put);
  }
  return true;
}

// 0666 less the process's umask, read without changing it (umask(2) would race other threads).
mode_t NewFileMode() {
  mode_t mask = 022;
  if (FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    while (std::fgets(line, sizeof line, status)) {
      unsigned value = 0;
      if (std::sscanf(line, "Umask: %o", &value) == 1) {
        mask = static_cast<mode_t>(value);
        break;
      }
    }
    std::fclose(status);
  }
  return 0666 & ~mask;
}

}  // namespace

std::string GetText(const uint8_t* slot, size_t slotSize) {
  if (!slot) return {};
  size_t n = 0;
  while (n < slotSize && slot[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(slot), n);
}

void PutText(uint8_t* slot, size_t slotSize, std::string_view text) {
  if (!slot || slotSize == 0) return;
  // Room for the terminator; a GBK character is never cut in half.
  const size_t n = GbkPrefixLength(text, slotSize - 1);
  if (n > 0) std::memcpy(slot, text.data(), n);
  std::memset(slot + n, 0, slotSize - n);
}

std::optional<Bytes> ReadWholeFile(const std::string& path) {
  return ReadWholeFile(path, static_cast<uint64_t>(-1));
}

std::optional<Bytes> ReadWholeFile(const std::string& path, uint64_t maxBytes) {
  const int fd = OpenRegularFd(path);
  if (fd < 0) return std::nullopt;
  // A small file is read in one call of its size and one that finds its end, so that the buffer
  // is not zeroed a whole chunk ahead of the read.
  size_t firstChunk = kReadChunk;
  struct stat st {};
  if (fstat(fd, &st) == 0 && st.st_size >= 0) {
    if (uint64_t(st.st_size) > maxBytes) {
      close(fd);
      return std::nullopt;
    }
    if (uint64_t(st.st_size) < kReadChunk) firstChunk = size_t(st.st_size) + 1;
  }
  Bytes bytes;
  const size_t limit = maxBytes >= SIZE_MAX ? SIZE_MAX : size_t(maxBytes) + 1;
  const bool ok = ReadUpTo(fd, bytes, limit, firstChunk);
  close(fd);
  if (!ok || bytes.size() > maxBytes) return std::nullopt;
  return bytes;
}

std::optional<Bytes> ReadBlock(const std::string& path, size_t size) {
  const int fd = OpenRegularFd(path);
  if (fd < 0) return std::nullopt;
  Bytes bytes;
  bytes.reserve(size);
  const bool ok = ReadUpTo(fd, bytes, size);
  close(fd);
  if (!ok) return std::nullopt;
  bytes.resize(size, 0);
  return bytes;
}

bool WriteFileAtomic(const std::string& path, const void* data, size_t size) {
  if (path.empty() || (size > 0 && !data)) return false;
  std::string temp = path + ".tmpXXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) return false;
  struct stat st {};
  const mode_t mode = stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : NewFileMode();
  bool ok = fchmod(fd, mode) == 0 && WriteAll(fd, static_cast<const uint8_t*>(data), size) &&
            fsync(fd) == 0;
  ok = (close(fd) == 0) && ok;
  if (ok) ok = rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) unlink(temp.c_str());
  return ok;
}

}  // namespace platform
