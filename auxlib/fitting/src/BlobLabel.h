// BlobLabel.h - the grey conversion, the labelling of dark connected components and their
// measures, as the ring-mark search uses them.
//
//   GrayLuma      (0.299 red + 0.587 green) + 0.114 blue, truncated
//   LabelTables   the process-wide label grid and equivalence table (one object, resettable)
//   LabelBlobs    two-pass 8-neighbour labelling with a union-find of label equivalences
//   MeasureBlob   bounding box, one-based centre, area and eccentricity
//
// Notes
//  1. A pixel is dark when its grey value is below 128; a pixel outside row 0 and column 0 is
//     labelled already at 128, though later pixels do not count it as a dark neighbour.
//  2. Components are numbered 1 to n in the raster order of their first pixels; each blob's
//     points are listed column by column from the left, each column from the top.
//  3. LabelBlobs returns false, with an empty list, when the picture is larger than the grid or
//     needs more provisional labels than the equivalence table holds.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/bitmap.h"

namespace fitting {

struct BlobPoint {
  int32_t x = 0;
  int32_t y = 0;
  int32_t weight = 1;
};

struct Blob {
  std::vector<BlobPoint> points;
  int number = 0;
  int32_t minX = 0, maxX = 0, minY = 0, maxY = 0;
  double eccentricity = 0;
  float centreX = 0, centreY = 0;
  float area = 0;
  int32_t pointCount = 0;
  std::vector<int32_t> widths;
};

class LabelTables {
 public:
  static constexpr int kGridSide = 6000;
  static constexpr int kParentEntries = 4000000;

  // The tables every export uses, reserved at the first use for the life of the process.
  static LabelTables& Process();

  LabelTables(int gridColumns, int gridRows, int parentEntries);

  int GridColumns() const { return columns_; }
  int GridRows() const { return rows_; }
  int ParentEntries() const { return entries_; }
  // Back to the state of a freshly loaded library: every label and entry 0.
  void Reset();

 private:
  friend bool LabelBlobs(const C256BitMap&, std::vector<Blob>&, LabelTables&);
  int columns_;
  int rows_;
  int entries_;
  struct FreeDeleter {
    void operator()(int32_t* p) const;
  };
  // Zeroed pages from the system, so the untouched part of the grid costs no memory.
  std::unique_ptr<int32_t[], FreeDeleter> grid_;    // columns_ x rows_, row y at y * columns_
  std::unique_ptr<int32_t[], FreeDeleter> parent_;  // entries_
  int32_t counter_ = 0;
};

void GrayLuma(const C24BitMap& source, C256BitMap& grey);

bool LabelBlobs(const C256BitMap& grey, std::vector<Blob>& blobs,
                LabelTables& tables = LabelTables::Process());

void MeasureBlob(Blob& blob);

}  // namespace fitting
