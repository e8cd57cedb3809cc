// The SDK's whole job on the simulated camera: calibration from the chart and the white card,
// captured cards corrected with that calibration, card images saved, the image-size queries,
// and chip reads. The SDK, the real correction library, the chip-photo decoder and the test
// recogniser are laid into a test folder and bound by name, as a caller would.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "LoadedSdk.h"
#include "ResultCodes.h"
#include "TestFolder.h"
#include "platform/codepage.h"
#include "scanlink/ScanLink.h"
#include "testkit/CardCam.h"

namespace scanlink_test {
namespace {

namespace fs = std::filesystem;

int window = 0;

// A program folder with the SDK and its companions, a simulated camera and an application-data
// folder of its own.
class CameraRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* lib : {VQ_MISC_LIB, VQ_DIB_LIB, ZDV_STAND_IN, IMAGE_PROCESS_LIB, WLTRS_LIB})
      folder_.Copy(lib);
    fs::create_directories(camera_);
    fs::create_directories(appData_);
  }

  void Open() {
    sdk_ = std::make_unique<LoadedSdk>(folder_);
    ASSERT_EQ(sdk_->Get<int(const char*, void*)>("IO_HasScanner")("CardCam", &window), 0);
  }

  // Lays an object on the glass: what the camera sees under each light.
  void Lay(const testkit::GlassScene& scene) {
    Write(camera_ / "infrared.uyvy", testkit::RenderFrame(scene, testkit::CameraLight::kInfrared));
    Write(camera_ / "white.uyvy", testkit::RenderFrame(scene, testkit::CameraLight::kWhite));
  }

  void Calibrate() {
    Lay(testkit::ChartScene());
    ASSERT_EQ(Call<int(int)>("IO_WriteCalibData")(1), 0);
    EXPECT_FALSE(fs::exists(camera_ / "calib-1.bin")) << "the block needs the white card too";
    Lay(testkit::WhiteCardScene());
    ASSERT_EQ(Call<int(int)>("IO_WriteCalibData")(0), 0);
    ASSERT_EQ(Call<int()>("IO_CreateCalibrateData")(), 0);
  }

  template <class Fn>
  Fn* Call(const char* name) {
    return sdk_->Get<Fn>(name);
  }

  static void Write(const fs::path& path, const std::vector<uint8_t>& bytes) {
    const fs::path temporary = path.string() + ".tmp";
    std::ofstream(temporary, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    fs::rename(temporary, path);
  }

  static std::vector<uint8_t> Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  TestFolder folder_;
  fs::path camera_ = folder_.Path() / "camera";
  fs::path appData_ = folder_.Path() / "appdata";
  ScopedEnv device_{"SCANLINK_DEVICE", "simulated"};
  ScopedEnv cameraFolder_{"SCANLINK_SIM_DIR", (folder_.Path() / "camera").c_str()};
  ScopedEnv appDataFolder_{"SUITE_COMMON_APPDATA", (folder_.Path() / "appdata").c_str()};
  std::unique_ptr<LoadedSdk> sdk_;
};

// ---- geometry of the corrected image ---------------------------------------------------------

// Where a glass point lands in a light's type-0 output: the output covers the chart model of
// 2969 x 2239 units, output pixel (u, v) lying at model position (u + mx, v + my), as the
// camera sees the chart: mirrored left to right, so that the model's first corner column is the
// chart's last (model x 45.5 is chart x 2925.5).
std::array<double, 2> GlassToOutput(const std::array<double, 2>& glass, int width, int height,
                                    int mx, int my) {
  const double modelX = 2 * 45.5 + 120 * 24 - glass[0];
  return {modelX * (width - 1 + 2 * mx) / testkit::kChartWidthUnits - mx,
          glass[1] * (height - 1 + 2 * my) / testkit::kChartHeightUnits - my};
}

struct Image {
  std::vector<uint8_t> pixels;
  int width = 0, height = 0, channels = 1;
  int Stride() const { return (width * channels + 3) / 4 * 4; }
  // The green byte of colour pixels, the grey level otherwise.
  double At(int x, int y) const {
    return pixels[static_cast<size_t>(y) * Stride() + static_cast<size_t>(x) * channels + (channels == 3 ? 1 : 0)];
  }
};

