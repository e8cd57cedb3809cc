// The SDK as a caller sees it: a copy of the library in a folder of its own, with the companion
// libraries a test lays beside it, bound by name.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "LoadedSdk.h"
#include "ResultCodes.h"
#include "TestFolder.h"
#include "scanlink/ScanLink.h"

namespace scanlink_test {
namespace {

// RTLD_NOLOAD gives a handle only if the library is already in the process, so asking never loads
// it. A handle that is returned counts as one more reference; without the dlclose the query itself
// would keep the library loaded and spoil later checks.
bool IsLoaded(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  dlclose(handle);
  return true;
}

// One flag per companion in the order of CompanionFileNames: vq_misc, vq_dib, vq_zdv,
// ZDV_Image_Process. The full path in the test's own folder is asked for, so a copy loaded from
// another folder is not what is being looked for.
std::vector<bool> LoadedCompanions(const TestFolder& folder) {
  std::vector<bool> loaded;
  for (const std::string& name : CompanionFileNames()) loaded.push_back(IsLoaded(folder.File(name)));
  return loaded;
}

// Compared whole against LoadedCompanions, so the length has to follow CompanionFileNames: with a
// fifth companion both constants need a fifth entry, or every comparison fails.
const std::vector<bool> kAllLoaded = {true, true, true, true};
const std::vector<bool> kNoneLoaded = {false, false, false, false};

int window = 0;  // the caller's notification token

enum class Opening { kHasScanner, kHasScannerNoWindow, kInitOcr };
enum class Device { kSimulated, kUsb };

// One row of the opening table: the companions laid out, the call made, the device setting, and
// then the two things checked, the return code and which libraries are still in the process
// afterwards.
struct OpeningCase {
  const char* label;
  Layout layout;
  Opening opening;
  Device device;
  int expected;
  std::vector<bool> loadedAfter;
};

// The return code alone does not tell what is left behind. Without a camera and with a null window
// the code is kNoScanner both times, but the first unloads all four libraries and the second keeps
// them. A missing library or entry also leaves none: with vq_zdv absent, vq_misc and vq_dib come
// earlier in the loading order and still must be gone.
TEST(SdkExports, OpeningResultAndLibrariesLeftLoaded) {
  const OpeningCase cases[] = {
      {"simulated camera, all companions", Layout::kAll, Opening::kHasScanner, Device::kSimulated,
       0, kAllLoaded},
      {"usb, no camera attached", Layout::kAll, Opening::kHasScanner, Device::kUsb, scanlink::kNoScanner,
       kNoneLoaded},
      {"null window", Layout::kAll, Opening::kHasScannerNoWindow, Device::kSimulated, scanlink::kNoScanner,
       kAllLoaded},
      {"vq_misc missing", Layout::kNoMisc, Opening::kHasScanner, Device::kSimulated, scanlink::kLibraryMissing,
       kNoneLoaded},
      {"vq_dib missing", Layout::kNoDib, Opening::kHasScanner, Device::kSimulated, scanlink::kLibraryMissing,
       kNoneLoaded},
      {"vq_zdv missing", Layout::kNoZdv, Opening::kHasScanner, Device::kSimulated, scanlink::kLibraryMissing,
       kNoneLoaded},
      {"ZDV_Image_Process missing", Layout::kNoImageProcess, Opening::kHasScanner,
       Device::kSimulated, scanlink::kLibraryMissing, kNoneLoaded},
      {"vq_dib lacking VQ_DibFree", Layout::kDibLackingEntry, Opening::kHasScanner,
       Device::kSimulated, scanlink::kFunctionMissing, kNoneLoaded},
      {"files only, no device needed", Layout::kAll, Opening::kInitOcr, Device::kUsb, 0,
       kAllLoaded},
      {"files only, vq_dib missing", Layout::kNoDib, Opening::kInitOcr, Device::kUsb, scanlink::kLibraryMissing,
       kNoneLoaded},
      {"files only, lacking entry", Layout::kDibLackingEntry, Opening::kInitOcr, Device::kUsb,
       scanlink::kFunctionMissing, kNoneLoaded},
  };
  for (const OpeningCase& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case gets its own folder and its own copy of the SDK, so no module state passes from
    // one row to the next. Declared first, the folder is destroyed last, after the SDK has been
    // closed and the variable restored.
    TestFolder folder;
    LayCompanions(folder, c.layout);
    // A null value unsets the variable, so the USB rows do not pick up a simulated device from the
    // environment the tests are started in.
    ScopedEnv device("SCANLINK_DEVICE", c.device == Device::kSimulated ? "simulated" : nullptr);
    LoadedSdk sdk(folder);
    int result = 0;
    switch (c.opening) {
      case Opening::kHasScanner:
        // Get casts the address to the type written here without any check, so the signature has
        // to agree with the export's. A missing name throws, which fails the test.
        result = sdk.Get<int(const char*, void*)>("IO_HasScanner")("CardCam", &window);
        break;
      case Opening::kHasScannerNoWindow:
        result = sdk.Get<int(const char*, void*)>("IO_HasScanner")("CardCam", nullptr);
        break;
      case Opening::kInitOcr:
        result = sdk.Get<int(const char*)>("IO_InitOCR")("");
        break;
    }
    EXPECT_EQ(result, c.expected);
    // Has to be read while sdk is still in scope, as the row is about what the opening leaves
    // loaded, not what unloading the SDK does.
    EXPECT_EQ(LoadedCompanions(folder), c.loadedAfter);
  }
}

// Looks up the exports once, in the constructor, and throws if one is missing. The pointers lead
// into the loaded library and hold only as long as the LoadedSdk, so an Api has to be declared
// after it.
struct Api {
  explicit Api(const LoadedSdk& sdk)
      : hasScanner(sdk.Get<int(const char*, void*)>("IO_HasScanner")),
        initOcr(sdk.Get<int(const char*)>("IO_InitOCR")),
        initComm(sdk.Get<int(int)>("IO_InitComm")),
        initG2Comm(sdk.Get<int()>("IO_InitG2Comm")),
        closeComm(sdk.Get<int(int)>("IO_CloseComm")),
        closeG1Comm(sdk.Get<int()>("IO_CloseG1Comm")),
        getVersion(sdk.Get<int(char*, int)>("IO_GetVersion")),
        getVidPid(sdk.Get<void(int*, int*)>("IO_GetVidPid")),
        setFtLight(sdk.Get<int(int, int)>("IO_SetFTLight")),
        identifyFile(sdk.Get<int(const char*, int, const char*, IDResult*)>("IO_IdentifyCard_File")) {}
  int (*hasScanner)(const char*, void*);
  int (*initOcr)(const char*);
  int (*initComm)(int);
  int (*initG2Comm)();
  int (*closeComm)(int);
  int (*closeG1Comm)();
  int (*getVersion)(char*, int);
  void (*getVidPid)(int*, int*);
  int (*setFtLight)(int, int);
  int (*identifyFile)(const char*, int, const char*, IDResult*);

