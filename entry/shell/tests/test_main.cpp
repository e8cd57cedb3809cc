// The tests' entry: one offscreen application for every test of the program.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>
#include <QStandardPaths>

#include "platform/qt_dispatch.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt's file dialogs keep their folder history and last folder in the user's settings; a test
  // run keeps them in Qt's test folder instead and starts each run without them, so a dialog
  // never opens on what an earlier run left (a folder since removed).
  QStandardPaths::setTestModeEnabled(true);
  QSettings(QSettings::UserScope, "QtProject").remove("FileDialog");
  QApplication app(argc, argv);
  platform::QtDispatcher dispatcher;
  platform::SetUiDispatcher(&dispatcher);
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  platform::SetUiDispatcher(nullptr);
  return result;
}
