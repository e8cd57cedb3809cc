// picopenkit_binding.h - the entry program's binding of PicOpenKit.dll (pictures kept open behind
// handles, their size, rectangle crops and reduced copies).
//
// Index
//   PicOpenKitLibrary   one loaded PicOpenKit.dll with its seven entries, each null when missing
//
// Notes
//  1. The main window loads it from the program folder when it is constructed, calls Init three
//     times (sheet, preview and photo handles) and keeps the handles as long as it lives.
//  2. A missing library or entry leaves that entry unbound and no call is made through it: Init
//     gives a null handle, LoadImg/CropImg/GetSmallImage give 0, the sizes give 0. Calls with a
//     null handle give 0 as well.
//  3. Paths are GBK text strings. CropImg writes the rectangle left..right-1 x top..bottom-1 in
//     pixels of the loaded picture, as BMP or JPEG after the target's extension.
#pragma once

#include <string>
#include <type_traits>

#include "picopen/picopenkit.h"
#include "platform/module.h"
#include "platform/paths.h"

namespace bindings {

inline constexpr const char kPicOpenKitDll[] = "PicOpenKit.dll";

using PicHandle = void*;
// The entries' types as the library declares them.
using PicInitFn = decltype(&::Init);
using PicReleaseFn = decltype(&::Release);
using PicLoadImgFn = decltype(&::LoadImg);
using PicSizeFn = decltype(&::GetPicWidth);
static_assert(std::is_same_v<PicSizeFn, decltype(&::GetPicHeight)>);
using PicCropImgFn = decltype(&::CropImg);
using PicGetSmallImageFn = decltype(&::GetSmallImage);

class PicOpenKitLibrary {
 public:
  bool Load(const std::string& folder = platform::ProgramFolder());
  void Free();
  bool Loaded() const { return module_ != nullptr; }

  PicInitFn init = nullptr;
  PicReleaseFn release = nullptr;
  PicGetSmallImageFn getSmallImage = nullptr;
  PicLoadImgFn loadImg = nullptr;
  PicCropImgFn cropImg = nullptr;
  PicSizeFn getPicWidth = nullptr;
  PicSizeFn getPicHeight = nullptr;

  PicHandle Init() const;
  void Release(PicHandle handle) const;
  int LoadImg(PicHandle handle, const std::string& path) const;
  int GetPicWidth(PicHandle handle) const;
  int GetPicHeight(PicHandle handle) const;
  int CropImg(PicHandle handle, const std::string& target, int left, int top, int right,
              int bottom) const;
  int GetSmallImage(const std::string& source, const std::string& target, int width,
                    int height) const;

 private:
  platform::ModulePtr module_;
};

}  // namespace bindings
