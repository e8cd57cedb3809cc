// result_export.cpp - photo export and full export with their clearing.
#include "tools/result_export.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>

#include "imaging/file_enum.h"
#include "picturefiles/picture.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "tools/entry_table.h"
#include "tools/naming_rules.h"

namespace entrytools {
namespace {

namespace fs = std::filesystem;

// Exports photos to a target folder and, if asked, clears them from the work folders.
// RunResultExport takes one of two routes: the photo export writes the pictures of SavePic and
// tunes their JPEG size, while the full export follows the names in UnitPic, gathers the matching
// files of the other folders and copies the originals and the database. Both get their names from
// ExportNames and write pictures through ExportPicture. A failed photo is counted and the loop
// goes on; report.error is set only when the run stops before the first photo.
constexpr const char* kWorkFolders[] = {"UnitPic", "PicCut", "SavePic", "SavePicBat", "IdCardPic",
                                        "OriginalPic"};
// This is 1/1024, which a float holds exactly.
constexpr float kKilobyte = 0.0009765625f;

// The list is sorted because ExportNames numbers the photos in this order. Directories that happen
// to end in .jpg are left out.
std::vector<std::string> JpegNames(const std::string& folder) {
  CFileEnum list;
  list.Search(folder + "/*.jpg");
  list.Sort();
  std::vector<std::string> names;
  for (const std::string& path : list.Names()) {
    if (platform::IsRegularFile(path)) names.push_back(platform::FileNameOf(path));
  }
  return names;
}

bool CopyOver(const std::string& from, const std::string& to) {
  std::error_code ec;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  return !ec;
}

// 12288 bytes give 12.0; a size that cannot be read gives 0.
float SizeKb(const std::string& path) {
  std::error_code ec;
  const auto bytes = fs::file_size(path, ec);
  return ec ? 0.0f : static_cast<float>(bytes) * kKilobyte;
}

// The jpeg flag goes before the format code, which is not looked at when the flag is set. A code
// without a case here returns false, so the photo counts as failed.
bool WriteAs(const std::string& target, const picturefiles::Picture& picture, const ExportChoice& c,
             int quality) {
  if (c.jpeg) return picturefiles::SaveJpeg(target, picture, std::clamp(quality, 1, 100));
  switch (c.format) {
    case kFormatPng:
      return picturefiles::SavePng(target, picture, c.transparent);
    case kFormatBmp:
      return picturefiles::SaveBmp24(target, picture);
    case kFormatTiff:
      return picturefiles::SaveTiff(target, picture, c.tiffOption);
    case kFormatTga:
      return picturefiles::SaveByMagick(target, picture, "TGA");
    default:
      return false;
  }
}

// The target name of a photo's export name: JPEG as it is, another format with its extension in
// place of the name's last four characters.
std::string TargetName(const std::string& name, const ExportChoice& c) {
  if (c.jpeg) return name;
  // Names shorter than four characters stay whole, because size() - 4 would wrap around.
  const std::string stem = name.size() >= 4 ? name.substr(0, name.size() - 4) : name;
  return stem + ExportFormatExtension(c.format);
}

// Loads the picture once and encodes each attempt from memory, so repeated JPEG writes do not add
// up their losses. Each attempt overwrites the target, and the last one written is the result.
bool ExportPicture(const std::string& source, const std::string& target, const ExportChoice& c,
                   bool tune) {
  picturefiles::Picture picture;
  if (!picturefiles::LoadPicture(source, picture)) return false;
  int q = std::clamp(c.quality, 1, 100);
  if (!WriteAs(target, picture, c, q)) return false;
  if (!c.jpeg || !tune) return true;
  float size = SizeKb(target);
  // Tuning aims at 13 to 24 KB. Here quality falls by 10 at a time, five times at the most:
  // starting at 90 it can reach 40, and it never goes below 1.
  for (int round = 0; round < 5 && size > 24.0f && q > 1; ++round) {
    q = std::max(1, q - 10);
    if (!WriteAs(target, picture, c, q)) return false;
    size = SizeKb(target);
  }
  // This loop serves pictures that were small from the start and those the first loop took below
  // 13 KB. It ends after five steps or at quality 100.
  for (int round = 0; round < 5 && size < 13.0f && q < 100; ++round) {
    q = std::min(100, q + 10);
    if (!WriteAs(target, picture, c, q)) return false;
    size = SizeKb(target);
  }
  return true;
}

void RemoveInWorkFolders(const std::string& folder, const std::string& name) {
  for (const char* sub : kWorkFolders) platform::RemoveFile(platform::JoinPath(folder, sub) + "/" + name);
}

// Text starting with "/" is taken as a full path, other text as a folder below the program folder,
// and empty text as "FinPic" there.
std::string ExportFolder(const std::string& programFolder, const std::string& typedGbk) {
  const std::string trimmed = Trim(typedGbk);
  if (!trimmed.empty() && trimmed[0] == '/') return platform::ResolveCase(platform::GbkPathToUtf8(trimmed));
  return platform::JoinPath(programFolder, trimmed.empty() ? "FinPic" : trimmed);
}

// The export names of a list of photos.
std::vector<std::string> ExportNames(const std::vector<std::string>& names, bool renumber,
                                     const std::string& namingIni) {
  std::vector<std::string> out;
  for (size_t i = 0; i < names.size(); ++i) {
    // The first photo keeps its name and starts the series; each later name is made from the one
    // before it in the output, not from the photo's own name.
    if (!renumber || i == 0) {
      out.push_back(names[i]);
      continue;
    }
    const auto next = MakeSerialName(platform::Utf8PathToGbk(out.back()), namingIni);
    // If no next name can be made, the photo keeps its own, and the numbering goes on from that
    // one.
    out.push_back(next ? platform::GbkPathToUtf8(*next) : names[i]);
  }
  return out;
}

}  // namespace

// Knows more codes than WriteAs can write, so an extension here does not mean that the format can
// be exported. Unlisted codes give ".bmp".
std::string ExportFormatExtension(int code) {
  switch (code) {
    case 2: return ".gif";
    case 3: return ".jpg";
    case 4: return ".png";
    case 5: return ".ico";
    case 6: return ".tif";
    case 7: return ".tga";
    case 8: return ".pcx";
    case 9: return ".wbmp";
    case 10: return ".wmf";
    case 11: return ".jp2";
    case 12: return ".jpc";
    case 13: return ".pgx";
    case 14: return ".pnm";
    case 15: return ".ras";
    default: return ".bmp";
  }
}

ExportReport RunResultExport(const std::string& programFolder, const ExportChoice& c,
                             const std::function<void(int, int)>& progress) {
  ExportReport report;
  const std::string target = ExportFolder(programFolder, c.targetGbk);
  const std::string namingIni = platform::JoinPath(programFolder, kNamingFile);
  auto work = [&](const char* sub) { return platform::JoinPath(programFolder, sub); };
  if (!platform::MakeDirectories(target) || !platform::DirectoryExists(target)) {
    report.error = "无法创建导出目录: " + target;
    return report;
  }

  if (!c.full) {
    const std::vector<std::string> names = JpegNames(work("SavePic"));
    const std::vector<std::string> exportNames = ExportNames(names, c.renumber, namingIni);
    report.photos = static_cast<int>(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
      const std::string out = target + "/" + TargetName(exportNames[i], c);
      const bool ok = ExportPicture(work("SavePic") + "/" + names[i], out, c, true);
      // The name is reported in GBK, and before the result is looked at, so failed photos are in
      // the list too.
      report.names.push_back(platform::Utf8PathToGbk(platform::FileNameOf(out)));
      if (ok) {
        ++report.written;
        if (c.clearAfter) {
          // Clearing removes this name from all the work folders, not only from SavePic, so the
          // cut, the original and the backup of the same name go as well.
          RemoveInWorkFolders(programFolder, names[i]);
          report.cleared = true;
        }
      } else {
        ++report.failed;
      }
      if (progress) progress(static_cast<int>(i) + 1, report.photos);
    }
    platform::RemoveFile(platform::JoinPath(programFolder, "temp1.bmp"));
    return report;
  }

  // Full export.
  const std::string database = platform::JoinPath(programFolder, kEntryDatabase);
  const auto rows = EntryTableRows(database);
  // Without a readable database the full export stops here, before any file has been copied or
  // cleared.
  if (!rows) {
    report.error = "无法打开数据库: " + database;
    return report;
  }
  for (const char* sub : {"UnitPic", "PicCut", "SavePic", "IdCardPic"})
    if (!JpegNames(work(sub)).empty()) platform::MakeDirectories(target + "/" + sub);
  bool originalsCopied = true;
  std::vector<std::string> originals;
  {
    std::error_code ec;
    if (platform::DirectoryExists(work("OriginalPic"))) {
      // The originals are listed without regard to their extension, unlike the lists from
      // JpegNames.
      for (const auto& entry : fs::directory_iterator(work("OriginalPic"), ec))
        if (entry.is_regular_file()) originals.push_back(entry.path().filename().string());
    }
    if (!originals.empty()) platform::MakeDirectories(target + "/OriginalPic");
    // The &= operator still runs each copy after an earlier one has failed, which && would skip,
    // and remembers the failure for the clearing at the end.
    for (const std::string& n : originals)
      originalsCopied &= CopyOver(work("OriginalPic") + "/" + n, target + "/OriginalPic/" + n);
  }
  if (*rows > 0) {
    platform::MakeDirectories(target + "/SaveData");
    report.databaseCopied = CopyOver(database, target + "/SaveData/qmtt.mdb");
    // The table is emptied only once its copy exists. This happens before the photos are exported,
    // so it does not depend on their results.
    if (report.databaseCopied && c.clearAfter) ClearEntryTable(database);
  }

  // These names drive the loop below, so a photo that has files in other folders but none in
  // UnitPic is not visited.
  const std::vector<std::string> units = JpegNames(work("UnitPic"));
  const std::vector<std::string> exportNames = ExportNames(units, c.renumber, namingIni);
  report.photos = static_cast<int>(units.size());
  for (size_t i = 0; i < units.size(); ++i) {
    const std::string& n = units[i];
    const std::string& m = exportNames[i];
    bool ok = true;
    for (const char* sub : {"PicCut", "IdCardPic"}) {
      const std::string from = work(sub) + "/" + n;
      // A photo without a cut or an ID card picture is not a failure; only a copy that was tried
      // and did not work is. These files are copied unchanged under the export name m.
      if (platform::FileExists(from)) ok &= CopyOver(from, target + "/" + sub + "/" + m);
    }
    const std::string finished = work("SavePic") + "/" + n;
    if (c.jpeg) {
      platform::MakeDirectories(target + "/UnitPic");
      // The last argument turns size tuning off, so the full export keeps the chosen quality.
      ok &= ExportPicture(work("UnitPic") + "/" + n, target + "/UnitPic/" + m, c, false);
    }
    if (platform::FileExists(finished)) {
      platform::MakeDirectories(target + "/SavePic");
      ok &= ExportPicture(finished, target + "/SavePic/" + TargetName(m, c), c, false);
    }
    report.names.push_back(platform::Utf8PathToGbk(m));
    if (ok) {
      ++report.written;
      // One failed step keeps the photo's files in the work folders, so it can be exported again.
      if (c.clearAfter) {
        RemoveInWorkFolders(programFolder, n);
        report.cleared = true;
      }
    } else {
      ++report.failed;
    }
    if (progress) progress(static_cast<int>(i) + 1, report.photos);
  }
  // Removes the originals still there after the clearing by photo, and only if every one of them
  // was copied. Originals of other types than .jpg stay.
  if (c.clearAfter && originalsCopied) {
    for (const std::string& n : originals) {
      std::string ext = platform::ExtensionOf(n);
      // Lower case is needed for the comparison, so that ".JPG" files are removed too.
      std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char ch) { return std::tolower(ch); });
      if (ext == ".jpg") {
        platform::RemoveFile(work("OriginalPic") + "/" + n);
        report.cleared = true;
      }
    }
  }
  platform::RemoveFile(platform::JoinPath(programFolder, "temp1.bmp"));
  return report;
}

}  // namespace entrytools
