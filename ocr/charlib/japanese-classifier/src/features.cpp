// The glyph normalisers and the 64-byte features of the Japanese classifier.
#include <algorithm>
#include <string_view>

#include "jglyph/model.h"

namespace jglyph {
namespace {

// Orientation tables over the eight-neighbour code (bit 0 west, 1 south-west, 2 south,
// 3 south-east, 4 east, 5 north-east, 6 north, 7 north-west), entries 0..255 in groups of 16.
constexpr std::string_view kOrientation[4] = {
    // horizontal
    "0000001001111111011101110111011101000000000000110100000000000001"
    "0000000000100011010000000001001111000000000000110100000000000000"
    "0000000000000010110000000000001111001000000000101100010000000000"
    "1000000000000010110000000000001011101110111011101111111001000000",
    // vertical
    "0001000000000000000000001000000000001000110010001000100011111100"
    "0011111110001000000010001000100000001000100011000000100011111110"
    "0111111100010000001100010001000000010001000100000001000111111100"
    "0011111100010001000100110001000000000001000000000000000000001000",
    // rising diagonal
    "0000000000001000001010101010111001111010001010100010101000101111"
    "0111000001000000000000000000111001110000000100000000000000000010"
    "0100000000000000000010000000111001110000000000000000001000001110"
    "1111010001010100010101000101111001110101010101000001000000000000",
    // falling diagonal
    "0001011101010101000000010000000000000101000000011000000100000000"
    "0000000110000001101000011000000010000001100000011111111111110000"
    "0000111111111111100000011000000100000001100001011000000110000000"
    "0000000010000001100000001010000000000000100000001010101011101000",
};
// NeighbourCode yields 0..255, so each table needs exactly 256 entries to be indexed without a
// check.
static_assert(kOrientation[0].size() == 256 && kOrientation[1].size() == 256 &&
              kOrientation[2].size() == 256 && kOrientation[3].size() == 256);

// Positions outside the glyph read as white, which lets NeighbourCode be called on border pixels.
inline int Pixel(const Glyph64& g, int r, int c) {
  if (r < 0 || r > 63 || c < 0 || c > 63) return 0;
  return g[r * 64 + c] != 0;
}

// Packs the neighbours into the table index; ink only to the west and east gives 1 + 16 = 17.
int NeighbourCode(const Glyph64& g, int r, int c) {
  return Pixel(g, r, c - 1) | Pixel(g, r + 1, c - 1) << 1 | Pixel(g, r + 1, c) << 2 |
         Pixel(g, r + 1, c + 1) << 3 | Pixel(g, r, c + 1) << 4 | Pixel(g, r - 1, c + 1) << 5 |
         Pixel(g, r - 1, c) << 6 | Pixel(g, r - 1, c - 1) << 7;
}

// Shared body of the two normalisers; ink(x, y) reads the source.
// rowEmpty(y) tests a whole stored row (for packed rows the unused bits of the last byte too).
template <typename Ink, typename RowEmpty>
void Normalise(int width, int height, const Ink& ink, const RowEmpty& rowEmpty, Glyph64& out) {
  out.fill(0);
  if (width < 1 || height < 1) return;
  int top = 0;
  while (top < height && rowEmpty(top)) ++top;
  // A blank image falls back to its full extent, so the box below is never empty.
  if (top == height) top = 0;
  int last = height - 1;
  while (last >= 0 && rowEmpty(last)) --last;
  // The last inked row is used only when it lies below the middle. With height 20, ink ending at
  // row 11 crops there, but ink ending at row 10 keeps the box down to row 19.
  const int bottom = last > height / 2 ? last : height - 1;
  auto columnInk = [&](int x) {
    for (int y = top; y <= bottom; ++y)
      if (ink(x, y)) return true;
    return false;
  };
  int left = 0;
  while (left < width && !columnInk(left)) ++left;
  if (left == width) left = 0;
  int right = width - 1;
  while (right >= 1 && !columnInk(right)) --right;
  // Ink confined to column 0 also ends here, and the box then widens to the whole image instead of
  // stretching one column across the glyph.
  if (right < 1) right = width - 1;
  const int w = right - left + 1;
  const int h = bottom - top + 1;
  for (int r = 1; r <= 62; ++r) {
    // Target rows 1..62 sample the box, leaving rows 0 and 63 blank. With h = 31, rows 1 and 2
    // read the first source row and row 3 the second; the quotient stays below h.
    const int y = top + ((r - 1) * h) / 62;
    for (int k = 0; k < 64; ++k) {
      const int x = left + (k * w) / 64;
      if (x < width && y < height && ink(x, y)) out[r * 64 + k] = 1;
    }
    // Ink in the outer columns moves one pixel inward before they are cleared, so a stroke at the
    // edge survives while the glyph keeps a white border.
    std::uint8_t* row = &out[r * 64];
    if (row[0]) row[1] = 1;
    if (row[63]) row[62] = 1;
    row[0] = row[63] = 0;
  }
}

struct Scan {
  // Axis scans use shift 3 and get 8 cells of up to 8 lines; diagonal scans use shift 4 and get 4
  // cells of up to 16 lines. Together the bases fill cells 0..63 of a plane.
  int cellBase, cellShift;  // cell = base + j >> shift
  int dr, dc;
  // start and length as functions of j
  int (*startRow)(int), (*startCol)(int), (*length)(int);
};

int Zero(int) { return 0; }
int Last(int) { return 63; }
int Same(int j) { return j; }
int Full(int) { return 63; }
// Diagonal lengths stop one step short of the opposite border: from (60, 63) south-west, 3 steps
// visit rows 60, 61 and 62.
int Rest(int j) { return 63 - j; }

constexpr Scan kScans[12] = {
    {0, 3, 0, 1, Same, Zero, Full},     // (j, 0) east
    {8, 3, 0, -1, Same, Last, Full},    // (j, 63) west
    {16, 3, 1, 0, Zero, Same, Full},    // (0, j) south
    {24, 3, -1, 0, Last, Same, Full},   // (63, j) north
    {32, 4, 1, -1, Same, Last, Rest},   // (j, 63) south-west
    {36, 4, 1, -1, Zero, Same, Same},   // (0, j) south-west
    {40, 4, -1, 1, Same, Zero, Same},   // (j, 0) north-east
    {44, 4, -1, 1, Last, Same, Rest},   // (63, j) north-east
    {48, 4, 1, 1, Same, Zero, Rest},    // (j, 0) south-east
    {52, 4, 1, 1, Zero, Same, Rest},    // (0, j) south-east
    {56, 4, -1, -1, Same, Last, Same},  // (j, 63) north-west
    {60, 4, -1, -1, Last, Same, Same},  // (63, j) north-west
};

}  // namespace

// Rows are padded to whole bytes with the leftmost pixel in the highest bit, so x = 10 is read
// from byte 1 after a shift of 5.
void NormaliseBits(const std::uint8_t* bits, int width, int height, Glyph64& out) {
  const int rowBytes = (width + 7) / 8;
  Normalise(
      width, height, [&](int x, int y) { return (bits[std::size_t(y) * rowBytes + (x >> 3)] >> (7 - (x & 7))) & 1; },
      [&](int y) {
        const std::uint8_t* row = bits + std::size_t(y) * rowBytes;
        return std::all_of(row, row + rowBytes, [](std::uint8_t b) { return b == 0; });
      },
      out);
}

// One byte per pixel without row padding; a nonzero byte is ink.
void NormaliseBytes(const std::uint8_t* bytes, int width, int height, Glyph64& out) {
  Normalise(
      width, height, [&](int x, int y) { return bytes[std::size_t(y) * width + x] != 0; },
      [&](int y) {
        const std::uint8_t* row = bytes + std::size_t(y) * width;
        return std::all_of(row, row + width, [](std::uint8_t b) { return b == 0; });
      },
      out);
}

// Counts inked pixels and those with a white side neighbour, and widens the glyph in place when
// the share of edge pixels is high. The result tells whether the glyph changed.
bool ThickenThinStrokes(Glyph64& g) {
  int ink = 0, edge = 0;
  for (int r = 1; r <= 62; ++r)
    for (int c = 1; c <= 62; ++c) {
      if (!g[r * 64 + c]) continue;
      ++ink;
      if (!g[(r - 1) * 64 + c] || !g[(r + 1) * 64 + c] || !g[r * 64 + c - 1] || !g[r * 64 + c + 1]) ++edge;
    }
  // With 600 inked pixels, at least 251 must be edge pixels; a glyph with 1100 or more is left
  // alone.
  if (!(24 * edge > 10 * ink && ink < 1100)) return false;
  for (int r = 2; r <= 61; ++r)
    for (int c = 2; c <= 61; ++c) {
      if (!g[r * 64 + c]) continue;
      // The writes reach only pixels the scan has already passed, so new ink does not spread again
      // in the same pass. Adding a write to the right or below would smear strokes across the
      // glyph. The loop limits keep the border white.
      g[(r - 1) * 64 + c - 1] = g[(r - 1) * 64 + c] = g[(r - 1) * 64 + c + 1] = g[r * 64 + c - 1] = 1;
    }
  return true;
}

// The first 512 values are contour counts, as 2 layers of 4 orientation planes of 64 cells; zone
// ink counts follow from 512. The weights are indexed by this layout, so changing it invalidates a
// stored projection.
std::array<std::uint8_t, kRawFeatures> RawFeatures(const Glyph64& g) {
  std::array<std::uint8_t, kRawFeatures> v{};
  auto contribute = [&](int layer, int cell, int r, int c) {
    const int code = NeighbourCode(g, r, c);
    for (int plane = 0; plane < 4; ++plane)
      v[256 * layer + 64 * plane + cell] =
          static_cast<std::uint8_t>(v[256 * layer + 64 * plane + cell] + (kOrientation[plane][code] - '0'));
  };
  for (const Scan& s : kScans) {
    for (int j = 1; j <= 62; ++j) {
      const int cell = s.cellBase + (j >> s.cellShift);
      int r = s.startRow(j), c = s.startCol(j);
      int state = 0;  // 0: before the first ink, 1: inside it, 2: after a white pixel beyond it
      // Layer 0 records the pixel where the line first meets ink, layer 1 where it enters a second
      // run. For white, ink, ink, white, ink, steps 1 and 4 contribute and the scan ends.
      for (int n = s.length(j); n > 0; --n, r += s.dr, c += s.dc) {
        const int ink = Pixel(g, r, c);
        if (state == 0 && ink) {
          contribute(0, cell, r, c);
          state = 1;
        } else if (state == 1 && !ink) {
          state = 2;
        } else if (state == 2 && ink) {
          contribute(1, cell, r, c);
          break;
        }
      }
    }
  }
  for (int layer = 0; layer < 2; ++layer)
    for (int plane = 0; plane < 4; ++plane)
      for (int cell = 0; cell < 32; ++cell) {
        std::uint8_t& b = v[256 * layer + 64 * plane + cell];
        // Axis cells collect half as many lines as diagonal cells, so doubling them gives both the
        // same peak of 16 per plane.
        b = static_cast<std::uint8_t>(b * 2);
      }
  for (int zr = 0; zr < 16; ++zr)
    for (int zc = 0; zc < 16; ++zc) {
      int count = 0;
      for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) count += g[(4 * zr + r) * 64 + 4 * zc + c] != 0;
      v[512 + 16 * zr + zc] = static_cast<std::uint8_t>(count);
    }
  // Contour values now reach at most 32, while zone counts remain 0..16.
  for (int k = 0; k < 512; ++k) v[k] = static_cast<std::uint8_t>(v[k] * 2);
  return v;
}

