// code_reader_bindings.cpp - dd.dll, cvx.dll and ZUDI.dll.
#include "bindings/code_reader_bindings.h"

#include <cstring>
#include <mutex>
#include <vector>

namespace bindings {
namespace {

// Runs read on a zeroed buffer of size bytes; text := the buffer up to its first NUL (at most
// size - 1 bytes) when decoded(result).
template <class Read, class Decoded>
int ReadIntoText(int size, std::string& text, Read read, Decoded decoded) {
  // Clearing before the read means a failed decode leaves the text empty, not holding what the
  // caller had in it.
  text.clear();
  std::vector<char> buffer(size_t(size), '\0');
  const int result = read(buffer.data());
  // The length comes from the first NUL, not from result, and the last byte is never looked at:
  // with a size of 100, at most 99 bytes reach text even if the read filled the whole buffer.
  if (decoded(result)) text.assign(buffer.data(), strnlen(buffer.data(), size_t(size) - 1));
  return result;
}

// The two entries point into module and are usable only while it stays loaded. The field tried
// records that a load was attempted, even one that failed, and lock guards all the other fields.
struct DataMatrixBinding {
  std::mutex lock;
  bool tried = false;
  platform::ModulePtr module;
  DmDecodeImage1Fn entry = nullptr;
  DmDecodeBitmap1Fn bitmapEntry = nullptr;
};

DataMatrixBinding& DataMatrix() {
  static DataMatrixBinding binding;
  return binding;
}

// Loads the library at the first call only. Setting tried before the load makes a missing library
// a remembered answer, and each entry is looked up separately, so one can be null while the other
// is bound.
DataMatrixBinding& BoundDataMatrix() {
  DataMatrixBinding& b = DataMatrix();
  std::lock_guard<std::mutex> hold(b.lock);
  if (!b.tried) {
    b.tried = true;
    b.module.reset(platform::LoadModule(platform::ProgramFolder(), kDataMatrixDll));
    if (b.module) {
      b.entry = platform::GetProcAs<DmDecodeImage1Fn>(b.module.get(), "DmDecodeImage1");
      b.bitmapEntry = platform::GetProcAs<DmDecodeBitmap1Fn>(b.module.get(), "DmDecodeBitmap1");
    }
  }
  // The lock ends with this return, and the mutex is not recursive, so the two accessors can lock
  // again to copy their pointer.
  return b;
}

DmDecodeImage1Fn DataMatrixEntry() {
  DataMatrixBinding& b = BoundDataMatrix();
  std::lock_guard<std::mutex> hold(b.lock);
  return b.entry;
}

DmDecodeBitmap1Fn DataMatrixBitmapEntry() {
  DataMatrixBinding& b = BoundDataMatrix();
  std::lock_guard<std::mutex> hold(b.lock);
  return b.bitmapEntry;
}

}  // namespace

// An unbound library gives 0 and an empty text, just like a picture without a code;
// DataMatrixBound tells the two apart.
int DmDecode(const std::string& picturePath, std::string& text) {
  const DmDecodeImage1Fn entry = DataMatrixEntry();
  if (!entry) {
    text.clear();
    return 0;
  }
  return ReadIntoText(
      kDataMatrixBufferSize, text,
      [&](char* buffer) { return entry(picturePath.c_str(), kDataMatrixBufferSize, buffer); },
      [](int result) { return result >= 1; });
}

// An empty optional means that the entry is missing, while 0 means that it ran and decoded
// nothing. DmDecodePicture falls back to the file only in the first case.
std::optional<int> DmDecodeBitmap(const unsigned char* pixels, int width, int height,
                                  std::string& text) {
  const DmDecodeBitmap1Fn entry = DataMatrixBitmapEntry();
  if (!entry) {
    text.clear();
    return std::nullopt;
  }
  return ReadIntoText(
      kDataMatrixBufferSize, text,
      [&](char* buffer) { return entry(pixels, width, height, kDataMatrixBufferSize, buffer); },
      [](int result) { return result >= 1; });
}

int DmDecodePicture(const C24BitMap& picture, const std::string& workFile, std::string& text) {
  if (const std::optional<int> read =
          DmDecodeBitmap(picture.pixels.get(), picture.width, picture.height, text))
    return *read;
  // Going on after a failed save could decode a file left at this path by an earlier picture.
  if (!picture.SaveToFile(workFile)) {
    text.clear();
    return 0;
  }
  // The picture class takes the UTF-8 path, the library the same path in GBK.
  return DmDecode(platform::Utf8PathToGbk(workFile), text);
}

bool DataMatrixReadsBitmaps() { return DataMatrixBitmapEntry() != nullptr; }

bool DataMatrixBound() { return DataMatrixEntry() != nullptr; }

// The next use loads again, from whatever the program folder is by then.
void ResetDataMatrixBinding() {
  DataMatrixBinding& b = DataMatrix();
  std::lock_guard<std::mutex> hold(b.lock);
  b.entry = nullptr;
  b.bitmapEntry = nullptr;
  b.module.reset();
  b.tried = false;
}

// Freeing first means a failed reload leaves the reader unbound instead of keeping the old
// library. The result is true only when the ordinal was found too.
bool Pdf417Reader::Load(const std::string& folder) {
  Free();
  module_.reset(platform::LoadModule(folder, kPdf417Dll));
  if (module_) reader_ = platform::GetProcOrdinalAs<Pdf417ReaderFn>(module_.get(), kPdf417Ordinal);
  return reader_ != nullptr;
}

void Pdf417Reader::Free() {
  reader_ = nullptr;
  module_.reset();
}

int Pdf417Reader::Decode(const std::string& picturePath, std::string& text) const {
  text.clear();
  if (!reader_) return 0;
  return ReadIntoText(
      kPdf417BufferSize, text,
      [&](char* buffer) {
        // An exception out of the library counts as nothing decoded: the 0 fails the test below
        // and text stays empty.
        try {
          return reader_(picturePath.c_str(), buffer, kPdf417BufferSize);
        } catch (...) {
          return 0;
        }
      },
      [](int result) { return result >= 1; });
}

// The result tells whether the library loaded, not whether the entry was found; without the entry,
// Decode returns 0.
bool BarcodeOneReader::Load(const std::string& folder) {
  Free();
  module_.reset(platform::LoadModule(folder, kBarcodeOneDll));
  if (module_) reader_ = platform::GetProcAs<DecBarcodeOneFn>(module_.get(), "DecBarcodeOne");
  return module_ != nullptr;
}

void BarcodeOneReader::Free() {
  reader_ = nullptr;
  module_.reset();
}

// This entry takes the buffer before its size, the reverse of the order in DmDecode.
int BarcodeOneReader::Decode(const std::string& picturePath, std::string& text) const {
  text.clear();
  if (!reader_) return 0;
  return ReadIntoText(
      kBarcodeOneBufferSize, text,
      [&](char* buffer) { return reader_(picturePath.c_str(), buffer, kBarcodeOneBufferSize); },
      [](int result) { return result > 0; });
}

}  // namespace bindings
