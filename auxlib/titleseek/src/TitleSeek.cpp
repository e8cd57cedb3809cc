// TitleSeek.cpp - the exports of TitleSeek.dll over the one locator object, built when the
// library is loaded and destroyed when it is unloaded.
#include "titleseek/TitleSeek.h"

#include <cstddef>

#include "RotateFile.h"
#include "TitleLocator.h"
#include "platform/paths.h"

namespace titleseek {
namespace {

static_assert(offsetof(TitleLocateResult, skew) == 16);

CTitleLocator g_locator;

std::string FilePath(const char* gbk) { return gbk != nullptr ? platform::GbkPathToUtf8(gbk) : ""; }

}  // namespace
}  // namespace titleseek

extern "C" {

int TitleSetTemplateFile(const char* templatePath) {
  try {
    titleseek::g_locator.SetTemplateFile(titleseek::FilePath(templatePath));
  } catch (...) {
  }
  return 1;
}

void TitleSetTextCount(int count) { titleseek::g_locator.SetTextCount(count); }

int TitleLocateTitle(const char* picturePath, TitleLocateResult* result) {
  if (result == nullptr) return 0;
  try {
    TitleLocateResult found{};
    if (titleseek::g_locator.Locate(titleseek::FilePath(picturePath), found) == 0) return 0;
    *result = found;
    return 1;
  } catch (...) {
    return 0;
  }
}

int TitleRotateFile(const char* sourcePath, const char* destinationPath, float angle) {
  try {
    return titleseek::RotateFile(titleseek::FilePath(sourcePath),
                                 titleseek::FilePath(destinationPath), angle);
  } catch (...) {
    return 0;
  }
}

}  // extern "C"
