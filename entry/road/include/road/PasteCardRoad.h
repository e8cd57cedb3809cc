// PasteCardRoad.h - photoentry's paste-card road: a scanned sheet is opened, its card located
// (from the header code, or by hand from four crosses), its photos cut and named by their codes,
// head photos made from them; batches run it over a folder with their log.
//
//   PasteCardView        what the window is told (all on the UI thread); every call does
//                        nothing by default, so the --batch command runs with no view
//   PasteCardRoad        the road: the commands, the sheet, the slots, the workers; a driver over
//                        the stages in src/pastecard/ (open, locate, cut, heads, batch)
//     OpenChosenFile / OpenSheet      the open command and the open of one sheet (worker)
//     Locate                          locating after the open (the worker runs it)
//     TakeCrossPatch / SetCrossPoint / HandLocate   locating by hand
//     Extract / StartCardCut / ExtractHeads / Undo  the extract, head extraction and undo
//     StartCardBatch / VerifyCardFrames             the batch and its frame check
//
// Notes (doc/ARCHITECTURE.md tells how the stages, the pictures, the workers and the batch's
// look-ahead work together)
//  1. The open sheet is held in memory once decoded (one 24-bit bitmap); the locate, the cut and
//     the cross patches work on it. Work files remain where a neighbour library reads or writes
//     by path: tt.dat, test.bmp, Barhead.bmp, cutcellN.jpg, kk.bmp.
//  2. Workers: the open, the cut and the head extraction, one of each at a time, each joined
//     before the next of its kind and by Stop; the batch thread waits on sheetEvent. Workers
//     tell the view through RoadCalls, never touch it.
//  3. The cut and the head extraction work a sheet's cells on cellWorkers threads and commit them
//     in cell order: names, serial numbers, files, messages and the face search's generator come
//     out as one thread working the cells one after the other makes them.
//  4. A fault inside the cut or the head extraction ends the sheet's run with
//     "非岚拓粘贴卡片或图片有问题!" and leaves the sheet ready; in a batch the sheet goes to
//     "ErrorLoc" and the batch goes on.
//  5. A sheet whose photos could not all be written whole keeps none of them, and its run ends
//     with the file and the system's reason ("无法写入... ：磁盘空间不足").
//  6. A sheet that cannot be measured (no readable 24-bit work bitmap, a size outside the picture
//     limits) is not located: its slots are emptied as for an unknown card; the cut refuses it.
//  7. The frame check of a batch also fails a card whose corner marks or crosses were not all
//     found (its frames are guesses); outside batches they are shown, to be located by hand.
//  8. While a batch cuts a sheet, the next JPEG sheet of its folder is decoded and its header
//     read on a thread of its own; the open command's check decodes the chosen JPEG sheet.
//  9. The batch passes over entries of its folder that match the pattern but are no regular
//     files (folders, named pipes, devices): they stay and are named in the batch's report.
// 10. No photo of one extraction or one batch replaces another: a code that named a photo of the
//     run already, in any letter case, gives the later photo a serial name (an unread code).
// 11. A sheet's photos (cut, head and blank) are held as "name.~PID-N" until all are written,
//     then take their names by rename; an undo, a stop or a fault puts what was made in place.
#pragma once

#include <array>
#include <atomic>
#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "imaging/bitmap.h"
#include "imaging/four_pt.h"
#include "road/SheetRoad.h"

namespace bindings {
class JpegBmpKitLibrary;
}

namespace pastecard {
struct CutFeed;
struct HeaderRead;
struct LocateResult;
struct OpenRequest;
class SheetFileWriter;
}  // namespace pastecard

namespace road {

class PasteCardView {
 public:
  virtual ~PasteCardView() = default;
  virtual void OpenFailed(const std::string& /*path*/) {}
  virtual void Opening(bool /*pasteCard*/) {}  // the open has started (a collection table's too)
  virtual void PreviewReady() {}            // "test.bmp" holds the new preview
  virtual void Located(bool /*known*/) {}   // the slots of the sheet are known (or not)
  virtual void ShowPreviewAgain() {}        // the preview without frames, the sheet view shown
  virtual void ShowSheetView(bool /*shown*/) {}
  virtual void NamesReset() {}              // every name of the page back to unmarked
  virtual void CutStarting() {}
  virtual void SlotNamed(int /*slot*/, bool /*named*/) {}
  virtual void Stepped() {}                 // one step of the progress bar
  virtual void ProgressDone() {}            // the progress bar at its end
  virtual void Undone() {}                  // the run of the sheet was undone
  virtual void HeadsStarting() {}
  virtual void HeadsFinished(int /*extracted*/) {}
  virtual void PageCleared() {}             // the photo page emptied by an undo
  virtual void BatchFinished() {}           // the batch is through: all photos are shown
};

class PasteCardRoad : public SheetRoad {
 public:
  explicit PasteCardRoad(std::string folder);
  ~PasteCardRoad() override;

  void SetView(PasteCardView* view) { view_ = view ? view : &noView_; }
  // JpegBmpKit.dll's "Mix2", run on each cut photo after its head photo is made; may be null.
  void SetMixKit(const bindings::JpegBmpKitLibrary* kit) { mixKit_ = kit; }

  // --- Opening ------------------------------------------------------------------------------
  // The open command after the operator chose a file: an unreadable picture (or anything that is
  // not a regular file) is reported to the view and left where it is; false then.
  bool OpenChosenFile(const std::string& chosen);
  void OpenSheet(const std::string& path);
  int SheetWidth() const { return sheetWidth_; }
  int SheetHeight() const { return sheetHeight_; }

