// The correction library's card-type configuration on hostile INI files: a configuration is
// refused, or every entry it marks usable lies inside the type-0 size of its light.
#include <string>

#include "CardTypes.h"
#include "FuzzSupport.h"

std::vector<FuzzBytes> SuiteFuzzSeeds() {
  static ScratchFile defaults("defaults.ini");
  imgcalib::WriteDefaultConfiguration(defaults.Path());
  return {Bytes(defaults.Read()),
          Bytes("[CardType Num]\r\ncard_type_num=3\r\n[CardType0_IR]\r\nwidth=-5\r\n"
                "height=32767\r\n[CardType0_WH]\r\nwidth=10\r\nheight=10\r\n"
                "[CardType2_WH]\r\nleft=-3\r\ntop=9\r\nwidth=70000\r\nheight=2\r\n")};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ScratchFile file("ZDV_Image_Process.ini");
  file.Write(data, size);
  imgcalib::CardTypeTable table;
  if (!imgcalib::LoadConfiguration(file.Path(), table)) {
    FUZZ_CHECK(table.count == 0 && table.entries.empty());
    return 0;
  }
  FUZZ_CHECK(table.count > 1 && table.entries.size() == size_t(table.count) * 2);
  for (int type = 0; type < table.count; ++type) {
    for (imgcalib::Light light : {imgcalib::kInfrared, imgcalib::kWhite}) {
      const imgcalib::CardTypeEntry& e = table.At(type, light);
      if (!e.usable) continue;
      FUZZ_CHECK(e.left >= 0 && e.top >= 0 && e.width > 0 && e.height > 0);
      FUZZ_CHECK(e.left + e.width <= table.Type0Width(light));
      FUZZ_CHECK(e.top + e.height <= table.Type0Height(light));
    }
  }
  return 0;
}
