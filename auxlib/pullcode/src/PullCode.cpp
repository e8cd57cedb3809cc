// PullCode.cpp - the code pull behind a marker in a UTF-16LE recognised-text file.
//
//   MarkerUnits     the marker as UTF-16 units
//   ReadUnits       the file as UTF-16LE units
//   FindMarker      the first unit index where the marker starts
//   CollectCode     letters and digits behind it, up to CR LF or a vertical ruling
//   NewCodeBuffer   the caller's NUL-terminated copy
//   PullCodeFromFile, PullCodeFree   the exports
#include "pullcode/PullCode.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace {

constexpr char16_t kCarriageReturn = 0x000D;
constexpr char16_t kLineFeed = 0x000A;
constexpr char16_t kVerticalRuling = 0x2503;  // heavy vertical line of the text's tables

std::u16string MarkerUnits(const char* marker) {
  if (marker == nullptr || *marker == '\0') return {};
  std::optional<std::u16string> units = platform::GbkToUtf16(marker);
  return units ? *units : std::u16string();
}

std::optional<std::u16string> ReadUnits(const char* textFile) {
  if (textFile == nullptr) return std::nullopt;
  const std::string path = platform::GbkPathToUtf8(textFile);
  std::FILE* file = platform::OpenRegularFile(path);
  if (file == nullptr) return std::nullopt;
  std::string bytes;
  char chunk[65536];
  size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, got);
  std::fclose(file);
  bytes.resize(bytes.size() / 2 * 2);  // an odd last byte is no unit
  return platform::LeBytesToUtf16(bytes);
}

std::optional<size_t> FindMarker(const std::u16string& text, const std::u16string& marker) {
  if (marker.empty()) return std::nullopt;
  const size_t at = text.find(marker);
  if (at == std::u16string::npos) return std::nullopt;
  return at;
}

bool IsCodeByte(unsigned char b) {
  return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}

std::string CollectCode(const std::u16string& text, size_t from) {
  std::string code;
  for (size_t p = from; p < text.size(); ++p) {
    const char16_t unit = text[p];
    if (unit == kVerticalRuling) break;
    if (unit == kCarriageReturn && p + 1 < text.size() && text[p + 1] == kLineFeed) break;
    const unsigned char low = static_cast<unsigned char>(unit & 0xFF);
    const unsigned char high = static_cast<unsigned char>(unit >> 8);
    if (IsCodeByte(low)) code.push_back(static_cast<char>(low));
    if (IsCodeByte(high)) code.push_back(static_cast<char>(high));
  }
  return code;
}

char* NewCodeBuffer(const std::string& code) {
  char* buffer = new (std::nothrow) char[code.size() + 1];
  if (buffer == nullptr) return nullptr;
  std::memcpy(buffer, code.data(), code.size());
  buffer[code.size()] = '\0';
  return buffer;
}

}  // namespace

unsigned char PullCodeFromFile(const char* textFile, const char* marker, char** code,
                               int* codeLength) {
  std::string collected;
  unsigned char found = 0;
  try {
    const std::u16string units = MarkerUnits(marker);
    const std::optional<std::u16string> text = units.empty() ? std::nullopt : ReadUnits(textFile);
    if (text) {
      if (const std::optional<size_t> at = FindMarker(*text, units)) {
        found = 1;
        collected = CollectCode(*text, *at + units.size());
      }
    }
  } catch (...) {
    found = 0;
    collected.clear();
  }
  char* buffer = NewCodeBuffer(collected);
  if (buffer == nullptr) {
    found = 0;
    collected.clear();
  }
  if (codeLength != nullptr) *codeLength = static_cast<int>(collected.size());
  if (code != nullptr) {
    *code = buffer;
  } else {
    delete[] buffer;
  }
  return found;
}

void PullCodeFree(char* code) { delete[] code; }
