// Companions.h - the four companion libraries the SDK loads from its own folder and the
// fourteen functions it binds from them.
//
//   Load      free what is loaded, then load vq_misc, vq_dib, vq_zdv, ZDV_Image_Process in that
//             order and bind all fourteen entries: 0, -2014 a library is missing (those loaded
//             before it are freed), -2015 an entry is missing (all four are freed)
//   FreeAll   free the libraries in the same order, clear the handles and every bound entry
//   Bound     true when the libraries are loaded and every entry is bound
//
// Notes
//  1. Freeing always clears the entries with the handles, so no caller can reach a function
//     of a library that is no longer loaded; callers check Bound() before calling.
//  2. Entries that the SDK never calls (zdv_free_calibrate_param, VQ_DibLoad, VQ_DibFree) must
//     still be present.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/module.h"

// Records of the companions' interfaces (defined with the code that reads them).
struct zdv_calibrate_param;
struct zdv_card_result;
struct misc_result;

namespace scanlink {

constexpr int kLibraryMissing = -2014;
constexpr int kFunctionMissing = -2015;

struct CompanionEntries {
  // ZDV_Image_Process.dll
  int (*zdv_create_distort_data)(uint8_t* gridImage, const uint8_t* whiteRef, int width,
                                 int height, zdv_calibrate_param* block, int* blockSize) = nullptr;
  int (*zdv_create_brightness_data)(const uint8_t* irRef, const uint8_t* colorRef, int width,
                                    int height, const zdv_calibrate_param* block, int blockSize,
                                    const char* file) = nullptr;
  int (*zdv_init_calibrate_param)(const zdv_calibrate_param* block, int blockSize,
                                  const char* file) = nullptr;
  int (*zdv_free_calibrate_param)() = nullptr;
  int (*zdv_image_process)(uint8_t* image, int mode, int cardType, uint8_t* out, int* width,
                           int* height) = nullptr;
  // vq_dib.dll
  void* (*VQ_DibLoad)(const char* fileName, int* width, int* height, int* bitCount) = nullptr;
  int (*VQ_DibSave)(const char* fileName, const uint8_t* bits, int width, int height,
                    int bitCount, int quality) = nullptr;
  void (*VQ_DibFree)(void* bits) = nullptr;
  // vq_zdv.dll
  int (*zdv_initialize_cap)(const char* dataDir, const char* reserved) = nullptr;
  int (*zdv_recognise_image_buff_cap)(const uint8_t* image, int width, int height, int imageType,
                                      int kind, const char* normImageFile,
                                      const char* headPhotoFile, zdv_card_result* result) = nullptr;
  int (*zdv_recognise_file_cap)(const char* imageFile, int kind, const char* normImageFile,
                                const char* headPhotoFile, zdv_card_result* result) = nullptr;
  // vq_misc.dll
  int (*misc_recognise)(const char* imageFile, int type, misc_result* result,
                        const char* normImageFile, const char* headPhotoFile) = nullptr;
  int (*misc_initialize)(const char* dataDir, const char* reserved) = nullptr;
  int (*misc_recognise_image_buff)(const uint8_t* image, int width, int height, int imageType,
                                   int type, misc_result* result, const char* normImageFile,
                                   const char* headPhotoFile) = nullptr;
};

class Companions {
 public:
  // The libraries in loading (and freeing) order.
  static constexpr std::array<const char*, 4> kLibraries = {"vq_misc.dll", "vq_dib.dll",
                                                            "vq_zdv.dll", "ZDV_Image_Process.dll"};

  Companions() = default;
  ~Companions() { FreeAll(); }
  Companions(const Companions&) = delete;
  Companions& operator=(const Companions&) = delete;

  int Load(const std::string& folder);
  void FreeAll();
  bool Loaded() const;
  bool Bound() const;
  const CompanionEntries& Entries() const { return entries_; }

 private:
  bool Bind();
  std::array<platform::Module*, 4> handles_{};
  CompanionEntries entries_;
  bool bound_ = false;
};

}  // namespace scanlink