// Sub-pixel position along a scan where the level crosses `threshold`, searching from `from`
// towards `to`; NaN when it does not cross.
template <class Sample>
double Crossing(Sample sample, int from, int to, double threshold) {
  const int step = to > from ? 1 : -1;
  for (int i = from; i != to; i += step) {
    const double a = sample(i), b = sample(i + step);
    if ((a - threshold) * (b - threshold) <= 0 && a != b) return i + step * (threshold - a) / (b - a);
  }
  return std::nan("");
}

struct Line {
  double a, b;  // position = a * t + b along the scan parameter t
};

Line Fit(const std::vector<std::array<double, 2>>& points) {
  double st = 0, sp = 0, stt = 0, stp = 0;
  for (const auto& [t, p] : points) st += t, sp += p, stt += t * t, stp += t * p;
  const double n = static_cast<double>(points.size());
  const double a = (n * stp - st * sp) / (n * stt - st * st);
  return {a, (sp - a * st) / n};
}

// The card's four corners measured in the image: each edge found by crossings on scans across
// it near where the card should be, fitted to a line, the lines intersected.
std::array<std::array<double, 2>, 4> MeasureCorners(const Image& img,
                                                    const std::array<std::array<double, 2>, 4>& expected,
                                                    double threshold) {
  const double left = (expected[0][0] + expected[3][0]) / 2, right = (expected[1][0] + expected[2][0]) / 2;
  const double top = (expected[0][1] + expected[1][1]) / 2, bottom = (expected[2][1] + expected[3][1]) / 2;
  const int reach = 12;
  std::vector<std::array<double, 2>> l, r, t, b;
  for (int y = static_cast<int>(top + 0.2 * (bottom - top)); y < top + 0.8 * (bottom - top); ++y) {
    auto row = [&](int x) { return img.At(x, y); };
    const double xl = Crossing(row, static_cast<int>(left) - reach, static_cast<int>(left) + reach, threshold);
    const double xr = Crossing(row, static_cast<int>(right) + reach, static_cast<int>(right) - reach, threshold);
    if (!std::isnan(xl)) l.push_back({double(y), xl});
    if (!std::isnan(xr)) r.push_back({double(y), xr});
  }
  for (int x = static_cast<int>(left + 0.2 * (right - left)); x < left + 0.8 * (right - left); ++x) {
    auto column = [&](int y) { return img.At(x, y); };
    const double yt = Crossing(column, static_cast<int>(top) - reach, static_cast<int>(top) + reach, threshold);
    const double yb = Crossing(column, static_cast<int>(bottom) + reach, static_cast<int>(bottom) - reach, threshold);
    if (!std::isnan(yt)) t.push_back({double(x), yt});
    if (!std::isnan(yb)) b.push_back({double(x), yb});
  }
  EXPECT_GT(l.size(), 50u);
  EXPECT_GT(t.size(), 50u);
  const Line L = Fit(l), R = Fit(r), T = Fit(t), B = Fit(b);
  // x = L.a y + L.b and y = T.a x + T.b meet where x = L.a (T.a x + T.b) + L.b.
  auto meet = [](const Line& vertical, const Line& horizontal) {
    const double x = (vertical.a * horizontal.b + vertical.b) / (1 - vertical.a * horizontal.a);
    return std::array<double, 2>{x, horizontal.a * x + horizontal.b};
  };
  return {meet(L, T), meet(R, T), meet(R, B), meet(L, B)};
}

struct LightCase {
  const char* label;
  int type;      // IO_GetIDImage_Buff: 1 colour, 2 grey
  int width, height, mx, my;
};

