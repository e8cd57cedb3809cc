// Real portraits: the face search, the eye search and the head crop on photos cut the size a
// one-inch cell of a 300 dpi sheet gives, run the way the single-photo cut runs them (the fixed
// pre-crop, then the eye-based crop shifted back by its origin).
#include <cstddef>
#include <cstdio>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <tuple>

#include "face/head_crop.h"
#include "headcut/ff.h"
#include "imaging/resample.h"
#include "picturefiles/jpeg.h"
#include "test_support.h"

namespace {

using face_test::DataFile;
using face_test::TempDir;

constexpr int kCutWidth = 300, kCutHeight = 400;  // a one-inch cell at 300 dpi
constexpr int kPreCropOrigin = 5;

bool ReadPgm(const std::string& path, C24BitMap& out) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, maxValue = 0;
  in >> magic >> w >> h >> maxValue;
  in.get();
  if (magic != "P5" || maxValue != 255 || out.Create(w, h) == 0) return false;
  std::vector<char> row(w);
  for (int y = 0; y < h; ++y) {
    if (!in.read(row.data(), w)) return false;
    for (int x = 0; x < w; ++x) {
      const uint8_t v = uint8_t(row[x]);
      out.SetPixel(x, y, v, v, v);
    }
  }
  return true;
}

bool ReadJpeg(const std::string& path, C24BitMap& out) {
  return picturefiles::ReadJpegFile(
      path, {}, [&](int w, int h) { return out.Create(w, h) != 0; },
      [&](int y) { return out.Row(y); });
}

struct Point {
  double x, y;
};

// A portrait with its true face (cheek to cheek, hairline to chin) and eye centres in its own
// pixels, read off the picture by eye.
bool CascadeFace(const uint8_t* rows, int width, int height, int stride, int& left, int& top,
                int& side) {
  return FindFaceGrey(rows, width, height, stride, HEADCUT_MODEL, &left, &top, &side) == 0;
}

struct Portrait {
  const char* file;
  int faceLeft, faceTop, faceRight, chinY;
  Point leftEye, rightEye;
};

const Portrait kPortraits[] = {
    {"orl_s1.pgm", 11, 15, 82, 108, {25, 52}, {62, 51}},
    {"orl_s2.pgm", 10, 16, 83, 104, {28, 53}, {63, 52}},
    {"orl_s3.pgm", 12, 22, 85, 108, {30, 53}, {65, 53}},
    {"orl_s4.pgm", 9, 19, 81, 104, {26, 50}, {58, 50}},
    {"orl_s7.pgm", 12, 32, 84, 107, {33, 54}, {65, 54}},
    {"orl_s8.pgm", 10, 15, 80, 110, {22, 47}, {64, 48}},
    {"orl_s10.pgm", 9, 32, 74, 110, {25, 65}, {56, 66}},
    {"orl_s13.pgm", 5, 20, 85, 107, {21, 56}, {57, 56}},
    {"astronaut_portrait.jpg", 62, 75, 149, 172, {84, 102}, {127, 102}},
};

// The cut cell: the photo fills its left five sixths, card paper the rest (where the code is
// printed). The photo is framed as an identity photo is taken: eyes 58 px apart (about a quarter
// of the photo's width), their midpoint at (125, 150); the portrait is scaled and placed so, and
// its edge pixels repeat outward where it does not reach.
constexpr int kPhotoWidth = kCutWidth * 5 / 6;
constexpr double kEyeDistance = 58, kEyeMidX = 125, kEyeMidY = 150;

struct Framing {
  double scale, offsetX, offsetY;
};

Framing FramingOf(const Portrait& p) {
  const double scale = kEyeDistance / (p.rightEye.x - p.leftEye.x);
  return {scale, kEyeMidX - (p.leftEye.x + p.rightEye.x) / 2 * scale,
          kEyeMidY - (p.leftEye.y + p.rightEye.y) / 2 * scale};
}

bool MakeCutPhoto(const Portrait& p, C24BitMap& cut) {
  C24BitMap source;
  const std::string path = DataFile(p.file);
  const bool jpeg = path.size() > 4 && path.substr(path.size() - 4) == ".jpg";
  if (!(jpeg ? ReadJpeg(path, source) : ReadPgm(path, source))) return false;
  const Framing f = FramingOf(p);
  cut.Create(kCutWidth, kCutHeight);
  for (int y = 0; y < kCutHeight; ++y)
    for (int x = 0; x < kCutWidth; ++x) {
      if (x >= kPhotoWidth) {
        cut.SetPixel(x, y, 250, 250, 250);
        continue;
      }
      const float u = float((x - f.offsetX) / f.scale), v = float((y - f.offsetY) / f.scale);
      const int iu = int(std::floor(u)), iv = int(std::floor(v));
      const Bgr24 c = BilinearPixel24(source, iu, iv, u - iu, v - iv);
      cut.SetPixel(x, y, c.blue, c.green, c.red);
    }
  return true;
}

