// The setup launcher on real program folders: line files, the launch list with scripts that
// leave marker files, the driver setups and the Sybase registration with a stand-in driver.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/codepage.h"
#include "platform/module.h"
#include "platform/prompt.h"
#include "setup/DesktopOpener.h"
#include "setup/EntrySetup.h"
#include "setup/Unit1.h"

namespace fs = std::filesystem;

namespace {

// Runs the launcher's logic and its window against temporary folders, with real scripts and
// libraries in place of real setups. The fixture writes the line files, a test loads them and then
// launches or installs, and message boxes are recorded by the ScriptedPrompter for checking.
// Started scripts run on their own, so their effect is read from marker files after a wait. The
// Sybase tests load their library into this process, steer it through environment variables and
// need SUITE_LIB_DIR to find it.
std::string Gbk(const std::string& utf8) { return *platform::Utf8ToGbk(utf8); }

// Each test gets a new fixture object, so the folders and the record of boxes start empty. opener_
// is the real DesktopOpener: scripts are truly started.
class SetupFolder : public testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    // The random number keeps test runs at the same time out of each other's folders.
    root_ = fs::temp_directory_path() / ("entrysetup-test-" + std::to_string(rd()));
    program_ = root_ / "program";
    system_ = root_ / "system";
    markers_ = root_ / "markers";
    for (const fs::path& p : {program_ / "tools", system_, markers_}) fs::create_directories(p);
    platform::SetPrompter(&prompter_);
  }
  void TearDown() override {
    // The prompter is a member of this fixture, so the global pointer must be cleared before the
    // fixture is destroyed.
    platform::SetPrompter(nullptr);
    std::error_code ec;
    // With an error code, a folder that cannot be removed does not throw out of the clean-up.
    fs::remove_all(root_, ec);
  }

  // Writes lines (UTF-8 here) as GBK with CR LF, as the files come from the office.
  void WriteLines(const fs::path& path, const std::vector<std::string>& lines) {
    fs::create_directories(path.parent_path());
    // Binary mode writes the CR LF pairs unchanged. An empty list still creates the file, which
    // Load accepts as a driver list without drivers.
    std::ofstream out(path, std::ios::binary);
    for (const std::string& line : lines) out << Gbk(line) << "\r\n";
  }

  // A script that leaves a marker named name holding its current folder.
  void WriteScript(const fs::path& path, const std::string& name) {
    fs::create_directories(path.parent_path());
    // The folder is written to a .tmp file that mv then renames, so a marker appears under its own
    // name only when its content is complete.
    std::ofstream(path) << "#!/bin/sh\npwd > '" << (markers_ / name).string() << ".tmp'\nmv '"
                        << (markers_ / name).string() << ".tmp' '" << (markers_ / name).string()
                        << "'\n";
    // Without the execute permission DesktopOpener would hand the script to the desktop instead of
    // starting it.
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add);
  }

  // The configuration with its texts and the given launch entries ended by "[安装结束]".
  void WriteConfig(const std::vector<std::string>& entries, bool ended = true) {
    std::vector<std::string> lines = {";", "安装窗口", ";", "证照录入", ";", "副标题", ";"};
    lines.insert(lines.end(), entries.begin(), entries.end());
    // Without the ending the remark mark is missing too, which is no failure for Load. The blanks
    // around the remark check that it is trimmed.
    if (ended) {
      lines.push_back("[安装结束]");
      lines.push_back("[备注]");
      lines.push_back("  请先关闭其他程序  ");
    }
    WriteLines(program_ / "config.ini", lines);
  }

  std::vector<std::string> Markers() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(markers_))
      if (e.path().extension() != ".tmp") names.push_back(e.path().filename().string());
    // Folders are listed in no fixed order; sorting lets tests compare with a plain list.
    std::sort(names.begin(), names.end());
    return names;
  }

  // Waits until count markers are there (the started scripts run on their own).
  std::vector<std::string> WaitForMarkers(size_t count) {
    // Waits at most 500 times 20 ms, about 10 seconds. After that the markers found so far are
    // returned and the caller's comparison fails.
    for (int i = 0; i < 500 && Markers().size() < count; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return Markers();
  }

  // A missing marker gives an empty string, which equals no expected folder.
  std::string Marker(const std::string& name) {
    std::ifstream in(markers_ / name);
    std::string line;
    std::getline(in, line);
    return line;
  }

  // Puts a test library in place under the driver's name. The function returns void because
  // ASSERT_NE leaves it with a plain return.
  void AddDriverLibrary(const std::string& testDll) {
    const char* libs = std::getenv("SUITE_LIB_DIR");
    ASSERT_NE(libs, nullptr);
    fs::create_directories(program_ / "tools" / "SYBASE");
    fs::copy_file(fs::path(libs) / platform::ModuleFileName(testDll),
                  program_ / "tools" / "SYBASE" / platform::ModuleFileName("sydaase.dll"),
                  fs::copy_options::overwrite_existing);
  }

  std::vector<std::string> Texts() {
    std::vector<std::string> texts;
    for (const auto& box : prompter_.Shown()) texts.push_back(box.text);
    return texts;
  }

  fs::path root_, program_, system_, markers_;
  platform::ScriptedPrompter prompter_;
  setup::DesktopOpener opener_;
};

