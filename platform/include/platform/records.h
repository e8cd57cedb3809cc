// records.h - fixed-layout little-endian records and whole-file blocks.
//
//   GetLE<T> / PutLE<T>   read or write an integer or floating value at a byte offset
//   GetText / PutText     a NUL-terminated text slot of fixed size (bounded read, padded write)
//   ReadWholeFile         a file's bytes, nullopt when it cannot be read (or is past a size)
//   ReadBlock             exactly size bytes; a short file reads as zeros beyond its end
//                         (nullopt when missing)
//   WriteFileAtomic       writes through a temporary file beside the target and renames it
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace platform {

using Bytes = std::vector<uint8_t>;

template <class T>
T GetLE(const uint8_t* p) {
  static_assert(std::is_trivially_copyable_v<T>);
  T v;
  std::memcpy(&v, p, sizeof v);  // the suite runs on little-endian machines only
  return v;
}
template <class T>
void PutLE(uint8_t* p, T v) {
  static_assert(std::is_trivially_copyable_v<T>);
  std::memcpy(p, &v, sizeof v);
}
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "records assume a little-endian host");

std::string GetText(const uint8_t* slot, size_t slotSize);
void PutText(uint8_t* slot, size_t slotSize, std::string_view text);  // truncates, NUL-pads

std::optional<Bytes> ReadWholeFile(const std::string& path);
// The same for a file of at most maxBytes: a larger one is refused by its size, before any of
// it is read, or once the read passes maxBytes (a file that grows).
std::optional<Bytes> ReadWholeFile(const std::string& path, uint64_t maxBytes);
std::optional<Bytes> ReadBlock(const std::string& path, size_t size);
bool WriteFileAtomic(const std::string& path, const void* data, size_t size);
inline bool WriteFileAtomic(const std::string& path, const Bytes& data) {
  return WriteFileAtomic(path, data.data(), data.size());
}

}  // namespace platform
