// PasteCardRoad.cpp - the paste-card road: its commands, and the driver that runs each stage of
// pastecard/ (open, locate, cut, head extraction, batch) on its worker and tells the view how the
// stage ended.
#include "road/PasteCardRoad.h"

#include <sched.h>

#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "imaging/file_enum.h"
#include "imaging/resample.h"
#include "pastecard/card_batch.h"
#include "pastecard/card_locate.h"
#include "pastecard/cell_cut.h"
#include "pastecard/cell_order.h"
#include "pastecard/cut_feed.h"
#include "pastecard/head_extraction.h"
#include "pastecard/held_photos.h"
#include "pastecard/sheet_open.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/prompt.h"
#include "road/CardRules.h"

namespace road {

namespace {

const char kCutFault[] = "非岚拓粘贴卡片或图片有问题!";

std::string FolderWithSlash(const std::string& path) { return platform::FolderOf(path) + "/"; }

using pastecard::Placements;
using pastecard::PutInPlaceAsFarAsCan;

}  // namespace

PasteCardRoad::PasteCardRoad(std::string folder)
    : SheetRoad(std::move(folder)), sheetFileWriter_(std::make_unique<pastecard::SheetFileWriter>()) {
  MapLargeBlocksAlone();
  card_.photoQuads.assign(kSlotCount, Four_Pt{});
}

PasteCardRoad::~PasteCardRoad() { Stop(); }

void PasteCardRoad::ResetPage() {
  card_.undoCount = 0;
  SetBrowsing(false);
  ClearSlots();
  card_.photoQuads.assign(kSlotCount, Four_Pt{});
}

PasteCardRoad::CardStatus PasteCardRoad::Card() const { return card_; }

void PasteCardRoad::Join(std::thread& worker) {
  if (worker.joinable()) worker.join();
}

void PasteCardRoad::JoinWorkers() {
  Join(openThread_);
  sheetFileWriter_->Join();
  Join(cutThread_);
  Join(headThread_);
}

// ------------------------------------------------------------------------------------------------
// Opening

bool PasteCardRoad::OpenChosenFile(const std::string& chosen) {
  if (sheetState == ssExtracting || sheetState == ssOpening) return false;
  batchCardOk = 0;
  chosenFile = chosen;
  batchFolder = FolderWithSlash(chosen);
  // An unreadable picture goes into "ErrorLoc" beside it (renamed, or copied and removed once
  // the copy is there) and is reported. The header code of a sheet the open does not turn is read while the
  // rows below the header are decoded.
  auto decoded = std::make_shared<C24BitMap>();
  std::shared_ptr<pastecard::HeaderRead> header;
  pastecard::RowsDone readHeader;
  if (settings.customTable == 0 && settings.rotation > 2)
    readHeader = [this, &header](const C24BitMap& sheet, int y) {
      if (!header) header = pastecard::ReadHeaderBeside(sheet, y, Folder());
    };
  const bool readable = pastecard::ReadablePicture(chosen, *decoded, readHeader);
  if (header) header->Join();
  if (!readable) {
    const std::string errorFolder = batchFolder + "ErrorLoc";
    platform::MakeDirectories(errorFolder);
    MoveReplacing(chosen, errorFolder + "/" + platform::FileNameOf(chosen));
    view_->OpenFailed(chosen);
    return false;
  }
  // The open takes the JPEG just decoded instead of decoding it again, and its header code.
  if (!decoded->Empty()) {
    chosenPicture_ = std::move(decoded);
    chosenPicturePath_ = chosen;
    chosenHeader_ = std::move(header);
  }
  const std::string base = platform::FileNameOf(chosen);
  const std::string ext = platform::ExtensionOf(base);
  sheetBaseName = base.substr(0, base.size() - ext.size());
  OpenSheet(chosen);
  return true;
}

void PasteCardRoad::OpenSheet(const std::string& path) {
  std::shared_ptr<C24BitMap> decoded;
  std::shared_ptr<pastecard::HeaderRead> header;
  if (chosenPicture_ && chosenPicturePath_ == path) {
    decoded = std::move(chosenPicture_);
    header = std::move(chosenHeader_);
  }
  chosenPicture_.reset();
  chosenHeader_.reset();
  if (settings.customTable != 0) {
    // Collection tables are opened by their own alignment road.
    sheetState = ssOpening;
    batchCardOk = 0;
    browsing = 0;
    sheetPath = path;
    view_->Opening(false);
    return;
  }
  sheetState = ssOpening;
  card_.crossPatchTaken = {};
  card_.crossPointSet = {};
  browsing = 0;
  sheetPath = path;
  view_->Opening(true);
  Join(openThread_);
  const uint8_t turn = settings.rotation;
  openThread_ = std::thread(
      [this, request = pastecard::OpenRequest{path, turn, std::move(decoded), std::move(header)}]() mutable {
        OpenWork(std::move(request));
      });
}

void PasteCardRoad::OpenWork(pastecard::OpenRequest request) {
  pastecard::OpenedSheet opened =
      pastecard::SheetOpening(Folder(), stopping_, *sheetFileWriter_, sheetWidth_, sheetHeight_)
          .Run(std::move(request));
  calls_.Post([this, located = std::move(opened.located), sheet = std::move(opened.sheet)] {
    sheet_ = sheet;
    view_->PreviewReady();
    Publish(located);
  });
}

// ------------------------------------------------------------------------------------------------
// Locating

void PasteCardRoad::Publish(const pastecard::LocateResult& r) {
  // A sheet located without its preview is told why, before what its locate found.
  if (!r.writeFailure.empty()) platform::Notice(r.writeFailure);
  card_.previewScale = r.width * 0.002;
  card_.cardKind = r.kind;
  card_.cardMarksFound = r.marksFound;
  card_.photoQuads = r.quads;
  if ((r.type == 1 || r.type == 2) && settings.batch) card_.batchCardSize = r.type;
  const bool known = r.type != 0;
  if (!known) {
    sheetState = ssReady;
    for (Four_Pt& q : card_.photoQuads) q.pt[0].x = Four_Pt::kUnrecognised;
    CardUnknown();
  } else {
    sheetState = ssReady;
  }
  view_->Located(known);
  card_.cutSelection.left = -1;
  // Also after an unknown card, so that the operator can locate by hand.
  batchCardOk = 1;
  StepEnded();
}

void PasteCardRoad::Locate() { Publish(pastecard::MeasureSheet(sheet_.get(), Folder())); }

int PasteCardRoad::CardType() const {
  const int type = pastecard::CardTypeOf(card_.cardKind);
  return type == 1 || type == 2 ? type : 0;
}

bool PasteCardRoad::TakeCrossPatch(int k, int sx, int sy, C24BitMap& patch) {
  if (k < 0 || k > 3) return false;
  card_.crossPatch[size_t(k)] = {sx - 50, sy - 50, 100, 100, 0.0f};
  card_.crossPatchTaken[size_t(k)] = 1;
  card_.crossPointSet[size_t(k)] = 0;
  return sheet_ && CropRotatedRect(*sheet_, sx - 50, sy - 50, 100, 100, 0.0f, patch);
}

void PasteCardRoad::SetCrossPoint(int k, int x, int y) {
  if (k < 0 || k > 3) return;
  card_.crossPoint[size_t(k)] = {x, y};
  card_.crossPointSet[size_t(k)] = 1;
}

bool PasteCardRoad::HandLocate(int chosenType) {
  for (int k = 0; k < 4; ++k) {
    if (!card_.crossPatchTaken[size_t(k)] || !card_.crossPointSet[size_t(k)]) {
      platform::Notice("请选取四个十字叉并定位其交叉点！");
      return false;
    }
  }
  std::array<std::array<int, 2>, 4> centres{};
  for (size_t k = 0; k < 4; ++k)
    centres[k] = {card_.crossPatch[k].x + card_.crossPoint[k][0],
                  card_.crossPatch[k].y + card_.crossPoint[k][1]};
  int type = CardType();
  if (type == 0) type = chosenType;
  if (type != 1 && type != 2) {
    platform::Notice("请先选择卡片类型！");
    return false;
  }
  card_.photoQuads = pastecard::HandLocateQuads(centres, type);
  card_.cardMarksFound = true;  // the operator placed the crosses
  return true;
}

// ------------------------------------------------------------------------------------------------
// Extraction

void PasteCardRoad::Extract() {
  if (sheetState == ssExtracting || sheetState == ssOpening) return;
  undoRequested = 0;
  if (sheetState == ssIdle) {
    platform::Notice("请先打开待提取图片");
    return;
  }
  if (sheetState == ssReady && browsing && settings.digitalMode == 0 && settings.headMode == 0)
    view_->ShowPreviewAgain();
  view_->NamesReset();
  slotUnnamed.assign(kSlotCount, 0);
  finishedNames.assign(kSlotCount, std::string());
  cutNames.assign(kSlotCount, std::string());
  if (settings.digitalMode != 0) return;  // the digital-photo road
  if (!platform::FileExists(sheetPath)) return;
  if (settings.customTable != 0) return;  // the collection-table road
  // A sheet whose work bitmap is still being written is open and held in memory, and nothing
  // of the cut reads that file: the cut starts at once. Otherwise the work bitmap must be there.
  if (!sheetFileWriter_->Writing()) {
    sheetFileWriter_->Join();
    if (!platform::FileExists(Work("tt.dat"))) {
      platform::Notice("请先打开待提取图片");
      return;
    }
  }
  if (settings.batch)
    StartCardBatch();
  else
    StartCardCut();
}

bool PasteCardRoad::StartCardCut() {
  if (card_.photoQuads.empty() || card_.photoQuads[0].IsEmpty()) {
    if (settings.batch == 0) platform::Notice("定位有问题，请先手工重新定位!");
    return false;
  }
  card_.crossPointSet = {};
  card_.undoCount = 0;
  if (sheetState == ssExtracted) {
    view_->ShowPreviewAgain();
    if (platform::ShowPrompt("提示信息", "该图片已经提取，是否继续?", platform::PromptButtons::kYesNo,
                             platform::PromptIcon::kQuestion) != platform::PromptAnswer::kYes) {
      view_->ShowSheetView(false);
      return false;
    }
  }
  sheetState = ssExtracting;
  sheetFaulted_ = false;
  browsing = 0;
  cutNames.assign(kSlotCount, std::string());
  slotUnnamed.assign(kSlotCount, 0);
  platform::MakeDirectories(Work("PicCut"));
  undoRequested = 0;
  view_->CutStarting();
  Join(cutThread_);
  // With several workers the head extraction runs beside the cut, so that the heads of the
  // first cells are made while the cut's last cells still run; on one worker it follows the cut.
  std::shared_ptr<CutFeed> feed;
  if (CellWorkers() > 1) {
    Join(headThread_);
    feed = std::make_shared<CutFeed>(kSlotCount);
    headThread_ = std::thread([this, feed] { HeadWork(feed); });
  }
  // One extraction, or one batch, names each photo once.
  if (!batchRunning) runNames_.clear();
  cutThread_ = std::thread([this, sheet = sheet_, slots = card_.photoQuads,
                            blank = settings.autoDeleteBlank, sel = card_.cutSelection, feed,
                            path = sheetPath] { CutWork(sheet, slots, blank, sel, feed, path); });
  return true;
}

void PasteCardRoad::CutFault() { CutFault(kCutFault); }

void PasteCardRoad::CutFault(std::string message) {
  calls_.Post([this, message = std::move(message)] {
    sheetFaulted_ = true;
    sheetState = ssReady;
    view_->ProgressDone();
    platform::Notice(message);
    StepEnded();
  });
}

int PasteCardRoad::CellWorkers() const {
  if (cellWorkers > 0) return cellWorkers;
  // The cores this process may run on (a process bound to some cores gets as many workers),
  // else every core of the machine.
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    const int cores = CPU_COUNT(&allowed);
    if (cores > 0) return cores;
  }
  const unsigned cores = std::thread::hardware_concurrency();
  return cores > 0 ? int(cores) : 1;
}

