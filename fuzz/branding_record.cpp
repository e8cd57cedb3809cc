// The enciphered branding files (cutsys.conf, printsys.conf): the deciphered record enciphers
// to the file's bytes again, and its texts never run past their slots.
#include <cstring>

#include "FuzzSupport.h"
#include "records/BrandingRecord.h"

std::vector<FuzzBytes> SuiteFuzzSeeds() {
  using namespace records;
  BrandingRecord branding = BrandingRecord::Zeroed();
  branding.SetText(BrandingSlot::kCaption, "\xD5\xD5\xC6\xAC entry");
  branding.SetText(BrandingSlot::kLinkTarget, "https://example.org/");
  const auto enciphered = EncipherBranding(branding);
  return {FuzzBytes(enciphered.begin(), enciphered.end()), FuzzBytes(400, 0xFF),
          FuzzBytes(enciphered.begin(), enciphered.begin() + 57)};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace records;
  static ScratchFile file(kEntryBrandingFile);
  file.Write(data, size);
  const auto read = ReadBrandingFile(file.Path());
  FUZZ_CHECK(read.has_value());
  // A shorter file reads as if zero bytes followed.
  std::array<uint8_t, kBrandingRecordSize> fileBytes{};
  std::memcpy(fileBytes.data(), data, std::min(size, fileBytes.size()));
  FUZZ_CHECK(EncipherBranding(*read) == fileBytes);
  for (auto slot : {BrandingSlot::kCaption, BrandingSlot::kProductTitle, BrandingSlot::kMakerLine,
                    BrandingSlot::kLinkCaption, BrandingSlot::kLinkTarget})
    FUZZ_CHECK(read->Text(slot).size() <= BrandingRecord::SlotSize(slot));
  return 0;
}
