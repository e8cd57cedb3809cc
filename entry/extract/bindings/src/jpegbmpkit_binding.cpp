// jpegbmpkit_binding.cpp - JpegBmpKit.dll: the library object, the process-wide wrappers and the
// load-call-free uses.
#include "bindings/jpegbmpkit_binding.h"

#include <mutex>
#include <shared_mutex>
#include <utility>

namespace bindings {

// True means only that the library loaded. An entry it lacks leaves just its own pointer null, and
// the method using that pointer reports failure while the others go on working.
bool JpegBmpKitLibrary::Load(const std::string& folder) {
  Free();
  module_.reset(platform::LoadModule(folder, kJpegBmpKitDll));
  if (!module_) return false;
  platform::Module* m = module_.get();
  jpgToBmp = platform::GetProcAs<JpgToBmpFn>(m, "JpgToBmp");
  bmpToJpg = platform::GetProcAs<BmpToJpgFn>(m, "BmpToJpg");
  bmpToImg = platform::GetProcAs<BmpToImgFn>(m, "BmpToImg");
  increaseBpp = platform::GetProcAs<IncreaseBppFn>(m, "IncreaseBpp");
  colorDegree = platform::GetProcAs<ColorDegreeFn>(m, "ColorDegree");
  jpgToPng = platform::GetProcAs<JpgToPngFn>(m, "JpgToPng");
  mix2 = platform::GetProcAs<Mix2Fn>(m, "Mix2");
  mix = platform::GetProcAs<MixFn>(m, "Mix");
  mix2Bitmap = platform::GetProcAs<Mix2BitmapFn>(m, "Mix2Bitmap");
  return true;
}

// The pointers lead into the module, so they are cleared together with it. An entry added to Load
// must be cleared here as well, or it would outlast its library.
void JpegBmpKitLibrary::Free() {
  jpgToBmp = nullptr;
  bmpToJpg = nullptr;
  bmpToImg = nullptr;
  increaseBpp = nullptr;
  colorDegree = nullptr;
  jpgToPng = nullptr;
  mix2 = nullptr;
  mix = nullptr;
  mix2Bitmap = nullptr;
  module_.reset();
}

// Zero is also the answer when the entry is missing. The path bytes are passed on unconverted, so
// the caller supplies them in the library's encoding, as Mix2Picture does with its GBK path.
int JpegBmpKitLibrary::JpgToBmp(const std::string& jpeg, const std::string& bmp) const {
  return jpgToBmp ? jpgToBmp(jpeg.c_str(), bmp.c_str()) : 0;
}
int JpegBmpKitLibrary::BmpToJpg(const std::string& bmp, const std::string& jpeg, int quality) const {
  return bmpToJpg ? bmpToJpg(bmp.c_str(), jpeg.c_str(), quality) : 0;
}
int JpegBmpKitLibrary::BmpToImg(const std::string& bmp, const std::string& target, int format,
                                int option) const {
  return bmpToImg ? bmpToImg(bmp.c_str(), target.c_str(), format, option) : 0;
}
int JpegBmpKitLibrary::IncreaseBpp(const std::string& source, const std::string& target, int bits) const {
  return increaseBpp ? increaseBpp(source.c_str(), target.c_str(), bits) : 0;
}
// A missing entry needs an empty optional here, because 0.0 could be a real measurement.
std::optional<double> JpegBmpKitLibrary::ColorDegree(const std::string& picture) const {
  if (!colorDegree) return std::nullopt;
  return colorDegree(picture.c_str());
}
int JpegBmpKitLibrary::JpgToPng(const std::string& source, const std::string& png) const {
  return jpgToPng ? jpgToPng(source.c_str(), png.c_str()) : 0;
}
int JpegBmpKitLibrary::Mix2(const std::string& source, const std::string& target) const {
  return mix2 ? mix2(source.c_str(), target.c_str()) : 0;
}
int JpegBmpKitLibrary::Mix2Bitmap(unsigned char* pixels, int width, int height) const {
  return mix2Bitmap ? mix2Bitmap(pixels, width, height) : 0;
}
// Prefers the entry that works on the pixels in memory and touches no file; only without it does
// the picture go through workFile. On that second way the picture is replaced after every step has
// succeeded, so a 0 leaves it as it was.
int JpegBmpKitLibrary::Mix2Picture(C24BitMap& picture, const std::string& workFile) const {
  if (mix2Bitmap) return mix2Bitmap(picture.pixels.get(), picture.width, picture.height);
  if (!mix2 || !picture.SaveToFile(workFile)) return 0;
  // One file under two spellings: GBK for the library, UTF-8 for saving and loading the picture.
  const std::string path = platform::Utf8PathToGbk(workFile);
  C24BitMap rewritten;
  if (mix2(path.c_str(), path.c_str()) != 1 || !rewritten.LoadFromFile(workFile)) return 0;
  picture = std::move(rewritten);
  return 1;
}

namespace {

// Conversions share the lock and may run side by side; binding and unbinding take it alone.
struct ProcessBinding {
  std::shared_mutex lock;
  JpegBmpKitLibrary library;
};

ProcessBinding& Binding() {
  static ProcessBinding binding;
  return binding;
}

// The lock is held for the whole call, so an unbind waits for running conversions before the
// library goes. A call must not bind or unbind from inside, as that would wait for its own lock.
template <class Call>
int WithBinding(Call call) {
  std::shared_lock<std::shared_mutex> hold(Binding().lock);
  return call(Binding().library);
}

}  // namespace

// Load drops the former library first, so a failed bind leaves the process unbound.
bool BindJpegBmpKit(const std::string& folder) {
  std::unique_lock<std::shared_mutex> hold(Binding().lock);
  return Binding().library.Load(folder);
}

void UnbindJpegBmpKit() {
  std::unique_lock<std::shared_mutex> hold(Binding().lock);
  Binding().library.Free();
}

// The answer can be outdated once the lock is released; a conversion that then finds no library
// returns 0.
bool JpegBmpKitBound() {
  std::shared_lock<std::shared_mutex> hold(Binding().lock);
  return Binding().library.Loaded();
}

int CallJpgToBmp(const std::string& jpeg, const std::string& bmp) {
  return WithBinding([&](const JpegBmpKitLibrary& l) { return l.JpgToBmp(jpeg, bmp); });
}
int CallBmpToJpg(const std::string& bmp, const std::string& jpeg, int quality) {
  return WithBinding([&](const JpegBmpKitLibrary& l) { return l.BmpToJpg(bmp, jpeg, quality); });
}
int CallBmpToImg(const std::string& bmp, const std::string& target, int format, int option) {
  return WithBinding([&](const JpegBmpKitLibrary& l) { return l.BmpToImg(bmp, target, format, option); });
}
int CallIncreaseBpp(const std::string& source, const std::string& target, int bits) {
  return WithBinding([&](const JpegBmpKitLibrary& l) { return l.IncreaseBpp(source, target, bits); });
}

// Uses a library object of its own, so it needs no earlier BindJpegBmpKit and leaves the
// process-wide binding alone. The library is released on return.
std::optional<double> ColorDegreeOnce(const std::string& picture, const std::string& folder) {
  JpegBmpKitLibrary library;
  if (!library.Load(folder)) return std::nullopt;
  return library.ColorDegree(picture);
}

// A library that cannot be loaded and one without the entry both give 0.
int JpgToPngOnce(const std::string& source, const std::string& png, const std::string& folder) {
  JpegBmpKitLibrary library;
  if (!library.Load(folder)) return 0;
  return library.JpgToPng(source, png);
}

}  // namespace bindings
