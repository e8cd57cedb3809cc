// The batch log as the thumbnail menu reads it to find the photos of one paste card: any log
// gives at most its own lines, photo names without the sheet, and a sheet name that is moved back
// only when it is a plain file name.
#include <string>

#include "FuzzSupport.h"
#include "platform/paths.h"
#include "tools/photo_files.h"

std::vector<FuzzBytes> SuiteFuzzSeeds() {
  // The photo's name after its length byte, then the log.
  auto seed = [](std::string name, std::string log) { return Bytes(char(name.size()) + name + log); };
  return {
      seed("1234.jpg", "51234.jpg\tsheet9.jpg\r\n1234.jpg\tsheet1.jpg\r\n1235.jpg\tsheet1.jpg\r\n"),
      seed("a.jpg", "a.jpg\t..\\..\\x\r\na.jpg\t\r\n\t\t\r\n"),
      seed("", "\t\n\t\n"),
  };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const std::string name(in.Short());
  static ScratchFile file("log.txt");
  file.Write(in.Rest());
  const std::string folder = platform::FolderOf(file.Path());
  const auto card = entrytools::CardPhotos(folder, name);
  if (!card) return 0;
  FUZZ_CHECK(!card->sheet.empty());
  FUZZ_CHECK(card->photos.size() <= size);
  for (const std::string& photo : card->photos) FUZZ_CHECK(photo.find('\n') == std::string::npos);
  // A sheet that is no plain name is never joined to the batch folder.
  if (!platform::SafeFileName(card->sheet)) FUZZ_CHECK(!entrytools::MoveSheetBack(folder, card->sheet));
  return 0;
}
