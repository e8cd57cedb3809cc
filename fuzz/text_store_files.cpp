// Results kept outside the engine, loaded into its text store: the temporary result files (text,
// position entries, confidence entries) and a ready text with its records. Whatever is accepted
// keeps every mark whole and naming a record, and can be walked and edited.
#include <algorithm>
#include <cstring>

#include "FuzzSupport.h"
#include "area/ocr_editor.h"

namespace {

// Mode byte, then two little-endian 16-bit lengths, then the parts one after another.
FuzzBytes Pack(uint8_t mode, const std::string& a, const std::string& b, const std::string& c) {
  // Only a and b get a length; the target takes whatever follows them as the third part.
  FuzzBytes out = {mode, uint8_t(a.size()), uint8_t(a.size() >> 8), uint8_t(b.size()), uint8_t(b.size() >> 8)};
  for (const std::string* s : {&a, &b, &c}) out.insert(out.end(), s->begin(), s->end());
  return out;
}

// Builds 24 bytes: nine 16-bit values in host byte order, then six single bytes. The seventh value
// is the height with both edges counted, so t = 20 and b = 59 give 40.
std::string Entry(int16_t l, int16_t t, int16_t r, int16_t b, uint8_t kind) {
  std::string e;
  for (int16_t v : {l, t, r, b, int16_t(0), t, int16_t(b - t + 1), int16_t(0), int16_t(0)})
    e.append(reinterpret_cast<const char*>(&v), 2);
  e += '\0', e += '\2', e += '\0', e += char(kind), e += '\0', e += '\0';
  return e;
}

std::string Confidence(char letter) {
  std::string c(1, letter);
  c.append(20, '\0');
  c[2] = 'A';
  return c;
}

// Walks the store as loaded, then moves, edits and walks it again. The order matters: t refers to
// e.text itself, so the last loop sees the edited bytes.
void CheckStore(area::COCREditor& e) {
  const std::vector<uint8_t>& t = e.text;
  for (size_t i = 0; i < t.size(); i = e.NextUnit(i)) {
    FUZZ_CHECK(e.UnitBytes(i) > 0);
    if (t[i] != area::kMarkByte) continue;
    // A mark has the mark byte at both ends and a little-endian record index in bytes 3 and 4. The
    // length test comes first so that a mark cut off by the end of the text is not read past it.
    FUZZ_CHECK(i + area::kMarkBytes <= t.size() && t[i + 5] == area::kMarkByte);
    FUZZ_CHECK((size_t(t[i + 3]) | size_t(t[i + 4]) << 8) < e.records.size());
  }
  std::vector<area::CharDescription> d(64);
  FUZZ_CHECK(e.FillDescriptions(d.data(), int(d.size())) <= int(d.size()));
  e.MoveCursorChars(3);
  e.MoveCursorLines(1);
  std::vector<uint8_t> flags;
  FUZZ_CHECK(e.CursorLineText(&flags).size() == flags.size());
  e.FindDoubtful(true);
  e.OverwriteChar(0xB0A1);
  e.InsertText("\x80 x\r\n");
  e.DeleteStretch(0, 8);
  for (size_t i = 0; i < t.size(); i = e.NextUnit(i))
    if (t[i] == area::kMarkByte) FUZZ_CHECK(i + area::kMarkBytes <= t.size());
}

}  // namespace

std::vector<FuzzBytes> SuiteFuzzSeeds() {
  const std::string txt = "A \xD6\xD0\r\nB\r\n";
  // Three entries for A, the two-byte character and B: the first two share rows 20 to 59, the
  // third lies on the next line at 70 to 99.
  const std::string idx = Entry(10, 20, 29, 59, 'F') + Entry(40, 20, 79, 59, 0x80 | 'H') + Entry(10, 70, 29, 99, 'F');
  const std::string ce = Confidence('A') + Confidence('D') + Confidence('E');
  // One mark whose index bytes are both 0, so it names record 0, followed by a line end.
  std::string ready = {'\x80', '\0', 'A', '\0', '\0', '\x80', '\r', '\n'};
  std::string record(2 * 43, '\0');
  record[22] = 'A';
  return {Pack(0, txt, idx, ce), Pack(1, ready, record, "")};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  // Stated lengths are cut to the bytes that remain, so the three views never leave the input.
  // With size 15 and stated lengths 8 and 9, a is 8, b is 2 and the third part is empty.
  const size_t a = std::min(size - 5, size_t(data[1] | data[2] << 8));
  const size_t b = std::min(size - 5 - a, size_t(data[3] | data[4] << 8));
  const auto* p = reinterpret_cast<const char*>(data + 5);
  const std::string_view first(p, a), second(p + a, b), third(p + a + b, size - 5 - a - b);
  area::COCREditor e;
  if (data[0] & 2) e.keepCR = 1;
  int loaded;
  if (data[0] & 1) {
    // The input has no particular alignment, so whole records are copied into a vector before they
    // are used as OCRCharInfo.
    std::vector<OCRCharInfo> records(second.size() / sizeof(OCRCharInfo));
    if (!records.empty()) std::memcpy(records.data(), second.data(), records.size() * sizeof(OCRCharInfo));
    loaded = e.LoadReadyText(reinterpret_cast<const uint8_t*>(first.data()), first.size(), records.data(),
                             second.size());
  } else {
    loaded = e.LoadTempContents(first, second, third);
  }
  if (!loaded) {
    FUZZ_CHECK(e.loadedFlag == 0);
    return 0;
  }
  FUZZ_CHECK(e.loadedFlag == 1 && !e.text.empty());
  CheckStore(e);
  return 0;
}
