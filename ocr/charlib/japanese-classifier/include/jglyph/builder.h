// builder.h - builds jglyph.db contents from labelled feature vectors.
//
// Index
//   LabelledVector     one sample: a class and its 64 feature bytes
//   BuildContents      templates, coarse vectors, positions, clusters and tables from samples
//   ZoneProjection     a plain projection: feature i is the ink of one 8 x 8 block of the glyph
//
// Notes
//  1. Templates: the samples of a class themselves when there are at most as many as the class
//     has templates (the last one repeated), otherwise that many chosen by farthest-point
//     selection from the class mean.
//  2. A class without samples gets all-zero vectors, far from any real glyph (a blank glyph's
//     features lie around 128).
//  3. Positions: one per class, its mean vector. The clustered classes 0..6692 are ordered by a
//     nearest-neighbour chain over the class means (classes with samples first), so that
//     similar classes share a cluster.
//  4. The 256 clusters take 26 or 27 consecutive positions of that order, and a cluster's centre
//     is the mean of its members with samples. The vertical group keeps positions 6693..6775
//     for classes 6693..6775.
//  5. Deterministic: the same samples give the same file.
#pragma once

#include <vector>

#include "jglyph/model.h"

namespace jglyph {

struct LabelledVector {
  int cls;
  Vector v;
};

// Row i sums the four zone counts of block (i / 8, i % 8) with weight 16383, so feature i is
// 128 plus almost the block's ink count (0..63).
std::vector<std::int16_t> ZoneProjection();

JglyphContents BuildContents(const std::vector<std::int16_t>& projection, const std::vector<LabelledVector>& samples);

}  // namespace jglyph
