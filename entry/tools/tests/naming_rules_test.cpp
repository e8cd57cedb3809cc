// The naming rules: namingmethod.ini as the tab reads and writes it, the checks before a save and
// the serial names.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/codepage.h"
#include "platform/profile.h"
#include "testkit/TestSupport.h"
#include "tools/naming_rules.h"

using namespace entrytools;

namespace {
// The default "<missing>" tells an absent key from one that is present but empty: connect reads as
// "" after a serial save, while prefix reads as "<missing>" when its kind was never saved.
std::string Key(const std::string& ini, const char* key) {
  return platform::ProfileString(kNamingSection, key, "<missing>", ini);
}
// The stream is a temporary, so the file is flushed and closed at the end of the statement, before
// any reader opens it. Binary mode keeps the \r\n as given, and each call replaces the whole file.
void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}
}  // namespace

TEST(NamingRules, NoFileOpensOnSerialNamesWithEmptyEditsAndRefusesTheSave) {
  testkit::TempFolder folder;
  const std::string ini = folder.File(kNamingFile);
  NamingTab tab = FillNamingTab(ReadNamingRules(ini));
  EXPECT_EQ(tab.kind, NamingKind::kSerial);
  EXPECT_TRUE(tab.prefix.empty() && tab.serialCount.empty() && tab.serialStart.empty() &&
              tab.postFix.empty() && tab.connect.empty());
  // Count and start are both empty here, and the count is the problem reported: the check stops at
  // one problem and looks at the count before the start.
  EXPECT_EQ(CheckNamingTab(tab), NamingProblem::kSerialCount);
  EXPECT_EQ(NamingProblemText(NamingProblem::kSerialCount), "请输入一个大于0的数字!");
  EXPECT_FALSE(SaveNamingTab(tab, "", ini));
  std::ifstream probe(ini);
  EXPECT_FALSE(probe.good()) << "a refused save writes nothing";

  tab.Defaults();
  ASSERT_TRUE(SaveNamingTab(tab, "", ini));
  // An empty previous name starts the series. The defaults give the prefix QMpic, no connector,
  // four digits and the start 1.
  EXPECT_EQ(MakeSerialName("", ini), "QMpic0001.jpg");
}

TEST(NamingRules, SerialSaveWritesItsKeysAndKeepsTheOthers) {
  testkit::TempFolder folder;
  const std::string ini = folder.File(kNamingFile);
  // The file holds keys of the code kind only. The serial save has to add its own keys and leave
  // these lines as they are.
  WriteFile(ini, "[method]\r\nBarType=3\r\nOcrAttribute= No: \r\nOcrPlace=8\r\nExtFileName=s1\r\n");
  NamingTab tab = FillNamingTab(ReadNamingRules(ini));
  tab.ChooseKind(NamingKind::kSerial);
  tab.Defaults();
  // Blanks around a number must pass the check. Key reads through the trimming profile reader, so
  // it sees "12".
  tab.serialStart = " 12 ";
  ASSERT_TRUE(SaveNamingTab(tab, "sheet", ini));
  EXPECT_EQ(Key(ini, "AutoNaming"), "1");
  EXPECT_EQ(Key(ini, "prefix"), "QMpic");
  EXPECT_EQ(Key(ini, "connect"), "");
  EXPECT_EQ(Key(ini, "SerialCount"), "4");
  EXPECT_EQ(Key(ini, "SerialStart"), "12");
  EXPECT_EQ(Key(ini, "PostFix"), "4,13,14");
  // Neither of these two switches was in the file, so the save itself writes them as 0.
  EXPECT_EQ(Key(ini, "BarRenameOriginal"), "0");
  EXPECT_EQ(Key(ini, "OpenIdRecognition"), "0");
  EXPECT_EQ(Key(ini, "BarType"), "3");
  EXPECT_EQ(Key(ini, "OcrPlace"), "8");
  // The save was given "sheet", yet in the serial kind ExtFileName keeps the value the file had.
  EXPECT_EQ(Key(ini, "ExtFileName"), "s1");
}

