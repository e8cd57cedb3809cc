// PasteCardRoad.cpp - the paste-card road: opening a sheet, locating its card, cutting and naming
// its photos, head extraction, undo, and the batch over a folder.
#include "road/PasteCardRoad.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "bindings/code_reader_bindings.h"
#include "bindings/jpegbmpkit_binding.h"
#include "bindings/levels_binding.h"
#include "digital/digital_img.h"
#include "imaging/file_enum.h"
#include "imaging/resample.h"
#include "picturefiles/jpeg.h"
#include "picturefiles/picture.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/prompt.h"
#include "readers/DecodePdf417.h"
#include "road/card_rules.h"
#include "cell_order.h"
#include "pastecard/card_locate.h"
#include "pastecard/held_photos.h"
#include "pastecard/sheet_open.h"
#include "face/face_search.h"

namespace fs = std::filesystem;

namespace road {

namespace {

std::string G(const std::string& path) { return platform::Utf8PathToGbk(path); }
std::string Gbk(const char* utf8) { return platform::Utf8ToGbkLossy(utf8); }

const char kCutFault[] = "非岚拓粘贴卡片或图片有问题!";

bool CopyReplacing(const std::string& from, const std::string& to) {
  std::error_code ec;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  return !ec;
}

bool IsBmpFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char magic[2] = {};
  return in.read(magic, 2) && magic[0] == 'B' && magic[1] == 'M';
}

std::string FolderWithSlash(const std::string& path) { return platform::FolderOf(path) + "/"; }

// Raised inside the cut when a photo cannot be made: the sheet's run ends as a fault.
struct PhotoNotWritten : std::runtime_error {
  using std::runtime_error::runtime_error;
};

int FailureAt(const std::string& path) { return WriteFailureAt(path); }

using pastecard::HeldName;
using pastecard::Placements;
using pastecard::PutInPlace;
using pastecard::PutInPlaceAsFarAsCan;
using pastecard::RemoveAll;
using pastecard::WriteFailure;
using pastecard::WriteFailureMessage;

}  // namespace

PasteCardRoad::PasteCardRoad(std::string folder)
    : SheetRoad(std::move(folder)), sheetFileWriter_(std::make_unique<pastecard::SheetFileWriter>()) {
  MapLargeBlocksAlone();
  photoQuads.assign(kSlotCount, Four_Pt{});
}

PasteCardRoad::~PasteCardRoad() { Stop(); }

std::vector<std::string> PasteCardRoad::WorkFiles(const char* stem, const char* extension) const {
  std::vector<std::string> names;
  for (int i = 0; i < kSlotCount; ++i) names.push_back(stem + std::to_string(i) + extension);
  return platform::JoinPaths(Folder(), names);
}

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
  crossPatchTaken = {};
  crossPointSet = {};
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
  previewScale = r.width * 0.002;
  cardKind = r.kind;
  cardMarksFound = r.marksFound;
  photoQuads = r.quads;
  if ((r.type == 1 || r.type == 2) && settings.batch) batchCardSize = r.type;
  const bool known = r.type != 0;
  if (!known) {
    sheetState = ssReady;
    for (Four_Pt& q : photoQuads) q.pt[0].x = Four_Pt::kUnrecognised;
    CardUnknown();
  } else {
    sheetState = ssReady;
  }
  view_->Located(known);
  cutSelection.left = -1;
  // Also after an unknown card, so that the operator can locate by hand.
  batchCardOk = 1;
  StepEnded();
}

void PasteCardRoad::Locate() { Publish(pastecard::MeasureSheet(sheet_.get(), Folder())); }

int PasteCardRoad::CardType() const {
  const int type = pastecard::CardTypeOf(cardKind);
  return type == 1 || type == 2 ? type : 0;
}

bool PasteCardRoad::TakeCrossPatch(int k, int sx, int sy, C24BitMap& patch) {
  if (k < 0 || k > 3) return false;
  crossPatch[size_t(k)] = {sx - 50, sy - 50, 100, 100, 0.0f};
  crossPatchTaken[size_t(k)] = 1;
  crossPointSet[size_t(k)] = 0;
  return sheet_ && CropRotatedRect(*sheet_, sx - 50, sy - 50, 100, 100, 0.0f, patch);
}

void PasteCardRoad::SetCrossPoint(int k, int x, int y) {
  if (k < 0 || k > 3) return;
  crossPoint[size_t(k)] = {x, y};
  crossPointSet[size_t(k)] = 1;
}

