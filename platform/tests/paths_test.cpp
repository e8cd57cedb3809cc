/*
 * Checks how names written the Windows way become paths on a file system where case matters, and
 * how a program finds its own folder. SafeFileName decides whether a name may be used at all;
 * JoinPath turns separators, GBK bytes and letter case into the spelling found on disk, and
 * JoinPaths does so for a list. Other tests split paths into parts and try small file helpers on
 * real files. The trees are built in temporary folders, and the fixture puts back the process-wide
 * settings that its test changes.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "test_folder.h"

namespace {

using platform::NameEncoding;
using platform_test::TempFolder;

const std::string kGbkName = "\xE1\xB0\xCD\xD8";  // 岚拓
const std::string kGbkPhotos = "\xD5\xD5\xC6\xAC";  // 照片

TEST(SafeFileName, AcceptsOnlyPlainNames) {
  const struct {
    std::string text;
    // The encoding decides where characters begin. As GBK, 81 5C is one character whose second
    // byte merely looks like a backslash, so a search byte by byte would refuse it; in a\b the
    // same byte stands alone and is refused.
    NameEncoding encoding;
    bool accepted;
  } cases[] = {
      {"A1234567.jpg", NameEncoding::kGbk, true},
      {kGbkName, NameEncoding::kGbk, true},
      {kGbkName + "-01", NameEncoding::kGbk, true},
      {"\x81\x5C", NameEncoding::kGbk, true},  // a GBK character whose trail byte is '\\'
      {"\x81\x7C", NameEncoding::kGbk, true},  // ... and one whose trail byte is '|'
      {"岚拓", NameEncoding::kUtf8, true},
      {std::string(200, 'x'), NameEncoding::kGbk, true},
      {std::string(201, 'x'), NameEncoding::kGbk, false},
      {"", NameEncoding::kGbk, false},
      {".", NameEncoding::kGbk, false},
      {"..", NameEncoding::kUtf8, false},
      {"../x", NameEncoding::kGbk, false},
      {"a\\b", NameEncoding::kGbk, false},
      {"a/b", NameEncoding::kUtf8, false},
      {"/etc", NameEncoding::kGbk, false},
      {"a\x01" "b", NameEncoding::kGbk, false},
      {"a\nb", NameEncoding::kUtf8, false},
      {"a\x7F", NameEncoding::kGbk, false},
      {std::string("a\0b", 3), NameEncoding::kGbk, false},
      {"C:x", NameEncoding::kGbk, false},
      {"a*", NameEncoding::kGbk, false},
      {"a?", NameEncoding::kGbk, false},
      {"\"a\"", NameEncoding::kGbk, false},
      {"<a>", NameEncoding::kGbk, false},
      {"a|b", NameEncoding::kGbk, false},
      {"\xFF" "a", NameEncoding::kGbk, false},        // not GBK
      {kGbkName.substr(0, 3), NameEncoding::kGbk, false},  // half a character
      {kGbkName, NameEncoding::kUtf8, false},          // GBK bytes are not UTF-8
      {"\xC0\xAF", NameEncoding::kUtf8, false},        // an overlong '/'
  };
  for (const auto& c : cases) {
    const auto name = platform::SafeFileName(c.text, c.encoding);
    EXPECT_EQ(name.has_value(), c.accepted) << "[" << c.text << "]";
    if (name) {
      // The answer is yes or no: a name is never cleaned up, since two different inputs could then
      // end up as the same file.
      EXPECT_EQ(*name, c.text) << "a name is never rewritten";
    }
  }
  // The third argument replaces the default limit, which the rows above place at 200: four letters
  // do not fit in three.
  EXPECT_FALSE(platform::SafeFileName("abcd", NameEncoding::kGbk, 3));
}

TEST(JoinPath, MapsSeparatorsCodePageAndCase) {
  TempFolder folder;
  const std::string base = folder.path();
  // The folders have mixed case on disk, so a request in another case can only match by looking at
  // what is there.
  std::filesystem::create_directories(base + "/dispPic/Sub");
  std::filesystem::create_directories(base + "/SaveData");
  std::filesystem::create_directories(base + "/照片");
  folder.Write("SaveData/qmtt.mdb", "");

  const struct {
    std::string relative;
    // The parts are matched against the disk from left to right. For disppic\sub\new.jpg the first
    // two take the spelling found, dispPic and Sub, and new.jpg stays as given because nothing
    // matches it. After a part that does not exist, as in nothere\Sub\x.jpg, the rest keeps its
    // spelling too. Single dots, doubled separators and a separator at the end vanish.
    std::string expected;  // below base
  } cases[] = {
      {"SaveData\\qmtt.mdb", "/SaveData/qmtt.mdb"},
      {"SAVEDATA\\QMTT.MDB", "/SaveData/qmtt.mdb"},
      {"disppic\\sub\\new.jpg", "/dispPic/Sub/new.jpg"},  // the last part need not exist
      {"disppic/SUB/", "/dispPic/Sub"},
      {"nothere\\Sub\\x.jpg", "/nothere/Sub/x.jpg"},
      {kGbkPhotos + "\\" + kGbkName + ".jpg", "/照片/岚拓.jpg"},
      {".\\SaveData\\\\qmtt.mdb", "/SaveData/qmtt.mdb"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::JoinPath(base, c.relative), base + c.expected) << c.relative;
    // A slash at the end of the base must not lead to a doubled one.
    EXPECT_EQ(platform::JoinPath(base + "/", c.relative), base + c.expected) << c.relative;
  }
  // ResolveCase takes a path with '/' and mends its case only; a part that is not found is left
  // alone.
  EXPECT_EQ(platform::ResolveCase(base + "/DISPPIC/sub"), base + "/dispPic/Sub");
  EXPECT_EQ(platform::ResolveCase(base + "/dispPic/none"), base + "/dispPic/none");
}

// Several names at once resolve each as JoinPath resolves it alone: exact spellings, other case,
// missing names, names below a folder, GBK names, a file spelt both ways (the exact one wins).
TEST(JoinPaths, ResolvesEachNameAsJoinPathDoes) {
  TempFolder folder;
  const std::string base = folder.path();
  std::filesystem::create_directories(base + "/dispPic");
  std::filesystem::create_directories(base + "/照片");
  folder.Write("tt.dat", "");
  folder.Write("Barhead.bmp", "");
  folder.Write("TEST.BMP", "");
  // With both spellings on disk, a lookup that ignored case and took the first hit could return
  // the wrong file.
  folder.Write("kk.bmp", "");
  folder.Write("KK.bmp", "");
  folder.Write("岚拓.jpg", "");
  const std::vector<std::string> names = {
      "tt.dat", "barhead.BMP", "test.bmp", "kk.bmp", "none.bmp", "disppic\\x.jpg", "DISPPIC",
      kGbkName + ".JPG", kGbkPhotos, "..", ".", "", "sub/"};
  // The results are compared with JoinPath itself, so odd names such as "..", "." and "" only have
  // to come out the same both ways. The literal checks below guard against both being wrong
  // together.
  for (const std::string& at : {base, base + "/"}) {
    const std::vector<std::string> paths = platform::JoinPaths(at, names);
    // The loop below indexes both lists with the same i, so it may run only when their sizes
    // agree. Names and results keep the same order.
    ASSERT_EQ(paths.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i)
      EXPECT_EQ(paths[i], platform::JoinPath(at, names[i])) << names[i];
  }
  EXPECT_EQ(platform::JoinPaths(base, {"barhead.BMP"})[0], base + "/Barhead.bmp");
  EXPECT_EQ(platform::JoinPaths(base, {"kk.bmp"})[0], base + "/kk.bmp");
  // A base folder that does not exist is no error: the name is joined as it was given.
  EXPECT_EQ(platform::JoinPaths(base + "/nothere", {"a.bmp"})[0], base + "/nothere/a.bmp");
  EXPECT_TRUE(platform::JoinPaths(base, {}).empty());
}

// SUITE_HOME and the folder given to SetProgramFolder are shared by the whole process. SetUp
// removes the variable, and TearDown clears the setting and restores the variable, so neither
// leaks into other tests.
class ProgramFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The value is copied before unsetenv, because the pointer from getenv need not stay valid
    // after it.
    if (const char* home = std::getenv("SUITE_HOME")) saved_ = home;
    unsetenv("SUITE_HOME");
  }
  void TearDown() override {
    platform::SetProgramFolder("");
    if (saved_) setenv("SUITE_HOME", saved_->c_str(), 1);
    else unsetenv("SUITE_HOME");
  }
  // No value means that the variable was not set, which TearDown has to tell from a variable set
  // to empty text.
  std::optional<std::string> saved_;
};

TEST_F(ProgramFolderTest, EnvironmentThenSettingThenExecutable) {
  char exe[PATH_MAX] = {};
  ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
  const std::string program = exe;
  // With neither the variable nor the setting in place, the folder of the running executable is
  // the answer.
  EXPECT_EQ(platform::ProgramFolder(), program.substr(0, program.rfind('/')));

  TempFolder folder;
  platform::SetProgramFolder(folder.path() + "/");
  // The slash at the end is dropped, so ProgramPath below can add its own without doubling it.
  EXPECT_EQ(platform::ProgramFolder(), folder.path());
  EXPECT_EQ(platform::ProgramPath("a\\b.ini"), folder.path() + "/a/b.ini");

  setenv("SUITE_HOME", "/srv/suite//", 1);
  // The setting made above is still in force, so this shows that the variable outranks it. Both
  // slashes at the end are dropped.
  EXPECT_EQ(platform::ProgramFolder(), "/srv/suite");
}

TEST(PathParts, SplitOnEitherSeparator) {
  const struct {
    std::string path;
    // The folder carries no separator at its end, except for the root: /x gives "/". The extension
    // keeps its dot and its case and starts at the last dot of the name, so x.tar.GZ gives .GZ,
    // while dir.d/file has none because its dot belongs to the folder.
    std::string folder, name, extension;
  } cases[] = {
      {"a/b/c.jpg", "a/b", "c.jpg", ".jpg"},
      {"SaveData\\qmtt.mdb", "SaveData", "qmtt.mdb", ".mdb"},
      {"D:\\photos\\x.tar.GZ", "D:\\photos", "x.tar.GZ", ".GZ"},
      {"noext", "", "noext", ""},
      {"/x", "/", "x", ""},
      {"dir.d/file", "dir.d", "file", ""},
      {"照片/岚拓.JPG", "照片", "岚拓.JPG", ".JPG"},
      // GBK text: the 0x5C trail byte of 0x815C is not a separator.
      {"d\\\x81\x5C.jpg", "d", "\x81\x5C.jpg", ".jpg"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::FolderOf(c.path), c.folder) << c.path;
    EXPECT_EQ(platform::FileNameOf(c.path), c.name) << c.path;
    EXPECT_EQ(platform::ExtensionOf(c.path), c.extension) << c.path;
  }
}

TEST(FileHelpers, WorkOnRealFiles) {
  TempFolder folder;
  const std::string a = folder / "a.txt";
  const std::string b = folder / "b.txt";
  EXPECT_FALSE(platform::FileExists(a));
  folder.Write("a.txt", "1");
  folder.Write("b.txt", "22");
  EXPECT_TRUE(platform::FileExists(a));
  EXPECT_FALSE(platform::DirectoryExists(a));
  EXPECT_TRUE(platform::RenameFile(a, b));  // replaces b
  EXPECT_FALSE(platform::FileExists(a));
  EXPECT_EQ(folder.Read("b.txt"), "1");
  // The first rename moved a.txt away, so there is nothing left to rename.
  EXPECT_FALSE(platform::RenameFile(a, b));
  EXPECT_TRUE(platform::RemoveFile(b));
  EXPECT_FALSE(platform::RemoveFile(b));
  EXPECT_TRUE(platform::MakeDirectories(folder / "x/y/z"));
  EXPECT_TRUE(platform::DirectoryExists(folder / "x/y/z"));
  // A folder does not count as a file, just as DirectoryExists above says no for a file.
  EXPECT_FALSE(platform::FileExists(folder / "x"));
  EXPECT_FALSE(platform::RemoveFile(folder / "x"));  // folders are not files
  // Folders that are already there count as success.
  EXPECT_TRUE(platform::MakeDirectories(folder / "x/y"));
  folder.Write("f", "");
  // f is a file, so no folder can be made below it.
  EXPECT_FALSE(platform::MakeDirectories(folder / "f/g"));
}

}  // namespace
