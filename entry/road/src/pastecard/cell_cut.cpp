// cell_cut.cpp - the cut of a located sheet, its cells committed in cell order.
#include "cell_cut.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <utility>

#include "cell_order.h"
#include "bindings/code_reader_bindings.h"
#include "digital/digital_img.h"
#include "imaging/file_enum.h"
#include "imaging/resample.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "readers/DecodePdf417.h"
#include "road/SheetRoad.h"
#include "road/CardRules.h"
#include "work_files.h"

namespace pastecard {

namespace {

// Raised inside the cut when a photo cannot be made: the sheet's run ends as a fault.
struct PhotoNotWritten : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace

CellCut::CellCut(std::string workFolder, int workers, std::set<std::string>& runNames, CutEvents events)
    : folder_(std::move(workFolder)),
      workers_(workers),
      runNames_(runNames),
      events_(std::move(events)),
      cellJpegs_(WorkFiles(folder_, "cutcell", ".jpg")) {}

CellCut::~CellCut() {
  std::vector<std::string> tagged;
  for (int w = 1; w < workers_; ++w) tagged.push_back(Tagged("kk.bmp", w));
  for (const std::string& path : platform::JoinPaths(folder_, tagged)) platform::RemoveFile(path);
  for (const std::string& path : cellJpegs_) platform::RemoveFile(path);
}

std::string CellCut::Work(const std::string& relativeGbk) const { return platform::JoinPath(folder_, relativeGbk); }

CutOutcome CellCut::Run(const CutRequest& request, CutFeed* feed) {
  const std::shared_ptr<const C24BitMap>& sheet = request.sheet;
  const std::vector<Four_Pt>& slots = request.slots;
  const int blankOption = request.blankOption;
  const std::string& sheetFile = request.sheetFile;
  const int workers = workers_;
  CutOutcome out;
  std::vector<std::string>& names = out.names;
  std::vector<int>& unnamed = out.unnamed;
  names.assign(kSlotCount, std::string());
  unnamed.assign(kSlotCount, 0);
  // The photos this cut made, held until the sheet is through: each cell's ({held, own name}
  // where names has the own name), and the blank photos it put aside.
  Placements held;
  std::vector<std::string> heldFiles(kSlotCount);
  // The committed photos as their JPEGs give them back, for the head extraction that follows.
  std::vector<std::shared_ptr<const C24BitMap>> seen(kSlotCount);
  // The work files of worker w, and those a cell keeps until its commit ("cutcellN.bmp", its
  // JPEG "cutcellN.jpg"); all go when the cut ends, but for the first worker's.
  auto workFile = [this](const char* name, int w) { return Work(Tagged(name, w)); };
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
    int u = NextSerial(unknownScan.names, unknownPrefix);

    // Blank photos go beside the sheet being cut.
    const std::string blankFolder = platform::JoinPath(platform::FolderOf(sheetFile), blankFolderName);
    // Blank photos a killed run held there go first (the program folder's at the batch's start).
    road::RemoveLeftWorkFilesIn(blankFolder);
    DirFileScan blankScan;
    blankScan.pattern = platform::JoinPath(blankFolder, "BLANKPIC*.jpg");
    blankScan.wanted = "jpg";
    blankScan.Scan();
    int b = NextSerial(blankScan.names, blankPrefix);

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

    const bool selectionOn = request.left > 0 &&
                             (std::abs(request.right - request.left) >= 20 ||
                              std::abs(request.bottom - request.top) >= 20);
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
      if (selectionOn && !SlotMeetsSelection(q, request.left, request.top, request.right, request.bottom))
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
      out.jpeg = cellJpegs_[size_t(i)];
      if (!ns_DIGITAL_IMG_CUT::KitJpegBytes(cell, 100, out.bytes))
        out.bytes.clear();
      else if ((out.writeError = WriteBytes(out.jpeg, out.bytes)) != 0)
        out.bytes.clear();
      if (out.blank) {
        if (!pdf417[size_t(w)]) pdf417[size_t(w)] = std::make_unique<DecodePdf417>();
        pdf417[size_t(w)]->Decode(G(out.jpeg), out.text);
      } else {
        // The code reader, and the head extraction after it, see the cell as that JPEG gives it
        // back, as the finished photo has it; dd.dll reads it as its work bitmap kk.bmp holds it.
        auto seen = std::make_shared<C24BitMap>();
        if (!out.bytes.empty() && ns_DIGITAL_IMG_CUT::KitDecodedJpeg(out.bytes, *seen)) {
          out.read = bindings::DmDecodePicture(*seen, workFile("kk.bmp", w), out.code);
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
        if (!name) name = blankPrefix + SerialText(b++) + ".jpg";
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
        if (safe && runNames_.count(road::PhotoNameKey(*safe)) != 0) safe.reset();
        std::string name;
        if (safe) {
          name = "PicCut\\" + *safe;
          unnamed[size_t(i)] = 0;
        } else {
          name = "PicCut\\" + unknownPrefix + SerialText(u++) + ".jpg";
          unnamed[size_t(i)] = 1;
          while (platform::FileExists(Work(name))) name.insert(name.size() - 4, copyMark);
        }
        const bool named = !unnamed[size_t(i)];
        if (i < kThumbCount) events_.slotNamed(i, named);
        names[size_t(i)] = name;
        runNames_.insert(road::PhotoNameKey(name.substr(7)));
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
      events_.stepped();
      if (events_.stopAsked()) {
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
    road::RunInCellOrder(count, workers, work, commitAndFeed);
    road::ReturnFreeMemory();
    if (stopped) {
      PutInPlaceAsFarAsCan(held);
      out.end = CutOutcome::End::kStopped;
      return out;
    }
  } catch (const WriteFailure& failure) {
    // A sheet whose photos could not all be written keeps none of them.
    RemoveAll(held, {});
    for (std::string& name : names) name.clear();
    out.end = CutOutcome::End::kWriteFailed;
    out.message = WriteFailureMessage(failure);
    return out;
  } catch (const std::exception&) {
    PutInPlaceAsFarAsCan(held);
    out.end = CutOutcome::End::kFault;
    return out;
  }
  out.held = std::move(held);
  out.heldFiles = std::move(heldFiles);
  out.seen = std::move(seen);
  return out;
}

}  // namespace pastecard