TEST(NamingRules, CodeNamingByOcrWritesTheOcrValuesAsTyped) {
  testkit::TempFolder folder;
  const std::string ini = folder.File(kNamingFile);
  NamingTab tab;
  tab.Defaults();
  tab.ChooseKind(NamingKind::kByCode);
  // Item 3 is the one that shows the OCR edits, and only with it are attribute and place filled in
  // below.
  tab.ChooseBarItem(3);
  EXPECT_TRUE(tab.ocrShown);
  // The literals in this source are UTF-8 while the ini file is GBK, so both the value and the
  // text searched for below are converted.
  tab.attribute = platform::Utf8ToGbkLossy(" 编号 ");
  tab.place = "8";
  ASSERT_TRUE(SaveNamingTab(tab, "", ini));
  EXPECT_EQ(Key(ini, "AutoNaming"), "0");
  EXPECT_EQ(Key(ini, "BarType"), "3");
  // Values are written as typed; the profile reader trims surrounding blanks on reading.
  std::stringstream raw;
  // The file is read raw because Key would trim the blanks this check is about.
  raw << std::ifstream(ini, std::ios::binary).rdbuf();
  EXPECT_NE(raw.str().find(platform::Utf8ToGbkLossy("OcrAttribute= 编号 ")), std::string::npos);
  EXPECT_EQ(Key(ini, "prefix"), "<missing>") << "serial keys belong to another kind";

  // Choosing the identity number turns recognition of the card copy on; it may be turned off.
  tab.ChooseBarItem(4);
  EXPECT_TRUE(tab.openIdRec);
  EXPECT_FALSE(tab.ocrShown);
  // Choosing item 4 sets the switch, so it must be cleared after the choice. The save then has to
  // write the cleared value and not derive it again from BarType=4.
  tab.openIdRec = false;
  ASSERT_TRUE(SaveNamingTab(tab, "", ini));
  EXPECT_EQ(Key(ini, "OpenIdRecognition"), "0");
  EXPECT_EQ(Key(ini, "BarType"), "4");
}

TEST(NamingRules, FillFollowsTheFile) {
  testkit::TempFolder folder;
  const std::string ini = folder.File(kNamingFile);
  // Each row gives the lines that differ and the tab state they must lead to. A BarType outside
  // the known items falls back to 0, an unknown AutoNaming falls back to serial names, and BarType
  // counts only for code naming: AutoNaming=2 with BarType=3 still gives item 0.
  struct Case {
    std::string file;
    NamingKind kind;
    int item;
    bool ocr;
  } cases[] = {
      {"AutoNaming=0\r\nBarType=7\r\n", NamingKind::kByCode, 0, false},
      {"AutoNaming=0\r\nBarType=3\r\n", NamingKind::kByCode, 3, true},
      {"AutoNaming=0\r\nBarType=4\r\n", NamingKind::kByCode, 4, false},
      {"AutoNaming=2\r\nBarType=3\r\n", NamingKind::kSourceName, 0, false},
      {"AutoNaming=9\r\n", NamingKind::kSerial, 0, false},
  };
  for (const Case& c : cases) {
    WriteFile(ini, "[method]\r\n" + c.file + "OpenIdRecognition=1\r\nSerialCount=6\r\n");
    const NamingTab tab = FillNamingTab(ReadNamingRules(ini));
    EXPECT_EQ(tab.kind, c.kind) << c.file;
    EXPECT_EQ(tab.barItem, c.item) << c.file;
    EXPECT_EQ(tab.ocrShown, c.ocr) << c.file;
    // The switch follows the file's value of 1 in every row, not only where item 4 is chosen.
    EXPECT_TRUE(tab.openIdRec);
    EXPECT_EQ(tab.serialCount, "6") << "serial edits are filled whatever the kind";
  }
}

TEST(NamingRules, ChecksBeforeSaving) {
  // Each row changes one field of a valid default tab, so the problem reported can come only from
  // that field. The count and start are checked in all kinds, the prefix only where serial names
  // use it, and the OCR place with item 3. An empty place is accepted, an empty or blank start is
  // not.
  struct Case {
    const char* what;
    NamingKind kind;
    int item;
    std::string NamingTab::*field;
    std::string value;
    NamingProblem expected;
  } cases[] = {
      {"count zero", NamingKind::kSerial, 0, &NamingTab::serialCount, "0", NamingProblem::kSerialCount},
      {"count text", NamingKind::kSourceName, 0, &NamingTab::serialCount, "four", NamingProblem::kSerialCount},
      {"start negative", NamingKind::kSerial, 0, &NamingTab::serialStart, "-3", NamingProblem::kSerialStart},
      {"start blank", NamingKind::kByCode, 0, &NamingTab::serialStart, "  ", NamingProblem::kSerialStart},
      {"prefix separator", NamingKind::kSerial, 0, &NamingTab::prefix, "../up", NamingProblem::kPrefix},
      {"connect separator", NamingKind::kSerial, 0, &NamingTab::connect, "\\", NamingProblem::kConnect},
      {"connect colon", NamingKind::kSerial, 0, &NamingTab::connect, ":", NamingProblem::kConnect},
      // Serial names read at most 99 bytes of the prefix and of the connector.
      {"prefix too long", NamingKind::kSerial, 0, &NamingTab::prefix, "QM" + std::string(106, '\xB7') + "pic",
       NamingProblem::kPrefix},
      {"prefix of 99 bytes", NamingKind::kSerial, 0, &NamingTab::prefix, std::string(99, 'p'), NamingProblem::kNone},
      {"connect too long", NamingKind::kSerial, 0, &NamingTab::connect, std::string(100, '_'), NamingProblem::kConnect},
      {"postfix text", NamingKind::kSerial, 0, &NamingTab::postFix, "4,x", NamingProblem::kPostFix},
      {"postfix every digit", NamingKind::kSerial, 0, &NamingTab::postFix, "0,1,2,3,4,5,6,7,8,9",
       NamingProblem::kPostFix},
      {"postfix full-width", NamingKind::kSerial, 0, &NamingTab::postFix, platform::Utf8ToGbkLossy("4，13，14"),
       NamingProblem::kNone},
      {"ocr place text", NamingKind::kByCode, 3, &NamingTab::place, "eight", NamingProblem::kOcrPlace},
      {"ocr place negative", NamingKind::kByCode, 3, &NamingTab::place, "-1", NamingProblem::kOcrPlace},
      {"ocr place empty", NamingKind::kByCode, 3, &NamingTab::place, "", NamingProblem::kNone},
      {"bad prefix on code naming", NamingKind::kByCode, 0, &NamingTab::prefix, "a/b", NamingProblem::kNone},
  };
  for (const Case& c : cases) {
    NamingTab tab;
    tab.Defaults();
    tab.ChooseKind(c.kind);
    tab.ChooseBarItem(c.item);
    // The field is set last, so that nothing the two choices do to the tab can overwrite the value
    // under test. The member pointer lets one loop reach any of the text fields.
    tab.*(c.field) = c.value;
    EXPECT_EQ(CheckNamingTab(tab), c.expected) << c.what;
  }
}

