// CollectionTableRoad.h - photoentry's collection-table road: a scanned collection form is opened
// and fitted to its template (scaled, turned straight by its ring marks, shifted onto them), its
// fill marks read; its units are extracted (photo, unit and card pictures, named by code, serial
// or source file, blank photos put aside, head photos made, one database row each); batches run
// it over a folder. The template is kept, edited and saved here too.
//
//   CollectionTableView    what the window is told (UI thread); every call does nothing by default
//   FittingCalls           the ring-mark and fill-mark entries of fitting.dll; null entries: off
//   CollectionTableRoad    the road
//     OpenChosenFile / OpenSheet / AfterSheetOpen      opening and alignment (worker)
//     Extract / StartTableExtract / Undo               the extract command, the engine, undo
//     StartTableBatch                                  the batch over the sheet's folder
//     LoadTemplate / SaveTemplate / CheckTemplate      the template file
//
// Notes
//  1. Work files of the program folder stay files where a neighbour reads them by path: "src.bmp"
//     (the work picture, which fitting.dll reads), "temp.bmp" (the preview the window shows),
//     "tempCutFile.bmp" (the photo the head cut reads), "idCardFile.bmp" (the card reader).
//  2. The code readers read "barFile.bmp" / "barFile.jpg" and "tablebarFile.bmp" /
//     "tablebarFile.jpg". The background samples are measured in memory.
//  3. The locate-mark steps need four locate points in the template; with fewer, the sheet is only
//     scaled, as when marks are not in use.
//  4. Names: a code, table code or identity number becomes a file name only through
//     platform::SafeFileName; a code that cannot be one counts as unread.
//  5. Two units of one run with the same name (letter case aside) never share files or rows: both
//     become unknown-photo names (the earlier unit's four files and its row are renamed).
//  6. Templates may hold more than 30 units: all are extracted, the page's 30 slots show the
//     first 30.
//  7. Database failures end up in DatabaseErrors(): the run's end shows them (outside batches),
//     and every one is told to the problem report (the command line prints it on stderr).
//  8. Identity reading goes through identifyCard (null while the card reader is missing), OCR
//     naming through ocr (null or unbound: every OCR read fails).
//  9. Every photo file of a sheet is checked when it is written; a sheet whose results could not
//     all be written keeps none of them (files and rows) and is told with the file and the
//     system's reason; a batch puts it into "ErrorLoc". A sheet's rows are one transaction.
// 10. A name an earlier sheet of the same batch gave a photo (letter case aside) names no second
//     one: the later unit takes an unknown-photo name and is reported as unnamed.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fitting/fitting.h"
#include "imaging/head_region.h"
#include "road/EntryDatabase.h"
#include "road/RegionEditor.h"
#include "road/RegionTemplate.h"
#include "road/SheetRoad.h"
#include "scanlink/ScanLink.h"

class C24BitMap;
class COcrTxt;

namespace bindings {
class JpegBmpKitLibrary;
}

namespace road {

class CollectionTableView {
 public:
  virtual ~CollectionTableView() = default;
  virtual void OpenFailed(const std::string& /*path*/) {}
  virtual void TableOpening() {}
  virtual void TableOpened(bool /*ok*/) {}    // "temp.bmp" and the template in preview pixels
  virtual void TablePreviewAgain() {}  // extract while the page browses: the sheet view again
  virtual void TableExtractStarting() {}
  virtual void UnitNamed(int /*slot*/, const std::string& /*name*/, bool /*named*/) {}
  virtual void UnitFinished(int /*slot*/) {}  // its head photo (or its copy) is in SavePic
  virtual void TableStepped(int /*percentOfRun*/) {}
  virtual void TableExtracted(int /*units*/) {}
  virtual void TableUndone() {}
  virtual void TableBatchFinished() {}
};

struct FittingCalls {
  decltype(&::FindLocation) findLocation = nullptr;
  decltype(&::CalibrateSymbol) calibrateSymbol = nullptr;
  decltype(&::MakeLoc) makeLoc = nullptr;
  decltype(&::GetValueXY) getValueXY = nullptr;
  bool Bound() const { return findLocation && makeLoc && getValueXY; }
};

// The naming settings of namingmethod.ini [method] a run reads once.
struct NamingSettings {
  std::string autoNaming = "0";  // "0" code, "1" serial, "2" source file name
  bool identityOn = false;       // OpenIdRecognition "1" (and a card reader)
  int barType = 0;               // 0 DataMatrix, 1 PDF417, 2 1-D, 3 OCR, 4 identity number
};
NamingSettings ReadNamingSettings(const std::string& namingIni);

// What the collection-table road reports of its template's fit and its last run; UI thread.
struct TableStatus {
  int regionsInside = 1;
  int locateStatusSum = 0;
  int marksLocated = 0;
  int sheetAligned = 1;
  std::vector<int> locateStatus;  // empty until an alignment ran its second pass
  std::vector<int> fillResults;
  int fillResultsValid = 0;
  int fillThreshold = 0;
  int sheetWidth = 0, sheetHeight = 0;      // "src.bmp"
  int previewWidth = 0, previewHeight = 0;  // "temp.bmp"
  int tableBarChosen = 0;                   // the editor's table-barcode flag
  RegionFlags flags;
  std::string lastPhotoName;
  int blankMoved = 0;
  int undoCount = 0;
  std::array<std::string, 6> idFields;  // of the current unit (GBK)
};

class CollectionTableRoad : public SheetRoad {
 public:
  explicit CollectionTableRoad(std::string folder);
  ~CollectionTableRoad() override;

