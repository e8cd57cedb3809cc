// program_folder.h - a fresh photoentry program folder for a test: branding, settings, INI
// files and chosen libraries of the build.
#pragma once

#include <string>

#include "records/SettingRecord.h"

namespace shelltest {

class ProgramFolder {
 public:
  // A new folder under the temporary folder, made the program folder; removed with the object.
  ProgramFolder();
  ~ProgramFolder();
  ProgramFolder(const ProgramFolder&) = delete;
  ProgramFolder& operator=(const ProgramFolder&) = delete;

  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

  // cutsys.conf whose caption slot holds the GBK form of captionUtf8.
  void WriteBranding(const std::string& captionUtf8);
  void WriteSettings(const records::SettingRecord& settings);
  void WriteText(const std::string& name, const std::string& bytes);
  // The build's library of dllName (from SUITE_LIB_DIR), under the name of asDll.
  void AddLibrary(const std::string& dllName, const std::string& asDll = "");
  // ScanLink.dll with its companion libraries.
  void AddScanLink();

 private:
  std::string path_;
};

std::string LibraryDirectory();

// Changes some of a road's settings through its SetSettings command.
template <class Road, class Change>
void ChangeSettings(Road& road, Change change) {
  records::SettingRecord settings = road.Settings();
  change(settings);
  road.SetSettings(settings);
}

}  // namespace shelltest

namespace shelltest {
// Every library of the paste-card road (image kit, picture handles, code readers, levels, the
// scanner SDK) in the folder.
void AddRoadLibraries(ProgramFolder& folder);
}  // namespace shelltest
