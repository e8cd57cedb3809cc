// main.cpp - photoentry's program entry.
//
//   photoentry [--home DIR] [--batch PICTURE]
//
// --home DIR (or the environment variable SUITE_HOME) names the program folder; otherwise it is
// the folder of the executable.
// --batch PICTURE opens PICTURE and runs the extract command with batch processing on for this
// run only (setting.dat is not changed) over the pictures of its folder with PICTURE's
// extension, without a display: each sheet's result and the messages are printed instead of
// shown. The exit code is 0 when every sheet went through, 1 otherwise.
#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <functional>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/prompt.h"
#include "platform/qt_dispatch.h"
#include "platform/qt_prompt.h"
#include "shell/Form1.h"
#include "shell/Forms.h"

namespace {

// The operator's boxes as printed lines; each is answered with its first button.
class PrintingPrompter : public platform::Prompter {
 public:
  platform::PromptAnswer Show(const platform::PromptBox& box) override {
    std::printf("[%s] %s\n", box.caption.c_str(), box.text.c_str());
    std::fflush(stdout);
    switch (box.buttons) {
      case platform::PromptButtons::kYesNo:
      case platform::PromptButtons::kYesNoCancel:
        return platform::PromptAnswer::kYes;
      case platform::PromptButtons::kRetryCancel:
        return platform::PromptAnswer::kRetry;
      default:
        return platform::PromptAnswer::kOk;
    }
  }
};

void RunUntil(const std::function<bool()>& done) {
  QEventLoop loop;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (done()) loop.quit();
  });
  timer.start(20);
  if (!done()) loop.exec();
}

int RunBatch(TForm1& form1, const std::string& picture) {
  form1.settings.batch = 1;  // this run only; setting.dat stays as it was
  form1.batchReport = [](const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  };
  form1.OpenChosenFile(picture);
  if (form1.sheetState != ssOpening) {
    std::fprintf(stderr, "photoentry: %s cannot be opened\n", picture.c_str());
    return 1;
  }
  RunUntil([&] { return form1.sheetState != ssOpening; });
  form1.suitempButton1Click();
  RunUntil([&] { return !form1.batchRunning; });
  const bool allThrough = form1.batchCardOk && form1.batchFramesOk && form1.batchAllHeads;
  std::printf("finished photos: %s\n", form1.Work("SavePic").c_str());
  return allThrough ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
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
  int qtArgc = static_cast<int>(args.size());
  args.push_back(nullptr);

  if (!batchPicture.empty()) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform's notes about window hints are no news for the operator.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
      if (type != QtDebugMsg && type != QtInfoMsg && type != QtWarningMsg)
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    });
  }
  QApplication app(qtArgc, args.data());
  platform::QtDispatcher dispatcher;
  platform::SetUiDispatcher(&dispatcher);

  TForm1 form1;
  platform::QtPrompter prompter(&form1);
  PrintingPrompter printer;
  if (batchPicture.empty())
    platform::SetPrompter(&prompter);
  else
    platform::SetPrompter(&printer);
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
  int code = 0;
  if (!batchPicture.empty()) {
    if (form1.TerminateRequested()) return 1;
    std::error_code ec;
    std::string picture = std::filesystem::absolute(batchPicture, ec).string();
    code = RunBatch(form1, picture);
    form1.close();
  } else {
    app.exec();
  }
  platform::SetPrompter(nullptr);
  platform::SetUiDispatcher(nullptr);
  return code;
}
