#include "platform/fp.h"

#include <gtest/gtest.h>

namespace {

using platform::extended;

TEST(Truncation, TowardZero) {
  const struct {
    extended value;
    int expected;
  } cases[] = {{-0.5L, 0}, {-1.9L, -1}, {-2.0L, -2}, {1.9999L, 1}, {-2147483648.0L, INT32_MIN}};
  for (const auto& c : cases) EXPECT_EQ(platform::TruncInt(c.value), c.expected);
  EXPECT_EQ(platform::TruncInt64(-5000000000.7L), -5000000000LL);
  EXPECT_EQ(platform::TruncFloatInt(2.99999999L), 3);  // rounds to float 3.0 first
  EXPECT_EQ(platform::TruncInt(2.99999999L), 2);
  EXPECT_EQ(platform::ToFloat(0.1L), 0.1f);
}

// Grey from equal channels: the double constants widened to extended sum to just under v,
// where double arithmetic rounds back to v. Results depend on this.
TEST(ExtendedPrecision, GreyOfEqualChannelsFallsShort) {
  const volatile double r = 0.30, g = 0.59, b = 0.11;  // kept from being folded differently
  for (int v : {1, 100, 128, 200, 255}) {
    const extended grey = extended(r) * v + extended(g) * v + extended(b) * v;
    EXPECT_EQ(platform::TruncInt(grey), v - 1) << v;
  }
  const double inDouble = r * 255 + g * 255 + b * 255;
  EXPECT_EQ(static_cast<int>(inDouble), 255);
}

}  // namespace