Point ToCut(const Portrait& p, Point q) {
  const Framing f = FramingOf(p);
  return {q.x * f.scale + f.offsetX, q.y * f.scale + f.offsetY};
}

struct Found {
  int faceX = 0, faceY = 0, faceSize = 0;
  EyePoint left, right;  // as the crop takes them (after its plausibility check)
  CropRect crop;
};

// The cut photo through the fixed pre-crop, searched as a freshly started program searches it;
// all results in the cut photo's pixels. The file and picture forms of ComputeHeadCrop must agree
// with the steps.
Found Search(const TempDir& dir, const C24BitMap& cut) {
  Found f;
  const std::string cutFile = dir.File("cut.bmp"), preFile = dir.File("pre.bmp");
  EXPECT_TRUE(cut.SaveToFile(cutFile));
  EXPECT_TRUE(CropFixedHeadArea(cutFile, preFile));

  C24BitMap pre;
  EXPECT_TRUE(pre.LoadFromFile(preFile));
  C256BitMap grey;
  GrayWeighted(pre, grey);
  ResetFaceSearchProcess();
  EXPECT_TRUE(LocateFace(grey, f.faceX, f.faceY, f.faceSize));
  EXPECT_TRUE(LocateEyes(grey, f.faceX, f.faceY, f.faceSize, f.left, f.right));
  f.crop = HeadCropFromFace(f.faceX, f.faceY, f.faceSize, f.left, f.right, kDefaultEyeRatios);

  CropRect fromFile;
  ResetFaceSearchProcess();
  EXPECT_TRUE(ComputeHeadCrop(preFile, &fromFile.x, &fromFile.y, &fromFile.w, &fromFile.h,
                              kDefaultEyeRatios));
  EXPECT_EQ(fromFile.x, f.crop.x);
  EXPECT_EQ(fromFile.y, f.crop.y);
  EXPECT_EQ(fromFile.w, f.crop.w);
  EXPECT_EQ(fromFile.h, f.crop.h);

  // The picture in memory gives the same crop and eyes as its file.
  CropRect fromPicture;
  ResetFaceSearchProcess();
  EXPECT_TRUE(ComputeHeadCrop(pre, &fromPicture.x, &fromPicture.y, &fromPicture.w, &fromPicture.h,
                              kDefaultEyeRatios));
  EXPECT_EQ(fromPicture.x, f.crop.x);
  EXPECT_EQ(fromPicture.y, f.crop.y);
  EXPECT_EQ(fromPicture.w, f.crop.w);
  EXPECT_EQ(fromPicture.h, f.crop.h);
  // The check by ff.dll's face finder keeps the crop of a face the search finds right.
  CropRect checked;
  ResetFaceSearchProcess();
  EXPECT_TRUE(ComputeHeadCrop(pre, &checked.x, &checked.y, &checked.w, &checked.h,
                              kDefaultEyeRatios, CascadeFace));
  EXPECT_EQ(std::tie(checked.x, checked.y, checked.w, checked.h),
            std::tie(f.crop.x, f.crop.y, f.crop.w, f.crop.h));
  int eyes[4] = {}, fileEyes[4] = {1, 1, 1, 1};
  ResetFaceSearchProcess();
  EXPECT_TRUE(LocateEyesInPicture(pre, &eyes[0], &eyes[1], &eyes[2], &eyes[3]));
  ResetFaceSearchProcess();
  EXPECT_TRUE(LocateEyesInFile(preFile, &fileEyes[0], &fileEyes[1], &fileEyes[2], &fileEyes[3]));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(eyes[i], fileEyes[i]) << "eye value " << i;

  for (int* v : {&f.faceX, &f.faceY, &f.left.x, &f.left.y, &f.right.x, &f.right.y, &f.crop.x, &f.crop.y})
    *v += kPreCropOrigin;
  return f;
}

bool Inside(const CropRect& r, Point q) {
  return q.x >= r.x && q.x < r.x + r.w && q.y >= r.y && q.y < r.y + r.h;
}