void PasteCardRoad::CutWork(std::shared_ptr<const C24BitMap> sheet, std::vector<Four_Pt> slots,
                            int blankOption, Selection selection, std::shared_ptr<CutFeed> feed,
                            std::string sheetFile) {
  // A head extraction beside the cut keeps nothing of a cut that did not end.
  struct FeedEnded {
    CutFeed* feed;
    ~FeedEnded() {
      if (feed) feed->Abort();
    }
  } feedEnded{feed.get()};
  pastecard::CutEvents events;
  events.slotNamed = [this](int i, bool named) { calls_.Post([this, i, named] { view_->SlotNamed(i, named); }); };
  events.stepped = [this] { calls_.Post([this] { view_->Stepped(); }); };
  events.stopAsked = [this] { return undoRequested == 1 || stopping_; };
  // The cut's work files go when the cut's last step here is through.
  pastecard::CellCut cutter(Folder(), CellWorkers(), runNames_, std::move(events));
  pastecard::CutRequest request{std::move(sheet), std::move(slots), blankOption, selection.left,
                                selection.top, selection.right, selection.bottom, std::move(sheetFile)};
  pastecard::CutOutcome cut = cutter.Run(request, feed.get());
  auto handOver = [this, &cut] {
    calls_.Post([this, names = cut.names, unnamed = cut.unnamed] {
      cutNames = names;
      slotUnnamed = unnamed;
    });
  };
  if (cut.end != pastecard::CutOutcome::End::kThrough) {
    handOver();
    if (cut.end == pastecard::CutOutcome::End::kStopped)
      calls_.Post([this] {
        view_->Undone();
        // The batch waiting for this sheet is told that it ended.
        StepEnded();
      });
    else if (cut.end == pastecard::CutOutcome::End::kWriteFailed)
      CutFault(cut.message);
    else
      CutFault();
    return;
  }
  Placements& held = cut.held;
  std::vector<std::string>& heldFiles = cut.heldFiles;
  std::vector<std::shared_ptr<const C24BitMap>>& seen = cut.seen;
  handOver();
  if (feed) {
    calls_.Post([this] {
      view_->HeadsStarting();
      finishedNames.assign(kSlotCount, std::string());
    });
    // The head extraction's messages come after this one.
    feed->held = std::move(held);
    feed->Release();
    return;
  }
  // Held photos whose head extraction never starts (the road stopped first) take their names.
  struct Unclaimed {
    Placements files;
    ~Unclaimed() { PutInPlaceAsFarAsCan(files); }
  };
  auto unclaimed = std::make_shared<Unclaimed>();
  unclaimed->files = std::move(held);
  calls_.Post([this, seen = std::move(seen), heldFiles = std::move(heldFiles), unclaimed]() mutable {
    view_->HeadsStarting();
    ExtractHeads(std::move(seen), std::move(heldFiles), std::exchange(unclaimed->files, {}));
  });
}

