// XlsxWorkbook.cpp - the parts of an .xlsx package that a table needs: xl/workbook.xml (sheet
// names and relation ids), xl/_rels/workbook.xml.rels (sheet part names), xl/sharedStrings.xml
// and the sheet part itself.
#include "sources/XlsxWorkbook.h"

#include <zip.h>

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QXmlStreamReader>
#include <algorithm>
#include <cstdint>
#include <map>

#include "platform/codepage.h"

namespace sources {
namespace {

void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

// One part of the package read as a stream, so that a large part is never held whole.
class PartDevice : public QIODevice {
 public:
  explicit PartDevice(zip_file_t* file) : file_(file) { open(QIODevice::ReadOnly); }
  ~PartDevice() override { zip_fclose(file_); }
  bool isSequential() const override { return true; }
  bool Failed() const { return failed_; }

 protected:
  qint64 readData(char* data, qint64 maxSize) override {
    const zip_int64_t n = zip_fread(file_, data, static_cast<zip_uint64_t>(maxSize));
    if (n < 0) failed_ = true;
    return n < 0 ? -1 : n;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  zip_file_t* file_;
  bool failed_ = false;
};

// One open package; closes itself. name is what messages call the workbook.
class Package {
 public:
  static std::unique_ptr<Package> FromBytes(const std::string& bytes, std::string* error) {
    const std::string name = "the workbook";
    zip_error_t zerr;
    zip_error_init(&zerr);
    zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &zerr);
    if (src == nullptr) {
      zip_error_fini(&zerr);
      SetError(error, name + " cannot be read");
      return nullptr;
    }
    zip_t* za = zip_open_from_source(src, ZIP_RDONLY, &zerr);
    zip_error_fini(&zerr);
    if (za == nullptr) {
      zip_source_free(src);
      SetError(error, name + " is not an Excel 2007 workbook (no zip package)");
      return nullptr;
    }
    return std::unique_ptr<Package>(new Package(za, name));
  }
  static std::unique_ptr<Package> FromFile(const std::string& path, std::string* error) {
    int code = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (za == nullptr) {
      zip_error_t zerr;
      zip_error_init_with_code(&zerr, code);
      const bool notZip = code == ZIP_ER_NOZIP || code == ZIP_ER_INCONS;
      SetError(error, "the workbook " + path +
                          (notZip ? " is not an Excel 2007 workbook (no zip package)"
                                  : std::string(" cannot be opened: ") + zip_error_strerror(&zerr)));
      zip_error_fini(&zerr);
      return nullptr;
    }
    return std::unique_ptr<Package>(new Package(za, "the workbook " + path));
  }
  ~Package() { zip_discard(za_); }

  const std::string& Name() const { return name_; }

  // The named part as a stream; nullptr with an error when it is missing or larger than
  // kMaxPartBytes.
  std::unique_ptr<PartDevice> Stream(const std::string& part, std::string* error) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(za_, part.c_str(), ZIP_FL_NOCASE, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
      SetError(error, name_ + " has no part " + part);
      return nullptr;
    }
    if (st.size > kMaxPartBytes) {
      SetError(error, name_ + ": its part " + part + " is larger than the reader's limit of " +
                          std::to_string(kMaxPartBytes >> 20) + " MB");
      return nullptr;
    }
    zip_file_t* f = zip_fopen_index(za_, st.index, 0);
    if (f == nullptr) {
      SetError(error, name_ + ": its part " + part + " cannot be read");
      return nullptr;
    }
    return std::make_unique<PartDevice>(f);
  }

  // The named part whole (the small parts); nullopt when it is missing, too large or damaged.
  std::optional<QByteArray> Part(const std::string& part, std::string* error = nullptr) {
    auto stream = Stream(part, error);
    if (!stream) return std::nullopt;
    QByteArray data = stream->readAll();
    if (stream->Failed()) {
      SetError(error, name_ + ": its part " + part + " is damaged");
      return std::nullopt;
    }
    return data;
  }

 private:
  Package(zip_t* za, std::string name) : za_(za), name_(std::move(name)) {}
  zip_t* za_;
  std::string name_;
};

std::string ToGbk(const QString& text) {
  return platform::Utf8ToGbkLossy(text.toUtf8().toStdString());
}

std::string Megabytes(size_t bytes) { return std::to_string(bytes >> 20) + " MB"; }

struct SheetRef {
  QString name;
  QString part;  // "xl/worksheets/sheet1.xml"
};

std::optional<std::vector<SheetRef>> Sheets(Package& package, std::string* error) {
  const auto workbook = package.Part("xl/workbook.xml", error);
  if (!workbook) return std::nullopt;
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
    SetError(error, package.Name() + ": its part xl/workbook.xml is not well formed");
    return std::nullopt;
  }
  return sheets;
}

