// photo_edit.cpp - SimilarMarquee, ReplaceBackground, AdjustContrastBrightness.
#include "digital/photo_edit.h"

#include <algorithm>
#include <cstdlib>

#include "digital/image_process.h"
#include "platform/files.h"
#include "platform/fp.h"
#include "platform/paths.h"

namespace {

// Recolours the background of a portrait and adjusts a bitmap's contrast and brightness.
// ReplaceBackground loads the picture, lets SimilarMarquee grow a selection from a seed pixel,
// paints the selection and, if asked, a band along its edge, then writes the file. The marquee's
// mode, limits and reference colour have to be set before FloodSelect, since IsSimilar reads them
// for each pixel. Packed colours carry red in the lowest byte. AdjustContrastBrightness is
// independent of the selection and changes its bitmap in place.
int Red(uint32_t c) { return int(c & 0xFF); }
int Green(uint32_t c) { return int((c >> 8) & 0xFF); }
int Blue(uint32_t c) { return int((c >> 16) & 0xFF); }

}  // namespace

// Takes its own working copy of the pixels, so later painting elsewhere cannot disturb the
// selection. A divisor of 0 or less counts as 1; above 1 the copy is reduced, and selection
// coordinates are then those of the reduced picture.
SimilarMarquee::SimilarMarquee(const CDib& dib, int scaleDivisor)
    : source(&dib), divisor(scaleDivisor > 0 ? scaleDivisor : 1) {
  PicFunction function;
  function.geometry.SetInterpolation(digital::kInterpolateBilinear);
  function.SetSource(&dib);
  if (dib.IsValid()) {
    if (divisor == 1) {
      working.FromPixels32(function.CurrentPixels().data(), dib.Width(), dib.Height());
    } else {
      working = function.ScaledCopy(dib.Width() / divisor, dib.Height() / divisor);
    }
  }
  width = working.IsValid() ? working.Width() : 0;
  height = working.IsValid() ? working.Height() : 0;
  mask.assign(size_t(width) * size_t(height), 0);
  column.resize(size_t(width));
  // The mask is stored column by column: at height 100, pixel (3, 7) is entry 307.
  for (int x = 0; x < width; ++x) column[size_t(x)] = size_t(x) * size_t(height);
}

// Decides whether the fill may enter a pixel. Outside the picture and on pixels already selected
// it says no, which keeps each pixel from being queued twice in a fill and makes the fill end.
bool SimilarMarquee::IsSimilar(int x, int y) {
  if (x < 0 || y < 0 || x >= width || y >= height) return false;
  if (mask[column[size_t(x)] + size_t(y)]) return false;
  const uint32_t here = working.GetPixel(x, y);
  if (mode == 0) {
    const uint32_t ref = uint32_t(referenceColour);
    // Each channel is held against the fixed reference on its own, limits included: reference 200
    // with tolerance 10 accepts 190 to 210.
    return std::abs(Red(here) - Red(ref)) <= tolerance &&
           std::abs(Green(here) - Green(ref)) <= tolerance &&
           std::abs(Blue(here) - Blue(ref)) <= tolerance;
  }
  // Compares with the pixel the fill comes from, found through dx and dy, so a slow gradient is
  // followed however far it drifts from the seed. Grey going 200, 203, 206 differs by 9 per step
  // over three channels and passes a threshold of 10; a step of exactly 10 would not.
  const uint32_t from = working.GetPixel(x - dx, y - dy);
  const int sum = std::abs(Red(here) - Red(from)) + std::abs(Green(here) - Green(from)) +
                  std::abs(Blue(here) - Blue(from));
  return sum < threshold;
}