bool PasteCardRoad::HandLocate(int chosenType) {
  for (int k = 0; k < 4; ++k) {
    if (!crossPatchTaken[size_t(k)] || !crossPointSet[size_t(k)]) {
      platform::Notice("请选取四个十字叉并定位其交叉点！");
      return false;
    }
  }
  std::array<std::array<int, 2>, 4> centres{};
  for (size_t k = 0; k < 4; ++k)
    centres[k] = {crossPatch[k].x + crossPoint[k][0], crossPatch[k].y + crossPoint[k][1]};
  int type = CardType();
  if (type == 0) type = chosenType;
  if (type != 1 && type != 2) {
    platform::Notice("请先选择卡片类型！");
    return false;
  }
  photoQuads = pastecard::HandLocateQuads(centres, type);
  cardMarksFound = true;  // the operator placed the crosses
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

// The cells of a sheet's cut as the cut commits them, in cell order: the name of each cell's
// photo in the work folder (empty when it has none), whether that file is there, the photo as
// its JPEG gives it back. A head extraction that runs beside the cut makes a cell's head photo as
// soon as the cell is known and commits the first only once the cut ended and the view was told
// (Release); a cut that stops or fails before that ends it with nothing kept (Abort).
struct PasteCardRoad::CutFeed {
  explicit CutFeed(int cells)
      : names(size_t(cells)), sources(size_t(cells)), seen(size_t(cells)), present(size_t(cells), 0),
        before(size_t(cells) + 1, 0) {}

  // Cell i, the next after those published; source: the file its photo is read from.
  void Publish(int i, std::string name, std::string source, std::shared_ptr<const C24BitMap> photo,
               bool placed) {
    std::lock_guard<std::mutex> hold(lock);
    names[size_t(i)] = std::move(name);
    sources[size_t(i)] = std::move(source);
    seen[size_t(i)] = std::move(photo);
    present[size_t(i)] = placed;
    before[size_t(i) + 1] = before[size_t(i)] + (placed ? 1 : 0);
    known = i + 1;
    changed.notify_all();
  }
  // The cut ended: the cells after the last published have no photo.
  void Release() {
    std::lock_guard<std::mutex> hold(lock);
    if (aborted) return;
    for (int i = known; i < Cells(); ++i) before[size_t(i) + 1] = before[size_t(i)];
    known = Cells();
    released = true;
    changed.notify_all();
  }
  void Abort() {
    std::lock_guard<std::mutex> hold(lock);
    if (released) return;
    aborted = true;
    changed.notify_all();
  }
  // Waits until cell i is known; false when the cut ended without a release.
  bool WaitCell(int i) {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [&] { return aborted || known > i; });
    return !aborted;
  }
  // Waits for the release; false when the cut ended without one.
  bool WaitRelease() {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [&] { return aborted || released; });
    return !aborted;
  }
  int Cells() const { return int(names.size()); }

  // Element i is written once, before `known` passes i, and read only after a wait saw that.
  std::vector<std::string> names;
  std::vector<std::string> sources;  // the photo's held file, or its own name (Work)
  std::vector<std::shared_ptr<const C24BitMap>> seen;
  std::vector<char> present;
  std::vector<int> before;  // before[i]: cells with a photo among the first i
  // The cut's held photos ({held, own name}: cut and blank photos), put in place with the head
  // photos when the sheet is through; written before the release, read after it.
  Placements held;

 private:
  std::mutex lock;
  std::condition_variable changed;
  int known = 0;
  bool released = false;
  bool aborted = false;
};

