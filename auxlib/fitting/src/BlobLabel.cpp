// BlobLabel.cpp - grey conversion, component labelling and blob measures.
#include "BlobLabel.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "fitting/fitting.h"

namespace fitting {
namespace {

// Turns a colour picture into grey, groups its dark pixels into connected blobs and measures a
// blob. LabelBlobs hands out provisional labels in one raster pass, notes in Equivalences which of
// them meet, then renumbers the sets and collects their points. MeasureBlob runs afterwards on a
// finished blob. The grid and the equivalence entries sit in a LabelTables object that later calls
// reuse, so two calls must not work on the same object at once.
constexpr int kDark = 128;  // below: dark; at most (outside row 0 and column 0): labelled
static_assert(LabelTables::kGridSide == FITTING_MAX_LABEL_SIDE);
// A corner region is a fifth of the sheet side, at most 30000 / 5 = 6000, which just fits the
// grid.
static_assert(FITTING_MAX_SHEET_SIDE / 5 <= LabelTables::kGridSide);

}  // namespace

void LabelTables::FreeDeleter::operator()(int32_t* p) const { std::free(p); }

// If the constructor throws, the static stays unbuilt and the next call tries again.
LabelTables& LabelTables::Process() {
  static LabelTables tables(kGridSide, kGridSide, kParentEntries);
  return tables;
}

LabelTables::LabelTables(int gridColumns, int gridRows, int parentEntries)
    : columns_(gridColumns), rows_(gridRows), entries_(parentEntries) {
  grid_.reset(static_cast<int32_t*>(
      std::calloc(size_t(columns_) * size_t(rows_), sizeof(int32_t))));
  parent_.reset(static_cast<int32_t*>(std::calloc(size_t(entries_), sizeof(int32_t))));
  if (!grid_ || !parent_) throw std::bad_alloc();
}

void LabelTables::Reset() {
  std::memset(grid_.get(), 0, size_t(columns_) * size_t(rows_) * sizeof(int32_t));
  std::memset(parent_.get(), 0, size_t(entries_) * sizeof(int32_t));
  counter_ = 0;
}

void GrayLuma(const C24BitMap& source, C256BitMap& grey) {
  grey.Create(source.width, source.height);
  if (grey.Empty()) return;
  for (int y = 0; y < source.height; ++y) {
    const uint8_t* in = source.Row(y);
    uint8_t* out = grey.Row(y);
    for (int x = 0; x < source.width; ++x) {
      const double blue = in[3 * x], green = in[3 * x + 1], red = in[3 * x + 2];
      const double value = (0.299 * red + 0.587 * green) + 0.114 * blue;
      // Truncation decides borderline pixels: 127.9 becomes 127 and is dark. Pure green gives 149
      // and is light, pure red gives 76 and is dark.
      out[x] = static_cast<uint8_t>(static_cast<int>(value));
    }
  }
}

namespace {

// The equivalence table during one labelling. An entry is never larger than its index; a root
// is the smallest label of its set and its own entry.
class Equivalences {
 public:
  Equivalences(int32_t* parent, int capacity) : parent_(parent), capacity_(capacity) {}

  int32_t Count() const { return counter_; }
  // Entry 0 is kept for unlabelled cells, so a capacity of 4 allows the labels 1 to 3.
  bool Full() const { return counter_ + 1 >= capacity_; }

  int32_t NewLabel() {
    ++counter_;
    parent_[counter_] = counter_;
    return counter_;
  }
  int32_t FindRoot(int32_t i) const {
    while (parent_[i] < i) i = parent_[i];
    return i;
  }
  // Points every entry on the chain from i straight at root, which shortens later searches. root
  // must not be larger than any of them, or FindRoot would stop too early.
  void SetRoot(int32_t i, int32_t root) {
    while (parent_[i] < i) {
      const int32_t next = parent_[i];
      parent_[i] = root;
      i = next;
    }
    parent_[i] = root;
  }
  // The smaller root wins. With 5 under root 2 and 4 under root 3, Union(5, 4) leaves 3, 4 and 5
  // all pointing at 2.
  int32_t Union(int32_t a, int32_t b) {
    int32_t root = FindRoot(a);
    if (b != a) {
      const int32_t other = FindRoot(b);
      if (other < root) root = other;
      SetRoot(b, root);
    }
    SetRoot(a, root);
    return root;
  }
  // Every entry to its root, then every entry to the number of its root (1 to n).
  int32_t Renumber() {
    // One ascending pass is enough: a parent is never larger than its child, so it already points
    // at its root when the child is reached.
    for (int32_t i = 1; i <= counter_; ++i) parent_[i] = parent_[parent_[i]];
    int32_t n = 0;
    for (int32_t i = 1; i <= counter_; ++i) {
      // A root comes before its members, so its entry already holds the new number when they read
      // it. Entries 1, 1, 3, 3 become 1, 1, 2, 2.
      parent_[i] = parent_[i] == i ? ++n : parent_[parent_[i]];
    }
    return n;
  }

