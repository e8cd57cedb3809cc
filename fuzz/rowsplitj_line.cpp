// Line pictures from anywhere through the Japanese character cutter: no read outside the line
// or the working arrays, at most 499 boxes, and every box on the line.
#include <vector>

#include "FuzzSupport.h"
#include "japanese/cutter.h"

namespace {

constexpr int kMaxWidth = 1200;
constexpr int kMaxHeight = 160;

// A line of blocks of a given pitch, some touching, with an underline when asked.
FuzzBytes Seed(int w, int h, int pitch, int gap, int dir, bool underline) {
  FuzzBytes out;
  auto u16 = [&](int v) { out.push_back(uint8_t(v)); out.push_back(uint8_t(v >> 8)); };
  u16(w);
  u16(h);
  out.push_back(uint8_t(dir));
  int stride = (w + 7) / 8;
  FuzzBytes line(size_t(stride) * h, 0);
  auto set = [&](int x, int y) { if (x < w && y < h) line[size_t(y) * stride + x / 8] |= uint8_t(0x80 >> (x % 8)); };
  for (int x0 = 4; x0 + pitch < w; x0 += pitch + gap)
    for (int y = h / 6; y < h - h / 6; ++y)
      for (int x = x0; x < x0 + pitch; ++x)
        if ((x * 5 + y * 3) % 7 != 0 && (x - x0) % 9 < 6) set(x, y);
  if (underline)
    for (int x = 2; x < w - 2; ++x) set(x, h - h / 8);
  out.insert(out.end(), line.begin(), line.end());
  return out;
}

}  // namespace

std::vector<FuzzBytes> SuiteFuzzSeeds() {
  return {Seed(400, 48, 36, 6, 'H', false), Seed(600, 60, 40, 0, 'V', false), Seed(900, 50, 30, 2, 'H', true),
          Seed(120, 40, 100, 0, 'H', false), Seed(64, 20, 3, 3, 'V', false)};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  int width = int(in.U16() % kMaxWidth) + 1;
  int height = int(in.U16() % kMaxHeight) + 1;
  int direction = (in.Byte() & 1) ? 'V' : 'H';
  std::string_view rest = in.Rest();
  size_t bytes = size_t((width + 7) / 8) * height;
  std::vector<unsigned char> line(bytes, 0);
  for (size_t i = 0; i < bytes && !rest.empty(); ++i) line[i] = uint8_t(rest[i % rest.size()]);
  std::vector<RowSplitBox> boxes(rowsplit::japanese::kBoxSlots);
  int n = rowsplit::japanese::CutLine(line.data(), width, height, boxes.data(), int(boxes.size()), direction, nullptr);
  FUZZ_CHECK(n >= 0 && n < rowsplit::japanese::kBoxSlots);
  for (int i = 0; i < n; ++i) {
    const RowSplitBox& b = boxes[size_t(i)];
    FUZZ_CHECK(b.width > 0 && b.height > 0);
    FUZZ_CHECK(b.left + b.width <= ((width + 7) / 8) * 8 && b.top + b.height <= height);
  }
  return 0;
}
