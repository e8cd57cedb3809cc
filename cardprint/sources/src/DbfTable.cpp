// DbfTable.cpp - dBASE reading and writing on shapelib.
//
//   ReadDbfFile / WriteDbfFile / OpenDbfFolder
#include "sources/DbfTable.h"

#include <shapefil.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/codepage.h"
#include "platform/paths.h"

namespace sources {
namespace {

namespace fs = std::filesystem;

constexpr size_t kMaxNameBytes = 10;
constexpr size_t kMaxFieldWidth = 254;
constexpr char kGbkLanguageDriver[] = "LDID/122";  // 0x7A: GBK

void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

bool IsDbfName(const fs::path& p) {
  std::string ext = p.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == ".dbf";
}

class DbfFolder : public SourceConnection {
 public:
  explicit DbfFolder(std::string folder) : folder_(std::move(folder)) {}

  std::vector<std::string> TableNames() override {
    std::vector<std::pair<std::string, std::string>> found;  // GBK table name, file path
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder_, ec)) {
      if (!entry.is_regular_file(ec) || !IsDbfName(entry.path())) continue;
      found.emplace_back(platform::Utf8PathToGbk(entry.path().stem().string()),
                         entry.path().string());
    }
    std::sort(found.begin(), found.end());
    files_.clear();
    std::vector<std::string> names;
    for (auto& [name, path] : found) {
      names.push_back(name);
      files_.emplace_back(name, path);
    }
    return names;
  }

  std::optional<SourceTable> ReadTable(const std::string& name, std::string* error) override {
    const auto schemaName = SchemaName(name);
    if (!schemaName) {
      SetError(error, "no dBASE table \"" + platform::GbkToUtf8Lossy(name) + "\" in " + folder_);
      return std::nullopt;
    }
    for (const auto& [n, path] : files_)
      if (n == *schemaName) return ReadDbfFile(path, error);
    SetError(error, "no dBASE table \"" + platform::GbkToUtf8Lossy(name) + "\"");
    return std::nullopt;
  }

 private:
  std::string folder_;
  std::vector<std::pair<std::string, std::string>> files_;
};

}  // namespace

std::optional<SourceTable> ReadDbfFile(const std::string& path, std::string* error) {
  if (FILE* probe = std::fopen(path.c_str(), "rb")) {
    std::fclose(probe);
  } else {
    SetError(error, "cannot read the dBASE file " + path + ": " + std::strerror(errno));
    return std::nullopt;
  }
  DBFHandle handle = DBFOpen(path.c_str(), "rb");
  if (handle == nullptr) {
    SetError(error, "the file " + path + " is not a dBASE table (its header cannot be read)");
    return std::nullopt;
  }
  // The header's record count is believed only as far as the file holds records.
  std::error_code ec;
  const auto fileSize = static_cast<long long>(fs::file_size(path, ec));
  const long long headerLength = handle->nHeaderLength;
  const long long recordLength = handle->nRecordLength;
  const char* fault = ec                         ? "its size cannot be read"
                      : recordLength <= 0        ? "its records have no length"
                      : headerLength > fileSize  ? "its header is longer than the file"
                                                 : nullptr;
  if (fault != nullptr) {
    DBFClose(handle);
    SetError(error, "the dBASE file " + path + " is damaged: " + fault);
    return std::nullopt;
  }
  const long long present = (fileSize - headerLength) / recordLength;
  SourceTable table;
  const int fieldCount = DBFGetFieldCount(handle);
  const int recordCount =
      static_cast<int>(std::min<long long>(std::max(DBFGetRecordCount(handle), 0), present));
  for (int f = 0; f < fieldCount; ++f) {
    char name[XBASE_FLDNAME_LEN_READ + 1] = {};
    int width = 0, decimals = 0;
    DBFGetFieldInfo(handle, f, name, &width, &decimals);
    table.fields.emplace_back(name);
  }
  table.rows.reserve(static_cast<size_t>(std::max(recordCount, 0)));
  for (int r = 0; r < recordCount; ++r) {
    if (DBFIsRecordDeleted(handle, r)) continue;
    std::vector<std::string> row;
    row.reserve(table.fields.size());
    for (int f = 0; f < fieldCount; ++f) {
      const char* value = DBFIsAttributeNULL(handle, r, f) ? nullptr
                                                           : DBFReadStringAttribute(handle, r, f);
      row.emplace_back(value ? value : "");
    }
    table.rows.push_back(std::move(row));
  }
  DBFClose(handle);
  return table;
}

bool WriteDbfFile(const std::string& path, const SourceTable& table, std::string* error) {
  std::error_code ec;
  fs::remove(path, ec);
  DBFHandle handle = DBFCreateEx(path.c_str(), kGbkLanguageDriver);
  if (handle == nullptr) {
    SetError(error, "cannot create the dBASE file " + path);
    return false;
  }
  bool ok = true;
  for (size_t f = 0; f < table.fields.size() && ok; ++f) {
    size_t width = 1;
    for (const auto& row : table.rows)
      if (f < row.size()) width = std::max(width, row[f].size());
    width = std::min(width, kMaxFieldWidth);
    std::string name = platform::GbkTruncate(table.fields[f], kMaxNameBytes);
    if (name.empty()) name = "F" + std::to_string(f + 1);
    ok = DBFAddField(handle, name.c_str(), FTString, static_cast<int>(width), 0) >= 0;
  }
  for (size_t r = 0; r < table.rows.size() && ok; ++r) {
    for (size_t f = 0; f < table.fields.size() && ok; ++f) {
      const std::string value =
          f < table.rows[r].size() ? platform::GbkTruncate(table.rows[r][f], kMaxFieldWidth) : "";
      ok = DBFWriteStringAttribute(handle, static_cast<int>(r), static_cast<int>(f), value.c_str());
    }
  }
  DBFClose(handle);
  if (!ok) SetError(error, "cannot write the dBASE file " + path);
  return ok;
}

std::unique_ptr<SourceConnection> OpenDbfFolder(const std::string& folder, std::string* error) {
  if (!platform::DirectoryExists(folder)) {
    SetError(error, "no folder " + folder);
    return nullptr;
  }
  return std::make_unique<DbfFolder>(folder);
}

}  // namespace sources
