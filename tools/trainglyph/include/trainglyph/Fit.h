// Fit.h - the fitting steps the classifier trainers share.
//
// Index
//   Matrix         dense row-major matrix of doubles
//   FitLda         linear discriminant projection, whitened to unit within-class spread
//   KMeans         k-means with k-means++ seeding over float points
//
// Notes
//  1. FitLda solves Sb v = lambda (Sw + ridge I) v; the returned rows are the eigenvectors of
//     the largest eigenvalues, scaled so that the within-class variance along each is 1.
//  2. KMeans is deterministic for a seed; empty clusters are reseeded from the point farthest
//     from its centre, so every returned cluster owns at least one point when k <= n.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace trainglyph {

struct Matrix {
  int rows = 0, cols = 0;
  std::vector<double> v;
  Matrix() = default;
  Matrix(int r, int c) : rows(r), cols(c), v(std::size_t(r) * c, 0.0) {}
  double& operator()(int r, int c) { return v[std::size_t(r) * cols + c]; }
  double operator()(int r, int c) const { return v[std::size_t(r) * cols + c]; }
};

struct LdaResult {
  Matrix basis;                      // dims x featureCount
  std::vector<double> eigenvalues;   // dims, descending
};

// Writes the featureCount values of sample `row` into out.
using RowSource = std::function<void(std::size_t row, double* out)>;

// rows: the samples, read twice (class means, then the scatters) and from several threads;
// labels: a class number per sample. ridge is added to the diagonal of the within-class
// scatter relative to its mean diagonal value.
LdaResult FitLda(const RowSource& rows, const std::vector<int>& labels, int featureCount,
                 int dims, double ridge = 1e-3, int threads = 4);

struct KMeansResult {
  std::vector<float> centres;  // k x dim
  std::vector<int> assign;     // a cluster per point
  int k = 0;
};

KMeansResult KMeans(const std::vector<float>& points, int dim, int k, int iterations,
                    std::uint32_t seed, int threads = 1);

}  // namespace trainglyph
