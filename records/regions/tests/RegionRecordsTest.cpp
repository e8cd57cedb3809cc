// IsHangulCode and the result-list operations.
#include <gtest/gtest.h>

#include "charlib/records.h"

namespace {

// Checks the Hangul code test and the reset, release and copy of result lists on small hand-built
// input. Nodes that the library must free are made with new, while nodes it only resets or reads
// are locals and must not reach the Free functions. A copy is heap memory of its own, so the test
// that asks for one also frees it.
TEST(Records, IsHangulCodeChecksLeadAndTrail) {
  struct Case {
    int lead, trail, expected;
  } cases[] = {
      {0xB0, 0xA1, 1}, {0xC8, 0xFE, 1}, {0xC9, 0xA0, 1}, {0xAF, 0xA1, 0},
      {0xCA, 0xA1, 0}, {0xB0, 0x9F, 0}, {0xB0, 0xFF, 0}, {'A', 0, 0},
  };
  for (const auto& c : cases) {
    // The trail byte goes into the high half: 0xB0 + 256 * 0xA1 is 0xA1B0.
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
  // The link to itself is just a non-null value that the reset must clear; the chain is not
  // walked.
  ch.next = &ch;
  charlib::InitCharNode(&ch);
  EXPECT_EQ(ch.nCand, 0);
  EXPECT_EQ(ch.spaceKind, 0);
  EXPECT_EQ(ch.type, 0);
  EXPECT_EQ(ch.next, nullptr);
  // The candidate and the box edge set above must survive the reset.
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
  // Holds the address of the link to fill, so both lines join one chain in order.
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
  // This one call has to release two regions, two lines and six characters; the second region also
  // covers a null line list.
  charlib::FreeRegionList(regions);
  charlib::FreeRegionList(nullptr);
  charlib::FreeLineList(nullptr);
  charlib::FreeCharList(nullptr);
}

TEST(Records, CopyRegionListCopiesEveryNodeWithTenCandidatesAtMost) {
  // One region of one line with two characters, the second claiming more candidates than a
  // node holds, then a second, empty region.
  _regioninfo source{};
  _regioninfo second{};
  _lineinfo line{};
  _charinfo first{}, crowded{};
  source.nLines = 1, source.flags = 3, source.left = 1, source.top = 2, source.right = 30;
  source.bottom = 40, source.lines = &line, source.next = &second;
  second.flags = 5;
  line.nChars = 2, line.left = 4, line.bottom = 9, line.chars = &first;
  first.nCand = 2, first.spaceKind = 1, first.code[0] = 0xA1B0, first.code[1] = 0xA2B0;
  first.score[0] = 11, first.score[1] = 12, first.right = 8, first.type = 0x253;
  first.next = &crowded;
  // The claim of 14 exceeds the ten array entries, so the copy must cut the count before it reads
  // them.
  crowded.nCand = 14;
  // The codes run from 100 to 109, so finding 109 in entry 9 shows that the last slot was copied.
  for (int i = 0; i < 10; ++i) crowded.code[i] = std::uint16_t(100 + i);

  _regioninfo* copy = charlib::CopyRegionList(&source);
  ASSERT_NE(copy, nullptr);
  // A different address shows a new node, not a shared one.
  EXPECT_NE(copy, &source);
  EXPECT_EQ(copy->nLines, 1);
  EXPECT_EQ(copy->flags, 3);
  EXPECT_EQ(copy->bottom, 40);
  ASSERT_NE(copy->lines, nullptr);
  EXPECT_NE(copy->lines, &line);
  EXPECT_EQ(copy->lines->nChars, 2);
  EXPECT_EQ(copy->lines->bottom, 9);
  EXPECT_EQ(copy->lines->next, nullptr);
  const _charinfo* c = copy->lines->chars;
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->nCand, 2);
  EXPECT_EQ(c->spaceKind, 1);
  EXPECT_EQ(c->code[1], 0xA2B0);
  EXPECT_EQ(c->score[0], 11);
  EXPECT_EQ(c->right, 8);
  EXPECT_EQ(c->type, 0x253);
  ASSERT_NE(c->next, nullptr);
  EXPECT_EQ(c->next->nCand, 10);
  EXPECT_EQ(c->next->code[9], 109);
  EXPECT_EQ(c->next->next, nullptr);
  ASSERT_NE(copy->next, nullptr);
  EXPECT_EQ(copy->next->flags, 5);
  EXPECT_EQ(copy->next->lines, nullptr);
  EXPECT_EQ(copy->next->next, nullptr);
  // Only the copy is freed, since the source nodes live on the stack.
  charlib::FreeRegionList(copy);
  // An empty list copies to null, the same result as running out of memory.
  EXPECT_EQ(charlib::CopyRegionList(nullptr), nullptr);
}

}  // namespace
