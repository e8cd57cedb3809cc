// TestSupport.cpp - temporary and program folders of the tests.
#include "testkit/TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "platform/module.h"

namespace testkit {

namespace fs = std::filesystem;

namespace {

// An empty variable counts as unset. The environment is read again at each call, with nothing
// cached.
std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) throw std::runtime_error(std::string(name) + " is not set");
  return value;
}

}  // namespace

std::string SourceRoot() { return Variable("SUITE_TEST_DATA"); }

std::string LibraryDirectory() { return Variable("SUITE_LIB_DIR"); }

std::string TestPicture(const std::string& name) {
  return SourceRoot() + "/testkit/pictures/" + name;
}

TempFolder::TempFolder(const std::string& prefix) {
  std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
  // mkdtemp writes the chosen name over the X's, so it needs a writable buffer. path_ is set once
  // the folder exists; a throw here skips the destructor.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  // The error_code form keeps a failed removal from throwing out of a destructor.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

void ProgramFolder::AddLibraryAs(const std::string& fromDll, const std::string& asDll) {
  // Source and target names both go through ModuleFileName, so callers pass Windows names
  // throughout. An existing copy is replaced; a missing source makes copy_file throw.
  fs::copy_file(fs::path(LibraryDirectory()) / platform::ModuleFileName(fromDll),
                fs::path(Path()) / platform::ModuleFileName(asDll),
                fs::copy_options::overwrite_existing);
}

void ProgramFolder::AddLibraries(const std::vector<std::string>& dllNames) {
  for (const std::string& name : dllNames) AddLibrary(name);
}

const std::vector<std::string>& PasteCardRoadLibraries() {
  // Built at the first call and kept, so the returned reference stays valid.
  static const std::vector<std::string> libraries = {
      "JpegBmpKit.dll", "PicOpenKit.dll", "dd.dll",     "cvx.dll",    "ZUDI.dll",
      "IS.dll",         "ff.dll",         "ScanLink.dll", "vq_dib.dll", "vq_misc.dll"};
  return libraries;
}

}  // namespace testkit
