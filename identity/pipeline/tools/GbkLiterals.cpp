// GbkLiterals - copies a UTF-8 C++ source with the text of its narrow string literals turned
// into GBK byte escapes, so the library's texts are GBK whatever the compiler's execution
// character set. Comments, character literals and prefixed literals (u8"", u"", U"", L"") are
// copied unchanged.
//
//   GbkLiterals <in.cpp> <out.cpp>
#include <iconv.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

bool ToGbk(const std::string& utf8, std::string& gbk) {
  iconv_t cd = iconv_open("CP936", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string in = utf8;
  gbk.assign(in.size() * 2 + 8, '\0');
  char* src = in.data();
  size_t srcLeft = in.size();
  char* dst = gbk.data();
  size_t dstLeft = gbk.size();
  const size_t done = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  iconv_close(cd);
  if (done == static_cast<size_t>(-1)) return false;
  gbk.resize(gbk.size() - dstLeft);
  return true;
}

bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: GbkLiterals in.cpp out.cpp\n");
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  const std::string s((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (!file && !file.eof()) return 1;
  std::string out;
  out.reserve(s.size() * 2);
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    const char c = s[i];
    if (c == '/' && i + 1 < n && s[i + 1] == '/') {
      const size_t end = s.find('\n', i);
      const size_t stop = end == std::string::npos ? n : end;
      out.append(s, i, stop - i);
      i = stop;
    } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
      const size_t end = s.find("*/", i + 2);
      const size_t stop = end == std::string::npos ? n : end + 2;
      out.append(s, i, stop - i);
      i = stop;
    } else if (c == '\'') {
      // A character literal (or a digit separator, which has no closing quote to skip).
      out += c;
      ++i;
      while (i < n && s[i] != '\'' && s[i] != '\n') {
        if (s[i] == '\\' && i + 1 < n) out += s[i++];
        out += s[i++];
      }
      if (i < n) out += s[i++];
    } else if (c == '"') {
      const bool prefixed = !out.empty() && (out.back() == '8' || out.back() == 'u' ||
                                             out.back() == 'U' || out.back() == 'L' ||
                                             out.back() == 'R');
      out += c;
      ++i;
      while (i < n && s[i] != '"') {
        if (s[i] == '\\' && i + 1 < n) {
          out += s[i++];
          out += s[i++];
          continue;
        }
        if (prefixed || static_cast<unsigned char>(s[i]) < 0x80) {
          out += s[i++];
          continue;
        }
        size_t j = i;
        while (j < n && static_cast<unsigned char>(s[j]) >= 0x80) ++j;
        std::string gbk;
        if (!ToGbk(s.substr(i, j - i), gbk)) {
          std::fprintf(stderr, "%s: text without a GBK form at byte %zu\n", argv[1], i);
          return 1;
        }
        for (unsigned char b : gbk) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\x%02X", b);
          out += escape;
        }
        if (j < n && IsHex(s[j])) out += "\"\"";  // the next character is not part of the escape
        i = j;
      }
      if (i < n) out += s[i++];
    } else {
      out += c;
      ++i;
    }
  }
  std::ofstream result(std::string(argv[2]) + ".tmp", std::ios::binary);
  result << out;
  result.close();
  if (!result) return 1;
  return std::rename((std::string(argv[2]) + ".tmp").c_str(), argv[2]) == 0 ? 0 : 1;
}
