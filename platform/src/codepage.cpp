// codepage.cpp - code-page conversions on glibc iconv.
//
//   Convert / ConvertLossy                  any two of the suite's code pages
//   GbkToUtf8 ... Utf16ToUtf8 (+ Lossy)     the common pairs
//   Utf16ToLeBytes / LeBytesToUtf16         UTF-16 text <-> little-endian file bytes
//   GbkPrefixLength / GbkTruncate           cutting GBK text on a character boundary
//   SystemDefaultLangId                     the user's locale as a Windows language identifier
//
// A lossy conversion runs in two steps through UTF-32: bytes that do not decode become one '?'
// per bad byte (per bad unit for UTF-16 input), characters the target cannot hold one '?' each.
#include "platform/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace platform {
namespace {

constexpr const char kUtf32Name[] = "UTF-32LE";

const char* IconvName(int codePage) {
  switch (codePage) {
    case kCpShiftJis: return "CP932";
    case kCpGbk: return "CP936";
    case kCpEucKr: return "CP949";
    case kCpBig5: return "CP950";
    case kCpUtf16Le: return "UTF-16LE";
    case kCpUcs2: return "UCS-2LE";
    case kCpUtf8: return "UTF-8";
    default: return nullptr;
  }
}

// Code units of the encoding: the step by which a bad input is skipped.
size_t UnitSize(const char* name) {
  if (std::strcmp(name, kUtf32Name) == 0) return 4;
  if (std::strcmp(name, "UTF-16LE") == 0 || std::strcmp(name, "UCS-2LE") == 0) return 2;
  return 1;
}

// Converters opened once and kept: glibc loads a converter's module at each iconv_open and
// unloads it at its iconv_close, which costs more than most conversions and takes the dynamic
// loader's lock. Idle converters of each pair wait in a pool guarded by a mutex. The pool is a
// static object of the module that holds this code, so its converters are closed when that
// module goes: at the end of the process, or when a library that carries this code is unloaded.
class ConverterPool {
 public:
  static ConverterPool& Instance() {
    static ConverterPool pool;
    return pool;
  }

  ConverterPool() = default;
  ConverterPool(const ConverterPool&) = delete;
  ConverterPool& operator=(const ConverterPool&) = delete;
  ~ConverterPool() {
    for (const Idle& idle : idle_) iconv_close(idle.cd);
  }

  iconv_t Take(const char* from, const char* to) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      for (auto it = idle_.begin(); it != idle_.end(); ++it)
        if (std::strcmp(it->from, from) == 0 && std::strcmp(it->to, to) == 0) {
          const iconv_t cd = it->cd;
          idle_.erase(it);
          return cd;
        }
    }
    return iconv_open(to, from);
  }

  // A converter given back starts its next conversion from the initial shift state.
  void Give(const char* from, const char* to, iconv_t cd) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::lock_guard<std::mutex> hold(lock_);
    idle_.push_back({from, to, cd});
  }

 private:
  struct Idle {
    const char* from;
    const char* to;
    iconv_t cd;
  };
  std::mutex lock_;
  std::vector<Idle> idle_;
};

