// jpegbmpkit_binding.h - the entry program's binding of JpegBmpKit.dll.
//
// Index
//   JpegBmpKitLibrary   one loaded JpegBmpKit.dll with its nine entries, each null when missing;
//                       Mix2Picture: Mix2's rewrite of a picture in memory, else of its work file
//   BindJpegBmpKit / UnbindJpegBmpKit / JpegBmpKitBound
//                       the process-wide binding behind the conversion wrappers (main window:
//                       bound at FormCreate, freed at FormClose)
//   CallJpgToBmp / CallBmpToJpg / CallBmpToImg / CallIncreaseBpp
//                       the wrappers: text strings in (GBK paths), the call forwarded
//   ColorDegreeOnce / JpgToPngOnce
//                       load the library, take the one entry, call it once and free it again
//
// Notes
//  1. The library is loaded from a folder (the program folder by default) by its Windows name.
//  2. A missing library or entry leaves that entry unbound; a call through an unbound entry is
//     not made: the wrapper returns 0 (nothing converted), as after a failed conversion.
//  3. The library's int entries return 1 when the target was written, 0 when not; the wrappers
//     pass that on.
//  4. The process-wide binding may be called from any thread; unbinding waits for running calls.
#pragma once

#include <optional>
#include <string>

#include "imagekit/jpegbmpkit.h"
#include "imaging/bitmap.h"
#include "platform/module.h"
#include "platform/paths.h"

namespace bindings {

inline constexpr const char kJpegBmpKitDll[] = "JpegBmpKit.dll";

// The entries' types as the library declares them.
using JpgToBmpFn = decltype(&::JpgToBmp);
using BmpToJpgFn = decltype(&::BmpToJpg);
using BmpToImgFn = decltype(&::BmpToImg);
using IncreaseBppFn = decltype(&::IncreaseBpp);
using ColorDegreeFn = decltype(&::ColorDegree);
using JpgToPngFn = decltype(&::JpgToPng);
using Mix2Fn = decltype(&::Mix2);
using MixFn = decltype(&::Mix);
using Mix2BitmapFn = decltype(&::Mix2Bitmap);

class JpegBmpKitLibrary {
 public:
  JpegBmpKitLibrary() = default;
  // Loads the library from folder and takes every entry it has; false when it did not load.
  bool Load(const std::string& folder = platform::ProgramFolder());
  void Free();
  bool Loaded() const { return module_ != nullptr; }

  JpgToBmpFn jpgToBmp = nullptr;
  BmpToJpgFn bmpToJpg = nullptr;
  BmpToImgFn bmpToImg = nullptr;
  IncreaseBppFn increaseBpp = nullptr;
  ColorDegreeFn colorDegree = nullptr;
  JpgToPngFn jpgToPng = nullptr;
  Mix2Fn mix2 = nullptr;
  MixFn mix = nullptr;
  Mix2BitmapFn mix2Bitmap = nullptr;

  // Calls through the entries; 0 (nullopt for ColorDegree) when the entry is unbound.
  int JpgToBmp(const std::string& jpeg, const std::string& bmp) const;
  int BmpToJpg(const std::string& bmp, const std::string& jpeg, int quality) const;
  int BmpToImg(const std::string& bmp, const std::string& target, int format, int option) const;
  int IncreaseBpp(const std::string& source, const std::string& target, int bits) const;
  std::optional<double> ColorDegree(const std::string& picture) const;
  int JpgToPng(const std::string& source, const std::string& png) const;
  int Mix2(const std::string& source, const std::string& target) const;
  // pixels: the pixel array of a 24-bit BMP of width x height (rows bottom-up, padded to 4).
  int Mix2Bitmap(unsigned char* pixels, int width, int height) const;
  // Mix2's rewrite of a 24-bit picture: in memory through Mix2Bitmap where the library has it,
  // else picture written to workFile (a file-system path), rewritten there by Mix2 and read back.
  // 1 when rewritten; 0 with picture as it was when the library has neither entry, or the
  // rewrite failed.
  int Mix2Picture(C24BitMap& picture, const std::string& workFile) const;

 private:
  platform::ModulePtr module_;
};

// The process-wide binding of the conversion wrappers. Bind replaces an earlier binding;
// true when the library loaded (entries that it lacks stay unbound).
bool BindJpegBmpKit(const std::string& folder = platform::ProgramFolder());
void UnbindJpegBmpKit();
bool JpegBmpKitBound();

int CallJpgToBmp(const std::string& jpeg, const std::string& bmp);
int CallBmpToJpg(const std::string& bmp, const std::string& jpeg, int quality);
int CallBmpToImg(const std::string& bmp, const std::string& target, int format, int option);
int CallIncreaseBpp(const std::string& source, const std::string& target, int bits);

// nullopt when the library or its ColorDegree entry is missing.
std::optional<double> ColorDegreeOnce(const std::string& picture,
                                      const std::string& folder = platform::ProgramFolder());
// 0 when the library or its JpgToPng entry is missing, else the entry's result.
int JpgToPngOnce(const std::string& source, const std::string& png,
                 const std::string& folder = platform::ProgramFolder());

}  // namespace bindings
