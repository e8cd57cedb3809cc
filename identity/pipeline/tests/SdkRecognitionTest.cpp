// The scanner SDK's recognition wrapper reaching this library: ScanLink loads the recogniser
// from its own folder, and IO_IdentifyCard_File on a rendered card fills IDResult from it. The
// folder links to the very library this test runs against, so the ground-truth character
// recogniser installed here is the one the SDK's call uses.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "GroundTruthRecogniser.h"
#include "TestSupport.h"
#include "scanlink/ScanLink.h"
#include "testkit/IdCard.h"
#include "zdv/zdv.h"

namespace {

namespace fs = std::filesystem;

// Builds a private folder holding the wrapper, its helper libraries and its data files, loads the
// wrapper from there with dlopen and calls it through entry points looked up by name. SetUp has
// the folder and both environment variables ready before the load. The test body then installs a
// recogniser that knows the rendered card, initialises, and identifies the front and then the
// back. Each result field is compared with the text the renderer reports for that side.
class SdkRecognition : public ::testing::Test {
 protected:
  void SetUp() override {
    zdv::ResetZdvLibrary();
    for (const char* lib : {VQ_MISC_LIB, VQ_DIB_LIB, IMAGE_PROCESS_LIB})
      fs::copy_file(lib, fs::path(folder.Path()) / fs::path(lib).filename());
    // The loader knows a library by its file identity, so the link yields the copy already loaded;
    // a real copy would bring its own globals, without the recogniser installed here. The target
    // must be absolute, since a relative one would be resolved from the temporary folder.
    fs::create_symlink(fs::canonical(VQ_ZDV_LIB), fs::path(folder.Path()) / "libvq_zdv.so");
    fs::copy_file(SCANLINK_LIB, folder.File("libScanLink.so"));
    zdv_test::WriteDataFiles(folder.Path());
    setenv("SCANLINK_DEVICE", "simulated", 1);
    setenv("SCANLINK_SIM_DIR", folder.Path().c_str(), 1);
    // RTLD_NOW makes an unresolved symbol fail here instead of in the middle of a call.
    sdk = dlopen(folder.File("libScanLink.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(sdk, nullptr) << dlerror();
  }
  // Runs even after the assertion in SetUp fails, hence the null check.
  void TearDown() override {
    if (sdk) dlclose(sdk);
    unsetenv("SCANLINK_DEVICE");
    unsetenv("SCANLINK_SIM_DIR");
    zdv::ResetZdvLibrary();
  }
  // The signature given as Fn is not checked against the library. A missing name is a non-fatal
  // failure and returns null, so callers test the pointer before calling.
  template <class Fn>
  Fn* Get(const char* name) {
    auto* fn = reinterpret_cast<Fn*>(dlsym(sdk, name));
    EXPECT_NE(fn, nullptr) << name;
    return fn;
  }

  zdv_test::TempFolder folder;
  void* sdk = nullptr;
};

TEST_F(SdkRecognition, IdentifyCardFileFillsIdResultFromTheRecogniser) {
  const testkit::IdPerson person = testkit::MakePerson(31, 2);
  testkit::IdCardEffects effects;
  effects.angleDegrees = 1.0;
  effects.jpegQuality = 85;
  const testkit::IdCardImage front = testkit::RenderIdCard(person, 2, testkit::CardSide::kFront, effects, 31);
  const testkit::IdCardImage back = testkit::RenderIdCard(person, 2, testkit::CardSide::kBack, {}, 31);
  ASSERT_TRUE(testkit::SaveIdCard(front, folder.File("idCardFile.jpg")));
  ASSERT_TRUE(testkit::SaveIdCard(back, folder.File("back.bmp")));

  auto initOcr = Get<int(const char*)>("IO_InitOCR");
  auto identify = Get<int(const char*, int, const char*, IDResult*)>("IO_IdentifyCard_File");
  ASSERT_TRUE(initOcr && identify);
  // The test keeps its own reference, to read the call count and change the card later.
  auto recogniser = std::make_shared<zdv_test::GroundTruthRecogniser>(front);
  zdv::InstallCharRecogniser(recogniser);
  ASSERT_EQ(initOcr(""), 0);

  IDResult r{};
  ASSERT_EQ(identify(folder.File("idCardFile.jpg").c_str(), 2, folder.File("head.bmp").c_str(), &r),
            0);
  EXPECT_GT(recogniser->lineCalls, 4) << "the SDK's call reached this library's pipeline";
  EXPECT_EQ(std::string(r.name), front.fields.at("name"));
  EXPECT_EQ(std::string(r.sex), front.fields.at("sex"));
  EXPECT_EQ(std::string(r.nation), front.fields.at("nation"));
  EXPECT_EQ(std::string(r.birthDate), front.fields.at("birth"));
  EXPECT_EQ(std::string(r.idNumber), front.fields.at("number"));
  EXPECT_EQ(std::string(r.address), front.fields.at("address"));
  EXPECT_TRUE(fs::exists(folder.File("head.bmp")));

  recogniser->SetCard(back);
  // Cleared so that no text from the front can satisfy the checks on the back.
  r = IDResult{};
  ASSERT_EQ(identify(folder.File("back.bmp").c_str(), 2, nullptr, &r), 0);
  EXPECT_EQ(std::string(r.issuingAuthority), back.fields.at("authority"));
  EXPECT_EQ(std::string(r.validFrom), back.fields.at("validFrom"));
  EXPECT_EQ(std::string(r.validTo), back.fields.at("validTo"));
}

}  // namespace
