// Capture, conversion, lights, calibration steps and chip statuses on a simulated camera that a
// test steers: what goes over the wire, what each step reports, and what survives a failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "Calibration.h"
#include "Capture.h"
#include "ChipReader.h"
#include "Protocol.h"
#include "Recognition.h"
#include "ResultCodes.h"
#include "SdkState.h"
#include "SimulatedCamera.h"
#include "TestFolder.h"
#include "testkit/CardCam.h"

namespace scanlink_test {
namespace {

using scanlink::SdkState;
using scanlink::SimulatedCamera;
using scanlink::WireEvent;

// Only the address is used: opening the scanner takes a window pointer, and the value behind it
// plays no part in these tests.
int window = 0;

// Members are destroyed in reverse order, so the SDK state goes first, while the camera and the
// folder it was opened on still exist.
class Camera : public ::testing::Test {
 protected:
  void SetUp() override {
    LayCompanions(folder_, Layout::kAll);
    // The lambda holds its own shared pointer to the same camera, so what a test changes through
    // camera_ is what the SDK meets on the bus. It must be set before HasScanner, which opens the
    // device through it.
    sdk_.busFactory = [camera = camera_] { return scanlink::MakeSimulatedBus({camera}); };
    ASSERT_EQ(scanlink::HasScanner(sdk_, folder_.Path().string(), &window), 0);
    // Recording starts after the opening, so the first Commands() call in a test doesn't include
    // what HasScanner sent.
    camera_->RecordWire(true);
  }

  // The command codes sent since the last call, in order.
  std::vector<uint8_t> Commands() {
    std::vector<uint8_t> codes;
    // Block writes travel in the same outward direction as commands, so they are told apart by
    // their request code. Reads and bulk transfers are left out as well.
    for (const WireEvent& e : camera_->Wire())
      if (e.kind == WireEvent::Kind::kControl && e.setup[0] == scanlink::kVendorOut &&
          e.setup[1] != scanlink::DEVICE_DATA)
        codes.push_back(e.setup[1]);
    // The whole log is dropped, not only the commands returned, so a bare Commands() call also
    // serves to discard earlier traffic.
    camera_->ClearWire();
    return codes;
  }

  size_t Count(const std::vector<uint8_t>& codes, uint8_t code) {
    return static_cast<size_t>(std::count(codes.begin(), codes.end(), code));
  }

  // The simulated camera's setup is live: the refusal applies from the next request and stays
  // until Accept removes it.
  void Refuse(uint8_t code) { camera_->MutableSetup().refusedRequests.insert(code); }
  void Accept(uint8_t code) { camera_->MutableSetup().refusedRequests.erase(code); }

