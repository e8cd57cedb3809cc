// SettingRecord.h - photoentry's settings record, kept raw in setting.dat of the program folder.
//
//   SettingRecord        the 428-byte record (little-endian, no header, no version)
//   SettingRecord::Defaults / FromBytes / ToBytes
//   LoadSettings         the record as the main window reads it at start
//   SettingsProblem      a field out of its range (a file that is no record, a damaged ratio)
//   SaveSettings         the whole record written to setting.dat
//
// Notes
//  1. The struct's layout is the file's layout (checked below); the bytes are still read and
//     written field by field, so nothing depends on the compiler's padding.
//  2. LoadSettings: when setting.dat exists its first 428 bytes are taken (a shorter file leaves
//     the rest zero, not the defaults) and the rotation is then set to kRotationNone; when it is
//     missing every field has its default. The file is not created by reading.
//  3. SaveSettings writes exactly 428 bytes through a temporary file that replaces setting.dat,
//     so a failed write never leaves half a record behind.
//  4. The reserved bytes (109-111, 420-427) are kept as found.
//  5. Texts (exportFolder) are GBK bytes, NUL-terminated within their field; ExportFolderText
//     never reads past the field.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace records {

inline constexpr size_t kSettingRecordSize = 428;
inline constexpr char kSettingFile[] = "setting.dat";

struct SettingRecord {
  // SettingRecord::rotation: the turn applied to every opened picture.
  static constexpr uint8_t kRotateLeft90 = 0;
  static constexpr uint8_t kRotateHalf = 1;
  static constexpr uint8_t kRotateRight90 = 2;
  static constexpr uint8_t kRotationNone = 3;
  // SettingRecord::headMode.
  static constexpr int32_t kHeadByEyes = 0;
  static constexpr int32_t kHeadByBoxRatio = 2;
  // SettingRecord::exportFormat: kExportOtherFormat, or JPEG quality * 16 + 3.
  static constexpr int32_t kExportOtherFormat = 1;
  static constexpr size_t kExportFolderSize = 260;

  float eyeRatio[3];
  float boxWidthRatio;
  float boxHeightRatio;
  float boxTopRatio;
  int32_t digitalMode;
  int32_t headMode;
  int32_t clearAfterExport;
  int32_t renumberOnExport;
  int32_t autoDeleteBlank;
  int32_t batch;
  int32_t multiPhoto;
  int32_t bgReplace;
  int32_t bgGradient;
  int32_t shadeSteps;
  int32_t similarity;
  int32_t blurEdge;
  int32_t blurWidth;
  int32_t bgColour;  // red in the low byte, then green, then blue
  int32_t contrastAdjust;
  int32_t autoContrast;
  int32_t lightness;
  int32_t brightness;
  int32_t photoWidth;
  int32_t photoHeight;
  int32_t dpi;
  uint8_t rotation;
  uint8_t reserved109[3];
  int32_t sizePreset;
  int32_t exportFormat;
  int32_t customTable;
  int32_t autoLocateMarks;
  char exportFolder[kExportFolderSize];
  int32_t exportData;
  int32_t rejectNonFace;
  int32_t rejectSmall;
  int32_t rejectBlackWhite;
  int32_t rejectNonWhiteBg;
  int32_t noRecutSameSize;
  int32_t whiteNoOptimize;
  int32_t greyTolerance;
  uint8_t reserved420[8];

  // Every field zero.
  static SettingRecord Zeroed();
  // The settings of a program folder without setting.dat.
  static SettingRecord Defaults();

  static SettingRecord FromBytes(std::span<const uint8_t, kSettingRecordSize> bytes);
  std::array<uint8_t, kSettingRecordSize> ToBytes() const;

  std::string ExportFolderText() const;
  // Zero-fills the field and puts in at most 259 bytes of text, never half a GBK character.
  void SetExportFolder(std::string_view gbk);
};

static_assert(sizeof(SettingRecord) == kSettingRecordSize);
static_assert(offsetof(SettingRecord, eyeRatio) == 0);
static_assert(offsetof(SettingRecord, boxWidthRatio) == 12);
static_assert(offsetof(SettingRecord, boxHeightRatio) == 16);
static_assert(offsetof(SettingRecord, boxTopRatio) == 20);
static_assert(offsetof(SettingRecord, digitalMode) == 24);
static_assert(offsetof(SettingRecord, headMode) == 28);
static_assert(offsetof(SettingRecord, clearAfterExport) == 32);
static_assert(offsetof(SettingRecord, renumberOnExport) == 36);
static_assert(offsetof(SettingRecord, autoDeleteBlank) == 40);
static_assert(offsetof(SettingRecord, batch) == 44);
static_assert(offsetof(SettingRecord, multiPhoto) == 48);
static_assert(offsetof(SettingRecord, bgReplace) == 52);
static_assert(offsetof(SettingRecord, bgGradient) == 56);
static_assert(offsetof(SettingRecord, shadeSteps) == 60);
static_assert(offsetof(SettingRecord, similarity) == 64);
static_assert(offsetof(SettingRecord, blurEdge) == 68);
static_assert(offsetof(SettingRecord, blurWidth) == 72);
static_assert(offsetof(SettingRecord, bgColour) == 76);
static_assert(offsetof(SettingRecord, contrastAdjust) == 80);
static_assert(offsetof(SettingRecord, autoContrast) == 84);
static_assert(offsetof(SettingRecord, lightness) == 88);
static_assert(offsetof(SettingRecord, brightness) == 92);
static_assert(offsetof(SettingRecord, photoWidth) == 96);
static_assert(offsetof(SettingRecord, photoHeight) == 100);
static_assert(offsetof(SettingRecord, dpi) == 104);
static_assert(offsetof(SettingRecord, rotation) == 108);
static_assert(offsetof(SettingRecord, reserved109) == 109);
static_assert(offsetof(SettingRecord, sizePreset) == 112);
static_assert(offsetof(SettingRecord, exportFormat) == 116);
static_assert(offsetof(SettingRecord, customTable) == 120);
static_assert(offsetof(SettingRecord, autoLocateMarks) == 124);
static_assert(offsetof(SettingRecord, exportFolder) == 128);
static_assert(offsetof(SettingRecord, exportData) == 388);
static_assert(offsetof(SettingRecord, rejectNonFace) == 392);
static_assert(offsetof(SettingRecord, rejectSmall) == 396);
static_assert(offsetof(SettingRecord, rejectBlackWhite) == 400);
static_assert(offsetof(SettingRecord, rejectNonWhiteBg) == 404);
static_assert(offsetof(SettingRecord, noRecutSameSize) == 408);
static_assert(offsetof(SettingRecord, whiteNoOptimize) == 412);
static_assert(offsetof(SettingRecord, greyTolerance) == 416);
static_assert(offsetof(SettingRecord, reserved420) == 420);

// The settings of programFolder (note 2).
SettingRecord LoadSettings(const std::string& programFolder);
// The first field of record that no dialog writes and no road can use, as "name = value
// (allowed ...)": a check box other than 0 or 1 (a file that is no settings record), a head ratio
// that is not a positive number up to 100, an offset beyond +-100, a photo size or resolution
// outside 1 to 10000. Empty when every field can be used.
std::string SettingsProblem(const SettingRecord& record);
// Writes record to programFolder's setting.dat (note 3); false when it could not be written.
bool SaveSettings(const std::string& programFolder, const SettingRecord& record);

}  // namespace records
