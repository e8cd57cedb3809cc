// The road tests' entry: the main thread is the UI thread, running a plain dispatch loop.
#include <gtest/gtest.h>

#include "platform/dispatch.h"

int main(int argc, char** argv) {
  platform::LoopDispatcher loop;
  platform::SetUiDispatcher(&loop);
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  platform::SetUiDispatcher(nullptr);
  return result;
}
