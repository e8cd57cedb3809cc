/*
 * Checks reading and writing INI files by the rules of the Windows profile calls, with names and
 * values in GBK. One tricky file is read through the call that opens it each time and through a
 * snapshot that reads it once, and both must agree. Writes are checked by comparing the whole file
 * after each step. A batch, which takes writes and stores them on Commit, must leave the same
 * bytes as the same writes made one by one. Names match without regard to letter case, but the
 * bytes of a GBK character are not folded or split.
 */
#include "platform/profile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_folder.h"

namespace {

using platform_test::TempFolder;

// GBK bytes of the names used below.
const std::string kGbkTitle = "\xE1\xB0\xCD\xD8";    // 岚拓
const std::string kGbkSection = "\xC9\xE8\xD6\xC3";  // 设置
const std::string kGbkKey = "\xC2\xB7\xBE\xB6";      // 路径
// Two different GBK characters whose trail bytes are 'A' and 'a' (0x8141, 0x8161).
const std::string kTrailUpper = "\x81\x41";
// A GBK character whose trail byte is ']' (0x815D).
const std::string kTrailBracket = "\x81\x5D";
// Folding case byte by byte would turn 81 41 into 81 61 and make these two names equal, so a
// lookup of one must not find the section of the other.
const std::string kTrailLower = "\x81\x61";

// The lines carry no line ends, so that one list serves every form of the file. Several are traps:
// "[broken" has no ']' and therefore opens no section, so after=3 still belongs to Other, and Late
// stands under a second [main], which a lookup for Main does not reach.
std::vector<std::string> IniLines() {
  return {"; settings of the program",
          "[Main]",
          "Name = \"  quoted  \" ",
          "Count=12ab",
          "Neg= -34",
          "Plus=+7",
          "Word=abc",
          "Empty=",
          "Title=" + kGbkTitle,
          "",
          "[ " + kGbkSection + " ]",
          kGbkKey + "=D:\\photos",
          "[" + kTrailUpper + "]",
          "x=1",
          "[Other] ; trailing ] note",
          "k=v",
          "[broken",
          "bare",
          "after=3",
          "[" + kTrailBracket + "]",
          "b=2",
          "[main]",
          "Late=1"};
}

// The end goes after each line, the last one included.
std::string Join(const std::vector<std::string>& lines, const std::string& end) {
  std::string s;
  for (const auto& l : lines) s += l + end;
  return s;
}

// One call of GetPrivateProfileString and its answer. A null section asks for the list of
// sections, and a null key for the list of keys in a section.
struct ReadCase {
  const char* what;
  const char* section;  // nullptr for the section list
  const char* key;      // nullptr for the key list
  const char* fallback;
  // The buffer size given to the call, with room for the terminator: size 5 holds all of 12ab, and
  // size 3 holds only 12.
  uint32_t size;
  std::string expected;  // bytes including the NULs of a list
  // Counts the bytes without the final NUL. A value that is cut gives size - 1, so Count in 3
  // bytes gives 2. A list ends in two NULs, so a cut one gives size - 2: the keys of Main in 9
  // bytes are Name, NUL, Co and two NULs, which counts as 7.
  uint32_t returned;
};

// The parameter names the form of the file, so the same expectations run once for each form.
class ProfileRead : public ::testing::TestWithParam<const char*> {};

TEST_P(ProfileRead, FollowsTheWindowsRules) {
  TempFolder folder;
  const std::string file = folder / "suite.ini";
  const std::string form = GetParam();
  if (form == "crlf") folder.Write("suite.ini", Join(IniLines(), "\r\n"));
  // The byte order mark is the UTF-8 one while the text after it is GBK. It must not change how
  // the text is read: the GBK values are expected back byte for byte in both forms.
  if (form == "lf+bom") folder.Write("suite.ini", "\xEF\xBB\xBF" + Join(IniLines(), "\n"));

  using namespace std::string_literals;
  // The s suffix keeps the NULs inside the literals; without it each would end at the first one.
  // The list holds every section line in file order, so main appears again in its own spelling
  // although lookups stop at the first, and "[broken" is absent.
  const std::string sections = "Main\0"s + kGbkSection + "\0"s + kTrailUpper + "\0Other\0"s +
                               kTrailBracket + "\0main\0\0"s;
  const ReadCase cases[] = {
      {"quotes and blanks", "main", "NAME", "", 64, "  quoted  ", 10},
      {"value cut to size-1", "Main", "Count", "", 3, "12", 2},
      {"exact fit", "Main", "Count", "", 5, "12ab", 4},
      {"empty value", "Main", "Empty", "dflt", 64, "", 0},
      {"GBK value", "Main", "Title", "", 64, kGbkTitle, 4},
      {"GBK section and key", kGbkSection.c_str(), kGbkKey.c_str(), "", 64, "D:\\photos", 9},
      {"trail byte is no letter", kTrailLower.c_str(), "x", "no", 64, "no", 2},
      {"same trail byte", kTrailUpper.c_str(), "X", "no", 64, "1", 1},
      {"trail byte ']' in a section name", kTrailBracket.c_str(), "b", "no", 64, "2", 1},
      {"missing key, default without trailing blanks", "Main", "None", "dflt  ", 64, "dflt", 4},
      {"missing section", "Nowhere", "k", "d", 64, "d", 1},
      {"null default", "Main", "None", nullptr, 64, "", 0},
      {"a key without '='", "Other", "bare", "d", 64, "", 0},
      {"a '[' line without ']' is no section", "Other", "after", "d", 64, "3", 1},
      {"only the first section of a name is looked in", "Main", "Late", "no", 64, "no", 2},
      {"key list", "OTHER", nullptr, "", 64, "k\0bare\0after\0\0"s, 13},
      {"key list cut", "Main", nullptr, "", 9, "Name\0Co\0\0"s, 7},
      {"section list", nullptr, nullptr, "", 64, sections, static_cast<uint32_t>(sections.size() - 1)},
      {"section list cut", nullptr, nullptr, "", 4, "Ma\0\0"s, 2},
      {"list of a missing section gives the default", "Nowhere", nullptr, "d", 64, "d", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The string is four bytes longer than the size given to the call and filled with a marker, so
    // the last check of the round can see a write past the end.
    std::string buffer(c.size + 4, '\x7E');
    const uint32_t n = platform::GetPrivateProfileString(c.section, c.key, c.fallback,
                                                         buffer.data(), c.size, file);
    EXPECT_EQ(n, c.returned);
    // A value is compared together with its terminator, which has to be added to the expected
    // text; the expected text of a list already holds its NULs. When a list is asked for but the
    // section is missing, only the default's own bytes are compared.
    const size_t compared = c.section && c.key ? c.returned + 1 : c.expected.size();
    const std::string expected = c.section && c.key ? c.expected + '\0' : c.expected;
    EXPECT_EQ(buffer.substr(0, compared), expected);
    EXPECT_EQ(buffer.substr(c.size), std::string(4, '\x7E')) << "wrote past the buffer";
  }

  const struct {
    const char* key;
    int expected;
  } ints[] = {{"Count", 12}, {"Neg", -34}, {"Plus", 7}, {"Word", 0},
              {"Empty", 0},  {"Title", 0}, {"Missing", 99}};
  // The number at the start of the value counts and the rest is ignored: 12ab gives 12, and abc
  // gives 0. The default 99 appears only for a missing key; an empty value gives 0.
  for (const auto& c : ints) {
    EXPECT_EQ(platform::GetPrivateProfileInt("MAIN", c.key, 99, file), c.expected) << c.key;
  }
  EXPECT_EQ(platform::ProfileString("Main", "Title", "", file), kGbkTitle);
}

// The snapshot answers as the call that reads the file each time, on the same tricky file.
TEST_P(ProfileRead, SnapshotAnswersAsTheFileRead) {
  TempFolder folder;
  const std::string file = folder / "suite.ini";
  const std::string form = GetParam();
  if (form == "crlf") folder.Write("suite.ini", Join(IniLines(), "\r\n"));
  if (form == "lf+bom") folder.Write("suite.ini", "\xEF\xBB\xBF" + Join(IniLines(), "\n"));
  // Made while the file still holds its first contents. The end of the test relies on this when it
  // overwrites the file and asks again.
  const platform::ProfileSnapshot snapshot(file);
  const std::pair<std::string, std::string> names[] = {
      {"MAIN", "Count"}, {"main", "neg"},  {"Main", "Plus"},     {"Main", "Word"},
      {"Main", "Late"},  {"Main", "None"}, {kGbkSection, kGbkKey}, {kTrailUpper, "X"},
      {kTrailLower, "x"}, {kTrailBracket, "b"}, {"Other", "bare"}, {"Other", "after"},
      {"broken", "bare"}, {"Nowhere", "k"}, {"", "x"},
  };
  for (const auto& [section, key] : names) {
    // Comparing the two readers covers the odd names without working out each number; the fixed
    // numbers below catch the case where both are wrong in the same way.
    EXPECT_EQ(snapshot.GetInt(section.c_str(), key.c_str(), 99),
              platform::GetPrivateProfileInt(section.c_str(), key.c_str(), 99, file))
        << section << "/" << key;
  }
  EXPECT_EQ(snapshot.GetInt("Main", "Neg", 0), -34);
  EXPECT_EQ(snapshot.GetInt(kTrailUpper.c_str(), "x", 0), 1);
  // A null section or key gives the default here and no list, since the result is a number.
  EXPECT_EQ(snapshot.GetInt(nullptr, "x", 5), 5);
  EXPECT_EQ(snapshot.GetInt("Main", nullptr, 5), 5);
  // Sections are found with the keys' case folding, never inside a GBK character.
  EXPECT_TRUE(snapshot.HasSection("mAIN"));
  EXPECT_TRUE(snapshot.HasSection(kTrailUpper.c_str()));
  EXPECT_FALSE(snapshot.HasSection(kTrailLower.c_str()));
  EXPECT_TRUE(snapshot.HasSection(kTrailBracket.c_str()));
  EXPECT_FALSE(snapshot.HasSection("Nowhere"));
  EXPECT_FALSE(snapshot.HasSection(nullptr));
  // Read once: a later change of the file is not seen.
  folder.Write("suite.ini", "[Main]\r\nCount=1\r\n");
  // The file now says 1, but the snapshot still answers with the 12 of 12ab.
  EXPECT_EQ(snapshot.GetInt("Main", "Count", 0), 12);
  // A missing file makes an empty snapshot, so each question gets its default.
  EXPECT_EQ(platform::ProfileSnapshot(folder / "none.ini").GetInt("Main", "Count", -5), -5);
}

// The strings have to match the comparisons on form in the tests: with any other value no file
// would be written.
INSTANTIATE_TEST_SUITE_P(LineForms, ProfileRead, ::testing::Values("crlf", "lf+bom"));

TEST(ProfileRead, MissingFileGivesTheDefault) {
  TempFolder folder;
  const std::string file = folder / "none.ini";
  char buffer[8];
  EXPECT_EQ(platform::GetPrivateProfileString("A", "b", "default", buffer, sizeof buffer, file), 7u);
  EXPECT_STREQ(buffer, "default");
  // Four bytes hold three letters and the terminator. The default is cut like a value from the
  // file, and the count is again size - 1.
  EXPECT_EQ(platform::GetPrivateProfileString("A", "b", "default", buffer, 4, file), 3u);
  EXPECT_STREQ(buffer, "def");
  // With size 0 there is no room even for a terminator, so the count is 0.
  EXPECT_EQ(platform::GetPrivateProfileString("A", "b", "x", buffer, 0, file), 0u);
  EXPECT_EQ(platform::GetPrivateProfileInt("A", "b", -5, file), -5);
  EXPECT_EQ(platform::ProfileString("A", "b", "fallback", file), "fallback");
}

TEST(ProfileWrite, KeepsOrderAndEditsInPlace) {
  TempFolder folder;
  const std::string file = folder / "out.ini";
  // Each step edits the file that the step before it left, so the order of the rows matters.
  const struct {
    const char* what;
    const char* section;
    const char* key;
    // A null value deletes the key, and a null key deletes the whole section with its lines.
    const char* value;
    std::string expected;  // the whole file afterwards
  } steps[] = {
      {"creates the file", "A", "x", "1", "[A]\r\nx=1\r\n"},
      {"adds a key to the section", "a", "y", "2", "[A]\r\nx=1\r\ny=2\r\n"},
      {"adds a section at the end", "B", "z", "3", "[A]\r\nx=1\r\ny=2\r\n[B]\r\nz=3\r\n"},
      {"replaces, keeping the key's spelling", "A", "X", "9",
       "[A]\r\nx=9\r\ny=2\r\n[B]\r\nz=3\r\n"},
      {"GBK value", "B", "t", kGbkTitle.c_str(),
       "[A]\r\nx=9\r\ny=2\r\n[B]\r\nz=3\r\nt=" + kGbkTitle + "\r\n"},
      {"deletes a key", "A", "y", nullptr, "[A]\r\nx=9\r\n[B]\r\nz=3\r\nt=" + kGbkTitle + "\r\n"},
      {"deleting a missing key changes nothing", "A", "none", nullptr,
       "[A]\r\nx=9\r\n[B]\r\nz=3\r\nt=" + kGbkTitle + "\r\n"},
      {"deletes a section", "b", nullptr, nullptr, "[A]\r\nx=9\r\n"},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    // Deleting a key that is not there also returns true, since the file already is as asked.
    EXPECT_TRUE(platform::WritePrivateProfileString(s.section, s.key, s.value, file));
    EXPECT_EQ(folder.Read("out.ini"), s.expected);
  }
  EXPECT_EQ(folder.EntryCount(), 1u) << "a temporary file was left behind";
}

TEST(ProfileWrite, KeepsCommentsAndBlankSeparators) {
  TempFolder folder;
  folder.Write("in.ini", "; head\n[A]\nx=1\n; note\n\n[B]\nz=3\n");
  ASSERT_TRUE(platform::WritePrivateProfileString("A", "new", "v", folder / "in.ini"));
  // The new key goes below the last line of its section that is not blank, here the note, so the
  // blank line still separates [A] from [B]. The file came with LF line ends, and all its lines
  // are written back with CR LF, also those that did not change.
  EXPECT_EQ(folder.Read("in.ini"), "; head\r\n[A]\r\nx=1\r\n; note\r\nnew=v\r\n\r\n[B]\r\nz=3\r\n");
}

TEST(ProfileWrite, RefusesWhatWouldDamageTheFile) {
  TempFolder folder;
  const std::string file = folder / "f.ini";
  folder.Write("f.ini", "[A]\r\nx=1\r\n");
  // Without a section there is no place for the key, so the write is refused and not turned into
  // some other edit.
  EXPECT_FALSE(platform::WritePrivateProfileString(nullptr, "x", "2", file));
  // A line break in the value would let the text after it start lines of its own, here a new
  // section with a key. The section name below is refused for the same reason.
  EXPECT_FALSE(platform::WritePrivateProfileString("A", "x", "2\r\n[Evil]\r\ny=1", file));
  EXPECT_FALSE(platform::WritePrivateProfileString("A\n", "x", "2", file));
  // A name ending in the first byte of a GBK character would swallow the ']' or '=' after it:
  // written, it could never be read back.
  EXPECT_FALSE(platform::WritePrivateProfileString("se\xA2", "a", "-7", file));
  EXPECT_FALSE(platform::WritePrivateProfileString("A", "x\xD5", "2", file));
  EXPECT_FALSE(platform::WritePrivateProfileString("A", "x", "2", folder / "no/such/f.ini"));
  // Each refusal above has to leave the bytes as they were, not merely return false.
  EXPECT_EQ(folder.Read("f.ini"), "[A]\r\nx=1\r\n");
  // Deleting from a missing file succeeds and creates nothing.
  EXPECT_TRUE(platform::WritePrivateProfileString("A", "x", nullptr, folder / "none.ini"));
  EXPECT_TRUE(platform::WritePrivateProfileString("A", nullptr, nullptr, folder / "none.ini"));
  EXPECT_EQ(folder.EntryCount(), 1u);
}

// The same writes made one by one and as one batch leave the same bytes, whatever the file
// held: line ends, a byte order mark, keys without '=', a key line that a write turns into a
// section line, repeated sections, GBK names, deletions.
TEST(ProfileBatch, LeavesTheBytesOfTheSameWritesOneByOne) {
  struct Write {
    const char* section;
    const char* key;
    const char* value;
  };
  // The order matters, because later rows build on earlier ones: x in A is written twice and ends
  // as 10, and Later is created and then deleted as a whole. Some rows delete what may not be
  // there, and the last one holds line breaks and has to be refused.
  const std::vector<Write> writes = {
      {"A", "x", "9"},       {"a", "new", "v"},  {"B", "z", nullptr},    {"Later", "k", "1"},
      {"[open", "=x", "1"},  {"C", nullptr, nullptr}, {"A", "x", "10"}, {"dup", "q", "2"},
      {kGbkSection.c_str(), kGbkKey.c_str(), kGbkTitle.c_str()},        {"A", "bare", "b]"},
      {"Nowhere", "k", nullptr}, {"Later", nullptr, nullptr}, {"A", "x\n", "bad\r\n"},
  };
  // The entries differ where an edit could go wrong: no line end after the last line, a section
  // repeated in another case, a byte order mark, text before the first section, and blanks around
  // a key and its value.
  const std::string starts[] = {
      "",
      "; head\n[A]\nx=1\nbare\n\n[B]\nz=3\n[C]\nc=1\n[dup]\nq=0\n[DUP]\nq=1",
      "\xEF\xBB\xBF[A]\r\nx=1\r\n[open\r\n=x=0\r\n" + ("[" + kGbkSection + "]\r\n") + kGbkKey + "=D:\r\n",
      "no section line\r\r\n[A] ; note\r\n  X = 5  \r\n",
  };
  for (size_t n = 0; n < std::size(starts); ++n) {
    SCOPED_TRACE(n);
    TempFolder folder;
    // The first entry stands for no file at all, so both ways have to create it.
    if (n > 0) {
      folder.Write("one.ini", starts[n]);
      folder.Write("batch.ini", starts[n]);
    }
    platform::ProfileBatch batch(folder / "batch.ini");
    for (const Write& w : writes) {
      // The answers have to agree for each write, refusals included, so a caller can move from
      // single writes to a batch without seeing other results.
      EXPECT_EQ(batch.Write(w.section, w.key, w.value),
                platform::WritePrivateProfileString(w.section, w.key, w.value, folder / "one.ini"));
    }
    EXPECT_TRUE(batch.Commit());
    // The files are compared only after Commit, which is the step that brings the batch to disk.
    EXPECT_EQ(folder.Read("batch.ini"), folder.Read("one.ini"));
  }
}

TEST(ProfileBatch, WritesNothingWhenTheFileCannotBeWrittenOrNothingChanged) {
  TempFolder folder;
  platform::ProfileBatch missing(folder / "no/such/f.ini");
  // Write accepts this although the folder does not exist; the failure to reach the file is
  // reported by Commit.
  EXPECT_TRUE(missing.Write("A", "x", "1"));
  EXPECT_FALSE(missing.Commit());
  // Only deletions of what is not there: the file is not created.
  platform::ProfileBatch deletions(folder / "none.ini");
  EXPECT_TRUE(deletions.Write("A", "x", nullptr));
  EXPECT_TRUE(deletions.Write("A", nullptr, nullptr));
  // A refused write does not spoil the batch: the Commit below still succeeds, with nothing left
  // to store.
  EXPECT_FALSE(deletions.Write("A", "x", "2\r\n[Evil]"));
  EXPECT_TRUE(deletions.Commit());
  EXPECT_EQ(folder.EntryCount(), 0u);
}

}  // namespace