class Iconv {
 public:
  Iconv(const char* from, const char* to)
      : from_(from), to_(to),
        cd_(from && to ? ConverterPool::Instance().Take(from, to) : reinterpret_cast<iconv_t>(-1)) {}
  ~Iconv() {
    if (ok()) ConverterPool::Instance().Give(from_, to_, cd_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts as much as possible; returns errno of the stop (0 when all input was used).
  int Run(std::string_view& in, std::string& out) {
    char buffer[4096];
    while (true) {
      char* src = const_cast<char*>(in.data());
      size_t srcLeft = in.size();
      char* dst = buffer;
      size_t dstLeft = sizeof buffer;
      const size_t r = iconv(cd_, in.empty() ? nullptr : &src, in.empty() ? nullptr : &srcLeft,
                             &dst, &dstLeft);
      const int error = r == static_cast<size_t>(-1) ? errno : 0;
      out.append(buffer, static_cast<size_t>(dst - buffer));
      if (!in.empty()) in.remove_prefix(in.size() - srcLeft);
      if (error == E2BIG) continue;
      if (error != 0) return error;
      if (!in.empty()) continue;
      return 0;
    }
  }

  void ResetState() { iconv(cd_, nullptr, nullptr, nullptr, nullptr); }

 private:
  const char* from_;
  const char* to_;
  iconv_t cd_;
};

std::optional<std::string> ConvertByName(std::string_view bytes, const char* from,
                                         const char* to) {
  Iconv cd(from, to);
  if (!cd.ok()) return std::nullopt;
  std::string out;
  out.reserve(bytes.size() * 2);
  if (cd.Run(bytes, out) != 0) return std::nullopt;
  std::string_view none;
  if (cd.Run(none, out) != 0) return std::nullopt;  // flush the shift state
  return out;
}

// One step of a lossy conversion: a stop on bad input writes replacement and skips one unit.
std::string ConvertReplacing(std::string_view bytes, const char* from, const char* to,
                             const std::string& replacement) {
  Iconv cd(from, to);
  if (!cd.ok()) return {};
  const size_t unit = UnitSize(from);
  std::string out;
  out.reserve(bytes.size() * 2);
  while (true) {
    const int error = cd.Run(bytes, out);
    if (error == 0) break;
    out += replacement;
    cd.ResetState();
    if (error == EINVAL || bytes.size() <= unit) break;  // incomplete at the end
    bytes.remove_prefix(unit);
  }
  std::string_view none;
  cd.Run(none, out);
  return out;
}

std::string QuestionMarkIn(const char* name) {
  const size_t unit = UnitSize(name);
  std::string mark(unit, '\0');
  mark[0] = '?';
  return mark;
}

std::string FromUtf16(std::u16string_view text) {
  return Utf16ToLeBytes(text);
}

}  // namespace

std::optional<std::string> Convert(std::string_view bytes, int from, int to) {
  const char* fromName = IconvName(from);
  const char* toName = IconvName(to);
  if (!fromName || !toName) return std::nullopt;
  return ConvertByName(bytes, fromName, toName);
}

std::string ConvertLossy(std::string_view bytes, int from, int to) {
  const char* fromName = IconvName(from);
  const char* toName = IconvName(to);
  if (!fromName || !toName) return {};
  const std::string wide =
      ConvertReplacing(bytes, fromName, kUtf32Name, QuestionMarkIn(kUtf32Name));
  return ConvertReplacing(wide, kUtf32Name, toName, QuestionMarkIn(toName));
}

std::optional<std::string> GbkToUtf8(std::string_view gbk) { return Convert(gbk, kCpGbk, kCpUtf8); }

std::optional<std::string> Utf8ToGbk(std::string_view utf8) {
  return Convert(utf8, kCpUtf8, kCpGbk);
}

std::optional<std::u16string> GbkToUtf16(std::string_view gbk) {
  auto bytes = Convert(gbk, kCpGbk, kCpUtf16Le);
  if (!bytes) return std::nullopt;
  return LeBytesToUtf16(*bytes);
}

std::optional<std::string> Utf16ToGbk(std::u16string_view text) {
  return Convert(FromUtf16(text), kCpUtf16Le, kCpGbk);
}

std::optional<std::u16string> Utf8ToUtf16(std::string_view utf8) {
  auto bytes = Convert(utf8, kCpUtf8, kCpUtf16Le);
  if (!bytes) return std::nullopt;
  return LeBytesToUtf16(*bytes);
}

std::optional<std::string> Utf16ToUtf8(std::u16string_view text) {
  return Convert(FromUtf16(text), kCpUtf16Le, kCpUtf8);
}

std::string GbkToUtf8Lossy(std::string_view gbk) { return ConvertLossy(gbk, kCpGbk, kCpUtf8); }

std::string Utf8ToGbkLossy(std::string_view utf8) {
  return ConvertLossy(utf8, kCpUtf8, kCpGbk);
}

std::string Utf16ToLeBytes(std::u16string_view text) {
  std::string bytes(text.size() * 2, '\0');
  for (size_t i = 0; i < text.size(); ++i) {
    bytes[2 * i] = static_cast<char>(text[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(text[i] >> 8);
  }
  return bytes;
}

std::u16string LeBytesToUtf16(std::string_view bytes) {
  std::u16string text(bytes.size() / 2, u'\0');  // an odd last byte is dropped
  for (size_t i = 0; i < text.size(); ++i) {
    text[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                    (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  }
  return text;
}

size_t GbkPrefixLength(std::string_view gbk, size_t maxBytes) {
  size_t i = 0;
  while (i < gbk.size()) {
    const auto c = static_cast<unsigned char>(gbk[i]);
    const size_t length = (c >= 0x81 && c <= 0xFE && i + 1 < gbk.size()) ? 2 : 1;
    if (i + length > maxBytes) break;
    i += length;
  }
  return i;
}

std::string GbkTruncate(std::string_view gbk, size_t maxBytes) {
  return std::string(gbk.substr(0, GbkPrefixLength(gbk, maxBytes)));
}

int SystemDefaultLangId() {
  const char* locale = nullptr;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (const char* v = std::getenv(name); v && *v) {
      locale = v;
      break;
    }
  if (!locale) return 1033;
  // language[_TERRITORY][.codeset][@modifier]
  const std::string tag(locale, std::strcspn(locale, ".@"));
  static const struct {
    const char* tag;
    int id;
  } kIds[] = {{"zh_TW", 1028}, {"zh_CN", 2052}, {"zh_HK", 3076}, {"zh_SG", 4100}, {"en_US", 1033}, {"en_GB", 2057}};
  for (const auto& k : kIds)
    if (tag == k.tag) return k.id;
  const std::string language = tag.substr(0, tag.find('_'));
  if (language == "zh") return 2052;
  if (language == "ja") return 1041;
  if (language == "ko") return 1042;
  return 1033;
}

}  // namespace platform