  // The version query with a fresh buffer; the bytes are returned through `bytes`.
  int Version(std::string* bytes = nullptr, int length = 8) const {
    // The filler 0x55 differs from the zeros expected after the version text, so a byte the SDK
    // did not write shows up. All `length` bytes are handed back, without stopping at the first
    // zero.
    std::vector<char> buffer(static_cast<size_t>(length), '\x55');
    const int result = getVersion(buffer.data(), length);
    if (bytes) bytes->assign(buffer.begin(), buffer.end());
    return result;
  }
};

// Walks one loaded SDK through its states and uses the version query to tell them apart:
// kNoScanner when there are no objects, kVersionFailed when there is a link but no device, and 0
// when a camera is open. The steps build on each other, so their order matters.
TEST(SdkExports, VersionAndIdentifiersThroughTheLifecycle) {
  TestFolder folder;
  LayCompanions(folder, Layout::kAll);
  TestFolder camera;
  // The simulated camera takes its version from this file, through SCANLINK_SIM_DIR. It holds five
  // bytes while the query below asks for eight, so the remaining three are expected as zeros.
  camera.Write("version.bin", {'V', '2', '.', '0', '7'});
  ScopedEnv device("SCANLINK_DEVICE", "simulated");
  ScopedEnv cameraFolder("SCANLINK_SIM_DIR", camera.Path().c_str());
  LoadedSdk sdk(folder);
  Api api(sdk);

  int vid = 0, pid = 0;
  api.getVidPid(&vid, &pid);
  EXPECT_EQ(vid, 0x1209);
  EXPECT_EQ(pid, 0x0001);
  EXPECT_EQ(api.Version(), scanlink::kNoScanner) << "not opened";

  // Opening for files creates the objects but no device, which is why the same query now fails
  // with a different code than before opening.
  ASSERT_EQ(api.initOcr(""), 0);
  EXPECT_EQ(api.Version(), scanlink::kVersionFailed) << "files only: a link without a device";
  EXPECT_EQ(api.setFtLight(0, 1), scanlink::kNoDevice);

  ASSERT_EQ(api.hasScanner("CardCam", &window), 0);
  std::string bytes;
  EXPECT_EQ(api.Version(&bytes, 8), 0);
  // The explicit length 8 is needed; without it the string would end at the first zero and hold
  // only five characters.
  EXPECT_EQ(bytes, std::string("V2.07\0\0\0", 8)) << "the camera's bytes, as many as asked";
  EXPECT_EQ(api.Version(nullptr, 0), scanlink::kVersionFailed) << "nothing to read into";
  // Reset so that the second query has to write both values again to pass.
  vid = pid = 0;
  api.getVidPid(&vid, &pid);
  EXPECT_EQ(vid, 0x1209);
  EXPECT_EQ(pid, 0x0001);
  // Null pointers are accepted; the check is only that the call returns.
  api.getVidPid(nullptr, nullptr);

  // The port decides whether anything happens: 8 gives 0 and leaves the SDK open, 3 gives 1 and
  // closes it. Closing drops the objects but not the companion libraries, and closing again still
  // gives 1.
  EXPECT_EQ(api.closeComm(8), 0);
  EXPECT_EQ(api.Version(), 0) << "port 8 leaves the SDK open";
  EXPECT_EQ(api.closeComm(3), 1);
  EXPECT_EQ(api.Version(), scanlink::kNoScanner) << "closed";
  EXPECT_EQ(LoadedCompanions(folder), kAllLoaded) << "closing keeps the libraries";
  EXPECT_EQ(api.closeComm(7), 1) << "closing twice";
  EXPECT_EQ(api.closeG1Comm(), 1);

  // Here 1 means opened and 0 means not, the reverse of IO_HasScanner, where 0 is success. Ports 2
  // and 8 lie just outside the range; 3 opens the camera.
  EXPECT_EQ(api.initComm(2), 0);
  EXPECT_EQ(api.initComm(8), 0);
  EXPECT_EQ(api.Version(), scanlink::kNoScanner) << "ports out of range open nothing";
  EXPECT_EQ(api.initComm(3), 1);
  EXPECT_EQ(api.Version(), 0);
  EXPECT_EQ(api.initG2Comm(), 1) << "opening again while open";
  EXPECT_EQ(api.Version(), 0);
}

// IO_InitComm has a single value for failure: port 5 is within the range, yet without a camera the
// result is the same 0 as for a refused port. As with IO_HasScanner, the libraries are unloaded
// again.
TEST(SdkExports, InitCommWithoutCameraGivesZero) {
  TestFolder folder;
  LayCompanions(folder, Layout::kAll);
  ScopedEnv device("SCANLINK_DEVICE", nullptr);
  LoadedSdk sdk(folder);
  Api api(sdk);
  EXPECT_EQ(api.initComm(5), 0);
  EXPECT_EQ(LoadedCompanions(folder), kNoneLoaded);
}

TEST(SdkExports, FailedReopeningLeavesNoLibraryReachable) {
  TestFolder folder;
  LayCompanions(folder, Layout::kAll);
  LoadedSdk sdk(folder);
  Api api(sdk);
  ASSERT_EQ(api.initOcr(""), 0);
  // Linux lets a loaded library's file be deleted and keeps its mapping, so the first opening is
  // not disturbed. The loss shows only when the next opening loads the companions afresh.
  std::filesystem::remove(folder.File("libvq_dib.so"));
  EXPECT_EQ(api.hasScanner("CardCam", &window), scanlink::kLibraryMissing);
  EXPECT_EQ(LoadedCompanions(folder), (std::vector<bool>{false, false, false, false}));
  IDResult record;
  std::memset(&record, 0x7A, sizeof record);
  // With the libraries gone the recognisers cannot run, and the call has to report that instead of
  // going through an entry of an unloaded library.
  EXPECT_EQ(api.identifyFile("idCardFile.bmp", 2, "", &record), scanlink::kRecognisersFailed);
  EXPECT_EQ(record.name[0], 0x7A) << "the record is untouched";
  // kNoScanner here would mean that the failed reopening had dropped the objects too.
  EXPECT_EQ(api.Version(), scanlink::kVersionFailed) << "the objects stay: a link without a device";
}

// No companions are laid out and nothing is opened: both queries are answered by the SDK library
// alone. Types 1 to 7 are supported, with 0 and 8 as the nearest refused values.
TEST(SdkExports, SupportQueries) {
  TestFolder folder;
  LoadedSdk sdk(folder);
  auto support = sdk.Get<int(int)>("IO_Support");
  const std::pair<int, int> cases[] = {{-1, 0}, {0, 0}, {1, 1}, {4, 1}, {7, 1}, {8, 0}, {11, 0}};
  for (const auto& [docType, expected] : cases) EXPECT_EQ(support(docType), expected) << docType;

  auto list = sdk.Get<int(int*)>("IO_GetSupportList");
  // The -5 in the eighth place guards the end: the call writes exactly seven numbers, so a
  // caller's array needs room for at least seven.
  int types[8] = {0, 0, 0, 0, 0, 0, 0, -5};
  EXPECT_EQ(list(types), 1);
  EXPECT_EQ(std::vector<int>(types, types + 8), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, -5}));
  EXPECT_EQ(list(nullptr), 0);
}