TEST(NamingRules, SerialNames) {
  testkit::TempFolder folder;
  const std::string ini = folder.File(kNamingFile);
  // Rewrites the whole file with the prefix P, the connector "-" and the start 1, so the following
  // names depend only on the count and the skip list given here.
  auto rules = [&](const std::string& count, const std::string& list) {
    WriteFile(ini, "[method]\r\nprefix=P\r\nconnect=-\r\nSerialCount=" + count +
                       "\r\nSerialStart=1\r\nPostFix=" + list + "\r\n");
  };
  rules("4", "4,13,14");
  std::vector<std::string> names;
  std::string previous;
  // Each name is fed back as the previous one, as in a real series. The list skips 4, so eight
  // names run from 1 to 9. value() throws if no name comes back, which fails the test at once.
  for (int i = 0; i < 8; ++i) names.push_back(previous = MakeSerialName(previous, ini).value());
  EXPECT_EQ(names, (std::vector<std::string>{"P-0001.jpg", "P-0002.jpg", "P-0003.jpg", "P-0005.jpg",
                                             "P-0006.jpg", "P-0007.jpg", "P-0008.jpg", "P-0009.jpg"}));
  // After 12 both 13 and 14 are in the list, so skipping has to repeat until a free serial, 15, is
  // found.
  EXPECT_EQ(MakeSerialName("P-0012.jpg", ini), "P-0015.jpg");
  // 24 is not in the list itself but is skipped because it ends in 4.
  EXPECT_EQ(MakeSerialName("P-0023.jpg", ini), "P-0025.jpg");
  rules("4", platform::Utf8ToGbkLossy("4，13，14"));
  EXPECT_EQ(MakeSerialName("P-0012.jpg", ini), "P-0015.jpg");
  rules("4", "12345");
  // "12345" is one entry and not five digits; otherwise 5 would be skipped too.
  EXPECT_EQ(MakeSerialName("P-0004.jpg", ini), "P-0005.jpg");
  rules("2", "");
  // The count is a minimum width: 99 + 1 needs three digits and is neither cut nor wrapped round.
  EXPECT_EQ(MakeSerialName("P-99.jpg", ini), "P-100.jpg");
  EXPECT_EQ(MakeSerialName("P-100.jpg", ini), "P-101.jpg") << "a serial past its width goes on";
  rules("1", "");
  EXPECT_EQ(MakeSerialName("P-10.jpg", ini), "P-11.jpg");
  // The previous name does not begin with "P-", so only as many final digits as the count are
  // read: one digit of "10" is 0, and the next serial is 1. With the matching text above, the
  // whole number 10 is read.
  EXPECT_EQ(MakeSerialName("Q-10.jpg", ini), "P-1.jpg") << "another text: the width's digits";
  rules("2", "");
  EXPECT_EQ(MakeSerialName("x.jpg", ini), "P-01.jpg") << "unreadable digits start again";
  // A list that skips every serial gives no name instead of searching for ever.
  rules("1", "0,1,2,3,4,5,6,7,8,9");
  // Every serial ends in one of the ten digits, so the search can never succeed and must end by
  // itself.
  EXPECT_EQ(MakeSerialName("", ini), std::nullopt);
}
