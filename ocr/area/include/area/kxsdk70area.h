// kxsdk70area.h - kxsdk70area.dll, the page OCR engine: its exports.
//
// Index
//   KXOCRInit70 .. KXOCRTerm70            life of the one engine of the process
//   KXOCRRecognizeFile70                  an image file recognised into a text or document file
//   KXOCRSetAttr70, KXOCRSetPdfPressRatio70, KXOCRSetPdfImageType70, KXOCRSetImageColorInvert70
//   KXOCROpenImageFile70, KXOCROpenImage70, KXOCRLocate70, KXOCRRecognize70, KXOCRCloseImage70
//   KXOCRGetRecoTxt70, KXOCRGetRecoTxt270, KXOCRGetRecoTxtNum70, KXOCRExportToFile70
//   KXOCRGetImageOrientation70            the quarter turn an image reads best in
//   WndProc                               window procedure of the progress windows
//                                         (progress_windows.h)
//
// Notes
//  1. Letters: outLang 0..5 -> K G B E J H, recLang 0..4 -> G B E J K, textFormat 0..3 ->
//     S D T U; a value outside its table answers 13 before anything changes.
//  2. Codes: area::kx70::Code (0, 1, 2, 4, 6, 11, 13). KXOCROpenImage70 answers 1 for success
//     and 0 for failure.
//  3. The exports that need a page or an engine answer 1 (KXOCRGetImageOrientation70 -1,
//     the text copies an empty text) when there is no engine. A second KXOCRInit70 replaces the
//     engine that exists.
//  4. pagesplit.dll is loaded once per process from the data folder and stays loaded; a missing
//     one fails KXOCRInit70 with 1.
//  5. The text copies never write past the buffer: a size of 0 or less copies nothing.
//  6. Export numbers are those of the Windows library (SUITE_ORDINALS); callers bind by name.
#pragma once

#include "area/ocr_records.h"
#include "platform/globalmem.h"

#define KXOCR_EXPORT extern "C" __attribute__((visibility("default")))

// The codes the exports answer (note 2); the exports keep their int results.
namespace area::kx70 {
enum Code : int {
  kOk = 0,
  kNoEngine = 1,           // no engine, a failed start, or a PDF image type out of range
  kNotOpened = 2,          // the image was not opened
  kNotWritten = 4,         // the page file was not written
  kNothingRecognised = 6,  // nothing recognised, or the export failed
  kException = 11,         // an exception, or a colour-invert mode out of range
  kBadArgument = 13,       // a null argument or a letter outside its table
};
}  // namespace area::kx70

KXOCR_EXPORT int KXOCRInit70(char* dataDir, int outLang, int recLang, int textFormat);
KXOCR_EXPORT int KXOCRTerm70(void);
KXOCR_EXPORT int KXOCRRecognizeFile70(char* imagePath, char* outPath, int deskew, int mode);
KXOCR_EXPORT int KXOCRSetAttr70(int outLang, int recLang, int textFormat);
KXOCR_EXPORT int KXOCRSetPdfPressRatio70(int ratio);
KXOCR_EXPORT int KXOCRSetPdfImageType70(int type);
KXOCR_EXPORT int KXOCRSetImageColorInvert70(int mode);
KXOCR_EXPORT int KXOCROpenImageFile70(char* imagePath);
KXOCR_EXPORT int KXOCROpenImage70(platform::HGLOBAL dib);
KXOCR_EXPORT int KXOCRLocate70(int maxCount, int* count, OCRRegion* regions, int deskew, int mode);
KXOCR_EXPORT int KXOCRRecognize70(int count, OCRRegion* regions);
KXOCR_EXPORT int KXOCRGetRecoTxt70(int* length, char* buffer);
KXOCR_EXPORT int KXOCRExportToFile70(char* path);
KXOCR_EXPORT int KXOCRCloseImage70(void);
KXOCR_EXPORT long WndProc(void* window, unsigned message, unsigned long wParam, long lParam);
KXOCR_EXPORT int KXOCRGetRecoTxtNum70(int* charCount, int* doubtfulCount);
KXOCR_EXPORT int KXOCRGetRecoTxt270(int* length, char* buffer);
KXOCR_EXPORT int KXOCRGetImageOrientation70(char* imagePath);

// Test hook: the engine of the process (null without one).
namespace area {
class COCREngine;
KXOCR_EXPORT COCREngine* CurrentEngine();
KXOCR_EXPORT int PagesplitLoadCount();
}  // namespace area