// The mode matters only when a separator exists. A leading backslash gives an empty head, which
// differs from the "error" given for none at all.
TEST(PathHead, TextBeforeTheFirstBackslash) {
  struct Case {
    std::string text;
    int mode;
    std::string head;
  } cases[] = {
      {"MSSQL\\setup.exe", 1, "MSSQL"},
      {"MSSQL\\setup.exe", 2, "MSSQL\\"},
      {"SYBASE\\a\\b.dll", 1, "SYBASE"},
      {"setup.exe", 1, "error"},
      {"setup.exe", 2, "error"},
      {"\\x", 1, ""},
      // A GBK character whose trail byte is 0x5C (B8 5C) holds no separator.
      {Gbk("驱\\动"), 1, Gbk("驱")},
      {std::string("\xB8\x5C") + "x\\y", 1, std::string("\xB8\x5C") + "x"},
  };
  for (const Case& c : cases) EXPECT_EQ(setup::PathHead(c.text, c.mode), c.head) << c.text;
}

TEST_F(SetupFolder, ReadsLinesWithAnyLineEnd) {
  // CR LF ends a, LF ends b and a lone CR ends c. The second CR LF after d makes the empty line,
  // and e counts although nothing ends it.
  std::ofstream(program_ / "mixed.txt", std::ios::binary) << "a\r\nb\nc\rd\r\n\r\ne";
  auto lines = setup::ReadLines((program_ / "mixed.txt").string());
  ASSERT_TRUE(lines);
  EXPECT_EQ(*lines, (std::vector<std::string>{"a", "b", "c", "d", "", "e"}));
  EXPECT_FALSE(setup::ReadLines((program_ / "missing.txt").string()));
  EXPECT_FALSE(setup::ReadLines(program_.string()));  // a folder is no file
}

TEST_F(SetupFolder, WindowTextsAndDriverItemsComeFromTheFiles) {
  WriteConfig({"first\\setup.sh", "second.sh"});
  WriteLines(program_ / "tools" / "driverlist.ini",
             {"MSSQL\\setup.exe", "SYBASE\\sydaase.dll", "plain.exe"});
  setup::EntrySetup s(program_.string(), system_.string(), opener_);
  EXPECT_TRUE(s.Load());
  EXPECT_TRUE(prompter_.Shown().empty());
  EXPECT_EQ(s.Texts().caption, "安装窗口");
  EXPECT_EQ(s.Texts().title, "证照录入");
  EXPECT_EQ(s.Texts().subtitle, "副标题");
  EXPECT_EQ(s.Texts().installCaption, "first\\setup.sh");  // line 7 is also the first entry
  EXPECT_EQ(s.Texts().remark, "请先关闭其他程序");
  // The items keep the order of the lines. "plain.exe" holds no backslash, so its head is the word
  // "error".
  EXPECT_EQ(s.DriverItems(),
            (std::vector<std::string>{"MSSQL数据库驱动", "SYBASE数据库驱动", "error数据库驱动"}));
}