// The shared strings in GBK, each held once; their total is bounded by kMaxTextBytes. A
// workbook without the part has none.
std::optional<std::vector<std::string>> SharedStrings(Package& package, std::string* error) {
  std::vector<std::string> strings;
  auto part = package.Stream("xl/sharedStrings.xml", nullptr);
  if (!part) return strings;
  QXmlStreamReader xml(part.get());
  QString current;
  bool inItem = false;
  bool inPhonetic = false;
  size_t total = 0;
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
        strings.push_back(ToGbk(current));
        total += strings.back().size();
        if (total > kMaxTextBytes) {
          SetError(error, package.Name() + ": its shared strings hold more than the reader's limit of " +
                              Megabytes(kMaxTextBytes) + " of text");
          return std::nullopt;
        }
        inItem = false;
      } else if (xml.name() == u"rPh") {
        inPhonetic = false;
      }
    }
  }
  if (xml.hasError() || part->Failed()) {
    SetError(error, package.Name() + ": its part xl/sharedStrings.xml is damaged or not well formed");
    return std::nullopt;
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

// One cell as read: a shared string by its index, or its own text in the sheet's text pool.
struct CellText {
  int row = 0;
  int column = 0;
  uint32_t shared = kOwnText;
  uint32_t offset = 0, length = 0;  // own text
  static constexpr uint32_t kOwnText = UINT32_MAX;
};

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
    SetError(error, package.Name() + " has no sheet \"" + wanted.toStdString() + "\"");
    return std::nullopt;
  }
  const std::string partName = ref->part.toStdString();
  const std::string sheet = package.Name() + ", sheet \"" + wanted.toStdString() + "\"";
  auto part = package.Stream(partName, error);
  if (!part) return std::nullopt;
  const auto shared = SharedStrings(package, error);
  if (!shared) return std::nullopt;

  // Cells are kept as references while the sheet is read; the text they expand to and their
  // number are checked at every cell, so a sheet past a limit stops where it passes it.
  std::vector<CellText> cells;
  std::string pool;
  size_t textBytes = 0;
  int minRow = kMaxRows, maxRow = -1, maxColumn = -1;
  bool ordered = true;
  const auto refuse = [&](const std::string& what) {
    SetError(error, sheet + " " + what);
    return std::nullopt;
  };
  QXmlStreamReader xml(part.get());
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
      if (!r.isEmpty() && !ParseCellRef(r, &column, &row))
        return refuse("has a cell reference that is not valid (" + r.toString().toStdString() + ")");
      if (column >= kMaxColumns)
        return refuse("has more than the reader's limit of " + std::to_string(kMaxColumns) + " columns");
      nextColumn = column + 1;
      const bool sharedType = xml.attributes().value("t") == u"s";
      const bool booleanType = xml.attributes().value("t") == u"b";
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
      CellText cell;
      cell.row = row;
      cell.column = column;
      if (sharedType) {
        bool ok = false;
        const int index = value.toInt(&ok);
        if (!ok || index < 0 || static_cast<size_t>(index) >= shared->size()) continue;  // reads ""
        cell.shared = static_cast<uint32_t>(index);
        textBytes += (*shared)[static_cast<size_t>(index)].size();
      } else {
        const std::string text = booleanType ? (value == u"1" ? "TRUE" : "FALSE") : ToGbk(value);
        cell.offset = static_cast<uint32_t>(pool.size());
        cell.length = static_cast<uint32_t>(text.size());
        textBytes += text.size();
        if (textBytes <= kMaxTextBytes) pool += text;
      }
      if (textBytes > kMaxTextBytes)
        return refuse("holds more than the reader's limit of " + Megabytes(kMaxTextBytes) + " of text");
      if (!cells.empty() && (row < cells.back().row || (row == cells.back().row && column <= cells.back().column)))
        ordered = false;
      cells.push_back(cell);
      minRow = std::min(minRow, row);
      maxRow = std::max(maxRow, row);
      maxColumn = std::max(maxColumn, column);
      if (cells.size() > kMaxCells ||
          static_cast<size_t>(maxRow - minRow) * static_cast<size_t>(maxColumn + 1) > kMaxCells)
        return refuse("has more than the reader's limit of " + std::to_string(kMaxCells) + " cells");
    }
  }
  if (xml.hasError() || part->Failed())
    return refuse("is damaged or not well formed (" + xml.errorString().toStdString() + ")");

  SourceTable table;
  if (cells.empty()) return table;
  // A cell given twice keeps its last value.
  if (!ordered)
    std::stable_sort(cells.begin(), cells.end(), [](const CellText& a, const CellText& b) {
      return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
  const auto text = [&](const CellText& c) {
    return c.shared != CellText::kOwnText ? (*shared)[c.shared] : pool.substr(c.offset, c.length);
  };
  size_t i = 0;
  const auto nextCell = [&](int row) -> const CellText* {
    // The last of the cells at the next position of this row, or nullptr at the row's end.
    if (i >= cells.size() || cells[i].row != row) return nullptr;
    while (i + 1 < cells.size() && cells[i + 1].row == row && cells[i + 1].column == cells[i].column) ++i;
    return &cells[i++];
  };
  std::vector<std::string> header(static_cast<size_t>(maxColumn) + 1);
  while (const CellText* c = nextCell(minRow)) header[static_cast<size_t>(c->column)] = text(*c);
  for (size_t c = 0; c < header.size(); ++c)
    table.fields.push_back(header[c].empty() ? "F" + std::to_string(c + 1) : header[c]);
  table.rows.reserve(static_cast<size_t>(maxRow - minRow));
  for (int r = minRow + 1; r <= maxRow; ++r) {
    std::vector<std::string> row(table.fields.size());
    while (const CellText* c = nextCell(r)) row[static_cast<size_t>(c->column)] = text(*c);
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
      SetError(error, "the workbook " + path_ + " has no sheet \"" + platform::GbkToUtf8Lossy(name) + "\"");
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
