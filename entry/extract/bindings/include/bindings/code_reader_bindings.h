// code_reader_bindings.h - the entry program's bindings of its code readers: dd.dll (DataMatrix),
// cvx.dll (PDF417, export number 1) and ZUDI.dll (1-D codes).
//
// Index
//   DmDecode                 DataMatrix through dd.dll, bound once per process at first use
//   DmDecodeBitmap           the same of a 24-bit bitmap in memory, through dd.dll's bitmap entry
//   DmDecodePicture          a picture in memory: through the bitmap entry, else its work file
//   DataMatrixReadsBitmaps   whether dd.dll is bound with its bitmap entry
//   ResetDataMatrixBinding   forget that binding (the next DmDecode binds again)
//   Pdf417Reader             cvx.dll's reader, bound when the object is loaded
//   BarcodeOneReader         ZUDI.dll's DecBarcodeOne, bound into the main window
//
// Notes
//  1. Each call passes a buffer zeroed here (100 bytes for dd.dll, 200 for cvx.dll, 1024 for
//     ZUDI.dll) and its size as the reader's contract says.
//  2. It hands back the reader's result and its text: the buffer's bytes up to the first NUL,
//     never more than the buffer less one byte, GBK as read.
//  3. The text is empty unless the result says decoded (dd and cvx: at least 1; ZUDI: above 0).
//  4. A missing library or entry leaves the reader unbound; a call then makes no call into any
//     library and gives result 0 with an empty text, as if nothing was decoded.
//  5. dd.dll is loaded from the program folder once per process, at the first DmDecode; its entry
//     is taken once when it loaded.
//  6. A library that did not load is not tried again until ResetDataMatrixBinding.
//  7. An exception that escapes cvx.dll's reader counts as result 0.
#pragma once

#include <optional>
#include <string>

#include "codereaders/code_readers.h"
#include "imaging/bitmap.h"
#include "platform/module.h"
#include "platform/paths.h"

namespace bindings {

inline constexpr const char kDataMatrixDll[] = "dd.dll";
inline constexpr const char kPdf417Dll[] = "cvx.dll";
inline constexpr const char kBarcodeOneDll[] = "ZUDI.dll";
inline constexpr int kDataMatrixBufferSize = 100;
inline constexpr int kPdf417BufferSize = 200;
inline constexpr int kBarcodeOneBufferSize = 1024;
inline constexpr int kPdf417Ordinal = 1;

// The entries' types as the libraries declare them (cvx.dll's reader is its ordinal 1).
using DmDecodeImage1Fn = decltype(&::DmDecodeImage1);
using DmDecodeBitmap1Fn = decltype(&::DmDecodeBitmap1);
using Pdf417ReaderFn = decltype(&::CvxDecodePdf417);
using DecBarcodeOneFn = decltype(&::DecBarcodeOne);

int DmDecode(const std::string& picturePath, std::string& text);
// pixels: the pixel array of a 24-bit BMP of width x height (rows bottom-up, padded to 4); the
// result and text DmDecode gives for that BMP's file. nullopt (text empty) when dd.dll has no
// bitmap entry: the caller reads the picture from a file instead.
std::optional<int> DmDecodeBitmap(const unsigned char* pixels, int width, int height,
                                  std::string& text);
// picture read by dd.dll: its pixels through the bitmap entry, or, where dd.dll lacks that entry,
// picture written to workFile (a file-system path) and that file read. The result and text
// DmDecode gives for the picture's file; 0 with an empty text when workFile could not be written.
int DmDecodePicture(const C24BitMap& picture, const std::string& workFile, std::string& text);
bool DataMatrixReadsBitmaps();
bool DataMatrixBound();
void ResetDataMatrixBinding();

class Pdf417Reader {
 public:
  bool Load(const std::string& folder = platform::ProgramFolder());
  void Free();
  bool Bound() const { return reader_ != nullptr; }
  int Decode(const std::string& picturePath, std::string& text) const;

 private:
  platform::ModulePtr module_;
  Pdf417ReaderFn reader_ = nullptr;
};

class BarcodeOneReader {
 public:
  bool Load(const std::string& folder = platform::ProgramFolder());
  void Free();
  bool Loaded() const { return module_ != nullptr; }
  bool Bound() const { return reader_ != nullptr; }
  int Decode(const std::string& picturePath, std::string& text) const;

 private:
  platform::ModulePtr module_;
  DecBarcodeOneFn reader_ = nullptr;
};

}  // namespace bindings
