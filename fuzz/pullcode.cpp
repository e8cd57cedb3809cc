// PullCode.dll on UTF-16 text files: the code it hands out is always a buffer of codeLength + 1
// bytes ending in NUL, also when nothing was found.
#include <string>

#include "FuzzSupport.h"
#include "pullcode/PullCode.h"

std::vector<FuzzBytes> SuiteFuzzSeeds() {
  auto utf16 = [](const std::u16string& text) {
    std::string bytes = "\xFF\xFE";
    for (char16_t c : text) {
      bytes += char(c & 0xFF);
      bytes += char(c >> 8);
    }
    return bytes;
  };
  // marker length, marker (GBK), then the file.
  return {
      Bytes(std::string("\4") + "\xB1\xE0\xBA\xC5" + utf16(u"姓名 张三\r\n编号 A123456\r\n")),
      Bytes(std::string("\4") + "code" + utf16(u"code=\xD800 lone surrogate; code 12345")),
      Bytes(std::string("\1") + "x" + std::string("\xFE\xFF\0x\0y", 6)),
  };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const std::string marker(in.Short());
  static ScratchFile file("codes.txt");
  file.Write(in.Rest());
  char* code = nullptr;
  int length = -1;
  const unsigned char found = PullCodeFromFile(file.Path().c_str(), marker.c_str(), &code, &length);
  FUZZ_CHECK(found == 0 || found == 1);
  FUZZ_CHECK(code != nullptr && length >= 0);
  FUZZ_CHECK(code[length] == '\0');  // the buffer holds codeLength + 1 bytes
  if (!found) FUZZ_CHECK(length == 0);
  PullCodeFree(code);
  return 0;
}