  TestFolder folder_;
  std::shared_ptr<SimulatedCamera> camera_ = std::make_shared<SimulatedCamera>();
  SdkState sdk_;
};

TEST_F(Camera, ColourConversionTruncatesAndClamps) {
  std::vector<uint8_t> frame(scanlink::kFrameBytes, 128);
  // Each group is Cb, Y0, Cr, Y1 for two pixels. For the first, blue is 100 + 1.772 * (100 - 128)
  // = 50.4 and red is 100 + 1.402 * (150 - 128) = 130.8. Red must come out as 130, so rounding to
  // nearest would fail. The other two groups push blue above 255 and blue and red below 0.
  const uint8_t groups[3][4] = {{100, 100, 150, 10}, {255, 200, 0, 0}, {0, 10, 0, 0}};
  for (int g = 0; g < 3; ++g) std::memcpy(frame.data() + 4 * g, groups[g], 4);
  camera_->MutableSetup().whiteFrames = {frame};
  std::vector<uint8_t> colour(scanlink::kColourFrameBytes);
  ASSERT_EQ(scanlink::CaptureImage(sdk_, nullptr, 0, colour.data(), static_cast<int>(colour.size())), 0);
  const uint8_t expected[3][3] = {{50, 93, 130}, {255, 247, 20}, {0, 145, 0}};  // B, G, R
  // Four input bytes become two pixels of three bytes, hence the step of 6. Only the first pixel
  // of each group is checked, so Y1 has no influence here.
  for (int g = 0; g < 3; ++g)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(colour[6 * g + c], expected[g][c]) << "group " << g << " byte " << c;
}

TEST_F(Camera, CaptureResults) {
  std::vector<uint8_t> grey(scanlink::kGreyFrameBytes, 0xEE), colour(scanlink::kColourFrameBytes, 0xEE);
  const int greyLen = static_cast<int>(grey.size()), colourLen = static_cast<int>(colour.size());

  // With neither buffer given there is nothing to capture, and that counts as a failure, not as an
  // empty success.
  EXPECT_EQ(scanlink::CaptureImage(sdk_, nullptr, 0, nullptr, 0), scanlink::kCaptureFailed);
  EXPECT_TRUE(Commands().empty()) << "nothing asked, nothing sent";

  // The grey length is too small, so the grey side is skipped without its command being sent. The
  // colour side still runs, yet the call as a whole reports the short buffer.
  EXPECT_EQ(scanlink::CaptureImage(sdk_, grey.data(), 1000000, colour.data(), colourLen), scanlink::kCaptureBufferShort);
  EXPECT_NE(colour[0], 0xEE) << "the colour frame was still captured";
  EXPECT_EQ(Commands(), (std::vector<uint8_t>{scanlink::CAPTURE_WH, scanlink::CAPTURE_END}));

  // A camera that refuses the capture: the failure is reported and the buffer stays unwritten.
  Refuse(scanlink::CAPTURE_IR);
  std::fill(grey.begin(), grey.end(), 0xEE);
  EXPECT_EQ(scanlink::CaptureImage(sdk_, grey.data(), greyLen, nullptr, 0), scanlink::kCaptureFailed);
  EXPECT_EQ(grey, std::vector<uint8_t>(grey.size(), 0xEE));
  // A capture that fails midway is closed with one CAPTURE_FAILED command.
  EXPECT_EQ(Count(Commands(), scanlink::CAPTURE_FAILED), 1u);
  // Both sides asked for and one failed: not a success either.
  EXPECT_EQ(scanlink::CaptureImage(sdk_, grey.data(), greyLen, colour.data(), colourLen), scanlink::kCaptureFailed);
  Accept(scanlink::CAPTURE_IR);

  // The closing command counts too: when the camera refuses it, the call fails although the
  // capture command itself was accepted.
  Refuse(scanlink::CAPTURE_END);
  EXPECT_EQ(scanlink::CaptureImage(sdk_, grey.data(), greyLen, nullptr, 0), scanlink::kCaptureFailed);
  Accept(scanlink::CAPTURE_END);
  // The same camera then succeeds on both sides, which shows that the failures above leave nothing
  // behind.
  EXPECT_EQ(scanlink::CaptureImage(sdk_, grey.data(), greyLen, colour.data(), colourLen), 0);
}

TEST_F(Camera, TimedCaptureWritesTheTimesOfTheSidesAskedFor) {
  std::vector<uint8_t> grey(scanlink::kGreyFrameBytes), colour(scanlink::kColourFrameBytes);
  // The value -7 marks a time that was not written. The first two belong to the grey side and the
  // last two to the colour side.
  int t[4] = {-7, -7, -7, -7};
  EXPECT_EQ(scanlink::CaptureImageTime(sdk_, nullptr, 0, colour.data(), static_cast<int>(colour.size()),
                                       &t[0], &t[1], &t[2], &t[3]), 0);
  EXPECT_EQ(t[0], -7);
  EXPECT_EQ(t[1], -7);
  EXPECT_GE(t[2], 0);
  EXPECT_GE(t[3], 0);
  Refuse(scanlink::CAPTURE_IR);
  EXPECT_NE(scanlink::CaptureImageTime(sdk_, grey.data(), static_cast<int>(grey.size()), nullptr, 0,
                                       &t[0], &t[1], &t[2], &t[3]), 0);
  // A failed side still has its times written: they change from -7 to 0, so a caller doesn't read
  // stale values after an error.
  EXPECT_EQ(t[0], 0);
  EXPECT_EQ(t[1], 0);
}

TEST_F(Camera, LightCommands) {
  // Lights -2 and -1 have separate on commands but share LAMP_OFF, while lights 0 and 1 each have
  // their own off command. A light of 2 or a switch value of 2 is refused before anything is sent.
  struct Case {
    int light, on, result;
    std::vector<uint8_t> sent;
  } cases[] = {{-2, 1, 0, {scanlink::LAMP_A_ON}},   {-2, 0, 0, {scanlink::LAMP_OFF}},
               {-1, 1, 0, {scanlink::LAMP_B_ON}},   {-1, 0, 0, {scanlink::LAMP_OFF}},
               {0, 1, 0, {scanlink::LIGHT0_ON}},    {0, 0, 0, {scanlink::LIGHT0_OFF}},
               {1, 1, 0, {scanlink::LIGHT1_ON}},    {1, 0, 0, {scanlink::LIGHT1_OFF}},
               {2, 1, scanlink::kBadArgument, {}},                   {0, 2, scanlink::kBadArgument, {}}};
  for (const Case& c : cases) {
    EXPECT_EQ(scanlink::SetLight(sdk_, c.light, c.on), c.result) << c.light << "/" << c.on;
    EXPECT_EQ(Commands(), c.sent) << c.light << "/" << c.on;
  }
  // The order is part of the check: light 0 gives way to light 1 around the beep and is switched
  // on again at the end.
  scanlink::Notify(sdk_, 0, true);
  EXPECT_EQ(Commands(), (std::vector<uint8_t>{scanlink::LIGHT0_OFF, scanlink::LIGHT1_ON, scanlink::BEEP_ON,
                                              scanlink::BEEP_OFF, scanlink::LIGHT1_OFF, scanlink::LIGHT0_ON}));
}

TEST_F(Camera, FailedCalibrationCaptureStartsTheCalibrationOver) {
  ASSERT_EQ(scanlink::WriteCalibData(sdk_, 1), 0);
  EXPECT_EQ(sdk_.pCalibrate->haveGrid, 1);
  Refuse(scanlink::CAPTURE_IR);
  // This step reports a failed capture with its own calibration code, whereas step 1 below passes
  // on the plain capture code.
  EXPECT_EQ(scanlink::WriteCalibData(sdk_, 0), scanlink::kCalibrationCaptureFailed);
  ASSERT_NE(sdk_.pCalibrate, nullptr) << "a usable calibration object remains";
  EXPECT_EQ(sdk_.pCalibrate->haveGrid, 0) << "nothing collected is kept";
  EXPECT_EQ(scanlink::WriteCalibData(sdk_, 1), scanlink::kCaptureFailed);
  ASSERT_NE(sdk_.pCalibrate, nullptr);
  // The infrared refusal is still in force, so neither kind of frame can be captured here.
  Refuse(scanlink::CAPTURE_WH);
  EXPECT_EQ(scanlink::CreateCalibrateData(sdk_), scanlink::kCalibrationCaptureFailed);
  ASSERT_NE(sdk_.pCalibrate, nullptr);
  // Processing and the other steps keep answering.
  std::vector<uint8_t> grey(scanlink::kGreyFrameBytes), out(scanlink::kGreyFrameBytes);
  int w = 0, h = 0;
  // With the collected data gone, processing must return an error code and not work from a
  // half-filled calibration.
  EXPECT_EQ(scanlink::ProcessImage(sdk_, grey.data(), 0, 0, out.data(), &w, &h), scanlink::kCalibrationLoadFailed);
  Accept(scanlink::CAPTURE_IR);
  Accept(scanlink::CAPTURE_WH);
  // Recovery needs no reopening: once the camera accepts captures again, the same SDK state
  // collects the grid.
  EXPECT_EQ(scanlink::WriteCalibData(sdk_, 1), 0);
  EXPECT_EQ(sdk_.pCalibrate->haveGrid, 1);
}

TEST_F(Camera, BrightnessStepCapturesWhatItLacksAndLoadsOnlyABlockItRead) {
  // The variable points into the test folder for the whole test, which is why Card_Cam is looked
  // for there and not in the machine's real data folder.
  ScopedEnv appData("SUITE_COMMON_APPDATA", folder_.Path().c_str());
  // A fresh opening: four colour and four grey frames; the camera answers no block request.
  Refuse(scanlink::DEVICE_DATA);
  scanlink::CreateCalibrateData(sdk_);
  std::vector<uint8_t> sent = Commands();
  EXPECT_EQ(Count(sent, scanlink::CAPTURE_WH), 4u);
  EXPECT_EQ(Count(sent, scanlink::CAPTURE_IR), 4u);
  EXPECT_EQ(sdk_.pCalibrate->blockLoaded, 0) << "no block was read";
  EXPECT_TRUE(std::filesystem::is_directory(folder_.Path() / "Card_Cam"));
  // After the white card's grey frames were averaged: colour frames only, and a block read.
  Accept(scanlink::DEVICE_DATA);
  ASSERT_EQ(scanlink::WriteCalibData(sdk_, 0), 0);
  // Throws away the commands of the step above, so the counts below cover only the second
  // CreateCalibrateData call.
  Commands();
  scanlink::CreateCalibrateData(sdk_);
  sent = Commands();
  EXPECT_EQ(Count(sent, scanlink::CAPTURE_WH), 4u);
  EXPECT_EQ(Count(sent, scanlink::CAPTURE_IR), 0u);
  EXPECT_EQ(sdk_.pCalibrate->blockLoaded, 1);
  EXPECT_EQ(sdk_.pCapture->calibrationLoaded, 0) << "the next processing loads the new data";
}

TEST_F(Camera, ChipStatusesAndTheReadersSteps) {
  // One command at a time gets a forced status, and the other must still return 0. Search maps 7
  // to no card and select maps 8 to a failed selection; the other statuses tried, 3 and 1, become
  // kBadArgument.
  struct Case {
    uint8_t command, status;
    int search, select;
  } cases[] = {{scanlink::SEARCH_CARD, 7, scanlink::kNoCard, 0}, {scanlink::SEARCH_CARD, 3, scanlink::kBadArgument, 0},
               {scanlink::SELECT_CARD, 8, 0, scanlink::kSelectFailed}, {scanlink::SELECT_CARD, 1, 0, scanlink::kBadArgument}};
  camera_->MutableSetup().cardBlock = testkit::MakeChipBlock({}, testkit::MakeChipPhoto());
  // StartRfid returns 1 on success, unlike the calls here that return 0.
  ASSERT_EQ(scanlink::StartRfid(sdk_), 1);
  for (const Case& c : cases) {
    // Assigning the whole map drops the override of the previous case.
    camera_->MutableSetup().statusOverride = {{c.command, c.status}};
    EXPECT_EQ(scanlink::SearchCard(sdk_), c.search);
    EXPECT_EQ(scanlink::SelectCard(sdk_), c.select);
  }
  camera_->MutableSetup().statusOverride.clear();
  // The reader does not start: no stop is sent.
  Refuse(scanlink::RFID_START);
  Commands();
  IDInfo info{};
  EXPECT_EQ(scanlink::ReadG2Info(sdk_, &info, folder_.File("card.bmp").c_str(), true), 0);
  EXPECT_EQ(Count(Commands(), scanlink::RFID_STOP), 0u);
}

TEST_F(Camera, OneCallReadersRefuseOtherDocumentTypesWithoutCapturing) {
  IDInfo info{};
  // Both values of the last argument are tried, since each could lead to a capture.
  for (int docType : {2, 8}) {
    EXPECT_EQ(scanlink::ReadInfo(sdk_, docType, &info, "image_color.bmp", false), 0);
    EXPECT_EQ(scanlink::ReadInfo(sdk_, docType, &info, "image_color.bmp", true), 0);
  }
  EXPECT_TRUE(Commands().empty());
}

TEST_F(Camera, ChipReadWithoutPhotoDecoderFillsTheRecordAndReportsThePhoto) {
  // A destructor restores the folder, so this also happens when an ASSERT leaves the test early.
  // It runs before the fixture removes the test folder, which must not be the current one by then.
  struct CurrentFolder {
    std::filesystem::path saved = std::filesystem::current_path();
    ~CurrentFolder() { std::filesystem::current_path(saved); }
  } restore;
  // Picture.wlt is written relative to the current folder, so the test moves there to find it.
  std::filesystem::current_path(folder_.Path());
  camera_->MutableSetup().cardBlock = testkit::MakeChipBlock({}, testkit::MakeChipPhoto());
  ASSERT_EQ(scanlink::StartRfid(sdk_), 1);
  IDResult r{};
  // The photo is the last thing to fail: the text fields and the raw photo file must be in place
  // despite the error code.
  EXPECT_EQ(scanlink::SsReadCard(sdk_, &r), scanlink::kChipPhotoFailed);
  EXPECT_STREQ(r.idNumber, "11010119900101123X");
  EXPECT_EQ(folder_.Read("Picture.wlt").size(), 1024u);
}

}  // namespace
}  // namespace scanlink_test
