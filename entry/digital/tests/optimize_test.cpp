// Tests of the batch optimisation of finished photos: records, the exchange with the system-tools
// window, the choice of steps, the white-background test and stop.
#include <gtest/gtest.h>

#include "digital/digital_img.h"
#include "test_support.h"

namespace {

using namespace ns_DIGITAL_IMG_CUT;
using testsupport::Bgr;
using testsupport::Fill;
using testsupport::ProgramHome;
using testsupport::Recorder;
using testsupport::TempDir;
using testsupport::UiLoop;

// Blue is in bits 16 to 23, green in bits 8 to 15 and red in the lowest byte, so this is blue 255,
// green 128, red 128.
constexpr int kBlueish = 0x00FF8080;
constexpr Bgr kBackground{235, 215, 190};

// A finished head photo: a plain background with a darker head and shoulders.
void HeadPhoto(C24BitMap& bmp, Bgr background = kBackground) {
  Fill(bmp, 90, 120, [&](int x, int y) {
    // The head is an ellipse around (45, 55) with half axes 15 and 25. The tests read (45, 50) as
    // face and (5, 5) as background, so both points must keep their place if the shape changes.
    const double dx = (x - 45) / 15.0, dy = (y - 55) / 25.0;
    if (dx * dx + dy * dy < 1 || (y > 85 && x > 15 && x < 75)) return Bgr{70, 100, 160};
    return background;
  });
}

bool Near(const uint8_t* p, Bgr c, int tolerance) {
  // The bytes are promoted to int before the subtraction, so a difference can be negative and abs
  // works.
  return std::abs(p[0] - c.b) <= tolerance && std::abs(p[1] - c.g) <= tolerance &&
         std::abs(p[2] - c.r) <= tolerance;
}

// The system-tools window: keeps a copy of each photo in backupFolder under its name up to and
// including its last dot followed by "jpg", and has the engine write over the photo itself.
class ToolsWindow : public Recorder {
 public:
  std::string backupFolder;
  std::vector<int> bar;
  bool ended = false;
  void OnProgress(uint32_t message, DigitalImgProgress* r) override {
    Recorder::OnProgress(message, r);
    // This comes first because the last finished record also has a state other than 0; the end is
    // told by index reaching total, and the bar gets no 100.
    if (r->index == r->total) {
      ended = true;
    } else if (r->state != 0) {
      bar.push_back(r->index * 100 / r->total);
    } else {
      std::string name = platform::FileNameOf(r->path);
      // Text after the last dot is replaced, so x.JPG becomes x.jpg and a.b.jpg keeps its first
      // dot. Without a dot rfind gives npos, npos + 1 wraps to 0 and the name becomes just jpg.
      name = name.substr(0, name.rfind('.') + 1) + "jpg";
      // The copy is made while the state-0 record is handled, before the engine writes over the
      // photo. The path arrives in GBK and is converted for the file system.
      testsupport::fs::copy_file(platform::GbkPathToUtf8(r->path), backupFolder + name,
                                 testsupport::fs::copy_options::overwrite_existing);
      // Naming the photo itself as the output, anew for each photo, makes the engine rewrite it in
      // place.
      r->param->outputPath = r->path;
    }
  }
};

DigitalImgParam OptimizeParam(Recorder& receiver, const std::string& folder) {
  // Neither contrastAdjust nor bgReplace is set here, so a run with these parameters leaves the
  // photos alone although autoContrast is on. The tests switch on the steps they need.
  DigitalImgParam p;
  p.notifyWindow = &receiver;
  p.message = WM_OPTIMIZE_PROGRESS;
  p.sourcePath = folder;
  p.inputKind = kKindJpg;
  p.outputKind = kOutputJpeg;
  p.shadeSteps = 8;
  p.similarity = 30;
  p.bgColour = kBlueish;
  p.blurEdge = 1;
  p.blurWidth = 2;
  p.autoContrast = 1;
  p.lightness = -10;
  p.brightness = 20;
  p.greyTolerance = 10;
  return p;
}

void RunOptimisation(CDigitalImg& engine, UiLoop& ui, const DigitalImgParam& p) {
  engine.SetParam(&p);
  ASSERT_TRUE(engine.StartOptimize());
  ASSERT_TRUE(ui.RunUntilIdle(engine));
}

TEST(Optimize, UnchangedPhotosStayByteForByte) {
  ProgramHome home;
  TempDir dir;
  const std::string folder = dir.Sub("SavePic");
  C24BitMap photo;
  HeadPhoto(photo);
  for (const char* name : {"a.jpg", "b.jpg"}) ASSERT_TRUE(testsupport::SaveJpeg(photo, folder + name));
  const std::string before = testsupport::ReadBytes(folder + "a.jpg");
  ToolsWindow window;
  window.backupFolder = dir.Sub("SavePicBat");
  UiLoop ui;
  CDigitalImg engine;
  RunOptimisation(engine, ui, OptimizeParam(window, folder));
  std::vector<std::pair<int, int>> got;
  for (const auto& s : window.Records()) got.emplace_back(s.state, s.index);
  // Optimisation sends two records per photo and no state 2: state 0 with the index before the
  // photo, state 1 with the count after it.
  EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{0, 0}, {1, 1}, {0, 1}, {1, 2}}));
  EXPECT_EQ(window.lastMessage, WM_OPTIMIZE_PROGRESS);
  // Equal bytes show that the photo was not saved again, since another JPEG compression could
  // change them even with no visible edit.
  EXPECT_EQ(testsupport::ReadBytes(folder + "a.jpg"), before);
  EXPECT_FALSE(testsupport::fs::exists(folder + "optimizetempbmpfile.bmp"));
}

