/*
 * Table-driven checks of cCheckIdCard: whole identity numbers, the conversion from 15 to 18
 * characters, and birth dates on their own.
 */
#include "readers/CheckIdCard.h"

#include <gtest/gtest.h>

namespace {

struct NumberCase {
  const char* number;
  int expected;
  const char* why;
};

// Rows rejected for their date carry a matching check character, so the date alone decides. In the
// 1900 row the weighted sum of the first 17 digits is 141, remainder 9 modulo 11, which calls for
// the 3 it ends in.
const NumberCase kNumbers[] = {
    {"11010519491231002X", 1, "valid, check character X"},
    {"32010219850101008X", 1, "remainder 2 needs X"},
    {"320102198501010080", 0, "remainder 2 with a digit"},
    {"440304199602291234", 1, "29 February of a leap year"},
    {"500101200002294564", 1, "region 50; 2000 is divisible by 400"},
    {"110101190002291233", 0, "1900 is not a leap year"},
    {"110101199704311236", 0, "31 April"},
    {"110101199700011236", 0, "month 00"},
    {"110101199713011235", 0, "month 13"},
    {"110101199701001232", 0, "day 00"},
    {"100101198001011230", 0, "region 10"},
    {"160101198001011231", 0, "region 16"},
    {"90010119800101123X", 0, "region 90"},
    {"11010519491231002x", 0, "lower-case x"},
    {"110105194912310021", 0, "wrong check character"},
    {"11010519491231002", 0, "17 characters"},
    {"1101051949123100", 0, "16 characters"},
    {"110105491231002", 1, "15 digits, century 19"},
    {"110105490229002", 0, "15 digits, 1949 is not a leap year"},
    {"100105491231002", 0, "15 digits, region 10"},
    {"", 0, "empty"},
};

TEST(CheckIdCard, JudgesNumbers) {
  cCheckIdCard check;
  for (const auto& c : kNumbers) {
    EXPECT_EQ(check.Check(c.number), c.expected) << c.number << ": " << c.why;
  }
}

TEST(CheckIdCard, To18InsertsCenturyAndCheckCharacter) {
  cCheckIdCard check;
  // "19" goes in after the six region digits; the 17 digits then sum to 167, remainder 2 modulo
  // 11, hence X. Input of 14 or 18 characters gives an empty string.
  EXPECT_EQ(check.To18("110105491231002"), "11010519491231002X");
  EXPECT_EQ(check.To18("11010549123100"), "");
  EXPECT_EQ(check.To18("11010519491231002X"), "");
}

TEST(CheckIdCard, BirthDates) {
  cCheckIdCard check;
  // 2000 and 1900 pin both sides of the century rule. The last row passes because January has 31
  // days.
  struct {
    const char *y, *m, *d;
    bool ok;
  } dates[] = {{"2000", "02", "29", true},  {"1900", "02", "29", false},
               {"1996", "02", "29", true},  {"1997", "04", "31", false},
               {"1997", "00", "10", false}, {"1997", "13", "10", false},
               {"1997", "01", "00", false}, {"1997", "12", "31", true},
               {"19x7", "1x", "31", true} /* leading digits: month 1 */};
  for (const auto& d : dates) {
    EXPECT_EQ(check.CheckBirthDate(d.y, d.m, d.d), d.ok) << d.y << d.m << d.d;
  }
}

}  // namespace
