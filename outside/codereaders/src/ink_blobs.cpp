// ink_blobs.cpp - the ink blobs of a grey picture, by runs joined row to row.
#include "codereaders/ink_blobs.h"

#include <algorithm>
#include <cstddef>
#include <numeric>

namespace codereaders {
namespace {

struct Run {
  int y, left, right;  // inclusive
};

int Root(std::vector<int>& parent, int i) {
  while (parent[size_t(i)] != i) {
    parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
    i = parent[size_t(i)];
  }
  return i;
}

void Join(std::vector<int>& parent, int a, int b) {
  a = Root(parent, a);
  b = Root(parent, b);
  if (a != b) parent[size_t(std::max(a, b))] = std::min(a, b);
}

}  // namespace

std::vector<InkBlob> LabelInk(const std::vector<uint8_t>& grey, int width, int height, int threshold,
                              std::vector<int>& label) {
  label.assign(grey.size(), -1);
  std::vector<InkBlob> blobs;
  if (width <= 0 || height <= 0) return blobs;
  // The ink runs of every row, rows top down, each row's runs left to right.
  std::vector<Run> runs;
  std::vector<size_t> rowStart(size_t(height) + 1, 0);
  for (int y = 0; y < height; ++y) {
    rowStart[size_t(y)] = runs.size();
    const uint8_t* row = grey.data() + size_t(y) * size_t(width);
    for (int x = 0; x < width;) {
      if (row[x] > threshold) {
        ++x;
        continue;
      }
      const int left = x;
      while (x < width && row[x] <= threshold) ++x;
      runs.push_back({y, left, x - 1});
    }
  }
  rowStart[size_t(height)] = runs.size();

  // Runs that touch a run of the row above join its blob.
  std::vector<int> parent(runs.size());
  std::iota(parent.begin(), parent.end(), 0);
  for (int y = 1; y < height; ++y) {
    size_t above = rowStart[size_t(y) - 1];
    const size_t aboveEnd = rowStart[size_t(y)];
    for (size_t r = rowStart[size_t(y)]; r < rowStart[size_t(y) + 1]; ++r) {
      // Runs above that end before this one's left neighbour touch neither it nor a later run.
      while (above < aboveEnd && runs[above].right < runs[r].left - 1) ++above;
      for (size_t a = above; a < aboveEnd && runs[a].left <= runs[r].right + 1; ++a)
        Join(parent, int(r), int(a));
    }
  }

  // A blob's number is given by its first run, which holds its first pixel.
  std::vector<int> number(runs.size(), -1);
  for (size_t r = 0; r < runs.size(); ++r) {
    const int root = Root(parent, int(r));
    int& id = number[size_t(root)];
    const Run& run = runs[r];
    if (id < 0) {
      id = int(blobs.size());
      blobs.push_back({run.left, run.y, run.right, run.y, 0});
    }
    InkBlob& blob = blobs[size_t(id)];
    blob.left = std::min(blob.left, run.left);
    blob.right = std::max(blob.right, run.right);
    blob.bottom = std::max(blob.bottom, run.y);
    blob.pixels += run.right - run.left + 1;
    std::fill_n(label.begin() + std::ptrdiff_t(size_t(run.y) * size_t(width) + size_t(run.left)),
                run.right - run.left + 1, id);
  }
  return blobs;
}

}  // namespace codereaders
