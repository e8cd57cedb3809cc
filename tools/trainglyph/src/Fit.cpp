// Linear discriminant projection and k-means for the trainers.
#include "trainglyph/Fit.h"

#include <Eigen/Dense>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <random>

#include "trainglyph/Samples.h"

namespace trainglyph {

// Fits a linear projection that pulls labelled rows apart, and groups points by k-means. FitLda
// reads its rows through a callback, first serially for the class means and then from ParallelFor
// blocks for the scatter, so the callback must return the same row twice and allow concurrent
// calls. The blocks have a fixed size and their partial sums are added in block order, so the
// thread count does not change the sum. KMeans draws its random numbers on the calling thread and
// gives the workers just the nearest-centre search, where each point writes its own slots.
LdaResult FitLda(const RowSource& rows, const std::vector<int>& labels, int featureCount,
                 int dims, double ridge, int threads) {
  const std::size_t n = labels.size();
  const int f = featureCount;
  std::map<int, int> index;
  for (int l : labels) index.emplace(l, 0);
  int k = 0;
  // Numbers the distinct labels in ascending order: labels 7, 3, 7 give 3 row 0 and 7 row 1.
  for (auto& [label, i] : index) i = k++;

  Eigen::MatrixXd means = Eigen::MatrixXd::Zero(k, f);
  Eigen::VectorXd counts = Eigen::VectorXd::Zero(k);
  std::vector<double> row(f);
  for (std::size_t s = 0; s < n; ++s) {
    const int c = index[labels[s]];
    counts[c] += 1;
    rows(s, row.data());
    for (int i = 0; i < f; ++i) means(c, i) += row[i];
  }
  for (int c = 0; c < k; ++c) means.row(c) /= std::max(1.0, counts[c]);
  Eigen::VectorXd total = (counts.transpose() * means).transpose() / double(n);

  // Within-class scatter: accumulated in blocks of rows, one partial sum per block.
  const std::size_t block = 4096;
  // Rounds up, so 5000 rows make two blocks, the second with 904 rows.
  const std::size_t blocks = (n + block - 1) / block;
  std::vector<Eigen::MatrixXd> partial(blocks);
  ParallelFor(blocks, threads, [&](std::size_t b) {
    const std::size_t from = b * block, to = std::min(n, from + block);
    Eigen::MatrixXd d(to - from, f);
    std::vector<double> r(f);
    for (std::size_t s = from; s < to; ++s) {
      // Worker threads share the map, and at() never inserts as operator[] might.
      const int c = index.at(labels[s]);
      rows(s, r.data());
      for (int i = 0; i < f; ++i) d(s - from, i) = r[i] - means(c, i);
    }
    partial[b] = d.transpose() * d;
  });
  Eigen::MatrixXd sw = Eigen::MatrixXd::Zero(f, f);
  for (auto& p : partial) sw += p;
  Eigen::MatrixXd centred = means.rowwise() - total.transpose();
  Eigen::MatrixXd sb = centred.transpose() * counts.asDiagonal() * centred;

  const double diag = sw.diagonal().mean();
  Eigen::MatrixXd swr = sw;
  // The solver needs a positive definite second matrix. A feature that is constant within its
  // classes would make sw singular; the ridge, scaled to the mean diagonal, lifts it, and the
  // floor still works when sw is all zero.
  swr.diagonal().array() += ridge * std::max(diag, 1e-9);
  Eigen::GeneralizedSelfAdjointEigenSolver<Eigen::MatrixXd> solver(sb, swr);

  LdaResult out;
  dims = std::min(dims, f);
  out.basis = Matrix(dims, f);
  const double dof = std::max<double>(1.0, double(n) - k);
  const Eigen::VectorXd& values = solver.eigenvalues();
  for (int r = 0; r < dims; ++r) {
    const int col = f - 1 - r;  // eigenvalues come ascending
    Eigen::VectorXd v = solver.eigenvectors().col(col);
    // Uses the scatter without the ridge, so after the division an output has within-class
    // variance 1 unless the floor applies.
    const double var = v.dot(sw * v) / dof;
    v /= std::sqrt(std::max(var, 1e-12));
    for (int i = 0; i < f; ++i) out.basis(r, i) = v[i];
    out.eigenvalues.push_back(values[col]);
  }
  return out;
}

namespace {
double Dist2(const float* a, const float* b, int dim) {
  double s = 0;
  for (int i = 0; i < dim; ++i) {
    const double d = double(a[i]) - b[i];
    s += d * d;
  }
  return s;
}
}  // namespace

KMeansResult KMeans(const std::vector<float>& points, int dim, int k, int iterations,
                    std::uint32_t seed, int threads) {
  KMeansResult out;
  const std::size_t n = dim > 0 ? points.size() / dim : 0;
  if (n == 0 || k <= 0) return out;
  // There are never more centres than points, so callers must read the count from the result.
  k = static_cast<int>(std::min<std::size_t>(k, n));
  out.k = k;
  out.centres.assign(std::size_t(k) * dim, 0.f);
  out.assign.assign(n, 0);
  std::mt19937 rng(seed);

  // k-means++ seeding.
  std::vector<double> best(n, std::numeric_limits<double>::max());
  std::size_t first = std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  std::copy_n(points.begin() + first * dim, dim, out.centres.begin());
  for (int c = 1; c < k; ++c) {
    double sum = 0;
    const float* prev = &out.centres[std::size_t(c - 1) * dim];
    for (std::size_t p = 0; p < n; ++p) {
      // Only the newest centre can lower a point's distance to its nearest centre, so earlier ones
      // need no second look.
      best[p] = std::min(best[p], Dist2(&points[p * dim], prev, dim));
      sum += best[p];
    }
    std::size_t pick = 0;
    if (sum > 0) {
      double r = std::uniform_real_distribution<double>(0, sum)(rng);
      // Picks a point with probability proportional to its squared distance: with weights 1, 0, 3
      // and r = 2.5, r drops to 1.5 and the walk ends at point 2. The bound on pick holds even if
      // rounding leaves r too large.
      for (pick = 0; pick + 1 < n && r > best[pick]; ++pick) r -= best[pick];
    } else {
      // A zero sum means that the points all coincide with chosen centres, so any of them will do.
      pick = std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
    }
    std::copy_n(points.begin() + pick * dim, dim, out.centres.begin() + std::size_t(c) * dim);
  }

  std::vector<double> dist(n);
  for (int it = 0; it <= iterations; ++it) {
    std::atomic<bool> changed{false};
    const std::size_t chunk = 1024;
    ParallelFor((n + chunk - 1) / chunk, threads, [&](std::size_t b) {
      for (std::size_t p = b * chunk; p < std::min(n, (b + 1) * chunk); ++p) {
        int arg = 0;
        double d = std::numeric_limits<double>::max();
        for (int c = 0; c < k; ++c) {
          const double e = Dist2(&points[p * dim], &out.centres[std::size_t(c) * dim], dim);
          if (e < d) d = e, arg = c;
        }
        if (out.assign[p] != arg || it == 0) changed = true;
        out.assign[p] = arg;
        dist[p] = d;
      }
    });
    // Leaving before the update keeps the assignment in step with the returned centres. With 20
    // iterations there are up to 21 assignment passes and 20 updates.
    if ((!changed && it > 0) || it == iterations) break;
    std::vector<double> sums(std::size_t(k) * dim, 0.0);
    std::vector<int> counts(k, 0);
    for (std::size_t p = 0; p < n; ++p) {
      const int c = out.assign[p];
      ++counts[c];
      for (int i = 0; i < dim; ++i) sums[std::size_t(c) * dim + i] += points[p * dim + i];
    }
    for (int c = 0; c < k; ++c) {
      if (counts[c] == 0) {
        // Reseed an empty cluster with the point farthest from its centre.
        const std::size_t far = std::max_element(dist.begin(), dist.end()) - dist.begin();
        std::copy_n(points.begin() + far * dim, dim, out.centres.begin() + std::size_t(c) * dim);
        // Zeroing the distance steers a second empty cluster to another point. The donor's sum
        // still contains the moved point until the next round.
        dist[far] = 0;
        out.assign[far] = c;
        continue;
      }
      for (int i = 0; i < dim; ++i)
        out.centres[std::size_t(c) * dim + i] = static_cast<float>(sums[std::size_t(c) * dim + i] / counts[c]);
    }
  }
  return out;
}

}  // namespace trainglyph