TEST_F(CameraRoad, CalibrationWritesTheCameraBlockAndTheBrightnessFile) {
  Open();
  Calibrate();
  const std::vector<uint8_t> block = Read(camera_ / "calib-1.bin");
  ASSERT_EQ(block.size(), 1908u);
  uint32_t tag;
  std::memcpy(&tag, block.data(), 4);
  EXPECT_EQ(tag, 0x02040000u);
  int16_t size[2];
  std::memcpy(size, block.data() + 4, 4);
  EXPECT_EQ(size[0], 1280);
  EXPECT_EQ(size[1], 1024);
  // The middle corner (row 9, column 12) is seen near (640, 480), corners 50 pixels apart.
  int16_t x[19][25], y[19][25];
  std::memcpy(x, block.data() + 8, sizeof x);
  std::memcpy(y, block.data() + 958, sizeof y);
  EXPECT_NEAR(x[9][12], 640, 2);
  EXPECT_NEAR(y[9][12], 480, 2);
  EXPECT_NEAR(x[9][13] - x[9][12], 50, 2);
  EXPECT_NEAR(y[10][12] - y[9][12], 50, 2);

  const std::vector<uint8_t> brightness = Read(appData_ / "Card_Cam" / "brightness_data.dat");
  ASSERT_GE(brightness.size(), 532u);
  int16_t header[8];
  std::memcpy(header, brightness.data() + 4, sizeof header);
  EXPECT_EQ(std::vector<int16_t>(header + 4, header + 8), (std::vector<int16_t>{1480, 1114, 1060, 800}));
  EXPECT_EQ(brightness.size(), 532u + 4u * header[2] * header[3]);
}

TEST_F(CameraRoad, CorrectedCardLiesOnItsTrueCornersWithFlatLighting) {
  // The default card types, white-light type 0 with a fixed tone that keeps the flat-fielded
  // levels (gain 1024, offset 0) so that the paper's evenness shows.
  std::ifstream defaults(DEFAULT_INI);
  std::string ini((std::istreambuf_iterator<char>(defaults)), std::istreambuf_iterator<char>());
  const std::string section = "[CardType0_WH]\r\n";
  const size_t at = ini.find(section);
  ASSERT_NE(at, std::string::npos);
  ini.insert(at + section.size(), "gain=1024\r\n");
  std::ofstream(folder_.File("ZDV_Image_Process.ini"), std::ios::binary) << ini;
  Open();
  Calibrate();
  const testkit::IdCardPose pose{1300.0, 1000.0, 2.0};
  Lay(testkit::IdCardScene(pose));

  const LightCase lights[] = {{"white light, colour", 1, 1060, 800, 2, 2},
                              {"infrared, grey", 2, 1480, 1114, 3, 4}};
  for (const LightCase& light : lights) {
    SCOPED_TRACE(light.label);
    Image img;
    img.channels = light.type == 1 ? 3 : 1;
    img.pixels.assign(3932160, 0);
    ASSERT_EQ(Call<int(int, int, uint8_t*, int*, int*)>("IO_GetIDImage_Buff")(
                  light.type, 0, img.pixels.data(), &img.width, &img.height),
              0);
    ASSERT_EQ(img.width, light.width);
    ASSERT_EQ(img.height, light.height);
    // The card's corners in the output, top-left, top-right, bottom-right, bottom-left there
    // (the mirrored view swaps the card's left and right).
    std::array<std::array<double, 2>, 4> expected;
    const auto glass = testkit::IdCardCorners(pose);
    const int order[4] = {1, 0, 3, 2};
    for (int i = 0; i < 4; ++i)
      expected[i] = GlassToOutput(glass[order[i]], light.width, light.height, light.mx, light.my);
    // The lid around the card and the card's paper, from the image itself.
    const double lid = img.At(10, 10);
    const auto inside = GlassToOutput(testkit::IdCardPoint(pose, 30, 35), light.width, light.height,
                                      light.mx, light.my);
    const double paper = img.At(static_cast<int>(inside[0]), static_cast<int>(inside[1]));
    ASSERT_GT(paper - lid, 100);
    const auto measured = MeasureCorners(img, expected, (lid + paper) / 2);
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(measured[i][0], expected[i][0], 1.5) << "corner " << i;
      EXPECT_NEAR(measured[i][1], expected[i][1], 1.5) << "corner " << i;
    }
    if (light.type != 1) continue;  // the grey image is stretched to black and white
    // Plain paper at the card's corners and between its prints reads alike (the white card is
    // brought to level 240), although the lamp lights the card unevenly by about a fifth.
    const double patches[][2] = {{30, 35}, {826, 35}, {30, 505}, {826, 505}, {520, 250}, {300, 410}};
    double low = 255, high = 0;
    for (const auto& p : patches) {
      const auto at = GlassToOutput(testkit::IdCardPoint(pose, p[0], p[1]), light.width,
                                    light.height, light.mx, light.my);
      double sum = 0;
      for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
          sum += img.At(static_cast<int>(at[0]) + dx, static_cast<int>(at[1]) + dy);
      low = std::min(low, sum / 25);
      high = std::max(high, sum / 25);
    }
    EXPECT_LE(high - low, 4.0) << "paper from " << low << " to " << high;
    EXPECT_GT(low, 200.0);
    EXPECT_LT(high, 250.0) << "the paper is darker than the white card";
  }
}

