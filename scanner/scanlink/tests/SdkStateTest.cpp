// The SDK's module state across openings: what survives a failed or window-less reopening.
#include <gtest/gtest.h>

#include <filesystem>

#include "ResultCodes.h"
#include "SdkState.h"
#include "SimulatedCamera.h"
#include "TestFolder.h"

namespace scanlink_test {
namespace {

using scanlink::CompanionEntries;
using scanlink::SdkState;

int window = 0;

// Every bound entry, as untyped addresses.
std::vector<const void*> EntryAddresses(const CompanionEntries& e) {
  // The list is kept by hand: an entry added to CompanionEntries but not here is left out of the
  // null and non-null checks below.
  return {reinterpret_cast<const void*>(e.zdv_create_distort_data),
          reinterpret_cast<const void*>(e.zdv_create_brightness_data),
          reinterpret_cast<const void*>(e.zdv_init_calibrate_param),
          reinterpret_cast<const void*>(e.zdv_free_calibrate_param),
          reinterpret_cast<const void*>(e.zdv_image_process),
          reinterpret_cast<const void*>(e.VQ_DibLoad),
          reinterpret_cast<const void*>(e.VQ_DibSave),
          reinterpret_cast<const void*>(e.VQ_DibFree),
          reinterpret_cast<const void*>(e.zdv_initialize_cap),
          reinterpret_cast<const void*>(e.zdv_recognise_image_buff_cap),
          reinterpret_cast<const void*>(e.zdv_recognise_file_cap),
          reinterpret_cast<const void*>(e.misc_recognise),
          reinterpret_cast<const void*>(e.misc_initialize),
          reinterpret_cast<const void*>(e.misc_recognise_image_buff)};
}

// Has to be called before HasScanner, which gets its bus from this factory. Each call of the
// factory makes a new camera.
void UseSimulatedCamera(SdkState& sdk) {
  sdk.busFactory = [] {
    return scanlink::MakeSimulatedBus({std::make_shared<scanlink::SimulatedCamera>()});
  };
}

// Marks that later work sets once the libraries hold state for the objects.
void MarkLibraryState(SdkState& sdk) {
  // Both objects must exist, so this comes after a successful opening. The marks are set by hand;
  // no calibration is loaded and no recogniser started.
  sdk.pCapture->calibrationLoaded = 1;
  sdk.pOCR->enginesStarted = 1;
}

TEST(SdkState, OpeningBindsEveryEntryAndTheRecogniserStartsFirst) {
  TestFolder folder;
  LayCompanions(folder, Layout::kAll);
  SdkState sdk;
  ASSERT_EQ(scanlink::InitOcr(sdk, folder.Path().string()), 0);
  EXPECT_TRUE(sdk.companions.Bound());
  for (const void* entry : EntryAddresses(sdk.companions.Entries())) EXPECT_NE(entry, nullptr);
  // Start-up of the recognisers stops at the first library that does not report success.
  EXPECT_EQ(sdk.companions.Entries().misc_initialize(folder.Path().c_str(), ""), 0);
}

// Removing ZDV_Image_Process, the last in loading order, lets the other three be found before the
// opening fails. Even so every entry must be null, since any left over would point into an
// unloaded library.
TEST(SdkState, FailedReopeningClearsEveryEntryAndKeepsTheObjects) {
  TestFolder folder;
  LayCompanions(folder, Layout::kAll);
  SdkState sdk;
  ASSERT_EQ(scanlink::InitOcr(sdk, folder.Path().string()), 0);
  MarkLibraryState(sdk);
  // Kept as an address to compare with: the same address afterwards means the object was kept, not
  // built anew.
  const scanlink::COcr* ocr = sdk.pOCR.get();

  std::filesystem::remove(folder.File("libZDV_Image_Process.so"));
  EXPECT_EQ(scanlink::HasScanner(sdk, folder.Path().string(), &window), scanlink::kLibraryMissing);
  EXPECT_FALSE(sdk.companions.Bound());
  for (const void* entry : EntryAddresses(sdk.companions.Entries())) EXPECT_EQ(entry, nullptr);
  // Fatal, because the checks after it go through these objects.
  ASSERT_EQ(sdk.pOCR.get(), ocr) << "the objects stay as they were";
  EXPECT_EQ(sdk.pCapture->calibrationLoaded, 0) << "the correction library lost its calibration";
  EXPECT_EQ(sdk.pOCR->enginesStarted, 0) << "the recognisers must be started again";
}

// A null window gives kNoScanner, but only after the libraries have been loaded again. The new
// copies know nothing of earlier calibration or start-up, so both marks must fall back to 0, while
// the link and its open device stay. Keeping a mark would let later work skip a start that the new
// copy still needs.
TEST(SdkState, WindowlessReopeningReloadsAndForgetsLibraryState) {
  TestFolder folder;
  LayCompanions(folder, Layout::kAll);
  SdkState sdk;
  UseSimulatedCamera(sdk);
  ASSERT_EQ(scanlink::HasScanner(sdk, folder.Path().string(), &window), 0);
  MarkLibraryState(sdk);
  const scanlink::CUsb* link = sdk.pUsb.get();

  EXPECT_EQ(scanlink::HasScanner(sdk, folder.Path().string(), nullptr), scanlink::kNoScanner);
  EXPECT_TRUE(sdk.companions.Bound()) << "the libraries stay loaded and bound";
  ASSERT_EQ(sdk.pUsb.get(), link);
  EXPECT_TRUE(sdk.pUsb->HasDevice()) << "the open device is kept";
  EXPECT_EQ(sdk.pCapture->calibrationLoaded, 0);
  EXPECT_EQ(sdk.pOCR->enginesStarted, 0);
}

// On a first opening the bus has no camera, and everything made on the way is undone: no library
// loaded and all four objects null. This differs from a failed reopening, which keeps the objects
// that were there before.
TEST(SdkState, OpeningWithoutCameraLeavesNothing) {
  TestFolder folder;
  LayCompanions(folder, Layout::kAll);
  SdkState sdk;
  sdk.busFactory = [] { return scanlink::MakeSimulatedBus({}); };
  EXPECT_EQ(scanlink::HasScanner(sdk, folder.Path().string(), &window), scanlink::kNoScanner);
  EXPECT_FALSE(sdk.companions.Loaded());
  EXPECT_EQ(sdk.pCapture, nullptr);
  EXPECT_EQ(sdk.pOCR, nullptr);
  EXPECT_EQ(sdk.pCalibrate, nullptr);
  EXPECT_EQ(sdk.pUsb, nullptr);
}

}  // namespace
}  // namespace scanlink_test