// Each block builds its own EntrySetup, because texts stay in the object after a failed Load, and
// clears the recorded boxes so that one failure means exactly one box.
TEST_F(SetupFolder, UnreadableFilesKeepTheDesignTexts) {
  // No driver list: the configuration is not read either.
  WriteConfig({"a.sh"});
  {
    setup::EntrySetup s(program_.string(), system_.string(), opener_);
    EXPECT_FALSE(s.Load());
    ASSERT_EQ(prompter_.Shown().size(), 1u);
    EXPECT_EQ(prompter_.Shown()[0].text, "读取INI文件失败!");
    EXPECT_EQ(prompter_.Shown()[0].caption, "File Error");
    EXPECT_EQ(prompter_.Shown()[0].buttons, platform::PromptButtons::kOkCancel);
    // A complete config.ini is there, so an unset caption shows that Load stopped at the driver
    // list.
    EXPECT_FALSE(s.Texts().caption);
    EXPECT_TRUE(s.DriverItems().empty());
  }
  prompter_.Clear();
  // The driver list alone: its items are there, the texts are not.
  fs::remove(program_ / "config.ini");
  // The named setup need not exist, since Load reads the lines without looking for the files.
  WriteLines(program_ / "tools" / "driverlist.ini", {"ODBC\\x.sh"});
  {
    setup::EntrySetup s(program_.string(), system_.string(), opener_);
    EXPECT_FALSE(s.Load());
    EXPECT_EQ(Texts(), std::vector<std::string>{"读取INI文件失败!"});
    EXPECT_EQ(s.DriverItems(), std::vector<std::string>{"ODBC数据库驱动"});
    EXPECT_FALSE(s.Texts().title);
  }
  prompter_.Clear();
  // "[备注]" on the last line: the texts before it are set, the failure is reported.
  WriteLines(program_ / "config.ini", {";", "窗口", ";", "标题", ";", "副", ";", "a.sh", "[安装结束]", "[备注]"});
  {
    setup::EntrySetup s(program_.string(), system_.string(), opener_);
    EXPECT_FALSE(s.Load());
    EXPECT_EQ(Texts(), std::vector<std::string>{"读取INI文件失败!"});
    EXPECT_EQ(s.Texts().installCaption, "a.sh");
    EXPECT_FALSE(s.Texts().remark);
  }
  prompter_.Clear();
  // A short configuration sets what it has.
  WriteLines(program_ / "config.ini", {";", "窗口", ";", "标题"});
  {
    setup::EntrySetup s(program_.string(), system_.string(), opener_);
    EXPECT_FALSE(s.Load());
    EXPECT_EQ(s.Texts().title, "标题");
    EXPECT_FALSE(s.Texts().subtitle);
  }
}

TEST_F(SetupFolder, LaunchStartsTheFirstElevenEntries) {
  std::vector<std::string> entries;
  for (int i = 0; i < 15; ++i) {
    const std::string name = "setup" + std::to_string(100 + i);
    WriteScript(program_ / "steps" / (name + ".sh"), name);
    entries.push_back("steps\\" + name + ".sh");
  }
  WriteConfig(entries);
  WriteLines(program_ / "tools" / "driverlist.ini", {});
  setup::EntrySetup s(program_.string(), system_.string(), opener_);
  ASSERT_TRUE(s.Load());
  EXPECT_EQ(s.LaunchSetups(), 11);
  std::vector<std::string> expected;
  for (int i = 0; i < 11; ++i) expected.push_back("setup" + std::to_string(100 + i));
  // Entries 100 to 110 ran. They finish in any order, which the sorting in Markers hides.
  EXPECT_EQ(WaitForMarkers(11), expected);
  EXPECT_TRUE(prompter_.Shown().empty());
  // Started in the program folder, the folder the launcher runs in.
  EXPECT_EQ(fs::path(Marker("setup100")), fs::canonical(program_));
}

TEST_F(SetupFolder, LaunchReportsMissingFilesAndAMissingEndLine) {
  WriteScript(program_ / "one.sh", "one");
  WriteScript(program_ / "three.sh", "three");
  // two.sh is listed but never written, and the list stops without its end mark.
  WriteConfig({"one.sh", "two.sh", "three.sh"}, /*ended=*/false);
  WriteLines(program_ / "tools" / "driverlist.ini", {});
  setup::EntrySetup s(program_.string(), system_.string(), opener_);
  s.Load();
  // The missing entry does not stop the loop and is not counted.
  EXPECT_EQ(s.LaunchSetups(), 2);
  EXPECT_EQ(WaitForMarkers(2), (std::vector<std::string>{"one", "three"}));
  const auto texts = Texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_NE(texts[0].find("two.sh"), std::string::npos);
  EXPECT_NE(texts[1].find("[安装结束]"), std::string::npos);
}