  // --- Locating -----------------------------------------------------------------------------
  // Locates the open sheet on the calling thread and publishes the result (state ready, the
  // batch told). The open worker runs it at its end.
  void Locate();
  // Hand locating: a 100 x 100 patch of the sheet around (sx, sy) for cross k (0 to 3).
  bool TakeCrossPatch(int k, int sx, int sy, C24BitMap& patch);
  void SetCrossPoint(int k, int x, int y);
  // Locate by hand; chosenType is the card type the operator chose (1, 2, 0 for none). False
  // (and a message) when a cross is missing or no card type is known.
  bool HandLocate(int chosenType);
  int CardType() const;  // 1 or 2 by the header code, 0 for any other card

  struct CrossPatch {
    int x = 0, y = 0, width = 100, height = 100;
    float angle = 0;
  };
  struct Selection {
    int left = -1, top = 0, right = 0, bottom = 0;
  };
  // The part of the sheet (sheet pixels) the next cut is limited to; every locate clears it.
  void SelectForCut(int left, int top, int right, int bottom) {
    card_.cutSelection = {left, top, right, bottom};
  }
  // Threads the cut and the head extraction work a sheet's cells on; 0: one per core the
  // process may run on.
  void SetCellWorkers(int workers) { cellWorkers = workers; }
  int CellWorkers() const;

  // The page of a window as it starts: no undo done, the sheet's photos shown, no slot named
  // or located.
  void ResetPage();
  // A new run of another road on the window's page: its undo is not done yet.
  void ForgetUndo() { card_.undoCount = 0; }

  // What the road reports of the open card; UI thread.
  struct CardStatus {
    std::string cardKind;         // the header code (GBK)
    bool cardMarksFound = false;  // the located frames stand on marks that were all found
    double previewScale = 0;      // sheet pixels per preview pixel
    int batchCardSize = 0;        // the last one-inch (1) or two-inch (2) header read in a batch
    std::array<CrossPatch, 4> crossPatch{};
    std::array<std::array<int, 2>, 4> crossPoint{};
    std::array<int, 4> crossPatchTaken{};
    std::array<int, 4> crossPointSet{};
    Selection cutSelection;
    std::vector<Four_Pt> photoQuads;  // the frame of each slot, in sheet pixels
    int undoCount = 0;
    int cutHourlyLimit = 10000;
  };
  CardStatus Card() const;
  // Tests cut frames no locate gives (more frames than slots, empty ones).
  void SetSlotsForTesting(std::vector<Four_Pt> quads) { card_.photoQuads = std::move(quads); }

  // --- Extraction ---------------------------------------------------------------------------
  void Extract();        // the extract command
  bool StartCardCut();   // false when no cut was started
  void ExtractHeads();   // head extraction of the cut photos (worker)
  void Undo();           // the undo command

  // --- Batches ------------------------------------------------------------------------------
  void StartCardBatch();
  int VerifyCardFrames(const std::string& fileName);

 protected:
  void JoinWorkers() override;

 private:
  CardStatus card_;  // the open card's state, reported as it stands by Card()
  int cellWorkers = 0;

  // Opens the sheet on the open worker and tells what its locate found.
  void OpenWork(pastecard::OpenRequest request);
  void Publish(const pastecard::LocateResult& result);
  using CutFeed = pastecard::CutFeed;  // the cut's cells as it commits them, for the heads
  // feed: a head extraction running beside the cut takes the committed cells from it; null when
  // the heads are started after the cut.
  // sheetFile: the sheet being cut; its blank photos go into the folder beside it.
  void CutWork(std::shared_ptr<const C24BitMap> sheet, std::vector<Four_Pt> slots, int blankOption,
               Selection sel, std::shared_ptr<CutFeed> feed, std::string sheetFile);
  // seen[i]: the cut photo of slot i as its JPEG gives it back, when the cut just made it;
  // heldFiles[i]: where the cut holds that photo; held: the cut's held photos and their names.
  void ExtractHeads(std::vector<std::shared_ptr<const C24BitMap>> seen, std::vector<std::string> heldFiles,
                    std::vector<std::pair<std::string, std::string>> held);
  void HeadWork(std::shared_ptr<CutFeed> feed);
  // The sheet's run ends as a fault with the message (the cut's general one by default).
  void CutFault();
  void CutFault(std::string message);
  void CardBatchThreadProc(std::shared_ptr<platform::AutoResetEvent> event);
  static void Join(std::thread& worker);

  PasteCardView noView_;
  PasteCardView* view_ = &noView_;
  const bindings::JpegBmpKitLibrary* mixKit_ = nullptr;
  std::shared_ptr<const C24BitMap> sheet_;  // the open sheet, turned (tt.dat in memory)
  // The picture the open command decoded to check it, for the open of the same path.
  std::shared_ptr<C24BitMap> chosenPicture_;
  std::shared_ptr<pastecard::HeaderRead> chosenHeader_;  // its header, read while it was decoded
  std::string chosenPicturePath_;
  std::atomic<int> sheetWidth_{0};
  std::atomic<int> sheetHeight_{0};
  std::atomic<bool> sheetFaulted_{false};  // the cut or head extraction of the sheet failed
  // The photo names of this extraction or batch, as the folder tells names apart (letter case
  // does not count); written by the cut worker only.
  std::set<std::string> runNames_;
  std::thread openThread_;
  std::thread cutThread_;
  std::thread headThread_;
  // Writes the open sheet's tt.dat while the road goes on.
  std::unique_ptr<pastecard::SheetFileWriter> sheetFileWriter_;
};

}  // namespace road