// ------------------------------------------------------------------------------------------------
// Head extraction

void PasteCardRoad::ExtractHeads() { ExtractHeads({}, {}, {}); }

void PasteCardRoad::ExtractHeads(std::vector<std::shared_ptr<const C24BitMap>> seen,
                                 std::vector<std::string> heldFiles, Placements held) {
  finishedNames.assign(kSlotCount, std::string());
  Join(headThread_);
  headThread_ = std::thread([this, names = cutNames, seen = std::move(seen),
                             heldFiles = std::move(heldFiles), held = std::move(held)]() mutable {
    // The cut ended: all its cells are known.
    auto feed = std::make_shared<CutFeed>(kSlotCount);
    const int count = std::min(kSlotCount, static_cast<int>(names.size()));
    for (int i = 0; i < count; ++i) {
      const std::string& name = names[size_t(i)];
      // A photo the cut holds is read from its held file; others (an extraction of photos cut
      // before) from their own names.
      std::string source = size_t(i) < heldFiles.size() && !heldFiles[size_t(i)].empty()
                               ? heldFiles[size_t(i)]
                               : name.empty() ? std::string() : Work(name);
      const bool present = !source.empty() && platform::FileExists(source);
      feed->Publish(i, name, std::move(source), size_t(i) < seen.size() ? seen[size_t(i)] : nullptr,
                    present);
    }
    feed->held = std::move(held);
    feed->Release();
    HeadWork(std::move(feed));
  });
}

