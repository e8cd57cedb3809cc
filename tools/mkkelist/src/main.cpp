// mkkelist: builds the word trie Kelistksc.db from a Hunspell Korean dictionary.
//
//   mkkelist [--use <word-use.txt>] <ko.dic> <Kelistksc.db> [max-states]
//   mkkelist --count <ko.dic> <min-count> <text file or folder>...
//
// The first form keeps the words made of KS X 1001 Hangul syllables, chooses as many as the
// trie can hold (the words of the word-use table first, most used first), writes them as a CR LF
// word list beside the output and builds the trie with the library's own builder. When the packed
// array would not fit its 16-bit slots the state budget is lowered and the build repeated.
//
// The second form counts how often the texts use the dictionary's words and prints the word-use
// table of the words used at least min-count times. A folder stands for the .html, .htm and .txt
// files under it, read in name order.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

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

std::vector<std::filesystem::path> TextFiles(const std::filesystem::path& where) {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  if (!std::filesystem::is_directory(where, error)) return {where};
  for (auto it = std::filesystem::recursive_directory_iterator(where, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    const std::string ext = it->path().extension().string();
    if (it->is_regular_file(error) && (ext == ".html" || ext == ".htm" || ext == ".txt")) files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

int Count(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: mkkelist --count <ko.dic> <min-count> <text file or folder>...\n");
    return 2;
  }
  const auto words = kelist::ReadHunspellWords(argv[2]);
  if (words.empty()) {
    std::fprintf(stderr, "mkkelist: no Hangul words in %s\n", argv[2]);
    return 1;
  }
  kelist::WordUse use;
  std::size_t files = 0;
  for (int a = 4; a < argc; ++a)
    for (const auto& path : TextFiles(argv[a])) {
      std::ifstream file(path, std::ios::binary);
      if (!file) {
        std::fprintf(stderr, "mkkelist: cannot read %s\n", path.string().c_str());
        return 1;
      }
      kelist::CountWordUse(std::string(std::istreambuf_iterator<char>(file), {}), words, use);
      ++files;
    }
  if (!kelist::WriteWordUse(use, std::strtoul(argv[3], nullptr, 10), std::cout)) return 1;
  std::fprintf(stderr, "mkkelist: %zu words used in %zu files\n", use.size(), files);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--count") return Count(argc, argv);
  std::vector<std::string> ranked;
  if (argc > 2 && std::string(argv[1]) == "--use") {
    ranked = kelist::ReadWordUse(argv[2]);
    if (ranked.empty()) {
      std::fprintf(stderr, "mkkelist: no words in %s\n", argv[2]);
      return 1;
    }
    argc -= 2;
    argv += 2;
  }
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: mkkelist [--use <word-use.txt>] <ko.dic> <Kelistksc.db> [max-states]\n"
                 "       mkkelist --count <ko.dic> <min-count> <text file or folder>...\n");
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
    const auto chosen = kelist::SelectWords(words, budget, ranked);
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
