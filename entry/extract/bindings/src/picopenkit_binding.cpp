// picopenkit_binding.cpp - PicOpenKit.dll.
#include "bindings/picopenkit_binding.h"

namespace bindings {

// True means that the library loaded, even if some entries are missing; each method checks the
// pointer it needs.
bool PicOpenKitLibrary::Load(const std::string& folder) {
  Free();
  module_.reset(platform::LoadModule(folder, kPicOpenKitDll));
  if (!module_) return false;
  platform::Module* m = module_.get();
  init = platform::GetProcAs<PicInitFn>(m, "Init");
  release = platform::GetProcAs<PicReleaseFn>(m, "Release");
  getSmallImage = platform::GetProcAs<PicGetSmallImageFn>(m, "GetSmallImage");
  loadImg = platform::GetProcAs<PicLoadImgFn>(m, "LoadImg");
  cropImg = platform::GetProcAs<PicCropImgFn>(m, "CropImg");
  getPicWidth = platform::GetProcAs<PicSizeFn>(m, "GetPicWidth");
  getPicHeight = platform::GetProcAs<PicSizeFn>(m, "GetPicHeight");
  return true;
}

// Handles still open must be released before this call, because Release does nothing once its
// pointer is cleared.
void PicOpenKitLibrary::Free() {
  init = nullptr;
  release = nullptr;
  getSmallImage = nullptr;
  loadImg = nullptr;
  cropImg = nullptr;
  getPicWidth = nullptr;
  getPicHeight = nullptr;
  module_.reset();
}

// A null handle is accepted by the methods below, so a failed Init followed by LoadImg and
// GetPicWidth just gives zeros, without a check after each step.
PicHandle PicOpenKitLibrary::Init() const { return init ? init() : nullptr; }

void PicOpenKitLibrary::Release(PicHandle handle) const {
  if (release && handle) release(handle);
}

int PicOpenKitLibrary::LoadImg(PicHandle handle, const std::string& path) const {
  return loadImg && handle ? loadImg(handle, path.c_str()) : 0;
}

// Zero also stands for a missing entry or a null handle, so a caller must not divide by it
// unchecked.
int PicOpenKitLibrary::GetPicWidth(PicHandle handle) const {
  return getPicWidth && handle ? getPicWidth(handle) : 0;
}

int PicOpenKitLibrary::GetPicHeight(PicHandle handle) const {
  return getPicHeight && handle ? getPicHeight(handle) : 0;
}

int PicOpenKitLibrary::CropImg(PicHandle handle, const std::string& target, int left, int top,
                               int right, int bottom) const {
  return cropImg && handle ? cropImg(handle, target.c_str(), left, top, right, bottom) : 0;
}

// Works from file to file and needs no handle, so it can be called without Init.
int PicOpenKitLibrary::GetSmallImage(const std::string& source, const std::string& target,
                                     int width, int height) const {
  return getSmallImage ? getSmallImage(source.c_str(), target.c_str(), width, height) : 0;
}

}  // namespace bindings
