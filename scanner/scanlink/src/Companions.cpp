/*
 * Loads the libraries from one folder and resolves a fixed set of function pointers, all or
 * nothing: one missing library or entry undoes the whole load. Load starts with FreeAll, so it can
 * be repeated, and callers take the pointers from Entries once Bound is true.
 */
#include "Companions.h"

namespace scanlink {

namespace {

// These values index handles_, which Load fills in kLibraries order, so both lists must keep the
// same order: kDib is 1 because vq_dib.dll is second.
enum Library { kMisc, kDib, kZdv, kImageProcess };

template <class Fn>
bool BindEntry(platform::Module* module, const char* name, Fn& slot) {
  slot = platform::GetProcAs<Fn>(module, name);
  return slot != nullptr;
}

}  // namespace

int Companions::Load(const std::string& folder) {
  FreeAll();
  for (size_t i = 0; i < kLibraries.size(); ++i) {
    handles_[i] = platform::LoadModule(folder, kLibraries[i]);
    if (handles_[i] == nullptr) {
      // Handles not yet loaded are still null and FreeAll skips them, so a partial load can be
      // undone here.
      FreeAll();
      return kLibraryMissing;
    }
  }
  if (!Bind()) {
    FreeAll();
    return kFunctionMissing;
  }
  return 0;
}

bool Companions::Bind() {
  CompanionEntries& e = entries_;
  bool ok = true;
  // &= does not short-circuit, so every entry is looked up even after one is missing; ok then
  // stays false.
  ok &= BindEntry(handles_[kImageProcess], "zdv_create_distort_data", e.zdv_create_distort_data);
  ok &= BindEntry(handles_[kImageProcess], "zdv_create_brightness_data",
                  e.zdv_create_brightness_data);
  ok &= BindEntry(handles_[kImageProcess], "zdv_init_calibrate_param", e.zdv_init_calibrate_param);
  ok &= BindEntry(handles_[kImageProcess], "zdv_free_calibrate_param", e.zdv_free_calibrate_param);
  ok &= BindEntry(handles_[kImageProcess], "zdv_image_process", e.zdv_image_process);
  ok &= BindEntry(handles_[kDib], "VQ_DibLoad", e.VQ_DibLoad);
  ok &= BindEntry(handles_[kDib], "VQ_DibSave", e.VQ_DibSave);
  ok &= BindEntry(handles_[kDib], "VQ_DibFree", e.VQ_DibFree);
  ok &= BindEntry(handles_[kZdv], "zdv_initialize_cap", e.zdv_initialize_cap);
  ok &= BindEntry(handles_[kZdv], "zdv_recognise_image_buff_cap", e.zdv_recognise_image_buff_cap);
  ok &= BindEntry(handles_[kZdv], "zdv_recognise_file_cap", e.zdv_recognise_file_cap);
  ok &= BindEntry(handles_[kMisc], "misc_recognise", e.misc_recognise);
  ok &= BindEntry(handles_[kMisc], "misc_initialize", e.misc_initialize);
  ok &= BindEntry(handles_[kMisc], "misc_recognise_image_buff", e.misc_recognise_image_buff);
  bound_ = ok;
  return ok;
}

void Companions::FreeAll() {
  entries_ = CompanionEntries{};
  bound_ = false;
  for (platform::Module*& handle : handles_) {
    if (handle != nullptr) platform::FreeModule(handle);
    handle = nullptr;
  }
}

bool Companions::Loaded() const {
  for (platform::Module* handle : handles_) {
    if (handle == nullptr) return false;
  }
  return true;
}

bool Companions::Bound() const { return bound_ && Loaded(); }

}  // namespace scanlink
