// ocr_engine.h - COCREngine, the page OCR engine behind the exports of kxsdk70area.dll.
//
// Index
//   COCREngine                     one engine per process (created by KXOCRInit70)
//     page                         OpenImageFile, OpenImage, CloseImage, Deskew, Layout, Locate,
//                                  SetRegions, RecognizeFile, RecognizeFileToRegions
//     recognition                  Recognize, SegmentText, RecognizeText, RecognizeLatinPage,
//                                  RecognizeLatinRegions, MergeLatinResult, AppendLatinResults
//     text                         AssembleText, CountResult, ExportResult, WriteTextFile
//     page file                    BeforePageFile, WritePageFile, SavePageAsBki
//     orientation                  DetectOrientation
//     document export              BuildPage, MakeTextBlock, RegionTextColour (doc_export.h)
//   EngineLibraries                the libraries the engine calls, bound once per process
//   Letters                        OutLetterOf, RecLetterOf, FormatLetterOf, CodePageOfLetter
//   ImageTypeOfPath, ExportFormatCode, PageFileBase
//
// Notes
//  1. Paths are GBK text as the callers pass them; either separator is accepted.
//  2. pagesplit.dll comes from the data folder; RowSplit.dll, Latn20.dll, gridex.dll and
//     DocEmit.dll are linked.
//  3. The Korean and Japanese segmenters (RowSplitK.dll, rowsplitj.dll) are bound by name from the
//     engine's own folder when they are there; a missing one (or one without its SegImg, Recog
//     and two Free entries) makes its recognition find nothing (code 6).
//  4. The Latin recogniser is initialised once per process with the data folder (CDictInfo tag
//     101) before its first use: no Latin pass runs uninitialised.
//  5. Result regions pair with the blocks the engine sent, in order: a layout region that got no
//     block (no area) takes no result region.
//  6. KXOCRRecognizeFile70's run reports 6 when the text was recognised but its output file
//     could not be written, so a caller never reads an older file as the new result.
//  7. An image whose own extension is BKI is neither deleted before its recognition nor
//     overwritten by the turned page: the turned page then stays in memory only.
//  8. RecognizeFile deskews, lays out, recognises and exports a page in a child process held to
//     pageLimits; a page that overruns them reads as a page without text (code 6).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "area/kxsdk70area.h"  // kx70::Code
#include "area/layout_tree.h"
#include "area/ocr_editor.h"
#include "area/page_image.h"
#include "charlib/records.h"
#include "platform/child.h"
#include "platform/module.h"
#include "rowsplit_cn/RowSplit.h"

extern "C" struct SPage;
extern "C" struct SPageText;

namespace area {

char OutLetterOf(int value);     // 0..5 -> K G B E J H, else 0
char RecLetterOf(int value);     // 0..4 -> G B E J K, else 0
char FormatLetterOf(int value);  // 0..3 -> S D T U, else 0
int CodePageOfLetter(char outLetter);
// 1..8 for BMP TIF TIFF PCX PNG BKI JPG PDF after the last dot (upper-cased); 0 for none, also
// when the only dot is the path's first character.
int ImageTypeOfPath(const std::string& path);
int ExportFormatCode(const std::string& path, char outLetter);
std::string PageFileBase(const std::string& imagePath);  // the path without its extension
// Frees a page description of BuildPage with its blocks and the pages chained to it.
void FreePage(SPage* page);

// The segmenters of Korean and Japanese text share one shape of entry points.
using SegImgFn = _seg_regioninfo* (*)(void*, short, short, _recblock*, char*);
using RecogFn = _regioninfo* (*)(_seg_regioninfo*, void*, short, short, char*, int, int, int, RowSplitLineSink,
                                 RowSplitCancelPoll);
using FreeSegFn = void (*)(_seg_regioninfo*);
using FreeRgnFn = void (*)(_regioninfo*);

struct SegmenterLibrary {
  SegImgFn segImg = nullptr;
  RecogFn recog = nullptr;
  FreeSegFn freeSeg = nullptr;
  FreeRgnFn freeRgn = nullptr;
  bool Usable() const { return segImg && recog && freeSeg && freeRgn; }
};

// The Latin recogniser's entries, typed by their declarations in its header.
struct LatinLibrary {
  decltype(&KX_LATN20_Init) init = nullptr;
  decltype(&KX_LATN20_Term) term = nullptr;
  decltype(&KX_LATN20_RECOGIMG_ENGSTR) recog = nullptr;
  decltype(&KX_LATN20_FREERGNINFO_ENGSTR) release = nullptr;
  bool Usable() const { return recog && release; }
};

struct EngineLibraries {
  SegmenterLibrary chinese;   // RowSplit.dll
  SegmenterLibrary korean;    // RowSplitK.dll
  SegmenterLibrary japanese;  // rowsplitj.dll
  LatinLibrary latin;         // Latn20.dll
  GridLibrary grid;           // gridex.dll
  platform::Module* pagesplit = nullptr;
};

// The libraries of this process: the linked ones, and those found beside the engine.
EngineLibraries& Libraries();
void BindLibrariesBeside(const std::string& folder);

class COCREngine : public COCREditor {
 public:
  COCREngine(const std::string& dataFolder, char recLetter, char outLetter, char formatLetter);
  ~COCREngine() override;
  bool KeepsWideLatinCodes() const override { return false; }

