// imgtool - runs the image library's turns, crops, resampling and grey conversion on BMP files,
// so that their results can be looked at by eye.
//
//   imgtool info FILE
//   imgtool turn IN OUT right|left|half
//   imgtool rotate IN OUT DEGREES
//   imgtool resize IN OUT WIDTH HEIGHT
//   imgtool preview SHEET OUT WIDTH HEIGHT
//   imgtool crop-rect SHEET OUT X Y W H ANGLE_RADIANS
//   imgtool crop-quad SHEET OUT X0 Y0 X1 Y1 X2 Y2 [SCALE]   (top-left, bottom-left, top-right)
//   imgtool grey IN OUT
//   imgtool levels IN OUT SHIFT MARGIN
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "imaging/bitmap.h"
#include "imaging/resample.h"

namespace {

int Usage() {
  std::fputs(
      "usage:\n"
      "  imgtool info FILE\n"
      "  imgtool turn IN OUT right|left|half\n"
      "  imgtool rotate IN OUT DEGREES\n"
      "  imgtool resize IN OUT WIDTH HEIGHT\n"
      "  imgtool preview SHEET OUT WIDTH HEIGHT\n"
      "  imgtool crop-rect SHEET OUT X Y W H ANGLE_RADIANS\n"
      "  imgtool crop-quad SHEET OUT X0 Y0 X1 Y1 X2 Y2 [SCALE]\n"
      "  imgtool grey IN OUT\n"
      "  imgtool levels IN OUT SHIFT MARGIN\n",
      stderr);
  return 2;
}

bool Number(const std::string& text, double& value) {
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return !text.empty() && end && *end == '\0';
}

bool Numbers(const std::vector<std::string>& args, size_t from, size_t count,
             std::vector<double>& values) {
  if (args.size() < from + count) return false;
  values.resize(count);
  for (size_t i = 0; i < count; ++i)
    if (!Number(args[from + i], values[i])) {
      std::fprintf(stderr, "imgtool: not a number: %s\n", args[from + i].c_str());
      return false;
    }
  return true;
}

bool Load(const std::string& path, C24BitMap& bmp) {
  if (bmp.LoadFromFile(path)) return true;
  std::fprintf(stderr, "imgtool: %s is not a readable 24-bit BMP file\n", path.c_str());
  return false;
}

int Saved(bool ok, const std::string& path) {
  if (ok) return 0;
  std::fprintf(stderr, "imgtool: could not make %s\n", path.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() < 2) return Usage();
  const std::string& command = args[0];
  const std::string& in = args[1];
  std::vector<double> n;

  if (command == "info") {
    C24BitMap bmp;
    if (!Load(in, bmp)) return 1;
    std::printf("%d x %d, stride %d\n", bmp.width, bmp.height, bmp.stride);
    return 0;
  }
  if (args.size() < 3) return Usage();
  const std::string& out = args[2];
  C24BitMap src, dst;

  if (command == "turn" && args.size() == 4) {
    if (!Load(in, src)) return 1;
    if (args[3] == "right")
      src.RotateRight90(dst);
    else if (args[3] == "left")
      src.RotateLeft90(dst);
    else if (args[3] == "half")
      src.Rotate180(dst);
    else
      return Usage();
    return Saved(dst.SaveToFile(out), out);
  }
  if (command == "rotate" && Numbers(args, 3, 1, n)) {
    if (!Load(in, src)) return 1;
    src.Rotate(dst, n[0]);
    return Saved(dst.SaveToFile(out), out);
  }
  if (command == "resize" && Numbers(args, 3, 2, n))
    return Saved(ResizeBmpFile(in, out, int(n[0]), int(n[1])), out);
  if (command == "preview" && Numbers(args, 3, 2, n))
    return Saved(LoadBmpFileScaled(in, int(n[0]), int(n[1]), dst) && dst.SaveToFile(out), out);
  if (command == "crop-rect" && Numbers(args, 3, 5, n))
    return Saved(CropRotatedRectFromBmpFile(in, int(n[0]), int(n[1]), int(n[2]), int(n[3]),
                                            float(n[4]), dst) &&
                     dst.SaveToFile(out),
                 out);
  if (command == "crop-quad" && Numbers(args, 3, args.size() >= 10 ? 7 : 6, n)) {
    const float scale = n.size() == 7 ? float(n[6]) : 1.0f;
    return Saved(CropQuadFromBmpFile(in, float(n[0]), float(n[1]), float(n[2]), float(n[3]),
                                     float(n[4]), float(n[5]), 0, 0, dst, scale) &&
                     dst.SaveToFile(out),
                 out);
  }
  if (command == "grey") {
    if (!Load(in, src)) return 1;
    C256BitMap grey;
    GrayWeighted(src, grey);
    return Saved(grey.SaveToFile(out), out);
  }
  if (command == "levels" && Numbers(args, 3, 2, n))
    return Saved(AutoLevelBmpFile(in, out, int(n[0]), int(n[1])), out);
  return Usage();
}
