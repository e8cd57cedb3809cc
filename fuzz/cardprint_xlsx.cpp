// cardprint's Excel 2007 reader on hostile workbooks: the sheet list and every sheet read as a
// table whose rows hold one value per field, or a refusal with a message.
#include <zip.h>

#include <string>
#include <utility>

#include "FuzzSupport.h"
#include "sources/XlsxWorkbook.h"

namespace {

// A zip package of the given parts, stored without compression so the fuzzer reaches the XML.
std::string Package(const std::vector<std::pair<std::string, std::string>>& parts) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_t* za = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  // zip_close gives up the archive's reference to the buffer; this extra one keeps the finished
  // bytes readable afterwards.
  zip_source_keep(buffer);
  for (const auto& [name, text] : parts) {
    // libzip does not copy the text here, so the parts must stay alive until zip_close has written
    // them.
    zip_source_t* part = zip_source_buffer(za, text.data(), text.size(), 0);
    const zip_int64_t index = zip_file_add(za, name.c_str(), part, ZIP_FL_OVERWRITE);
    zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  }
  // The archive reaches the buffer only on closing, so this must come before the read below.
  zip_close(za);
  std::string bytes;
  if (zip_source_open(buffer) == 0) {
    char chunk[4096];
    zip_int64_t n;
    while ((n = zip_source_read(buffer, chunk, sizeof chunk)) > 0) bytes.append(chunk, static_cast<size_t>(n));
    zip_source_close(buffer);
  }
  zip_source_free(buffer);
  zip_error_fini(&error);
  return bytes;
}

const char kWorkbook[] =
    "<workbook xmlns:r=\"r\"><sheets><sheet name=\"people\" sheetId=\"1\" r:id=\"rId1\"/>"
    "<sheet name=\"two\" sheetId=\"2\" r:id=\"rId2\"/></sheets></workbook>";
// One target is relative to xl/ and the other is absolute from the package root; both lead into
// xl/worksheets.
const char kRels[] =
    "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/>"
    "<Relationship Id=\"rId2\" Target=\"/xl/worksheets/sheet2.xml\"/></Relationships>";
// The second string is split into two runs, which together spell "name".
const char kShared[] = "<sst><si><t>code</t></si><si><r><t>na</t></r><r><t>me</t></r></si></sst>";
// Row 1 has no B1 and row 2 is absent, so the reader meets gaps in both directions. Row 3 mixes a
// number, an inline string and a boolean.
const char kSheet1[] =
    "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"C1\" t=\"s\"><v>1</v></c></row>"
    "<row r=\"3\"><c r=\"A3\"><v>42</v></c><c r=\"B3\" t=\"inlineStr\"><is><t>x</t></is></c>"
    "<c r=\"C3\" t=\"b\"><v>1</v></c></row></sheetData></worksheet>";
// These cells carry no references, and shared string 9 lies beyond the two that exist.
const char kSheet2[] = "<worksheet><sheetData><row><c><v>1</v></c><c t=\"s\"><v>9</v></c></row></sheetData></worksheet>";

}  // namespace

// The second package puts a single cell in the last row and column of a sheet: 1048576 x 16384 is
// about 17 billion cells if the grid were filled. Its sheet also has no relationship id.
std::vector<FuzzBytes> SuiteFuzzSeeds() {
  return {Bytes(Package({{"xl/workbook.xml", kWorkbook},
                         {"xl/_rels/workbook.xml.rels", kRels},
                         {"xl/sharedStrings.xml", kShared},
                         {"xl/worksheets/sheet1.xml", kSheet1},
                         {"xl/worksheets/sheet2.xml", kSheet2}})),
          Bytes(Package({{"xl/workbook.xml", "<workbook><sheets><sheet name=\"a\"/></sheets></workbook>"},
                         {"xl/worksheets/sheet1.xml", "<worksheet><sheetData><row r=\"1048576\"><c r=\"XFD1048576\"><v>1</v></c></row></sheetData></worksheet>"}})),
          Bytes("PK\x03\x04")};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto names = sources::ReadXlsxSheetNamesFromBytes(bytes, &error);
  if (!names) {
    FUZZ_CHECK(!error.empty());
    return 0;
  }
  // Only the first four sheets are read, which bounds the work for a workbook that lists many.
  for (size_t i = 0; i < names->size() && i < 4; ++i) {
    // Cleared so that a message from an earlier sheet cannot pass for this one's.
    error.clear();
    const auto table = sources::ReadXlsxSheetFromBytes(bytes, (*names)[i], &error);
    if (!table) {
      FUZZ_CHECK(!error.empty());
      continue;
    }
    // The limit applies to the full grid, empty cells included, not just to the cells stored in
    // the file.
    FUZZ_CHECK(table->rows.size() * table->fields.size() <= sources::kMaxCells);
    for (const auto& row : table->rows) FUZZ_CHECK(row.size() == table->fields.size());
  }
  return 0;
}