 private:
  int32_t* parent_;
  int capacity_;
  int32_t counter_ = 0;
};

}  // namespace

bool LabelBlobs(const C256BitMap& grey, std::vector<Blob>& blobs, LabelTables& tables) {
  blobs.clear();
  const int width = grey.width, height = grey.height;
  if (grey.Empty()) return true;
  if (width > tables.columns_ || height > tables.rows_) return false;
  const size_t pitch = size_t(tables.columns_);
  int32_t* grid = tables.grid_.get();
  // Only the cells this picture covers are cleared; older labels outside them are not read. The
  // equivalence entries need no clearing, as NewLabel writes each one before it is used.
  for (int y = 0; y < height; ++y) std::memset(grid + y * pitch, 0, size_t(width) * sizeof(int32_t));

  Equivalences labels(tables.parent_.get(), tables.entries_);
  tables.counter_ = 0;
  bool overflow = false;
  auto fresh = [&]() -> int32_t {
    if (labels.Full()) {
      overflow = true;
      // The 0 is not passed on to neighbours, because both loops stop as soon as overflow is set.
      return 0;
    }
    return labels.NewLabel();
  };

  for (int y = 0; y < height && !overflow; ++y) {
    const uint8_t* row = grey.Row(y);
    const uint8_t* above = y > 0 ? grey.Row(y - 1) : nullptr;
    int32_t* cells = grid + y * pitch;
    int32_t* cellsAbove = y > 0 ? grid + (y - 1) * pitch : nullptr;
    for (int x = 0; x < width && !overflow; ++x) {
      const int value = row[x];
      if (y == 0) {
        if (value >= kDark) continue;
        cells[x] = (x > 0 && row[x - 1] < kDark) ? cells[x - 1] : fresh();
        continue;
      }
      const bool upRightDark = x + 1 < width && above[x + 1] < kDark;
      if (x == 0) {
        if (value >= kDark) continue;
        if (above[0] < kDark) {
          cells[0] = cellsAbove[0];
        } else if (upRightDark) {
          cells[0] = cellsAbove[1];
        } else {
          cells[0] = fresh();
        }
        continue;
      }
      if (value > kDark) continue;
      const bool upDark = above[x] < kDark;
      const bool upLeftDark = above[x - 1] < kDark;
      const bool leftDark = row[x - 1] < kDark;
      // When the pixel above is dark, no union is needed: the dark pixels at upper left, upper
      // right and left all touch it and were joined with it earlier.
      if (upDark) {
        cells[x] = cellsAbove[x];
      } else if (upRightDark) {
        if (upLeftDark) {
          // With a light pixel above, the upper right may belong to another set than the upper
          // left or left, and this pixel is what connects them.
          cells[x] = labels.Union(cellsAbove[x + 1], cellsAbove[x - 1]);
        } else if (leftDark) {
          cells[x] = labels.Union(cellsAbove[x + 1], cells[x - 1]);
        } else {
          cells[x] = cellsAbove[x + 1];
        }
      } else if (upLeftDark) {
        cells[x] = cellsAbove[x - 1];
      } else if (leftDark) {
        cells[x] = cells[x - 1];
      } else {
        cells[x] = fresh();
      }
    }
  }
  tables.counter_ = labels.Count();
  if (overflow) return false;

  const int32_t n = labels.Renumber();
  const int32_t* number = tables.parent_.get();
  // The list is filled only after the overflow check, so a failed call leaves it empty.
  blobs.resize(size_t(n));
  for (int x = 0; x < width; ++x) {
    for (int y = 0; y < height; ++y) {
      const int32_t label = grid[y * pitch + x];
      if (label == 0) continue;
      Blob& blob = blobs[size_t(number[label]) - 1];
      blob.number = number[label];
      blob.points.push_back(BlobPoint{x, y, 1});
    }
  }
  return true;
}

void MeasureBlob(Blob& blob) {
  const std::vector<BlobPoint>& points = blob.points;
  if (points.empty()) return;
  int32_t minX = points[0].x, maxX = minX, minY = points[0].y, maxY = minY;
  double sumX = 0, sumY = 0;
  for (const BlobPoint& p : points) {
    if (p.x < minX) minX = p.x;
    if (p.x > maxX) maxX = p.x;
    if (p.y < minY) minY = p.y;
    if (p.y > maxY) maxY = p.y;
    sumX += p.x;
    sumY += p.y;
  }
  const double count = static_cast<double>(points.size());
  blob.minX = minX;
  blob.maxX = maxX;
  blob.minY = minY;
  blob.maxY = maxY;
  blob.centreX = static_cast<float>(sumX / count + 1);
  blob.centreY = static_cast<float>(sumY / count + 1);
  blob.area = static_cast<float>(points.size());
  blob.pointCount = static_cast<int32_t>(points.size());

  double sxx = 0, syy = 0, sxy = 0;
  for (const BlobPoint& p : points) {
    // Offsets are taken from the one-based centre and cut towards zero. For x = 4, 5, 6 the centre
    // is 6 and dx is -2, -1, 0.
    const int dx = static_cast<int>(static_cast<float>(p.x) - blob.centreX);
    const int dy = static_cast<int>(static_cast<float>(p.y) - blob.centreY);
    sxx += double(dx) * double(dx);
    syy += double(dy) * double(dy);
    sxy += double(dx) * double(dy);
  }
  const double difference = sxx - syy;
  // Near 0 for a large even disc, near 1 for a long line. The leftmost pixel is at least one below
  // the one-based centre, so sxx is above 0 and the division is defined.
  blob.eccentricity = std::sqrt(difference * difference + (2 * sxy) * (2 * sxy)) / (sxx + syy);
}

}  // namespace fitting
