// Wildcard file lists.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "imaging/file_enum.h"
#include "test_support.h"

using namespace imaging_test;

namespace {

// The stream is a temporary, so it is flushed and closed at the end of the statement and the
// one-byte file is complete before any search looks for it.
void Touch(const TempDir& dir, const std::string& name) { std::ofstream(dir.File(name)) << "x"; }

// The table fixes four rules: letter case is ignored on both sides, "?" takes exactly one
// character, "*" may take none, and a trailing ".*" also accepts a name without a dot, so
// "photo.*" takes "photo" but not "photos". "*a*b" against "xxaxxbxb" needs a retry, because the
// second star must pass over the first b to end on the last one.
TEST(Wildcard, MatchesAsWindowsDoes) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.jpg", "photo.jpg", true},       {"*.jpg", "PHOTO.JPG", true},
      {"*.JPG", "photo.jpg", true},       {"*.jpg", "photo.jpeg", false},
      {"*.jpg", "photo.jpg.bak", false},  {"*.jpg", "jpg", false},
      {"UNKNOWPIC*.jpg", "UNKNOWPIC007.jpg", true}, {"UNKNOWPIC*.jpg", "BLANKPIC001.jpg", false},
      {"a?c", "ABC", true},               {"a?c", "ac", false},
      {"*.*", "README", true},            {"*.*", "a.b.c", true},
      {"*.*", ".", true},                 {"*", "..", true},
      {"photo.*", "photo", true},         {"photo.*", "photos", false},
      {"*a*b", "xxaxxbxb", true},         {"*a*b", "xxaxxbx", false},
  };
  for (const Case& c : cases) EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(FileEnum, SortsByteWiseWithTheFolderInFront) {
  TempDir dir;
  // Six of the seven names match: Z.JPG counts despite its case, a.txt does not. The two-byte
  // UTF-8 name must sort last, which holds only if bytes compare as unsigned.
  for (const char* n : {"b.jpg", "A.jpg", "a.jpg", "ab.jpg", "a.txt", "\xc3\xa9.jpg", "Z.JPG"})
    Touch(dir, n);
  CFileEnum files;
  ASSERT_EQ(files.Search(dir.path() + "/*.jpg"), 6);
  files.Sort();
  EXPECT_EQ(files.Index(), 0);
  const std::string f = dir.path() + "/";
  const std::vector<std::string> expect = {f + "A.jpg", f + "Z.JPG", f + "a.jpg",
                                           f + "ab.jpg", f + "b.jpg", f + "\xc3\xa9.jpg"};
  EXPECT_EQ(files.Names(), expect);
}

TEST(FileEnum, HandsOutNamesOneByOne) {
  TempDir dir;
  Touch(dir, "1.bmp");
  Touch(dir, "2.bmp");
  CFileEnum files;
  ASSERT_EQ(files.Search(dir.path() + "/*.bmp"), 2);
  files.Sort();
  files.Search(dir.path() + "/*.bmp");  // a new search: index -1 again
  EXPECT_EQ(files.Index(), -1);
  std::vector<std::string> walked;
  // Three steps over two names move the index from -1 to 0, then 1, and then leave it there.
  for (int i = 0; i < 3; ++i) walked.push_back(files.GetNext());
  EXPECT_NE(walked[0], walked[1]);
  EXPECT_EQ(walked[1], walked[2]) << "the last name again";

  files.Search(dir.path() + "/*.bmp");
  // Asking for the current name straight after a search moves the index from -1 to 0, so no
  // GetNext is needed first.
  const std::string first = files.GetCurrent();
  EXPECT_EQ(files.Index(), 0);
  EXPECT_EQ(first, walked[0]);
}

TEST(FileEnum, EmptyResults) {
  TempDir dir;
  CFileEnum files;
  for (const std::string& pattern : {dir.path() + "/*.jpg", dir.path() + "/missing/*.*"}) {
    EXPECT_EQ(files.Search(pattern), 0) << pattern;
    EXPECT_EQ(files.GetCurrent(), nullptr);
    EXPECT_EQ(files.GetNext(), nullptr);
  }
  files.Sort();  // nothing to sort: index stays
  EXPECT_EQ(files.Index(), -1);
}

TEST(FileEnum, ListsFoldersAndTheDotEntriesAlike) {
  TempDir dir;
  Touch(dir, "x.jpg");
  std::filesystem::create_directory(dir.File("PicCut"));
  CFileEnum files;
  ASSERT_EQ(files.Search(dir.path() + "/*.*"), 4);
  files.Sort();
  const std::string f = dir.path() + "/";
  const std::vector<std::string> expect = {f + ".", f + "..", f + "PicCut", f + "x.jpg"};
  EXPECT_EQ(files.Names(), expect);
}

TEST(FileEnum, FindsTheFolderWhateverItsCaseAndSeparators) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("PicCut"));
  std::ofstream(dir.File("PicCut/UNKNOWPIC001.jpg")) << "x";
  CFileEnum files;
  // The returned name carries the spelling found on disk, not the one in the pattern.
  ASSERT_EQ(files.Search(dir.path() + "\\piccut\\unknowpic*.JPG"), 1);
  EXPECT_STREQ(files.GetCurrent(), dir.File("PicCut/UNKNOWPIC001.jpg").c_str());
}

TEST(DirFileScan, KeepsNamesContainingTheWantedText) {
  TempDir dir;
  for (const char* n : {"photo.jpg", "x.jpg.bak", "photo.jpeg", "Y.JPG", "notes.txt"}) Touch(dir, n);
  DirFileScan scan;
  scan.pattern = dir.path() + "/*";
  // The wanted text may stand anywhere in the name and in any case: x.jpg.bak stays, photo.jpeg
  // goes.
  scan.wanted = ".JPG";
  scan.Scan();
  std::vector<std::string> names = scan.names;
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Y.JPG", "photo.jpg", "x.jpg.bak"}));
  // The same object scans again, so the three names of the first run must be dropped.
  scan.pattern = dir.path() + "/missing/*";
  scan.Scan();
  EXPECT_TRUE(scan.names.empty());
}

}  // namespace