TEST_F(SetupFolder, DriverSetupRunsInItsOwnFolder) {
  WriteScript(program_ / "tools" / "MSSQL" / "setup.sh", "mssql");
  WriteConfig({"a.sh"});
  // ODBC is index 0 and MSSQL index 1; the calls below pass these as chosenItem.
  WriteLines(program_ / "tools" / "driverlist.ini", {"ODBC\\none.sh", "MSSQL\\setup.sh"});
  setup::EntrySetup s(program_.string(), system_.string(), opener_);
  s.Load();
  s.InstallDriver("数据库驱动程序", -1);  // the initial text does nothing
  // The index selects the line to open. The text is compared only with the initial text and the
  // Sybase item.
  s.InstallDriver("MSSQL数据库驱动", 1);
  EXPECT_EQ(WaitForMarkers(1), std::vector<std::string>{"mssql"});
  // The path of the temporary folder may contain links, so it is resolved before it is compared
  // with the folder the script printed.
  EXPECT_EQ(fs::path(Marker("mssql")), fs::canonical(program_ / "tools" / "MSSQL"));
  EXPECT_EQ(fs::path(s.SetupPath()), program_ / "tools" / "MSSQL" / "setup.sh");
  EXPECT_TRUE(prompter_.Shown().empty());
  // A listed setup that does not exist, and a typed text that is no item, are reported.
  s.InstallDriver("ODBC数据库驱动", 0);
  s.InstallDriver("随便输入", -1);
  const auto texts = Texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_NE(texts[0].find("none.sh"), std::string::npos);
  EXPECT_EQ(texts[1], "请从列表中选择数据库驱动程序!");
  // Still the one marker from before: neither reported call started anything.
  EXPECT_EQ(Markers().size(), 1u);
}

TEST_F(SetupFolder, SybaseRegistrationCopiesOnceAndRegistersEachTime) {
  AddDriverLibrary("test_sydaase.dll");
  const fs::path record = root_ / "registrations.txt";
  // Set in this process because the library is loaded into it. Its registrations are read back
  // from this file below.
  setenv("SYDAASE_RECORD", record.c_str(), 1);
  // Clears a result inherited from the environment, which could make the registration fail.
  unsetenv("SYDAASE_RESULT");
  setup::EntrySetup s(program_.string(), system_.string(), opener_);
  // Load was not called and the index is -1: the Sybase item depends on its text alone.
  s.InstallDriver("SYBASE数据库驱动", -1);
  const fs::path copy1 = system_ / platform::ModuleFileName("sydaase.dll");
  const fs::path copy2 = system_ / platform::ModuleFileName("sydaaser.dll");
  ASSERT_TRUE(fs::exists(copy1));
  ASSERT_TRUE(fs::exists(copy2));
  // Taken before the source grows by 14 bytes, so an equal size later proves that the installed
  // files were not replaced.
  const auto size = fs::file_size(copy1);
  // A changed source is not copied over the installed driver the second time.
  std::ofstream(program_ / "tools" / "SYBASE" / platform::ModuleFileName("sydaase.dll"),
                std::ios::binary | std::ios::app)
      << "trailing bytes";
  s.InstallDriver("SYBASE数据库驱动", -1);
  EXPECT_EQ(fs::file_size(copy1), size);
  EXPECT_EQ(fs::file_size(copy2), size);
  std::ifstream in(record);
  std::stringstream lines;
  lines << in.rdbuf();
  // Two lines for two calls: finding the copies in place skips the copying but not the
  // registration.
  EXPECT_EQ(lines.str(), "registered\nregistered\n");
  ASSERT_EQ(prompter_.Shown().size(), 2u);
  for (const auto& box : prompter_.Shown()) {
    EXPECT_EQ(box.text, "成功安装SYBASE驱动程序!");
    EXPECT_EQ(box.caption, "File Successed");
    EXPECT_EQ(box.icon, platform::PromptIcon::kInformation);
  }
  unsetenv("SYDAASE_RECORD");
}

