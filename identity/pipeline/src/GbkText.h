// GbkText.h - small operations on GBK texts shared by the parsing and correction rules.
//
//   EvenFind        first occurrence of a word at an even byte offset, or -1
//   ByteFind        first occurrence of the bytes anywhere, or -1
//   IsHigh          a byte of 0x80 or above
//   PutText         copies a text into a fixed field, cut on a character boundary, NUL-ended
//   FieldText       the NUL-terminated text of a fixed field
//   KeepTwoByteChars  keeps only the two-byte characters of a text of 1 to 200 bytes
//   IsSingleSurname / NationIndex / ProvinceIndex   lookups in the vocabulary
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zdv {

inline bool IsHigh(char c) { return static_cast<unsigned char>(c) >= 0x80; }

int EvenFind(std::string_view text, std::string_view word, size_t from = 0);
int ByteFind(std::string_view text, std::string_view word, size_t from = 0);
inline bool EvenContains(std::string_view text, std::string_view word) {
  return EvenFind(text, word) >= 0;
}
inline bool StartsWith(std::string_view text, std::string_view word) {
  return text.substr(0, word.size()) == word;
}

// Copies `text` into `field` of `capacity` bytes; the copy ends on a GBK character boundary and
// leaves room for the terminator.
void PutText(char* field, size_t capacity, std::string_view text);
template <size_t N>
void PutText(char (&field)[N], std::string_view text) {
  PutText(field, N, text);
}
template <size_t N>
std::string FieldText(const char (&field)[N]) {
  size_t n = 0;
  while (n < N && field[n] != '\0') ++n;
  return std::string(field, n);
}

std::string KeepTwoByteChars(std::string_view text);

bool IsSingleSurname(std::string_view character);
int NationIndex(std::string_view name);    // -1 when not a nation of the table
int ProvinceIndex(std::string_view name);  // -1 when not a province of the table

}  // namespace zdv
