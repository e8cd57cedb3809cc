// The tests' entry: one offscreen application for every test of the program.
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/qt_dispatch.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  platform::QtDispatcher dispatcher;
  platform::SetUiDispatcher(&dispatcher);
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  platform::SetUiDispatcher(nullptr);
  return result;
}