void PasteCardRoad::HeadWork(std::shared_ptr<CutFeed> feed) {
  pastecard::HeadEvents events;
  events.stepped = [this] { calls_.Post([this] { view_->Stepped(); }); };
  events.stopAsked = [this] { return undoRequested == 1 || stopping_; };
  pastecard::HeadOutcome heads =
      pastecard::HeadExtraction(Folder(), CellWorkers(), settings, card_.cutHourlyLimit, mixKit_,
                                std::move(events))
          .Run(*feed);
  using End = pastecard::HeadOutcome::End;
  switch (heads.end) {
    case End::kCutUnfinished:
      return;
    case End::kWriteFailed:
      calls_.Post([this] {
        finishedNames.assign(kSlotCount, std::string());
        cutNames.assign(kSlotCount, std::string());
      });
      CutFault(heads.message);
      return;
    case End::kFault:
      calls_.Post([this, finished = heads.finished] { finishedNames = finished; });
      CutFault();
      return;
    case End::kStopped:
      calls_.Post([this, finished = heads.finished] {
        finishedNames = finished;
        view_->Undone();
        sheetState = ssReady;
        StepEnded();
      });
      return;
    case End::kThrough:
      break;
  }
  calls_.Post([this, finished = heads.finished, extracted = heads.extracted, headFailed = heads.headFailed] {
    finishedNames = finished;
    sheetState = ssExtracted;
    view_->HeadsFinished(extracted);
    for (int flag : slotUnnamed) {
      if (flag == 1) {
        ExtractResult(ercNamesUndecoded);
        break;
      }
    }
    if (headFailed) ExtractResult(ercHeadsFailed);
    StepEnded();
  });
}

// ------------------------------------------------------------------------------------------------
// Undo

