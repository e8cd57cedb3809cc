// photoentry's settings record, setting.dat (428 raw bytes): every byte survives a read and a
// write, and the export folder text never runs past its field.
#include <cstring>

#include "FuzzSupport.h"
#include "records/SettingRecord.h"

std::vector<FuzzBytes> SuiteFuzzSeeds() {
  using namespace records;
  const auto settings = SettingRecord::Defaults().ToBytes();
  return {
      FuzzBytes(settings.begin(), settings.end()),
      FuzzBytes(settings.begin(), settings.begin() + 100),
      FuzzBytes(500, 0xFF),
  };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace records;
  std::array<uint8_t, kSettingRecordSize> raw{};
  std::memcpy(raw.data(), data, std::min(size, raw.size()));

  // The record's bytes, field by field, and back.
  const SettingRecord fromBytes = SettingRecord::FromBytes(raw);
  FUZZ_CHECK(fromBytes.ToBytes() == raw);
  FUZZ_CHECK(fromBytes.ExportFolderText().size() <= SettingRecord::kExportFolderSize);

  // setting.dat of a program folder: the first 428 bytes (zeros after a short file), turned to
  // "no rotation".
  static ScratchFile settingFile(kSettingFile);
  settingFile.Write(data, size);
  const SettingRecord loaded = LoadSettings(ScratchFile::Folder());
  std::array<uint8_t, kSettingRecordSize> expected = raw;
  expected[offsetof(SettingRecord, rotation)] = SettingRecord::kRotationNone;
  FUZZ_CHECK(loaded.ToBytes() == expected);
  // The check of the loaded values names one field in a short message, or nothing.
  FUZZ_CHECK(SettingsProblem(loaded).size() < 160);

  return 0;
}
