// Real portraits framed as identity photos, glued into the cells of scanned one-inch and two-inch
// paste cards and cut out the way the paste-card cut leaves them (the whole cell: the photo frame
// with the photo and the cell's code below it): the single cut in the eye-locating mode gives a
// head-and-shoulders photo holding the whole head, cut from the cell where the search found it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

#include "digital/digital_img.h"
#include "face/face_search.h"
#include "face/head_crop.h"
#include "test_support.h"
#include "testkit/PasteCard.h"

namespace {

using namespace ns_DIGITAL_IMG_CUT;
using testsupport::ProgramHome;
using testsupport::TempDir;

// A grey portrait with its head box (cheek to cheek; its hair reaches the picture's top edge, down
// to the chin) and its eye centres, in its own pixels, read off the picture by eye.
struct Portrait {
  const char* file;
  double faceLeft, faceRight, chinY;
  double leftEyeX, leftEyeY, rightEyeX, rightEyeY;
};
const Portrait kPortraits[] = {
    {"orl_s1.pgm", 11, 82, 108, 25, 52, 62, 51},
    {"orl_s3.pgm", 12, 85, 108, 30, 53, 65, 53},
    {"orl_s4.pgm", 9, 81, 104, 26, 50, 58, 50},
};

// The identity photo made of a portrait: 5 x 7, eyes a little under a quarter of the width apart,
// their midpoint centred at 38 % of the height; the portrait's edge pixels repeat outward.
constexpr int kPhotoW = 250, kPhotoH = 350;
constexpr double kEyeDistance = 57.5, kEyeMidX = 125, kEyeMidY = 133;

struct Framing {
  double scale, dx, dy;  // photo = portrait * scale + (dx, dy)
};

Framing FramingOf(const Portrait& p) {
  const double scale = kEyeDistance / (p.rightEyeX - p.leftEyeX);
  return {scale, kEyeMidX - (p.leftEyeX + p.rightEyeX) / 2 * scale,
          kEyeMidY - (p.leftEyeY + p.rightEyeY) / 2 * scale};
}

bool MakeIdentityPhoto(const Portrait& p, const std::string& path) {
  picturefiles::Picture src;
  if (!picturefiles::LoadPicture(testsupport::DataFile(p.file), src)) return false;
  const Framing f = FramingOf(p);
  C24BitMap photo;
  testsupport::Fill(photo, kPhotoW, kPhotoH, [&](int x, int y) {
    const double u = std::clamp((x - f.dx) / f.scale, 0.0, src.width - 1.0);
    const double v = std::clamp((y - f.dy) / f.scale, 0.0, src.height - 1.0);
    const int iu = std::min(int(u), src.width - 2), iv = std::min(int(v), src.height - 2);
    const double fu = u - iu, fv = v - iv;
    auto at = [&](int c, int r) { return double(src.Row(r)[c * 3]); };
    const double g = (1 - fu) * (1 - fv) * at(iu, iv) + fu * (1 - fv) * at(iu + 1, iv) +
                     (1 - fu) * fv * at(iu, iv + 1) + fu * fv * at(iu + 1, iv + 1);
    const uint8_t grey = uint8_t(std::lround(g));
    return testsupport::Bgr{grey, grey, grey};
  });
  return photo.SaveToFile(path);
}

// The cell of a scan, whole, as an upright picture from its top-left to its bottom-right corner.
C24BitMap CutCell(const testkit::PasteCardScan& scan, const testkit::PasteCardCell& cell) {
  const int x0 = int(std::lround(cell.quad[0].x)), y0 = int(std::lround(cell.quad[0].y));
  const int w = int(std::lround(cell.quad[3].x)) - x0, h = int(std::lround(cell.quad[3].y)) - y0;
  C24BitMap out;
  out.Create(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = &scan.rgb[(size_t(y0 + y) * scan.width + size_t(x0 + x)) * 3];
      out.SetPixel(x, y, p[2], p[1], p[0]);
    }
  return out;
}

struct Box {
  double left, top, right, bottom;
};

// The portrait's head box in the cut cell's pixels.
Box HeadInCell(const Portrait& p, const testkit::PasteCardCell& cell) {
  const Framing f = FramingOf(p);
  const testkit::PastePoint tl = cell.photoQuad[0], br = cell.photoQuad[3];
  const double sx = (br.x - tl.x) / kPhotoW, sy = (br.y - tl.y) / kPhotoH;
  auto x = [&](double u) { return tl.x + (u * f.scale + f.dx) * sx - cell.quad[0].x; };
  auto y = [&](double v) { return tl.y + (v * f.scale + f.dy) * sy - cell.quad[0].y; };
  return {x(p.faceLeft), y(0), x(p.faceRight), y(p.chinY)};
}

TEST(PasteCardCells, HeadPhotoHoldsTheWholeHeadWithMargin) {
  ProgramHome home(false);  // the eye-locating mode needs no head-cut library
  TempDir dir;
  std::vector<std::string> photos;
  for (const Portrait& p : kPortraits) {
    photos.push_back(dir.File(std::string(p.file) + ".bmp"));
    ASSERT_TRUE(MakeIdentityPhoto(p, photos.back())) << p.file;
  }
  const int count = int(std::size(kPortraits));
  using testkit::PasteCardKind;
  for (PasteCardKind kind : {PasteCardKind::OneInch, PasteCardKind::TwoInch}) {
    testkit::PasteCardParams params;
    params.kind = kind;
    params.photoFiles = photos;
    for (int i = count; i < 30; ++i) params.blankCells.push_back(i);  // only the portraits drawn
    params.seed = 5;
    const testkit::PasteCardScan scan = testkit::MakePasteCard(params);
    for (int i = 0; i < count; ++i) {
      const Portrait& portrait = kPortraits[i];
      const testkit::PasteCardCell& cell =
          scan.cells[size_t(testkit::PasteCardSlotOfPrintIndex(kind, i))];
      SCOPED_TRACE(std::string(portrait.file) +
                   (kind == PasteCardKind::OneInch ? ", one-inch card" : ", two-inch card"));
      const C24BitMap cellPicture = CutCell(scan, cell);
      const std::string cellFile = dir.File("cell.bmp"), headFile = dir.File("head.bmp");
      ASSERT_TRUE(cellPicture.SaveToFile(cellFile));

      CDigitalImg engine;
      DigitalImgParam p;
      p.sourcePath = cellFile;
      p.inputKind = kKindBmp;
      p.outputKind = kOutputKeep;
      p.rotation = 3;
      p.outputPath = headFile;
      p.headMode = 0;
      for (int k = 0; k < 3; ++k) p.eyeRatios[k] = kDefaultEyeRatios[k];
      ResetFaceSearchProcess();
      ASSERT_TRUE(engine.CutOne(&p, 10000));
      C24BitMap head;
      ASSERT_TRUE(head.LoadFromFile(headFile));

      // The rectangle the search gives on the cell's fixed pre-crop, as a fresh program finds it.
      const std::string preFile = dir.File("pre.bmp");
      ASSERT_TRUE(CropFixedHeadArea(cellFile, preFile));
      CropRect r;
      ResetFaceSearchProcess();
      ASSERT_TRUE(ComputeHeadCrop(preFile, &r.x, &r.y, &r.w, &r.h, kDefaultEyeRatios));
      r.x += 5;  // the pre-crop starts at (5, 5) of the cell
      r.y += 5;
      const Box want = HeadInCell(portrait, cell);
      std::ostringstream trace;
      trace << "crop (" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << "), head ("
            << want.left << ", " << want.top << ") - (" << want.right << ", " << want.bottom << ")";
      SCOPED_TRACE(trace.str());

      // The head photo is that rectangle of the cell, pixel for pixel.
      ASSERT_EQ(head.width, r.w);
      ASSERT_EQ(head.height, r.h);
      int differing = 0;
      for (int y = 0; y < r.h; ++y)
        for (int x = 0; x < r.w; ++x) {
          const int cx = r.x + x, cy = r.y + y;
          if (cx < 0 || cy < 0 || cx >= cellPicture.width || cy >= cellPicture.height) continue;
          differing += std::memcmp(head.PixelAt(x, y), cellPicture.PixelAt(cx, cy), 3) != 0;
        }
      EXPECT_EQ(differing, 0);

      // Hair to chin and cheek to cheek inside, with a tenth of the head's height to spare on
      // every side; and the head fills a good part of the photo (not the whole cell around it).
      const double margin = (want.bottom - want.top) / 10;
      EXPECT_LE(r.x, want.left - margin);
      EXPECT_GE(r.x + r.w, want.right + margin);
      EXPECT_LE(r.y, want.top - margin);
      EXPECT_GE(r.y + r.h, want.bottom + margin);
      EXPECT_GT(want.bottom - want.top, 0.4 * r.h);
    }
  }
}

}  // namespace
