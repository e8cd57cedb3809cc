// The exports of vq_zdv.dll.
#include <cstring>
#include <new>

#include "Pipelines.h"
#include "State.h"
#include "zdv/CharRecogniser.h"
#include "zdv/zdv.h"

namespace zdv {

void InstallCharRecogniser(std::shared_ptr<CharRecogniser> recogniser) {
  ZdvState::Get().Install(std::move(recogniser));
}
std::shared_ptr<CharRecogniser> InstalledCharRecogniser() {
  return ZdvState::Get().SharedRecogniser();
}
void ResetZdvLibrary() { ZdvState::Get().Reset(); }

}  // namespace zdv

using zdv::GreyImage;

namespace {

void Zero(zdv_card_result* result) { std::memset(result, 0, sizeof *result); }

// A loaded file as the grey work image; false when its depth is neither 8 nor 24.
bool ToGrey(zdv::LoadedImage& loaded, GreyImage& grey) {
  if (loaded.bits != 8 && loaded.bits != 24) return false;
  if (loaded.bits == 24) {
    zdv::ColourToGrey(loaded.pixels.data(), loaded.width, loaded.height, loaded.pixels.data());
    loaded.pixels.resize(picturefiles::BmpStride(loaded.width, 8) * loaded.height);
  }
  grey.pixels = std::move(loaded.pixels);
  grey.width = loaded.width;
  grey.height = loaded.height;
  return true;
}

// Runs a pipeline; no exception crosses the C boundary: one that leaves a pipeline makes the
// call a failed recognition (-34) with the record zeroed.
template <typename Run>
int Guarded(zdv_card_result* result, Run run) {
  try {
    return run();
  } catch (...) {
    Zero(result);
    return ZDV_NOT_READ;
  }
}

// A picture file read as the grey work image: 0, 1 when it cannot be read (a file too large to
// hold counts as unreadable), 2 when its depth is neither 8 nor 24.
int LoadGrey(const char* imageFile, GreyImage& grey) {
  try {
    zdv::LoadedImage loaded;
    if (imageFile == nullptr || zdv::LoadImageFile(imageFile, loaded) != 0) return 1;
    return ToGrey(loaded, grey) ? 0 : 2;
  } catch (const std::bad_alloc&) {
    return 1;
  }
}

}  // namespace

ZDV_API int zdv_initialize_cap(const char* dataDir, const char* /*reserved*/) {
  try {
    return zdv::ZdvState::Get().Initialise(dataDir);
  } catch (const std::bad_alloc&) {
    return ZDV_NO_DICTIONARY;
  }
}

ZDV_API int zdv_recognise_file_cap(const char* imageFile, int kind, const char* normImageFile,
                                   const char* headPhotoFile, zdv_card_result* result) {
  if (kind != 1 && kind != 2) return ZDV_BAD_KIND;
  if (result == nullptr) return ZDV_BAD_KIND;
  zdv::ZdvState& state = zdv::ZdvState::Get();
  GreyImage grey;
  if (kind == 1) {
    Zero(result);
    // A 1-bit picture carries no grey levels for the pipeline: it counts as unreadable.
    if (LoadGrey(imageFile, grey) != 0) return ZDV_FILE_UNREADABLE_KIND1;
    if (state.DataStatus() != 0) return state.DataStatus();
    return Guarded(result, [&] {
      const int code = zdv::FirstGenerationRead(grey, normImageFile, headPhotoFile, result);
      if (code == 0) zdv::LastTouch(result);
      return code;
    });
  }
  const int loaded = LoadGrey(imageFile, grey);
  if (loaded != 0) return loaded == 1 ? ZDV_FILE_UNREADABLE_KIND2 : ZDV_BAD_DEPTH_KIND2;
  Zero(result);
  if (state.DataStatus() != 0) return state.DataStatus();
  return Guarded(result, [&] {
    const int code = zdv::SecondGenerationRead(grey, normImageFile, headPhotoFile, result);
    if (code == 0) zdv::LastTouch(result);
    return code;
  });
}

ZDV_API int zdv_recognise_image_buff_cap(const uint8_t* image, int width, int height,
                                         int imageType, int kind, const char* normImageFile,
                                         const char* headPhotoFile, zdv_card_result* result) {
  if (result == nullptr) return ZDV_BAD_KIND;
  Zero(result);
  if (kind != 1 && kind != 2) return ZDV_BAD_KIND;
  if (imageType != 1 && imageType != 2) return ZDV_BAD_IMAGE_TYPE;
  // Sizes the work image cannot hold count as a failed allocation.
  if (image == nullptr || width <= 0 || height <= 0 || width > zdv::kMaxImageSide ||
      height > zdv::kMaxImageSide ||
      static_cast<int64_t>(width) * height > zdv::kMaxImagePixels)
    return ZDV_NO_MEMORY;
  GreyImage work;
  try {
    work = GreyImage(width, height, 0);
  } catch (const std::bad_alloc&) {
    return ZDV_NO_MEMORY;
  }
  if (imageType == 1) {
    zdv::ColourToGrey(image, width, height, work.pixels.data());
  } else {
    std::memcpy(work.pixels.data(), image, work.pixels.size());
  }
  zdv::ZdvState& state = zdv::ZdvState::Get();
  if (state.DataStatus() != 0) return state.DataStatus();
  return Guarded(result, [&] {
    const int code = kind == 1
                         ? zdv::FirstGenerationRead(work, normImageFile, headPhotoFile, result)
                         : zdv::SecondGenerationRead(work, normImageFile, headPhotoFile, result);
    if (code == 0) zdv::LastTouch(result);
    return code;
  });
}
