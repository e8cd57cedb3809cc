// mkbranding run as a program; its files read back with the records library as the programs do.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "records/BrandingRecord.h"

// Checks the branding tool from outside: the tests start it as a child process, compare its exit
// status and read the file it wrote through the records library. The fixture gives each of these
// tests its own temporary folder, and the tool's path comes from the environment variable
// MKBRANDING. The last test starts nothing and looks at the files already in the build folder
// named by SUITE_BUILD_DIR.
extern char** environ;

namespace {

using records::BrandingSlot;

// Returns the tool's exit status, or -1 when there is none: no path set, no start, or an end by
// signal. The tool itself returns 0 to 2, so -1 matches no expected status.
int RunTool(std::vector<std::string> args) {
  const char* tool = std::getenv("MKBRANDING");
  if (!tool) return -1;
  args.insert(args.begin(), tool);
  std::vector<char*> argv;
  // The pointers lead into the strings of args, which must not change from here until the spawn.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, tool, nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// value() throws for a text GBK cannot hold, so a bad expected text fails the test instead of
// comparing as empty.
std::string Gbk(const char* utf8) { return platform::Utf8ToGbk(utf8).value(); }

class MkBranding : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("MKBRANDING"), nullptr);
    // mkdtemp replaces the X characters in place, so the pattern is a writable string and is
    // copied to dir_ only afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "mkbranding-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // With an error code remove_all reports a failure there instead of throwing out of the
    // clean-up.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string dir_;
};

TEST_F(MkBranding, FiveTextsGoIntoTheFiveSlots) {
  const std::string out = dir_ + "/photoentry/cutsys.conf";  // the folder is made
  ASSERT_EQ(RunTool({"photoentry", out, "证照录入", "产品名称", "制作单位", "访问网站",
                     "http://example.invalid/"}),
            0);
  const auto record = records::ReadBrandingFile(out);
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->Text(BrandingSlot::kCaption), Gbk("证照录入"));
  EXPECT_EQ(record->Text(BrandingSlot::kProductTitle), Gbk("产品名称"));
  EXPECT_EQ(record->Text(BrandingSlot::kMakerLine), Gbk("制作单位"));
  EXPECT_EQ(record->Text(BrandingSlot::kLinkCaption), Gbk("访问网站"));
  // ASCII has the same bytes in GBK, so this text needs no conversion.
  EXPECT_EQ(record->Text(BrandingSlot::kLinkTarget), "http://example.invalid/");
}

TEST_F(MkBranding, DefaultsAreTheProgramCaptions) {
  struct Case {
    const char* program;
    const char* file;
    const char* caption;
  };
  const Case cases[] = {{"photoentry", records::kEntryBrandingFile, "岚拓证照录入系统"},
                        {"cardprint", records::kPrintBrandingFile, "岚拓证照粘贴卡打印系统"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    // Only program and output are passed, which makes the tool use its default caption for both
    // the window and the product title.
    ASSERT_EQ(RunTool({c.program, dir_ + "/" + c.file}), 0);
    const auto record = records::LoadBranding(dir_, c.file);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->Text(BrandingSlot::kCaption), Gbk(c.caption));
    EXPECT_EQ(record->Text(BrandingSlot::kProductTitle), Gbk(c.caption));
    EXPECT_EQ(record->Text(BrandingSlot::kMakerLine), "");
  }
}

TEST_F(MkBranding, RefusesBadArguments) {
  const std::string out = dir_ + "/x.conf";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int status;
  };
  // Status 2 stands for wrong arguments, 1 for a text that was refused. Four texts make argc 7,
  // and the tool takes only 3 or 8.
  const Case cases[] = {
      {"no output", {"photoentry"}, 2},
      {"unknown program", {"setup", out}, 2},
      {"four texts", {"cardprint", out, "a", "b", "c", "d"}, 2},
      {"link caption too long", {"cardprint", out, "a", "b", "c", std::string(50, 'x'), "e"}, 1},
      {"caption of 50 Chinese characters", {"cardprint", out, [] {
         std::string s;
         // The slot limit counts GBK bytes, not characters: 50 of these are 100 bytes in GBK.
         for (int i = 0; i < 50; ++i) s += "证";
         return s;
       }(), "b", "c", "d", "e"}, 1},
      {"text not in GBK", {"cardprint", out, "\xF0\x9F\x98\x80", "b", "c", "d", "e"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(RunTool(c.args), c.status);
    // All cases share one path, so this also shows that no earlier case left a file; the tool
    // checks every text before it writes.
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

// The build lays a branding file into each program folder.
TEST(BuildBrandingFiles, EachProgramFolderHasOne) {
  const char* build = std::getenv("SUITE_BUILD_DIR");
  ASSERT_NE(build, nullptr);
  struct Case {
    const char* folder;
    const char* file;
    const char* caption;
  };
  const Case cases[] = {{"photoentry", records::kEntryBrandingFile, "岚拓证照录入系统"},
                        {"cardprint", records::kPrintBrandingFile, "岚拓证照粘贴卡打印系统"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    const auto record = records::LoadBranding(std::string(build) + "/dist/" + c.folder, c.file);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->Text(BrandingSlot::kCaption), Gbk(c.caption));
  }
}

}  // namespace