TEST_F(SetupFolder, SybaseFailuresAreReportedNotCalledSuccess) {
  struct Case {
    const char* name;
    const char* library;  // nullptr: no driver file
    const char* result;
    bool systemFolder;
    const char* reported;
  } cases[] = {
      {"no driver file", nullptr, "0", true, "找不到SYBASE驱动程序"},
      {"no system folder", "test_sydaase.dll", "0", false, "系统文件夹不存在"},
      {"no registration entry", "test_noregister.dll", "0", true, "没有注册入口"},
      {"registration fails", "test_sydaase.dll", "-2147467259", true, "注册失败"},
  };
  // Each case starts without driver files or system folder and adds only what it needs, so nothing
  // carries over from the case before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    prompter_.Clear();
    fs::remove_all(program_ / "tools" / "SYBASE");
    fs::remove_all(system_);
    // The driver file is looked for before the system folder, so the case without the folder still
    // has to supply a library.
    if (c.systemFolder) fs::create_directories(system_);
    if (c.library) AddDriverLibrary(c.library);
    setenv("SYDAASE_RESULT", c.result, 1);
    setup::EntrySetup s(program_.string(), system_.string(), opener_);
    s.InstallDriver("SYBASE数据库驱动", -1);
    // One box per case: the first failed step ends the installation, and no success box follows.
    ASSERT_EQ(prompter_.Shown().size(), 1u);
    EXPECT_NE(prompter_.Shown()[0].text.find(c.reported), std::string::npos)
        << prompter_.Shown()[0].text;
    EXPECT_EQ(prompter_.Shown()[0].icon, platform::PromptIcon::kError);
  }
  unsetenv("SYDAASE_RESULT");
}

TEST_F(SetupFolder, WindowShowsTheFilesAndForwardsItsButtons) {
  WriteScript(program_ / "first.sh", "first");
  WriteScript(program_ / "tools" / "ODBC" / "odbc.sh", "odbc");
  WriteConfig({"first.sh"});
  WriteLines(program_ / "tools" / "driverlist.ini", {"ODBC\\odbc.sh"});
  // The form is never shown; its controls can be read and clicked all the same.
  TForm1 form(program_.string(), system_.string(), opener_);
  form.LoadContents();
  EXPECT_EQ(form.windowTitle(), "安装窗口");
  EXPECT_EQ(form.Label1->text(), "证照录入");
  EXPECT_EQ(form.Label3->text(), "副标题");
  EXPECT_EQ(form.suiButton1->text(), "first.sh");
  EXPECT_EQ(form.Label2->text(), "请先关闭其他程序");
  EXPECT_EQ(form.cbDriver->currentText(), "数据库驱动程序");
  ASSERT_EQ(form.cbDriver->count(), 1);
  EXPECT_EQ(form.cbDriver->itemText(0), "ODBC数据库驱动");
  EXPECT_EQ(form.inimemo->toPlainText(), "ODBC\\odbc.sh");
  // isVisibleTo asks whether the control would appear if the form were shown. isVisible would be
  // false for every control here.
  EXPECT_FALSE(form.inimemo->isVisibleTo(&form));
  EXPECT_EQ(form.size(), QSize(577, 427));

  // click runs the connected handler before it returns, so the install call is over when the next
  // line looks for markers.
  form.suiButton2->click();  // the initial text
  EXPECT_TRUE(Markers().empty());
  // Choosing the item also puts its text into the edit field, which is what the button handler
  // reads.
  form.cbDriver->setCurrentIndex(0);
  form.suiButton2->click();
  form.suiButton1->click();
  EXPECT_EQ(WaitForMarkers(2), (std::vector<std::string>{"first", "odbc"}));
  EXPECT_TRUE(prompter_.Shown().empty());
}

// The fixture creates folders but no line files, so Load fails at the driver list and the texts
// from the constructor remain.
TEST_F(SetupFolder, WindowKeepsDesignTextsWithoutFiles) {
  TForm1 form(program_.string(), system_.string(), opener_);
  form.LoadContents();
  EXPECT_EQ(Texts(), std::vector<std::string>{"读取INI文件失败!"});
  EXPECT_EQ(form.Label1->text(), "岚拓证照录入系统");
  EXPECT_EQ(form.suiButton1->text(), "安装岚拓证照录入系统");
  EXPECT_EQ(form.suiButton2->text(), "安装");
  EXPECT_EQ(form.cbDriver->count(), 0);
}

}  // namespace
