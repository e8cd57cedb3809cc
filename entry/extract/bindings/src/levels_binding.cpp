// levels_binding.cpp - IS.dll's four entries around one picture.
#include "bindings/levels_binding.h"

#include <cstring>

#include "levels/is_entries.h"
#include "picturefiles/picture.h"
#include "platform/module.h"

namespace bindings {
namespace {

// The entries' types as the library declares them.
using LoadFn = decltype(&::IS_LoadImageByType);
using FilterFn = decltype(&::IS_FilterAutoColorLevel);
using SaveFn = decltype(&::IS_SaveImageByType);
using CloseFn = decltype(&::IS_CloseImage);
using BitmapFn = decltype(&::IS_FilterAutoColorLevelBitmap);

// The picture written as IS.dll's BMP save writes it.
bool SaveAsLevelled(const C24BitMap& picture, const std::string& path) {
  picturefiles::Picture saved;
  if (picture.Empty() || !saved.Resize(picture.width, picture.height)) return false;
  // Pixel bytes only, without row padding: a width of 61 gives 183. Copying row by row lets each
  // class keep its own row layout.
  const size_t row = size_t(picture.width) * 3;
  for (int y = 0; y < picture.height; ++y) std::memcpy(saved.Row(y), picture.Row(y), row);
  return picturefiles::SaveBmp24(path, saved);
}

}  // namespace

// Rewrites the BMP in place. True means that the picture was opened and passed through the filter
// and save calls, whose own results are not looked at.
bool LevelColours(const std::string& bmpPath, const std::string& folder) {
  platform::ModulePtr module(platform::LoadModule(folder, kLevelsDll));
  if (!module) return false;
  auto load = platform::GetProcAs<LoadFn>(module.get(), "IS_LoadImageByType");
  auto filter = platform::GetProcAs<FilterFn>(module.get(), "IS_FilterAutoColorLevel");
  auto save = platform::GetProcAs<SaveFn>(module.get(), "IS_SaveImageByType");
  auto close = platform::GetProcAs<CloseFn>(module.get(), "IS_CloseImage");
  // All four entries are required before anything is opened, so a handle is never obtained without
  // the means to close it.
  if (!load || !filter || !save || !close) return false;
  void* handle = load(bmpPath.c_str(), kLevelsBmpType);
  if (!handle) return false;
  filter(handle);
  save(handle, bmpPath.c_str(), kLevelsBmpType);
  close(handle);
  return true;
}

// An empty optional says that the library or its bitmap entry is missing; any number is the
// filter's own result. LevelPicture chooses its way by this difference.
std::optional<int> LevelColoursBitmap(unsigned char* pixels, int width, int height,
                                      const std::string& folder) {
  platform::ModulePtr module(platform::LoadModule(folder, kLevelsDll));
  if (!module) return std::nullopt;
  auto filter = platform::GetProcAs<BitmapFn>(module.get(), "IS_FilterAutoColorLevelBitmap");
  if (!filter) return std::nullopt;
  return filter(pixels, width, height);
}

// Leaves the levelled picture both in memory and in workFile. A filter result other than 1 still
// writes the file, through the picture's own save.
bool LevelPicture(C24BitMap& picture, const std::string& workFile, const std::string& folder) {
  if (const std::optional<int> levelled =
          LevelColoursBitmap(picture.pixels.get(), picture.width, picture.height, folder)) {
    const bool written =
        *levelled == 1 ? SaveAsLevelled(picture, workFile) : picture.SaveToFile(workFile);
    // With no file written, the picture is emptied too, so the caller does not go on with one that
    // workFile lacks.
    if (!written) picture = C24BitMap();
    return written;
  }
  const bool written = picture.SaveToFile(workFile);
  // The result is not needed: without the library the saved file stays unlevelled, and that
  // picture is read back.
  LevelColours(platform::Utf8PathToGbk(workFile), folder);
  C24BitMap levelled;
  levelled.LoadFromFile(workFile);
  picture = std::move(levelled);
  return written;
}

}  // namespace bindings
