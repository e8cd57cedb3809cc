// XlsxWorkbook.cpp - the parts of an .xlsx package that a table needs: xl/workbook.xml (sheet
// names and relation ids), xl/_rels/workbook.xml.rels (sheet part names), xl/sharedStrings.xml
// and the sheet part itself.
#include "sources/XlsxWorkbook.h"

#include <zip.h>

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>
#include <map>

#include "platform/codepage.h"

namespace sources {
namespace {

void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

// One open package; closes itself.
class Package {
 public:
  static std::unique_ptr<Package> FromBytes(const std::string& bytes, std::string* error) {
    zip_error_t zerr;
    zip_error_init(&zerr);
    zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &zerr);
    if (src == nullptr) {
      zip_error_fini(&zerr);
      SetError(error, "the workbook cannot be read");
      return nullptr;
    }
    zip_t* za = zip_open_from_source(src, ZIP_RDONLY, &zerr);
    zip_error_fini(&zerr);
    if (za == nullptr) {
      zip_source_free(src);
      SetError(error, "the file is not an Excel 2007 workbook (no zip package)");
      return nullptr;
    }
    return std::unique_ptr<Package>(new Package(za));
  }
  static std::unique_ptr<Package> FromFile(const std::string& path, std::string* error) {
    int code = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (za == nullptr) {
      SetError(error, "cannot open the workbook " + path);
      return nullptr;
    }
    return std::unique_ptr<Package>(new Package(za));
  }
  ~Package() { zip_discard(za_); }

  // The named part, nullopt when it is missing or too large.
  std::optional<QByteArray> Part(const std::string& name) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(za_, name.c_str(), ZIP_FL_NOCASE, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) ||
        st.size > kMaxPartBytes)
      return std::nullopt;
    zip_file_t* f = zip_fopen_index(za_, st.index, 0);
    if (f == nullptr) return std::nullopt;
    QByteArray data(static_cast<qsizetype>(st.size), '\0');
    const zip_int64_t n = zip_fread(f, data.data(), st.size);
    zip_fclose(f);
    if (n < 0 || static_cast<zip_uint64_t>(n) != st.size) return std::nullopt;
    return data;
  }

 private:
  explicit Package(zip_t* za) : za_(za) {}
  zip_t* za_;
};

std::string ToGbk(const QString& text) {
  return platform::Utf8ToGbkLossy(text.toUtf8().toStdString());
}

struct SheetRef {
  QString name;
  QString part;  // "xl/worksheets/sheet1.xml"
};

std::optional<std::vector<SheetRef>> Sheets(Package& package, std::string* error) {
  const auto workbook = package.Part("xl/workbook.xml");
  if (!workbook) {
    SetError(error, "the workbook has no xl/workbook.xml");
    return std::nullopt;
  }
  std::map<QString, QString> targets;
  if (const auto rels = package.Part("xl/_rels/workbook.xml.rels")) {
    QXmlStreamReader xml(*rels);
    while (!xml.atEnd()) {
      xml.readNext();
      if (xml.isStartElement() && xml.name() == u"Relationship")
        targets[xml.attributes().value("Id").toString()] =
            xml.attributes().value("Target").toString();
    }
  }
  std::vector<SheetRef> sheets;
  QXmlStreamReader xml(*workbook);
  int ordinal = 0;
  while (!xml.atEnd()) {
    xml.readNext();
    if (!xml.isStartElement() || xml.name() != u"sheet") continue;
    ++ordinal;
    SheetRef ref;
    ref.name = xml.attributes().value("name").toString();
    QString rid;
    for (const auto& a : xml.attributes())
      if (a.name() == u"id") rid = a.value().toString();
    QString target = targets.count(rid) ? targets[rid]
                                        : QString("worksheets/sheet%1.xml").arg(ordinal);
    if (target.startsWith('/'))
      target = target.mid(1);
    else
      target = "xl/" + target;
    ref.part = target;
    sheets.push_back(ref);
  }
  if (xml.hasError()) {
    SetError(error, "xl/workbook.xml is not well formed");
    return std::nullopt;
  }
  return sheets;
}

