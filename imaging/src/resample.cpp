// resample.cpp - the bilinear sampler, resizing, rotation by an angle, the rectangle copy, the
// scaled preview and the crops read straight from a sheet file.
//
// Arithmetic: positions and trigonometric values are floats; every expression is evaluated in
// extended precision (platform::extended) and truncated toward zero where it becomes an integer.
// The bilinear sum is first formed in a cheaper precision (double for single samples, float for
// the rows of a turn); when that sum lies clear of an integer by more than its proven rounding
// error (kExactMargin, kFloatMargin), it truncates as the extended sum does, and only sums close
// to an integer are formed again in extended precision. The positions of a turn are summed in
// double when every such sum is exact there (TurnSumsExactInDouble), else in extended precision.
#include "imaging/resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "bmp_file.h"
#include "platform/clones.h"
#include "platform/fp.h"

using platform::extended;

namespace {

constexpr double kExactMargin = 1e-9;
constexpr extended kPi = 3.141592653589793;
constexpr size_t kPreviewChunkBytes = 500000;
constexpr size_t kCropChunkBytes = size_t(1) << 20;  // rows of a crop read at once
// Positions beyond this are refused before they are turned into integers.
constexpr extended kLargestPosition = extended(1) * (1 << 30);

// ---- the bilinear kernel ---------------------------------------------------------------------

inline uint8_t ClampTrunc(extended v) {
  if (v < 0) return 0;
  if (v > 255) return 255;
  // Truncation through the nearest double (cheaper than a truncating x87 store): rounding can
  // only carry the value up onto the next integer, which the comparison takes back.
  int t = int(double(v));
  if (extended(t) > v) --t;
  return uint8_t(t);
}

// v = (1-fx)(1-fy)*p00 + (1-fx)*fy*p01 + fx*(1-fy)*p10 + fx*fy*p11 in extended precision.
inline uint8_t BlendExtended(float fx, float fy, int p00, int p01, int p10, int p11) {
  const extended ex = fx, ey = fy;
  const extended v = (1 - ex) * (1 - ey) * p00 + (1 - ex) * ey * p01 + ex * (1 - ey) * p10 +
                     ex * ey * p11;
  return ClampTrunc(v);
}

struct Weights {
  double w00, w01, w10, w11;
  bool fast;  // fractions within -1..1, where the double error bound holds
};

inline Weights MakeWeights(float fx, float fy) {
  const double dx = fx, dy = fy;
  Weights w;
  w.w00 = (1 - dx) * (1 - dy);
  w.w01 = (1 - dx) * dy;
  w.w10 = dx * (1 - dy);
  w.w11 = dx * dy;
  w.fast = std::fabs(dx) <= 1 && std::fabs(dy) <= 1;
  return w;
}

inline uint8_t Blend(const Weights& w, float fx, float fy, int p00, int p01, int p10, int p11) {
  if (w.fast) {
    const double v = w.w00 * p00 + w.w01 * p01 + w.w10 * p10 + w.w11 * p11;
    if (v > -1 && v < 256) {
      const int t = int(v);  // toward zero
      const double f = std::fabs(v - t);
      if (f > kExactMargin && f < 1 - kExactMargin) return v < 0 ? 0 : uint8_t(t);
    } else {
      return v < 0 ? 0 : 255;
    }
  }
  return BlendExtended(fx, fy, p00, p01, p10, p11);
}

// One output pixel from the pixel (x, y) and the fractions: the four neighbours clamped.
inline void SampleAt(const C24BitMap& src, int x, int y, float fx, float fy, uint8_t* out) {
  const uint8_t *p00, *p01, *p10, *p11;
  if (x >= 0 && y >= 0 && x < src.width - 1 && y < src.height - 1) {
    p00 = src.pixels.get() + size_t(src.height - 1 - y) * src.stride + size_t(x) * 3;
    p10 = p00 + 3;
    p01 = p00 - src.stride;  // the row below in the picture is stored before
    p11 = p01 + 3;
  } else {
    const int x0 = src.ClampX(x), x1 = src.ClampX(x + 1);
    const uint8_t* r0 = src.Row(y);
    const uint8_t* r1 = src.Row(y + 1);
    p00 = r0 + size_t(x0) * 3;
    p01 = r1 + size_t(x0) * 3;
    p10 = r0 + size_t(x1) * 3;
    p11 = r1 + size_t(x1) * 3;
  }
  const Weights w = MakeWeights(fx, fy);
  for (int c = 0; c < 3; ++c) out[c] = Blend(w, fx, fy, p00[c], p01[c], p10[c], p11[c]);
}

inline void SampleFloatPosition(const C24BitMap& src, float sx, float sy, uint8_t* out) {
  const int x = int(sx), y = int(sy);
  SampleAt(src, x, y, sx - float(x), sy - float(y), out);
}

bool PositionOk(extended v) { return std::isfinite(v) && std::fabs(v) < kLargestPosition; }

// Whether every sum i*cos a + j*sin a + o (|i| < w, |j| < h) is exact in double: the products
// are multiples of the smallest step of the two floats, and the sums stay below 2^(53 + that
// step's exponent). Exact sums round to the same float from double as from extended precision.
bool TurnSumsExactInDouble(float cosA, float sinA, int w, int h, int ox, int oy) {
  int lowest = 0;
  bool any = false;
  for (float v : {cosA, sinA})
    if (v != 0) {
      int e;
      std::frexp(v, &e);
      const int step = e - 24;  // a float is a 24-bit integer times 2^step
      lowest = any ? std::min(lowest, step) : step;
      any = true;
    }
  if (!any) return true;
  const double bound = double(w) * std::fabs(cosA) + double(h) * std::fabs(sinA) +
                       std::max(std::abs(ox), std::abs(oy)) + 1;
  return bound < std::ldexp(1.0, 53 + lowest);
}

// One output row of a turn whose position sums are exact in double, in three passes over the row
// so that the arithmetic runs in vector registers: positions, fractions and weights; the four
// neighbours of every pixel; the blended bytes. Sums close to an integer are marked and formed
// again in extended precision.
struct TurnRow {
  std::vector<int> x, y;
  std::vector<float> fx, fy;
  std::vector<float> w00, w01, w10, w11;
  std::vector<uint32_t> a, b, c, d;  // the neighbour bytes as words (see BlendRow)
  std::vector<uint8_t> redo;
  explicit TurnRow(int w)
      : x(w), y(w), fx(w), fy(w), w00(w), w01(w), w10(w), w11(w), a(w), b(w), c(w), d(w),
        redo(w) {}
};

// Positions of a row of a turn, their pixels, fractions and the four bilinear weights.
PLATFORM_CLONES void TurnPositions(
    const double* __restrict iCos, const double* __restrict iSin, double jSin, double jCos,
    int w, int* __restrict xs, int* __restrict ys, float* __restrict fxs, float* __restrict fys,
    float* __restrict w00, float* __restrict w01, float* __restrict w10,
    float* __restrict w11) {
  for (int i = 0; i < w; ++i) {
    const float sx = float(iCos[i] + jSin), sy = float(jCos - iSin[i]);
    const int x = int(sx), y = int(sy);
    const float fx = sx - float(x), fy = sy - float(y);
    xs[i] = x;
    ys[i] = y;
    fxs[i] = fx;
    fys[i] = fy;
    w00[i] = (1 - fx) * (1 - fy);
    w01[i] = (1 - fx) * fy;
    w10[i] = fx * (1 - fy);
    w11[i] = fx * fy;
  }
}

// The blended, clamped and truncated bytes of a row, written interleaved (blue, green, red), and a
// mark where a sum may lie next to an integer from 1 to 255. The sums are formed in float: with
// fractions in -1..1 the weights' magnitudes add up to at most 9, so each of the seven float
// operations errs by at most 2^-24 * 9 * 255 and the whole sum by less than 1e-3; a sum farther
// than kFloatMargin from every integer truncates as the extended sum does, and the others are
// formed again in extended precision.
constexpr float kFloatMargin = 1.0f / 512;

inline uint8_t BlendChannel(float w00, float w01, float w10, float w11, uint8_t p00, uint8_t p01,
                            uint8_t p10, uint8_t p11, bool& near) {
  const float v = w00 * float(p00) + w01 * float(p01) + w10 * float(p10) + w11 * float(p11);
  const float low = v < 0 ? 0.0f : v;
  const float clamped = low > 255 ? 255.0f : low;
  const int tr = int(clamped);
  const float f = clamped - float(tr);
  near = ((f <= kFloatMargin) | (f >= 1 - kFloatMargin)) & (v > 0.5f) & (v < 255.5f);
  return uint8_t(tr);
}

// The neighbours of pixel i as four little-endian words: a[i] holds bytes 0-3 and b[i] bytes 2-5
// of the pixel and its right neighbour in the upper row (blue, green, red, blue, green, red);
// c[i] and d[i] the same of the row below.
PLATFORM_CLONES void BlendRow(
    const float* __restrict w00, const float* __restrict w01, const float* __restrict w10,
    const float* __restrict w11, const uint32_t* __restrict a, const uint32_t* __restrict b,
    const uint32_t* __restrict c, const uint32_t* __restrict d, int w, uint8_t* __restrict out,
    uint8_t* __restrict redo) {
  for (int i = 0; i < w; ++i) {
    const uint32_t up0 = a[i], up1 = b[i], lo0 = c[i], lo1 = d[i];
    bool nb, ng, nr;
    out[3 * i] = BlendChannel(w00[i], w01[i], w10[i], w11[i], uint8_t(up0), uint8_t(lo0),
                              uint8_t(up0 >> 24), uint8_t(lo0 >> 24), nb);
    out[3 * i + 1] = BlendChannel(w00[i], w01[i], w10[i], w11[i], uint8_t(up0 >> 8),
                                  uint8_t(lo0 >> 8), uint8_t(up1 >> 16), uint8_t(lo1 >> 16), ng);
    out[3 * i + 2] = BlendChannel(w00[i], w01[i], w10[i], w11[i], uint8_t(up0 >> 16),
                                  uint8_t(lo0 >> 16), uint8_t(up1 >> 24), uint8_t(lo1 >> 24), nr);
    redo[i] = uint8_t(nb | ng | nr);
  }
}

inline uint32_t Word(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

inline uint32_t Word(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
  return uint32_t(b0) | uint32_t(b1) << 8 | uint32_t(b2) << 16 | uint32_t(b3) << 24;
}

// Channel c of the four neighbours of pixel i, from the words BlendRow reads.
inline void Neighbours(const TurnRow& t, int i, int c, int& p00, int& p01, int& p10, int& p11) {
  const uint32_t up0 = t.a[size_t(i)], up1 = t.b[size_t(i)], lo0 = t.c[size_t(i)],
                 lo1 = t.d[size_t(i)];
  p00 = int((up0 >> (8 * c)) & 0xFF);
  p01 = int((lo0 >> (8 * c)) & 0xFF);
  p10 = int(c == 0 ? up0 >> 24 : (up1 >> (8 * c + 8)) & 0xFF);
  p11 = int(c == 0 ? lo0 >> 24 : (lo1 >> (8 * c + 8)) & 0xFF);
}

PLATFORM_CLONES void TurnRowExactSums(
    const C24BitMap& src, const double* iCos, const double* iSin, double jSin, double jCos,
    int w, TurnRow& t, uint8_t* out) {
  TurnPositions(iCos, iSin, jSin, jCos, w, t.x.data(), t.y.data(), t.fx.data(), t.fy.data(),
                t.w00.data(), t.w01.data(), t.w10.data(), t.w11.data());
  uint32_t *a = t.a.data(), *b = t.b.data(), *c = t.c.data(), *d = t.d.data();
  const int* xs = t.x.data();
  const int* ys = t.y.data();
  const uint8_t* base = src.pixels.get();
  const int W = src.width, H = src.height, stride = src.stride;
  for (int i = 0; i < w; ++i) {
    const int x = xs[i], y = ys[i];
    if (x >= 0 && y >= 0 && x < W - 1 && y < H - 1) {
      const uint8_t* upper = base + size_t(H - 1 - y) * stride + size_t(x) * 3;
      const uint8_t* lower = upper - stride;  // the row below in the picture is stored before
      a[i] = Word(upper);
      b[i] = Word(upper + 2);
      c[i] = Word(lower);
      d[i] = Word(lower + 2);
    } else {
      const int x0 = src.ClampX(x), x1 = src.ClampX(x + 1);
      const uint8_t* r0 = src.Row(y);
      const uint8_t* r1 = src.Row(y + 1);
      const uint8_t *u0 = r0 + size_t(x0) * 3, *u1 = r0 + size_t(x1) * 3;
      const uint8_t *l0 = r1 + size_t(x0) * 3, *l1 = r1 + size_t(x1) * 3;
      a[i] = Word(u0[0], u0[1], u0[2], u1[0]);
      b[i] = Word(u0[2], u1[0], u1[1], u1[2]);
      c[i] = Word(l0[0], l0[1], l0[2], l1[0]);
      d[i] = Word(l0[2], l1[0], l1[1], l1[2]);
    }
  }
  BlendRow(t.w00.data(), t.w01.data(), t.w10.data(), t.w11.data(), a, b, c, d, w, out,
           t.redo.data());
  for (int i = 0; i < w; ++i)
    if (t.redo[i]) {
      // The weights are shared by the three channels, and a channel whose four neighbours equal
      // those of the one before (grey, white and black areas) has its result already.
      const extended ex = t.fx[i], ey = t.fy[i];
      const extended e00 = (1 - ex) * (1 - ey), e01 = (1 - ex) * ey, e10 = ex * (1 - ey),
                     e11 = ex * ey;
      int last[4] = {-1, -1, -1, -1};
      for (int ch = 0; ch < 3; ++ch) {
        int p[4];
        Neighbours(t, i, ch, p[0], p[1], p[2], p[3]);
        if (p[0] == last[0] && p[1] == last[1] && p[2] == last[2] && p[3] == last[3]) {
          out[3 * i + ch] = out[3 * i + ch - 1];
          continue;
        }
        out[3 * i + ch] = ClampTrunc(e00 * p[0] + e01 * p[1] + e10 * p[2] + e11 * p[3]);
        std::copy(p, p + 4, last);
      }
    }
}

// Turns the w x h picture about its top-left corner: output (i, j) samples the source at
// sx = i*cos a + j*sin a + ox, sy = j*cos a - i*sin a + oy, each rounded to float. The products
// with i and j are exact, so they are formed once per row and column.
void TurnInto(const C24BitMap& src, float cosA, float sinA, int ox, int oy, int w, int h,
              C24BitMap& dst) {
  dst.Create(w, h);
  if (dst.Empty()) return;
  if (TurnSumsExactInDouble(cosA, sinA, w, h, ox, oy)) {
    std::vector<double> iCos(w), iSin(w);
    for (int i = 0; i < w; ++i) {
      iCos[i] = double(i) * cosA;
      iSin[i] = double(i) * sinA;
    }
    TurnRow scratch(w);
    for (int j = 0; j < h; ++j)
      TurnRowExactSums(src, iCos.data(), iSin.data(), double(j) * sinA + ox,
                       double(j) * cosA + oy, w, scratch, dst.Row(j));
    return;
  }
  std::vector<extended> iCos(w), iSin(w);
  for (int i = 0; i < w; ++i) {
    iCos[i] = extended(i) * cosA;
    iSin[i] = extended(i) * sinA;
  }
  for (int j = 0; j < h; ++j) {
    const extended jSin = extended(j) * sinA;
    const extended jCos = extended(j) * cosA;
    uint8_t* out = dst.Row(j);
    for (int i = 0; i < w; ++i, out += 3) {
      const extended px = iCos[i] + jSin + ox;
      const extended py = jCos - iSin[i] + oy;
      SampleFloatPosition(src, float(px), float(py), out);
    }
  }
}

// ---- rows of a sheet: from a file or from memory ---------------------------------------------

class SheetFile {
 public:
  bool Open(const std::string& path) {
    return reader_.Open(path, imaging::Bmp24Rules()) == picturefiles::BmpCheck::kOk;
  }
  int width() const { return reader_.layout().width; }
  int height() const { return reader_.layout().height; }
  size_t stride() const { return reader_.layout().stride; }

  // count whole file rows from fileRow on (0 = bottom row of the sheet).
  bool ReadRows(int fileRow, int count, uint8_t* data) const {
    return reader_.ReadRows(fileRow, count, data);
  }

 private:
  picturefiles::BmpFileReader reader_;
};

// Stored rows of a sheet file, read a bounded run of whole rows at a time. A row asked for outside
// the run held loads the run that ends at it (downward: the rows of a crop are asked for in
// falling file order) or starts at it (upward: the scaled preview).
class FileRows {
 public:
  enum class Direction { kDownward, kUpward };
  FileRows(const SheetFile& sheet, size_t chunkBytes, Direction direction)
      : sheet_(sheet),
        rowsPerRead_(int(std::max<size_t>(1, chunkBytes / sheet.stride()))),
        direction_(direction),
        chunk_(size_t(rowsPerRead_) * sheet.stride()) {}
  int width() const { return sheet_.width(); }
  int height() const { return sheet_.height(); }

  // The stored row fileRow, or null when it cannot be read.
  const uint8_t* Row(int fileRow) {
    if (fileRow < low_ || fileRow >= low_ + rows_) {
      if (direction_ == Direction::kDownward) {
        low_ = std::max(0, fileRow - rowsPerRead_ + 1);
        rows_ = fileRow - low_ + 1;
      } else {
        low_ = fileRow;
        rows_ = std::min(rowsPerRead_, sheet_.height() - fileRow);
      }
      if (!sheet_.ReadRows(low_, rows_, chunk_.data())) {
        rows_ = 0;
        return nullptr;
      }
    }
    return chunk_.data() + size_t(fileRow - low_) * sheet_.stride();
  }

 private:
  const SheetFile& sheet_;
  int rowsPerRead_;
  Direction direction_;
  std::vector<uint8_t> chunk_;
  int low_ = 0, rows_ = 0;  // file rows held: low_ .. low_ + rows_ - 1
};

// Stored rows of a picture in memory.
class MemoryRows {
 public:
  explicit MemoryRows(const C24BitMap& picture) : picture_(picture) {}
  int width() const { return picture_.width; }
  int height() const { return picture_.height; }
  const uint8_t* Row(int fileRow) const {
    return picture_.pixels.get() + size_t(fileRow) * size_t(picture_.stride);
  }

 private:
  const C24BitMap& picture_;
};

// The box of sheet columns x0..x1 and rows y0..y1 (end exclusive), each coordinate clamped into
// the sheet.
template <typename Rows>
bool ReadBox(Rows& rows, int x0, int y0, int x1, int y1, C24BitMap& box) {
  const int W = rows.width(), H = rows.height();
  if (box.Create(x1 - x0, y1 - y0) == 0) return false;
  const int first = std::clamp(x0, 0, W - 1);
  const int inside0 = std::max(x0, 0), inside1 = std::min(x1, W);  // columns inside the sheet
  for (int l = 0; l < box.height; ++l) {
    const uint8_t* row = rows.Row(std::clamp(H - 1 - (y0 + l), 0, H - 1));
    if (!row) return false;
    uint8_t* out = box.Row(l);
    for (int i = 0; x0 + i < inside0 && i < box.width; ++i)
      std::memcpy(out + size_t(i) * 3, row + size_t(first) * 3, 3);
    if (inside1 > inside0)
      std::memcpy(out + size_t(inside0 - x0) * 3, row + size_t(inside0) * 3,
                  size_t(inside1 - inside0) * 3);
    for (int c = std::max(inside1, x0); c < x1; ++c)
      std::memcpy(out + size_t(c - x0) * 3, row + size_t(W - 1) * 3, 3);
  }
  return true;
}

bool ScaleSizeOk(int width, int height) {
  return width > 0 && height > 0 && width <= imaging::kMaxSide && height <= imaging::kMaxSide;
}

// A width x height picture whose pixel (c, r) is the sheet pixel at the rounded-down position
// (c * W / width, r * H / height); the sheet rows are asked for in rising file order.
template <typename Rows>
bool ScaleNearestFrom(Rows& rows, int width, int height, C24BitMap& destination) {
  const int W = rows.width(), H = rows.height();
  C24BitMap result;
  if (result.Create(width, height) == 0) return false;
  std::memset(result.pixels.get(), 0, result.ByteSize());
  const float sx = float(extended(W) / width);
  const float sy = float(extended(H) / height);
  std::vector<size_t> columnOffset(width);
  for (int c = 0; c < width; ++c)
    columnOffset[c] = size_t(std::clamp(platform::TruncInt(extended(c) * sx), 0, W - 1)) * 3;
  for (int r = 0; r < height; ++r) {
    const int n = std::clamp(platform::TruncInt(extended(r) * sy), 0, H - 1);
    const uint8_t* in = rows.Row(n);
    if (!in) return false;
    uint8_t* out = result.pixels.get() + size_t(r) * result.stride;  // stored row r
    for (int c = 0; c < width; ++c) std::memcpy(out + size_t(c) * 3, in + columnOffset[c], 3);
  }
  destination = std::move(result);
  return true;
}

// The corners of a turned rectangle after the checks of the crop: the rectangle (x, y, w, h) at
// angle, with the box of sheet pixels that holds it.
struct TurnedRect {
  int x = 0, y = 0, w = 0, h = 0;
  float angle = 0, sinA = 0, cosA = 0;
  int X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
};

bool PlanTurnedRect(int x, int y, int w, int h, float angle, TurnedRect& t) {
  if (x < 0) {
    w += x;  // w is reduced by -x
    x = 0;
  }
  if (w <= 0 || h <= 0 || w > imaging::kMaxSide || h > imaging::kMaxSide || !std::isfinite(angle) ||
      !PositionOk(x) || !PositionOk(y) ||
      picturefiles::BmpStride(w, 24) * size_t(h) > imaging::kMaxPixelBytes)
    return false;
  t.x = x;
  t.y = y;
  t.w = w;
  t.h = h;
  t.angle = angle;
  t.sinA = float(std::sin(extended(angle)));
  t.cosA = float(std::cos(extended(angle)));
  if (angle == 0) {
    t.X0 = x;
    t.X1 = x + w;
    t.Y0 = y;
    t.Y1 = y + h;
  } else {
    const extended p1x = x + h * extended(t.sinA), p1y = y + h * extended(t.cosA);
    if (!PositionOk(p1x) || !PositionOk(p1y)) return false;
    const int x1 = platform::TruncInt(p1x), y1 = platform::TruncInt(p1y);
    const int x2 = platform::TruncInt(x1 + w * extended(t.cosA));
    const int y2 = platform::TruncInt(y1 - w * extended(t.sinA));
    const int x3 = platform::TruncInt(x + w * extended(t.cosA));
    const int y3 = platform::TruncInt(y - w * extended(t.sinA));
    t.X0 = std::min({x, x1, x2, x3});
    t.X1 = std::max({x, x1, x2, x3});
    t.Y0 = std::min({y, y1, y2, y3});
    t.Y1 = std::max({y, y1, y2, y3});
  }
  return int64_t(t.X1) - t.X0 > 0 && int64_t(t.Y1) - t.Y0 > 0 &&
         int64_t(t.X1) - t.X0 <= imaging::kMaxSide && int64_t(t.Y1) - t.Y0 <= imaging::kMaxSide;
}

template <typename Rows>
bool CutTurnedRect(Rows& rows, const TurnedRect& t, C24BitMap& destination) {
  C24BitMap box;
  if (!ReadBox(rows, t.X0, t.Y0, t.X1, t.Y1, box)) return false;
  if (t.angle == 0) {
    destination = std::move(box);
    return true;
  }
  // The size was checked by PlanTurnedRect, so the turn cannot fail: it is made in the destination
  // itself, whose buffer is used again when it has the size already.
  TurnInto(box, t.cosA, t.sinA, t.x - t.X0, t.y - t.Y0, t.w, t.h, destination);
  return !destination.Empty();
}

// The turned rectangle that holds the photo of a quadrilateral: its top-left corner, the length of
// its top edge (width) and left edge (height), and the angle of its top edge; false for a
// quadrilateral whose top edge has no length.
bool PlanQuad(const Four_Pt& q, float scale, int& x, int& y, int& w, int& h, float& angle) {
  const float x0 = q.pt[0].x, y0 = q.pt[0].y, x1 = q.pt[1].x, y1 = q.pt[1].y;
  const float x2 = q.pt[2].x, y2 = q.pt[2].y;
  const extended tx = extended(x2) - x0, ty = extended(y2) - y0;
  const extended lx = extended(x1) - x0, ly = extended(y1) - y0;
  const float width = float(std::sqrt(tx * tx + ty * ty));
  const float height = float(std::sqrt(lx * lx + ly * ly));
  const extended scaledWidth = extended(scale) * width;
  // A top edge without length (a degenerate quadrilateral) has no direction to cut along.
  if (!(scaledWidth > 0) || !std::isfinite(scaledWidth) || !std::isfinite(height)) return false;
  const extended sine = std::clamp<extended>(extended(scale) * (extended(y0) - y2) / scaledWidth,
                                             -1, 1);
  angle = float(std::asin(sine));
  const extended px = std::max<extended>(0, extended(x0) * scale);
  const extended py = std::max<extended>(0, extended(y0) * scale);
  const extended pw = scaledWidth, ph = extended(scale) * height;
  if (!PositionOk(px) || !PositionOk(py) || !PositionOk(pw) || !PositionOk(ph)) return false;
  x = platform::TruncInt(px);
  y = platform::TruncInt(py);
  w = platform::TruncInt(pw);
  h = platform::TruncInt(ph);
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

Bgr24 BilinearPixel24(const C24BitMap& source, int x, int y, float fx, float fy) {
  uint8_t out[3] = {};
  if (!source.Empty()) SampleAt(source, x, y, fx, fy, out);
  return {out[0], out[1], out[2]};
}

void C24BitMap::Rotate(C24BitMap& destination, double degrees) const {
  if (&destination == this) return;
  if (Empty()) {
    destination.Create(0, 0);
    return;
  }
  const float a = float(extended(degrees) * kPi / 180);
  if (a == 0) {
    destination.Assign(*this);
    return;
  }
  TurnInto(*this, float(std::cos(extended(a))), float(std::sin(extended(a))), 0, 0, width, height,
           destination);
}

bool Resize24(const C24BitMap& source, int width, int height, C24BitMap& destination) {
  if (source.Empty() || !ScaleSizeOk(width, height)) return false;
  const C24BitMap& src = source;
  C24BitMap dst;
  if (dst.Create(width, height) == 0) return false;
  const float sx = float(extended(src.width) / width);
  const float sy = float(extended(src.height) / height);
  std::vector<int> xs(width);
  std::vector<float> fxs(width);
  for (int i = 0; i < width; ++i) {
    const extended p = extended(i) * sx;
    xs[i] = platform::TruncInt(p);
    fxs[i] = float(p - xs[i]);
  }
  for (int j = 0; j < height; ++j) {
    const extended p = extended(j) * sy;
    const int y = platform::TruncInt(p);
    const float fy = float(p - y);
    uint8_t* out = dst.Row(j);
    for (int i = 0; i < width; ++i, out += 3) SampleAt(src, xs[i], y, fxs[i], fy, out);
  }
  destination = std::move(dst);
  return true;
}

bool ResizeBmpFile(const std::string& sourcePath, const std::string& destinationPath, int width,
                   int height) {
  if (!ScaleSizeOk(width, height)) return false;
  C24BitMap src, dst;
  return src.LoadFromFile(sourcePath) && Resize24(src, width, height, dst) &&
         dst.SaveToFile(destinationPath);
}

bool ScaleNearest24(const C24BitMap& source, int width, int height, C24BitMap& destination) {
  if (source.Empty() || !ScaleSizeOk(width, height)) return false;
  MemoryRows rows(source);
  return ScaleNearestFrom(rows, width, height, destination);
}

bool LoadBmpFileScaled(const std::string& sheetPath, int width, int height,
                       C24BitMap& destination) {
  if (!ScaleSizeOk(width, height)) return false;
  SheetFile sheet;
  if (!sheet.Open(sheetPath)) return false;
  FileRows rows(sheet, kPreviewChunkBytes, FileRows::Direction::kUpward);
  return ScaleNearestFrom(rows, width, height, destination);
}

void CopyRect24(const C24BitMap& source, C24BitMap& destination, int x, int y, int w, int h) {
  if (&source == &destination) return;
  if (destination.Create(w, h) == 0 || source.Empty()) return;
  // Source coordinates are clamped before they are narrowed, so far-off corners do not overflow.
  auto clampTo = [](int64_t v, int size) { return int(std::clamp<int64_t>(v, 0, size - 1)); };
  for (int j = 0; j < h; ++j) {
    const uint8_t* in = source.Row(clampTo(int64_t(y) + j, source.height));
    uint8_t* out = destination.Row(j);
    for (int i = 0; i < w; ++i)
      std::memcpy(out + size_t(i) * 3, in + size_t(clampTo(int64_t(x) + i, source.width)) * 3, 3);
  }
}

bool CropRotatedRect(const C24BitMap& sheet, int x, int y, int w, int h, float angle,
                     C24BitMap& destination) {
  TurnedRect t;
  if (sheet.Empty() || !PlanTurnedRect(x, y, w, h, angle, t)) return false;
  MemoryRows rows(sheet);
  return CutTurnedRect(rows, t, destination);
}

bool CropRotatedRectFromBmpFile(const std::string& sheetPath, int x, int y, int w, int h,
                                float angle, C24BitMap& destination) {
  TurnedRect t;
  if (!PlanTurnedRect(x, y, w, h, angle, t)) return false;
  SheetFile sheet;
  if (!sheet.Open(sheetPath)) return false;
  FileRows rows(sheet, kCropChunkBytes, FileRows::Direction::kDownward);
  return CutTurnedRect(rows, t, destination);
}

bool CropQuad(const C24BitMap& sheet, const Four_Pt& quad, float scale, C24BitMap& destination) {
  int x, y, w, h;
  float angle;
  return PlanQuad(quad, scale, x, y, w, h, angle) &&
         CropRotatedRect(sheet, x, y, w, h, angle, destination);
}

bool CropQuadFromBmpFile(const std::string& sheetPath, const Four_Pt& quad, float scale,
                         C24BitMap& destination) {
  int x, y, w, h;
  float angle;
  return PlanQuad(quad, scale, x, y, w, h, angle) &&
         CropRotatedRectFromBmpFile(sheetPath, x, y, w, h, angle, destination);
}

bool CropQuadFromBmpFile(const std::string& sheetPath, float x0, float y0, float x1, float y1,
                         float x2, float y2, float x3, float y3, C24BitMap& destination,
                         float scale) {
  Four_Pt quad;
  quad.pt[0] = {x0, y0};
  quad.pt[1] = {x1, y1};
  quad.pt[2] = {x2, y2};
  quad.pt[3] = {x3, y3};
  return CropQuadFromBmpFile(sheetPath, quad, scale, destination);
}

bool GetBmpFileSize(const std::string& path, int& width, int& height) {
  return imaging::ReadBmpSize(path, width, height);
}