  void SetView(CollectionTableView* view) { view_ = view ? view : &noView_; }
  void SetFitting(const FittingCalls& calls) { fitting_ = calls; }
  void SetMixKit(const bindings::JpegBmpKitLibrary* kit) { mixKit_ = kit; }
  using CardReader = std::function<int(const char* file, int docType, const char* head, IDResult* result)>;
  // The card reader (ScanLink's IO_IdentifyCard_File) with the scanner ready; null: identity
  // reading is off.
  void SetCardReader(CardReader reader) {
    identifyCard = std::move(reader);
    scannerReady = identifyCard ? 1 : 0;
  }
  void SetOcr(COcrTxt* engine) { ocr = engine; }
  // Told every database failure and other faults of a run (the command line prints them).
  void SetProblemReport(std::function<void(const std::string&)> report) { problemReport = std::move(report); }
  // The size of the pane the preview is fitted into.
  void SetPane(int width, int height) {
    paneWidth = width;
    paneHeight = height;
  }

  TableStatus Table() const;
  // Tests start an extraction from the statuses of an alignment they did not run.
  void SetLocateStatusForTesting(std::vector<int> status) {
    table_.locateStatus = std::move(status);
  }

  // --- Template -----------------------------------------------------------------------------
  const CHeadRegion& Template() const { return templateRegions; }     // after an open: preview pixels
  const CHeadRegion& SheetTemplate() const { return sheetRegions; }  // in work-picture pixels
  // The editor of the template on the preview.
  RegionEditor& Editor() { return editor_; }
  // Whether the preview shows the regions of a kind.
  void ShowKind(int kind, bool shown) { ShowFlag(table_.flags, kind) = shown ? 1 : 0; }
  std::string TemplateFile() const { return Work(kRegionFile); }
  // The file into templateRegions (the start-up's load).
  void LoadTemplate();
  // The save command: asks, checks, calibrates on the current sheet, writes. False when refused.
  bool SaveTemplate();
  // The message of the first failing save check, or "" when the template may be saved.
  std::string CheckTemplate() const;

  // --- Opening and alignment ----------------------------------------------------------------
  bool OpenChosenFile(const std::string& chosen);
  void OpenSheet(const std::string& path);
  // The marks' results of the last alignment are let go (the window's close).
  void ReleaseMarkResults() {
    table_.locateStatus.clear();
    table_.fillResults.clear();
  }

  // --- Extraction ---------------------------------------------------------------------------
  void Extract();            // the extract command in collection-table mode
  bool StartTableExtract();  // false when a check refused (its message shown)
  void Undo();
  void StartTableBatch();
  const std::vector<std::string>& DatabaseErrors() const { return dbErrors_; }

 protected:
  void JoinWorkers() override;

 private:
  CardReader identifyCard;
  int scannerReady = 0;
  COcrTxt* ocr = nullptr;
  std::function<void(const std::string&)> problemReport;
  int paneWidth = 640, paneHeight = 900;

  CHeadRegion templateRegions;  // after an open: preview pixels
  CHeadRegion sheetRegions;     // the template in work-picture pixels (save, extraction)
  TableStatus table_;  // the fit's and the last run's state, reported as it stands by Table()
  int cutHourlyLimit = 10000;
  RegionEditor editor_{templateRegions, table_.marksLocated, table_.tableBarChosen};

  struct Opened;
  void OpenWork(const std::string& path, records::SettingRecord settings);
  void AfterSheetOpen(std::shared_ptr<Opened> opened);
  void ExtractWork(std::shared_ptr<CHeadRegion> regions, records::SettingRecord settings,
                   std::vector<int> fills, bool fillsInUse, std::string lastName);
  void TableBatchThreadProc(std::shared_ptr<platform::AutoResetEvent> event);
  void Problem(const std::string& text);

  CollectionTableView noView_;
  CollectionTableView* view_ = &noView_;
  FittingCalls fitting_;
  const bindings::JpegBmpKitLibrary* mixKit_ = nullptr;
  std::vector<std::string> dbErrors_;
  std::atomic<bool> extractStarted_{false};
  // The last extraction could not write all its results (none are kept); UI thread.
  std::atomic<bool> sheetWriteFailed_{false};
  // The photo names of the sheets this batch has taken (PhotoNameKey); the extraction worker's.
  std::set<std::string> runNames_;
  std::thread openThread_;
  std::thread extractThread_;
};

}  // namespace road
