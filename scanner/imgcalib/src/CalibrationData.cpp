/*
 * Turns the distortion block into lookup maps from corrected pixel to sensor position, one for
 * each light, and the white-card frames into gains and level offsets, which are kept in a file.
 * CalibState carries the data between the steps. For building, BuildMaps comes first,
 * FindGainRegion takes the frame region from the maps, BuildGainData fills that region and
 * WriteBrightnessFile saves it. For loading, ReadBrightnessFile compares the file with the sizes
 * already in the state's header, so these must be set before the call.
 */
#include "CalibrationData.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/paths.h"

namespace imgcalib {

namespace {

// The chart model is measured in its own units. With 25 columns the last corner lies at 24 * 120 +
// 45.5 = 2925.5 of 2969, so the grid ends a little before the model's edge.
constexpr float kModelWidth = 2969.0f;
constexpr float kModelHeight = 2239.0f;
constexpr float kPitch = 120.0f;
constexpr float kMarginUnitsX = 45.5f;
constexpr float kMarginUnitsY = 40.5f;
constexpr float kMinDeterminant = 1e-7f;
constexpr int kDarkReference = 60;
constexpr int kDarkGain = 4096;
// This is kDarkReference * kDarkGain, so the gain has no jump at the limit: level 60 gets 4096 and
// level 61 gets 4028.
constexpr int kWhiteGainNumerator = 245760;
constexpr int kMinBinPixels = 100;

// Bilinear map s = k0 + k1 x + k2 y + k3 x y through four corners of an axis-parallel cell.
struct Bilinear {
  float k0, k1, k2, k3;
  float At(float x, float y) const { return k0 + k1 * x + k2 * y + k3 * x * y; }
};

// The sensor values go round the cell: (x0,y0), (x1,y0), (x1,y1), (x0,y1). For a cell from 0 to 10
// both ways with values 0, 10, 12, 0, k3 is 2 / 100 = 0.02, k1 is 1 and k2 is 0, so At(10, 10)
// gives 10 + 2 = 12 again.
bool SolveCell(float x0, float x1, float y0, float y1, float s00, float s10, float s11, float s01,
               Bilinear& out) {
  const float dx = x1 - x0, dy = y1 - y0;
  const float determinant = dx * dx * dy * dy;
  // The determinant is the square of the cell's area. A cell with almost no area is refused before
  // the divisions below.
  if (std::fabs(determinant) < kMinDeterminant) return false;
  const float k3 = (s00 - s10 + s11 - s01) / (dx * dy);
  const float k1 = (s10 - s00) / dx - k3 * y0;
  const float k2 = (s01 - s00) / dy - k3 * x0;
  out = {s00 - k1 * x0 - k2 * y0 - k3 * x0 * y0, k1, k2, k3};
  return true;
}

// The half keeps a position inside the frame after rounding to the nearest pixel: with a width of
// 1280, 1279.4 passes and 1279.5 does not. A NaN fails the comparisons and is refused too.
bool InsideFrame(float sx, float sy) {
  return sx >= 0.0f && sx + 0.5f < kFrameWidth && sy >= 0.0f && sy + 0.5f < kFrameHeight;
}

int BuildLightMaps(const zdv_calibrate_param& block, Light light, int width, int height,
                   LightMaps& maps) {
  if (width <= 0 || height <= 0) return kGridNotFound;
  const int mx = MarginX(light), my = MarginY(light);
  try {
    maps.width = width;
    maps.height = height;
    maps.x.assign(static_cast<size_t>(width) * height, 0);
    maps.y.assign(static_cast<size_t>(width) * height, 0);
  } catch (const std::bad_alloc&) {
    maps = LightMaps{};
    return kMemory;
  }
  const float rx = 1.0f / kModelWidth, ry = 1.0f / kModelHeight;
  // The map is a window in a slightly larger image with mx extra pixels on each side. The ideal
  // grid is spread over that larger image, so x runs from mx to width - 1 + mx in the loops below.
  const float spanX = static_cast<float>(width - 1 + 2 * mx);
  const float spanY = static_cast<float>(height - 1 + 2 * my);
  auto idealX = [&](int i) { return spanX * (kPitch * i + kMarginUnitsX) * rx; };
  auto idealY = [&](int j) { return spanY * (kPitch * j + kMarginUnitsY) * ry; };
  for (int j = 0; j < kGridRows - 1; ++j) {
    for (int i = 0; i < kGridColumns - 1; ++i) {
      const float x0 = idealX(i), x1 = idealX(i + 1), y0 = idealY(j), y1 = idealY(j + 1);
      Bilinear bx, by;
      if (!SolveCell(x0, x1, y0, y1, block.x[j][i], block.x[j][i + 1], block.x[j + 1][i + 1],
                     block.x[j + 1][i], bx) ||
          !SolveCell(x0, x1, y0, y1, block.y[j][i], block.y[j][i + 1], block.y[j + 1][i + 1],
                     block.y[j + 1][i], by)) {
        maps = LightMaps{};
        return kGridNotFound;
      }
      // An inner cell owns the whole numbers above x0 up to and including x1: from 10.2 to 15.7
      // that is 11 to 15, and the next cell starts at 16. No pixel is left out or done twice. The
      // outermost cells are stretched to the map's edge, beyond the last corners.
      const int xa = i == 0 ? mx : static_cast<int>(x0) + 1;
      const int xb = i == kGridColumns - 2 ? width - 1 + mx : static_cast<int>(x1);
      const int ya = j == 0 ? my : static_cast<int>(y0) + 1;
      const int yb = j == kGridRows - 2 ? height - 1 + my : static_cast<int>(y1);
      // Grid corners can lie in the margin outside the map. Without these limits the index below
      // would leave the vectors.
      for (int y = std::max(ya, my); y <= std::min(yb, height - 1 + my); ++y) {
        for (int x = std::max(xa, mx); x <= std::min(xb, width - 1 + mx); ++x) {
          const float fx = static_cast<float>(x), fy = static_cast<float>(y);
          const float sx = bx.At(fx, fy), sy = by.At(fx, fy);
          // One position outside the frame rejects the whole map, so later code need not check
          // single entries.
          if (!InsideFrame(sx, sy)) {
            maps = LightMaps{};
            return kGridNotFound;
          }
          const size_t at = static_cast<size_t>(y - my) * width + (x - mx);
          // Positions are stored in 1/32 pixel, rounded: 100.25 becomes 3208. Dividing by 32 gives
          // the pixel and the remainder gives the fraction.
          maps.x[at] = static_cast<uint16_t>(32.0f * sx + 0.5f);
          maps.y[at] = static_cast<uint16_t>(32.0f * sy + 0.5f);
        }
      }
    }
  }
  return kOk;
}

struct Box {
  int left, top, right, bottom;  // inclusive
};

// Reads only the outermost rows and columns of the map, so it relies on the inner positions lying
// between them. The box starts inside out, which lets the first value replace each side.
Box BorderBox(const LightMaps& m) {
  Box box{kFrameWidth, kFrameHeight, -1, -1};
  for (int v = 0; v < m.height; ++v) {
    box.left = std::min(box.left, m.x[static_cast<size_t>(v) * m.width] / 32);
    box.right = std::max(box.right, m.x[static_cast<size_t>(v) * m.width + m.width - 1] / 32);
  }
  for (int u = 0; u < m.width; ++u) {
    box.top = std::min(box.top, m.y[static_cast<size_t>(u)] / 32);
    box.bottom = std::max(box.bottom, m.y[static_cast<size_t>(m.height - 1) * m.width + u] / 32);
  }
  return box;
}

bool WriteAll(std::FILE* file, const void* data, size_t bytes) {
  return bytes == 0 || std::fwrite(data, 1, bytes, file) == bytes;
}

}  // namespace

int MarginX(Light light) { return light == kInfrared ? 3 : 2; }
int MarginY(Light light) { return light == kInfrared ? 4 : 2; }

// Either both lights have maps afterwards or neither has: a failure for one also drops the other.
// A wrong tag returns before the state is touched.
int BuildMaps(const zdv_calibrate_param& block, const CardTypeTable& table, CalibState& state) {
  if (block.tag != kTag) return kBadTag;
  for (Light light : {kInfrared, kWhite}) {
    const int code = BuildLightMaps(block, light, table.Type0Width(light),
                                    table.Type0Height(light), state.maps[light]);
    if (code != kOk) {
      state.maps[kInfrared] = LightMaps{};
      state.maps[kWhite] = LightMaps{};
      return code;
    }
  }
  return kOk;
}

// Needs both maps filled. One region serves both lights, so it is the smallest rectangle around
// both boxes.
int FindGainRegion(CalibState& state) {
  const Box a = BorderBox(state.maps[kInfrared]);
  const Box b = BorderBox(state.maps[kWhite]);
  for (const Box& box : {a, b}) {
    if (box.left < 0 || box.top < 0 || box.right >= kFrameWidth || box.bottom >= kFrameHeight)
      return kGridNotFound;
  }
  const int x0 = std::min(a.left, b.left), y0 = std::min(a.top, b.top);
  state.header.x0 = static_cast<int16_t>(x0);
  state.header.y0 = static_cast<int16_t>(y0);
  // The box sides are inclusive, hence the 1: columns 10 to 20 are 11 columns.
  state.header.width = static_cast<int16_t>(std::max(a.right, b.right) - x0 + 1);
  state.header.height = static_cast<int16_t>(std::max(a.bottom, b.bottom) - y0 + 1);
  return kOk;
}

// Both frames must be full camera frames, because the header's region is used to index them
// without another check.
int BuildGainData(const uint8_t* irRef, const uint8_t* colorRef, CalibState& state) {
  const BrightnessHeader& h = state.header;
  const size_t cells = static_cast<size_t>(h.width) * h.height;
  try {
    state.gain[kInfrared].assign(cells, 0);
    state.gain[kWhite].assign(cells, 0);
  } catch (const std::bad_alloc&) {
    return kMemory;
  }
  // The gain falls as the white card gets brighter: 120 gives 2048 and 240 gives 1024. Levels up
  // to 60 share one fixed gain, which also keeps a level of 0 away from the division.
  auto gainOf = [](int p) { return static_cast<uint16_t>(p > kDarkReference ? kWhiteGainNumerator / p : kDarkGain); };
  int64_t sum0[256] = {}, sum2[256] = {}, count[256] = {};
  for (int y = 0; y < h.height; ++y) {
    const uint8_t* grey = irRef + static_cast<size_t>(h.y0 + y) * kFrameWidth + h.x0;
    const uint8_t* colour = colorRef + (static_cast<size_t>(h.y0 + y) * kFrameWidth + h.x0) * 3;
    for (int x = 0; x < h.width; ++x) {
      const size_t at = static_cast<size_t>(y) * h.width + x;
      state.gain[kInfrared][at] = gainOf(grey[x]);
      const uint8_t* px = colour + 3 * static_cast<size_t>(x);
      // The middle channel alone sets the gain of a colour pixel. It also selects the bin in which
      // the other two channels are summed.
      state.gain[kWhite][at] = gainOf(px[1]);
      sum0[px[1]] += px[0];
      sum2[px[1]] += px[2];
      ++count[px[1]];
    }
  }
  for (int i = 0; i < 256; ++i) {
    // A level seen in 100 pixels or fewer gives no dependable average and gets no offset. This
    // also keeps an empty bin from dividing by zero.
    if (count[i] <= kMinBinPixels) {
      state.header.offset0[i] = state.header.offset2[i] = 0;
      continue;
    }
    // The offset is what has to be added to reach the middle channel: at level 200 with an average
    // of 190 in channel 0 it is 10.
    const int64_t o0 = i - sum0[i] / count[i];
    const int64_t o2 = i - sum2[i] / count[i];
    state.header.offset0[i] = static_cast<int8_t>(std::clamp<int64_t>(o0, -128, 127));
    state.header.offset2[i] = static_cast<int8_t>(std::clamp<int64_t>(o2, -128, 127));
  }
  return kOk;
}

int WriteBrightnessFile(const std::string& path, const CalibState& state) {
  // The data goes to a second file that takes the final name only once it is complete, so a write
  // that fails halfway does not touch a file already at path.
  const std::string temporary = path + ".tmp";
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) return kFileNotOpened;
  const auto& ir = state.gain[kInfrared];
  const auto& wh = state.gain[kWhite];
  const bool ok = WriteAll(file, &state.header, sizeof state.header) &&
                  WriteAll(file, ir.data(), ir.size() * 2) &&
                  WriteAll(file, wh.data(), wh.size() * 2);
  // Buffered bytes may be written only on closing, so a full disk can show up here first. The file
  // is closed even when an earlier write failed.
  const bool closed = std::fclose(file) == 0;
  if (!ok || !closed) {
    platform::RemoveFile(temporary);
    return kFileShort;
  }
  if (!platform::RenameFile(temporary, path)) {
    platform::RemoveFile(temporary);
    return kFileNotOpened;
  }
  return kOk;
}

