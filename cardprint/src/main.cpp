// main.cpp - cardprint's program entry.
//
//   cardprint [--home DIR]
//
// --home DIR (or the environment variable SUITE_HOME) names the program folder; otherwise it is
// the folder of the executable. Without printsys.conf in the program folder the program says so
// (on the error stream, and in a box when there is a screen) and ends with exit code 2; a work
// database that cannot be made ends it the same way.
#include <QApplication>
#include <cstdio>
#include <cstring>
#include <vector>

#include "cardprint/CardPrintSession.h"
#include "forms/Dialogs.h"
#include "forms/mainFrm.h"
#include "platform/paths.h"
#include "platform/prompt.h"
#include "platform/qt_dispatch.h"
#include "platform/qt_prompt.h"

int main(int argc, char** argv) {
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--home") == 0 && i + 1 < argc) {
      platform::SetProgramFolder(argv[++i]);
      continue;
    }
    args.push_back(argv[i]);
  }
  int qtArgc = static_cast<int>(args.size());
  args.push_back(nullptr);
  QApplication app(qtArgc, args.data());
  platform::QtDispatcher dispatcher;
  platform::SetUiDispatcher(&dispatcher);
  platform::QtPrompter prompter;
  platform::SetPrompter(&prompter);

  cardprint::CardPrintSession session;
  const cardprint::StartResult start = session.Start();
  if (!start.ok) {
    std::fprintf(stderr, "cardprint: %s\n", start.message.c_str());
    // Without a screen (the offscreen platform) nobody could answer the box.
    if (QGuiApplication::platformName() != "offscreen") platform::StartupWarning(start.message);
    platform::SetPrompter(nullptr);
    platform::SetUiDispatcher(nullptr);
    return start.exitCode;
  }
  int code = 0;
  {
    TmainFrm mainFrm(session);
    platform::QtPrompter windowPrompter(&mainFrm);
    platform::SetPrompter(&windowPrompter);
    TaboutFrm aboutFrm(&mainFrm);
    TcheckForm checkForm(&mainFrm);
    TsearchResultFrm searchResultFrm(&mainFrm);
    TprintFrm printFrm(&mainFrm);
    TprintsetFrm printsetFrm(&mainFrm);
    TsearchFrm searchFrm(&mainFrm);
    mainFrm.SetForms(&aboutFrm, &checkForm, &searchResultFrm, &printFrm, &printsetFrm, &searchFrm);
    mainFrm.show();
    code = app.exec();
    platform::SetPrompter(nullptr);
  }
  platform::SetUiDispatcher(nullptr);
  return code;
}
