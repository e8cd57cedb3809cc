// mkkelist: builds the word trie Kelistksc.db from a Hunspell Korean dictionary.
//
//   mkkelist <ko.dic> <Kelistksc.db> [max-states]
//
// Keeps the words made of KS X 1001 Hangul syllables, chooses as many as the trie can hold
// (shortest first), writes them as a CR LF word list beside the output and builds the trie with
// the library's own builder. When the packed array would not fit its 16-bit slots the state
// budget is lowered and the build repeated.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "mkkelist/kelist.h"
#include "kglyphset/WordTrie.h"

namespace {

int Build(const std::string& listPath, const std::string& out) {
  auto* t = new TrieDictCreator{};
  InitTrieDictCreator(t);
  int result = OpenStore(t, listPath.c_str());
  if (result == 0) result = CreateStates(t);
  if (result == 0) result = CreateDict(t, out.c_str()) == 1 ? 0 : -1;
  DeleteTrieDictCreator(t);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: mkkelist <ko.dic> <Kelistksc.db> [max-states]\n");
    return 2;
  }
  const auto words = kelist::ReadHunspellWords(argv[1]);
  if (words.empty()) {
    std::fprintf(stderr, "mkkelist: no Hangul words in %s\n", argv[1]);
    return 1;
  }
  std::size_t budget = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 60000;
  const std::string listPath = std::string(argv[2]) + ".words.txt";
  for (; budget >= 1000; budget -= budget / 10) {
    const auto chosen = kelist::SelectWords(words, budget);
    {
      std::ofstream list(listPath, std::ios::binary | std::ios::trunc);
      for (const auto& w : chosen) list << w << "\r\n";
      if (!list) {
        std::fprintf(stderr, "mkkelist: cannot write %s\n", listPath.c_str());
        return 1;
      }
    }
    if (Build(listPath, argv[2]) == 0) {
      std::remove(listPath.c_str());
      std::printf("mkkelist: %zu of %zu words, at most %zu states\n", chosen.size(), words.size(), budget);
      return 0;
    }
  }
  std::remove(listPath.c_str());
  std::fprintf(stderr, "mkkelist: the trie could not be built\n");
  return 1;
}
