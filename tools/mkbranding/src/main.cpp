// mkbranding - writes the enciphered branding file that photoentry or cardprint reads at start.
//
//   mkbranding photoentry|cardprint OUTPUT [CAPTION TITLE MAKER LINK-CAPTION LINK-TARGET]
//
// The five texts (UTF-8 on the command line) go into the five slots of the branding record as
// GBK; without them the window caption and the product title are the program's own caption
// ("岚拓证照录入系统", "岚拓证照粘贴卡打印系统") and the other slots stay empty. The record is
// enciphered with the branding key of this build. Exit status: 0 written, 1 a text or the file
// could not be written, 2 wrong arguments.
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/codepage.h"
#include "platform/paths.h"
#include "records/BrandingRecord.h"

namespace {

using records::BrandingRecord;
using records::BrandingSlot;

constexpr BrandingSlot kSlots[] = {BrandingSlot::kCaption, BrandingSlot::kProductTitle,
                                   BrandingSlot::kMakerLine, BrandingSlot::kLinkCaption,
                                   BrandingSlot::kLinkTarget};
constexpr const char* kSlotNames[] = {"caption", "title", "maker line", "link caption",
                                      "link target"};

int Usage() {
  std::fprintf(stderr,
               "usage: mkbranding photoentry|cardprint OUTPUT "
               "[CAPTION TITLE MAKER LINK-CAPTION LINK-TARGET]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 8) return Usage();
  const std::string_view program = argv[1];
  const char* caption = nullptr;
  if (program == "photoentry") {
    caption = "岚拓证照录入系统";
  } else if (program == "cardprint") {
    caption = "岚拓证照粘贴卡打印系统";
  } else {
    return Usage();
  }
  const std::string output = argv[2];
  const char* texts[5] = {caption, caption, "", "", ""};
  if (argc == 8) {
    for (int i = 0; i < 5; ++i) texts[i] = argv[3 + i];
  }

  BrandingRecord record = BrandingRecord::Zeroed();
  for (int i = 0; i < 5; ++i) {
    const auto gbk = platform::Utf8ToGbk(texts[i]);
    if (!gbk) {
      std::fprintf(stderr, "mkbranding: the %s cannot be written in GBK\n", kSlotNames[i]);
      return 1;
    }
    if (!record.SetText(kSlots[i], *gbk)) {
      std::fprintf(stderr, "mkbranding: the %s is longer than %zu GBK bytes\n", kSlotNames[i],
                   BrandingRecord::SlotSize(kSlots[i]) - 1);
      return 1;
    }
  }

  const std::string folder = platform::FolderOf(output);
  if (!folder.empty() && !platform::DirectoryExists(folder) && !platform::MakeDirectories(folder)) {
    std::fprintf(stderr, "mkbranding: cannot create %s\n", folder.c_str());
    return 1;
  }
  if (!records::WriteBrandingFile(output, record)) {
    std::fprintf(stderr, "mkbranding: cannot write %s\n", output.c_str());
    return 1;
  }
  return 0;
}