template <typename WeightOf>
Vector Project(Glyph64& glyph, const WeightOf& weight) {
  ThickenThinStrokes(glyph);
  const auto v = RawFeatures(glyph);
  Vector f{};
  for (int i = 0; i < kVector; ++i) {
    std::int64_t sum = 0;
    for (int k = 0; k < kRawFeatures; ++k)
      if (v[k]) sum += std::int64_t(v[k]) * weight(i, k);
    // Weights are fixed point with 16384 as one; 128 is the zero level, so negative sums remain
    // representable until the clamp.
    f[i] = static_cast<std::uint8_t>(std::clamp<std::int64_t>((sum >> 14) + 128, 0, 255));
  }
  return f;
}

Vector ExtractFeatures(const JglyphModel& model, Glyph64& glyph) {
  return Project(glyph, [&](int i, int k) { return model.Weight(i, k); });
}

// A projection of the wrong size returns a zero vector and leaves the glyph untouched; otherwise
// the path is the same as with a loaded model.
Vector ExtractFeatures(const std::vector<std::int16_t>& projection, Glyph64& glyph) {
  if (projection.size() != std::size_t(kVector) * kRawFeatures) return Vector{};
  return Project(glyph, [&](int i, int k) { return projection[std::size_t(i) * kRawFeatures + k]; });
}

}  // namespace jglyph
