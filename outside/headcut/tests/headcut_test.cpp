// ff.dll's head cut, bound by its export number as the digital-photo engine binds it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <unistd.h>

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include "headcut/ff.h"
#include "picturefiles/picture.h"
#include "platform/module.h"
#include "testkit/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using HeadCutFn = int (*)(const char*, const char*, const char*, int, int, float, float, int, int);

// Loads the built library at run time, calls its head cut by export number on real files and
// judges the outcome by reading the result back. SetUp binds the function and makes a scratch
// folder, which TearDown removes with all that the test wrote. One test measures where the face
// lands in the finished picture; the other checks the status code of each refused call and that no
// target appears.
class HeadCut : public ::testing::Test {
 protected:
  void SetUp() override {
    // SUITE_LIB_DIR must be set to the folder that holds the library.
    module_.reset(platform::LoadModuleFile(std::string(std::getenv("SUITE_LIB_DIR")) + "/libff.so"));
    ASSERT_TRUE(module_);
    cut_ = platform::GetProcOrdinalAs<HeadCutFn>(module_.get(), 10);
    ASSERT_TRUE(cut_);
    // The process number keeps test processes that run at the same time out of each other's files.
    dir_ = fs::temp_directory_path() / ("headcut-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    portrait_ = testkit::TestPicture("astronaut.jpg");
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string File(const std::string& name) const { return (dir_ / name).string(); }

  // cut_ points into this library, so the handle has to be held for as long as cut_ is called.
  platform::ModulePtr module_;
  HeadCutFn cut_ = nullptr;
  fs::path dir_;
  std::string portrait_;
};

// The largest face the model finds in a picture file.
cv::Rect FaceIn(const std::string& path) {
  picturefiles::Picture p;
  if (!picturefiles::LoadPicture(path, p)) return {};
  cv::Mat bgr(p.height, p.width, CV_8UC3, p.bgr.data()), grey;
  cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
  cv::equalizeHist(grey, grey);
  // A classifier of the test's own, with the scale step and neighbour count of the library's
  // search, measures the result without going through the code under test.
  cv::CascadeClassifier cascade(HEADCUT_MODEL);
  std::vector<cv::Rect> faces;
  cascade.detectMultiScale(grey, faces, 1.1, 5, 0, cv::Size(24, 24));
  // Starts with area 0, so a picture without a detection returns an empty rectangle, as an
  // unreadable file does; the caller must check the area before using the position.
  cv::Rect best;
  for (const auto& f : faces) if (f.area() > best.area()) best = f;
  return best;
}

TEST_F(HeadCut, PortraitGivesTheRequestedSizeWithTheFaceWhereTheRatiosSay) {
  struct Case {
    const char* result;
    int width, height;
    float widthRatio, topRatio;
    picturefiles::FileFormat format;
  };
  // The two cases differ in file type, proportions and both ratios. The first expects a face 240 /
  // 2 = 120 pixels wide with its top at 0.5 * 120 = 60; the second expects 358 / 1.6 = 223.75 and
  // a top near 67.
  const Case cases[] = {
      {"head.jpg", 240, 320, 2.0f, 0.5f, picturefiles::FileFormat::kJpeg},
      {"head.bmp", 358, 441, 1.6f, 0.3f, picturefiles::FileFormat::kBmp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    const std::string out = File(c.result);
    ASSERT_EQ(cut_(portrait_.c_str(), out.c_str(), HEADCUT_MODEL, c.width, c.height, c.widthRatio,
                   c.topRatio, 95, 1),
              headcut::kOk);
    EXPECT_EQ(picturefiles::SniffFile(out), c.format);
    picturefiles::Picture p;
    ASSERT_TRUE(picturefiles::LoadPicture(out, p));
    EXPECT_EQ(p.width, c.width);
    EXPECT_EQ(p.height, c.height);

    // The face found again in the result: side = width / widthRatio, centred, its top
    // topRatio sides below the result's top (the detector's own jitter allowed).
    const cv::Rect face = FaceIn(out);
    ASSERT_GT(face.area(), 0);
    const double side = c.width / c.widthRatio;
    // These positions hold only while the box fits the portrait without being shrunk or moved, so
    // a new case needs ratios that leave room around the face.
    EXPECT_NEAR(face.width, side, 0.2 * side);
    EXPECT_NEAR(face.x + face.width / 2.0, c.width / 2.0, 0.1 * c.width);
    EXPECT_NEAR(face.y, c.topRatio * side, 0.12 * side);
  }
}

TEST_F(HeadCut, FailuresWriteNothing) {
  picturefiles::Picture paper;
  // Nothing is drawn into this picture after Resize; it serves as a readable source in which no
  // face is expected.
  paper.Resize(300, 400);
  ASSERT_TRUE(picturefiles::SaveBmp24(File("paper.bmp"), paper));
  struct Case {
    const char* name;
    std::string source, model;
    int width;
    float widthRatio;
    int expected;
  };
  // Each case spoils one argument of a call that is otherwise usable, so the expected code can be
  // traced to that argument.
  const Case cases[] = {
      {"no face", File("paper.bmp"), HEADCUT_MODEL, 240, 2.0f, headcut::kNoFace},
      {"unreadable source", File("missing.jpg"), HEADCUT_MODEL, 240, 2.0f, headcut::kBadSource},
      {"no model", portrait_, File("res.dat"), 240, 2.0f, headcut::kBadModel},
      {"no size", portrait_, HEADCUT_MODEL, 0, 2.0f, headcut::kBadArguments},
      {"no width ratio", portrait_, HEADCUT_MODEL, 240, 0.0f, headcut::kBadArguments},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share this target, and since none may create it, the check after each call starts
    // from an absent file.
    const std::string out = File("out.jpg");
    EXPECT_EQ(cut_(c.source.c_str(), out.c_str(), c.model.c_str(), c.width, 320, c.widthRatio, 0.5f, 100, 1),
              c.expected);
    EXPECT_FALSE(fs::exists(out));
  }
}

}  // namespace
