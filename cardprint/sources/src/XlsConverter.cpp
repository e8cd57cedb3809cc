// XlsConverter.cpp - the workbook conversion through a LibreOffice child process.
#include "sources/XlsConverter.h"

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/paths.h"
#include "sources/DbfTable.h"
#include "sources/XlsxWorkbook.h"

namespace sources {
namespace {

void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

// Excel 97-2003 workbooks are OLE2 compound files.
constexpr unsigned char kCompoundFileMagic[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

bool IsCompoundFile(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  unsigned char head[8] = {};
  const size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  return n == sizeof head && std::memcmp(head, kCompoundFileMagic, sizeof head) == 0;
}

}  // namespace

std::string OfficeProgram() {
  const char* setting = std::getenv("SUITE_SOFFICE");
  return setting && *setting ? setting : "soffice";
}

bool ExcelToDbf(const std::string& workbook, const std::string& target, std::string* error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::remove(target, ec);
  if (!platform::FileExists(workbook)) {
    SetError(error, "no workbook " + workbook);
    return false;
  }
  if (!IsCompoundFile(workbook)) {
    SetError(error, "the file " + workbook + " is not an Excel 97-2003 workbook");
    return false;
  }
  QTemporaryDir temp;
  if (!temp.isValid()) {
    SetError(error, "no temporary folder for the conversion");
    return false;
  }
  const std::string dir = temp.path().toStdString();
  // A fixed ASCII name, so the converted file's name is known whatever the workbook is called.
  const std::string copy = dir + "/tempxls.xls";
  fs::copy_file(workbook, copy, ec);
  if (ec) {
    SetError(error, "cannot copy the workbook " + workbook);
    return false;
  }
  QProcess office;
  office.setProgram(QString::fromStdString(OfficeProgram()));
  office.setArguments({"-env:UserInstallation=file://" + temp.path() + "/profile", "--headless",
                       "--norestore", "--convert-to", "xlsx", "--outdir", temp.path(),
                       QString::fromStdString(copy)});
  office.setProcessChannelMode(QProcess::MergedChannels);
  office.start();
  if (!office.waitForStarted()) {
    SetError(error, "the office program " + OfficeProgram() + " cannot be started");
    return false;
  }
  if (!office.waitForFinished(kConvertSeconds * 1000)) {
    office.kill();
    office.waitForFinished();
    SetError(error, "the office program did not finish the conversion");
    return false;
  }
  const std::string converted = dir + "/tempxls.xlsx";
  if (office.exitStatus() != QProcess::NormalExit || !platform::FileExists(converted)) {
    SetError(error, "the office program could not convert " + workbook + ": " +
                        office.readAll().trimmed().toStdString());
    return false;
  }
  const auto sheets = ReadXlsxSheetNames(converted, error);
  if (!sheets) return false;
  if (sheets->empty()) {
    SetError(error, "the workbook " + workbook + " has no sheet");
    return false;
  }
  const auto table = ReadXlsxSheet(converted, sheets->front(), error);
  if (!table) return false;
  if (!WriteDbfFile(target, *table, error)) {
    fs::remove(target, ec);
    return false;
  }
  return true;
}

}  // namespace sources
