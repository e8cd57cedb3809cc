// main.cpp - entrysetup's program entry.
//
//   entrysetup [--home DIR] [--system-dir DIR]
//
// --home DIR (or SUITE_HOME) names the program folder that holds config.ini and tools\; otherwise
// it is the folder of the executable. --system-dir DIR (or ENTRYSETUP_SYSTEM_DIR) names the
// folder that receives the Sybase driver library; by default the suite's library folder
// /usr/local/lib/photosuite.
#include <QApplication>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/prompt.h"
#include "platform/qt_font.h"
#include "platform/qt_prompt.h"
#include "setup/DesktopOpener.h"
#include "setup/Unit1.h"

namespace {
constexpr const char* kDefaultSystemFolder = "/usr/local/lib/photosuite";
}

int main(int argc, char** argv) {
  std::vector<char*> args;
  std::string systemFolder;
  if (const char* env = std::getenv("ENTRYSETUP_SYSTEM_DIR")) systemFolder = env;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--home") == 0 && i + 1 < argc) {
      platform::SetProgramFolder(argv[++i]);
      continue;
    }
    if (std::strcmp(argv[i], "--system-dir") == 0 && i + 1 < argc) {
      systemFolder = argv[++i];
      continue;
    }
    args.push_back(argv[i]);
  }
  if (systemFolder.empty()) systemFolder = kDefaultSystemFolder;
  int qtArgc = static_cast<int>(args.size());
  args.push_back(nullptr);

  QApplication app(qtArgc, args.data());
  platform::UseChineseInterfaceFont();
  setup::DesktopOpener opener;
  TForm1 form1(platform::ProgramFolder(), systemFolder, opener);
  platform::QtPrompter prompter(&form1);
  platform::SetPrompter(&prompter);
  form1.LoadContents();
  form1.show();
  const int code = app.exec();
  platform::SetPrompter(nullptr);
  return code;
}
