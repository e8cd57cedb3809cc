// EntrySetup.cpp - reading the line files, the launch list and the driver installation.
//
// Index
//   ReadLines, PathHead                      line files and driver names
//   EntrySetup::Load                         window texts and driver items
//   EntrySetup::LaunchSetups                 the entry system's setups
//   EntrySetup::InstallDriver, InstallSybase, OpenDriverSetup
#include "setup/EntrySetup.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/codepage.h"
#include "platform/module.h"
#include "platform/paths.h"
#include "platform/prompt.h"

namespace fs = std::filesystem;

namespace setup {

namespace {

// Load turns the two GBK files into driverLines_, configLines_ and texts_, and the launch list and
// the listed drivers work from those stored lines, so Load has to run before them. Lines are
// compared and joined into paths as GBK bytes and become UTF-8 for display. ProgramFile builds
// each path below the program folder, and the Opener starts it, while setupPath_ keeps the last
// one tried. The Sybase item takes its own way and needs no loaded line: it copies a library into
// the system folder, loads it from there and registers it.
constexpr const char* kIniError = "读取INI文件失败!";
constexpr const char* kIniErrorCaption = "File Error";
constexpr const char* kSybaseOk = "成功安装SYBASE驱动程序!";
constexpr const char* kSybaseOkCaption = "File Successed";
constexpr const char* kSybaseDll = "sydaase.dll";
constexpr const char* kSybaseCopyDll = "sydaaser.dll";

using RegisterServerFn = std::int32_t (*)();

std::string Utf8(const std::string& gbk) { return platform::GbkToUtf8Lossy(gbk); }

// The marker lines as the GBK files hold them.
const std::string& LaunchEndLine() {
  // Converted once, on first use. With the mark in GBK, the loops can compare raw file lines
  // without converting each of them.
  static const std::string line = *platform::Utf8ToGbk(kLaunchEnd);
  return line;
}
const std::string& RemarkLine() {
  static const std::string line = *platform::Utf8ToGbk(kRemarkMark);
  return line;
}

// Blank text gives an empty string, so a blank remark line still counts as a remark. Only ASCII
// blanks are cut, and these bytes never occur inside a multi-byte UTF-8 character.
std::string Trimmed(const std::string& text) {
  const char* blanks = " \t\r\n\f\v";
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return std::string();
  const size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

void ReportFailure(const std::string& text) {
  platform::ShowPrompt(kIniErrorCaption, text, platform::PromptButtons::kOk,
                       platform::PromptIcon::kError);
}

// Copies from to to unless to exists already; false only when a copy was needed and failed.
bool CopyUnlessPresent(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  // An error while checking reads as "not there", so the copy is tried and its result decides.
  if (fs::exists(to, ec)) return true;
  return fs::copy_file(from, to, fs::copy_options::skip_existing, ec) && !ec;
}

}  // namespace

std::optional<std::vector<std::string>> ReadLines(const std::string& path) {
  std::error_code ec;
  // On Linux a folder can be opened as a stream, so the file type is checked before opening.
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      // CR LF counts as one line end. Without this step each CR LF would add an empty line and
      // shift the fixed line numbers of config.ini.
      if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    } else {
      line.push_back(c);
    }
  }
  // Text after the last line end is a line too: "a\nb" and "a\nb\n" both give two lines. An empty
  // file gives an empty list, not nullopt.
  if (!line.empty()) lines.push_back(line);
  return lines;
}

std::string PathHead(const std::string& text, int mode) {
  // A backslash byte can be the trail byte of a GBK character; only a lone one separates.
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // Skips the trail byte together with its lead byte. For the bytes B8 5C 78 5C 79 the 5C at
    // index 1 is passed over and the one at index 3 separates, so mode 1 returns the first three
    // bytes.
    if (c >= 0x81 && c <= 0xFE && i + 1 < text.size()) {
      ++i;
      continue;
    }
    if (c == '\\') return text.substr(0, mode == 1 ? i : i + 1);
  }
  return "error";
}

EntrySetup::EntrySetup(std::string programFolder, std::string systemFolder, Opener& opener)
    : programFolder_(std::move(programFolder)),
      systemFolder_(std::move(systemFolder)),
      opener_(opener) {}

std::string EntrySetup::ProgramFile(const std::string& relativeGbk) const {
  return platform::JoinPath(programFolder_, relativeGbk);
}

bool EntrySetup::Load() {
  bool ok = false;
  // The body runs once; each break leads to the shared error box below it.
  do {
    auto drivers = ReadLines(ProgramFile("tools\\driverlist.ini"));
    if (!drivers) break;
    driverLines_ = std::move(*drivers);
    auto config = ReadLines(ProgramFile("config.ini"));
    if (!config) break;
    configLines_ = std::move(*config);
    // Gives nullopt past the end, so a short file stops Load at its first missing text. With four
    // lines, line(3) is the title and line(5) fails.
    const auto line = [&](int n) -> std::optional<std::string> {
      if (n < 0 || n >= static_cast<int>(configLines_.size())) return std::nullopt;
      return Utf8(configLines_[n]);
    };
    // Each condition stores the text and tests whether the line exists, not what it holds: an
    // empty line is accepted as an empty text.
    if (!(texts_.caption = line(1))) break;
    if (!(texts_.title = line(3))) break;
    if (!(texts_.subtitle = line(5))) break;
    if (!(texts_.installCaption = line(kFirstLaunchLine))) break;
    bool remarkFound = false;
    for (size_t n = 0; n < configLines_.size(); ++n) {
      // The whole line must equal the mark byte for byte; blanks around it prevent a match.
      if (configLines_[n] != RemarkLine()) continue;
      remarkFound = true;
      if (n + 1 < configLines_.size()) texts_.remark = Trimmed(Utf8(configLines_[n + 1]));
      break;
    }
    // Fails only when the mark is the last line and nothing follows it.
    if (remarkFound && !texts_.remark) break;
    ok = true;
  } while (false);
  if (!ok)
    platform::ShowPrompt(kIniErrorCaption, kIniError, platform::PromptButtons::kOkCancel,
                         platform::PromptIcon::kWarning);
  return ok;
}

