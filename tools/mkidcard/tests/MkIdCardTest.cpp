// mkidcard from the command line: the picture it writes, the identity number it takes or
// completes, and what it refuses.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <QImage>

#include "testkit/IdCard.h"

namespace {

namespace fs = std::filesystem;

struct ToolRun {
  int code = -1;
  std::string out;
};

ToolRun Mkidcard(const std::string& args) {
  ToolRun run;
  const std::string command = std::string(std::getenv("MKIDCARD")) + " " + args + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe)) run.out += buffer;
  const int status = pclose(pipe);
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

class MkIdCard : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() / ("mkidcard-" + std::to_string(getpid()));
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }
  fs::path folder;
};

TEST_F(MkIdCard, WritesACardWithTheNumberItWasGiven) {
  const std::string out = (folder / "front.bmp").string();
  // 17 digits get their check digit.
  const ToolRun run = Mkidcard("--generation 2 --side front --number 11010119900307001 --seed 3 "
                           "--out " + out + " --truth");
  ASSERT_EQ(run.code, 0);
  const std::string number = "11010119900307001" + std::string(1, testkit::IdNumberCheckDigit("11010119900307001"));
  EXPECT_NE(run.out.find("number\t" + number), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("birth\t1990-03-07"), std::string::npos) << run.out;
  const QImage image(QString::fromStdString(out));
  EXPECT_EQ(image.width(), 1011);
  EXPECT_EQ(image.height(), 638);
}

TEST_F(MkIdCard, RefusesWhatCannotMakeACard) {
  const std::string out = (folder / "x.bmp").string();
  for (const std::string& args : std::vector<std::string>{
           "--generation 2 --side front --number 110101199003070012 --out " + out,  // check digit
        "--generation 2 --side front --number 110101900307001 --out " + out,     // 15 on generation 2
        "--generation 3 --side front --out " + out, "--generation 2 --side top --out " + out,
        "--generation 2 --side front --angle 5 --out " + out, "--generation 2 --side front"}) {
    EXPECT_EQ(Mkidcard(args).code, 2) << args;
  }
  EXPECT_FALSE(fs::exists(out));
  EXPECT_EQ(Mkidcard("--generation 1 --side back --number 110101900307001 --out " + out).code, 0);
  EXPECT_TRUE(fs::exists(out));
}

TEST(IdNumbers, CheckDigitRule) {
  EXPECT_EQ(testkit::IdNumberCheckDigit("11010519491231002"), 'X');
  EXPECT_TRUE(testkit::IsValidIdNumber("11010519491231002X"));
  EXPECT_FALSE(testkit::IsValidIdNumber("110105194912310021"));
  EXPECT_TRUE(testkit::IsValidIdNumber(testkit::MakePerson(7, 2).number));
}

// The first-generation issue line: its label starts in the column of the other labels, and its
// four parts (label, date, validity label, validity) never touch and stay inside the card, for
// every length of the date.
TEST(IdCardKit, FirstGenerationIssueLineStandsInTheLabelColumnAndItsPartsNeverTouch) {
  const std::string validityLabel = "\xd3\xd0";  // 有, GBK
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE(seed);
    const testkit::IdCardImage card =
        testkit::RenderIdCard(testkit::MakePerson(seed, 1), 1, testkit::CardSide::kFront, {}, seed);
    const testkit::TruthLine* name = nullptr;
    const testkit::TruthLine* issue = nullptr;
    for (const testkit::TruthLine& line : card.lines) {
      if (line.field == "name") name = &line;
      if (line.field == "issue") issue = &line;
    }
    ASSERT_TRUE(name && issue);
    const auto& c = issue->chars;
    size_t v = 0;
    while (v < c.size() && c[v].text != validityLabel) ++v;
    ASSERT_TRUE(v >= 5 && v + 4 < c.size());
    EXPECT_LE(std::abs(c[0].left - name->chars[0].left), 2);
    // Ends of the label, the date and the validity label, each against the start of the next part.
    for (const auto& [end, next] : {std::pair<size_t, size_t>{3, 4}, {v - 1, v}, {v + 3, v + 4}})
      EXPECT_GE(c[next].left - c[end].right - 1, 6) << "after character " << end;
    EXPECT_LE(c.back().right, card.image.width() - 1 - 40);
  }
}

}  // namespace