std::vector<QString> SharedStrings(Package& package) {
  std::vector<QString> strings;
  const auto part = package.Part("xl/sharedStrings.xml");
  if (!part) return strings;
  QXmlStreamReader xml(*part);
  QString current;
  bool inItem = false;
  bool inPhonetic = false;
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement()) {
      if (xml.name() == u"si") {
        inItem = true;
        current.clear();
      } else if (xml.name() == u"rPh") {
        inPhonetic = true;
      } else if (xml.name() == u"t" && inItem && !inPhonetic) {
        current += xml.readElementText();
      }
    } else if (xml.isEndElement()) {
      if (xml.name() == u"si") {
        strings.push_back(current);
        inItem = false;
      } else if (xml.name() == u"rPh") {
        inPhonetic = false;
      }
    }
  }
  return strings;
}

// "BC12" -> column 54 (0-based 54), row 11 (0-based); false when it is no cell reference.
bool ParseCellRef(QStringView ref, int* column, int* row) {
  int c = 0, r = 0, i = 0;
  while (i < ref.size() && ref[i].isLetter()) {
    c = c * 26 + (ref[i].toUpper().unicode() - 'A' + 1);
    if (c > kMaxColumns) return false;
    ++i;
  }
  if (i == 0 || i == ref.size()) return false;
  for (; i < ref.size(); ++i) {
    if (!ref[i].isDigit()) return false;
    r = r * 10 + (ref[i].unicode() - '0');
    if (r > kMaxRows) return false;
  }
  if (r == 0) return false;
  *column = c - 1;
  *row = r - 1;
  return true;
}

std::optional<SourceTable> SheetTable(Package& package, const std::string& sheetName,
                                      std::string* error) {
  const auto sheets = Sheets(package, error);
  if (!sheets) return std::nullopt;
  const QString wanted = QString::fromUtf8(platform::GbkToUtf8Lossy(sheetName));
  const SheetRef* ref = nullptr;
  for (const auto& s : *sheets)
    if (s.name == wanted) ref = &s;
  if (ref == nullptr)
    for (const auto& s : *sheets)
      if (s.name.compare(wanted, Qt::CaseInsensitive) == 0) ref = &s;
  if (ref == nullptr) {
    SetError(error, "the workbook has no sheet \"" + wanted.toStdString() + "\"");
    return std::nullopt;
  }
  const auto part = package.Part(ref->part.toStdString());
  if (!part) {
    SetError(error, "the workbook lacks its sheet file " + ref->part.toStdString());
    return std::nullopt;
  }
  const std::vector<QString> shared = SharedStrings(package);

  std::map<int, std::map<int, QString>> cells;  // row -> column -> text
  int maxColumn = -1;
  QXmlStreamReader xml(*part);
  int nextRow = 0;
  int rowIndex = -1;
  int nextColumn = 0;
  while (!xml.atEnd()) {
    xml.readNext();
    if (!xml.isStartElement()) continue;
    if (xml.name() == u"row") {
      bool ok = false;
      const int r = xml.attributes().value("r").toInt(&ok);
      rowIndex = (ok && r >= 1 && r <= kMaxRows) ? r - 1 : nextRow;
      nextRow = rowIndex + 1;
      nextColumn = 0;
    } else if (xml.name() == u"c" && rowIndex >= 0) {
      int column = nextColumn, row = rowIndex;
      const auto r = xml.attributes().value("r");
      if (!r.isEmpty() && !ParseCellRef(r, &column, &row)) {
        SetError(error, "a cell reference of the sheet is not valid");
        return std::nullopt;
      }
      if (column >= kMaxColumns) {
        SetError(error, "the sheet has too many columns");
        return std::nullopt;
      }
      nextColumn = column + 1;
      const QString type = xml.attributes().value("t").toString();
      QString value;
      bool haveValue = false;
      while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement() && xml.name() == u"c") break;
        if (!xml.isStartElement()) continue;
        if (xml.name() == u"v") {
          value = xml.readElementText();
          haveValue = true;
        } else if (xml.name() == u"t") {  // inline string
          value += xml.readElementText();
          haveValue = true;
        }
      }
      if (!haveValue) continue;
      if (type == u"s") {
        bool ok = false;
        const int index = value.toInt(&ok);
        value = (ok && index >= 0 && static_cast<size_t>(index) < shared.size()) ? shared[index]
                                                                                 : QString();
      } else if (type == u"b") {
        value = value == u"1" ? "TRUE" : "FALSE";
      }
      cells[row][column] = value;
      maxColumn = std::max(maxColumn, column);
    }
  }
  if (xml.hasError()) {
    SetError(error, "the sheet " + ref->part.toStdString() + " is not well formed");
    return std::nullopt;
  }

  SourceTable table;
  if (cells.empty()) return table;
  const int headerRow = cells.begin()->first;
  const auto& header = cells.begin()->second;
  for (int c = 0; c <= maxColumn; ++c) {
    auto it = header.find(c);
    QString name = it != header.end() ? it->second : QString();
    table.fields.push_back(name.isEmpty() ? "F" + std::to_string(c + 1) : ToGbk(name));
  }
  const int lastRow = cells.rbegin()->first;
  if (static_cast<size_t>(lastRow - headerRow) * table.fields.size() > kMaxCells) {
    SetError(error, "the sheet is too large");
    return std::nullopt;
  }
  for (int r = headerRow + 1; r <= lastRow; ++r) {
    std::vector<std::string> row(table.fields.size());
    auto it = cells.find(r);
    if (it != cells.end())
      for (const auto& [c, text] : it->second) row[c] = ToGbk(text);
    table.rows.push_back(std::move(row));
  }
  return table;
}

