// photo_files.h - the files of one photo across the work folders of the program folder: the cut
// photo a finished photo comes from, its deletion (with copies in DELPIC), the deletion of all
// result data, the photos of one paste card found through the batch log, the restore from before
// a batch optimisation, the save-as name rule and the rename of a corrected photo.
//
// Index
//   IsSharedCutName / CutPhotoName   "~<cut>_<n>.jpg" names a head taken from the cut photo <cut>.jpg
//   NormaliseJpegName                trimmed, ".jpg" appended unless the extension is jpg
//   DeleteCurrentPhoto               当前像片: copies to DELPIC\piccut and DELPIC\savepic, then deletes
//   DeleteAllData                    所有数据: every "*.jpg" of the six work folders, the table emptied
//   DeletePhotoFiles                 SavePic, PicCut and SavePicBat files of one name
//   CardPhotos / MoveSheetBack       the photos of one paste card by the batch log; its sheet back
//   RestoreFromBackup                SavePicBat\name over SavePic\name
//   RenameResult, CommitCorrection   存盘 of the correction dialog
//
// Notes
//  1. Names are GBK file names without folders (as the thumbnails show them); a name that
//     platform::SafeFileName refuses names no file and makes every call here do nothing.
//  2. Folder names resolve case-insensitively (platform/paths): "DELPIC\piccut" and
//     "delpic\piccut" are one folder.
//  3. CommitCorrection writes the new finished photo first and only then renames: it refuses a
//     new name that any work folder (SavePic, PicCut, UnitPic, OriginalPic, IdCardPic) holds.
//  4. CommitCorrection then moves the photo's files to the new name and renames the table row; a
//     failed update of the table is reported (the files keep their new names).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace entrytools {

bool IsSharedCutName(const std::string& name);
std::string CutPhotoName(const std::string& name);
std::string NormaliseJpegName(const std::string& text);

// cutRelative and finishedRelative: "PicCut\" + name and "SavePic\" + name (GBK) of the photo's
// list entries. browsing: the page shows all photos (a shared cut photo is kept, the copy in
// SavePicBat goes too).
void DeleteCurrentPhoto(const std::string& programFolder, const std::string& cutRelative,
                        const std::string& finishedRelative, bool browsing);
// Deletes the photo files; the table is emptied when the database exists (errors are ignored).
void DeleteAllData(const std::string& programFolder);
void DeletePhotoFiles(const std::string& programFolder, const std::string& name);

struct CardLog {
  std::string sheet;                // the sheet's file name (GBK)
  std::vector<std::string> photos;  // every photo of that sheet in the log
};
// nullopt when log.txt is missing or has no line that begins with name + tab.
std::optional<CardLog> CardPhotos(const std::string& programFolder, const std::string& name);
// Moves batchFolder/SucceedProc/sheet back to batchFolder/sheet; false when not moved.
bool MoveSheetBack(const std::string& batchFolder, const std::string& sheet);

bool RestoreFromBackup(const std::string& programFolder, const std::string& name);

enum class RenameResult { kSaved, kEmptyName, kBadName, kExists, kWriteFailed, kTableNotUpdated };
// The message for a result other than kSaved (UTF-8).
std::string RenameResultText(RenameResult result);

// 存盘: write(finished path) writes the corrected photo; oldName is the photo's name, typed the
// operator's text. newName receives the saved name.
RenameResult CommitCorrection(const std::string& programFolder, const std::string& oldName,
                              const std::string& typed,
                              const std::function<bool(const std::string&)>& write,
                              std::string& newName);

}  // namespace entrytools
