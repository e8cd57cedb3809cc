// vq_misc.h - stand-in for the outside recogniser of passports, visas and travel permits that
// the scanner SDK loads. It recognises no document:
//
//   misc_initialize             0 (started), so that the SDK goes on to start its other
//                               recogniser
//   misc_recognise              1 (not recognised); the result is not written
//   misc_recognise_image_buff   1 (not recognised); the result is not written
#pragma once

#include <cstdint>

#define VQ_MISC_API extern "C" __attribute__((visibility("default")))

struct misc_result;

VQ_MISC_API int misc_initialize(const char* dataDir, const char* reserved);
VQ_MISC_API int misc_recognise(const char* imageFile, int type, misc_result* result,
                               const char* normImageFile, const char* headPhotoFile);
VQ_MISC_API int misc_recognise_image_buff(const uint8_t* image, int width, int height,
                                          int imageType, int type, misc_result* result,
                                          const char* normImageFile, const char* headPhotoFile);
