// SettingRecord.cpp - defaults, field-by-field serialisation and setting.dat.
//
//   SettingRecord::Zeroed / Defaults / FromBytes / ToBytes / ExportFolderText / SetExportFolder
//   LoadSettings / SettingsProblem / SaveSettings
#include "records/SettingRecord.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/paths.h"
#include "platform/records.h"

namespace records {
namespace {

using platform::GetLE;
using platform::PutLE;

// Visits every field with its offset, so that reading and writing cannot drift apart.
template <class Record, class Visitor>
void VisitFields(Record& r, Visitor&& v) {
  // Array elements are visited one at a time, because the visitor handles single values: the three
  // ratios sit at offsets 0, 4 and 8. A field missing from this list would load as zero and be
  // saved as zero.
  for (size_t i = 0; i < 3; ++i) v(offsetof(SettingRecord, eyeRatio) + 4 * i, r.eyeRatio[i]);
  v(offsetof(SettingRecord, boxWidthRatio), r.boxWidthRatio);
  v(offsetof(SettingRecord, boxHeightRatio), r.boxHeightRatio);
  v(offsetof(SettingRecord, boxTopRatio), r.boxTopRatio);
  v(offsetof(SettingRecord, digitalMode), r.digitalMode);
  v(offsetof(SettingRecord, headMode), r.headMode);
  v(offsetof(SettingRecord, clearAfterExport), r.clearAfterExport);
  v(offsetof(SettingRecord, renumberOnExport), r.renumberOnExport);
  v(offsetof(SettingRecord, autoDeleteBlank), r.autoDeleteBlank);
  v(offsetof(SettingRecord, batch), r.batch);
  v(offsetof(SettingRecord, multiPhoto), r.multiPhoto);
  v(offsetof(SettingRecord, bgReplace), r.bgReplace);
  v(offsetof(SettingRecord, bgGradient), r.bgGradient);
  v(offsetof(SettingRecord, shadeSteps), r.shadeSteps);
  v(offsetof(SettingRecord, similarity), r.similarity);
  v(offsetof(SettingRecord, blurEdge), r.blurEdge);
  v(offsetof(SettingRecord, blurWidth), r.blurWidth);
  v(offsetof(SettingRecord, bgColour), r.bgColour);
  v(offsetof(SettingRecord, contrastAdjust), r.contrastAdjust);
  v(offsetof(SettingRecord, autoContrast), r.autoContrast);
  v(offsetof(SettingRecord, lightness), r.lightness);
  v(offsetof(SettingRecord, brightness), r.brightness);
  v(offsetof(SettingRecord, photoWidth), r.photoWidth);
  v(offsetof(SettingRecord, photoHeight), r.photoHeight);
  v(offsetof(SettingRecord, dpi), r.dpi);
  // A single byte at offset 108. The three reserved bytes after it are visited as well, which
  // brings the next 32-bit field to offset 112.
  v(offsetof(SettingRecord, rotation), r.rotation);
  for (size_t i = 0; i < 3; ++i) v(offsetof(SettingRecord, reserved109) + i, r.reserved109[i]);
  v(offsetof(SettingRecord, sizePreset), r.sizePreset);
  v(offsetof(SettingRecord, exportFormat), r.exportFormat);
  v(offsetof(SettingRecord, customTable), r.customTable);
  v(offsetof(SettingRecord, autoLocateMarks), r.autoLocateMarks);
  // Copies all 260 bytes, offsets 128 to 387, including any that follow the NUL, so the field
  // survives a load and save unchanged.
  for (size_t i = 0; i < SettingRecord::kExportFolderSize; ++i)
    v(offsetof(SettingRecord, exportFolder) + i, r.exportFolder[i]);
  v(offsetof(SettingRecord, exportData), r.exportData);
  v(offsetof(SettingRecord, rejectNonFace), r.rejectNonFace);
  v(offsetof(SettingRecord, rejectSmall), r.rejectSmall);
  v(offsetof(SettingRecord, rejectBlackWhite), r.rejectBlackWhite);
  v(offsetof(SettingRecord, rejectNonWhiteBg), r.rejectNonWhiteBg);
  v(offsetof(SettingRecord, noRecutSameSize), r.noRecutSameSize);
  v(offsetof(SettingRecord, whiteNoOptimize), r.whiteNoOptimize);
  v(offsetof(SettingRecord, greyTolerance), r.greyTolerance);
  // Offsets 420 to 427 complete the 428 bytes. With them the visits leave no gap, so each byte of
  // the output comes from a field.
  for (size_t i = 0; i < 8; ++i) v(offsetof(SettingRecord, reserved420) + i, r.reserved420[i]);
}

}  // namespace

SettingRecord SettingRecord::Zeroed() {
  SettingRecord r;
  // Clears the reserved bytes too; they are written to the file, so they must not hold leftovers
  // from the stack.
  std::memset(&r, 0, sizeof r);
  return r;
}

SettingRecord SettingRecord::Defaults() {
  // Whatever is not set below stays zero, among it batch, multiPhoto, bgReplace, the reject
  // switches and greyTolerance.
  SettingRecord r = Zeroed();
  r.eyeRatio[0] = 3.66f;
  r.eyeRatio[1] = 2.30f;
  r.eyeRatio[2] = 2.80f;
  r.boxWidthRatio = 1.36f;
  r.boxHeightRatio = 1.90f;
  r.boxTopRatio = 0.0f;
  r.digitalMode = 0;
  r.headMode = kHeadByEyes;
  r.clearAfterExport = 1;
  r.shadeSteps = 8;
  r.similarity = 50;
  r.blurEdge = 1;
  r.blurWidth = 4;
  r.bgColour = 0xFF8080;  // red 128, green 128, blue 255
  r.contrastAdjust = 1;
  r.autoContrast = 1;
  r.lightness = -10;
  r.brightness = 20;
  r.photoWidth = 237;
  r.photoHeight = 330;
  r.dpi = 300;
  r.rotation = kRotationNone;
  r.sizePreset = 0;
  // The value is 1283: dividing by 16 gives back 80, and the remainder is 3.
  r.exportFormat = 80 * 16 + 3;  // JPEG, quality 80
  r.SetExportFolder("FinPic");
  return r;
}

SettingRecord SettingRecord::FromBytes(std::span<const uint8_t, kSettingRecordSize> bytes) {
  SettingRecord r = Zeroed();
  VisitFields(r, [&](size_t offset, auto& field) {
    // The field's own type picks the width: four bytes for int32_t and float, one for uint8_t and
    // char. decltype yields a reference here, which has to be stripped before it can name the type
    // to read.
    field = GetLE<std::remove_reference_t<decltype(field)>>(bytes.data() + offset);
  });
  return r;
}

std::array<uint8_t, kSettingRecordSize> SettingRecord::ToBytes() const {
  std::array<uint8_t, kSettingRecordSize> bytes{};
  // Inside this const method the template deduces a const record, so the same field list that
  // fills a record also serves to read one.
  VisitFields(*this, [&](size_t offset, const auto& field) { PutLE(bytes.data() + offset, field); });
  return bytes;
}

std::string SettingRecord::ExportFolderText() const {
  return platform::GetText(reinterpret_cast<const uint8_t*>(exportFolder), kExportFolderSize);
}

// Gives no sign when the text was cut to fit; a caller that needs to know can compare it with
// ExportFolderText.
void SettingRecord::SetExportFolder(std::string_view gbk) {
  platform::PutText(reinterpret_cast<uint8_t*>(exportFolder), kExportFolderSize, gbk);
}

SettingRecord LoadSettings(const std::string& programFolder) {
  const auto bytes =
      platform::ReadBlock(platform::JoinPath(programFolder, kSettingFile), kSettingRecordSize);
  // Defaults apply only as a whole record; they are not mixed with fields that were read.
  if (!bytes) return SettingRecord::Defaults();
  SettingRecord r =
      SettingRecord::FromBytes(std::span<const uint8_t, kSettingRecordSize>(bytes->data(),
                                                                           kSettingRecordSize));
  // Has to follow FromBytes, which would overwrite it. The stored turn is dropped in memory only,
  // but a later SaveSettings of this record writes kRotationNone to the file. Defaults sets the
  // same value, so both ways out of this function agree.
  r.rotation = SettingRecord::kRotationNone;
  return r;
}

// Checks run in a fixed order and stop at the first failure: switches, head mode, ratios, then
// photo size and resolution. With several bad fields only the earliest in that order is reported.
std::string SettingsProblem(const SettingRecord& r) {
  // Shared by both helpers. It holds a message only after one of them has returned false, so it is
  // read just then.
  char text[160];
  // lowOpen tells whether the lower limit itself is refused. A boxWidthRatio of 0 fails and gives
  // "boxWidthRatio = 0 (allowed above 0 to 100)". NaN and infinity fail as well.
  auto ratio = [&](const char* name, float v, float low, bool lowOpen) {
    const bool inside = std::isfinite(v) && (lowOpen ? v > low : v >= low) && v <= 100.0f;
    if (!inside)
      std::snprintf(text, sizeof text, "%s = %g (allowed %s%g to 100)", name, double(v),
                    lowOpen ? "above " : "", double(low));
    return inside;
  };
  // Both limits are allowed values. A headMode of 3 gives "headMode = 3 (allowed 0 to 2)".
  auto range = [&](const char* name, int32_t v, int32_t low, int32_t high) {
    const bool inside = v >= low && v <= high;
    if (!inside)
      std::snprintf(text, sizeof text, "%s = %d (allowed %d to %d)", name, int(v), int(low),
                    int(high));
    return inside;
  };
  // The fields that must be exactly 0 or 1. A new switch is checked only once it is listed here,
  // and its place decides which problem is named first.
  const std::pair<const char*, int32_t> checks[] = {
      {"digitalMode", r.digitalMode},         {"clearAfterExport", r.clearAfterExport},
      {"renumberOnExport", r.renumberOnExport}, {"autoDeleteBlank", r.autoDeleteBlank},
      {"batch", r.batch},                     {"multiPhoto", r.multiPhoto},
      {"bgReplace", r.bgReplace},             {"bgGradient", r.bgGradient},
      {"blurEdge", r.blurEdge},               {"contrastAdjust", r.contrastAdjust},
      {"autoContrast", r.autoContrast},       {"customTable", r.customTable},
      {"autoLocateMarks", r.autoLocateMarks}, {"exportData", r.exportData},
      {"rejectNonFace", r.rejectNonFace},     {"rejectSmall", r.rejectSmall},
      {"rejectBlackWhite", r.rejectBlackWhite}, {"rejectNonWhiteBg", r.rejectNonWhiteBg},
      {"noRecutSameSize", r.noRecutSameSize}, {"whiteNoOptimize", r.whiteNoOptimize},
  };
  // Returning text builds a std::string from it, so the message outlives the local buffer.
  for (const auto& [name, value] : checks)
    if (!range(name, value, 0, 1)) return text;
  // Accepts 1 as well, although the header names only 0 and 2.
  if (!range("headMode", r.headMode, 0, 2)) return text;
  const char* eyeNames[3] = {"eyeRatio[0]", "eyeRatio[1]", "eyeRatio[2]"};
  for (int i = 0; i < 3; ++i)
    if (!ratio(eyeNames[i], r.eyeRatio[i], 0.0f, true)) return text;
  if (!ratio("boxWidthRatio", r.boxWidthRatio, 0.0f, true)) return text;
  if (!ratio("boxHeightRatio", r.boxHeightRatio, 0.0f, true)) return text;
  // Unlike the other ratios this one may be zero or negative: the default is 0, and -100 itself
  // still passes.
  if (!ratio("boxTopRatio", r.boxTopRatio, -100.0f, false)) return text;
  // The lower limit of 1 keeps out zero and negative sizes; the default of 237 by 330 at 300 dpi
  // lies well inside.
  if (!range("photoWidth", r.photoWidth, 1, 10000)) return text;
  if (!range("photoHeight", r.photoHeight, 1, 10000)) return text;
  if (!range("dpi", r.dpi, 1, 10000)) return text;
  return std::string();
}

// Writes the record as given and does not run SettingsProblem, so a caller that wants the ranges
// checked does that first. The rotation is stored too, though LoadSettings will not use it.
bool SaveSettings(const std::string& programFolder, const SettingRecord& record) {
  const auto bytes = record.ToBytes();
  return platform::WriteFileAtomic(platform::JoinPath(programFolder, kSettingFile), bytes.data(),
                                   bytes.size());
}

}  // namespace records
