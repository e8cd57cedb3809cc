// photo_files.cpp - deletion, restore and rename of photos across the work folders.
#include "tools/photo_files.h"

#include <cctype>
#include <filesystem>
#include <fstream>

#include "imaging/file_enum.h"
#include "platform/paths.h"
#include "tools/entry_table.h"
#include "tools/naming_rules.h"

namespace entrytools {
namespace {

namespace fs = std::filesystem;

// Deletes, restores and renames photos, where one photo is a set of files with the same name in
// PicCut, SavePic and the other work folders. Deletion and restore of a named photo stop before
// touching a file when Safe rejects the name, and a rename checks the new name in the same way.
// Shared cut names, which start with "~", are an exception: deletion while browsing keeps their
// cut, and a rename changes only the finished photo. The entry database follows the files last, in
// DeleteAllData and CommitCorrection.
bool CopyOver(const std::string& from, const std::string& to) {
  std::error_code ec;
  if (!fs::is_regular_file(from, ec)) return false;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  return !ec;
}

bool Safe(const std::string& name) { return platform::SafeFileName(name).has_value(); }

std::string In(const std::string& folder, const char* sub, const std::string& name) {
  return platform::JoinPath(folder, std::string(sub) + "\\" + name);
}

// The name after a list entry's folder ("PicCut\a.jpg" -> "a.jpg").
std::string EntryName(const std::string& relative) {
  const size_t cut = relative.find_last_of("\\/");
  return cut == std::string::npos ? relative : relative.substr(cut + 1);
}

constexpr const char* kPhotoFolders[] = {"UnitPic", "PicCut", "SavePic", "SavePicBat", "IdCardPic",
                                         "OriginalPic"};

}  // namespace

// At least one character must stand between the "~" and the last underscore: "~a_1.jpg" is shared,
// "~_1.jpg" is not.
bool IsSharedCutName(const std::string& name) {
  if (name.empty() || name[0] != '~') return false;
  const size_t underscore = name.rfind('_');
  return underscore != std::string::npos && underscore >= 2;
}

// Drops the "~" and everything from the last underscore on, then puts back the last four
// characters as the extension: "~abc_12.jpg" gives "abc.jpg". Other names come back unchanged, and
// the length check keeps size() - 4 from wrapping around.
std::string CutPhotoName(const std::string& name) {
  if (!IsSharedCutName(name) || name.size() < 4) return name;
  const size_t underscore = name.rfind('_');
  return name.substr(1, underscore - 1) + name.substr(name.size() - 4);
}

// Only a missing or different extension gets ".jpg" added, and nothing is replaced: "a.png"
// becomes "a.png.jpg", while "a.JPG" keeps its capitals because the lower-case form serves the
// comparison only.
std::string NormaliseJpegName(const std::string& text) {
  std::string name = Trim(text);
  const size_t dot = name.rfind('.');
  std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  // The cast to unsigned char is needed because tolower is undefined for negative values, which
  // bytes of non-ASCII text can be.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (dot == std::string::npos || ext != "jpg") name += ".jpg";
  return name;
}

// Checks both names before any file is touched, copies the pair to DELPIC and then removes it.
// Both copies take the cut's name, so they can be matched there even when the finished photo was
// named differently.
void DeleteCurrentPhoto(const std::string& folder, const std::string& cutRelative,
                        const std::string& finishedRelative, bool browsing) {
  const std::string cutName = EntryName(cutRelative), finishedName = EntryName(finishedRelative);
  if (!Safe(cutName) || !Safe(finishedName)) return;
  platform::MakeDirectories(platform::JoinPath(folder, "DELPIC\\piccut"));
  platform::MakeDirectories(platform::JoinPath(folder, "DELPIC\\savepic"));
  const std::string cut = In(folder, "PicCut", cutName);
  const std::string finished = In(folder, "SavePic", finishedName);
  CopyOver(cut, platform::JoinPath(folder, "DELPIC\\piccut\\" + cutName));
  CopyOver(finished, platform::JoinPath(folder, "DELPIC\\savepic\\" + cutName));
  if (browsing) {
    // While browsing, a shared cut stays in PicCut and the copy in SavePicBat goes as well;
    // outside browsing the cut goes whatever its name, and SavePicBat is left alone.
    if (!IsSharedCutName(cutName)) platform::RemoveFile(cut);
    platform::RemoveFile(finished);
    platform::RemoveFile(In(folder, "SavePicBat", cutName));
  } else {
    platform::RemoveFile(cut);
    platform::RemoveFile(finished);
  }
}

// Empties the folders of their .jpg files but leaves the folders themselves and files of other
// types. The table is cleared only if the database file exists.
void DeleteAllData(const std::string& folder) {
  for (const char* sub : kPhotoFolders) {
    CFileEnum list;
    list.Search(platform::JoinPath(folder, sub) + "/*.jpg");
    for (const std::string& path : list.Names()) platform::RemoveFile(path);
  }
  const std::string database = platform::JoinPath(folder, kEntryDatabase);
  if (platform::FileExists(database)) ClearEntryTable(database);
}

void DeletePhotoFiles(const std::string& folder, const std::string& name) {
  if (!Safe(name)) return;
  for (const char* sub : {"SavePic", "PicCut", "SavePicBat"}) platform::RemoveFile(In(folder, sub, name));
}

// Reads the log twice: first for the first line that starts with the name and a tab, whose
// remainder is the sheet, then for the photos listed with that sheet. With the lines "a<tab>s.jpg"
// and "b<tab>s.jpg", asking for "a" gives sheet "s.jpg" and photos "a" and "b". No log, an empty
// name, no matching line or an empty sheet gives nullopt.
std::optional<CardLog> CardPhotos(const std::string& folder, const std::string& name) {
  std::ifstream log(platform::JoinPath(folder, "log.txt"), std::ios::binary);
  if (!log || name.empty()) return std::nullopt;
  // The log is opened in binary mode, so a CR LF line end can leave '\r' on the line, which would
  // otherwise become part of the sheet's name.
  auto stripped = [](std::string line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    return line;
  };
  CardLog card;
  std::string line;
  bool found = false;
  while (std::getline(log, line)) {
    line = stripped(line);
    if (line.compare(0, name.size() + 1, name + "\t") == 0) {
      card.sheet = line.substr(name.size() + 1);
      found = true;
      break;
    }
  }
  if (!found || card.sheet.empty()) return std::nullopt;
  // The first pass may have met the end of the file, so the stream flags are cleared before
  // reading starts again at the top.
  log.clear();
  log.seekg(0);
  while (std::getline(log, line)) {
    line = stripped(line);
    if (line.find("\t" + card.sheet) == std::string::npos) continue;
    const size_t lastTab = line.rfind('\t');
    card.photos.push_back(line.substr(0, lastTab));
  }
  return card;
}

// Copies first and removes the source only after that worked, so a failed copy leaves the sheet in
// SucceedProc. A false result can also mean that the copy exists but the source could not be
// removed.
bool MoveSheetBack(const std::string& batchFolder, const std::string& sheet) {
  if (batchFolder.empty() || !Safe(sheet)) return false;
  const std::string from = platform::JoinPath(batchFolder, "SucceedProc\\" + sheet);
  const std::string to = platform::JoinPath(batchFolder, sheet);
  if (!CopyOver(from, to)) return false;
  return platform::RemoveFile(from);
}

// The backup stays in SavePicBat, so a photo can be restored again later.
bool RestoreFromBackup(const std::string& folder, const std::string& name) {
  if (!Safe(name)) return false;
  const std::string backup = In(folder, "SavePicBat", name);
  if (!platform::FileExists(backup)) return false;
  return CopyOver(backup, In(folder, "SavePic", name));
}

std::string RenameResultText(RenameResult result) {
  switch (result) {
    case RenameResult::kEmptyName: return "文件名不能为空";
    case RenameResult::kBadName: return "文件名含有不允许的字符";
    case RenameResult::kExists: return "该文件已经存在";
    case RenameResult::kWriteFailed: return "像片无法保存";
    case RenameResult::kTableNotUpdated: return "像片已改名, 但数据库中的命名号未能更新";
    case RenameResult::kSaved: break;
  }
  return {};
}

// Checks the name, writes the new photo, then moves the other files and the table entry over to
// it. newName is set once the write has succeeded, so it is also valid with kTableNotUpdated, when
// the files already carry the new name.
RenameResult CommitCorrection(const std::string& folder, const std::string& oldName,
                              const std::string& typed,
                              const std::function<bool(const std::string&)>& write,
                              std::string& newName) {
  if (Trim(typed).empty()) return RenameResult::kEmptyName;
  const std::string name = NormaliseJpegName(typed);
  if (!Safe(name)) return RenameResult::kBadName;
  const bool renamed = name != oldName;
  // An unchanged name skips this check, since its own file would count as a clash. The check comes
  // before the write, which could otherwise replace another photo.
  if (renamed) {
    for (const char* sub : {"SavePic", "PicCut", "UnitPic", "OriginalPic", "IdCardPic"})
      if (platform::FileExists(In(folder, sub, name))) return RenameResult::kExists;
  }
  platform::MakeDirectories(platform::JoinPath(folder, "SavePic"));
  // The old photo is removed only after this write, so a failure leaves the old files and the
  // table as they were.
  if (!write(In(folder, "SavePic", name))) return RenameResult::kWriteFailed;
  newName = name;
  if (!renamed) return RenameResult::kSaved;
  platform::RemoveFile(In(folder, "SavePic", oldName));
  // For a shared cut name the rename ends here; the cut, the files beside it and the table keep
  // the old name.
  if (IsSharedCutName(oldName)) return RenameResult::kSaved;
  for (const char* sub : {"PicCut", "UnitPic", "OriginalPic", "IdCardPic"}) {
    const std::string from = In(folder, sub, oldName);
    if (platform::FileExists(from)) platform::RenameFile(from, In(folder, sub, name));
  }
  const std::string database = platform::JoinPath(folder, kEntryDatabase);
  if (platform::FileExists(database)) {
    auto stem = [](const std::string& n) {
      const size_t dot = n.rfind('.');
      return dot == std::string::npos ? n : n.substr(0, dot);
    };
    // The table is addressed by names without extension, so "a.jpg" is passed as "a".
    if (!RenameEntryPhoto(database, stem(oldName), stem(name))) return RenameResult::kTableNotUpdated;
  }
  return RenameResult::kSaved;
}

}  // namespace entrytools
