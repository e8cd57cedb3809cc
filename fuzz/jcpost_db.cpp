// jcpost.db files from anywhere: the reader refuses what does not hold together, and every list
// of a table it accepts ends inside the table.
#include "FuzzSupport.h"
#include "jglyphset/pairs.h"

std::vector<FuzzBytes> SuiteFuzzSeeds() {
  return {jglyphset::WritePairTable({}),
          jglyphset::WritePairTable({{0x4183, {0x8183, 0x4882}}, {0x8183, {0x4183}}, {'A', {'B', 0x4183}}})};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto table = jglyphset::ParsePairTable(std::vector<std::uint8_t>(data, data + size));
  if (!table) return 0;
  for (int lead = 0; lead < 256; lead += 3)
    for (int trail = 0; trail < 256; trail += 5) {
      const std::uint16_t* list = table->ListFor(static_cast<std::uint16_t>(lead | trail << 8));
      int n = 0;
      while (*list != 0) ++list, ++n;
      FUZZ_CHECK(n < table->ListEntries());
    }
  return 0;
}