TEST(Optimize, SystemToolsExchangeBacksUpAndRewritesEachPhoto) {
  ProgramHome home;
  TempDir dir;
  const std::string folder = dir.Sub("SavePic");
  C24BitMap photo;
  HeadPhoto(photo);
  // Pairs of a photo's name and the name expected for its backup.
  const std::vector<std::pair<std::string, std::string>> names = {
      {"a.b.jpg", "a.b.jpg"}, {"plain.jpg", "plain.jpg"}, {"x.JPG", "x.jpg"}};
  std::vector<std::string> originals;
  for (const auto& [name, backup] : names) {
    ASSERT_TRUE(testsupport::SaveJpeg(photo, folder + name));
    originals.push_back(testsupport::ReadBytes(folder + name));
  }
  ToolsWindow window;
  window.backupFolder = dir.Sub("SavePicBat");
  UiLoop ui;
  CDigitalImg engine;
  DigitalImgParam p = OptimizeParam(window, folder);
  p.bgReplace = 1;
  RunOptimisation(engine, ui, p);
  EXPECT_EQ(window.bar, (std::vector<int>{33, 66}));
  EXPECT_TRUE(window.ended);
  for (size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i].first);
    // The backup must hold the bytes from before the run, which fails if the copy is made after
    // the rewrite.
    EXPECT_EQ(testsupport::ReadBytes(window.backupFolder + names[i].second), originals[i]);
    picturefiles::Picture result;
    ASSERT_EQ(picturefiles::SniffFile(folder + names[i].first), picturefiles::FileFormat::kJpeg);
    ASSERT_TRUE(picturefiles::LoadPicture(folder + names[i].first, result));
    // JPEG compression shifts the colours a little, so 12 steps per channel are allowed.
    EXPECT_TRUE(Near(result.Row(5) + 5 * 3, Bgr{0xFF, 0x80, 0x80}, 12));    // background
    EXPECT_TRUE(Near(result.Row(50) + 45 * 3, Bgr{70, 100, 160}, 12));      // face
  }
}

