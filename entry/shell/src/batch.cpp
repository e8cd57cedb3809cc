// batch.cpp - the --batch command: the program's start-up without the window, then the road the
// saved settings choose (paste card, collection table or digital photos) on a plain dispatch loop of the main
// thread.
#include "batch.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include "bindings/jpegbmpkit_binding.h"
#include "platform/dispatch.h"
#include "platform/files.h"
#include "platform/module.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/prompt.h"
#include "readers/OcrTxt.h"
#include "records/BrandingRecord.h"
#include "records/SettingRecord.h"
#include "road/CollectionTableRoad.h"
#include "road/DigitalRoad.h"
#include "road/PasteCardRoad.h"
#include "shell/neighbours.h"

namespace shell {

namespace {

// The operator's boxes as printed lines; each is answered with its first button.
class PrintingPrompter : public platform::Prompter {
 public:
  platform::PromptAnswer Show(const platform::PromptBox& box) override {
    std::printf("[%s] %s\n", box.caption.c_str(), box.text.c_str());
    std::fflush(stdout);
    switch (box.buttons) {
      case platform::PromptButtons::kYesNo:
      case platform::PromptButtons::kYesNoCancel:
        return platform::PromptAnswer::kYes;
      case platform::PromptButtons::kRetryCancel:
        return platform::PromptAnswer::kRetry;
      default:
        return platform::PromptAnswer::kOk;
    }
  }
};

// A batch has no time limit; the loop wakes for every call and every few milliseconds.
constexpr std::chrono::hours kNoLimit{24 * 365};

// The scanner SDK opened for identity reading as the window's start-up opens it, when
// namingmethod.ini switches identity recognition on: its card reader for the road, or none (the
// device is missing: the run goes on without identity reading, as the window does).
class CardReader {
 public:
  explicit CardReader(const std::string& folder) {
    const std::string naming = platform::JoinPath(folder, "namingmethod.ini");
    if (platform::ProfileString("method", "OpenIdRecognition", "", naming, 260) != "1") return;
    sdk_.module = platform::LoadModule(folder, kScanLinkDll);
    if (sdk_.module != nullptr) {
      sdk_.IO_HasScanner =
          platform::GetProcAs<ScanLinkBinding::HasScannerFn>(sdk_.module, "IO_HasScanner");
      sdk_.IO_IdentifyCard_File = platform::GetProcAs<ScanLinkBinding::IdentifyCardFileFn>(
          sdk_.module, "IO_IdentifyCard_File");
      if (sdk_.IO_HasScanner && sdk_.IO_IdentifyCard_File &&
          sdk_.IO_HasScanner("CardCam", static_cast<void*>(this)) == 0)
        return;
    }
    std::fprintf(stderr, "photoentry: %s\n", "OCR设备连接失败.");
    if (sdk_.module != nullptr) platform::FreeModule(sdk_.module);
    sdk_ = {};
  }
  ~CardReader() {
    if (sdk_.module != nullptr) platform::FreeModule(sdk_.module);
  }
  CardReader(const CardReader&) = delete;
  CardReader& operator=(const CardReader&) = delete;

  ScanLinkBinding::IdentifyCardFileFn Reader() const { return sdk_.IO_IdentifyCard_File; }

