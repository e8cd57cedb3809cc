// cardprint's dBASE reader on hostile files: it refuses with a message or gives a table whose
// every row has one value per field, never more rows than the file has bytes for.
#include <string>

#include "FuzzSupport.h"
#include "sources/DbfTable.h"

std::vector<FuzzBytes> SuiteFuzzSeeds() {
  ScratchFile file("seed.dbf");
  sources::SourceTable table;
  table.fields = {"CODE", "\xD0\xD5\xC3\xFB"};  // GBK "姓名"
  table.rows = {{"A001", "\xD5\xC5\xC8\xFD"}, {"B002", ""}, {"", "x"}};
  sources::WriteDbfFile(file.Path(), table, nullptr);
  const std::string good = file.Read();
  std::string hugeCount = good;
  if (hugeCount.size() > 8) hugeCount[7] = '\x7F';
  return {Bytes(good), Bytes(hugeCount), Bytes(good.substr(0, good.size() / 2)), Bytes("\x03")};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ScratchFile file("people.dbf");
  file.Write(data, size);
  std::string error;
  const auto table = sources::ReadDbfFile(file.Path(), &error);
  if (!table) {
    FUZZ_CHECK(!error.empty());
    return 0;
  }
  FUZZ_CHECK(table->rows.size() <= size);
  for (const auto& row : table->rows) FUZZ_CHECK(row.size() == table->fields.size());
  return 0;
}
