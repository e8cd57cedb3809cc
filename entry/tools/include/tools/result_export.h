// result_export.h - the export of photoentry's results: the finished photos (JPEG of a chosen
// quality, or PNG, BMP, TIFF, TGA) into an export folder, optionally renumbered; for custom
// collection tables also the unit pictures, cut photos, identity-card pictures, source scans and
// the entry database; afterwards, on request, the work data that was exported is cleared.
//
// Index
//   ExportChoice     what the export tab says
//   ExportReport     what was done
//   ExportFormatExtension   the extension of a format code (1 .bmp, 4 .png, 6 .tif, 7 .tga, ...)
//   RunResultExport  the export (photo export or full export)
//   kTiff* option codes
//
// Notes
//  1. The export folder is created first (a relative name is taken in the program folder).
//  2. Pictures are read and written through the one picture-file library: a JPEG photo is decoded
//     once and written in the chosen format.
//  3. Transparency (PNG) turns pure white transparent; the TIFF option is the compression code
//     with the JPEG quality in the high 16 bits.
//  4. Clearing is per photo and only after its export was written: a photo whose conversion or
//     copy failed keeps every work file.
//  5. The table is emptied only after the database was copied. Work files that belong to no
//     exported photo stay; the live preview "temp.bmp" of the program folder is never touched.
//  6. A JPEG of the photo export is tuned in size: more than 24 KB is written again at up to five
//     qualities 10 lower, less than 13 KB at up to five qualities 10 higher; quality stays 1..100.
//  7. Renumbering: the first photo keeps its name, each later one takes the serial name after the
//     name given before it (the folder's naming rules); with no serial name it keeps its own.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace entrytools {

inline constexpr int kTiffNone = 1;
inline constexpr int kTiffFax = 4;
inline constexpr int kTiffPackbits = 32773;
constexpr int TiffJpegOption(int quality) { return quality * 65536 + 7; }

inline constexpr int kFormatBmp = 1;
inline constexpr int kFormatPng = 4;
inline constexpr int kFormatTiff = 6;
inline constexpr int kFormatTga = 7;

std::string ExportFormatExtension(int code);

struct ExportChoice {
  std::string targetGbk;  // the export folder as typed (GBK)
  bool jpeg = true;
  int quality = 80;
  int format = kFormatPng;  // for !jpeg
  int tiffOption = kTiffNone;
  bool transparent = false;  // PNG with pure white transparent
  bool renumber = false;
  bool clearAfter = false;
  bool full = false;  // custom collection tables with 所有信息
};

struct ExportReport {
  int photos = 0;     // photos the run went through
  int written = 0;    // photos exported
  int failed = 0;     // photos that could not be exported
  bool cleared = false;
  bool databaseCopied = false;
  std::string error;  // UTF-8; set when the run stopped before writing any photo
  std::vector<std::string> names;  // export names in order (GBK)
};

ExportReport RunResultExport(const std::string& programFolder, const ExportChoice& choice,
                             const std::function<void(int done, int total)>& progress = {});

}  // namespace entrytools
