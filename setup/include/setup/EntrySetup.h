// EntrySetup.h - the setup launcher's logic: its two line files, the launch list and the drivers.
//
//   PathHead        the text before the first backslash (mode 1 without it, any other mode with
//                   it); "error" when the text holds no backslash
//   Opener          the desktop's open verb: start a program or open a document in a folder
//   SetupTexts      the window texts read from config.ini (UTF-8; unset ones keep the design text)
//   EntrySetup      reads config.ini and tools\driverlist.ini from the program folder, starts the
//                   launch list, installs the chosen database driver
//
// Files (in the program folder, GBK text, one entry a line, lines numbered from 0)
//   config.ini            line 1 caption, 3 title, 5 subtitle, 7 the install button's caption
//                         and the first entry of the launch list, which runs up to the line
//                         "[安装结束]"; the line after the first "[备注]" is the remark
//   tools\driverlist.ini  one driver setup per line, relative to tools\; the head before the
//                         first backslash names the driver ("MSSQL\setup.exe" -> "MSSQL数据库驱动")
//
// Notes
//  1. Load reads the driver list first; when it cannot be read the configuration is not read
//     either. A missing "[备注]" line leaves the remark empty.
//  2. Any failure of Load shows "读取INI文件失败!" (caption "File Error", OK and Cancel) once; the
//     texts set before the failure stay, the others keep their design values.
//  3. LaunchSetups starts the entries from line 7 on, at most 11 per call, one after another
//     without waiting for them.
//  4. An entry whose file does not exist is reported and not started; a list that ends before
//     "[安装结束]" is reported once the entries before the end started.
//  5. InstallDriver with the initial text "数据库驱动程序" does nothing.
//  6. "SYBASE数据库驱动" copies tools\SYBASE\sydaase.dll into the system folder as sydaase.dll and
//     sydaaser.dll (an existing target is kept), loads the system folder's sydaase.dll and calls
//     its DllRegisterServer.
//  7. It reports "成功安装SYBASE驱动程序!" only when every step worked, and names the failed step
//     otherwise.
//  8. Any other item opens tools\<line> in the driver's own folder tools\<head>\; a text that is no
//     item of the list, or a setup file that does not exist, is reported.
//  9. Programs are started directly, never through a shell: a name in the line files cannot add
//     a command. Nothing changes the current directory of this process.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace setup {

inline constexpr const char* kNoDriverChosen = "数据库驱动程序";
inline constexpr const char* kDriverSuffix = "数据库驱动";
inline constexpr const char* kSybaseItem = "SYBASE数据库驱动";
inline constexpr const char* kLaunchEnd = "[安装结束]";
inline constexpr const char* kRemarkMark = "[备注]";
inline constexpr int kFirstLaunchLine = 7;
inline constexpr int kMaxLaunchesPerClick = 11;

// GBK text before the first backslash; mode 1 leaves the backslash out.
std::string PathHead(const std::string& text, int mode);

class Opener {
 public:
  virtual ~Opener() = default;
  // Opens the file at path (UTF-8) with workingFolder as the started program's current folder.
  virtual bool Open(const std::string& path, const std::string& workingFolder) = 0;
};

struct SetupTexts {
  std::optional<std::string> caption;
  std::optional<std::string> title;
  std::optional<std::string> subtitle;
  std::optional<std::string> installCaption;
  std::optional<std::string> remark;
};

class EntrySetup {
 public:
  // programFolder and systemFolder are file-system paths (UTF-8); the system folder receives
  // the Sybase driver library.
  EntrySetup(std::string programFolder, std::string systemFolder, Opener& opener);

  // Reads both files; returns false when the error box was shown.
  bool Load();

  const SetupTexts& Texts() const { return texts_; }
  const std::vector<std::string>& DriverLines() const { return driverLines_; }  // GBK
  const std::vector<std::string>& ConfigLines() const { return configLines_; }  // GBK
  std::vector<std::string> DriverItems() const;                                 // UTF-8

  // Starts the launch list; returns how many programs were started.
  int LaunchSetups();

  // comboText is the drop-down list's text (UTF-8); chosenItem its item index, -1 for none.
  void InstallDriver(const std::string& comboText, int chosenItem);

  const std::string& SetupPath() const { return setupPath_; }  // UTF-8, the last one started

 private:
  bool InstallSybase();
  void OpenDriverSetup(const std::string& line);
  std::string ProgramFile(const std::string& relativeGbk) const;

  std::string programFolder_;
  std::string systemFolder_;
  Opener& opener_;
  std::vector<std::string> driverLines_;
  std::vector<std::string> configLines_;
  SetupTexts texts_;
  std::string setupPath_;
};

// Reads a text file whole as lines (CR LF, LF or CR ends a line; no empty last line for a
// final line end). nullopt when the file cannot be read.
std::optional<std::vector<std::string>> ReadLines(const std::string& path);

}  // namespace setup
