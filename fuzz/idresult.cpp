// The identity fields photoentry copies out of an IDResult filled by the camera's SDK: each text
// ends at its first NUL or at the end of its slot, never in the next field.
#include <cstring>

#include "FuzzSupport.h"
#include "scanlink/ScanLink.h"
#include "shell/neighbours.h"

std::vector<FuzzBytes> SuiteFuzzSeeds() {
  IDResult result{};
  std::strcpy(result.name, "\xD5\xC5\xC8\xFD");
  std::strcpy(result.sex, "\xC4\xD0");
  std::strcpy(result.idNumber, "11010519491231002X");
  const auto* bytes = reinterpret_cast<const uint8_t*>(&result);
  return {FuzzBytes(bytes, bytes + sizeof result), FuzzBytes(sizeof(IDResult), 'A')};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The record on the heap with nothing after it: a copy running past its end is caught.
  ExactBuffer record(sizeof(IDResult), 0);
  std::memcpy(record.Bytes(), data, std::min(size, sizeof(IDResult)));
  const IDResult& result = *reinterpret_cast<const IDResult*>(record.Bytes());
  const struct {
    shell::IdField field;
    size_t begin, end;  // the slot, up to the next field photoentry does not read past
  } fields[] = {
      {shell::IdField::kName, 0, 240},      {shell::IdField::kSex, 240, 260},
      {shell::IdField::kBirthDate, 260, 310}, {shell::IdField::kNation, 310, 330},
      {shell::IdField::kAddress, 430, 630},  {shell::IdField::kIdNumber, 630, 670},
  };
  for (const auto& f : fields) {
    const std::string text = shell::IdResultText(result, f.field);
    FUZZ_CHECK(text.size() <= f.end - f.begin);
    FUZZ_CHECK(text.find('\0') == std::string::npos);
    FUZZ_CHECK(std::memcmp(text.data(), record.Bytes() + f.begin, text.size()) == 0);
  }
  return 0;
}
