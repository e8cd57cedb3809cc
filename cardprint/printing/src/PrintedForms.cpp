// PrintedForms.cpp - character walks over GBK text for the paste cards' printed forms.
#include "printing/PrintedForms.h"

#include <vector>

namespace cardprint {

namespace {

constexpr size_t kNameCharacters = 4;
constexpr size_t kAuxUnbroken = 16;
constexpr size_t kAuxBreakBytes = 18;

std::string TrimBlanks(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The characters of a GBK text, one string each.
std::vector<std::string> Characters(const std::string& gbk) {
  std::vector<std::string> out;
  for (size_t i = 0; i < gbk.size();) {
    const unsigned char c = static_cast<unsigned char>(gbk[i]);
    const size_t length = (c >= 0x81 && c <= 0xFE && i + 1 < gbk.size()) ? 2 : 1;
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
  const std::vector<std::string> chars = Characters(packed);
  std::string out = chars.empty() ? std::string() : chars[0];
  out += ' ';
  for (size_t i = 1; i < chars.size() && i < kNameCharacters; ++i) {
    if (i > 1) out += ' ';
    out += chars[i];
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
