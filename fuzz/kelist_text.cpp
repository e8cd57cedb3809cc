// The Korean word counter and its word-use table on any bytes: only dictionary words are
// counted, a written table reads back with the same words most used first, and a table read
// from any file holds distinct words of KS X 1001 syllables only.
#include <algorithm>
#include <set>
#include <sstream>

#include "FuzzSupport.h"
#include "charlib/korean_classes.h"
#include "mkkelist/kelist.h"
#include "platform/codepage.h"

namespace {

// Built once, in EUC-KR, and sorted after conversion because the target's binary_search needs byte
// order. Some words begin or end others, such as 사용 in 사용자 and 도서관 in 국립도서관, so the counter meets
// overlapping matches.
const std::vector<std::string>& Dictionary() {
  static const std::vector<std::string> words = [] {
    std::vector<std::string> out;
    for (const char* w : {"가나", "가나다", "도서관", "사용", "사용자", "국립도서관"})
      out.push_back(*platform::Convert(w, platform::kCpUtf8, platform::kCpEucKr));
    std::sort(out.begin(), out.end());
    return out;
  }();
  return words;
}

// Takes the word two bytes at a time, the first byte in the low half of the code: B0 A1 becomes
// 0xA1B0. The even-length test keeps euc[i + 1] inside the word, and the unsigned casts stop bytes
// above 0x7F from being sign-extended.
bool HangulWord(const std::string& euc) {
  if (euc.empty() || euc.size() % 2 != 0) return false;
  for (std::size_t i = 0; i < euc.size(); i += 2) {
    const auto code = static_cast<std::uint16_t>(static_cast<unsigned char>(euc[i]) |
                                                 static_cast<unsigned char>(euc[i + 1]) << 8);
    if (charlib::HangulSyllableNumber(code) < 0) return false;
  }
  return true;
}

}  // namespace

std::vector<FuzzBytes> SuiteFuzzSeeds() {
  // The last seed is shaped as a table with a comment line, a repeated word, mixed line ends, a
  // count that is no number and one too large for 64 bits.
  return {
      Bytes("<p title=\"사용자\">국립도서관에서 사용자가 가나다를</p>"),
      Bytes("\xE1\x84\x83\xE1\x85\xA9\xE1\x84\x89\xE1\x85\xA5\xE1\x84\x80\xE1\x85\xAA\xE1\x86\xAB \xF0\x9F\x98\x80 \xED\x9E\xA3\xFF\xC0"),
      Bytes("# table\n7 사용자\n3 가나\r\n3 가나\nx 도서관\n99999999999999999999 사용\n 4 가나다\n5 똠양\n"),
  };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const std::string text(in.Rest());

  kelist::WordUse use;
  kelist::CountWordUse(text, Dictionary(), use);
  for (const auto& [word, count] : use)
    FUZZ_CHECK(count > 0 && std::binary_search(Dictionary().begin(), Dictionary().end(), word));

  std::ostringstream table;
  FUZZ_CHECK(kelist::WriteWordUse(use, 1, table));
  static ScratchFile written("written.txt");
  written.Write(table.str());
  const auto back = kelist::ReadWordUse(written.Path());
  FUZZ_CHECK(back.size() == use.size());
  // Words of equal count may come in either order: counts 3, 3, 1 pass, 1, 3 do not. Membership is
  // checked first because use.at needs the word to be there.
  for (std::size_t i = 0; i < back.size(); ++i) {
    FUZZ_CHECK(use.count(back[i]) == 1);
    if (i > 0) FUZZ_CHECK(use.at(back[i - 1]) >= use.at(back[i]));
  }

  // The same bytes are now read as a table themselves, which reaches lines the writer would not
  // produce.
  static ScratchFile raw("raw.txt");
  raw.Write(text);
  const auto read = kelist::ReadWordUse(raw.Path());
  // The set drops repeats, so equal sizes mean that no word was listed twice.
  FUZZ_CHECK(std::set<std::string>(read.begin(), read.end()).size() == read.size());
  for (const std::string& w : read) FUZZ_CHECK(HangulWord(w));
  return 0;
}