// The CZDVDll2 names are mangled by the Itanium C++ ABI: C1 and C2 are the complete and base
// object constructors, D0 the deleting and D1 the complete destructor, aS the assignment. Renaming
// the class, moving it into a namespace or changing a parameter changes these names and breaks
// callers that bind them.
const char* const kExports[] = {
    "IO_HasScanner",    "IO_InitOCR",        "IO_InitOCRA",        "IO_InitOCRB",
    "IO_InitComm",      "IO_InitG1Comm",     "IO_InitG2Comm",      "IO_CloseComm",
    "IO_CloseG1Comm",   "IO_CloseG2Comm",    "IO_CaptureImage",    "IO_CaptureImageTime",
    "IO_ProcessImage",  "IO_GetIDImage_Buff", "IO_GetIDImage_File", "IO_GetIDResult",
    "IO_IdentifyCard_Buff", "IO_IdentifyCard_File", "IO_ReadInfo", "IO_ReadInfo2",
    "IO_ReadG1Info",    "IO_ReadG1Info2",    "IO_ReadG2Info",      "IO_ReadG2Info2",
    "IO_StartRFID",     "IO_StopRFID",       "IO_SearchCard",      "IO_SelectCard",
    "IO_ReadCard",      "IO_SSReadCard",     "IO_Notify",          "IO_NotifyBeep",
    "IO_NotifyLight",   "IO_SetFTLight",     "IO_GetDevTopState",  "IO_GetRFIDState",
    "IO_GetVersion",    "IO_GetVidPid",      "IO_Support",         "IO_GetSupportList",
    "IO_SetReg",        "IO_CoincideCamera", "IO_WriteCalibData",  "IO_ReadCalibData",
    "IO_CreateCalibrateData",
    // CZDVDll2: constructors, copy constructor, destructors, assignment, virtual table.
    "_ZN8CZDVDll2C1Ev", "_ZN8CZDVDll2C2Ev", "_ZN8CZDVDll2C1ERKS_", "_ZN8CZDVDll2D0Ev",
    "_ZN8CZDVDll2D1Ev", "_ZN8CZDVDll2aSERKS_", "_ZTV8CZDVDll2"};

