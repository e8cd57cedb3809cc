// PrintedForms.cpp - character walks over GBK text for the paste cards' printed forms.
#include "printing/PrintedForms.h"

#include <vector>

namespace cardprint {

namespace {

constexpr size_t kNamePairs = 4;
constexpr size_t kAuxUnbroken = 16;
constexpr size_t kAuxBreakBytes = 18;

std::string TrimBlanks(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool IsLeadByte(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return u >= 0x81 && u <= 0xFE;
}

// The characters of a GBK text, one string each.
std::vector<std::string> Characters(const std::string& gbk) {
  std::vector<std::string> out;
  for (size_t i = 0; i < gbk.size();) {
    const size_t length = (IsLeadByte(gbk[i]) && i + 1 < gbk.size()) ? 2 : 1;
    out.push_back(gbk.substr(i, length));
    i += length;
  }
  return out;
}

// The longest prefix of whole characters that is at most maxBytes long.
size_t WholeCharacters(const std::string& gbk, size_t maxBytes) {
  size_t end = 0;
  for (const std::string& c : Characters(gbk)) {
    if (end + c.size() > maxBytes) break;
    end += c.size();
  }
  return end;
}

}  // namespace

std::string SpaceName(const std::string& gbk) {
  std::string packed;
  for (char c : gbk)
    if (c != ' ') packed.push_back(c);
  // Two bytes a line: a two-byte character, or two one-byte characters; a one-byte character
  // followed by a two-byte one stands alone, so that no character is split.
  std::vector<std::string> pairs;
  for (size_t i = 0; i < packed.size() && pairs.size() < kNamePairs;) {
    size_t length = 1;
    if (i + 1 < packed.size() && (IsLeadByte(packed[i]) || !IsLeadByte(packed[i + 1]))) length = 2;
    pairs.push_back(packed.substr(i, length));
    i += length;
  }
  std::string out = pairs.empty() ? std::string() : pairs[0];
  out += ' ';
  for (size_t i = 1; i < pairs.size(); ++i) {
    if (i > 1) out += ' ';
    out += pairs[i];
  }
  return out;
}

std::string BreakCode(const std::string& gbk, size_t n) {
  const std::string s = TrimBlanks(gbk);
  const size_t at = WholeCharacters(s, n);
  return s.substr(0, at) + ' ' + s.substr(at);
}

std::string BreakAuxText(const std::string& gbk) {
  const std::string s = TrimBlanks(gbk);
  if (s.size() <= kAuxUnbroken) return gbk;
  const size_t at = WholeCharacters(s, kAuxBreakBytes);
  return s.substr(0, at) + ' ' + s.substr(at);
}

}  // namespace cardprint