TEST_F(CameraRoad, CardImageFilesHaveTheCardTypeSize) {
  Open();
  Calibrate();
  Lay(testkit::IdCardScene({}));
  struct FileCase {
    int type;
    const char* name;
    int width, height, bits;
  } cases[] = {{1, "card.bmp", 1060, 800, 24}, {2, "card-ir.bmp", 1480, 1114, 8}};
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = folder_.File(c.name);
    ASSERT_EQ(Call<int(int, int, int, const char*)>("IO_GetIDImage_File")(c.type, 2, 100, file.c_str()), 0);
    const std::vector<uint8_t> bmp = folder_.Read(c.name);
    ASSERT_GE(bmp.size(), 54u);
    int32_t width, height;
    uint16_t bits;
    std::memcpy(&width, bmp.data() + 18, 4);
    std::memcpy(&height, bmp.data() + 22, 4);
    std::memcpy(&bits, bmp.data() + 28, 2);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
    EXPECT_EQ(bits, c.bits);
    const size_t stride = (static_cast<size_t>(c.width) * c.bits / 8 + 3) / 4 * 4;
    EXPECT_EQ(bmp.size(), (c.bits == 8 ? 1078u : 54u) + stride * c.height);
  }
}

TEST_F(CameraRoad, SizeQueriesAnswerTheConfiguredCardTypes) {
  // A configuration of three card types, type 2 of its own size.
  std::ofstream(folder_.File("ZDV_Image_Process.ini"))
      << "[CardType Num]\r\ncard_type_num=3\r\n"
         "[CardType0_IR]\r\nwidth=1480\r\nheight=1114\r\n[CardType0_WH]\r\nwidth=1060\r\nheight=800\r\n"
         "[CardType1_IR]\r\nleft=370\r\nwidth=1100\r\nheight=768\r\n"
         "[CardType1_WH]\r\nleft=265\r\nwidth=786\r\nheight=550\r\n"
         "[CardType2_IR]\r\nleft=100\r\ntop=50\r\nwidth=600\r\nheight=400\r\n"
         "[CardType2_WH]\r\nleft=10\r\ntop=20\r\nwidth=300\r\nheight=200\r\n";
  Open();
  Calibrate();
  auto process = Call<int(uint8_t*, int, int, uint8_t*, int*, int*)>("IO_ProcessImage");
  std::vector<uint8_t> frame(3932160, 0);
  struct Query {
    int kind, docType, result, width, height;
  } queries[] = {{0, 0, scanlink::kOutOfRange, 1480, 1114}, {1, 0, scanlink::kOutOfRange, 1060, 800}, {2, 1, scanlink::kOutOfRange, 1100, 768},
                 {1, 1, scanlink::kOutOfRange, 786, 550},   {0, 2, scanlink::kOutOfRange, 600, 400},  {1, 2, scanlink::kOutOfRange, 300, 200},
                 {1, 3, scanlink::kOutOfRange, -1, -1},     {4, 0, scanlink::kOutOfRange, -1, -1}};
  for (const Query& q : queries) {
    int width = -1, height = -1;
    EXPECT_EQ(process(frame.data(), q.kind, q.docType, nullptr, &width, &height), q.result);
    EXPECT_EQ(width, q.width) << "kind " << q.kind << " type " << q.docType;
    EXPECT_EQ(height, q.height) << "kind " << q.kind << " type " << q.docType;
  }
}

