// card_marks.cpp - corner marks on the preview, cross marks on the sheet, and the photo grid.
#include "marks/card_marks.h"

#include <algorithm>
#include <cmath>

#include "imaging/resample.h"
#include "platform/fp.h"

namespace {

// Corner-mark search.
constexpr int kDarkLevel = 90;           // BinarizeDark threshold
// The right patch spans columns W - 61 to W - 2, so the last preview column stays out of the
// search.
constexpr int kCornerPatch = 60;         // preview patch side
constexpr int kCornerRightOffset = 61;   // right patch at (W - 61, 0)
// Cross search.
constexpr int kSumMargin = 20;           // sums skip 20 pixels at the left and top
constexpr int kRefineHalf = 20;          // 40 x 40 centroid window
// The limit is inclusive: a pixel of 135 still weighs 120, and one of 136 weighs nothing.
constexpr int kRefineDark = 135;         // pixels up to this level weigh 255 - d
constexpr int kUpperHalf = 50, kLowerHalf = 70;
// Cross verification (the found flag).
constexpr int kArmFrom = 8, kArmTo = 16, kArmAcross = 3, kArmHitsNeeded = 7;
// The diagonal test averages 5 x 5 blocks centred 12 pixels out in both x and y.
constexpr int kDiagonal = 12, kDiagonalHalf = 2;
constexpr int kSlotCount = 30, kSlotColumns = 6;

// A set pixel is a dark one here, so the profiles below count dark pixels per column or row.
int CountOnes(const C256BitMap& b, int x, int y) { return b.GetPixel(x, y) == 1 ? 1 : 0; }

// The corner-mark search on a grey patch; found tells whether each search met its mark.
void CornerMarkSearch(const C256BitMap& patch, float& x, float& y, bool& found) {
  // Worked case: a black disc of radius 6.3 at (30, 30) on a white 60 x 60 patch. Row 26 is the
  // first with more than 8 dark pixels, so top = 26. Within rows 26 to 38, k2 = 26 and k3 = 34
  // give x = 30, and k4 = 8 gives y = 26 + 4 = 30.
  const int W = patch.width, H = patch.height;
  C256BitMap b;
  BinarizeDark(patch, kDarkLevel, b);
  std::vector<int> p;
  ColumnProfile(b, p, 0, 0, W - 1, H - 1);
  // Columns dark over 80% of the height or more count as border. In a 60-pixel patch the limit is
  // 48, so a black border of 10 columns moves L to 10.
  const int L = FirstBelow(p, H * 8 / 10);
  const int R = LastBelow(p, H * 8 / 10);
  RowProfile(b, p, L, 0, R, H - 1);
  // Rows that are mostly dark are skipped in the same way, plus two more rows. This is why a patch
  // without dark pixels answers (0, 2) and not (0, 0).
  int top = FirstBelow(p, (R - L) * 8 / 10) + 2;
  RowProfile(b, p, L, top, R, H - 1);
  // FirstAbove returns 0 both for a hit at index 0 and for no hit, so success has to be
  // established separately, here and for the columns.
  const bool bandFound = std::any_of(p.begin(), p.end(), [](int v) { return v > 8; });
  top = top + FirstAbove(p, 8);
  const int bottom = top + 12;
  ColumnProfile(b, p, L, top, R, bottom);
  const bool columnFound = std::any_of(p.begin(), p.end(), [](int v) { return v > 7; });
  const int k2 = FirstAbove(p, 7);
  // Anything 25 or more columns right of the first hit is cleared, so that other dark matter in
  // the band cannot pull k3, and with it the centre, to the right.
  for (size_t i = size_t(std::max(0, k2 + 25)); i < p.size(); ++i) p[i] = 0;
  const int k3 = LastAbove(p, 7);
  x = float(L + (k2 + k3) / 2);
  const int left = L + k2 - 8;
  const int right = left + k3 + 8;
  RowProfile(b, p, left, top, right, bottom);
  const int k4 = LastAbove(p, 7);
  y = float(top + k4 / 2);
  found = bandFound && columnFound;
}

// Darkest value across an arm at one point, looking kArmAcross pixels to either side.
int DarkestAcross(const C256BitMap& g, int x, int y, int dx, int dy) {
  int best = 255;
  // Swapping dx and dy steps at right angles to the arm: a horizontal arm is scanned over y - 3 to
  // y + 3. A stroke that runs slightly beside the centre therefore still counts.
  for (int a = -kArmAcross; a <= kArmAcross; ++a) best = std::min<int>(best, g.GetPixel(x + a * dy, y + a * dx));
  return best;
}

// A cross: dark strokes along the four arms, light paper on the four diagonals.
bool LooksLikeCross(const C256BitMap& g, int x, int y) {
  static constexpr int kArms[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
  for (const auto& arm : kArms) {
    int hits = 0;
    // Nine distances are probed, 8 to 16, so an arm may miss two of them and still pass.
    for (int d = kArmFrom; d <= kArmTo; ++d)
      hits += DarkestAcross(g, x + d * arm[0], y + d * arm[1], arm[0], arm[1]) <= kRefineDark;
    if (hits < kArmHitsNeeded) return false;
  }
  for (int sx : {-1, 1})
    for (int sy : {-1, 1}) {
      // A solid blot passes the arm test, since it is dark in every direction; the light corners
      // between the arms are what rule it out.
      int sum = 0, n = 0;
      for (int j = -kDiagonalHalf; j <= kDiagonalHalf; ++j)
        for (int i = -kDiagonalHalf; i <= kDiagonalHalf; ++i, ++n)
          sum += g.GetPixel(x + sx * kDiagonal + i, y + sy * kDiagonal + j);
      if (sum / n <= kRefineDark) return false;
    }
  return true;
}

// Position in sheet pixels. It is filled in even when found is false, and then holds only a best
// guess.
struct CrossResult {
  double x = 0, y = 0;
  bool found = false;
};

// Where the crosses are cut from: a sheet in memory or the rows of a sheet file.
struct SheetSource {
  // Borrowed pointers, one of them set: a non-null picture wins, otherwise path is dereferenced.
  // Both targets must outlive the source.
  const C24BitMap* picture = nullptr;
  const std::string* path = nullptr;

  // CrossNear adds patch pixels to sheet coordinates without scaling, so both branches have to
  // deliver the patch at the sheet's own resolution.
  bool Crop(const Four_Pt& quad, C24BitMap& patch) const {
    return picture ? CropQuad(*picture, quad, 1.0f, patch)
                   : CropQuadFromBmpFile(*path, quad, 1.0f, patch);
  }
};

// Cuts the square of half side `half` around (cx, cy) from the sheet and finds the cross in it.
// The centre is taken from the patch's real origin, which the crop clamps to the sheet.
bool CrossNear(const SheetSource& sheet, double cx, double cy, int half, double& x, double& y) {
  Four_Pt quad;
  MakeSquareQuad(FloatPoint{float(cx), float(cy)}, float(half), quad);
  C24BitMap patch;
  bool found = false;
  // If the crop fails, the middle of the square stands in, which is (cx, cy) itself unless the
  // square passes the left or top edge.
  int qx = half, qy = half;
  if (sheet.Crop(quad, patch)) found = LocateCrossInPatch(patch, qx, qy);
  // The crop starts at 0 when the square reaches past the left or top edge.
  x = std::max(cx - half, 0.0) + qx;
  // With half = 50, a centre at cy = 150 starts the crop at row 100, so patch row 47 is sheet row
  // 147. At cy = 30 the crop starts at 0 and patch row 19 stays 19.
  y = std::max(cy - half, 0.0) + qy;
  return found;
}

// The bias is added whether or not the cross was found. The upper crosses use 1, the lower ones 0.
CrossResult CrossAround(const SheetSource& sheet, double cx, double cy, int half, int yBias) {
  CrossResult r;
  r.found = CrossNear(sheet, cx, cy, half, r.x, r.y);
  r.y += yBias;
  return r;
}

double Lerp(double a, double b, double f) { return a + (b - a) * f; }

// The corner on column line u and row line v of an nc x nr grid inside the frame.
FloatPoint GridCorner(const CardFrame& f, int u, int v, int nc, int nr) {
  // Bilinear interpolation, with u from 0 to nc and v from 0 to nr. Neighbouring cells ask for the
  // same (u, v) and so share identical corners. When the top and bottom edges are level, both
  // inner y values are equal and the outer step adds 0, so a row keeps exactly one y.
  const double s = double(u) / nc, t = double(v) / nr;
  const double x = Lerp(Lerp(f.tl.x, f.tr.x, s), Lerp(f.bl.x, f.br.x, s), t);
  const double y = Lerp(Lerp(f.tl.y, f.bl.y, t), Lerp(f.tr.y, f.br.y, t), s);
  return FloatPoint{float(x), float(y)};
}

// Steps shared by both layouts: the corner marks and the two upper crosses.
struct UpperMarks {
  CrossResult c1, c2;
};

UpperMarks LocateUpper(const C24BitMap& preview, const SheetSource& sheet, double scale,
                       CardMarkReport& report) {
  FloatPoint L, R;
  bool found[2] = {false, false};
  LocateTopCornerMarks(preview, L, R, found);
  report.corners = {L, R};
  report.cornerFound = {found[0], found[1]};
  // The span between the corner marks carries both position and tilt. Marks that were not found
  // still take part with their fallback values; an empty preview gives a zero span and both
  // searches start at (0, 0).
  const double dx = double(R.x) - L.x, dy = double(R.y) - L.y;
  const double p1x = L.x + dx * 80 / 716, p1y = L.y + dy * 80 / 716;
  const double p2x = R.x - dx * 100 / 716, p2y = R.y - dy * 100 / 716;
  // From preview to sheet pixels. With level marks at x = 71 and 429 the span is 358, so p1x = 71
  // + 40 = 111 and p2x = 429 - 50 = 379; at scale 4.96 these are 550.56 and 1879.84 before they
  // become whole pixels.
  const int c1x = platform::TruncInt(p1x * scale), c1y = platform::TruncInt(p1y * scale);
  const int c2x = platform::TruncInt(p2x * scale), c2y = platform::TruncInt(p2y * scale);
  UpperMarks m;
  m.c1 = CrossAround(sheet, c1x, c1y, kUpperHalf, 1);
  m.c2 = CrossAround(sheet, c2x, c2y, kUpperHalf, 1);
  report.crosses[0] = {m.c1.x, m.c1.y};
  report.crosses[1] = {m.c2.x, m.c2.y};
  report.crossFound[0] = m.c1.found;
  report.crossFound[1] = m.c2.found;
  // AllFound looks only at the first crossCount entries, so a layout that uses just the upper
  // crosses is judged on these two. LocateGridCard raises the count to 4.
  report.crossCount = 2;
  return m;
}

}  // namespace

// Entry i belongs to column left + i, so callers must add left back to get a patch coordinate. An
// inverted range gives an empty profile.
void ColumnProfile(const C256BitMap& binary, std::vector<int>& profile, int left, int top, int right,
                   int bottom) {
  profile.assign(size_t(std::max(0, right - left + 1)), 0);
  for (int i = left; i <= right; ++i) {
    int n = 0;
    for (int k = top; k <= bottom; ++k) n += CountOnes(binary, i, k);
    profile[size_t(i - left)] = n;
  }
}

void RowProfile(const C256BitMap& binary, std::vector<int>& profile, int left, int top, int right,
                int bottom) {
  // Only right and bottom are clipped, so the profile can be shorter than the range asked for.
  right = std::min(right, binary.width - 1);
  bottom = std::min(bottom, binary.height - 1);
  profile.assign(size_t(std::max(0, bottom - top + 1)), 0);
  for (int k = top; k <= bottom; ++k) {
    int n = 0;
    for (int i = left; i <= right; ++i) n += CountOnes(binary, i, k);
    profile[size_t(k - top)] = n;
  }
}

// The comparison is strict, and 0 also means that nothing matched or the profile is empty. A
// caller that needs to tell these apart must test the profile itself.
int FirstBelow(const std::vector<int>& p, int t) {
  for (size_t i = 0; i < p.size(); ++i)
    if (p[i] < t) return int(i);
  return 0;
}

int LastBelow(const std::vector<int>& p, int t) {
  // The decrement sits in the condition so that the unsigned index can reach 0 without wrapping,
  // and an empty profile skips the loop.
  for (size_t i = p.size(); i-- > 0;)
    if (p[i] < t) return int(i);
  return 0;
}

int FirstAbove(const std::vector<int>& p, int t) {
  for (size_t i = 0; i < p.size(); ++i)
    if (p[i] > t) return int(i);
  return 0;
}

int LastAbove(const std::vector<int>& p, int t) {
  for (size_t i = p.size(); i-- > 0;)
    if (p[i] > t) return int(i);
  return 0;
}

// Gives the same position as the checked form but drops the verdict, so a fallback such as (0, 2)
// cannot be told from a real centre.
void LocateCornerMark(const C256BitMap& patch, float& x, float& y) {
  x = y = 0;
  if (patch.Empty()) return;
  bool found = false;
  CornerMarkSearch(patch, x, y, found);
}

// On false, x and y still hold the fallback position, which LocateUpper goes on to use.
bool LocateCornerMarkChecked(const C256BitMap& patch, float& x, float& y) {
  x = y = 0;
  if (patch.Empty()) return false;
  bool found = false;
  CornerMarkSearch(patch, x, y, found);
  return found;
}

bool LocateTopCornerMarks(const C24BitMap& preview, FloatPoint& left, FloatPoint& right,
                          bool found[2]) {
  left = right = FloatPoint{};
  bool ok[2] = {false, false};
  if (!preview.Empty()) {
    const int W = preview.width;
    C24BitMap block;
    C256BitMap grey;
    CopyRect24(preview, block, 0, 0, kCornerPatch, kCornerPatch);
    GrayWeighted(block, grey);
    ok[0] = LocateCornerMarkChecked(grey, left.x, left.y);
    CopyRect24(preview, block, W - kCornerRightOffset, 0, kCornerPatch, kCornerPatch);
    GrayWeighted(block, grey);
    ok[1] = LocateCornerMarkChecked(grey, right.x, right.y);
    // Back from patch to preview coordinates, also when the mark was not found. In a preview 500
    // wide, a patch x of 30 becomes 439 + 30 = 469.
    right.x = float(W - kCornerRightOffset) + right.x;
  }
  if (found) {
    found[0] = ok[0];
    found[1] = ok[1];
  }
  return ok[0] && ok[1];
}

bool LocateTopCornerMarks(const std::string& previewPath, FloatPoint& left, FloatPoint& right,
                          bool found[2]) {
  C24BitMap preview;
  // An empty picture makes the overload below report both marks as missing, with both points at
  // zero.
  if (!preview.LoadFromFile(previewPath)) preview.Create(0, 0);
  return LocateTopCornerMarks(preview, left, right, found);
}

// Moves (x, y) to the darkness-weighted centroid of the window around it, in whole pixels rounded
// down.
void RefineCrossCentre(const C256BitMap& grey, int& x, int& y) {
  int64_t s = 0, sx = 0, sy = 0;
  for (int j = 0; j < 2 * kRefineHalf; ++j)
    for (int i = 0; i < 2 * kRefineHalf; ++i) {
      // The window runs from -20 to +19, so it is not symmetric. For a one-pixel cross centred on
      // column 60, sx / s is 1560 / 79 in units of e, which truncates to 19, and x becomes 59.
      const int d = grey.GetPixel(x - kRefineHalf + i, y - kRefineHalf + j);
      const int e = d <= kRefineDark ? 255 - d : 0;
      s += e;
      sx += int64_t(e) * i;
      sy += int64_t(e) * j;
    }
  // Without a single dark pixel there is no centroid, and the start point stays as it was.
  if (s != 0) {
    x = x + int(sx / s) - kRefineHalf;
    y = y + int(sy / s) - kRefineHalf;
  }
}

bool LocateCrossInPatch(const C24BitMap& patch, int& x, int& y) {
  x = y = 0;
  if (patch.Empty()) return false;
  const int W = patch.width, H = patch.height;
  C256BitMap grey;
  GrayByMaxChannel(patch, grey);
  std::vector<int64_t> columnSum(size_t(std::max(W, 0)), 0), rowSum(size_t(std::max(H, 0)), 0);
  // One pass fills both sums. A vertical stroke makes its column sum small, a horizontal one its
  // row sum, so the cross is sought at the two minima.
  for (int i = kSumMargin; i <= W - 36; ++i)
    for (int k = kSumMargin; k <= H - 21; ++k) {
      const int g = grey.GetPixel(i, k);
      columnSum[size_t(i)] += g;
      rowSum[size_t(k)] += g;
    }
  // Column 0 is never summed and holds 0, which no real sum can beat. The flag forces the first
  // candidate to be taken; rowSearched does the same for rows.
  bool searched = false;
  // The strict comparison keeps the first of equal columns, so a 6-pixel stroke starts from its
  // left edge. With x in 21 to W - 36, and y likewise bounded below, the 40 x 40 refinement window
  // stays inside the patch.
  for (int i = 21; i <= W - 36; ++i)
    if (!searched || columnSum[size_t(i)] < columnSum[size_t(x)]) x = i, searched = true;
  bool rowSearched = false;
  for (int k = 21; k <= H - 21; ++k)
    if (!rowSearched || rowSum[size_t(k)] < rowSum[size_t(y)]) y = k, rowSearched = true;
  // No candidates exist when the patch is narrower than 57 or lower than 42 pixels; the middle is
  // returned as a guess.
  if (!searched || !rowSearched) {
    x = W / 2;
    y = H / 2;
    return false;
  }
  RefineCrossCentre(grey, x, y);
  bool inside = true;
  if (x < 0 || x >= W) x = W / 2, inside = false;
  if (y < 0 || y >= H) y = H / 2, inside = false;
  // The coordinates are returned even when the shape test fails, so callers must check the result
  // before relying on them.
  return inside && LooksLikeCross(grey, x, y);
}

bool LocateCrossInFile(const std::string& patchPath, int& x, int& y) {
  C24BitMap patch;
  if (!patch.LoadFromFile(patchPath)) {
    x = y = 0;
    return false;
  }
  return LocateCrossInPatch(patch, x, y);
}

bool LocateCrossNear(const C24BitMap& sheet, double cx, double cy, int half, double& x,
                     double& y) {
  return CrossNear(SheetSource{&sheet, nullptr}, cx, cy, half, x, y);
}

bool LocateCrossNear(const std::string& sheetPath, double cx, double cy, int half, double& x,
                     double& y) {
  return CrossNear(SheetSource{nullptr, &sheetPath}, cx, cy, half, x, y);
}

void MakeSquareQuad(FloatPoint centre, float half, Four_Pt& quad) {
  // Corner order is top left, bottom left, top right, bottom right, the same as in the photo
  // slots.
  quad.pt[0] = {centre.x - half, centre.y - half};
  quad.pt[1] = {centre.x - half, centre.y + half};
  quad.pt[2] = {centre.x + half, centre.y - half};
  quad.pt[3] = {centre.x + half, centre.y + half};
}

CardFrame CardFrameFromCrosses(const CardCrosses& c, bool integerTop) {
  CardFrame f;
  // g runs along the lower crosses and e along the upper ones. Each frame corner is its cross
  // moved along that line and at right angles to it, so the frame follows the card's tilt and
  // size.
  const double gx = c[3][0] - c[2][0], gy = c[3][1] - c[2][1];
  const double ex = c[1][0] - c[0][0], ey = c[1][1] - c[0][1];
  // The term (-ey, ex) points down the sheet. With level upper crosses 1693 apart, tl lies 316
  // left of and 58 below the first cross, and tr 371 right of and 58 below the second.
  f.tl = {c[0][0] - ex * 316 / 1693 - ey * 58 / 1693, c[0][1] - ey * 316 / 1693 + ex * 58 / 1693};
  f.tr = {c[1][0] + ex * 371 / 1693 - ey * 58 / 1693, c[1][1] + ey * 371 / 1693 + ex * 58 / 1693};
  if (integerTop) {
    // The top corners as whole pixels, truncated toward zero.
    f.tl = {std::trunc(f.tl.x), std::trunc(f.tl.y)};
    f.tr = {std::trunc(f.tr.x), std::trunc(f.tr.y)};
  }
  // Here the perpendicular (gy, -gx) points up. With level lower crosses 2257 apart, bl is 66 left
  // of and 45 above its cross.
  f.bl = {c[2][0] - gx * 66 / 2257 + gy * 45 / 2257, c[2][1] - gy * 66 / 2257 - gx * 45 / 2257};
  f.br = {c[3][0] + gx * 54 / 2257 + gy * 45 / 2257, c[3][1] + gy * 54 / 2257 - gx * 45 / 2257};
  return f;
}

void CardSlotsFromFrame(const CardFrame& f, int cardType, std::vector<Four_Pt>& slots) {
  slots.resize(kSlotCount);
  const int nc = cardType == 2 ? 5 : 6, nr = cardType == 2 ? 4 : 5;
  for (int i = 0; i < kSlotCount; ++i) {
    // Slots are numbered in rows of six for both layouts. Type 2 has 5 columns and 4 rows, so
    // slots 5, 11, 17, 23 and 24 to 29 are empty, and the second row still starts at slot 6.
    const int row = i / kSlotColumns, column = i % kSlotColumns;
    if (row >= nr || column >= nc) {
      slots[size_t(i)] = Four_Pt::Empty();
      continue;
    }
    Four_Pt& q = slots[size_t(i)];
    q.pt[0] = GridCorner(f, column, row, nc, nr);
    q.pt[1] = GridCorner(f, column, row + 1, nc, nr);
    q.pt[2] = GridCorner(f, column + 1, row, nc, nr);
    q.pt[3] = GridCorner(f, column + 1, row + 1, nc, nr);
  }
}

bool CardMarkReport::AllFound() const {
  // A report with no crosses counted is a failure; otherwise the loop would accept it without
  // checking anything.
  if (!cornerFound[0] || !cornerFound[1] || crossCount == 0) return false;
  for (int i = 0; i < crossCount; ++i)
    if (!crossFound[size_t(i)]) return false;
  return true;
}

namespace {

bool LocateGridCard(const C24BitMap& preview, const SheetSource& sheet, double scale,
                    std::vector<Four_Pt>& slots, int cardType, CardMarkReport* report) {
  CardMarkReport local;
  CardMarkReport& rep = report ? *report : local;
  // A reused report must not carry flags over from an earlier call.
  rep = CardMarkReport{};
  const UpperMarks m = LocateUpper(preview, sheet, scale, rep);
  const double c1x = m.c1.x, c1y = m.c1.y, c2x = m.c2.x, c2y = m.c2.y;

  // The line of the upper crosses, and the lower crosses below it.
  double ex = c2x - c1x, ey = c2y - c1y;
  // For level crosses 1672 apart, a lies 251 left of the first and b 306 right of the second, so
  // ab is 2229 long. (nx, ny) is ab turned to point down the sheet, and the lower crosses are
  // expected about 3262 pixels along it.
  const double ax = c1x - ex * 251 / 1672, ay = c1y - ey * 251 / 1672;
  const double bx = c2x + ex * 306 / 1672, by = c2y + ey * 306 / 1672;
  const double nx = ay - by, ny = bx - ax;
  // The long reach magnifies errors: one pixel of tilt between the upper crosses shifts this point
  // sideways by about two pixels. The half side of 70 leaves room for that.
  const CrossResult c3 = CrossAround(sheet, ax + nx * 3268 / 2233, ay + ny * 3268 / 2233, kLowerHalf, 0);
  const CrossResult c4 = CrossAround(sheet, bx + nx * 3268 / 2233, by + ny * 3268 / 2233, kLowerHalf, 0);
  rep.crosses[2] = {c3.x, c3.y};
  rep.crosses[3] = {c4.x, c4.y};
  rep.crossFound[2] = c3.found;
  rep.crossFound[3] = c4.found;
  rep.crossCount = 4;

  // An unknown type leaves slots untouched, although the report is already complete.
  if (cardType != 1 && cardType != 2) return false;

  CardCrosses crosses{};
  crosses[0] = {c1x, c1y};
  crosses[1] = {c2x, c2y};
  crosses[2] = {c3.x, c3.y};
  crosses[3] = {c4.x, c4.y};
  CardSlotsFromFrame(CardFrameFromCrosses(crosses, false), cardType, slots);
  return rep.AllFound();
}

bool LocateGenericCard(const C24BitMap& preview, const SheetSource& sheet, double scale,
                       std::vector<Four_Pt>& slots, CardMarkReport* report) {
  CardMarkReport local;
  CardMarkReport& rep = report ? *report : local;
  rep = CardMarkReport{};
  const UpperMarks mk = LocateUpper(preview, sheet, scale, rep);
  const double c1x = mk.c1.x, c1y = mk.c1.y, c2x = mk.c2.x, c2y = mk.c2.y;
  const double d = std::sqrt((c2x - c1x) * (c2x - c1x) + (c2y - c1y) * (c2y - c1y));
  // Two crosses on one point give no direction: a = 0 keeps the arithmetic finite.
  const double cosA = d > 0 ? (c2x - c1x) / d : 1, sinA = d > 0 ? (c1y - c2y) / d : 0;
  // Card units to sheet pixels: the upper crosses are 536 units apart.
  const double m = d / 536;
  // The origin lies 82 units left of the first cross along the card's own top edge, so it turns
  // with the card like the cells do (on a level card this is (C1x - 82m, C1y + 2)).
  const double ox = c1x, oy = c1y + 2;
  // Turns a card position into sheet axes; sinA is positive when the right cross lies higher. The
  // -5 and the 2 in oy are added after the turn, so they stay fixed in sheet pixels.
  auto at = [&](double xs, double ys) {
    xs -= 82 * m;
    return FloatPoint{float(ox + xs * cosA + ys * sinA - 5), float(oy - xs * sinA + ys * cosA)};
  };
  slots.resize(kSlotCount);
  for (int i = 0; i < kSlotCount; ++i) {
    const int row = i / kSlotColumns, column = i % kSlotColumns;
    // With crosses 1072 apart m is 2, so column 1 spans 212 to 464 and row 1 spans 444 to 854. On
    // a level card that cell's top left corner is (c1x + 43, c1y + 446).
    const double x0 = column * 126 * m - 20 * m, x1 = x0 + 126 * m;
    const double y0 = row * 205 * m + 17 * m, y1 = y0 + 205 * m;
    Four_Pt& q = slots[size_t(i)];
    q.pt[0] = at(x0, y0);
    q.pt[1] = at(x0, y1);
    q.pt[2] = at(x1, y0);
    q.pt[3] = at(x1, y1);
  }
  // Coinciding crosses make m zero and collapse the cells to one point, so that is a failure even
  // if both crosses passed their test.
  return rep.AllFound() && d > 0;
}

// The preview of a path form; an unreadable preview finds no corner marks.
C24BitMap LoadPreview(const std::string& previewPath) {
  C24BitMap preview;
  if (!preview.LoadFromFile(previewPath)) preview.Create(0, 0);
  return preview;
}

}  // namespace

bool LocateCardPhotos(const C24BitMap& preview, const C24BitMap& sheet, double scale,
                      std::vector<Four_Pt>& slots, int cardType, CardMarkReport* report) {
  return LocateGridCard(preview, SheetSource{&sheet, nullptr}, scale, slots, cardType, report);
}

bool LocateCardPhotos(const std::string& previewPath, const std::string& sheetPath, double scale,
                      std::vector<Four_Pt>& slots, int cardType, CardMarkReport* report) {
  // The preview is loaded whole, while the sheet stays on disk and each cross patch is cut from
  // its file.
  return LocateGridCard(LoadPreview(previewPath), SheetSource{nullptr, &sheetPath}, scale, slots,
                        cardType, report);
}

bool LocateCardPhotosGeneric(const C24BitMap& preview, const C24BitMap& sheet, double scale,
                             std::vector<Four_Pt>& slots, CardMarkReport* report) {
  return LocateGenericCard(preview, SheetSource{&sheet, nullptr}, scale, slots, report);
}

bool LocateCardPhotosGeneric(const std::string& previewPath, const std::string& sheetPath,
                             double scale, std::vector<Four_Pt>& slots, CardMarkReport* report) {
  return LocateGenericCard(LoadPreview(previewPath), SheetSource{nullptr, &sheetPath}, scale, slots,
                           report);
}