int ReadBrightnessFile(const std::string& path, CalibState& state) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return kFileNotOpened;
  BrightnessHeader header;
  int code = kOk;
  if (std::fread(&header, 1, sizeof header, file) != sizeof header) {
    code = kFileShort;
  } else if (header.tag != kTag) {
    code = kBadTag;
  } else if (header.irWidth != state.header.irWidth || header.irHeight != state.header.irHeight ||
             header.whWidth != state.header.whWidth || header.whHeight != state.header.whHeight) {
    // The file was made for other type-0 sizes than those in the state.
    code = kGridNotFound;
  } else if (header.x0 < 0 || header.y0 < 0 || header.width <= 0 || header.height <= 0 ||
             header.x0 + header.width > kFrameWidth || header.y0 + header.height > kFrameHeight) {
    code = kGridNotFound;
  } else {
    const size_t cells = static_cast<size_t>(header.width) * header.height;
    try {
      for (Light light : {kInfrared, kWhite}) {
        // Each table is read into a local vector and moved into the state only when it is
        // complete. Infrared comes first, as in the writer.
        std::vector<uint16_t> gain(cells);
        if (std::fread(gain.data(), 2, cells, file) != cells) {
          code = kFileShort;
          break;
        }
        state.gain[light] = std::move(gain);
      }
    } catch (const std::bad_alloc&) {
      code = kMemory;
    }
  }
  std::fclose(file);
  // The infrared table may already have been replaced when the white one fails, so both are
  // dropped. The state's header changes only on success.
  if (code != kOk) {
    state.gain[kInfrared].clear();
    state.gain[kWhite].clear();
    return code;
  }
  state.header = header;
  return kOk;
}

}  // namespace imgcalib
