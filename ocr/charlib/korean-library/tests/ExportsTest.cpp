// The list and switch exports.
#include <gtest/gtest.h>

#include "kglyphset/KGLYPHSET.h"

namespace {

TEST(KglyphsetExports, FreeInfoReleasesAWholeList) {
  // The sanitizer build reports a node left behind.
  auto* region = new _regioninfo{};
  region->lines = new _lineinfo{};
  region->lines->chars = new _charinfo{};
  region->lines->chars->next = new _charinfo{};
  region->next = new _regioninfo{};
  KX_KGLYPHSET_FreeInfo(region);
  KX_KGLYPHSET_FreeInfo(nullptr);
}

TEST(KglyphsetExports, SwitchesChangeNothing) {
  KX_KGLYPHSET_EnableRTK(1);
  KX_KGLYPHSET_EnableSplit2(1);
  KX_KGLYPHSET_EnableRTK(0);
  SUCCEED();
}

}  // namespace
