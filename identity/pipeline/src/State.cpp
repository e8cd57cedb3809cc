/*
 * Holds the process-wide recogniser, its loading status and the line context. A recogniser is
 * installed first, then Initialise loads the dictionary and the pair lists through it; exchanging
 * the recogniser or resetting drops the loaded mark, so loading must follow again.
 */
#include "State.h"

#include <cstdio>
#include <cstring>

#include "Vocabulary.h"
#include "charrec/Recogniser.h"
#include "platform/paths.h"

namespace zdv {
namespace {

bool FileOpens(const std::string& gbkPath) {
  FILE* f = std::fopen(platform::GbkPathToUtf8(gbkPath).c_str(), "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

// Loading succeeds when the files open, whatever they contain, and a line reading gives no
// characters.
class FileCheckRecogniser : public CharRecogniser {
 public:
  int LoadDictionary(const std::string& path) override { return FileOpens(path) ? 0 : -36; }
  int LoadPairLists(const std::string& dst1, const std::string& dst2) override {
    return FileOpens(dst1) && FileOpens(dst2) ? 0 : -37;
  }
  std::vector<LineChar> RecogniseLine(const LineImage&, int, int, int, int,
                                      RecogniserContext&) override {
    return {};
  }
  int RecogniseFieldBox(const PageView&, const PageBox&, std::vector<PageChar>&,
                        RecogniserContext&) override {
    return -1;
  }
};

}  // namespace

std::shared_ptr<CharRecogniser> MakeFileCheckRecogniser() {
  return std::make_shared<FileCheckRecogniser>();
}

bool DataFolderText(const char* dataDir, std::string& folder) {
  if (dataDir == nullptr) return false;
  // The longest text accepted is 255 bytes; the bounded count stops there even without a
  // terminator.
  const size_t length = strnlen(dataDir, 256);
  if (length >= 256) return false;
  folder.assign(dataDir, length);
  if (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  return true;
}

bool IsListedSurname(const std::string& gbk) {
  if (gbk.size() != 2) return false;
  // Steps by whole two-byte characters, so a match cannot straddle two of them.
  for (const char* p = vocab::kSingleSurnames; p[0] && p[1]; p += 2)
    if (p[0] == gbk[0] && p[1] == gbk[1]) return true;
  for (int i = 0; i < vocab::kDoubleSurnameCount; ++i)
    if (std::strncmp(vocab::kDoubleSurnames[i], gbk.data(), 2) == 0) return true;
  return false;
}

std::shared_ptr<CharRecogniser> MakeDefaultRecogniser() {
  return charrec::MakeCharRecogniser(IsListedSurname);
}

ZdvState::ZdvState() : recogniser_(MakeDefaultRecogniser()) {}

ZdvState& ZdvState::Get() {
  static ZdvState state;
  return state;
}

void ZdvState::Reset() {
  loaded_ = false;
  lastFailure_ = -36;
  recogniser_ = MakeDefaultRecogniser();
  context = RecogniserContext{};
}

// A null pointer brings back the default recogniser. Unlike Reset, this leaves context as it is.
void ZdvState::Install(std::shared_ptr<CharRecogniser> recogniser) {
  recogniser_ = recogniser ? std::move(recogniser) : MakeDefaultRecogniser();
  loaded_ = false;
  lastFailure_ = -36;
}

// Once loaded, dataDir is ignored. If the pair lists fail, the next call loads the dictionary
// again too.
int ZdvState::Initialise(const char* dataDir) {
  if (loaded_) return 0;
  std::string folder;
  if (!DataFolderText(dataDir, folder)) return lastFailure_ = -36;
  // "/data/" and "/data" both give "/data/zdvdic.dat".
  const std::string base = folder + "/";
  if (recogniser_->LoadDictionary(base + "zdvdic.dat") != 0) return lastFailure_ = -36;
  if (recogniser_->LoadPairLists(base + "Dst1.dat", base + "Dst2.dat") != 0)
    return lastFailure_ = -37;
  loaded_ = true;
  lastFailure_ = 0;
  return 0;
}

}  // namespace zdv
