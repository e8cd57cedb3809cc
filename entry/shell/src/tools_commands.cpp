// tools_commands.cpp - the main window's commands that open the dialogs: 系统工具.
#include <QFrame>
#include <QImage>
#include <QMenu>
#include <QAction>

#include "face/head_crop.h"
#include "platform/paths.h"
#include "platform/prompt.h"
#include "shell/Form1.h"
#include "shell/Forms.h"

void TForm1::suitempButton7Click() {
  const int state = road.sheetState.load();
  if (state == ssExtracting || state == ssOpening) return;
  const std::string sample = Work("dispPic\\eye.bmp");
  QImage picture;
  if (!platform::FileExists(sample) || !picture.load(QString::fromStdString(sample))) {
    platform::Notice("无法打开示例像片 " + sample);
    return;
  }
  entrytools::EyePoints eyes;
  LocateEyesInFile(sample, &eyes.leftX, &eyes.leftY, &eyes.rightX, &eyes.rightY);

  TForm3 dialog(this);
  dialog.Prepare(Folder(), settings, branding, picture, eyes);
  dialog.sheetBaseName = road.sheetBaseName;
  dialog.browseAll = [this] { suitempBitBtn1Click(); };
  dialog.autoLocateChanged = [this](bool on) {
    if (miDefinelocate != nullptr) miDefinelocate->setEnabled(on);
    if (miDefinefill != nullptr) miDefinefill->setEnabled(on);
  };
  if (systemToolsOpened) systemToolsOpened(dialog);
  dialog.exec();

  settings = dialog.settings;
  if (dialog.cleared != 0) ClearPage(true);
  if (settings.digitalMode == 0 && settings.customTable != 0) {
    plCard1->hide();
    plCard2->show();
  } else {
    plCard1->show();
    plCard2->hide();
  }
  setWindowTitle(MainCaption());
}
