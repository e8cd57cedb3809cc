// trainidcard - trains the ID-card character recogniser and writes its data files.
//
//   trainidcard --classes <list.txt | all> --words <vocabulary.txt> --out <folder>
//               [--variants <n>] [--seed <n>]
//
// The class list is UTF-8 text ('#' lines are comments); every Chinese character in it is a
// class, and the digits and letters are always trained. "all" trains every class of the code
// space. The word list gives the pair lists: every two neighbouring characters of a word.
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "charrec/CodeSpace.h"
#include "charrec/DataFiles.h"
#include "trainidcard/Training.h"

using namespace zdv::charrec;

namespace {

std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

int Usage() {
  std::fprintf(stderr,
               "usage: trainidcard --classes <list.txt|all> --words <vocabulary.txt> --out <dir>"
               " [--variants <n>] [--seed <n>]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  std::string classes, words, out;
  trainidcard::TrainingOptions options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i], value = argv[i + 1];
    if (key == "--classes") classes = value;
    else if (key == "--words") words = value;
    else if (key == "--out") out = value;
    else if (key == "--variants") options.chineseVariants = std::max(1, std::atoi(value.c_str()));
    else if (key == "--seed") options.seed = static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
    else return Usage();
  }
  if (classes.empty() || out.empty()) return Usage();
  std::set<int> chinese;
  if (classes == "all") {
    for (int c = 0; c < kChineseClasses; ++c) chinese.insert(c);
    chinese.insert(kExtraChinese1);
    chinese.insert(kExtraChinese2);
  } else {
    for (const std::string& line : Lines(classes)) {
      if (line.empty() || line[0] == '#') continue;
      const std::string gbk = trainidcard::GbkOfUtf8(line);
      for (size_t i = 0; i + 1 < gbk.size();) {
        if (static_cast<uint8_t>(gbk[i]) < 0x80) {
          ++i;
          continue;
        }
        const int code = CodeOfGlyph(gbk.substr(i, 2));
        if (code >= 0) chinese.insert(code);
        i += 2;
      }
    }
    if (chinese.empty()) {
      std::fprintf(stderr, "trainidcard: no classes in %s\n", classes.c_str());
      return 1;
    }
  }
  options.chineseClasses.assign(chinese.begin(), chinese.end());
  CharDictionary dict;
  const trainidcard::TrainingReport r = trainidcard::Train(options, dict);
  std::printf("trainidcard: %d classes, %d samples, median own distance %.0f, "
              "training accuracy %.3f, clipped weights %.4f\n",
              r.classes, r.samples, r.medianOwnDistance, r.trainingAccuracy, r.clippedWeights);
  if (!dict.Write(out + "/zdvdic.dat")) {
    std::fprintf(stderr, "trainidcard: cannot write %s/zdvdic.dat\n", out.c_str());
    return 1;
  }
  std::vector<std::string> wordList;
  bool skip = false;
  if (!words.empty())
    for (const std::string& line : Lines(words)) {
      if (line.empty() || line[0] == '#') continue;
      if (line[0] == '[') {
        skip = line.rfind("[single_surnames", 0) == 0;  // one string of single characters
        continue;
      }
      if (skip) continue;
      std::istringstream split(line);
      for (std::string w; split >> w;) wordList.push_back(w);
    }
  std::vector<uint8_t> dst1, dst2;
  const int placed = BuildPairLists(trainidcard::BuildWordPairs(wordList), dst1, dst2);
  if (!WriteFileBytes(out + "/Dst1.dat", dst1) || !WriteFileBytes(out + "/Dst2.dat", dst2)) {
    std::fprintf(stderr, "trainidcard: cannot write the pair lists in %s\n", out.c_str());
    return 1;
  }
  std::printf("trainidcard: pair lists for %d codes (%zu bytes)\n", placed, dst1.size());
  return 0;
}
