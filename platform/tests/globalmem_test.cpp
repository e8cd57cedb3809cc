/*
 * Checks memory blocks that are reached through handles: a block is allocated, locked to get its
 * address, unlocked as often as it was locked, resized while unlocked, and freed. The lock count
 * kept with the handle decides what the later calls may do. Null and freed handles have to give
 * each call's failure answer.
 */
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
  // The result says whether the block is still locked, so false comes both from the last matching
  // unlock and from a call on an unlocked block.
  EXPECT_TRUE(GlobalUnlock(h));  // still locked once
  EXPECT_FALSE(GlobalUnlock(h)); // count reaches zero
  EXPECT_FALSE(GlobalUnlock(h)); // not locked: an error
  EXPECT_EQ(static_cast<uint8_t*>(GlobalLock(h))[10], 0xAB);
  // Null means success, and the lock taken just above does not prevent the free.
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
  // A block of zero bytes still has a handle, so null from GlobalAlloc means failure only.
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(GlobalSize(empty), 0u);
  EXPECT_EQ(GlobalFree(empty), nullptr);
}


TEST(GlobalMemory, ReAllocKeepsTheHandleAndItsBytes) {
  HGLOBAL h = GlobalAlloc(kGmemMoveable, 4);
  ASSERT_NE(h, nullptr);
  std::memcpy(GlobalLock(h), "abcd", 4);
  EXPECT_EQ(GlobalReAlloc(h, 8, kGmemZeroInit), nullptr) << "a locked block stays as it is";
  EXPECT_EQ(GlobalSize(h), 4u);
  GlobalUnlock(h);
  ASSERT_EQ(GlobalReAlloc(h, 8, kGmemZeroInit), h);
  EXPECT_EQ(GlobalSize(h), 8u);
  const auto* p = static_cast<const uint8_t*>(GlobalLock(h));
  // Comparing all eight bytes shows that the old four were kept and that the four added ones were
  // zeroed.
  EXPECT_EQ(std::memcmp(p, "abcd\0\0\0\0", 8), 0);
  GlobalUnlock(h);
  ASSERT_EQ(GlobalReAlloc(h, 2, 0), h);
  EXPECT_EQ(GlobalSize(h), 2u);
  EXPECT_EQ(GlobalReAlloc(nullptr, 8, 0), nullptr);
  GlobalFree(h);
}

}  // namespace