// The seed is selected untested. An explicit stack replaces recursion, so a large background
// cannot exhaust the call stack. The mask is not cleared, so a second call adds to the selection.
void SimilarMarquee::FloodSelect(int x, int y) {
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  static constexpr int kSteps[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
  mask[column[size_t(x)] + size_t(y)] = 1;
  pending.emplace_back(x, y);
  while (!pending.empty()) {
    const auto [px, py] = pending.back();
    pending.pop_back();
    for (const auto& step : kSteps) {
      // These are members that IsSimilar uses to find the pixel stepped from, so they must be set
      // before the call.
      dx = step[0];
      dy = step[1];
      const int nx = px + dx, ny = py + dy;
      if (IsSimilar(nx, ny)) {
        // Marked when queued rather than when taken off, or several neighbours could queue the
        // same pixel.
        mask[column[size_t(nx)] + size_t(ny)] = 1;
        pending.emplace_back(nx, ny);
      }
    }
  }
}

bool ReplaceBackground(const std::string& sourcePath, const std::string& targetPath, int colour,
                       bool softenEdge, bool gradientBackground, int softness,
                       int gradientSimilarity, int similarity) {
  C24BitMap result;
  if (!result.LoadFromFile(sourcePath)) return false;
  CBMPicP picture;
  if (!picture.FromBitmap(result)) return false;

  // Divisor 1 keeps mask coordinates equal to those of result, which the painting below relies on.
  SimilarMarquee marquee(picture, 1);
  marquee.mode = gradientBackground ? 1 : 0;
  marquee.threshold = gradientSimilarity;
  marquee.tolerance = similarity;
  marquee.referenceColour =
      int(picture.GetPixel(digital::kBackgroundSeedX, digital::kBackgroundSeedY));
  marquee.FloodSelect(digital::kBackgroundSeedX, digital::kBackgroundSeedY);

  const int w = result.width, h = result.height;
  const uint8_t blue = uint8_t((colour >> 16) & 0xFF);
  const uint8_t green = uint8_t((colour >> 8) & 0xFF);
  const uint8_t red = uint8_t(colour & 0xFF);
  // A negative softness counts as 0, leaving a band made of the edge pixels alone.
  const int reach = std::max(softness, 0);
  std::vector<int> distance(softenEdge ? size_t(w) * size_t(h) : 0, digital::kNoDistance);

  for (int x = 0; x < w; ++x) {
    for (int y = 0; y < h; ++y) {
      if (marquee.Selected(x, y)) {
        result.SetPixel(x, y, blue, green, red);
        continue;
      }
      if (!softenEdge) continue;  // the band is only painted with a softened edge
      // Edge pixels are looked for only inside this margin, but the band of one further in may
      // still reach into it.
      if (x < digital::kEdgeMargin || x >= w - digital::kEdgeMargin ||
          y < digital::kEdgeMargin || y >= h - digital::kEdgeMargin) {
        continue;
      }
      const bool edge = marquee.Selected(x - 1, y - 1) || marquee.Selected(x + 1, y - 1) ||
                        marquee.Selected(x - 1, y + 1) || marquee.Selected(x + 1, y + 1);
      if (!edge) continue;
      // Marks a square around the edge pixel, so a reach of 2 covers 5 by 5. Distance is the
      // larger of the two offsets, and where squares overlap the smallest is kept.
      for (int v = -reach; v <= reach; ++v) {
        const int ty = y + v;
        if (ty < 0 || ty >= h) continue;
        for (int u = -reach; u <= reach; ++u) {
          const int tx = x + u;
          if (tx < 0 || tx >= w || marquee.Selected(tx, ty)) continue;
          int& d = distance[size_t(ty) * size_t(w) + size_t(tx)];
          d = std::min(d, std::max(std::abs(u), std::abs(v)));
        }
      }
    }
  }
  if (softenEdge) {
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        // Any pixel the band reached takes the full background colour, whatever its distance.
        if (distance[size_t(y) * size_t(w) + size_t(x)] != digital::kNoDistance) {
          result.SetPixel(x, y, blue, green, red);
        }
      }
    }
  }
  // Writing beside the target and renaming keeps the old target when saving fails. It also allows
  // source and target to be the same path, as the batch optimisation does after levelling.
  const std::string temporary = platform::TemporaryName(targetPath);
  if (!result.SaveToFile(temporary)) {
    platform::RemoveFile(temporary);
    return false;
  }
  if (!platform::RenameFile(temporary, targetPath)) {
    platform::RemoveFile(temporary);
    return false;
  }
  return true;
}

// Stretches each channel about the middle of its own range, then shifts it. With values 100 to 200
// and contrast 25 the factor is 150 / 100 = 1.5 and the middle 150, so 200 becomes 225 and 100
// becomes 75 before brightness is added.
C24BitMap& AdjustContrastBrightness(C24BitMap& picture, int contrast, int brightness) {
  if (picture.Empty()) return picture;
  // Both start outside the byte range, so the first pixel sets them.
  int low[3] = {999, 999, 999};
  int high[3] = {-1, -1, -1};
  for (int y = 0; y < picture.height; ++y) {
    const uint8_t* p = picture.Row(y);
    for (int x = 0; x < picture.width; ++x, p += 3) {
      for (int c = 0; c < 3; ++c) {
        low[c] = std::min(low[c], int(p[c]));
        high[c] = std::max(high[c], int(p[c]));
      }
    }
  }
  float factor[3];
  int mid[3];
  for (int c = 0; c < 3; ++c) {
    const int range = high[c] - low[c];
    // A channel of one single value keeps factor 1, avoiding a division by zero. The 64-bit sum
    // keeps a large contrast from overflowing when doubled.
    factor[c] = range == 0 ? 1.0f : float(int64_t(range) + 2 * int64_t(contrast)) / float(range);
    mid[c] = (low[c] + high[c]) / 2;
  }
  for (int y = 0; y < picture.height; ++y) {
    uint8_t* p = picture.Row(y);
    for (int x = 0; x < picture.width; ++x, p += 3) {
      for (int c = 0; c < 3; ++c) {
        const platform::extended v =
            platform::extended(factor[c]) * (int(p[c]) - mid[c]) + mid[c] + brightness;
        // Limits are tested before the conversion, so only values between 0 and 255 are truncated
        // to a byte.
        p[c] = v <= 0 ? 0 : (v >= 255 ? 255 : uint8_t(platform::TruncInt(v)));
      }
    }
  }
  return picture;
}
