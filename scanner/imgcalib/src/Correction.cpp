/*
 * Loads a calibration and turns sensor frames into card images with it. LoadCalibration fills the
 * maps, the gain region and the gains, then derives and checks the source rectangle of each usable
 * card type. CorrectFrame relies on those checks: it corrects levels, flattens and sharpens the
 * frame in place inside the rectangle, then Remap pulls each output pixel out of the frame. The
 * tone steps that follow touch the output buffer alone.
 */
#include "Correction.h"

#include <algorithm>
#include <new>
#include <vector>

#include "picturefiles/bmp.h"

namespace imgcalib {

namespace {

constexpr int kFrameBytesGrey = kFrameWidth * kFrameHeight;

struct Tap {
  int dx, dy, weight;
};

// Adds the taps at (±a, ±b) and, when a != b, (±b, ±a).
void AddRing(std::vector<Tap>& taps, int a, int b, int weight) {
  // Skips an offset already in the list, since signs and swaps coincide when b is 0 or equals a:
  // (1, 0) and (1, 1) give four taps each, (1, 2) gives eight.
  auto add = [&](int x, int y) {
    for (const Tap& t : taps)
      if (t.dx == x && t.dy == y) return;
    taps.push_back({x, y, weight});
  };
  for (int sx : {-1, 1})
    for (int sy : {-1, 1}) {
      add(sx * a, sy * b);
      add(sx * b, sy * a);
    }
}

// The weights of each kernel add up to 1024, so a flat grey area keeps its level; for size 3, 1752
// - 4 * 115 - 4 * 67 = 1024. Keep that sum when changing a weight. Any other size gives an empty
// list, which CorrectFrame takes as no sharpening.
std::vector<Tap> Kernel(int size) {
  std::vector<Tap> taps;
  switch (size) {
    case 3:
      taps.push_back({0, 0, 1752});
      AddRing(taps, 1, 0, -115);
      AddRing(taps, 1, 1, -67);
      break;
    case 5:
      taps.push_back({0, 0, 1864});
      AddRing(taps, 1, 0, -26);
      AddRing(taps, 1, 1, -39);
      AddRing(taps, 2, 0, -25);
      AddRing(taps, 1, 2, -19);
      AddRing(taps, 2, 2, -82);
      break;
    case 7:
      taps.push_back({0, 0, 3704});
      AddRing(taps, 1, 0, -323);
      AddRing(taps, 1, 2, 209);
      AddRing(taps, 2, 2, -281);
      AddRing(taps, 1, 3, -242);
      break;
    default:
      break;
  }
  return taps;
}

uint8_t Clamp255(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }
int ClampX(int x) { return std::clamp(x, 0, kFrameWidth - 1); }
int ClampY(int y) { return std::clamp(y, 0, kFrameHeight - 1); }

struct Rect {
  int left, top, right, bottom;  // right and bottom exclusive
};

Rect SourceOf(const CardTypeEntry& e) { return {e.srcLeft, e.srcTop, e.srcRight, e.srcBottom}; }

// Byte 1 stays as it is. The tables are indexed by the level as it came from the sensor, so this
// must run before FlatField changes the bytes.
void LevelCorrect(uint8_t* image, const Rect& s, const BrightnessHeader& h) {
  for (int y = s.top; y < s.bottom; ++y) {
    for (int x = s.left; x < s.right; ++x) {
      uint8_t* px = image + (static_cast<size_t>(y) * kFrameWidth + x) * 3;
      px[0] = Clamp255(px[0] + h.offset0[px[0]]);
      px[2] = Clamp255(px[2] + h.offset2[px[2]]);
    }
  }
}

void FlatField(uint8_t* image, int channels, const Rect& s, const BrightnessHeader& h,
               const std::vector<uint16_t>& gain) {
  for (int y = s.top; y < s.bottom; ++y) {
    // The gain rows begin at sensor column x0, not 0; the shift lets g be indexed by sensor x.
    // There is no bounds check here: InsideGainRegion has made it at load time.
    const uint16_t* g = gain.data() + static_cast<size_t>(y - h.y0) * h.width - h.x0;
    for (int x = s.left; x < s.right; ++x) {
      uint8_t* px = image + (static_cast<size_t>(y) * kFrameWidth + x) * channels;
      for (int c = 0; c < channels; ++c)
        px[c] = static_cast<uint8_t>(std::min(255, (g[x] * px[c] + 512) >> 10));
    }
  }
}

void SharpenGrey(uint8_t* image, const Rect& s, const std::vector<Tap>& taps) {
  // Taps must read unsharpened neighbours, so they read a copy while the results go into the
  // frame. If memory runs out the frame simply stays unsharpened and processing goes on.
  std::vector<uint8_t> copy;
  try {
    copy.assign(image, image + kFrameBytesGrey);
  } catch (const std::bad_alloc&) {
    return;
  }
  for (int y = s.top; y < s.bottom; ++y) {
    for (int x = s.left; x < s.right; ++x) {
      int sum = 0;
      for (const Tap& t : taps)
        sum += t.weight * copy[static_cast<size_t>(ClampY(y + t.dy)) * kFrameWidth + ClampX(x + t.dx)];
      image[static_cast<size_t>(y) * kFrameWidth + x] = Clamp255((sum + 512) >> 10);
    }
  }
}

void SharpenColour(uint8_t* image, const Rect& s, const std::vector<Tap>& taps) {
  std::vector<int> luma;
  try {
    luma.resize(kFrameBytesGrey);
  } catch (const std::bad_alloc&) {
    return;
  }
  for (size_t i = 0; i < luma.size(); ++i) {
    const uint8_t* px = image + i * 3;
    // The weights add up to 1024, so luma stays within 0 to 255.
    luma[i] = (306 * px[0] + 601 * px[1] + 117 * px[2] + 512) >> 10;
  }
  for (int y = s.top; y < s.bottom; ++y) {
    for (int x = s.left; x < s.right; ++x) {
      int sum = 0;
      for (const Tap& t : taps)
        sum += t.weight * luma[static_cast<size_t>(ClampY(y + t.dy)) * kFrameWidth + ClampX(x + t.dx)];
      // k is sharpened over original luma in 1/1024, and one k for all three bytes keeps their
      // proportions until a byte clamps. The + 1 avoids dividing by zero on black pixels.
      const int k = (sum + 512) / (luma[static_cast<size_t>(y) * kFrameWidth + x] + 1);
      uint8_t* px = image + (static_cast<size_t>(y) * kFrameWidth + x) * 3;
      for (int c = 0; c < 3; ++c) px[c] = Clamp255((k * px[c] + 512) >> 10);
    }
  }
}

void Remap(const uint8_t* image, int channels, const CardTypeEntry& e, const LightMaps& maps,
           uint8_t* out, int stride) {
  for (int v = 0; v < e.height; ++v) {
    uint8_t* row = out + static_cast<size_t>(v) * stride;
    for (int u = 0; u < e.width; ++u) {
      // The half turn is done by reading the maps from the opposite corner: with left 370 and
      // width 1100, output column 0 reads map column 1469.
      const int mu = e.rotate180 ? e.left + e.width - 1 - u : e.left + u;
      const int mv = e.rotate180 ? e.top + e.height - 1 - v : e.top + v;
      const size_t at = static_cast<size_t>(mv) * maps.width + mu;
      const int mx = maps.x[at], my = maps.y[at];
      // Splits a position into whole pixel and 1/32 fraction: 3213 is pixel 100, fraction 13. The
      // four weights add up to 32 * 32 = 1024, hence the shift by 10 below.
      const int x = mx >> 5, y = my >> 5, fx = mx & 31, fy = my & 31;
      const int x1 = std::min(x + 1, kFrameWidth - 1), y1 = std::min(y + 1, kFrameHeight - 1);
      const int w00 = (32 - fx) * (32 - fy), w10 = fx * (32 - fy), w01 = (32 - fx) * fy,
                w11 = fx * fy;
      for (int c = 0; c < channels; ++c) {
        auto p = [&](int px, int py) {
          return image[(static_cast<size_t>(py) * kFrameWidth + px) * channels + c];
        };
        const int value = (w00 * p(x, y) + w10 * p(x1, y) + w01 * p(x, y1) + w11 * p(x1, y1) + 512) >> 10;
        row[static_cast<size_t>(u) * channels + c] = static_cast<uint8_t>(std::min(255, value));
      }
    }
    std::fill(row + static_cast<size_t>(e.width) * channels, row + stride, uint8_t{0});
  }
}

void FixedTone(uint8_t* out, size_t bytes, int gain, int offset) {
  for (size_t i = 0; i < bytes; ++i) out[i] = Clamp255(((out[i] + offset) * gain) >> 10);
}

// Scans only the crop's border: its first and last columns for x, its top and bottom rows for y.
// The start values lie beyond any valid position, so the first sample replaces them. The entry
// must be usable, or the indexes would leave the maps.
int ComputeSourceRect(CardTypeEntry& e, const LightMaps& m) {
  int left = kFrameWidth * 32, right = -1, top = kFrameHeight * 32, bottom = -1;
  for (int v = e.top; v < e.top + e.height; ++v) {
    left = std::min<int>(left, m.x[static_cast<size_t>(v) * m.width + e.left]);
    right = std::max<int>(right, m.x[static_cast<size_t>(v) * m.width + e.left + e.width - 1]);
  }
  for (int u = e.left; u < e.left + e.width; ++u) {
    top = std::min<int>(top, m.y[static_cast<size_t>(e.top) * m.width + u]);
    bottom = std::max<int>(bottom, m.y[static_cast<size_t>(e.top + e.height - 1) * m.width + u]);
  }
  left /= 32, right /= 32, top /= 32, bottom /= 32;
  if (left < 0 || top < 0 || right >= kFrameWidth || bottom >= kFrameHeight) return kGridNotFound;
  e.srcLeft = static_cast<int16_t>(left);
  e.srcRight = static_cast<int16_t>(right);
  e.srcTop = static_cast<int16_t>(top);
  e.srcBottom = static_cast<int16_t>(bottom);
  return kOk;
}

bool InsideGainRegion(const CardTypeEntry& e, const BrightnessHeader& h) {
  return e.srcLeft >= h.x0 && e.srcTop >= h.y0 && e.srcRight <= h.x0 + h.width &&
         e.srcBottom <= h.y0 + h.height;
}

}  // namespace

uint8_t GreyStretch(uint8_t v) {
  if (v <= 80) return 0;
  if (v >= 220) return 255;
  // The division truncates: level 150 gives 255 * 70 / 140 = 127.
  return static_cast<uint8_t>(255 * (v - 80) / 140);
}

void AutomaticLevels(uint8_t* buffer, int rowBytes, int rows) {
  const int w = rowBytes, h = rows;
  if (w <= 40 || h <= 40) return;
  const int stride = static_cast<int>(picturefiles::BmpStride(w, 8));
  int64_t histogram[256] = {};
  // Only the middle three quarters of each axis are counted, so the image's edges do not set the
  // levels. For colour all three bytes share this histogram.
  for (int y = h / 8; y < h / 8 + (h - h / 4); ++y)
    for (int x = w / 8; x < w / 8 + (w - w / 4); ++x)
      ++histogram[buffer[static_cast<size_t>(y) * stride + x]];
  // About 0.13 % of the bytes may fall at either end, at most 1000. The size limit above keeps cut
  // at 2 or more; at 0 both searches would stop at once on an empty level.
  const int64_t cut = std::min<int64_t>(int64_t{16} * w * h / 12500, 1000);
  int low = 0;
  for (int64_t run = 0; low < 255; ++low) {
    run += histogram[low];
    if (run >= cut) break;
  }
  int high = 255;
  for (int64_t run = 0; high > 0; --high) {
    run += histogram[high];
    if (run >= cut) break;
  }
  // A nearly flat image is left alone, which also keeps the divisor below above zero.
  if (low >= high) return;
  for (int y = 0; y < h; ++y) {
    uint8_t* row = buffer + static_cast<size_t>(y) * stride;
    for (int x = 0; x < w; ++x) {
      const int v = row[x];
      row[x] = v <= low    ? 0
               : v >= high ? 255
                           : static_cast<uint8_t>((255 * (v - low) + (high - low) / 2) / (high - low));
    }
  }
}

int LoadCalibration(const zdv_calibrate_param& block, const std::string& file,
                    CardTypeTable& table, CalibState& state) {
  // The previous calibration is gone from here on, even if this load fails.
  state.Release();
  state.header.irWidth = static_cast<int16_t>(table.Type0Width(kInfrared));
  state.header.irHeight = static_cast<int16_t>(table.Type0Height(kInfrared));
  state.header.whWidth = static_cast<int16_t>(table.Type0Width(kWhite));
  state.header.whHeight = static_cast<int16_t>(table.Type0Height(kWhite));
  int code = BuildMaps(block, table, state);
  if (code == kOk) code = FindGainRegion(state);
  if (code == kOk) code = ReadBrightnessFile(file, state);
  // Reached only with both maps and the gain region in place. The break leaves the light loop, and
  // the code test in the loop head then ends the outer one.
  for (int type = 0; code == kOk && type < table.count; ++type) {
    for (Light light : {kInfrared, kWhite}) {
      CardTypeEntry& e = table.At(type, light);
      if (!e.usable) continue;
      code = ComputeSourceRect(e, state.maps[light]);
      if (code == kOk && !InsideGainRegion(e, state.header)) code = kGridNotFound;
      if (code != kOk) break;
    }
  }
  if (code != kOk) {
    state.Release();
    return code;
  }
  state.loaded = true;
  return kOk;
}

// Needs a loaded state and a usable entry. The frame is altered, so a second run on the same
// buffer would apply the gains twice.
void CorrectFrame(uint8_t* image, Light light, const CardTypeEntry& e, const CalibState& state,
                  uint8_t* out) {
  const int channels = light == kWhite ? 3 : 1;
  const Rect s = SourceOf(e);
  if (light == kWhite) LevelCorrect(image, s, state.header);
  FlatField(image, channels, s, state.header, state.gain[light]);
  const std::vector<Tap> taps = Kernel(e.enhance);
  if (!taps.empty()) {
    if (light == kWhite)
      SharpenColour(image, s, taps);
    else
      SharpenGrey(image, s, taps);
  }
  const int rowBytes = e.width * channels;
  // Rows are counted in bytes, hence 8 bits each: a white crop 786 wide has 2358 bytes and a
  // stride of 2360. The output buffer must hold stride times height.
  const int stride = static_cast<int>(picturefiles::BmpStride(rowBytes, 8));
  Remap(image, channels, e, state.maps[light], out, stride);
  if (e.gain != 0)
    FixedTone(out, static_cast<size_t>(stride) * e.height, e.gain, e.offset);
  else
    AutomaticLevels(out, rowBytes, e.height);
  if (light == kInfrared) {
    for (int v = 0; v < e.height; ++v) {
      uint8_t* row = out + static_cast<size_t>(v) * stride;
      for (int u = 0; u < e.width; ++u) row[u] = GreyStretch(row[u]);
    }
  }
}

}  // namespace imgcalib
