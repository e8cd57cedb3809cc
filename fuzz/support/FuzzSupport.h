// FuzzSupport.h - the frame every fuzz target of the suite shares.
//
// Index
//   SuiteFuzzSeeds    defined by each target: the seed inputs, made by the test kit
//   FUZZ_CHECK        stops the run with a message when a reader breaks a promise
//   FuzzInput         takes values and slices off the front of an input
//   ScratchFile       a file of this process's private folder for readers that take a path
//   ExactBuffer       a heap buffer of exactly the size a reader is told, so any write past it
//                     is caught by AddressSanitizer, with a check that a failed read left it alone
//
// Notes
//  1. A target is one source file defining LLVMFuzzerTestOneInput and SuiteFuzzSeeds, and one
//     line suite_fuzz(<name> LINKS ...) in fuzz/CMakeLists.txt.
//  2. With SUITE_FUZZ the target links libFuzzer. Run with SUITE_FUZZ_WRITE_SEEDS=<folder> it
//     writes its seeds there and ends (scripts/fuzz starts each corpus this way).
//  3. Without SUITE_FUZZ it is a replay program, run by CTest: every seed, then every file of
//     fuzz/regressions/<name>/ (inputs that once broke a reader), goes through the target once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

using FuzzBytes = std::vector<uint8_t>;

std::vector<FuzzBytes> SuiteFuzzSeeds();

[[noreturn]] void FuzzFail(const char* file, int line, const char* what);

#define FUZZ_CHECK(condition) \
  do {                        \
    if (!(condition)) FuzzFail(__FILE__, __LINE__, #condition); \
  } while (0)

class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  size_t Left() const { return size_; }
  uint8_t Byte() {
    if (size_ == 0) return 0;
    --size_;
    return *data_++;
  }
  uint32_t U16() { return uint32_t(Byte()) | uint32_t(Byte()) << 8; }
  uint32_t U32() { return U16() | U16() << 16; }
  // Up to n bytes.
  std::string_view Take(size_t n) {
    n = n < size_ ? n : size_;
    std::string_view out(reinterpret_cast<const char*>(data_), n);
    data_ += n;
    size_ -= n;
    return out;
  }
  // A slice whose length is the next byte (0..255).
  std::string_view Short() { return Take(Byte()); }
  std::string_view Rest() { return Take(size_); }

 private:
  const uint8_t* data_;
  size_t size_;
};

class ScratchFile {
 public:
  explicit ScratchFile(const std::string& name);  // in the folder of this process
  ~ScratchFile();
  const std::string& Path() const { return path_; }
  void Write(const void* data, size_t size) const;
  void Write(std::string_view bytes) const { Write(bytes.data(), bytes.size()); }
  std::string Read() const;  // empty when missing
  static const std::string& Folder();

 private:
  std::string path_;
};

class ExactBuffer {
 public:
  explicit ExactBuffer(size_t size, uint8_t fill = 0xA5);
  ~ExactBuffer();
  ExactBuffer(const ExactBuffer&) = delete;
  ExactBuffer& operator=(const ExactBuffer&) = delete;
  char* Chars() { return reinterpret_cast<char*>(data_); }
  uint8_t* Bytes() { return data_; }
  size_t Size() const { return size_; }
  bool Untouched() const;               // every byte still the fill
  bool UntouchedFrom(size_t at) const;  // bytes at and after `at` still the fill
  size_t Length() const;                // bytes before the first NUL (Size() when none)

 private:
  uint8_t* data_;
  size_t size_;
  uint8_t fill_;
};

// Seeds are text or bytes.
inline FuzzBytes Bytes(std::string_view text) { return FuzzBytes(text.begin(), text.end()); }