void PasteCardRoad::Undo() {
  if (!BeginUndo(card_.undoCount)) return;
  view_->PageCleared();
  RemoveSlotPhotos();
  view_->ShowSheetView(true);
}

// ------------------------------------------------------------------------------------------------
// Batches

void PasteCardRoad::StartCardBatch() {
  if (batchRunning) return;
  // A new event for each run, made here on the UI thread, which sets and cancels it.
  sheetEvent = std::make_shared<platform::AutoResetEvent>(false);
  StartBatchThread([this, event = sheetEvent] { CardBatchThreadProc(event); });
}

void PasteCardRoad::CardBatchThreadProc(std::shared_ptr<platform::AutoResetEvent> event) {
  batchCardOk = 1;
  batchAllNamed = 1;
  batchAllHeads = 1;
  batchSheetsFailed = 0;
  runNames_.clear();
  const std::string first = sheetPath;
  if (!platform::FileExists(first)) return;
  batchFolder = FolderWithSlash(first);
  batchFramesOk = 1;
  const std::string pattern = batchFolder + "*" + platform::ExtensionOf(first);
  CFileEnum files;
  if (files.Search(pattern) <= 0) return;
  files.Sort();
  const std::vector<std::string> names = files.Names();
  platform::MakeDirectories(batchFolder + "ErrorLoc");
  platform::MakeDirectories(batchFolder + "SucceedProc");

  // Waits for the end of the step just started; false when the run was undone or stopped.
  auto waitStep = [&]() {
    const platform::WaitResult r = event->Wait();
    if (r == platform::WaitResult::kCancelled || undoRequested == 1) {
      calls_.Send([this] {
        view_->Undone();
        sheetState = ssReady;
      });
      return false;
    }
    return true;
  };
  // A sheet whose cut failed goes to ErrorLoc.
  auto putAside = [&](const std::string& fileName) {
    PutSheetAside(fileName);
    batchCardOk = 0;
    Report(fileName + "\tErrorLoc");
  };
  // Cuts the located sheet, waits for its head extraction and logs it; false when undone.
  auto cutAndLog = [&](const std::string& fileName, bool firstSheet) {
    bool started = false;
    if (!calls_.Send([&] { started = StartCardCut(); })) return false;
    if (!started) {
      ++batchSheetsFailed;
      Report(fileName + "\tnot cut");
      return true;
    }
    if (!waitStep()) return false;
    if (sheetFaulted_) {
      putAside(fileName);
      return true;
    }
    // A sheet that could not be logged and moved is no finished sheet of the run.
    const bool logged = AppendBatchLog(batchFolder + "SucceedProc/log.txt");
    if (firstSheet) platform::RemoveFile(Work("log.txt"));
    AppendBatchLog(Work("log.txt"));
    if (!logged) {
      ++batchSheetsFailed;
      const std::string succeed = batchFolder + "SucceedProc";
      Report(fileName + "\tnot logged and moved: " + succeed + ": " +
             platform::WriteFailureReason(platform::WriteFailureError(succeed)));
      return true;
    }
    int named = 0, photos = 0;
    for (int i = 0; i < kSlotCount; ++i) {
      if (finishedNames[i].empty() || !platform::FileExists(Work(finishedNames[i]))) continue;
      ++photos;
      if (!slotUnnamed[i]) ++named;
    }
    Report(fileName + "\t" + std::to_string(photos) + " photos, " + std::to_string(named) +
           " named");
    return true;
  };

  pastecard::BatchSteps steps;
  steps.open = [&](pastecard::OpenRequest request) {
    if (!calls_.Send([this, request] {
          chosenPicture_ = request.decoded;
          chosenPicturePath_ = request.sourcePath;
          chosenHeader_ = request.header;
          OpenSheet(request.sourcePath);
        }))
      return false;
    return waitStep();
  };
  steps.framesOk = [this](const std::string& fileName) { return VerifyCardFrames(fileName) != 0; };
  steps.cutAndLog = cutAndLog;
  steps.report = [this](const std::string& line) { Report(line); };
  if (!pastecard::RunCardBatch(first, names, Folder(), steps)) return;
  SendExtractResult(ercBatchFinished);
  calls_.Send([this] { view_->BatchFinished(); });
}

int PasteCardRoad::VerifyCardFrames(const std::string& fileName) {
  const bool fail = !pastecard::FramesInPlace(card_.photoQuads, card_.cardMarksFound, SheetWidth(),
                                              SheetHeight(), card_.batchCardSize);
  if (!fail) return 1;
  PutSheetAside(fileName);
  batchFramesOk = 0;
  return 0;
}

}  // namespace road
