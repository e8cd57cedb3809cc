#include "platform/globalmem.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace platform;

TEST(GlobalMemory, LocksCountAndFreedHandlesAreRefused) {
  HGLOBAL h = GlobalAlloc(kGmemMoveable | kGmemZeroInit, 64);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GlobalSize(h), 64u);
  auto* p = static_cast<uint8_t*>(GlobalLock(h));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[63], 0);
  std::memset(p, 0xAB, 64);
  EXPECT_EQ(GlobalLock(h), p);   // second lock, same block
  EXPECT_TRUE(GlobalUnlock(h));  // still locked once
  EXPECT_FALSE(GlobalUnlock(h)); // count reaches zero
  EXPECT_FALSE(GlobalUnlock(h)); // not locked: an error
  EXPECT_EQ(static_cast<uint8_t*>(GlobalLock(h))[10], 0xAB);
  EXPECT_EQ(GlobalFree(h), nullptr);

  EXPECT_EQ(GlobalLock(h), nullptr);
  EXPECT_EQ(GlobalSize(h), 0u);
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_EQ(GlobalFree(h), h) << "freeing twice must fail";
}

TEST(GlobalMemory, BadRequests) {
  EXPECT_EQ(GlobalAlloc(kGmemMoveable, kGlobalMemMax + 1), nullptr);
  EXPECT_EQ(GlobalLock(nullptr), nullptr);
  EXPECT_EQ(GlobalSize(nullptr), 0u);
  EXPECT_FALSE(GlobalUnlock(nullptr));
  EXPECT_EQ(GlobalFree(nullptr), nullptr);
  HGLOBAL empty = GlobalAlloc(kGmemFixed, 0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(GlobalSize(empty), 0u);
  EXPECT_EQ(GlobalFree(empty), nullptr);
}

}  // namespace
