// image_file.h - page images read from and written to files.
//
// Index
//   CImageFile                 one file path; Load fills a CPageImage, Save writes one
//   CDIBImageFile              raster files read through convert.dll; writes a 1-bit BMP of
//                              the plane (palette white, black: ink is black)
//   CTIFFImageFile             raster files read through convert.dll; writes TIFF
//   CJPGImageFile              raster files read through convert.dll; writes JPEG
//   CPDFImageFile              page 1 of a PDF read through PdfRaster.dll; writes JPEG
//   ImageFileForPath           the class for a path's extension (BMP, TIF, TIFF, BKI, PNG, JPG,
//                              PDF), null for any other
//   NormalizePackedDib         a packed DIB made 1-bit, 8-bit grey or 24-bit
//   SetImageLibraryFolder      where convert.dll and PdfRaster.dll are loaded from
//
// Notes
//  1. Paths are GBK text, as the engine's callers pass them.
//  2. convert.dll and PdfRaster.dll are loaded by name at their first load from a folder and
//     stay loaded for the process; a missing library or function fails the load. Their folder
//     is the one set with SetImageLibraryFolder, else the folder of the module that holds this
//     code.
//  3. Load gives 1 when the page was filled, 0 otherwise (the page is then empty); Save gives
//     1 when the file was written, 0 when it was not. No message is shown.
//  4. A PDF is opened whole, whatever the length of its path; a document that does not open,
//     has no page or whose first page does not render fails the load.
//  5. The reading libraries tell formats by content, so a PNG named ".jpg" still loads.
//  6. Save returns what the writer reported: a file that could not be written gives 0.
#pragma once

#include <memory>
#include <string>

#include "area/page_image.h"

namespace area {

class CImageFile {
 public:
  explicit CImageFile(const char* path) : path_(path ? path : "") {}
  virtual ~CImageFile() = default;
  virtual int Load(CPageImage* page, int unused1, int unused2) = 0;
  virtual int Save(CPageImage* page, int unused) = 0;
  const std::string& Path() const { return path_; }

 protected:
  std::string path_;
};

class CDIBImageFile : public CImageFile {
 public:
  using CImageFile::CImageFile;
  int Load(CPageImage* page, int, int) override;
  int Save(CPageImage* page, int) override;
};

class CTIFFImageFile : public CImageFile {
 public:
  using CImageFile::CImageFile;
  int Load(CPageImage* page, int, int) override;
  int Save(CPageImage* page, int) override;
};

class CJPGImageFile : public CImageFile {
 public:
  using CImageFile::CImageFile;
  int Load(CPageImage* page, int, int) override;
  int Save(CPageImage* page, int) override;
};

class CPDFImageFile : public CImageFile {
 public:
  using CImageFile::CImageFile;
  int Load(CPageImage* page, int, int) override;
  int Save(CPageImage* page, int) override;
};

std::unique_ptr<CImageFile> ImageFileForPath(const char* path);

// Takes the handle over; returns the normalised packed DIB, or null (handle freed) when the
// DIB kit refuses its header.
HGLOBAL NormalizePackedDib(HGLOBAL packed);

void SetImageLibraryFolder(const std::string& folder);
std::string ImageLibraryFolder();

}  // namespace area
