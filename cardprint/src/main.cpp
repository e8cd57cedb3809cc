// main.cpp - cardprint's program entry.
//
//   cardprint [--home DIR]
//   cardprint [--home DIR] --print-pdf OUT.pdf --source FILE [--layout one-inch|two-inch|form1|form2|form3]
//
// --home DIR (or the environment variable SUITE_HOME) names the program folder; otherwise it is
// the folder of the executable. Without printsys.conf in the program folder the program says so
// (on the error stream, and in a box when there is a screen) and ends with exit code 2; a work
// database that cannot be made ends it the same way.
//
// --print-pdf runs without a window: it opens FILE as "打开数据文件" does, picks the fields saved by
// "保存设置" (dispPic\qmdata.ini) where FILE's table has them, else the table's first fields in
// the order code, name, sex and the three auxiliary texts, imports every row ("导入全部") and
// prints the layout (by default the card type of config.ini) into OUT.pdf, with the remarks of
// config.ini. The operator's boxes are printed as "[caption] text" lines. Exit code 0 when the
// PDF was written, 1 otherwise.
#include <QApplication>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cardprint/CardPrintSession.h"
#include "forms/Dialogs.h"
#include "forms/mainFrm.h"
#include "platform/openmp.h"
#include "platform/paths.h"
#include "platform/prompt.h"
#include "platform/qt_dispatch.h"
#include "platform/qt_font.h"
#include "platform/qt_prompt.h"
#include "printing/PrintRun.h"

namespace {

// The operator's boxes as printed lines; each is answered with its first button.
class PrintingPrompter : public platform::Prompter {
 public:
  platform::PromptAnswer Show(const platform::PromptBox& box) override {
    std::printf("[%s] %s\n", box.caption.c_str(), box.text.c_str());
    std::fflush(stdout);
    return box.buttons == platform::PromptButtons::kYesNo || box.buttons == platform::PromptButtons::kYesNoCancel
               ? platform::PromptAnswer::kYes
               : platform::PromptAnswer::kOk;
  }
};

int LayoutNumber(const std::string& name) {
  const char* names[] = {"one-inch", "two-inch", "form1", "form2", "form3"};
  for (int i = 0; i < 5; ++i)
    if (name == names[i]) return i;
  return -1;
}

// The picker texts "保存设置" wrote: table, code, name, sex, aux 1 .. 3, order 1 and 2.
void PickFields(cardprint::CardPrintSession& session) {
  using namespace cardprint;
  const Picker saved[] = {kTableName, kCode, kName, kSex, kAux1, kAux2, kAux3, kOrder1, kOrder2};
  const sources::SourceTable* table = session.Query();
  if (!table) return;
  if (auto lines = ReadLineFile(session.Work("dispPic\\qmdata.ini")); lines && lines->size() >= 12) {
    bool fits = true;
    for (int i = 1; i <= 6; ++i) {
      const std::string& field = (*lines)[3 + i];
      if (field.find_first_not_of(' ') != std::string::npos && table->FieldIndex(field) < 0) fits = false;
    }
    if (fits) {
      for (int i = 1; i < 9; ++i) session.pickers[saved[i]].text = (*lines)[3 + i];
      return;
    }
  }
  const Picker inOrder[] = {kCode, kName, kSex, kAux1, kAux2, kAux3};
  for (size_t i = 0; i < std::size(inOrder) && i < table->fields.size(); ++i)
    session.pickers[inOrder[i]].text = table->fields[i];
}

int PrintToPdf(cardprint::CardPrintSession& session, const std::string& pdf, const std::string& source,
               int layout) {
  session.OpenSourceFile(source);
  if (!session.SourceOpen()) {
    std::fprintf(stderr, "cardprint: %s cannot be read\n", source.c_str());
    return 1;
  }
  PickFields(session);
  session.ImportAll();
  if (!session.WorkDb() || session.WorkDb()->Count() == 0) {
    std::fprintf(stderr, "cardprint: no person imported from %s\n", source.c_str());
    return 1;
  }
  const cardprint::CardConfig config = session.ReadCardConfig();
  const int cardType = layout >= 0 ? layout : (config.cardType >= 0 && config.cardType <= 4 ? config.cardType : 0);
  cardprint::PrintRun run(*session.WorkDb(), session.ProgramFolder(), session.ProgramFolder());
  std::string message;
  if (!run.Prepare(cardprint::InputFromSession(session, cardType, config.flagInfo), &message)) {
    std::fprintf(stderr, "cardprint: %s\n", message.c_str());
    return 1;
  }
  if (!run.PrintToPdf(pdf)) {
    std::fprintf(stderr, "cardprint: %s cannot be written\n", pdf.c_str());
    return 1;
  }
  std::printf("%s: %d page(s), %d person(s)\n", pdf.c_str(), run.PageCount(),
              session.WorkDb()->Count() - run.FillerRows());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  platform::LimitOpenMpThreads(argv);
  std::vector<char*> args;
  std::string pdf, source;
  int layout = -1;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--home") == 0 && i + 1 < argc) {
      platform::SetProgramFolder(argv[++i]);
      continue;
    }
    if (std::strcmp(argv[i], "--print-pdf") == 0 && i + 1 < argc) {
      pdf = argv[++i];
      continue;
    }
    if (std::strcmp(argv[i], "--source") == 0 && i + 1 < argc) {
      source = argv[++i];
      continue;
    }
    if (std::strcmp(argv[i], "--layout") == 0 && i + 1 < argc) {
      layout = LayoutNumber(argv[++i]);
      if (layout < 0) {
        std::fprintf(stderr, "cardprint: unknown layout %s\n", argv[i]);
        return 2;
      }
      continue;
    }
    args.push_back(argv[i]);
  }
  if (!pdf.empty() && source.empty()) {
    std::fprintf(stderr, "cardprint: --print-pdf needs --source FILE\n");
    return 2;
  }
  if (!pdf.empty()) qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = static_cast<int>(args.size());
  args.push_back(nullptr);
  QApplication app(qtArgc, args.data());
  platform::UseChineseInterfaceFont();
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
  if (!pdf.empty()) {
    PrintingPrompter printer;
    platform::SetPrompter(&printer);
    std::error_code ec;
    code = PrintToPdf(session, std::filesystem::absolute(pdf, ec).string(),
                      std::filesystem::absolute(source, ec).string(), layout);
    platform::SetPrompter(nullptr);
    platform::SetUiDispatcher(nullptr);
    return code;
  }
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
