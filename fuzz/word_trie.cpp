// Word-trie images from anywhere (bare tries and main dictionaries): a refused image leaves a
// trie that answers -1, an accepted one answers lookups without reading past its states.
#include <cstring>

#include "FuzzSupport.h"
#include "kglyphset/WordTrie.h"

std::vector<FuzzBytes> SuiteFuzzSeeds() {
  // mode byte, then the image: a bare trie with the words 가나 and 가.
  FuzzBytes bare(1 + 4704 + 4 * 6, 0xFF);
  bare[0] = 0;
  auto put16 = [&](std::size_t at, int v) { bare[at] = v & 0xFF, bare[at + 1] = (v >> 8) & 0xFF; };
  put16(1 + 0, 0);             // 가 (index 0): offset 0
  put16(1 + 2 * 145, 1);       // 나 (index 145): offset 1
  bare[1 + 4700] = 4, bare[1 + 4701] = bare[1 + 4702] = bare[1 + 4703] = 0;
  const int states[4][3] = {{1, 0xFFFF, 0xFF}, {2, 0, 1}, {0xFFFF, 1, 0xFF}, {0xFFFF, 1, 0xFF}};
  for (int s = 0; s < 4; ++s) {
    put16(1 + 4704 + 6 * s, states[s][0]);
    put16(1 + 4704 + 6 * s + 2, states[s][1]);
    bare[1 + 4704 + 6 * s + 4] = static_cast<uint8_t>(states[s][2]);
    bare[1 + 4704 + 6 * s + 5] = 0;
  }
  FuzzBytes main = {1, 1, 0, 0, 0, 2, 0, 0, 0, 'a', 'b'};
  main.insert(main.end(), bare.begin() + 1, bare.end());
  main.insert(main.end(), bare.begin() + 1, bare.end());
  main.insert(main.end(), {1, 0, 0, 0, 2, 0, 0, 0, 7, 0, 0, 0, 9, 0, 0, 0});
  return {bare, main};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const int mode = in.Byte() & 1;
  const std::string_view rest = in.Rest();
  auto* t = new TrieDictCreator{};
  InitTrieDictCreator(t);
  char* image = new char[rest.size() + 1];
  std::memcpy(image, rest.data(), rest.size());
  const int opened = OpenTrieCreator(t, image, static_cast<int>(rest.size()), mode);
  FUZZ_CHECK(opened == 0 || opened == -1);
  const char* texts[] = {"\xB0\xA1", "\xB0\xA1\xB3\xAA", "A\xB0\xA1", "\xB0\xA1\xA1\xA4\xB3\xAA", "\xFF"};
  for (const char* text : texts) {
    const int found = IsWordTrieCreator(t, text, static_cast<int>(std::strlen(text)));
    FUZZ_CHECK(found == 1 || found == -1);
    if (opened != 0) FUZZ_CHECK(found == -1);
  }
  // The image's own bytes as a text (odd lengths end in a lone lead byte).
  const int found = IsWordTrieCreator(t, rest.data(), static_cast<int>(rest.size() < 64 ? rest.size() : 64));
  FUZZ_CHECK(found == 1 || found == -1);
  DeleteTrieDictCreator(t);
  return 0;
}