class XlsxConnection : public SourceConnection {
 public:
  explicit XlsxConnection(std::string path) : path_(std::move(path)) {}
  std::vector<std::string> TableNames() override {
    auto names = ReadXlsxSheetNames(path_, nullptr);
    return names ? *names : std::vector<std::string>{};
  }
  std::optional<SourceTable> ReadTable(const std::string& name, std::string* error) override {
    const auto schemaName = SchemaName(name);
    if (!schemaName) {
      SetError(error, "the workbook has no sheet \"" + platform::GbkToUtf8Lossy(name) + "\"");
      return std::nullopt;
    }
    return ReadXlsxSheet(path_, *schemaName, error);
  }

 private:
  std::string path_;
};

std::vector<std::string> Names(const std::vector<SheetRef>& sheets) {
  std::vector<std::string> names;
  for (const auto& s : sheets) names.push_back(ToGbk(s.name));
  return names;
}

}  // namespace

std::optional<std::vector<std::string>> ReadXlsxSheetNames(const std::string& path,
                                                           std::string* error) {
  auto package = Package::FromFile(path, error);
  if (!package) return std::nullopt;
  auto sheets = Sheets(*package, error);
  if (!sheets) return std::nullopt;
  return Names(*sheets);
}

std::optional<SourceTable> ReadXlsxSheet(const std::string& path, const std::string& sheetName,
                                         std::string* error) {
  auto package = Package::FromFile(path, error);
  if (!package) return std::nullopt;
  return SheetTable(*package, sheetName, error);
}

std::optional<std::vector<std::string>> ReadXlsxSheetNamesFromBytes(const std::string& bytes,
                                                                    std::string* error) {
  auto package = Package::FromBytes(bytes, error);
  if (!package) return std::nullopt;
  auto sheets = Sheets(*package, error);
  if (!sheets) return std::nullopt;
  return Names(*sheets);
}

std::optional<SourceTable> ReadXlsxSheetFromBytes(const std::string& bytes,
                                                  const std::string& sheetName,
                                                  std::string* error) {
  auto package = Package::FromBytes(bytes, error);
  if (!package) return std::nullopt;
  return SheetTable(*package, sheetName, error);
}

std::unique_ptr<SourceConnection> OpenXlsxWorkbook(const std::string& path, std::string* error) {
  auto package = Package::FromFile(path, error);
  if (!package) return nullptr;
  if (!Sheets(*package, error)) return nullptr;
  return std::make_unique<XlsxConnection>(path);
}

}  // namespace sources
