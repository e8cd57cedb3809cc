// TestSupport.h - what the tests of the suite share: temporary folders, program folders holding
// the build's libraries, the source root and the shared test pictures.
//
// Index
//   SourceRoot, LibraryDirectory   SUITE_TEST_DATA and SUITE_LIB_DIR, set by CTest for every test
//   TestPicture                    a picture of testkit/pictures
//   TempFolder                     a fresh folder under the temporary folder, removed with it
//   ProgramFolder                  a TempFolder that receives the build's libraries by Windows name
//   PasteCardRoadLibraries         the libraries photoentry's paste-card road loads
//
// Notes
//  1. SourceRoot and LibraryDirectory throw std::runtime_error when their variable is not set:
//     a test run outside CTest says so instead of reading the wrong folder.
#pragma once

#include <string>
#include <vector>

namespace testkit {

std::string SourceRoot();
std::string LibraryDirectory();
std::string TestPicture(const std::string& name);

class TempFolder {
 public:
  // prefix names the folder (prefix-XXXXXX) so that a left-over folder tells whose it was.
  explicit TempFolder(const std::string& prefix = "suite-test");
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

class ProgramFolder : public TempFolder {
 public:
  ProgramFolder() : TempFolder("suite-program") {}

  // Copies the build's library of a Windows name ("dd.dll" -> libdd.so from LibraryDirectory()).
  void AddLibrary(const std::string& dllName) { AddLibraryAs(dllName, dllName); }
  // The build's library of fromDll under the name of asDll (a library that loads but lacks the
  // entries asDll should have).
  void AddLibraryAs(const std::string& fromDll, const std::string& asDll);
  void AddLibraries(const std::vector<std::string>& dllNames);
};

// By Windows name: the image kit, picture handles, code readers, levels, head cut and the
// scanner SDK with its companions.
const std::vector<std::string>& PasteCardRoadLibraries();

}  // namespace testkit