TEST(RealPortrait, FaceEyesAndHeadCropLieOnTheTrueFace) {
  TempDir dir;
  for (const Portrait& p : kPortraits) {
    SCOPED_TRACE(p.file);
    C24BitMap cut;
    ASSERT_TRUE(MakeCutPhoto(p, cut));
    const Found f = Search(dir, cut);
    const Point topLeft = ToCut(p, {double(p.faceLeft), double(p.faceTop)});
    const Point bottomRight = ToCut(p, {double(p.faceRight), double(p.chinY)});
    const Point leftEye = ToCut(p, p.leftEye), rightEye = ToCut(p, p.rightEye);
    const Point chin = ToCut(p, {(p.faceLeft + p.faceRight) / 2.0, double(p.chinY)});
    const double eyeDistance = rightEye.x - leftEye.x;
    std::ostringstream found;
    found << "face (" << f.faceX << ", " << f.faceY << ") size " << f.faceSize << ", eyes (" << f.left.x
          << ", " << f.left.y << ") (" << f.right.x << ", " << f.right.y << "), crop (" << f.crop.x
          << ", " << f.crop.y << ", " << f.crop.w << ", " << f.crop.h << "); true eyes (" << leftEye.x
          << ", " << leftEye.y << ") (" << rightEye.x << ", " << rightEye.y << ")";
    SCOPED_TRACE(found.str());

    EXPECT_GT(f.faceX, topLeft.x);
    EXPECT_LT(f.faceX, bottomRight.x);
    EXPECT_GT(f.faceY, topLeft.y);
    EXPECT_LT(f.faceY, bottomRight.y);
    // Each eye point lands near its eye: within a third of the eye distance.
    EXPECT_LT(std::hypot(f.left.x - leftEye.x, f.left.y - leftEye.y), eyeDistance / 3);
    EXPECT_LT(std::hypot(f.right.x - rightEye.x, f.right.y - rightEye.y), eyeDistance / 3);
    EXPECT_TRUE(Inside(f.crop, leftEye));
    EXPECT_TRUE(Inside(f.crop, rightEye));
    EXPECT_TRUE(Inside(f.crop, chin));
  }
}

TEST(RealPortrait, FreshRunsGiveIdenticalResults) {
  TempDir dir;
  for (const Portrait& p : kPortraits) {
    SCOPED_TRACE(p.file);
    C24BitMap cut;
    ASSERT_TRUE(MakeCutPhoto(p, cut));
    const std::string file = dir.File("pre.bmp");
    ASSERT_TRUE(cut.SaveToFile(dir.File("cut.bmp")));
    ASSERT_TRUE(CropFixedHeadArea(dir.File("cut.bmp"), file));
    CropRect runs[2];
    for (CropRect& r : runs) {
      ResetFaceSearchProcess();
      ASSERT_TRUE(ComputeHeadCrop(file, &r.x, &r.y, &r.w, &r.h, kDefaultEyeRatios));
    }
    EXPECT_EQ(runs[0].x, runs[1].x);
    EXPECT_EQ(runs[0].y, runs[1].y);
    EXPECT_EQ(runs[0].w, runs[1].w);
    EXPECT_EQ(runs[0].h, runs[1].h);
  }
}

// Run only by the test below, in a child process: the head crops of every portrait in a row, as
// a freshly started program makes them (each search continues the generator of the one before).
TEST(RealPortrait, DISABLED_PrintCropsOfAFreshProcess) {
  TempDir dir;
  for (const Portrait& p : kPortraits) {
    C24BitMap cut;
    ASSERT_TRUE(MakeCutPhoto(p, cut));
    ASSERT_TRUE(cut.SaveToFile(dir.File("cut.bmp")));
    ASSERT_TRUE(CropFixedHeadArea(dir.File("cut.bmp"), dir.File("pre.bmp")));
    CropRect r;
    ASSERT_TRUE(ComputeHeadCrop(dir.File("pre.bmp"), &r.x, &r.y, &r.w, &r.h, kDefaultEyeRatios));
    std::printf("crop %s %d %d %d %d\n", p.file, r.x, r.y, r.w, r.h);
  }
}

std::string CropsOfAFreshProcess() {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string command = "'" + self +
                              "' --gtest_also_run_disabled_tests"
                              " --gtest_filter=RealPortrait.DISABLED_PrintCropsOfAFreshProcess";
  FILE* child = popen(command.c_str(), "r");
  if (!child) return {};
  std::string lines;
  char line[256];
  while (std::fgets(line, sizeof line, child))
    if (std::string(line).rfind("crop ", 0) == 0) lines += line;
  pclose(child);
  return lines;
}

TEST(RealPortrait, TwoFreshProcessesGiveIdenticalCrops) {
  const std::string first = CropsOfAFreshProcess();
  EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), long(std::size(kPortraits)));
  EXPECT_EQ(first, CropsOfAFreshProcess());
}

}  // namespace
