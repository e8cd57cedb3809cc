// main.cpp - photoentry's program entry.
//
//   photoentry [--home DIR] [--batch PICTURE]
//
// --home DIR (or the environment variable SUITE_HOME) names the program folder; otherwise it is
// the folder of the executable.
// --batch PICTURE opens PICTURE and runs the extract command of the saved mode without a window
// and without a display: paste cards and collection tables with batch processing on for this run
// only (setting.dat is not changed) over the pictures of its folder with PICTURE's extension,
// digital photos as one run over the photos of its folder. Each sheet's result and the messages
// are printed instead of shown, faults on standard error. The exit code is 0 when every sheet went
// through, 1 otherwise, 2 when the run cannot start.
// One program runs at a time in a program folder (and one batch on a sheet folder): a second one
// says so and ends with exit code 2.
#include <QApplication>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "batch.h"
#include "platform/files.h"
#include "platform/openmp.h"
#include "platform/paths.h"
#include "platform/prompt.h"
#include "platform/qt_dispatch.h"
#include "platform/qt_font.h"
#include "platform/qt_prompt.h"
#include "shell/Form1.h"
#include "shell/Forms.h"

int main(int argc, char** argv) {
  platform::LimitOpenMpThreads(argv);
  std::vector<char*> args;
  std::string batchPicture;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--home") == 0 && i + 1 < argc) {
      platform::SetProgramFolder(argv[++i]);
      continue;
    }
    if (std::strcmp(argv[i], "--batch") == 0 && i + 1 < argc) {
      batchPicture = argv[++i];
      continue;
    }
    args.push_back(argv[i]);
  }
  if (!batchPicture.empty()) {
    std::error_code ec;
    const std::string picture = std::filesystem::absolute(batchPicture, ec).string();
    return shell::RunBatchCommand(picture);
  }

  int qtArgc = static_cast<int>(args.size());
  args.push_back(nullptr);
  QApplication app(qtArgc, args.data());
  platform::UseChineseInterfaceFont();
  platform::QtDispatcher dispatcher;
  platform::SetUiDispatcher(&dispatcher);

  // One program at a time in a program folder (its work files have fixed names): a second one
  // says so and ends before it touches any of them.
  const platform::FolderLock programLock(platform::ProgramFolder());
  if (!programLock.Held() && programLock.Reason() == EWOULDBLOCK) {
    const std::string message = "已有程序在此程序文件夹中运行：" + platform::ProgramFolder();
    std::fprintf(stderr, "photoentry: %s\n", message.c_str());
    platform::QtPrompter early;
    platform::SetPrompter(&early);
    platform::StartupWarning(message);
    platform::SetPrompter(nullptr);
    platform::SetUiDispatcher(nullptr);
    return 2;
  }

  TForm1 form1;
  platform::QtPrompter prompter(&form1);
  platform::SetPrompter(&prompter);
  if (form1.StartupFailed()) {
    std::fprintf(stderr, "photoentry: %s\n", form1.StartupMessage().c_str());
    platform::StartupWarning(form1.StartupMessage());
    platform::SetPrompter(nullptr);
    return form1.StartupExitCode();
  }
  TForm3 form3(&form1);
  TfrmModifyPic frmModifyPic(&form1);
  TForm4 form4(&form1);
  TfrmTrans frmTrans(&form1);
  form1.SetForms(&form3, &frmModifyPic, &form4, &frmTrans);

  form1.FormCreate();
  form1.show();
  app.exec();
  platform::SetPrompter(nullptr);
  platform::SetUiDispatcher(nullptr);
  return 0;
}
