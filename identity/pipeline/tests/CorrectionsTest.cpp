// The correction chain of first-generation fields, as tables of cases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CardRecords.h"
#include "Fields.h"

namespace {

using zdv::CardFields;

// Takes its argument by value, so the caller's fields stay as they were before the correction.
CardFields Corrected(CardFields f) {
  zdv::CorrectCardFields(f);
  return f;
}

// A plausible card, so a case changes just the fields it is about. The number is left empty
// because a number can decide the sex and overrule the birth date.
CardFields Base() {
  CardFields f;
  f.name = "张三";
  f.sex = "男";
  f.nation = "汉族";
  f.birth = "1980/1/26";
  f.address = "北京市东城区建设路1号";
  f.number = "";
  f.issue = "1995/6/1";
  f.validity = "10年";
  return f;
}

// Text after a known nation is dropped and a lacking 族 is added. One matching character can be
// enough, as 甲古 gives 蒙古族; with nothing to go by the result is 汉族.
TEST(FieldCorrections, NationNames) {
  struct Case {
    const char* in;
    const char* out;
  };
  for (const Case& c : {Case{"回族人", "回族"}, Case{"汉", "汉族"}, Case{"", "汉族"},
                        Case{"辑", "彝族"}, Case{"维吾尔族", "维吾尔族"}, Case{"甲古", "蒙古族"},
                        Case{"汉人族", "汉族"}, Case{"甲乙", "汉族"}, Case{"仫佬族人", "仫佬族"}}) {
    CardFields f = Base();
    f.nation = c.in;
    EXPECT_EQ(Corrected(f).nation, c.out) << c.in;
  }
}

// A sex word wins, even behind a stray character. Otherwise the number decides by an odd or even
// digit, the 17th of 18 or the last of 15: ...7748 has 4 there and gives 女, ...7758 has 5 and
// gives 男. Without either the result is 男.
TEST(FieldCorrections, SexFromTheWordOrTheNumber) {
  struct Case {
    const char* sex;
    const char* number;
    const char* out;
  };
  for (const Case& c : {Case{"男", "", "男"}, Case{"x女", "", "女"},
                        Case{"", "110101198001267748", "女"}, Case{"", "110101198001267758", "男"},
                        Case{"", "110101800126774", "女"}, Case{"", "", "男"}}) {
    CardFields f = Base();
    f.sex = c.sex;
    f.number = c.number;
    EXPECT_EQ(Corrected(f).sex, c.out) << c.sex << " " << c.number;
  }
}

// Covers a surname read as two halves, a digit inside the name and misread given-name characters.
// 王 becomes 玉 in second place but stays as the surname, and a name of one character is emptied.
TEST(FieldCorrections, NamesAndSurnames) {
  struct Case {
    const char* in;
    const char* out;
  };
  for (const Case& c : {Case{"弓长三", "张三"}, Case{"王", ""}, Case{"李1明", "李明"},
                        Case{"王建围", "王建国"}, Case{"李攻", "李玫"}, Case{"张王明", "张玉明"},
                        Case{"一李", ""}}) {
    CardFields f = Base();
    f.name = c.in;
    EXPECT_EQ(Corrected(f).name, c.out) << c.in;
  }
}

// A surname swap mends a misreading only: a first character read with a good distance and no
// close rival stays as read, one read poorly or with the swap's target close gets the target,
// and one whose reading nobody told gets it too.
TEST(FieldCorrections, SurnameSwapsOnlyWhereTheFirstCharacterIsInDoubt) {
  struct Case {
    const char* what;
    const char* name;
    const char* lead;  // the first character as read; nullptr when no reading is known
    // The readings taken as good here have distances of 3 to 8, the poor one 35; -1 goes with no
    // known reading.
    int distance;
    std::vector<std::string> close;
    const char* nation;
    const char* out;
  };
  const Case cases[] = {
      {"a well-read 越 stays", "越小明", "越", 6, {}, "汉族", "越小明"},
      {"a well-read 越 with another rival stays", "越小明", "越", 6, {"超"}, "汉族", "越小明"},
      {"a 越 with 赵 close becomes 赵", "越小明", "越", 6, {"超", "赵"}, "汉族", "赵小明"},
      {"a poorly read 越 becomes 赵", "越小明", "越", 35, {}, "汉族", "赵小明"},
      {"a 越 of unknown reading becomes 赵", "越小明", nullptr, -1, {}, "汉族", "赵小明"},
      {"a well-read 红 stays", "红军", "红", 5, {}, "汉族", "红军"},
      {"a 红 with 任 close becomes 任", "红军", "红", 5, {"任"}, "汉族", "任军"},
      {"a 红 of unknown reading becomes 任", "红军", nullptr, -1, {}, "汉族", "任军"},
      {"a well-read 股 stays", "股明", "股", 8, {}, "汉族", "股明"},
      {"a 股 with 殷 close becomes 殷", "股明", "股", 8, {"殷"}, "汉族", "殷明"},
      {"a 旺 with 王 close becomes 王 on a Han card", "旺明", "旺", 7, {"王"}, "汉族", "王明"},
      {"a well-read 旺 stays", "旺明", "旺", 7, {}, "汉族", "旺明"},
      {"a 旺 stays on a card of another nation", "旺明", "旺", 7, {"王"}, "藏族", "旺明"},
      // The reading told is of another character than the one the name now starts with.
      {"a reading of a dropped character tells nothing", "越小明", "一", 3, {}, "汉族",
       "赵小明"},
  };
  for (const Case& c : cases) {
    CardFields f = Base();
    f.name = c.name;
    f.nation = c.nation;
    // Without a lead, nameLeadText keeps its initial value, which is how a case says that no
    // reading is known.
    if (c.lead) f.nameLeadText = c.lead;
    f.nameLead.distance = c.distance;
    f.nameLead.close = c.close;
    EXPECT_EQ(Corrected(f).name, c.out) << c.what;
  }
}

// Months and days are padded to two digits. Damaged years are completed: 995 gives 1995, 005 gives
// 2005, 1C80 and 1080 give 1980. Month 13 becomes 10, and a text without separators such as 19801
// gives an empty date.
TEST(FieldCorrections, DatesEndAsYearMonthDay) {
  struct Case {
    const char* birth;
    const char* issue;
    const char* birthOut;
    const char* issueOut;
  };
  for (const Case& c : {Case{"1980/1/5", "1995/6/1", "1980-01-05", "1995-06-01"},
                        Case{"1980/11/25", "995/06/01", "1980-11-25", "1995-06-01"},
                        Case{"1C80/1/5", "005/1/1", "1980-01-05", "2005-01-01"},
                        Case{"1080/1/5", "1995/13/1", "1980-01-05", "1995-10-01"},
                        Case{"19801", "", "", ""}}) {
    CardFields f = Base();
    f.birth = c.birth;
    f.issue = c.issue;
    const CardFields out = Corrected(f);
    EXPECT_EQ(out.birth, c.birthOut) << c.birth;
    EXPECT_EQ(out.issue, c.issueOut) << c.issue;
  }
}

// Long-term, a count of months and 20年 pass unchanged; the other year counts tried here, 30, 16,
// 12345 and 00, fall back to 10年.
TEST(FieldCorrections, ValidityForms) {
  struct Case {
    const char* in;
    const char* out;
  };
  for (const Case& c : {Case{"长期", "长期"}, Case{"3个月", "3个月"}, Case{"20年", "20年"},
                        Case{"30年", "10年"}, Case{"16年", "10年"}, Case{"12345年", "10年"},
                        Case{"00年", "10年"}}) {
    CardFields f = Base();
    f.validity = c.in;
    EXPECT_EQ(Corrected(f).validity, c.out) << c.in;
  }
}

// An 18-character number holds the birth date in characters 7 to 14, a 15-character one in 7 to 12
// without the century, so 800126 means 1980-01-26. The 17-character number gets its 19 back and
// then a check digit: the weighted sum of the 17 digits is 231, which leaves 0 modulo 11 and gives
// 1. A number that already has 18 characters keeps its last digit, here 8.
TEST(FieldCorrections, BirthAndNumberAgree) {
  struct Case {
    const char* what;
    const char* birth;
    const char* number;
    const char* birthOut;
    const char* numberOut;
  };
  for (const Case& c : {
           Case{"18 characters give the birth date", "1930/1/26", "110101198001267728",
                "1980-01-26", "110101198001267728"},
           Case{"an implausible number year is rewritten from the birth date", "1980/1/26",
                "110101170001267728", "1980-01-26", "110101198001267728"},
           Case{"15 characters", "1980/1/26", "110101800126772", "1980-01-26", "110101800126772"},
           Case{"an unreadable birth date from a plausible number", "", "110101800126772",
                "1980-01-26", "110101800126772"},
           Case{"a 17-character number gains a digit", "1980/1/26", "11010119800126772",
                "1980-01-26", "110101198001267721"},
       }) {
    CardFields f = Base();
    f.birth = c.birth;
    f.number = c.number;
    const CardFields out = Corrected(f);
    EXPECT_EQ(out.birth, c.birthOut) << c.what;
    EXPECT_EQ(out.number, c.numberOut) << c.what;
  }
}

// A province name with nothing after it empties the address. In the other cases one misread
// character of a province, city or county name is replaced and the text around it stays.
TEST(FieldCorrections, AddressEnds) {
  struct Case {
    const char* in;
    const char* out;
  };
  for (const Case& c : {Case{"北京", ""}, Case{"北平市东城区", "北京市东城区"},
                        Case{"江苏省漂阳市", "江苏省溧阳市"}, Case{"河南省詹河县", "河南省唐河县"},
                        Case{"山庆市渝中区", "重庆市渝中区"}}) {
    CardFields f = Base();
    f.address = c.in;
    EXPECT_EQ(Corrected(f).address, c.out) << c.in;
  }
}

}  // namespace