bool PasteCardRoad::StartCardCut() {
  if (photoQuads.empty() || photoQuads[0].IsEmpty()) {
    if (settings.batch == 0) platform::Notice("定位有问题，请先手工重新定位!");
    return false;
  }
  crossPointSet = {};
  undoCount = 0;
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
  cutThread_ = std::thread([this, sheet = sheet_, slots = photoQuads,
                            blank = settings.autoDeleteBlank, sel = cutSelection, feed,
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

namespace {

// "name.ext" with the worker's tag before the extension: worker 0 keeps the plain name.
std::string Tagged(const std::string& name, int worker) {
  if (worker == 0) return name;
  const size_t dot = name.rfind('.');
  return name.substr(0, dot) + "-w" + std::to_string(worker) + name.substr(dot);
}

// A file of the given bytes: 0, or the errno of a write that failed (nothing of it is left).
int WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return errno != 0 ? errno : EIO;
  int error = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) error = errno != 0 ? errno : EIO;
  if (std::fclose(file) != 0 && error == 0) error = errno != 0 ? errno : EIO;
  if (error != 0) platform::RemoveFile(path);
  return error;
}

// A work JPEG moved to its place; when the move cannot be made (another file system), its bytes
// are written there, as the move would have left them. 0, or the errno of the write that failed.
int PlaceJpeg(const std::string& jpeg, const std::vector<uint8_t>& bytes, const std::string& target) {
  if (platform::RenameFile(jpeg, target)) return 0;
  const int error = WriteBytes(target, bytes);
  platform::RemoveFile(jpeg);
  return error;
}

}  // namespace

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
  std::vector<std::string> names(kSlotCount);
  std::vector<int> unnamed(kSlotCount, 0);
  // The photos this cut made, held until the sheet is through: each cell's ({held, own name}
  // where names has the own name), and the blank photos it put aside.
  Placements held;
  std::vector<std::string> heldFiles(kSlotCount);
  // The committed photos as their JPEGs give them back, for the head extraction that follows.
  std::vector<std::shared_ptr<const C24BitMap>> seen(kSlotCount);
  auto handOver = [this, &names, &unnamed] {
    calls_.Post([this, names, unnamed] {
      cutNames = names;
      slotUnnamed = unnamed;
    });
  };
  const int workers = CellWorkers();
  // The work files of worker w, and those a cell keeps until its commit ("cutcellN.bmp", its
  // JPEG "cutcellN.jpg"); all go when the cut ends, but for the first worker's.
  auto workFile = [this](const char* name, int w) { return Work(Tagged(name, w)); };
  // The cells' JPEG files, found in the folder once for the whole cut.
  const std::vector<std::string> cellJpegs = WorkFiles("cutcell", ".jpg");
  struct WorkFilesGone {
    std::function<void()> remove;
    ~WorkFilesGone() { remove(); }
  } workFilesGone{[&] {
    std::vector<std::string> tagged;
    for (int w = 1; w < workers; ++w) tagged.push_back(Tagged("kk.bmp", w));
    for (const std::string& path : platform::JoinPaths(Folder(), tagged)) platform::RemoveFile(path);
    for (const std::string& path : cellJpegs) platform::RemoveFile(path);
  }};
  try {
    if (!sheet) throw PhotoNotWritten("no sheet");
    const std::string unknownPrefix = "UNKNOWPIC";
    const std::string blankPrefix = "BLANKPIC";
    const std::string blankFolderName = Gbk("空白或非脸照片");

    // Serial numbers continue the folders.
    DirFileScan unknownScan;
    unknownScan.pattern = Work("PicCut\\UNKNOWPIC*.jpg");
    unknownScan.wanted = "jpg";
    unknownScan.Scan();
    int u = pastecard::NextSerial(unknownScan.names, unknownPrefix);

    // Blank photos go beside the sheet being cut.
    const std::string blankFolder = platform::JoinPath(platform::FolderOf(sheetFile), blankFolderName);
    // Blank photos a killed run held there go first (the program folder's at the batch's start).
    RemoveLeftWorkFilesIn(blankFolder);
    DirFileScan blankScan;
    blankScan.pattern = platform::JoinPath(blankFolder, "BLANKPIC*.jpg");
    blankScan.wanted = "jpg";
    blankScan.Scan();
    int b = pastecard::NextSerial(blankScan.names, blankPrefix);

    // The paper's level, from a 10 x 10 patch 60 pixels above the first frame.
    double level = 0;
    if (!slots.empty() && !slots[0].IsEmpty()) {
      const float px = 0.4f * (slots[0].pt[0].x + slots[0].pt[2].x);
      const float py = slots[0].pt[0].y - 60;
      Four_Pt paper;
      paper.pt[0] = {px, py};
      paper.pt[1] = {px, py + 10};
      paper.pt[2] = {px + 10, py};
      paper.pt[3] = {px + 10, py + 10};
      C24BitMap patch;
      if (CropQuad(*sheet, paper, 1.0f, patch)) {
        C256BitMap grey;
        GrayByMinChannel(patch, grey);
        level = 255 - grey.MeanGray();
      }
    }

    const bool selectionOn = selection.left > 0 &&
                             (std::abs(selection.right - selection.left) >= 20 ||
                              std::abs(selection.bottom - selection.top) >= 20);
    const std::string copyMark = Gbk("复件");

    // What the work on one cell leaves for its commit: the cell's photo as a JPEG work file and
    // its bytes (what its place gets), the photo as that JPEG gives it back, and what its codes
    // read.
    struct CellWork {
      bool cut = false;
      bool blank = false;
      std::string jpeg;
      std::vector<uint8_t> bytes;
      int writeError = 0;  // the errno of the JPEG work file's write
      std::shared_ptr<const C24BitMap> seen;
      std::string text;  // PDF417 of a blank cell
      int read = 0;      // DataMatrix of a photo
      std::string code;
    };
    const int count = int(std::min<size_t>(slots.size(), kSlotCount));
    std::vector<CellWork> cells(static_cast<size_t>(count));
    std::vector<std::unique_ptr<DecodePdf417>> pdf417(size_t(std::clamp(workers, 1, std::max(count, 1))));

    auto work = [&](int i, int w) {
      CellWork& out = cells[size_t(i)];
      const Four_Pt& q = slots[size_t(i)];
      if (q.IsEmpty()) return;
      if (selectionOn && !pastecard::SlotMeetsSelection(q, selection.left, selection.top,
                                                        selection.right, selection.bottom))
        return;
      C24BitMap cell;
      if (!CropQuad(*sheet, q, 1.0f, cell)) return;
      out.cut = true;
      if (blankOption != 0) {
        // The photo part of the cell (its left five sixths) against the paper's level.
        C24BitMap photo;
        CopyRect24(cell, photo, 0, 0, cell.width * 5 / 6, cell.height);
        C256BitMap grey;
        GrayByMinChannel(photo, grey);
        out.blank = grey.MeanGray() >= 230 - level;
      }
      // The cell's photo is the JPEG the image kit makes of the cell at quality 100, made in
      // memory with the kit's codec and settings.
      out.jpeg = cellJpegs[size_t(i)];
      if (!ns_DIGITAL_IMG_CUT::KitJpegBytes(cell, 100, out.bytes))
        out.bytes.clear();
      else if ((out.writeError = WriteBytes(out.jpeg, out.bytes)) != 0)
        out.bytes.clear();
      if (out.blank) {
        if (!pdf417[size_t(w)]) pdf417[size_t(w)] = std::make_unique<DecodePdf417>();
        pdf417[size_t(w)]->Decode(G(out.jpeg), out.text);
      } else {
        // The code reader, and the head extraction after it, see the cell as that JPEG gives it
        // back, as the finished photo has it; dd.dll reads it from its work bitmap.
        auto seen = std::make_shared<C24BitMap>();
        if (!out.bytes.empty() && ns_DIGITAL_IMG_CUT::KitDecodedJpeg(out.bytes, *seen)) {
          // dd.dll's bitmap entry reads the pixels kk.bmp would hold; a dd.dll without it reads
          // the file.
          if (const auto read = bindings::DmDecodeBitmap(seen->pixels.get(), seen->width,
                                                         seen->height, out.code)) {
            out.read = *read;
          } else {
            const std::string kk = workFile("kk.bmp", w);
            seen->SaveToFile(kk);
            out.read = bindings::DmDecode(G(kk), out.code);
          }
          out.seen = std::move(seen);
        }
      }
    };

    bool stopped = false;
    auto commit = [&](int i) {
      CellWork& c = cells[size_t(i)];
      if (!c.cut) return true;
      if (c.writeError != 0) throw WriteFailure(c.jpeg, c.writeError);
      if (c.bytes.empty()) throw PhotoNotWritten("no JPEG was made");
      if (c.blank) {
        platform::MakeDirectories(blankFolder);
        std::optional<std::string> name;
        if (!c.text.empty()) name = platform::SafeFileName(c.text + ".jpg");
        if (!name) name = blankPrefix + pastecard::SerialText(b++) + ".jpg";
        const std::string target = platform::JoinPath(blankFolder, *name);
        const std::string heldBlank = HeldName(target);
        if (const int error = PlaceJpeg(c.jpeg, c.bytes, heldBlank)) throw WriteFailure(target, error);
        platform::RemoveFile(target);
        held.emplace_back(heldBlank, target);
      } else {
        // A code becomes a file name only when it can be one.
        std::optional<std::string> safe;
        if (c.read >= 1) safe = platform::SafeFileName(c.code + ".jpg");
        // A code this run named a photo after already (in any letter case, as the folder looks
        // names up) names no second one: the later photo takes a serial name.
        if (safe && runNames_.count(PhotoNameKey(*safe)) != 0) safe.reset();
        std::string name;
        if (safe) {
          name = "PicCut\\" + *safe;
          unnamed[size_t(i)] = 0;
        } else {
          name = "PicCut\\" + unknownPrefix + pastecard::SerialText(u++) + ".jpg";
          unnamed[size_t(i)] = 1;
          while (platform::FileExists(Work(name))) name.insert(name.size() - 4, copyMark);
        }
        const bool named = !unnamed[size_t(i)];
        if (i < kThumbCount) calls_.Post([this, i, named] { view_->SlotNamed(i, named); });
        names[size_t(i)] = name;
        runNames_.insert(PhotoNameKey(name.substr(7)));
        const std::string heldPhoto = HeldName(Work(name));
        if (const int error = PlaceJpeg(c.jpeg, c.bytes, heldPhoto)) {
          names[size_t(i)].clear();
          throw WriteFailure(Work(name), error);
        }
        platform::RemoveFile(Work(name));
        heldFiles[size_t(i)] = heldPhoto;
        held.emplace_back(heldPhoto, Work(name));
        seen[size_t(i)] = std::move(c.seen);
      }
      calls_.Post([this] { view_->Stepped(); });
      if (undoRequested == 1 || stopping_) {
        stopped = true;
        return false;
      }
      return true;
    };
    // Each committed cell goes to the head extraction beside the cut, its photo's file written.
    auto commitAndFeed = [&](int i) {
      if (!commit(i)) return false;
      if (feed) {
        const std::string& source = heldFiles[size_t(i)];
        feed->Publish(i, names[size_t(i)], source, seen[size_t(i)],
                      !source.empty() && platform::FileExists(source));
      }
      return true;
    };
    RunInCellOrder(count, workers, work, commitAndFeed);
    ReturnFreeMemory();
    if (stopped) {
      PutInPlaceAsFarAsCan(held);
      handOver();
      calls_.Post([this] {
        view_->Undone();
        // The batch waiting for this sheet is told that it ended.
        StepEnded();
      });
      return;
    }
  } catch (const WriteFailure& failure) {
    // A sheet whose photos could not all be written keeps none of them.
    RemoveAll(held, {});
    for (std::string& name : names) name.clear();
    handOver();
    CutFault(WriteFailureMessage(failure));
    return;
  } catch (const std::exception&) {
    PutInPlaceAsFarAsCan(held);
    handOver();
    CutFault();
    return;
  }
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

int PasteCardRoad::MixedInMemory(const C24BitMap* decoded, const std::string& target) const {
  // The cut photo's rewrite is JpgToBmp, Mix2 and BmpToJpg at quality 100 of its file. Its
  // pixels are those of its JPEG decoded, which the cut kept; the kit's conversions decode and
  // encode with the codec and settings of KitDecodedJpeg and KitJpegBytes, and a kit that takes
  // Mix2's rewrite in memory takes the pixels as the bitmap file would hold them. Without any
  // of these the files are made.
  if (decoded == nullptr || decoded->Empty() || !bindings::JpegBmpKitBound()) return -1;
  if (mixKit_ && !mixKit_->mix2Bitmap) return -1;
  C24BitMap pixels;
  pixels.Assign(*decoded);
  if (pixels.Empty()) return -1;
  // As on the file road, a rewrite that fails leaves the bitmap as the conversion wrote it.
  if (mixKit_) mixKit_->Mix2Bitmap(pixels.pixels.get(), pixels.width, pixels.height);
  std::vector<uint8_t> bytes;
  if (!ns_DIGITAL_IMG_CUT::KitJpegBytes(pixels, 100, bytes)) return -1;
  return WriteBytes(target, bytes);
}

void PasteCardRoad::HeadWork(std::shared_ptr<CutFeed> feed) {
  std::vector<std::string> finished(kSlotCount);
  // The head photos made, held until the sheet is through, and the photos put in place then.
  Placements heldHeads;
  std::vector<std::string> placed;
  bool headFailed = false;
  bool stopped = false;
  bool cutUnfinished = false;
  int extracted = 0;
  // The cut's end, waited for by the first commit: false when the cut did not end.
  bool cutEnded = false;
  auto waitCutEnd = [&] {
    if (cutEnded) return true;
    if (!feed->WaitRelease()) return false;
    cutEnded = true;
    platform::MakeDirectories(Work("SavePic"));
    return true;
  };
  try {
    const int count = feed->Cells();
    const std::vector<std::string>& cut = feed->names;
    const std::vector<std::shared_ptr<const C24BitMap>>& seen = feed->seen;
    const std::vector<char>& present = feed->present;
    const std::vector<int>& before = feed->before;

    // The face search's generator runs on from photo to photo as on one thread: photo i is
    // searched from the state the photos before it left. Each photo's start is foreseen as one
    // complete search per photo before it; a photo whose search was not made or not complete
    // (a photo too small for it) is seen at its commit, and the photos after it whose start was
    // foreseen wrongly are made again there from the right state.
    FaceRandom& own = FaceRandom::ForThisThread();
    const bool seededBefore = ProcessSeeded();
    uint32_t running = seededBefore ? own.state() : FaceRandom::SeededState();
    SetProcessSeeded(true);
    uint64_t drawsMade = 0;
    std::mutex anchorLock;
    int anchorIndex = 0;
    uint32_t anchorState = running;
    auto foreseen = [&](int i) {
      std::lock_guard<std::mutex> hold(anchorLock);
      return FaceRandom::Advance(anchorState,
                                 uint64_t(before[size_t(i)] - before[size_t(anchorIndex)]) *
                                     DrawsPerSearch());
    };

    struct HeadResult {
      uint32_t start = 0, end = 0;
      uint64_t draws = 0;
      bool cutOk = false;
      std::string failedFile;  // a file of the photo that could not be written whole
      int error = 0;           // and the system's reason
    };
    std::vector<HeadResult> results(static_cast<size_t>(count));
    const int workers = CellWorkers();
    std::vector<std::unique_ptr<ns_DIGITAL_IMG_CUT::CDigitalImg>> engines(size_t(workers) + 1);
    // The head photo and the mixed cut photo of slot i are made under names of their own and
    // take their places at the commit; the names are found in the folder once for the step.
    const std::vector<std::string> headFiles = WorkFiles("headcell", ".jpg");
    const std::vector<std::string> mixedFiles = WorkFiles("mixcell", ".jpg");
    auto headFile = [&headFiles](int i) { return headFiles[size_t(i)]; };
    auto mixedFile = [&mixedFiles](int i) { return mixedFiles[size_t(i)]; };

    auto make = [&](int i, int w, uint32_t start) {
      HeadResult& r = results[size_t(i)];
      r.failedFile.clear();
      r.error = 0;
      auto failed = [&r](const std::string& file, int error) {
        if (r.error != 0) return;
        r.failedFile = file;
        r.error = error;
      };
      if (!engines[size_t(w)]) engines[size_t(w)] = std::make_unique<ns_DIGITAL_IMG_CUT::CDigitalImg>();
      FaceRandom& random = FaceRandom::ForThisThread();
      random.Reset(start);
      const uint64_t drawsBefore = random.draws();
      const std::string& source = feed->sources[size_t(i)];
      const std::string target = headFile(i);
      const std::string mixed = mixedFile(i);
      platform::RemoveFile(target);
      platform::RemoveFile(mixed);
      ns_DIGITAL_IMG_CUT::DigitalImgParam block;
      block.sourcePath = G(source);
      block.inputKind = 4;
      block.outputKind = 2;
      block.rotation = 3;
      block.outputPath = G(target);
      if (settings.headMode == records::SettingRecord::kHeadByBoxRatio) {
        block.boxRatios[0] = settings.boxWidthRatio;
        block.boxRatios[1] = settings.boxHeightRatio;
        block.boxRatios[2] = settings.boxTopRatio;
        block.headMode = 2;
        block.multiPhoto = 0;
        block.quality = 100;
        block.outWidth = settings.photoWidth;
        block.outHeight = settings.photoHeight;
        block.ffOption = 1;
      } else if (settings.headMode == records::SettingRecord::kHeadByEyes) {
        block.boxRatios[0] = 2.2;
        block.boxRatios[1] = 3.08;
        block.boxRatios[2] = 0.3;
        for (int k = 0; k < 3; ++k) block.eyeRatios[k] = settings.eyeRatio[k];
        block.headMode = 0;
      }
      // The cut photo as the cut just made it, when it was: not decoded again.
      const C24BitMap* decoded = seen[size_t(i)].get();
      // The cut photo's file is read only after the cut ended, since a later cell of the sheet
      // may still take its name; the head photo by the eyes is made from the decoded photo alone.
      const bool fromPixels = decoded != nullptr && !decoded->Empty() &&
                              settings.headMode == records::SettingRecord::kHeadByEyes;
      if (!fromPixels && !feed->WaitRelease()) return;
      r.cutOk = engines[size_t(w)]->CutOne(&block, cutHourlyLimit,
                                           w == 0 ? "" : "-w" + std::to_string(w), decoded);
      // The engine may leave a bitmap under the photo's .jpg name: finished photos are JPEG files.
      if (r.cutOk && IsBmpFile(target) && !picturefiles::ReplaceFile(target, [&](const std::string& part) {
            return bindings::CallBmpToJpg(G(target), G(part), 100) == 1;
          }))
        failed(target, FailureAt(target));
      if (!r.cutOk) {
        if (!feed->WaitRelease()) return;
        if (!CopyReplacing(source, target)) failed(target, FailureAt(target));
      } else if (!WholeJpegFile(target)) {
        failed(target, FailureAt(target));  // the engine's write was cut short
      }
      // The rewrite of the cut photo takes its place only when it was written whole.
      const int inMemory = MixedInMemory(decoded, mixed);
      if (inMemory > 0) {
        failed(mixed, inMemory);
      } else if (inMemory < 0) {
        if (!feed->WaitRelease()) return;
        bindings::CallJpgToBmp(G(source), G(mixed));
        if (mixKit_) mixKit_->Mix2(G(mixed), G(mixed));
        bindings::CallBmpToJpg(G(mixed), G(mixed), 100);
        if (platform::FileExists(mixed) && !WholeJpegFile(mixed)) failed(mixed, FailureAt(mixed));
      }
      r.start = start;
      r.draws = random.draws() - drawsBefore;
      r.end = random.state();
    };
    auto work = [&](int i, int w) {
      if (!feed->WaitCell(i)) return;
      if (present[size_t(i)]) make(i, w, foreseen(i));
    };
    auto commit = [&](int i) {
      if (!waitCutEnd()) {
        cutUnfinished = true;
        return false;
      }
      if (undoRequested == 1 || stopping_) {
        stopped = true;
        return false;
      }
      if (!present[size_t(i)]) return true;
      if (results[size_t(i)].start != running) make(i, workers, running);
      const HeadResult& r = results[size_t(i)];
      running = r.end;
      drawsMade += r.draws;
      {
        std::lock_guard<std::mutex> hold(anchorLock);
        anchorIndex = i + 1;
        anchorState = running;
      }
      const std::string name = cut[size_t(i)].substr(7);  // after "PicCut\"
      const std::string target = Work("SavePic\\" + name);
      if (r.error != 0) throw WriteFailure(r.failedFile, r.error);
      const std::string heldHead = HeldName(target);
      if (!platform::RenameFile(headFile(i), heldHead)) throw WriteFailure(target, FailureAt(target));
      platform::RemoveFile(target);
      heldHeads.emplace_back(heldHead, target);
      finished[size_t(i)] = "SavePic\\" + name;
      if (!r.cutOk) headFailed = true;
      if (platform::FileExists(mixedFile(i)) && !platform::RenameFile(mixedFile(i), feed->sources[size_t(i)]))
        throw WriteFailure(Work(cut[size_t(i)]), FailureAt(Work(cut[size_t(i)])));
      ++extracted;
      calls_.Post([this] { view_->Stepped(); });
      return true;
    };
    struct Leftovers {
      std::function<void()> remove;
      ~Leftovers() { remove(); }
    } leftovers{[&] {
      for (int i = 0; i < count; ++i) {
        platform::RemoveFile(headFile(i));
        platform::RemoveFile(mixedFile(i));
      }
      // The generator where the photos left it; a sheet that searched nothing seeds nothing.
      own.Reset(running);
      if (!seededBefore && drawsMade == 0) SetProcessSeeded(false);
    }};
    RunInCellOrder(count, workers, work, commit);
    ReturnFreeMemory();
    // Every photo of the sheet is written: all take their own names.
    if (!stopped && !cutUnfinished) {
      PutInPlace(feed->held, placed);
      PutInPlace(heldHeads, placed);
    }
  } catch (const WriteFailure& failure) {
    // A sheet whose photos could not all be written keeps none of them.
    if (!waitCutEnd()) return;
    for (const std::string& source : feed->sources)
      if (!source.empty()) platform::RemoveFile(source);
    RemoveAll(feed->held, placed);
    RemoveAll(heldHeads, {});
    calls_.Post([this] {
      finishedNames.assign(kSlotCount, std::string());
      cutNames.assign(kSlotCount, std::string());
    });
    CutFault(WriteFailureMessage(failure));
    return;
  } catch (const std::exception&) {
    // A cut that did not end was told to the view by the cut.
    if (!waitCutEnd()) return;
    PutInPlaceAsFarAsCan(feed->held);
    PutInPlaceAsFarAsCan(heldHeads);
    calls_.Post([this, finished] { finishedNames = finished; });
    CutFault();
    return;
  }
  if (cutUnfinished) return;
  if (stopped) {
    PutInPlaceAsFarAsCan(feed->held);
    PutInPlaceAsFarAsCan(heldHeads);
    calls_.Post([this, finished] {
      finishedNames = finished;
      view_->Undone();
      sheetState = ssReady;
      StepEnded();
    });
    return;
  }
  calls_.Post([this, finished, extracted, headFailed] {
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
  if (!BeginUndo(undoCount)) return;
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

  // The sheets after the first, in their order; while a sheet is cut and its heads are made, the
  // next JPEG sheet is decoded beside it, and its open takes that bitmap.
  std::vector<std::string> after;
  for (const std::string& path : names)
    if (path != first) after.push_back(path);
  struct NextSheet {
    std::thread thread;
    std::string path;
    std::shared_ptr<C24BitMap> sheet;
    std::shared_ptr<pastecard::HeaderRead> header;  // its header code, read after its decode
    void Join() {
      if (thread.joinable()) thread.join();
    }
    ~NextSheet() { Join(); }
  } next;
  auto decodeNext = [&](size_t k) {
    next.Join();
    next.path.clear();
    next.sheet.reset();
    next.header.reset();
    if (k >= after.size() || !pastecard::IsRegularFile(after[k]) || !bindings::JpegBmpKitBound()) return;
    std::string ext = platform::ExtensionOf(after[k]);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext != ".jpg") return;
    next.path = after[k];
    next.sheet = std::make_shared<C24BitMap>();
    next.header = std::make_shared<pastecard::HeaderRead>();
    next.thread = std::thread([this, sheet = next.sheet, path = next.path, header = next.header] {
      if (!pastecard::DecodeSheetJpeg(path, *sheet)) {
        *sheet = C24BitMap{};
        return;
      }
      // Its header code too, for an open that holds the sheet as decoded (not turned).
      if (!picturefiles::SizeAllowed(sheet->width, sheet->height)) return;
      try {
        header->kind = pastecard::HeaderKind(*sheet, Folder(), true);
      } catch (...) {
        header->fault = std::current_exception();
      }
    });
  };

  // The first picture is open and located already.
  const std::string firstName = platform::FileNameOf(first);
  decodeNext(0);
  if (VerifyCardFrames(firstName)) {
    if (!cutAndLog(firstName, true)) return;
  } else {
    Report(firstName + "\tErrorLoc");
  }

  for (size_t k = 0; k < after.size(); ++k) {
    const std::string& path = after[k];
    const std::string fileName = platform::FileNameOf(path);
    // Folders, named pipes and devices whose names match stay where they are.
    if (!pastecard::IsRegularFile(path)) {
      Report(fileName + "\tpassed over (not a regular file)");
      continue;
    }
    next.Join();
    std::shared_ptr<C24BitMap> decoded;
    std::shared_ptr<pastecard::HeaderRead> header;
    if (next.path == path && next.sheet && !next.sheet->Empty()) {
      decoded = next.sheet;
      header = next.header;
    }
    next.sheet.reset();
    next.header.reset();
    if (!calls_.Send([this, path, decoded, header] {
          chosenPicture_ = decoded;
          chosenPicturePath_ = path;
          chosenHeader_ = header;
          OpenSheet(path);
        }))
      return;
    if (!waitStep()) return;
    decodeNext(k + 1);
    if (VerifyCardFrames(fileName)) {
      if (!cutAndLog(fileName, false)) return;
    } else {
      Report(fileName + "\tErrorLoc");
    }
  }
  SendExtractResult(ercBatchFinished);
  calls_.Send([this] { view_->BatchFinished(); });
}

int PasteCardRoad::VerifyCardFrames(const std::string& fileName) {
  const int t = batchCardSize == 1 ? 5 : 4;
  const int l = batchCardSize == 1 ? 24 : 18;
  const int r = batchCardSize == 1 ? 29 : 22;
  const double W = SheetWidth(), H = SheetHeight();
  // Frames computed from marks that were not all found (a sheet cut short, smudged crosses) are
  // guesses: the batch does not cut them.
  bool fail = photoQuads.size() < kSlotCount || !cardMarksFound;
  if (!fail) {
    const FloatPoint TL = photoQuads[0].pt[0], TR = photoQuads[t].pt[2];
    const FloatPoint BL = photoQuads[l].pt[1], BR = photoQuads[r].pt[3];
    fail = TL.x < -0.01 * W || BL.x < -0.01 * W || TR.x > 1.01 * W || BR.x > 1.01 * W ||
           TL.y < 0 || TR.y < 0 || BL.y > 1.01 * H || BR.y > 1.01 * H ||
           static_cast<int>(TR.x - TL.x) < 0.8 * W || static_cast<int>(BR.x - BL.x) < 0.8 * W ||
           static_cast<int>(BL.y - TL.y) < 0.8 * H || static_cast<int>(BR.y - TR.y) < 0.8 * H ||
           TL.x > 0.2 * W || BL.x > 0.2 * W || TR.x < 0.8 * W || BR.x < 0.8 * W ||
           TL.y > 0.2 * H || TR.y > 0.2 * H || BL.y < 0.8 * H || BR.y < 0.8 * H;
  }
  if (!fail) return 1;
  PutSheetAside(fileName);
  batchFramesOk = 0;
  return 0;
}

}  // namespace road