 private:
  ScanLinkBinding sdk_;
};

// How many sheets of the run went to ErrorLoc or were left undone (every one counts in the exit
// status).
void TellSheetsPutAside(const road::SheetRoad& road) {
  const int failed = road.Status().batchSheetsFailed;
  if (failed > 0)
    std::fprintf(stderr, "photoentry: %d sheets not processed, see %sErrorLoc\n", failed,
                 road.Files().batchFolder.c_str());
}

// The collection-table road over the picture's folder with the saved template.
int RunTableBatch(const std::string& folder, const std::string& picture,
                  records::SettingRecord settings, platform::LoopDispatcher& loop) {
  bindings::BindJpegBmpKit(folder);
  BindFitting(folder);
  bindings::JpegBmpKitLibrary mixKit;
  mixKit.Load(folder);
  int code = 1;
  const CardReader cardReader(folder);
  {
    road::CollectionTableRoad road(folder);
    if (cardReader.Reader() != nullptr) road.SetCardReader(cardReader.Reader());
    COcrTxt ocr;  // naming by printed numbers: kxsdk70area.dll and PullCode.dll of the folder
    road.SetOcr(&ocr);
    settings.batch = 1;  // this run only; setting.dat stays as it was
    road.SetSettings(settings);
    const FittingBinding& fitting = Fitting();
    road.SetFitting({fitting.findLocation, fitting.calibrateSymbol, fitting.makeLoc,
                     fitting.getValueXY});
    road.SetMixKit(&mixKit);
    road.LoadTemplate();
    road.SetBatchReport([](const std::string& line) {
      std::printf("%s\n", line.c_str());
      std::fflush(stdout);
    });
    bool faults = false;
    road.SetProblemReport([&faults](const std::string& line) {
      std::fprintf(stderr, "photoentry: %s\n", line.c_str());
      faults = true;
    });
    if (!road.OpenChosenFile(picture)) {
      std::fprintf(stderr, "photoentry: %s cannot be opened\n", picture.c_str());
    } else {
      loop.RunUntil([&] { return road.Status().state != ssOpening; }, kNoLimit);
      road.Extract();
      loop.RunUntil([&] { return !road.Status().batchRunning; }, kNoLimit);
      road.Stop();
      std::printf("finished photos: %s\n", road.Work("SavePic").c_str());
      std::printf("entry database: %s\n", road.Work(road::kDatabaseFile).c_str());
      TellSheetsPutAside(road);
      const road::SheetStatus status = road.Status();
      code = status.batchFramesOk && status.batchSheetsFailed == 0 && !faults ? 0 : 1;
    }
    road.Stop();
  }
  FreeFitting();
  bindings::UnbindJpegBmpKit();
  return code;
}

// The digital-photo road over the picture's folder (or the picture alone for a group photo).
int RunDigitalBatch(const std::string& folder, const std::string& picture,
                    records::SettingRecord settings, platform::LoopDispatcher& loop) {
  bindings::BindJpegBmpKit(folder);
  bindings::JpegBmpKitLibrary mixKit;
  mixKit.Load(folder);
  int code = 1;
  {
    road::DigitalRoad road(folder);
    road.SetSettings(settings);
    road.SetMixKit(&mixKit);
    road.SetProblemReport([](const std::string& line) {
      std::fprintf(stderr, "photoentry: %s\n", line.c_str());
    });
    if (!road.OpenPhoto(picture)) {
      std::fprintf(stderr, "photoentry: %s cannot be opened\n", picture.c_str());
    } else {
      road.Extract();
      loop.RunUntil([&] { return road.Status().state != ssExtracting; }, kNoLimit);
      road.Stop();
      std::printf("finished photos: %s\n", road.Work("SavePic").c_str());
      code = road.Status().state == ssExtracted ? 0 : 1;
    }
  }
  bindings::UnbindJpegBmpKit();
  return code;
}

}  // namespace

int RunBatchCommand(const std::string& picture) {
  platform::LoopDispatcher loop;
  platform::SetUiDispatcher(&loop);
  PrintingPrompter printer;
  platform::SetPrompter(&printer);
  struct Restore {
    ~Restore() {
      platform::SetPrompter(nullptr);
      platform::SetUiDispatcher(nullptr);
    }
  } restore;

  const std::string folder = platform::ProgramFolder();
  // The start-up checks of the program: its branding file, and the scanner SDK it cannot run
  // without.
  if (!records::LoadBranding(folder, records::kEntryBrandingFile)) {
    const std::string message = BrandingMissingMessage(folder);
    std::fprintf(stderr, "photoentry: %s\n", message.c_str());
    platform::StartupWarning(message);
    return 2;
  }
  platform::Module* scanLink = platform::LoadModule(folder, kScanLinkDll);
  if (scanLink == nullptr) {
    std::fprintf(stderr, "photoentry: %s is missing\n", kScanLinkDll);
    return 1;
  }
  platform::FreeModule(scanLink);

  // One program at a time in a program folder (its work files have fixed names) and in a sheet
  // folder (its sheets are moved away as they are done): a second one says so and ends.
  platform::FolderLock programLock(folder);
  if (!programLock.Held()) {
    std::fprintf(stderr, "photoentry: %s: %s\n", folder.c_str(),
                 programLock.Reason() == EWOULDBLOCK ? "another photoentry runs in this program folder"
                                                     : std::strerror(programLock.Reason()));
    return 2;
  }
  const std::string sheetFolder = platform::FolderOf(picture).empty() ? "." : platform::FolderOf(picture);
  std::error_code same;
  std::optional<platform::FolderLock> sheetLock;
  if (!std::filesystem::equivalent(sheetFolder, folder, same)) {
    sheetLock.emplace(sheetFolder);
    if (!sheetLock->Held() && sheetLock->Reason() == EWOULDBLOCK) {
      std::fprintf(stderr, "photoentry: %s: another photoentry runs on this sheet folder\n",
                   sheetFolder.c_str());
      return 2;
    }
  }

  // What a killed run left behind goes before this run starts.
  road::RemoveLeftWorkFiles(folder);

  // A setting.dat that is no settings record, or holds a value no road can use, starts nothing.
  const std::string settingFile = platform::JoinPath(folder, records::kSettingFile);
  records::SettingRecord settings = records::LoadSettings(folder);
  if (platform::FileExists(settingFile)) {
    const std::string problem = records::SettingsProblem(settings);
    if (!problem.empty()) {
      std::fprintf(stderr, "photoentry: %s: %s; the batch does not start\n", settingFile.c_str(),
                   problem.c_str());
      return 2;
    }
  }
  if (settings.digitalMode != 0) {
    const int code = RunDigitalBatch(folder, picture, settings, loop);
    road::DeleteWorkFiles(folder);
    return code;
  }
  if (settings.customTable != 0 && settings.digitalMode == 0) {
    const int code = RunTableBatch(folder, picture, settings, loop);
    road::DeleteWorkFiles(folder);
    return code;
  }

  int code = 1;
  {
    road::PasteCardRoad road(folder);
    settings.batch = 1;  // this run only; setting.dat stays as it was
    road.SetSettings(settings);
    road.NameSheet(picture);
    bindings::BindJpegBmpKit(folder);
    bindings::JpegBmpKitLibrary mixKit;
    mixKit.Load(folder);
    road.SetMixKit(&mixKit);
    road.SetBatchReport([](const std::string& line) {
      std::printf("%s\n", line.c_str());
      std::fflush(stdout);
    });

    if (!road.OpenChosenFile(picture)) {
      std::fprintf(stderr, "photoentry: %s cannot be opened\n", picture.c_str());
    } else {
      loop.RunUntil([&] { return road.Status().state != ssOpening; }, kNoLimit);
      road.Extract();
      loop.RunUntil([&] { return !road.Status().batchRunning; }, kNoLimit);
      road.Stop();
      TellSheetsPutAside(road);
      const road::SheetStatus status = road.Status();
      const bool allThrough = status.batchCardOk && status.batchFramesOk && status.batchAllHeads &&
                              status.batchSheetsFailed == 0;
      std::printf("finished photos: %s\n", road.Work("SavePic").c_str());
      code = allThrough ? 0 : 1;
    }
    road.Stop();
  }
  road::DeleteWorkFiles(folder);
  bindings::UnbindJpegBmpKit();
  return code;
}

}  // namespace shell
