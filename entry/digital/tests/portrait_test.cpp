// Real portraits, turned into colour camera photos on a plain background, cut in all three head
// modes: every finished photo holds the face (found again by an independent face detector), and
// the background replacement of a portrait changes its background and keeps its face.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include "digital/digital_img.h"
#include "digital/photo_edit.h"
#include "face/head_crop.h"
#include "test_support.h"

namespace {

using namespace ns_DIGITAL_IMG_CUT;
using testsupport::Bgr;
using testsupport::ProgramHome;
using testsupport::Recorder;
using testsupport::TempDir;
using testsupport::UiLoop;

// The plain backdrops of the camera photos: a blue one, and a light one like the colour
// portrait's own.
constexpr Bgr kBlueWall{210, 140, 90};
constexpr Bgr kLightWall{215, 205, 195};

// A portrait with its face (cheek to cheek, hairline to chin) in its own pixels, read off the
// grey portraits by eye; the colour one needs none.
struct Portrait {
  const char* file;
  int faceLeft, faceTop, faceRight, chinY;
  Bgr wall = kBlueWall;
};
const Portrait kPortraits[] = {
    {"astronaut_portrait.jpg", 0, 0, 0, 0, kLightWall},
    {"orl_s1.pgm", 11, 15, 82, 108},
    {"orl_s3.pgm", 12, 22, 85, 108},
    {"orl_s4.pgm", 9, 19, 81, 104},
};

// A camera photo: the portrait scaled by 2 in the upper middle of a 3:4 frame of plain wall, its
// last row repeated down to the bottom. A grey portrait keeps its greys, with the skin tone laid
// on the ellipse of its face.
C24BitMap CameraPhoto(const Portrait& portrait) {
  const std::string file = portrait.file;
  picturefiles::Picture src;
  EXPECT_TRUE(picturefiles::LoadPicture(testsupport::DataFile(file), src)) << file;
  const bool grey = file.find(".pgm") != std::string::npos;
  const int scale = 2, pw = src.width * scale;
  const int w = pw + 160, h = (w * 4) / 3, ox = 80, oy = h / 8;
  C24BitMap photo;
  testsupport::Fill(photo, w, h, [&](int x, int y) {
    // Below the portrait its last row goes on to the frame's bottom.
    const int u = (x - ox) / scale, v = std::min((y - oy) / scale, src.height - 1);
    if (x < ox || y < oy || u >= src.width) return portrait.wall;
    const uint8_t* p = src.Row(v) + u * 3;
    if (!grey) return Bgr{p[0], p[1], p[2]};
    const double rx = (portrait.faceRight - portrait.faceLeft) / 2.0;
    const double ry = (portrait.chinY - portrait.faceTop) / 2.0;
    const double dx = (u - portrait.faceLeft - rx) / rx, dy = (v - portrait.faceTop - ry) / ry;
    if (dx * dx + dy * dy > 1) return Bgr{p[0], p[0], p[0]};
    return Bgr{uint8_t(p[0] * 0.55), uint8_t(p[0] * 0.75), uint8_t(std::min(255.0, p[0] * 1.1))};
  });
  return photo;
}

class FaceDetector {
 public:
  FaceDetector() { loaded_ = cascade_.load(HEADCUT_MODEL); }
  // Faces at least a quarter of the picture's width.
  int Faces(const std::string& path) {
    picturefiles::Picture pic;
    if (!loaded_ || !picturefiles::LoadPicture(path, pic)) return -1;
    cv::Mat bgr(pic.height, pic.width, CV_8UC3, pic.bgr.data()), grey;
    cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
    cv::equalizeHist(grey, grey);
    std::vector<cv::Rect> faces;
    const int least = std::max(24, pic.width / 4);
    cascade_.detectMultiScale(grey, faces, 1.05, 3, 0, cv::Size(least, least));
    return int(faces.size());
  }

 private:
  cv::CascadeClassifier cascade_;
  bool loaded_ = false;
};

TEST(RealPortraits, EveryFinishedPhotoHoldsTheFaceInEachHeadMode) {
  ProgramHome home;
  TempDir dir;
  const std::string folder = dir.Sub("photos");
  for (const Portrait& portrait : kPortraits) {
    const std::string name = portrait.file;
    ASSERT_TRUE(testsupport::SaveJpeg(CameraPhoto(portrait),
                                      folder + name.substr(0, name.rfind('.')) + ".jpg"));
  }
  FaceDetector detector;
  for (int mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    Recorder receiver;
    receiver.outputFolder = dir.Sub("out" + std::to_string(mode));
    UiLoop ui;
    CDigitalImg engine;
    DigitalImgParam p;
    p.notifyWindow = &receiver;
    p.message = WM_CUT_PROGRESS;
    p.sourcePath = folder;
    p.inputKind = kKindJpg;
    p.outputKind = kOutputKeep;
    p.rotation = 3;
    p.headMode = mode;
    const double box[3] = {2.2, 3.08, 0.3};
    for (int i = 0; i < 3; ++i) {
      p.boxRatios[i] = mode == 2 ? (i == 0 ? 2.0 : 0.5) : box[i];
      p.eyeRatios[i] = kDefaultEyeRatios[i];
    }
    p.quality = 100;
    p.outWidth = 237;
    p.outHeight = 330;
    p.ffOption = 1;
    engine.SetParam(&p);
    ASSERT_TRUE(engine.StartCut(1000000));
    ASSERT_TRUE(ui.RunUntilIdle(engine));
    int finished = 0;
    for (const auto& s : receiver.Records()) {
      if (s.state != kStateFinished) continue;
      ++finished;
      EXPECT_EQ(s.done, 1) << s.path;
    }
    EXPECT_EQ(finished, int(std::size(kPortraits)));
    for (const std::string& out : receiver.Outputs()) {
      EXPECT_GE(detector.Faces(out), 1) << out;
    }
  }
}

TEST(RealPortraits, BackgroundReplacementChangesTheWallAndKeepsTheFace) {
  TempDir dir;
  FaceDetector detector;
  for (const Portrait& portrait : kPortraits) {
    SCOPED_TRACE(portrait.file);
    const C24BitMap photo = CameraPhoto(portrait);
    const std::string in = dir.File("in.bmp"), out = dir.File("out.bmp");
    ASSERT_TRUE(photo.SaveToFile(in));
    ASSERT_TRUE(ReplaceBackground(in, out, 0x00FF8080, true, false, 4, 8, 20));
    C24BitMap result;
    ASSERT_TRUE(result.LoadFromFile(out));
    int wall = 0, repainted = 0;
    for (int y = 0; y < photo.height; ++y)
      for (int x = 0; x < photo.width; ++x) {
        const uint8_t* p = photo.PixelAt(x, y);
        if (p[0] != portrait.wall.b || p[1] != portrait.wall.g || p[2] != portrait.wall.r) continue;
        ++wall;
        const uint8_t* q = result.PixelAt(x, y);
        repainted += q[0] == 0xFF && q[1] == 0x80 && q[2] == 0x80;
      }
    EXPECT_GT(repainted, wall * 9 / 10);
    // The face's middle is untouched and the face is still found.
    const int cx = photo.width / 2, cy = photo.height / 8 + photo.height / 5;
    EXPECT_EQ(std::memcmp(photo.PixelAt(cx, cy), result.PixelAt(cx, cy), 3), 0);
    EXPECT_GE(detector.Faces(out), 1);
  }
}

}  // namespace
