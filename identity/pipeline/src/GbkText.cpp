/*
 * Searches, copies and filters GBK texts byte by byte and looks words up in the vocabulary by
 * comparing them in table order. Positions are byte offsets, and an empty search word counts as
 * not found.
 */
#include "GbkText.h"

#include <cstring>

#include "Vocabulary.h"
#include "platform/codepage.h"

namespace zdv {

int EvenFind(std::string_view text, std::string_view word, size_t from) {
  if (word.empty()) return -1;
  // An odd start moves up to the next character boundary, so 3 becomes 4.
  if (from % 2) ++from;
  for (size_t i = from; i + word.size() <= text.size(); i += 2) {
    if (text.compare(i, word.size(), word) == 0) return static_cast<int>(i);
  }
  return -1;
}

int ByteFind(std::string_view text, std::string_view word, size_t from) {
  if (word.empty() || from > text.size()) return -1;
  const size_t at = text.find(word, from);
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

void PutText(char* field, size_t capacity, std::string_view text) {
  if (capacity == 0) return;
  // One byte is held back for the terminator, and the memset below zeroes the whole rest of the
  // field.
  const size_t n = platform::GbkPrefixLength(text, capacity - 1);
  std::memcpy(field, text.data(), n);
  std::memset(field + n, 0, capacity - n);
}

std::string KeepTwoByteChars(std::string_view text) {
  if (text.empty() || text.size() > 200) return std::string(text);
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A high byte at the very end has no partner and is dropped.
    if (IsHigh(text[i]) && i + 1 < text.size()) {
      out += text[i];
      out += text[i + 1];
      ++i;
    }
  }
  return out;
}

bool IsSingleSurname(std::string_view character) {
  if (character.size() != 2) return false;
  return EvenFind(vocab::kSingleSurnames, character) >= 0;
}

int NationIndex(std::string_view name) {
  for (int i = 0; i < vocab::kNationCount; ++i) {
    if (name == vocab::kNations[i]) return i;
  }
  return -1;
}

int ProvinceIndex(std::string_view name) {
  for (int i = 0; i < vocab::kProvinceCount; ++i) {
    if (name == vocab::kProvinces[i]) return i;
  }
  return -1;
}

}  // namespace zdv
