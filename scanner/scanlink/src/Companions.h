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

#include "ResultCodes.h"
#include "platform/module.h"

#include "imgcalib/ZDV_Image_Process.h"
#include "vq_dib.h"
#include "vq_misc.h"
#include "zdv/zdv.h"

namespace scanlink {

// The bound entries, typed by the companions' own headers.
struct CompanionEntries {
  // ZDV_Image_Process.dll
  decltype(&::zdv_create_distort_data) zdv_create_distort_data = nullptr;
  decltype(&::zdv_create_brightness_data) zdv_create_brightness_data = nullptr;
  decltype(&::zdv_init_calibrate_param) zdv_init_calibrate_param = nullptr;
  decltype(&::zdv_free_calibrate_param) zdv_free_calibrate_param = nullptr;
  decltype(&::zdv_image_process) zdv_image_process = nullptr;
  // vq_dib.dll
  decltype(&::VQ_DibLoad) VQ_DibLoad = nullptr;
  decltype(&::VQ_DibSave) VQ_DibSave = nullptr;
  decltype(&::VQ_DibFree) VQ_DibFree = nullptr;
  // vq_zdv.dll
  decltype(&::zdv_initialize_cap) zdv_initialize_cap = nullptr;
  decltype(&::zdv_recognise_image_buff_cap) zdv_recognise_image_buff_cap = nullptr;
  decltype(&::zdv_recognise_file_cap) zdv_recognise_file_cap = nullptr;
  // vq_misc.dll
  decltype(&::misc_recognise) misc_recognise = nullptr;
  decltype(&::misc_initialize) misc_initialize = nullptr;
  decltype(&::misc_recognise_image_buff) misc_recognise_image_buff = nullptr;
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