std::vector<std::string> EntrySetup::DriverItems() const {
  std::vector<std::string> items;
  // One item per line in the same order, so an item's index is also its index in driverLines_;
  // InstallDriver relies on this.
  for (const std::string& line : driverLines_) items.push_back(Utf8(PathHead(line, 1)) + kDriverSuffix);
  return items;
}

int EntrySetup::LaunchSetups() {
  int started = 0;
  for (int n = kFirstLaunchLine, launched = 0;; ++n) {
    if (n >= static_cast<int>(configLines_.size())) {
      platform::Notice("安装列表缺少结束行\"[安装结束]\"!");
      break;
    }
    if (configLines_[n] == LaunchEndLine()) break;
    setupPath_ = ProgramFile(configLines_[n]);
    std::error_code ec;
    if (!fs::is_regular_file(setupPath_, ec))
      platform::Notice("找不到安装程序 " + setupPath_);
    else if (opener_.Open(setupPath_, programFolder_))
      ++started;
    else
      platform::Notice("无法启动安装程序 " + setupPath_);
    if (launched == kMaxLaunchesPerClick - 1) break;
    ++launched;
  }
  return started;
}

void EntrySetup::InstallDriver(const std::string& comboText, int chosenItem) {
  if (comboText == kNoDriverChosen) return;
  // Decided by the text before the index is looked at, so a typed Sybase text works with index -1.
  if (comboText == kSybaseItem) {
    if (InstallSybase())
      platform::ShowPrompt(kSybaseOkCaption, kSybaseOk, platform::PromptButtons::kOk,
                           platform::PromptIcon::kInformation);
    return;
  }
  if (chosenItem < 0 || chosenItem >= static_cast<int>(driverLines_.size())) {
    platform::Notice("请从列表中选择数据库驱动程序!");
    return;
  }
  OpenDriverSetup(driverLines_[chosenItem]);
}

bool EntrySetup::InstallSybase() {
  const fs::path source =
      fs::path(ProgramFile("tools\\SYBASE")) / platform::ModuleFileName(kSybaseDll);
  std::error_code ec;
  if (!fs::is_regular_file(source, ec)) {
    ReportFailure("找不到SYBASE驱动程序 " + source.string());
    return false;
  }
  if (!fs::is_directory(systemFolder_, ec)) {
    ReportFailure("系统文件夹不存在: " + systemFolder_);
    return false;
  }
  // Both targets come from the one source file. If the second copy fails the first stays, and a
  // later attempt keeps it and goes on.
  for (const char* name : {kSybaseDll, kSybaseCopyDll}) {
    const fs::path target = fs::path(systemFolder_) / platform::ModuleFileName(name);
    if (!CopyUnlessPresent(source, target)) {
      ReportFailure("无法复制SYBASE驱动程序到 " + target.string());
      return false;
    }
  }
  // Loads the copy in the system folder, so a library that was already there is the one
  // registered.
  platform::Module* library = platform::LoadModule(systemFolder_, kSybaseDll);
  if (!library) {
    ReportFailure("无法加载SYBASE驱动程序 " + systemFolder_);
    return false;
  }
  auto registerServer = platform::GetProcAs<RegisterServerFn>(library, "DllRegisterServer");
  // The entry point must be called before FreeModule, since its address holds only while the
  // library is loaded; afterwards it is just compared with null. The result is an HRESULT, where a
  // negative value means failure.
  const bool registered = registerServer && registerServer() >= 0;
  platform::FreeModule(library);
  if (!registerServer) {
    ReportFailure("SYBASE驱动程序没有注册入口 DllRegisterServer");
    return false;
  }
  if (!registered) {
    ReportFailure("SYBASE驱动程序注册失败!");
    return false;
  }
  return true;
}

void EntrySetup::OpenDriverSetup(const std::string& line) {
  setupPath_ = ProgramFile("tools\\" + line);
  // Mode 2 keeps the backslash: "MSSQL\setup.exe" gives the folder tools\MSSQL\.
  const std::string folder = ProgramFile("tools\\" + PathHead(line, 2));
  std::error_code ec;
  if (!fs::is_regular_file(setupPath_, ec)) {
    platform::Notice("找不到驱动程序安装文件 " + setupPath_);
    return;
  }
  if (!opener_.Open(setupPath_, folder)) platform::Notice("无法启动驱动程序安装 " + setupPath_);
}

}  // namespace setup
