// The profile functions on hostile INI files: reads never pass the buffer they are given, a
// snapshot of the file answers every key of it as the call that reads the file does, and a value
// written is the value read back, whatever else the file holds, and a batch of writes leaves the
// bytes the same writes one by one leave.
#include <cstring>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "platform/profile.h"

std::vector<FuzzBytes> SuiteFuzzSeeds() {
  // section, key and value (each after its length byte), the buffer size, then the file.
  auto seed = [](std::string section, std::string key, std::string value, uint8_t bufferSize,
                 std::string file) {
    std::string s;
    for (const std::string* part : {&section, &key, &value}) s += char(part->size()) + *part;
    s += char(bufferSize) + file;
    return Bytes(s);
  };
  return {
      seed("pic", "LastOpenFile", "a.jpg", 32,
           "[pic]\r\nLastOpenFile=C:\\scan\\a.jpg\r\n[other]\r\nx = \"quoted\" \r\n"),
      seed("set", "a", "-7", 4, "\xEF\xBB\xBF[SET]\na=12ab\n;comment\n[set]\na=3\n"),
      seed("s", "k", "v", 1, "[s\r\nk\r\n=\r\n[[s]]\r\n"),
  };
}

namespace {

// Text the profile keeps as it is: no blanks or quotes at its ends, no line breaks, no NUL, and
// none of the characters that make a line a section, comment or assignment.
bool Plain(std::string_view text, bool isValue) {
  if (text.empty()) return false;
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x21 || u == 0x7F || c == '"' || c == '\'') return false;
    if (!isValue && (c == '[' || c == ']' || c == '=' || c == ';')) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const std::string section(in.Short()), key(in.Short()), value(in.Short());
  const uint32_t bufferSize = in.Byte();
  static ScratchFile file("setting.ini");
  const std::string_view text = in.Rest();
  file.Write(text);
  const std::string& path = file.Path();

  // One value, a section's keys and the section list, each into a buffer of exactly its size.
  const char* sections[] = {section.c_str(), section.c_str(), nullptr};
  const char* keys[] = {key.c_str(), nullptr, nullptr};
  for (int i = 0; i < 3; ++i) {
    ExactBuffer buffer(bufferSize);
    const uint32_t n = platform::GetPrivateProfileString(sections[i], keys[i], "default",
                                                         buffer.Chars(), bufferSize, path);
    if (bufferSize == 0) {
      FUZZ_CHECK(n == 0);
      continue;
    }
    FUZZ_CHECK(n < bufferSize);
    FUZZ_CHECK(buffer.Bytes()[n] == 0);
    if (i == 0) FUZZ_CHECK(buffer.Length() <= n);  // a value may hold NUL bytes of its own
  }
  const platform::ProfileSnapshot snapshot(path);
  FUZZ_CHECK(snapshot.GetInt(section.c_str(), key.c_str(), -5) ==
             platform::GetPrivateProfileInt(section.c_str(), key.c_str(), -5, path));
  // A section the snapshot does not hold answers the default for every key.
  if (!snapshot.HasSection(section.c_str()))
    FUZZ_CHECK(platform::GetPrivateProfileInt(section.c_str(), key.c_str(), -5, path) == -5 &&
               platform::GetPrivateProfileInt(section.c_str(), key.c_str(), 7, path) == 7);
  // Every key of the first sections the file names, as the lists name them.
  std::vector<char> sectionList(4096), keyList(4096);
  platform::GetPrivateProfileString(nullptr, nullptr, "", sectionList.data(), 4096, path);
  int asked = 0;
  for (const char* s = sectionList.data(); *s && asked < 64; s += std::strlen(s) + 1) {
    platform::GetPrivateProfileString(s, nullptr, "", keyList.data(), 4096, path);
    for (const char* k = keyList.data(); *k && asked < 64; k += std::strlen(k) + 1, ++asked)
      FUZZ_CHECK(snapshot.GetInt(s, k, -5) == platform::GetPrivateProfileInt(s, k, -5, path));
  }

  // The input's write, a deletion of its key and one of another section's, made one by one and
  // as one batch, leave the same bytes.
  {
    static ScratchFile one("one.ini"), many("batch.ini");
    one.Write(text);
    many.Write(text);
    platform::ProfileBatch batch(many.Path());
    const char* values[] = {value.c_str(), nullptr};
    for (const char* v : values) {
      FUZZ_CHECK(batch.Write(section.c_str(), key.c_str(), v) ==
                 platform::WritePrivateProfileString(section.c_str(), key.c_str(), v, one.Path()));
    }
    FUZZ_CHECK(batch.Write(key.c_str(), nullptr, nullptr) ==
               platform::WritePrivateProfileString(key.c_str(), nullptr, nullptr, one.Path()));
    FUZZ_CHECK(batch.Write(section.c_str(), value.c_str(), key.c_str()) ==
               platform::WritePrivateProfileString(section.c_str(), value.c_str(), key.c_str(), one.Path()));
    FUZZ_CHECK(batch.Commit());
    FUZZ_CHECK(many.Read() == one.Read());
  }

  if (Plain(section, false) && Plain(key, false) && Plain(value, true) &&
      platform::WritePrivateProfileString(section.c_str(), key.c_str(), value.c_str(), path)) {
    FUZZ_CHECK(platform::ProfileString(section, key, "\x01missing", path) == value);
  }
  return 0;
}