  // --- page
  int RecognizeFile(const std::string& imagePath, const std::string& outPath);
  // RecognizeFile that also answers the page description of the recognised page for the
  // output path's format (null when nothing was recognised, the image did not open or a step
  // threw); the page file and the turned page named after the image are removed again after
  // the export. The caller frees that page description with FreePage.
  SPage* RecognizeFileToRegions(const std::string& imagePath, const std::string& outPath);
  int OpenImageFile(const std::string& imagePath);
  int OpenImage(HGLOBAL dib);
  int CloseImage();
  // Deskew answers true when it leaves the plane as the layout's binarisation makes it; Layout
  // binarises the page first unless its caller has just prepared the plane so. `loaded` tells
  // Deskew that the page was loaded and nothing has touched it since: its plane is the
  // binarisation of its whole picture already and is not made again.
  bool Deskew(bool loaded = false);
  int Layout(bool planePrepared = false);
  int Locate(int capacity, int* count, OCRRegion* regions);
  int SetRegions(int count, const OCRRegion* regions);

  // --- recognition
  int Recognize();
  int SegmentText(_seg_regioninfo** out);
  int RecognizeText(_seg_regioninfo* seg, _regioninfo** out);
  int RecognizeLatinPage(_regioninfoeng** out);
  int RecognizeLatinRegions(_regioninfoeng** out);
  int MergeLatinResult(const _regioninfoeng* list);
  int AppendLatinResults(const std::vector<uint8_t>& added, const std::vector<OCRCharInfo>& addedRecords);
  // The store text in layout order with its tables drawn; latinOnly: the text of a Latin-only
  // page, whose Latin regions number their records in one run with the other regions.
  void AssembleText(bool latinOnly = false);

  // --- text
  int CountResult(int* chars, int* doubtful) const;
  int ExportResult(const std::string& path);
  bool WriteTextFile(const std::string& path) const;
  std::string TextBody() const { return PlainText(); }

  // --- page file
  int BeforePageFile() { return 1; }  // the step before the page file: nothing to do
  int WritePageFile();
  int SavePageAsBki(const std::string& path);

  // --- orientation
  int DetectOrientation(const std::string& imagePath);

  // --- document export (doc_export.cpp)
  SPage* BuildPage(int formatCode);
  // A text block of `region` from the text at *cursor (moved past the region's text), with the
  // region's style, character height, gaps and, on 24-bit pages, its text colour.
  SPageText* MakeTextBlock(int region, size_t* cursor, int32_t left, int32_t top, int32_t right, int32_t bottom);
  // The mean colour of the ink of a rectangle on a 24-bit page (red | green << 8 | blue << 16;
  // grey ink and channels below 100 count as 0): 1, or 0 with colour 0 on other pages.
  int RegionTextColour(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t* colour) const;

  CPageImage* Page() const { return page_.get(); }
  CImageBound* Root() const { return root_.get(); }
  const std::string& DataFolder() const { return dataFolder_; }

  char recLetter;
  char outLetter;
  char formatLetter;
  int32_t pdfRatio = 80;
  int32_t pdfImageType = 1;
  int32_t deskew = 0;
  int32_t plainLayout = 0;
  int32_t pageRotated = 0;
  std::string pagePath;
  int32_t colourFrame = 0;
  // While set, recognitions write no page file (the trials of DetectOrientation).
  bool writePageFiles = true;
  // A dense page of text takes a few seconds; Tesseract's layout analysis of a page of noise
  // runs for many minutes and cannot be stopped from outside.
  platform::ChildLimits pageLimits{30, 60, uint64_t(2) << 30};

 private:
  void NewRoot();
  void PreparePage();
  bool LoadPageFile(const std::string& imagePath);
  bool RecognizeInChild(const std::string& outPath, int* code);
  void BinarizeForRecognition();
  HGLOBAL CopyPlane() const;
  const SegmenterLibrary* SegmenterOfLetter() const;

  std::string dataFolder_;
  std::unique_ptr<CPageImage> page_;
  std::unique_ptr<CImageBound> root_;
};

}  // namespace area
