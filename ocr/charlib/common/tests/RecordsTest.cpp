// IsHangulCode and the result-list operations.
#include <gtest/gtest.h>

#include "charlib/records.h"

namespace {

// Covers the Hangul code test at the edges of its lead and trail ranges, the fields that the node
// resets clear or keep, and the release of a nested result list.
TEST(Records, IsHangulCodeChecksLeadAndTrail) {
  struct Case {
    int lead, trail, expected;
  } cases[] = {
      {0xB0, 0xA1, 1}, {0xC8, 0xFE, 1}, {0xC9, 0xA0, 1}, {0xAF, 0xA1, 0},
      {0xCA, 0xA1, 0}, {0xB0, 0x9F, 0}, {0xB0, 0xFF, 0}, {'A', 0, 0},
  };
  for (const auto& c : cases) {
    // Packs the lead byte low, so C9 A0 becomes 0xA0C9.
    const auto code = static_cast<std::uint16_t>(c.lead + 256 * c.trail);
    EXPECT_EQ(charlib::IsHangulCode(code), c.expected) << std::hex << c.lead << ' ' << c.trail;
  }
}

TEST(Records, InitResetsOnlyItsFields) {
  _charinfo ch{};
  ch.nCand = 3;
  ch.spaceKind = 2;
  ch.type = 0x253;
  ch.code[0] = 0xA1B0;
  ch.left = 7;
  // Linking the node to itself gives the reset a non-null pointer to clear.
  ch.next = &ch;
  charlib::InitCharNode(&ch);
  EXPECT_EQ(ch.nCand, 0);
  EXPECT_EQ(ch.spaceKind, 0);
  EXPECT_EQ(ch.type, 0);
  EXPECT_EQ(ch.next, nullptr);
  // The code and the position are not part of the reset and must survive it.
  EXPECT_EQ(ch.code[0], 0xA1B0);
  EXPECT_EQ(ch.left, 7);

  _regioninfo region{};
  region.nLines = 4;
  region.flags = 1;
  region.right = 99;
  charlib::InitRegionNode(&region);
  EXPECT_EQ(region.nLines, 0);
  EXPECT_EQ(region.flags, 0);
  EXPECT_EQ(region.lines, nullptr);
  EXPECT_EQ(region.right, 99);
}

TEST(Records, FreeRegionListReleasesEveryNode) {
  // Two regions, the first with two lines of characters; the sanitizer build reports any leak.
  auto* regions = new _regioninfo{};
  regions->next = new _regioninfo{};
  // Points at the link to fill next, so nodes are appended in order and the value-initialised last
  // link stays null and ends the list.
  _lineinfo** line = &regions->lines;
  for (int l = 0; l < 2; ++l) {
    *line = new _lineinfo{};
    _charinfo** ch = &(*line)->chars;
    for (int c = 0; c < 3; ++c) {
      *ch = new _charinfo{};
      ch = &(*ch)->next;
    }
    line = &(*line)->next;
  }
  // The node counts were left at 0: the release goes by the links alone.
  charlib::FreeRegionList(regions);
  // An empty list is valid input, as the release loops end at once on null.
  charlib::FreeRegionList(nullptr);
  charlib::FreeLineList(nullptr);
  charlib::FreeCharList(nullptr);
}

}  // namespace
