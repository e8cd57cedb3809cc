// support.h - fixtures of cardprint's tests, made at test time: a program folder with its
// branding file, dBASE tables with GBK names and values, Excel 2007 workbooks, SQLite files for
// the ODBC driver.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sources/SourceTable.h"

namespace cptest {

// GBK bytes of a UTF-8 literal.
std::string G(const std::string& utf8);

class ProgramFolder {
 public:
  // A new temporary folder made the program folder, with printsys.conf whose caption is the GBK
  // form of captionUtf8 (none when writeBranding is false). The current folder is another
  // temporary folder while the object lives.
  explicit ProgramFolder(const std::string& captionUtf8 = "证照粘贴卡打印", bool writeBranding = true);
  ~ProgramFolder();
  ProgramFolder(const ProgramFolder&) = delete;
  ProgramFolder& operator=(const ProgramFolder&) = delete;

  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  const std::string& StartFolder() const { return start_; }
  void WriteText(const std::string& name, const std::string& bytes) const;

 private:
  std::string path_;
  std::string start_;
  std::string previousCwd_;
};

// A dBASE file of character fields (names and values GBK).
void WriteDbf(const std::string& path, const sources::SourceTable& table);

struct Sheet {
  std::string name;                           // UTF-8
  std::vector<std::vector<std::string>> rows;  // UTF-8; "#n:" prefix writes the rest as a number
};
void WriteXlsx(const std::string& path, const std::vector<Sheet>& sheets);

// A zip part made as it is read: a prefix, one unit repeated count times and a suffix, so that
// a part of hundreds of megabytes never exists whole in memory.
struct RepeatedPart {
  std::string prefix, unit, suffix;
  uint64_t count = 0;
  uint64_t Size() const { return prefix.size() + unit.size() * count + suffix.size(); }
};

// A zip package (an .xlsx workbook's parts) of the given parts, deflated, and the generated
// sheet part xl/worksheets/sheet1.xml when sheet is given.
void WriteZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& parts,
              RepeatedPart* sheet = nullptr);

// An SQLite database with one table of text columns (UTF-8).
void WriteSqlite(const std::string& path, const std::string& table,
                 const std::vector<std::string>& columns,
                 const std::vector<std::vector<std::string>>& rows);

// The people table most tests use: code, name, sex, id number, nation, birth date (GBK).
sources::SourceTable PeopleTable();

}  // namespace cptest
