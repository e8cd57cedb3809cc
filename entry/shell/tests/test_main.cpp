// The tests' entry: one offscreen application for every test of the program.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include "platform/qt_dispatch.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt's file dialogs keep their folder history and last folder in the user's settings. Each test
  // process keeps its settings in a folder of its own, removed at its end, so a dialog never opens
  // on what an earlier or a parallel run left (a folder since removed).
  QTemporaryDir settings;
  qputenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit());
  QApplication app(argc, argv);
  platform::QtDispatcher dispatcher;
  platform::SetUiDispatcher(&dispatcher);
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  platform::SetUiDispatcher(nullptr);
  return result;
}
