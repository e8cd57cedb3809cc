// The scanner SDK's chip-card reading on hostile card blocks: every identity field it writes
// ends inside its own field, and the fields the chip does not fill are left as they were.
#include <cstring>

#include "ChipReader.h"
#include "FuzzSupport.h"
#include "testkit/CardCam.h"

std::vector<FuzzBytes> SuiteFuzzSeeds() {
  testkit::ChipPerson other;
  other.sexCode = "2";
  other.nationCode = "97";
  other.validTo = "长期";
  return {testkit::MakeChipBlock({}, testkit::MakeChipPhoto()),
          testkit::MakeChipBlock(other, testkit::MakeChipPhoto(8, 8)), FuzzBytes(1295, 0xFF)};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> block(data, data + std::min<size_t>(size, 1295));
  block.resize(1295, 0);
  ExactBuffer record(sizeof(IDResult), 'x');
  IDResult& r = *reinterpret_cast<IDResult*>(record.Bytes());
  scanlink::FillFromCardBlock(block, r);
  const struct {
    const char* field;
    size_t width;
  } fields[] = {{r.name, sizeof r.name},           {r.sex, sizeof r.sex},
                {r.birthDate, sizeof r.birthDate}, {r.nation, sizeof r.nation},
                {r.validFrom, sizeof r.validFrom}, {r.validTo, sizeof r.validTo},
                {r.address, sizeof r.address},     {r.idNumber, sizeof r.idNumber},
                {r.issuingAuthority, sizeof r.issuingAuthority}};
  for (const auto& f : fields) FUZZ_CHECK(strnlen(f.field, f.width) < f.width);
  FUZZ_CHECK(r.namePart1[0] == 'x' && r.nameSecondForm[0] == 'x' && r.documentField2818[199] == 'x');
  return 0;
}