TEST(SdkExports, EveryExportIsPresent) {
  TestFolder folder;
  LoadedSdk sdk(folder);
  // Symbol is used instead of Get because it returns null where Get throws, so one run lists every
  // missing name instead of stopping at the first.
  for (const char* name : kExports) EXPECT_NE(sdk.Symbol(name), nullptr) << name;
}

// Every export with harmless arguments (null records and buffers), in the order given.
uint8_t* const nb = nullptr;
int* const ni = nullptr;

// The closures hold a reference to sdk and look their export up at each call, so they must not
// outlive the LoadedSdk. Results are dropped; a call passes by returning. The position in the list
// matters, as the test below runs it forwards, backwards and by odd and even index.
std::vector<std::function<void()>> EveryCall(const LoadedSdk& sdk) {
  return {
      [&] { sdk.Get<int(const char*, void*)>("IO_HasScanner")("CardCam", &window); },
      [&] { sdk.Get<int(const char*)>("IO_InitOCR")(nullptr); },
      [&] { sdk.Get<int()>("IO_InitOCRA")(); },
      [&] { sdk.Get<int(const char*, const char*)>("IO_InitOCRB")(nullptr, nullptr); },
      [&] { sdk.Get<int(int)>("IO_InitComm")(4); },
      [&] { sdk.Get<int()>("IO_InitG1Comm")(); },
      [&] { sdk.Get<int()>("IO_InitG2Comm")(); },
      [&] { sdk.Get<int(int)>("IO_CloseComm")(6); },
      [&] { sdk.Get<int()>("IO_CloseG1Comm")(); },
      [&] { sdk.Get<int()>("IO_CloseG2Comm")(); },
      [&] { sdk.Get<int(uint8_t*, int, uint8_t*, int)>("IO_CaptureImage")(nb, 0, nb, 0); },
      [&] {
        sdk.Get<int(uint8_t*, int, uint8_t*, int, int*, int*, int*, int*)>("IO_CaptureImageTime")(
            nb, 0, nb, 0, ni, ni, ni, ni);
      },
      [&] { sdk.Get<int(uint8_t*, int, int, uint8_t*, int*, int*)>("IO_ProcessImage")(nb, 0, 1, nb, ni, ni); },
      [&] { sdk.Get<int(int, int, uint8_t*, int*, int*)>("IO_GetIDImage_Buff")(2, 1, nb, ni, ni); },
      [&] { sdk.Get<int(int, int, int, const char*)>("IO_GetIDImage_File")(1, 2, 100, nullptr); },
      [&] {
        sdk.Get<int(int, const char*, const char*, const char*, const char*, int, IDResult*)>(
            "IO_GetIDResult")(2, nullptr, nullptr, nullptr, nullptr, 100, nullptr);
      },
      [&] {
        sdk.Get<int(const uint8_t*, int, int, int, int, IDResult*)>("IO_IdentifyCard_Buff")(
            nb, 0, 0, 2, 2, nullptr);
      },
      [&] {
        sdk.Get<int(const char*, int, const char*, IDResult*)>("IO_IdentifyCard_File")(
            nullptr, 2, nullptr, nullptr);
      },
      [&] { sdk.Get<int(int, IDInfo*)>("IO_ReadInfo")(3, nullptr); },
      [&] { sdk.Get<int(int, IDInfo*, const char*)>("IO_ReadInfo2")(3, nullptr, nullptr); },
      [&] { sdk.Get<int(IDInfo*)>("IO_ReadG1Info")(nullptr); },
      [&] { sdk.Get<int(IDInfo*, const char*)>("IO_ReadG1Info2")(nullptr, nullptr); },
      [&] { sdk.Get<int(IDInfo*)>("IO_ReadG2Info")(nullptr); },
      [&] { sdk.Get<int(IDInfo*, const char*)>("IO_ReadG2Info2")(nullptr, nullptr); },
      [&] { sdk.Get<int()>("IO_StartRFID")(); },
      [&] { sdk.Get<int()>("IO_StopRFID")(); },
      [&] { sdk.Get<int()>("IO_SearchCard")(); },
      [&] { sdk.Get<int()>("IO_SelectCard")(); },
      [&] { sdk.Get<int(IDResult*)>("IO_ReadCard")(nullptr); },
      [&] { sdk.Get<int(IDResult*)>("IO_SSReadCard")(nullptr); },
      [&] { sdk.Get<int(int)>("IO_Notify")(0); },
      [&] { sdk.Get<void(int)>("IO_NotifyBeep")(0); },
      [&] { sdk.Get<int(int)>("IO_NotifyLight")(0); },
      [&] { sdk.Get<int(int, int)>("IO_SetFTLight")(1, 1); },
      [&] { sdk.Get<int()>("IO_GetDevTopState")(); },
      [&] { sdk.Get<int()>("IO_GetRFIDState")(); },
      [&] { sdk.Get<int(char*, int)>("IO_GetVersion")(nullptr, 16); },
      [&] { sdk.Get<void(int*, int*)>("IO_GetVidPid")(nullptr, nullptr); },
      [&] { sdk.Get<int(int)>("IO_Support")(3); },
      [&] { sdk.Get<int(int*)>("IO_GetSupportList")(nullptr); },
      [&] { sdk.Get<void(unsigned char*)>("IO_SetReg")(nullptr); },
      [&] { sdk.Get<void(int)>("IO_CoincideCamera")(1); },
      [&] { sdk.Get<void(int)>("IO_CoincideCamera")(0); },
      [&] { sdk.Get<int(int)>("IO_WriteCalibData")(1); },
      [&] { sdk.Get<int(void*, int, int)>("IO_ReadCalibData")(nullptr, 1908, 1); },
      [&] { sdk.Get<int()>("IO_CreateCalibrateData")(); },
  };
}

