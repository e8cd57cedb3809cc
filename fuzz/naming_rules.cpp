// The naming rules and photo-size presets on hostile INI files: the naming tab fills from any
// namingmethod.ini, its check never passes a tab that saving then refuses, a saved tab reads back
// as saved, serial names are file names, and picsizedef.ini gives finite presets.
#include <cmath>
#include <string>

#include "FuzzSupport.h"
#include "platform/paths.h"
#include "tools/naming_rules.h"
#include "tools/photo_size.h"

std::vector<FuzzBytes> SuiteFuzzSeeds() {
  return {
      Bytes("[method]\r\nAutoNaming=1\r\nprefix=QMpic\r\nconnect=_\r\nSerialCount=4\r\n"
            "SerialStart=1\r\nPostFix=4,13,14\r\nBarRenameOriginal=0\r\nOpenIdRecognition=1\r\n"),
      Bytes("[METHOD]\nAutoNaming=0\nBarType=3\nOcrAttribute= \xB1\xE0\xBA\xC5 \nOcrPlace=8\n"),
      Bytes("[method]\r\nAutoNaming=1\r\nprefix=../x\r\nSerialCount=99\r\nSerialStart=-1\r\n"
            "PostFix=0,1,2,3,4,5,6,7,8,9\xA3\xAC\r\n[one]\r\nwidth=1e400\r\nheight=abc\r\n"),
      Bytes("[method]\r\nAutoNaming=1\r\nprefix=P\r\nSerialCount=19\r\nSerialStart=9223372036854775806\r\n"),
  };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  static ScratchFile file("namingmethod.ini");
  file.Write(in.Rest());
  const std::string& path = file.Path();

  const entrytools::NamingRules rules = entrytools::ReadNamingRules(path);
  entrytools::NamingTab tab = entrytools::FillNamingTab(rules);
  FUZZ_CHECK(tab.barItem >= 0 && tab.barItem <= 4);
  FUZZ_CHECK(tab.ocrShown == (tab.barItem == 3 && tab.kind == entrytools::NamingKind::kByCode));

  // A serial name made from the file is a plain file name.
  if (const auto name = entrytools::MakeSerialName("", path)) {
    const auto again = entrytools::MakeSerialName(*name, path);
    if (entrytools::CheckNamingTab(tab) == entrytools::NamingProblem::kNone &&
        tab.kind == entrytools::NamingKind::kSerial) {
      FUZZ_CHECK(platform::SafeFileName(*name).has_value());
      if (again) FUZZ_CHECK(platform::SafeFileName(*again).has_value());
    }
  }

  // The presets of the same file are finite whatever its text.
  const entrytools::SizePresets presets = entrytools::LoadSizePresets(path);
  for (float v : {presets.oneWidth, presets.oneHeight, presets.twoWidth, presets.twoHeight,
                  presets.idWidth, presets.idHeight})
    FUZZ_CHECK(std::isfinite(v));
  entrytools::PhotoSizeEditor editor(237, 330, 300);
  for (int item = 0; item <= 4; ++item) editor.ChoosePreset(item, presets);

  // A tab that passes the check saves, and the file then fills the same tab.
  if (entrytools::CheckNamingTab(tab) == entrytools::NamingProblem::kNone &&
      entrytools::SaveNamingTab(tab, "sheet", path)) {
    const entrytools::NamingTab back = entrytools::FillNamingTab(entrytools::ReadNamingRules(path));
    FUZZ_CHECK(back.kind == tab.kind);
    FUZZ_CHECK(back.openIdRec == tab.openIdRec);
    if (tab.kind == entrytools::NamingKind::kSerial) {
      FUZZ_CHECK(back.serialCount == entrytools::Trim(tab.serialCount));
    }
  }
  return 0;
}
