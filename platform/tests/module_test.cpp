/*
 * Checks loading shared libraries under their Windows names and finding functions in them by name
 * or by number. A name such as fitting.dll becomes libfitting.so and is looked for in a given
 * folder without regard to case. Two small libraries with different exports show what each lookup
 * finds; their folder comes from the SUITE_LIB_DIR environment variable, which has to be set. The
 * last test goes the other way, from an address back to the folder of the library or program that
 * holds it.
 */
#include "platform/module.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "test_folder.h"

namespace {

using platform::ModulePtr;
using AddFn = int (*)(int, int);
using NameFn = const char* (*)();

// An unset variable becomes an empty string, because a std::string cannot be built from null.
std::string LibDir() {
  const char* dir = std::getenv("SUITE_LIB_DIR");
  return dir ? dir : "";
}

// Resolves links and relative parts so that folders compare by their real location; a path that
// cannot be resolved is returned as given.
std::string RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? resolved : path;
}

TEST(ModuleFileName, MapsTheWindowsName) {
  // Only the last .dll is taken off, in either case, and the rest keeps its spelling: a.dll.dll
  // gives liba.dll.so.
  const struct {
    const char* dll;
    const char* file;
  } cases[] = {
      {"fitting.dll", "libfitting.so"},
      {"JGLYPH.DLL", "libJGLYPH.so"},
      {"cvx.Dll", "libcvx.so"},
      {"noext", "libnoext.so"},
      {"a.dll.dll", "liba.dll.so"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::ModuleFileName(c.dll), c.file) << c.dll;
}

TEST(LoadModule, BindsByNameAndNumber) {
  ASSERT_FALSE(LibDir().empty()) << "SUITE_LIB_DIR is not set";
  const struct {
    const char* dll;
    bool loads;
    int addResult;      // ProbeAdd(1, 2)
    bool hasName;       // ProbeName by name
    int ordinal;        // looked up by number
    bool ordinalFound;
  } cases[] = {
      {"PlatformProbeA.dll", true, 3, true, 1, true},
      {"platformprobea.DLL", true, 3, true, 7, true},   // case differs from the file
      {"PLATFORMPROBEA.dll", true, 3, true, 9, false},  // the number names a missing entry
      {"PlatformProbeA.dll", true, 3, true, 3, false},  // no such number
      {"PlatformProbeB.DLL", true, 103, false, 1, false},  // no function, no table
      {"NoSuchProbe.dll", false, 0, false, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dll);
    ModulePtr module(platform::LoadModule(LibDir(), c.dll));
    ASSERT_EQ(module != nullptr, c.loads);
    if (!module) {
      EXPECT_EQ(platform::GetProc(nullptr, "ProbeAdd"), nullptr);
      EXPECT_EQ(platform::GetProcOrdinal(nullptr, 1), nullptr);
      continue;
    }
    auto add = platform::GetProcAs<AddFn>(module.get(), "ProbeAdd");
    ASSERT_NE(add, nullptr);
    // The sum tells which library answered: 1 + 2 gives 3 from the first and 103 from the second,
    // which adds 100.
    EXPECT_EQ(add(1, 2), c.addResult);
    EXPECT_EQ(platform::GetProc(module.get(), "ProbeName") != nullptr, c.hasName);
    EXPECT_EQ(platform::GetProc(module.get(), "probeadd"), nullptr);  // symbols keep their case
    void* byNumber = platform::GetProcOrdinal(module.get(), c.ordinal);
    EXPECT_EQ(byNumber != nullptr, c.ordinalFound);
    if (c.ordinal == 1 && byNumber) {
      // Number 1 stands for ProbeAdd, so both lookups must reach the same address. Number 7 has no
      // lookup by name to compare with here and is called instead.
      EXPECT_EQ(byNumber, reinterpret_cast<void*>(add));
    }
    if (c.ordinal == 7 && byNumber) {
      EXPECT_STREQ(reinterpret_cast<NameFn>(byNumber)(), "probe a");
    }
  }
}

TEST(LoadModule, RefusesWhatIsNotALibrary) {
  platform_test::TempFolder folder;
  // The file has the name that junk.dll maps to, so the load finds it and is refused because of
  // its contents.
  folder.Write("libjunk.so", "not an ELF file");
  EXPECT_EQ(platform::LoadModule(folder.path(), "junk.dll"), nullptr);
  EXPECT_EQ(platform::LoadModule(folder.path(), ""), nullptr);
  EXPECT_EQ(platform::LoadModule(folder.path() + "/missing", "junk.dll"), nullptr);
  EXPECT_EQ(platform::LoadModuleFile(folder / "libnone.so"), nullptr);
  EXPECT_EQ(platform::GetProc(nullptr, nullptr), nullptr);
  platform::FreeModule(nullptr);
}

TEST(ModuleFolder, NamesTheFolderOfLibraryAndProgram) {
  ModulePtr module(platform::LoadModule(LibDir(), "PlatformProbeA.dll"));
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(platform::ModuleFolder(platform::GetProc(module.get(), "ProbeAdd")), RealPath(LibDir()));

  // A static variable lies within the program's own image, which a local on the stack does not, so
  // its address leads to the executable.
  static int inProgram = 0;
  char exe[PATH_MAX] = {};
  // readlink writes no terminator. The zero-filled buffer and the one byte held back keep the text
  // terminated.
  ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
  std::string program = exe;
  EXPECT_EQ(platform::ModuleFolder(&inProgram), program.substr(0, program.rfind('/')));
  EXPECT_EQ(platform::ModuleFolder(nullptr), "");
}

}  // namespace