TEST_F(CameraRoad, WholeReadingCutsHeadPhotosInsideTheImage) {
  // A recogniser whose head rectangle reaches far past the card image.
  fs::remove(folder_.File("libvq_zdv.so"));
  folder_.Copy(TAGGED_ZDV);
  ScopedEnv head("SCANLINK_TEST_HEAD", "-50,5000,-20,9000");
  Open();
  Calibrate();
  Lay(testkit::IdCardScene({}));
  IDResult r{};
  const std::string grey = folder_.File("grey.bmp"), colour = folder_.File("colour.jpg");
  const std::string headGrey = folder_.File("head-grey.bmp"), headColour = folder_.File("head.bmp");
  ASSERT_EQ((Call<int(int, const char*, const char*, const char*, const char*, int, IDResult*)>(
                "IO_GetIDResult")(2, grey.c_str(), colour.c_str(), headGrey.c_str(),
                                  headColour.c_str(), 90, &r)),
            0);
  EXPECT_STREQ(r.name, "c1");
  EXPECT_TRUE(fs::exists(colour)) << "a .jpg name is kept";
  struct Expect {
    std::string file;
    int width, height;
  } files[] = {{grey, 1480, 1114}, {headGrey, 1480, 1114}, {headColour, 1060, 800}};
  for (const Expect& e : files) {
    const std::vector<uint8_t> bmp = Read(e.file);
    ASSERT_GE(bmp.size(), 54u) << e.file;
    int32_t width, height;
    std::memcpy(&width, bmp.data() + 18, 4);
    std::memcpy(&height, bmp.data() + 22, 4);
    EXPECT_EQ(width, e.width) << e.file;
    EXPECT_EQ(height, e.height) << e.file;
  }
}

TEST_F(CameraRoad, EveryExportKeepsAnsweringAfterAFailedStep) {
  Open();
  Calibrate();
  Lay(testkit::IdCardScene({}));
  const std::string card = folder_.File("card.bmp");
  auto imageFile = Call<int(int, int, int, const char*)>("IO_GetIDImage_File");
  // The camera stops answering infrared captures.
  std::ofstream(camera_ / "refused.txt") << "D2\n";
  EXPECT_EQ(imageFile(2, 2, 100, card.c_str()), scanlink::kCaptureFailed);
  EXPECT_EQ(Call<int(int)>("IO_WriteCalibData")(1), scanlink::kCaptureFailed);
  EXPECT_EQ(Call<int(int)>("IO_WriteCalibData")(0), scanlink::kCalibrationCaptureFailed);
  EXPECT_EQ(Call<int()>("IO_CreateCalibrateData")(), scanlink::kCalibrationCaptureFailed);
  EXPECT_EQ(imageFile(1, 2, 100, card.c_str()), 0) << "white-light captures still work";
  IDInfo info{};
  EXPECT_EQ(Call<int(IDInfo*)>("IO_ReadG1Info")(&info), 0);
  fs::remove(camera_ / "refused.txt");
  // Everything answers again, with the calibration made before.
  EXPECT_EQ(imageFile(2, 2, 100, card.c_str()), 0);
  EXPECT_EQ(imageFile(1, 2, 100, card.c_str()), 0);
  EXPECT_EQ(Call<int(int)>("IO_WriteCalibData")(1), 0);
  EXPECT_EQ(Call<int(int, int)>("IO_SetFTLight")(0, 1), 0);
  EXPECT_EQ(Call<int()>("IO_GetDevTopState")(), 0);
  EXPECT_EQ(Call<int(int)>("IO_CloseComm")(3), 1);
  EXPECT_EQ(imageFile(2, 2, 100, card.c_str()), scanlink::kNoDevice) << "closed: no device link";
}