TEST(Optimize, EachPhotoTakesExactlyOneBranch) {
  ProgramHome home;
  struct Case {
    const char* name;
    int contrast, autoContrast, bgReplace, colour, whiteNoOptimize;
    Bgr background;
    bool replaced;   // the corner has the new colour
    bool unchanged;  // the photo keeps its bytes
  };
  const Bgr white{252, 252, 252};
  // With contrast set, autoContrast decides: automatic levels go on to the background, a fixed
  // contrast ends there even with bgReplace set. Without contrast the background step stands
  // alone, and whiteNoOptimize may skip it: 252 is 3 below full white, within the tolerance of 10,
  // while 200 is 55 below.
  const std::vector<Case> cases = {
      {"levels then background", 1, 1, 1, kBlueish, 0, kBackground, true, false},
      {"fixed contrast never replaces", 1, 0, 1, kBlueish, 0, kBackground, false, false},
      {"background only", 0, 0, 1, kBlueish, 0, kBackground, true, false},
      {"white background kept", 0, 0, 1, kWhiteColour, 1, white, false, true},
      {"white test off", 0, 0, 1, kWhiteColour, 0, white, true, false},
      {"not white enough", 0, 0, 1, kWhiteColour, 1, Bgr{200, 200, 200}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string folder = dir.Sub("SavePic");
    C24BitMap photo;
    HeadPhoto(photo, c.background);
    ASSERT_TRUE(testsupport::SaveJpeg(photo, folder + "p.jpg", 100));
    const std::string before = testsupport::ReadBytes(folder + "p.jpg");
    ToolsWindow window;
    window.backupFolder = dir.Sub("SavePicBat");
    UiLoop ui;
    CDigitalImg engine;
    DigitalImgParam p = OptimizeParam(window, folder);
    p.contrastAdjust = c.contrast;
    p.autoContrast = c.autoContrast;
    p.bgReplace = c.bgReplace;
    p.bgColour = c.colour;
    p.whiteNoOptimize = c.whiteNoOptimize;
    // The result is compared with tolerance 0 below, so it must not pass through JPEG compression
    // again.
    p.outputKind = kOutputKeep;
    RunOptimisation(engine, ui, p);
    EXPECT_EQ(testsupport::ReadBytes(folder + "p.jpg") == before, c.unchanged);
    picturefiles::Picture result;
    ASSERT_TRUE(picturefiles::LoadPicture(folder + "p.jpg", result));
    const Bgr colour{uint8_t(c.colour >> 16), uint8_t(c.colour >> 8), uint8_t(c.colour)};
    // Tolerance 0 is needed for the white cases, where the old background of 252 is close to the
    // new colour.
    EXPECT_EQ(Near(result.Row(5) + 5 * 3, colour, 0), c.replaced);
  }
}

TEST(Optimize, WhiteBackgroundTest) {
  TempDir dir;
  struct Case {
    const char* name;
    int w;
    uint8_t left, right;  // grey of the top-left and top-right patches
    int colour, flag, tolerance;
    int want;
  };
  // One light corner is enough, left or right. The flag and the colour come first: pure white
  // still gives 0 when the flag is off or another colour is asked for. At a width of 20 the
  // patches do not fit, and the answer must still be 1.
  const std::vector<Case> cases = {
      {"left at 250", 90, 250, 200, kWhiteColour, 1, 10, 1},
      {"right at 250", 90, 200, 250, kWhiteColour, 1, 10, 1},
      {"both at 200", 90, 200, 200, kWhiteColour, 1, 10, 0},
      {"pure white", 90, 255, 255, kWhiteColour, 1, 0, 1},
      {"another colour", 90, 255, 255, kBlueish, 1, 10, 0},
      {"flag off", 90, 255, 255, kWhiteColour, 0, 10, 0},
      {"narrower than the patches", 20, 250, 250, kWhiteColour, 1, 10, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    C24BitMap photo;
    Fill(photo, c.w, 60, [&](int x, int) {
      const uint8_t v = x < c.w / 2 ? c.left : c.right;
      return Bgr{v, v, v};
    });
    const std::string path = dir.File("w.bmp");
    ASSERT_TRUE(photo.SaveToFile(path));
    EXPECT_EQ(IsWhiteBackground(path, c.colour, c.flag, c.tolerance), c.want);
  }
  // A photo that cannot be read counts as not white.
  EXPECT_EQ(IsWhiteBackground(dir.File("missing.bmp"), kWhiteColour, 1, 10), 0);
}

TEST(Optimize, StopAtTheFirstPhotoChangesNothing) {
  ProgramHome home;
  TempDir dir;
  const std::string folder = dir.Sub("SavePic");
  C24BitMap photo;
  HeadPhoto(photo);
  ASSERT_TRUE(testsupport::SaveJpeg(photo, folder + "a.jpg"));
  ASSERT_TRUE(testsupport::SaveJpeg(photo, folder + "b.jpg"));
  const std::string before = testsupport::ReadBytes(folder + "a.jpg");
  Recorder window;
  window.outputFolder = folder;
  window.outputExtension = ".jpg";
  // The stop is set at the very first state-0 record, so one record is all that is sent.
  window.stopAtIndex = 0;
  UiLoop ui;
  CDigitalImg engine;
  DigitalImgParam p = OptimizeParam(window, folder);
  // Replacement is switched on so that the photo would change if the stop came too late; without
  // it the equal bytes below would prove nothing.
  p.bgReplace = 1;
  p.outputPath = folder + "a.jpg";
  RunOptimisation(engine, ui, p);
  ASSERT_EQ(window.Records().size(), 1u);
  EXPECT_EQ(window.Records()[0].state, 0);
  EXPECT_EQ(testsupport::ReadBytes(folder + "a.jpg"), before);
  EXPECT_FALSE(testsupport::fs::exists(folder + "optimizetempbmpfile.bmp"));
}

}  // namespace
