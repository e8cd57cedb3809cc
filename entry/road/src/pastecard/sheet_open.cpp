// sheet_open.cpp - the sheet pictures the paste-card road opens, and the open of one sheet.
#include "sheet_open.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "bindings/jpegbmpkit_binding.h"
#include "bindings/levels_binding.h"
#include "imaging/resample.h"
#include "picturefiles/jpeg.h"
#include "picturefiles/picture.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "road/SheetRoad.h"
#include "work_files.h"

namespace pastecard {

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DecodeSheetJpeg(const std::string& path, C24BitMap& sheet, const RowsDone& rowsDone) {
  picturefiles::JpegDecoding decoding;
  decoding.maxSide = picturefiles::kMaxSide;
  decoding.maxPixels = picturefiles::kMaxPixels;
  C24BitMap decoded;
  const bool read = picturefiles::ReadJpegFile(
      path, decoding, [&](int width, int height) { return decoded.Create(width, height) != 0; },
      [&](int y) {
        if (rowsDone) rowsDone(decoded, y);
        return decoded.Row(y);
      });
  if (!read || decoded.Empty()) return false;
  decoded.info.biSizeImage = uint32_t(decoded.ByteSize());
  decoded.info.biXPelsPerMeter = decoded.info.biYPelsPerMeter = 2835;
  sheet = std::move(decoded);
  return true;
}

bool ReadablePicture(const std::string& path, C24BitMap& decoded, const RowsDone& rowsDone) {
  if (!IsRegularFile(path)) return false;
  if (picturefiles::SniffFile(path) == picturefiles::FileFormat::kJpeg) {
    if (DecodeSheetJpeg(path, decoded, rowsDone)) return true;
    picturefiles::Picture picture;
    if (picturefiles::LoadPicture(path, picture)) return true;
  }
  int w = 0, h = 0;
  return GetBmpFileSize(path, w, h) && w > 0 && h > 0;
}

std::shared_ptr<HeaderRead> ReadHeaderBeside(const C24BitMap& sheet, int y, const std::string& workFolder) {
  // The header strip's rows, the first W * 60 / 500, as the strip's crop takes them; its code is
  // read from a copy of them on a thread of its own while the decoding goes on.
  const int W = sheet.width, H = sheet.height;
  const int h = static_cast<int>((int64_t(W) * 60) / 500);
  if (h <= 0 || y != h || h > H || !picturefiles::SizeAllowed(W, H)) return nullptr;
  auto top = std::make_shared<C24BitMap>();
  if (top->Create(W, h) == 0) return nullptr;
  for (int row = 0; row < h; ++row) std::memcpy(top->Row(row), sheet.Row(row), size_t(W) * 3);
  auto read = std::make_shared<HeaderRead>();
  read->thread = std::thread([workFolder, read = read.get(), top] {
    try {
      read->kind = HeaderKind(*top, workFolder, true);
    } catch (...) {
      read->fault = std::current_exception();
    }
  });
  return read;
}

void SheetFileWriter::Start(std::shared_ptr<const C24BitMap> sheet, std::string path) {
  Join();
  writing_ = true;
  thread_ = std::thread([this, held = std::move(sheet), tt = std::move(path)] {
    if (!held->SaveToFile(tt)) platform::RemoveFile(tt);
    writing_ = false;
  });
}

void SheetFileWriter::Join() {
  if (thread_.joinable()) thread_.join();
}

namespace {

void JoinThread(std::thread& thread) {
  if (thread.joinable()) thread.join();
}

}  // namespace

OpenedSheet SheetOpening::Run(OpenRequest request) const {
  const std::string& sourcePath = request.sourcePath;
  const uint8_t turn = request.turn;
  std::shared_ptr<C24BitMap> decoded = std::move(request.decoded);
  const std::shared_ptr<HeaderRead> headerRead = std::move(request.header);
  LocateResult located;
  std::shared_ptr<const C24BitMap> opened;
  // The sheet's path goes into regionrect.ini (the cut finds the sheet's folder there) beside
  // the open's work; the open's end is told once it is written.
  std::thread lastOpen([this, sourcePath] {
    try {
      platform::WritePrivateProfileString("pic", "LastOpenFile", G(sourcePath).c_str(),
                                          platform::JoinPath(folder_, "regionrect.ini"));
    } catch (...) {
    }
  });
  struct WrittenBeforeEnd {
    std::thread& thread;
    ~WrittenBeforeEnd() { JoinThread(thread); }
  } lastOpenJoined{lastOpen};
  // The previous sheet's work bitmap is written before this sheet's takes its place.
  writer_.Join();
  try {
    const std::string tt = platform::JoinPath(folder_, "tt.dat");
    const std::string preview = platform::JoinPath(folder_, "test.bmp");
    // A failed conversion must not leave the previous sheet behind.
    std::error_code ec;
    std::filesystem::remove(tt, ec);
    std::filesystem::remove(preview, ec);

    std::string ext = platform::ExtensionOf(sourcePath);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The sheet is held in memory from here on; tt.dat stays as the work file of the sheet.
    auto sheet = std::make_shared<C24BitMap>();
    // A JPEG sheet is the kit's conversion to a 24-bit bitmap (JpgToBmp, which reads any picture
    // by its content): decoded once, with the kit's codec, in memory, and written to tt.dat
    // beside the locate. Where the kit is not bound nothing is converted, as through it.
    bool inMemory = false;
    // The header read while the sheet was decoded holds for that sheet, not turned.
    std::optional<std::string> earlyKind;
    std::exception_ptr earlyFault;
    if (ext == ".jpg" && bindings::JpegBmpKitBound()) {
      if (decoded && !decoded->Empty()) {
        sheet = std::move(decoded);
        inMemory = true;
        if (headerRead && turn > 2) {
          headerRead->Join();
          earlyKind = headerRead->kind;
          earlyFault = headerRead->fault;
          if (earlyFault) earlyKind = std::string();
        }
      } else {
        inMemory = DecodeSheetJpeg(sourcePath, *sheet);
      }
    }
    if (ext == ".jpg" && !inMemory) {
      // Through the kit's file where the picture is not held (what it writes of an unreadable
      // or oversized picture decides, as on the way without the kit's codec).
      sheet = std::make_shared<C24BitMap>();
      bindings::CallJpgToBmp(G(sourcePath), G(tt));
    } else if (ext != ".jpg") {
      // A copied sheet is brought to 24 bits.
      CopyReplacing(sourcePath, tt);
      bindings::CallIncreaseBpp(G(tt), G(tt), 24);
    }
    decoded.reset();

    if ((inMemory || sheet->LoadFromFile(tt)) && turn <= 2) {
      C24BitMap turned;
      if (turn == 0) sheet->RotateLeft90(turned);
      if (turn == 1) sheet->Rotate180(turned);
      if (turn == 2) sheet->RotateRight90(turned);
      if (!inMemory) turned.SaveToFile(tt);
      *sheet = std::move(turned);
    }
    // The work bitmap is written beside the locate and the steps after it; what needs the file
    // (the next open, the end of the road) waits for it, and the extract checks it once it is
    // written.
    if (inMemory) writer_.Start(sheet, tt);
    int W = sheet->width, H = sheet->height;
    if (sheet->Empty() || !picturefiles::SizeAllowed(W, H)) W = H = 0;
    width_ = W;
    height_ = H;
    if (W > 0 && H > 0) {
      // The header's code is read beside the preview and its levelling, unless it was read
      // while the sheet was decoded.
      std::string kind = earlyKind.value_or(std::string());
      std::exception_ptr headerFault = earlyFault;
      std::thread header;
      if (!earlyKind)
        header = std::thread([&] {
          try {
            kind = *HeaderKind(*sheet, folder_);
          } catch (...) {
            headerFault = std::current_exception();
          }
        });
      struct Joined {
        std::thread& thread;
        ~Joined() { JoinThread(thread); }
      } joined{header};
      // The preview is 500 pixels wide; H * 500 is formed as an integer.
      const long long product = static_cast<long long>(H) * 500;
      const int h = static_cast<int>(static_cast<long double>(product) / W);
      C24BitMap small;
      const bool scaled = h > 0 && ScaleNearest24(*sheet, 500, h, small);
      // The locate sees the preview as test.bmp holds it after IS.dll's levelling. A preview
      // that could not be written is not seen.
      C24BitMap seen;
      bool previewWritten = true;
      if (scaled) {
        previewWritten = bindings::LevelPicture(small, preview, folder_);
        seen = std::move(small);
      }
      JoinThread(header);
      if (headerFault) std::rethrow_exception(headerFault);
      opened = sheet;
      if (!stopping_) located = MeasureSheet(opened.get(), folder_, &kind, &seen);
      if (!previewWritten) located.writeFailure = road::WriteFailureMessage(preview, road::WriteFailureAt(preview));
    } else if (!stopping_) {
      located = MeasureSheet(nullptr, folder_);
    }
  } catch (const std::exception&) {
    // A sheet the open could not make is not located.
    located = LocateResult{};
    opened.reset();
  }
  JoinThread(lastOpen);
  return {std::move(opened), std::move(located)};
}

}  // namespace pastecard
