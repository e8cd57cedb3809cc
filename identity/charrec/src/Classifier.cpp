// Normalisation, features, projection and template matching of the cell classifier.
#include "charrec/Classifier.h"

#include <algorithm>
#include <cstring>

namespace zdv::charrec {
namespace {

// Distance given to a class that must not win because it is excluded or has no template. The
// stages of Hanzi test against it before adding further terms, so such a class is not scored by
// accident. Divided by 64 on output it reads 15625.
constexpr int kFar = 1000000;
// Larger than any distance between two 64-byte vectors, which is at most 64 * 255 * 255 = 4161600,
// so a placeholder that carries it sorts behind real matches.
constexpr int kSentinel = 10000000;

// Direction masks by 8-neighbour pattern, 32 bytes each, least significant bit first.
const char* const kMaskHex[4] = {
    "e8f0aaff80008181a08080a181008101808100818501010581810001ff550f17",
    "000210000e2f022a5e0e54000eae082a54107570002a707a5440f47000084000",
    "08fe0008fcfc11881088130810803100008c010810c8110811883f3f10007f10",
    "4000fe400001c4400213c0400377c077ee03eec00203c84002238000027f0002",
};

// Unpacks the hex masks into one byte per pattern, so that the feature loops can add bit[d][p]
// directly without shifting. A pattern may belong to several directions or to none.
struct Masks {
  uint8_t bit[4][256];
  Masks() {
    for (int d = 0; d < 4; ++d)
      for (int j = 0; j < 32; ++j) {
        // Accepts decimal digits and lower-case letters; an upper-case digit in the table would
        // give a wrong value without any error.
        auto hex = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
        const int byte = hex(kMaskHex[d][2 * j]) * 16 + hex(kMaskHex[d][2 * j + 1]);
        // Pattern p sits in byte p / 8 at bit p % 8: pattern 11 is bit 3 of byte 1.
        for (int b = 0; b < 8; ++b) bit[d][8 * j + b] = (byte >> b) & 1;
      }
  }
};
// Built on the first call and shared afterwards; the language makes the initialisation of a local
// static safe against concurrent first calls.
const Masks& M() {
  static const Masks masks;
  return masks;
}

const char kFavoured[] = "柏宝别城春村河花家建杰靖赖磊李临楼路民木男平浦签区市寿水顺滩涂文限乡性姓艳有俞月郑镇址住庄族臧渚毅丘颖";
const char kPenalised[] = "坷炙抟洙淙潆踅埕锂镬镗链僮傻眸艟幛渖柯蜱蟑馄嫜秃鼙遒暹蛑蜾螓缸铴饧锈飙夙署嬉孀宦敌敲敕篚羹镢颉颔莒菖橱蛋粥艘瓣撖坶圬掌翥畲圄圊圉囡囝镟锾悫蜓旄旌旎曩褒熹璺晷";
const char kFrequent[] = "编刚楼路男区杨月住庄子自嵇褚桥德岱";
// Read two by two as previous character and current character. CodesOf drops a glyph without a
// class, which would shift the pairs behind it, so each glyph here needs a class.
const char kPairWords[] = "大道方圆坞组瓶窑市巷";
const char kNameBoost[] = "静强源臧";

// The glyph lists above turned into codes: flag arrays indexed by code for tests made per
// candidate, and short code vectors for those that are walked. Lookup goes by glyph, not by
// reported text, so a position that reports a look-alike can still be addressed.
struct Lists {
  std::vector<uint8_t> favoured, penalised, readmitted, nameBoost;
  std::vector<int> frequent, pairs;
  int ming, li, jia, de, hang, zhen, qi, zang, bian, bianSlot, kui, yuan, hao, wu;
  Lists() : favoured(kClassCount), penalised(kClassCount), readmitted(kClassCount),
            nameBoost(kClassCount) {
    for (int c : CodesOf(kFavoured)) favoured[c] = 1;
    for (int c : CodesOf(kPenalised)) penalised[c] = 1;
    for (int c : ReadmittedCodes()) readmitted[c] = 1;
    for (int c : CodesOf(kNameBoost)) nameBoost[c] = 1;
    frequent = CodesOf(kFrequent);
    pairs = CodesOf(kPairWords);
    auto one = [](const char* s) { return CodeOfGlyph(s); };
    ming = one("明"), li = one("丽"), jia = one("家"), de = one("德"), hang = one("杭");
    // bianSlot is a position of its own that reports the same text as bian. Hanzi folds it onto
    // bian so that callers see one code for that text.
    zhen = one("镇"), qi = one("戚"), zang = one("臧"), bian = one("编"), bianSlot = one("蝙");
    kui = one("匮"), yuan = one("园"), hao = one("昊"), wu = one("吴");
  }
};
// Lazy for a reason: the constructor needs the code tables, which are themselves built on first
// use, so no order between static objects of different files matters.
const Lists& L() {
  static const Lists lists;
  return lists;
}

// A class whose coarse template is all zero has no trained template (a reduced dictionary).
bool Untrained(const uint8_t* t) {
  // Reads the 64 bytes as eight words; memcpy keeps this valid for an unaligned template.
  uint64_t v = 0, w;
  for (int i = 0; i < 64; i += 8) std::memcpy(&w, t + i, 8), v |= w;
  return v == 0;
}

int Ssd(const uint8_t* a, const uint8_t* b, int from, int to) {
  int s = 0;
  for (int i = from; i < to; ++i) {
    const int d = int(a[i]) - int(b[i]);
    s += d * d;
  }
  return s;
}

// Sorts by distance with the first element as pivot; the left part recurses and the right part
// continues in the loop. It is not stable: two candidates of equal distance come out exchanged.
// Replacing it with another sort would therefore change which of two tied classes is reported
// first.
void QuickSort(Candidate* a, int lo, int hi) {
  while (lo < hi) {
    const Candidate pivot = a[lo];
    int i = lo, j = hi + 1;
    for (;;) {
      // The upward scan passes over equal distances and so needs the bound check. The downward
      // scan needs none, because it stops at the pivot itself at the latest.
      do ++i;
      while (i <= hi && a[i].dist <= pivot.dist);
      do --j;
      while (a[j].dist > pivot.dist);
      if (i >= j) break;
      std::swap(a[i], a[j]);
    }
    // Index j is now the last place whose distance does not exceed the pivot's, so the pivot takes
    // its final position there.
    std::swap(a[lo], a[j]);
    QuickSort(a, lo, j - 1);
    lo = j + 1;
  }
}

// Keeps, in order, the candidates whose distance bucket lies at or below the bucket where the
// running count reaches `keep`.
void Prune(std::vector<Candidate>& list, int keep) {
  // A short list returns untouched, and with it any entries at kFar; this is why callers still
  // test for kFar after pruning.
  if (static_cast<int>(list.size()) <= keep) return;
  int hist[128] = {0};
  // Buckets are 512 wide, and the last one collects everything from 65024 upwards.
  for (const Candidate& c : list) ++hist[std::min(127, c.dist >> 9)];
  int b = 0, total = 0;
  // With keep = 100 and buckets of 60, 30 and 50, the running count goes 60, 90, 140 and stops at
  // the third bucket, so 140 candidates stay. The result can exceed keep, and it can also fall
  // short of it once the excluded entries are dropped.
  for (; b < 128; ++b)
    if ((total += hist[b]) >= keep) break;
  // Classes at the excluded distance never take a place of the fine stage.
  std::vector<Candidate> kept;
  for (const Candidate& c : list)
    if (std::min(127, c.dist >> 9) <= b && c.dist < kFar) kept.push_back(c);
  list.swap(kept);
}

// Keeps the `keep` nearest candidates in their present order; of equal distances at the limit
// the earlier ones.
void KeepNearest(std::vector<Candidate>& list, size_t keep) {
  // Needs keep >= 1, since the limit is read at keep - 1.
  if (list.size() <= keep) return;
  std::vector<int> d;
  d.reserve(list.size());
  for (const Candidate& c : list) d.push_back(c.dist);
  // A copy of the distances is partitioned rather than the list, because the candidates must stay
  // in their present order.
  std::nth_element(d.begin(), d.begin() + long(keep) - 1, d.end());
  const int limit = d[keep - 1];
  size_t below = 0;
  for (const Candidate& c : list) below += c.dist < limit;
  // Number of places left for candidates exactly at the limit. For distances 7 3 7 5 7 and keep =
  // 3 the limit is 7 and two lie below it, so one 7 is admitted and the result is 7 3 5.
  size_t atLimit = keep - below;
  std::vector<Candidate> kept;
  kept.reserve(keep);
  for (const Candidate& c : list)
    if (c.dist < limit || (c.dist == limit && atLimit > 0 && atLimit--)) kept.push_back(c);
  list.swap(kept);
}

}  // namespace

void SortCandidates(std::vector<Candidate>& list) {
  if (list.size() > 1) QuickSort(list.data(), 0, static_cast<int>(list.size()) - 1);
}

// Scales the cells first..last inside the box to 62 x 62 samples, leaving an empty frame one pixel
// wide in the 64 x 64 image. Later steps read the neighbours of inner pixels without bound checks
// and depend on that frame. Width and height are scaled independently, so proportions are lost. On
// false the image is all zero.
bool NormaliseCells(const LineLabels& line, const Box& w, int first, int last, CharImage& image) {
  image.fill(0);
  // A box one row high is refused, while one a single column wide is accepted and repeats that
  // column.
  if (w.high <= w.low || w.right < w.left) return false;
  int count = 0;
  for (int y = w.low; y <= w.high; ++y)
    for (int x = w.left; x <= w.right; ++x) {
      // Labels in the line are one higher than the cell numbers passed in, hence the + 1 on both
      // ends.
      const int v = line.At(y, x);
      count += v >= first + 1 && v <= last + 1;
    }
  if (count < 3) return false;
  for (int r = 0; r < 62; ++r) {
    // Nearest-sample mapping with 31 as the rounding term: r = 0 gives low and r = 61 gives high
    // exactly. With high - low = 20, r = 1 still reads row 0 of the box and r = 2 reads row 1.
    const int y = w.low + (31 + r * (w.high - w.low)) / 61;
    for (int c = 0; c < 62; ++c) {
      const int x = w.left + (31 + c * (w.right - w.left)) / 61;
      const int v = line.At(y, x);
      image[(1 + r) * 64 + 1 + c] = v >= first + 1 && v <= last + 1;
    }
  }
  return true;
}

// Counterpart of NormaliseCells for a plain bitmap. It finds the box of the non-zero pixels
// itself, then samples by the same formula, so both routes give comparable images. Any non-zero
// value counts as ink and is written as 1.
bool NormaliseBinary(const uint8_t* pixels, int width, int height, int stride, CharImage& image) {
  image.fill(0);
  int left = width, right = -1, low = height, high = -1, count = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (pixels[size_t(y) * stride + x]) {
        left = std::min(left, x), right = std::max(right, x);
        low = std::min(low, y), high = std::max(high, y);
        ++count;
      }
  // An empty bitmap leaves the bounds inverted, and the count test turns it away before they are
  // used.
  if (count < 3 || high <= low) return false;
  for (int r = 0; r < 62; ++r) {
    const int y = low + (31 + r * (high - low)) / 61;
    for (int c = 0; c < 62; ++c) {
      const int x = left + (31 + c * (right - left)) / 61;
      image[(1 + r) * 64 + 1 + c] = pixels[size_t(y) * stride + x] != 0;
    }
  }
  return true;
}

// Grows thin writing by a pixel to the left and upwards so that its features resemble those of
// normal strokes. Expects values 0 and 1 and an empty frame.
void ThickenThinStrokes(CharImage& im) {
  int area = 0, boundary = 0;
  for (int i = 0; i < 64 * 64; ++i) area += im[i];
  for (int r = 1; r <= 62; ++r)
    for (int c = 1; c <= 62; ++c) {
      const int i = r * 64 + c;
      if (im[i] && (!im[i - 1] || !im[i + 1] || !im[i - 64] || !im[i + 64])) ++boundary;
    }
  // A solid 10 x 10 block has area 100 and boundary 36: 200 >= 185, so it is left alone. A stroke
  // 3 wide and 40 high has area 120 and boundary 82: 240 < 415, so it is thickened.
  if (area * 2 >= 5 * (boundary + 1)) return;  // area / (boundary + 1) >= 2.5
  // Starting at 2 and stopping at 61 keeps the new pixels within 1..62, so the outer frame stays
  // empty.
  for (int r = 2; r <= 61; ++r)
    for (int c = 2; c <= 61; ++c) {
      const int i = r * 64 + c;
      if (im[i] == 1) {
        // Marks 2 so that set neighbours are not taken for ink of the original further on.
        for (int j : {i - 1, i - 65, i - 64, i - 63})
          if (!im[j]) im[j] = 2;
      }
    }
  // Back to 0 and 1: the density sums and the pattern arithmetic of FineDirections use the pixel
  // values as numbers.
  for (uint8_t& v : im) v = v ? 1 : 0;
}

// Fills 768 values: direction marks where scan lines first meet ink (0..255), the same for the
// second stroke they meet (256..511), and ink counts on a 16 x 16 grid (512..767). Within each
// half, direction d owns 64 slots starting at d * 64.
void RawFeatures(const CharImage& im, RawVector& raw) {
  raw.fill(0);
  const Masks& masks = M();
  // Packs the eight neighbours of a pixel into the index used by the masks. The bit order must
  // agree with FineDirections, which builds the same index without bound checks.
  auto pattern = [&](int r, int c) {
    auto at = [&](int rr, int cc) {
      return rr >= 0 && rr < 64 && cc >= 0 && cc < 64 && im[rr * 64 + cc] ? 1 : 0;
    };
    return at(r + 1, c + 1) * 1 + at(r + 1, c) * 2 + at(r + 1, c - 1) * 4 + at(r, c + 1) * 8 +
           at(r, c - 1) * 16 + at(r - 1, c + 1) * 32 + at(r - 1, c) * 64 + at(r - 1, c - 1) * 128;
  };
  // Follows one scan line of at most n steps and records the first two strokes it enters. For
  // pixels 0 0 1 1 0 1 the first mark is taken at step 2, the gap at step 4 arms the second, and
  // step 5 records it and ends the walk.
  auto walk = [&](int r, int c, int dr, int dc, int n, int slot) {
    bool inInk = false, first = false;
    for (int k = 0; k < n; ++k, r += dr, c += dc) {
      if (r < 0 || r > 63 || c < 0 || c > 63) break;
      const bool ink = im[r * 64 + c] != 0;
      if (ink && !first) {
        const int p = pattern(r, c);
        for (int d = 0; d < 4; ++d) raw[d * 64 + slot] += masks.bit[d][p];
        first = true;
        inInk = true;
        continue;
      }
      if (first) {
        if (ink && !inInk) {
          const int p = pattern(r, c);
          for (int d = 0; d < 4; ++d) raw[256 + d * 64 + slot] += masks.bit[d][p];
          break;
        }
        inInk = ink;
      }
    }
  };
  // The four straight scans use slots 0..31, eight lines to a slot, and reach at most halfway
  // across. The eight diagonal families use slots 32..63, sixteen lines to a slot, with lengths
  // that depend on the starting point.
  for (int a = 1; a <= 62; ++a) {
    walk(a, 0, 0, 1, 32, a / 8);
    walk(a, 63, 0, -1, 32, 8 + a / 8);
    walk(0, a, 1, 0, 32, 16 + a / 8);
    walk(63, a, -1, 0, 32, 24 + a / 8);
    const int q = a / 16;
    walk(a, 63, 1, -1, (63 - a) / 2, 32 + q);
    walk(0, a, 1, -1, a / 2, 36 + q);
    walk(a, 0, -1, 1, a / 2, 40 + q);
    walk(63, a, -1, 1, (63 - a) / 2, 44 + q);
    walk(a, 0, 1, 1, (63 - a) / 2, 48 + q);
    walk(0, a, 1, 1, (63 - a) / 2, 52 + q);
    walk(a, 63, -1, -1, a / 2, 56 + q);
    walk(63, a, -1, -1, a / 2, 60 + q);
  }
  // Straight slots gather half as many lines as diagonal ones; doubling them gives both kinds the
  // same ceiling of 16.
  for (int half = 0; half < 2; ++half)
    for (int d = 0; d < 4; ++d)
      for (int s = 0; s < 32; ++s) raw[half * 256 + d * 64 + s] *= 2;
  for (int r = 0; r < 64; ++r)
    for (int c = 0; c < 64; ++c) raw[512 + (r / 4) * 16 + c / 4] += im[r * 64 + c];
  // A 4 x 4 cell holds up to 16 pixels, so these values reach 32 at most. ProjectFeatures relies
  // on such small inputs to stay within 32 bits.
  for (int i = 512; i < 768; ++i) raw[i] *= 2;
}

// Multiplies the raw vector by 64 rows of weights and squeezes each sum into a byte. The matrix is
// stored row by row and must hold 64 * kRawFeatures entries.
void ProjectFeatures(const RawVector& raw, const std::vector<int16_t>& w, Feature& out) {
  for (int k = 0; k < 64; ++k) {
    int32_t s = 0;
    const int16_t* row = w.data() + size_t(k) * kRawFeatures;
    // With raw values up to 32 and 768 terms, the magnitude stays below 32 * 32768 * 768 =
    // 805306368, which fits int32_t.
    for (int i = 0; i < kRawFeatures; ++i) s += int32_t(raw[i]) * row[i];
    // Divides by 8192 and centres on 128: a sum of 819200 gives 228, and a sum of -1064960 gives
    // -2, which is clamped to 0.
    const int v = (s >> 13) + 128;
    out[k] = static_cast<uint8_t>(v <= 0 ? 0 : v >= 255 ? 255 : v);
  }
}

// Writes 256 bytes, 64 per direction. Needs pixels of 0 or 1 and an empty frame, since neighbours
// are read directly.
void FineDirections(const CharImage& im, uint8_t* out) {
  // Direction counts of the contour pixels on a 16 x 16 grid of 4 x 4 cells, then 8 x 8
  // zones of 4 x 4 cells weighted 1 2 2 1 each way (zones overlap by half).
  const Masks& masks = M();
  int grid[4][16][16] = {};
  for (int r = 1; r <= 62; ++r)
    for (int c = 1; c <= 62; ++c) {
      const int i = r * 64 + c;
      // Skips background and interior pixels; a contour pixel lacks at least one of its four
      // direct neighbours.
      if (!im[i] || (im[i - 1] && im[i + 1] && im[i - 64] && im[i + 64])) continue;
      const int p = im[i + 65] * 1 + im[i + 64] * 2 + im[i + 63] * 4 + im[i + 1] * 8 +
                    im[i - 1] * 16 + im[i - 63] * 32 + im[i - 64] * 64 + im[i - 65] * 128;
      for (int d = 0; d < 4; ++d) grid[d][r / 4][c / 4] += masks.bit[d][p];
    }
  static constexpr int kWeight[4] = {1, 2, 2, 1};
  for (int d = 0; d < 4; ++d)
    for (int zr = 0; zr < 8; ++zr)
      for (int zc = 0; zc < 8; ++zc) {
        int sum = 0;
        for (int a = 0; a < 4; ++a)
          for (int b = 0; b < 4; ++b) {
            // Zone 3 covers grid rows 5..8 and zone 4 rows 7..10. The outermost zones reach one
            // cell beyond the grid, and those cells are left out without rescaling the rest.
            const int gr = 2 * zr - 1 + a, gc = 2 * zc - 1 + b;
            if (gr >= 0 && gr < 16 && gc >= 0 && gc < 16) sum += kWeight[a] * kWeight[b] * grid[d][gr][gc];
          }
        // The weights of a zone add up to 36 and a cell counts at most 16 pixels, so the quotient
        // is at most 144.
        out[d * 64 + zr * 8 + zc] = static_cast<uint8_t>(std::min(255, sum / 4));
      }
}

// Puts the raw features first and the 256 fine direction bytes behind them. Prepare takes the
// first part back out, so this order must not change. The image must already be thickened.
void RankInputOf(const CharImage& thickened, RankInput& input) {
  RawVector raw;
  RawFeatures(thickened, raw);
  std::copy(raw.begin(), raw.end(), input.begin());
  FineDirections(thickened, input.data() + kRawFeatures);
}

// Multiplies the input by the rank weights and adds the offsets, in floating point throughout.
void ProjectRank(const RankModel& m, const RankInput& in, std::array<float, kRankOutputs>& out) {
  // Eight running sums a row, so that the products do not wait on one another.
  static_assert(kRankInputs % 8 == 0);
  std::array<float, kRankInputs> x;
  for (int i = 0; i < kRankInputs; ++i) x[size_t(i)] = float(in[size_t(i)]);
  for (int k = 0; k < kRankOutputs; ++k) {
    const float* w = m.weights.data() + size_t(k) * kRankInputs;
    float s[8] = {};
    for (int i = 0; i < kRankInputs; i += 8)
      for (int j = 0; j < 8; ++j) s[j] += w[i + j] * x[size_t(i + j)];
    // Floating-point sums depend on their order, so another grouping of the eight partial sums may
    // shift scores slightly.
    out[size_t(k)] =
        m.offset[size_t(k)] + ((s[0] + s[1]) + (s[2] + s[3])) + ((s[4] + s[5]) + (s[6] + s[7]));
  }
}

// Squared distance from the projected input to the template of a class. A real result cannot be
// negative, so -1 marks a class without a rank template.
float RankDistance(const RankModel& m, const std::array<float, kRankOutputs>& y, int code) {
  if (code < 0 || code >= kChineseClasses || !m.trained[code]) return -1;
  const int16_t* t = m.templates.data() + size_t(code) * kRankOutputs;
  float s = 0;
  for (int k = 0; k < kRankOutputs; ++k) {
    // Templates are stored in steps of 1/64: a stored 96 stands for 1.5.
    const float d = y[k] - float(t[k]) / 64.f;
    s += d * d;
  }
  return s;
}

// Looks at the leading candidates a second time with the rank model and moves at most one of them
// to the front. The list must be sorted by distance, since the loop stops at the first entry
// outside the margin.
void Classifier::ReRank(std::vector<Candidate>& list, const RankInput& input) const {
  if (list.size() < 2 || list[0].dist >= kFar) return;
  // Nothing to reorder, and nothing to project, unless a second candidate reads close by.
  const int lead = list[0].dist;
  if (list[1].dist >= kFar || ((list[1].dist - lead) >> 6) > kRankMargin) return;
  const RankModel& m = dict_.Rank();
  std::array<float, kRankOutputs> y;
  bool projected = false;
  float firstScore = 0, bestScore = 0;
  size_t best = 0;
  for (size_t i = 0; i < list.size() && i < size_t(kRankCandidates); ++i) {
    if (list[i].dist >= kFar || ((list[i].dist - lead) >> 6) > kRankMargin) break;
    if (!projected) ProjectRank(m, input, y), projected = true;
    const float r = RankDistance(m, y, list[i].code);
    if (r < 0) {
      // Without a score for the leader there is nothing to compare the others with, so the order
      // stands. Any other class without a template is merely passed over.
      if (i == 0) return;
      continue;
    }
    // The gap to the leader counts against a challenger: 640 units behind adds 10 times
    // kRankLeadWeight. The leader itself has no such term.
    const float score = r + kRankLeadWeight * float(list[i].dist - lead) / 64.f;
    if (i == 0) firstScore = bestScore = score;
    else if (score < bestScore) bestScore = score, best = i;
  }
  // A challenger must win by more than kRankGain; a tie or a small gain changes nothing.
  if (best == 0 || firstScore - bestScore <= kRankGain) return;
  // The promoted class takes over the leader's distance, so the list stays in ascending order
  // after the insertion.
  Candidate promoted{list[best].code, lead};
  list.erase(list.begin() + long(best));
  list.insert(list.begin(), promoted);
}

// Feature vector of a normalised image. It works on a copy because thickening changes the pixels
// in place, and it must follow the same steps as the rank branch of Prepare.
Feature Classifier::Code(const CharImage& image) const {
  CharImage im = image;
  ThickenThinStrokes(im);
  RawVector raw;
  RawFeatures(im, raw);
  Feature f;
  ProjectFeatures(raw, dict_.Model().weights, f);
  return f;
}

// Compares with the additional single templates and returns the nearest, or code -1 at kFar when
// none lies closer than that. The index i links a template to its entry in the code tables, and
// the numbers tested below are positions in those tables.
Candidate Classifier::MatchSpecial(const Feature& f, bool alnumSet,
                                   const ClassifyContext& ctx) const {
  const ModelConstants& m = dict_.Model();
  Candidate best{-1, kFar};
  const int n = alnumSet ? kAlnumSpecials : kHanziSpecials;
  for (int i = 0; i < n; ++i) {
    // Positions 3 and 4 are the opening and closing bracket, offered on request.
    if (alnumSet && !ctx.bracketFlag && (i == 3 || i == 4)) continue;
    // This test applies to both template sets, whereas the one below concerns the alphanumeric set
    // alone.
    if (ctx.secondPass && (i == 5 || (i >= 10 && i <= 13))) continue;
    if (alnumSet && !ctx.secondPass && (i == 15 || i == 16)) continue;
    const Feature& t = alnumSet ? m.alnumSpecial[i] : m.hanziSpecial[i];
    int d = Ssd(f.data(), t.data(), 0, 64);
    if (!alnumSet && i == 41 && d > 7000) d += 500;
    if (alnumSet && ctx.secondPass && i == 17 && d > 2000) d += 10000;
    if (d < best.dist) best = {alnumSet ? AlnumSpecialCodes()[i] : HanziSpecialCodes()[i], d};
  }
  if (!alnumSet && !ctx.secondPass && best.code >= 0) {
    const Lists& l = L();
    // The winner keeps its code and is pushed far back by its distance; the second-best special
    // template is not brought in instead.
    if ((best.code == l.hang || best.code == l.zhen) && ctx.lineIndex == 0 && ctx.charCount <= 4)
      best.dist = 100000;
    if (best.code == l.qi && ctx.lineIndex > 1) best.dist = 100000;
  }
  return best;
}

// Narrows the Chinese classes by partial coarse distances, rescores the survivors with the fine
// templates, applies context rules, and merges in a special match. Returns up to ten candidates
// with distances divided by 64. The same code can occur twice, once from the list and once from
// the special templates.
Candidates Classifier::Hanzi(const Feature& f, int width, const ClassifyContext& ctx,
                             const RankInput* rank) const {
  const Lists& l = L();
  std::vector<Candidate> list(kChineseClasses);
  for (int c = 0; c < kChineseClasses; ++c)
    list[c] = {c, dict_.Excluded(c) || Untrained(dict_.CoarseHanzi(c))
                      ? kFar
                      : Ssd(f.data(), dict_.CoarseHanzi(c), 0, 16)};
  // Sixteen components decide the first cut, so the remaining 48 are computed just for classes
  // that are still in play.
  Prune(list, 400);
  for (Candidate& c : list)
    if (c.dist < kFar) c.dist += Ssd(f.data(), dict_.CoarseHanzi(c.code), 16, 48);
  Prune(list, 150);
  for (Candidate& c : list)
    if (c.dist < kFar) c.dist += Ssd(f.data(), dict_.CoarseHanzi(c.code), 48, 64);
  Prune(list, 100);
  // The histogram prune keeps whole buckets: of more than a hundred survivors the fine stage
  // takes the nearest, not the lowest codes (which would leave out every level-2 class).
  KeepNearest(list, 100);
  // These classes reach the fine stage even if the coarse one dropped them. The distance 0 is a
  // placeholder that the next loop overwrites.
  for (int c : l.frequent) {
    if (std::none_of(list.begin(), list.end(), [c](const Candidate& x) { return x.code == c; }))
      list.push_back({c, 0});
  }
  for (Candidate& cand : list) {
    // The coarse distance is discarded here. An excluded or untrained class starts from kFar
    // again, which also covers those added from the frequent list.
    int d = kFar;
    if (!dict_.Excluded(cand.code) && !Untrained(dict_.CoarseHanzi(cand.code)))
      for (int j = 0; j < kFineHanzi; ++j)
        d = std::min(d, Ssd(f.data(), dict_.FineHanzi(cand.code, j), 0, 64));
    const int c = cand.code;
    // Integer steps that build on one another: a favoured 5000 becomes 4500 before the rules below
    // see it.
    if (l.favoured[c]) d -= d / 10;
    bool pairBoost = false;
    if (ctx.charCount > 0 && ctx.prevCode >= 0) {
      for (size_t p = 0; p + 1 < l.pairs.size(); p += 2)
        if (l.pairs[p] == ctx.prevCode && l.pairs[p + 1] == c) pairBoost = true;
    }
    // A known pair takes the place of the context and rarity rules below, so a rare or penalised
    // character is not charged when it completes such a word.
    if (pairBoost) {
      d -= d / 10;
    } else {
      // At most one of these three reductions applies, in this order of precedence.
      if (ctx.lineIndex == 0 && l.nameBoost[c]) d -= d / 9;
      else if (ctx.lineIndex == 0 && c == l.ming && ctx.charCount >= 4) d -= d / 6;
      else if (c == l.li) d -= d / 20;
      // The surcharges accumulate: 6000 for a rare class becomes 6400, and 7680 if it is penalised
      // too.
      if (c > kLevel1Classes && !l.readmitted[c]) d += d / 15;
      if (l.penalised[c]) d += d / 5;
    }
    cand.dist = d;
  }
  Candidate special{-1, kFar};
  // Special templates are tried for wide characters alone; otherwise code -1 keeps the match out
  // of the list.
  if (width >= 25) {
    special = MatchSpecial(f, false, ctx);
    if ((special.code == l.jia && special.dist > 7500) || (special.code == l.de && special.dist > 5000))
      special.dist += 2000;
  }
  if (special.code >= 0) list.push_back(special);
  SortCandidates(list);
  // Must follow the sort, because ReRank takes the first entry as the leader.
  if (rank && dict_.HasRank()) ReRank(list, *rank);
  if (ctx.lineIndex == 0 && special.code >= 0 && list.size() > 1 &&
      special.dist == list[0].dist && list[0].code == l.qi && list[1].code == l.zang)
    std::swap(list[0], list[1]);
  Candidates out;
  for (size_t i = 0; i < list.size() && out.count < 10; ++i) {
    Candidate c = list[i];
    if (c.code == l.bianSlot) c.code = l.bian;
    if (c.code == l.kui) c.code = l.yuan;
    // Rounds to the nearest unit: 6431 gives 100 and 6432 gives 101.
    c.dist = c.dist >= kFar ? kFar >> 6 : (c.dist + 32) >> 6;
    // Compares the rounded distances, so the two count as tied even when they differed slightly
    // before the division.
    if (out.count > 0 && c.code == l.hao && out.c[out.count - 1].code == l.wu &&
        out.c[out.count - 1].dist == c.dist)
      c.dist += 20;
    out.c[out.count++] = c;
  }
  return out;
}

// Ranks digits and a few letters: all are compared with the coarse template, the best eight with
// the fine ones, then a special match joins. Mode 1 offers X and Y; any other mode offers C on the
// first pass.
Candidates Classifier::Alnum(const Feature& f, int mode, int width,
                             const ClassifyContext& ctx) const {
  std::vector<Candidate> list;
  auto add = [&](int code) {
    const int k = code - kFirstDigit;
    list.push_back({code, Ssd(f.data(), dict_.CoarseAlnum(k), 0, 64)});
  };
  for (int d = 0; d < 10; ++d) add(DigitCode(d));
  if (mode == 1) add(CodeOfAlnum('X')), add(CodeOfAlnum('Y'));
  else if (!ctx.secondPass) add(CodeOfAlnum('C'));
  SortCandidates(list);
  // Remembered before the fine stage replaces the distances; the check on 0 against 9 below needs
  // the coarse winner.
  const int coarseBest = list[0].code;
  if (list.size() > 8) list.resize(8);
  for (Candidate& c : list) {
    int d = kFar;
    for (int j = 0; j < kFineAlnum; ++j)
      d = std::min(d, Ssd(f.data(), dict_.FineAlnum(c.code - kFirstDigit, j), 0, 64));
    c.dist = d;
  }
  // The placeholder is a digit other than 0, so that check cannot fire when no special template
  // was tried.
  Candidate special{DigitCode(1), kSentinel};
  if (width >= 13 && width <= 27) special = MatchSpecial(f, true, ctx);
  // With a special 0 at 3000 and the 9 at 3500, the gap is below 700, so the 0 moves to 3700 and
  // the 9 comes first.
  if (special.code == DigitCode(0) && coarseBest == DigitCode(9)) {
    for (const Candidate& c : list)
      if (c.code == coarseBest && c.dist - special.dist < 700) special.dist += 700;
  }
  list.push_back(special);
  SortCandidates(list);
  Candidates out;
  // Distances are cut down here, not rounded as in Hanzi: 6440 gives 100 here and 101 there.
  for (size_t i = 0; i < list.size() && out.count < 5; ++i)
    out.c[out.count++] = {list[i].code, list[i].dist >> 6};
  return out;
}

// Merges both rankings, which share the same distance scale. Chinese candidates stand first in the
// array and swaps need a strictly smaller distance, so on a tie for first place the Chinese
// reading wins.
Candidates Classifier::Combined(const Feature& f, int width, const ClassifyContext& ctx,
                                const RankInput* rank) const {
  const Candidates h = Hanzi(f, width, ctx, rank), a = Alnum(f, 0, width, ctx);
  std::vector<Candidate> all(h.c.begin(), h.c.begin() + h.count);
  all.insert(all.end(), a.c.begin(), a.c.begin() + a.count);
  for (size_t i = 0; i < all.size(); ++i)
    for (size_t j = i + 1; j < all.size(); ++j)
      if (all[j].dist < all[i].dist) std::swap(all[i], all[j]);
  Candidates out;
  for (size_t i = 0; i < all.size() && out.count < 10; ++i) out.c[out.count++] = all[i];
  return out;
}

// Common front end of both classify methods: finds the box, rejects unsuitable shapes, normalises
// and computes the features. Returns 1 on success, 0 if the shape is too large or cannot be
// normalised, and -1 for an empty or solid block. The box is set in each case, the other outputs
// on success.
int Classifier::Prepare(const LineLabels& line, int first, int last, const Box& window,
                        Feature& f, Box& box, CharImage* imageOut, RankInput* rank) const {
  box = RangeBox(line, window, first, last);
  const int width = box.right - box.left + 1, height = box.high - box.low + 1;
  if (width <= 0 || height <= 0) return -1;
  // A completely filled box passes only as a bar. Solid 6 x 30 and 30 x 10 (width x height) go on,
  // while 30 x 30 and 8 x 50 are turned away.
  if (CountLabelled(line, box) == width * height &&
      !((width <= 10 || 3 * height <= width) && (width <= 3 || height <= 40)))
    return -1;
  if (width > 130 || height > 150) return 0;
  CharImage image;
  if (!NormaliseCells(line, box, first, last, image)) return 0;
  // The rank input already contains the raw features, so they are taken from there instead of
  // being computed twice.
  if (rank) {
    CharImage thick = image;
    ThickenThinStrokes(thick);
    RankInputOf(thick, *rank);
    RawVector raw;
    std::copy(rank->begin(), rank->begin() + kRawFeatures, raw.begin());
    ProjectFeatures(raw, dict_.Model().weights, f);
  } else {
    f = Code(image);
  }
  // The caller receives the image before thickening.
  if (imageOut) *imageOut = image;
  return 1;
}

// Reads a range of cells as Chinese or alphanumeric, with the proportions deciding which. A result
// of 0 or -1 from Prepare is passed on with no candidates, and the box is still reported.
int Classifier::ClassifyCells(const LineLabels& line, int first, int last, const Box& window,
                              const ClassifyContext& ctx, Candidates& out, Box* boxOut,
                              CharImage* image, Feature* feature) const {
  out = Candidates{};
  Feature f;
  Box box;
  RankInput rank;
  const bool ranked = dict_.HasRank();
  const int r = Prepare(line, first, last, window, f, box, image, ranked ? &rank : nullptr);
  if (boxOut) *boxOut = box;
  if (r <= 0) return r;
  if (feature) *feature = f;
  const int width = box.right - box.left + 1, height = box.high - box.low + 1;
  const int u = ctx.runWidth;
  // Broad shapes may be Chinese: width 19 at height 40 qualifies, as 38 >= 37. The other two cases
  // admit slimmer shapes if they are wide enough compared with runWidth. Width 20 at height 44
  // meets none of them and is read as alphanumeric.
  const bool combined = (width > 14 && 2 * width >= height - 3) ||
                        (width >= 12 && 2 * width >= height - 2 && width > u - 5) ||
                        (width >= 22 && 5 * width >= 2 * height && 4 * width >= 3 * u - 1);
  out = combined ? Combined(f, width, ctx, ranked ? &rank : nullptr) : Alnum(f, 0, width, ctx);
  return 1;
}

// Like ClassifyCells, but restricted to the alphanumeric classes chosen by mode. It asks for no
// rank input and reports both failure results of Prepare as 0.
int Classifier::ClassifyCellsDigit(const LineLabels& line, int first, int last,
                                   const Box& window, int mode, const ClassifyContext& ctx,
                                   Candidates& out, Box* boxOut, CharImage* image,
                                   Feature* feature) const {
  out = Candidates{};
  Feature f;
  Box box;
  const int r = Prepare(line, first, last, window, f, box, image);
  if (boxOut) *boxOut = box;
  if (r <= 0) return 0;
  if (feature) *feature = f;
  out = Alnum(f, mode, box.right - box.left + 1, ctx);
  return 1;
}

}  // namespace zdv::charrec
