// sheet_open.h - the sheet pictures the paste-card road opens: the check of a chosen file, the
// decoding of a JPEG sheet into the held bitmap, the header code read while it is decoded, the
// work bitmap's writer, and the open of one sheet up to its locate.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "card_locate.h"
#include "imaging/bitmap.h"

namespace pastecard {

// A regular file (following links), told without opening it: a named pipe or a device would
// block the reader that opens it.
bool IsRegularFile(const std::string& path);

// Told, before row y of a sheet is decoded, the sheet with its rows above y complete.
using RowsDone = std::function<void(const C24BitMap& sheet, int y)>;

// A JPEG sheet as the kit's conversion to a 24-bit bitmap file (JpgToBmp) gives it back when
// that file is read: decoded with the kit's codec and settings straight into the bitmap's rows,
// 2835 pixels a metre and the image size filled in. False (sheet untouched) for a file that is
// no JPEG, does not decode or is too large for a bitmap.
bool DecodeSheetJpeg(const std::string& path, C24BitMap& sheet, const RowsDone& rowsDone = nullptr);

// A readable sheet picture: a JPEG that decodes (into decoded, when it fits a bitmap), or a BMP
// whose size the sheet opening can use.
bool ReadablePicture(const std::string& path, C24BitMap& decoded, const RowsDone& rowsDone);

// The header code of a sheet read on a thread of its own while the sheet is decoded: kind is
// empty when dd.dll has no bitmap entry (the open reads it then), fault what it threw.
struct HeaderRead {
  std::thread thread;
  std::optional<std::string> kind;
  std::exception_ptr fault;
  void Join() {
    if (thread.joinable()) thread.join();
  }
  ~HeaderRead() { Join(); }
};

// Started when row y of sheet is about to be decoded and every row of the header strip is
// complete; null before that, or for a sheet whose header is read by the open.
std::shared_ptr<HeaderRead> ReadHeaderBeside(const C24BitMap& sheet, int y, const std::string& workFolder);

// Writes the open sheet's work bitmap (tt.dat) on a thread of its own while the road goes on; a
// bitmap that could not be written whole is removed.
class SheetFileWriter {
 public:
  SheetFileWriter() = default;
  SheetFileWriter(const SheetFileWriter&) = delete;
  SheetFileWriter& operator=(const SheetFileWriter&) = delete;
  ~SheetFileWriter() { Join(); }
  void Start(std::shared_ptr<const C24BitMap> sheet, std::string path);
  void Join();
  bool Writing() const { return writing_; }  // the last write has not finished

 private:
  std::thread thread_;
  std::atomic<bool> writing_{false};
};

// One sheet to open: its file and turn (0 left, 1 half, 2 right, above 2 none), and what was
// decoded of it already: its picture (the open command's check, a batch's look-ahead), else
// null, and its header read while it was decoded, else null.
struct OpenRequest {
  std::string sourcePath;
  uint8_t turn = 3;
  std::shared_ptr<C24BitMap> decoded;
  std::shared_ptr<HeaderRead> header;
};

// The open sheet, turned (null when the open could not make it), and what its locate found.
struct OpenedSheet {
  std::shared_ptr<const C24BitMap> sheet;
  LocateResult located;
};

// The open of one sheet on the open worker, in the work folder: the sheet's path into
// regionrect.ini, its work bitmap tt.dat (converted by the kit, or decoded in memory and
// written by writer), the levelled preview test.bmp, the header code and the locate. width and
// height take the sheet's size (0 for a sheet that cannot be measured) before the locate;
// nothing is located once stopping is set.
class SheetOpening {
 public:
  SheetOpening(std::string workFolder, const std::atomic<bool>& stopping, SheetFileWriter& writer,
               std::atomic<int>& width, std::atomic<int>& height)
      : folder_(std::move(workFolder)), stopping_(stopping), writer_(writer), width_(width), height_(height) {}
  OpenedSheet Run(OpenRequest request) const;

 private:
  std::string folder_;
  const std::atomic<bool>& stopping_;
  SheetFileWriter& writer_;
  std::atomic<int>& width_;
  std::atomic<int>& height_;
};

}  // namespace pastecard