// Looks for crashes and missing exports, not for results. Both directions are needed: forwards,
// the calls from IO_CaptureImage on come after the three closing calls, while the second backward
// round starts them right after IO_HasScanner, the last call of the round before, and so with an
// open camera.
TEST(SdkExports, EveryExportIsSafeInAnyOrder) {
  TestFolder folder;
  LayCompanions(folder, Layout::kAll);
  ScopedEnv device("SCANLINK_DEVICE", "simulated");
  LoadedSdk sdk(folder);
  std::vector<std::function<void()>> calls = EveryCall(sdk);
  for (int round = 0; round < 2; ++round) {
    for (auto& call : calls) call();
  }
  for (int round = 0; round < 2; ++round) {
    for (auto call = calls.rbegin(); call != calls.rend(); ++call) (*call)();
  }
  // Every other one, starting closed and from a library-less state.
  sdk.Get<int()>("IO_CloseG1Comm")();
  // Without this file every later IO_HasScanner or IO_InitOCR fails and unloads the rest, so the
  // calls below run with no companion entries bound.
  std::filesystem::remove(folder.File("libvq_zdv.so"));
  sdk.Get<int(const char*, void*)>("IO_HasScanner")("CardCam", &window);
  // Odd positions first, then even ones, gives each call other neighbours than in the full rounds.
  for (size_t i = 1; i < calls.size(); i += 2) calls[i]();
  for (size_t i = 0; i < calls.size(); i += 2) calls[i]();
}