TEST(ProgramFolder, SdkOpensTheSimulatedCameraWithItsCompanions) {
  ScopedEnv device("SCANLINK_DEVICE", "simulated");
  const std::string dist = std::string(std::getenv("SUITE_BUILD_DIR")) + "/dist/photoentry";
  for (const char* name : {"libScanLink.so", "libvq_misc.so", "libvq_dib.so", "libvq_zdv.so",
                           "libZDV_Image_Process.so", "ZDV_Image_Process.ini", "libWltRS.so"})
    EXPECT_TRUE(fs::exists(dist + "/" + name)) << name;
  void* sdk = dlopen((dist + "/libScanLink.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(sdk, nullptr) << dlerror();
  auto hasScanner = reinterpret_cast<int (*)(const char*, void*)>(dlsym(sdk, "IO_HasScanner"));
  auto close = reinterpret_cast<int (*)()>(dlsym(sdk, "IO_CloseG1Comm"));
  ASSERT_TRUE(hasScanner && close);
  EXPECT_EQ(hasScanner("CardCam", &window), 0);
  EXPECT_EQ(close(), 1);
  dlclose(sdk);
}

// ---- chip reads -----------------------------------------------------------------------------

// Runs the body with the process's current folder set to `folder` (the chip photo file lies in
// the current folder).
class CurrentFolder {
 public:
  explicit CurrentFolder(const fs::path& folder) : saved_(fs::current_path()) { fs::current_path(folder); }
  ~CurrentFolder() { fs::current_path(saved_); }

 private:
  fs::path saved_;
};

std::string Utf8(const char* gbk) { return platform::GbkToUtf8(gbk).value_or("?"); }

size_t Utf8ToUtf16Length(const std::string& utf8) {
  return platform::Utf8ToUtf16(utf8).value_or(u"").size();
}

TEST_F(CameraRoad, ChipReadGivesThePersonsFieldsAndPhoto) {
  struct ChipCase {
    const char* label;
    testkit::ChipPerson person;
    const char *sex, *nation, *birth, *validFrom, *validTo;
  };
  testkit::ChipPerson other;
  other.name = "欧阳娜娜";
  other.sexCode = "2";
  other.nationCode = "97";
  other.birth = "20010229";
  other.validFrom = "20200315";
  other.validTo = "长期";
  testkit::ChipPerson unknown;
  unknown.sexCode = "9";
  unknown.nationCode = "57";
  unknown.validFrom = "        ";
  unknown.validTo = "        ";
  const ChipCase cases[] = {
      {"male, Han", testkit::ChipPerson{}, "男", "汉", "1990-01-01", "2010-01-01", "2030-01-01"},
      {"female, other nation, no end date", other, "女", "其他", "2001-02-29", "2020-03-15",
       "长期-  -  "},
      {"unknown sex and nation, blank validity", unknown, "", "", "1990-01-01", "    -  -  ",
       "    -  -  "},
  };
  CurrentFolder here(folder_.Path());
  IDResult record{};  // one record reused for every read
  std::memset(&record, 'x', sizeof record);
  for (const ChipCase& c : cases) {
    SCOPED_TRACE(c.label);
    Write(camera_ / "card.bin", testkit::MakeChipBlock(c.person, testkit::MakeChipPhoto()));
    sdk_.reset();
    Open();
    ASSERT_EQ(Call<int()>("IO_StartRFID")(), 1);
    ASSERT_EQ(Call<int(IDResult*)>("IO_SSReadCard")(&record), 0);
    const testkit::ChipPerson& p = c.person;
    EXPECT_EQ(Utf8(record.name), (p.name + std::string(15 - Utf8ToUtf16Length(p.name), ' ')));
    EXPECT_EQ(Utf8(record.sex), c.sex);
    EXPECT_EQ(Utf8(record.nation), c.nation);
    EXPECT_EQ(Utf8(record.birthDate), c.birth);
    EXPECT_EQ(Utf8(record.validFrom), c.validFrom);
    EXPECT_EQ(Utf8(record.validTo), c.validTo);
    EXPECT_EQ(Utf8(record.idNumber), p.number);
    EXPECT_EQ(std::string(record.namePart1, 3), "xxx") << "fields the chip does not fill stay";
    // The photo was written and decoded.
    EXPECT_EQ(folder_.Read("Picture.wlt").size(), 1024u);
    const std::vector<uint8_t> photo = folder_.Read("Picture.bmp");
    ASSERT_GE(photo.size(), 54u);
    int32_t width, height;
    std::memcpy(&width, photo.data() + 18, 4);
    std::memcpy(&height, photo.data() + 22, 4);
    EXPECT_EQ(width, 28);
    EXPECT_EQ(height, 32);
  }
}

}  // namespace
}  // namespace scanlink_test
