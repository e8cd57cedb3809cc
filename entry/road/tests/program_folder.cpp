/*
 * Gives a test its own program folder on disk and points the platform layer at it, so that code
 * asking for the program folder finds the test's files. The constructor creates and registers the
 * folder, the write and add methods fill it, and the destructor deletes it with its contents.
 * Libraries are copied from the build's directory, which the environment names.
 */
#include "testkit/TestSupport.h"
#include "program_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "platform/codepage.h"
#include "platform/module.h"
#include "platform/paths.h"
#include "records/BrandingRecord.h"

namespace fs = std::filesystem;

namespace shelltest {

std::string LibraryDirectory() {
  const char* dir = std::getenv("SUITE_LIB_DIR");
  return dir ? dir : "";
}

ProgramFolder::ProgramFolder() {
  std::random_device rd;
  fs::path p = fs::temp_directory_path() / ("photoentry-test-" + std::to_string(rd()));
  fs::create_directories(p);
  path_ = p.string();
  platform::SetProgramFolder(path_);
}

ProgramFolder::~ProgramFolder() {
  // The error_code form keeps a failed removal from throwing out of the destructor, which would
  // end the test program.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

void ProgramFolder::WriteBranding(const std::string& captionUtf8) {
  records::BrandingRecord record = records::BrandingRecord::Zeroed();
  record.SetText(records::BrandingSlot::kCaption, platform::Utf8ToGbkLossy(captionUtf8));
  // A failed ASSERT returns from this helper only; the calling test runs on, marked as failed.
  ASSERT_TRUE(records::WriteBrandingFile(File(records::kEntryBrandingFile), record));
}

void ProgramFolder::WriteSettings(const records::SettingRecord& settings) {
  ASSERT_TRUE(records::SaveSettings(path_, settings));
}

void ProgramFolder::WriteText(const std::string& name, const std::string& bytes) {
  // Binary mode keeps line ends exactly as the test wrote them.
  std::ofstream out(File(name), std::ios::binary);
  out << bytes;
}

void ProgramFolder::AddLibrary(const std::string& dllName, const std::string& asDll) {
  fs::path from = fs::path(LibraryDirectory()) / platform::ModuleFileName(dllName);
  // Stops here with the path in the message; copy_file would throw on a missing source.
  ASSERT_TRUE(fs::exists(from)) << from;
  fs::copy_file(from, fs::path(path_) / platform::ModuleFileName(asDll.empty() ? dllName : asDll),
                fs::copy_options::overwrite_existing);
}

void ProgramFolder::AddScanLink() {
  AddLibrary("ScanLink.dll");
  AddLibrary("vq_dib.dll");
  AddLibrary("vq_misc.dll");
}

}  // namespace shelltest

namespace shelltest {
void AddRoadLibraries(ProgramFolder& folder) {
  for (const std::string& dll : testkit::PasteCardRoadLibraries()) folder.AddLibrary(dll);
}
}  // namespace shelltest