// The class has no state of its own: its constructor and destructor work on the same module state
// as the IO_ functions. Constructing an instance therefore drops the objects of an SDK opened
// through IO_HasScanner, and destroying it unloads the libraries.
TEST(SdkExports, ModuleClassActsOnTheModuleState) {
  TestFolder folder;
  LayCompanions(folder, Layout::kAll);
  ScopedEnv device("SCANLINK_DEVICE", "simulated");
  LoadedSdk sdk(folder);
  Api api(sdk);
  using Member = void(void*);
  // The ABI passes the object as a plain first argument, so the constructor and destructor can be
  // called as functions taking a void pointer.
  auto construct = sdk.Get<Member>("_ZN8CZDVDll2C1Ev");
  // D1 destroys the object without freeing its memory. D0 would also call delete, which must not
  // happen to storage on the stack.
  auto destroy = sdk.Get<Member>("_ZN8CZDVDll2D1Ev");
  // The constructor is given a buffer of one pointer below; a data member added to the class would
  // make it write past the end, so this stops the build first.
  static_assert(sizeof(CZDVDll2) == sizeof(void*), "only the virtual table pointer");

  ASSERT_EQ(api.hasScanner("CardCam", &window), 0);
  // Raw storage, so the compiler runs neither constructor nor destructor; the test has to call
  // each exactly once.
  alignas(void*) unsigned char instance[sizeof(void*)];
  construct(instance);
  EXPECT_EQ(api.Version(), scanlink::kNoScanner) << "a new instance starts without objects";
  EXPECT_EQ(LoadedCompanions(folder), kAllLoaded);
  destroy(instance);
  EXPECT_EQ(LoadedCompanions(folder), kNoneLoaded) << "destroying one frees the libraries";
  EXPECT_EQ(api.hasScanner("CardCam", &window), 0) << "and the SDK opens again";
}

}  // namespace
}  // namespace scanlink_test
