// zdv.h - the exports of vq_zdv.dll, the recogniser of printed resident identity cards.
//
//   zdv_initialize_cap            loads the recogniser's data files from a folder
//   zdv_recognise_file_cap        recognises the card in a BMP, TIFF or JPEG file
//   zdv_recognise_image_buff_cap  recognises the card in an image held by the caller
//
// Conventions
//  - Images are 8-bit grey (0 black) or 24-bit blue-green-red, rows stored bottom row first,
//    each row padded to a multiple of 4 bytes. Every row value the library reports counts from
//    the bottom of the picture.
//  - Kind 1 is the first-generation card (one side carries every field), kind 2 the
//    second-generation card (front: personal fields and photo; back: authority and validity).
//  - Texts in zdv_card_result are NUL-terminated GBK; a slot a call does not fill stays zero.
//
// Notes
//  1. The first successful zdv_initialize_cap loads the data for the life of the process; later
//     calls return 0 at once. A call that failed (-36, -37; a folder text of 256 bytes or more
//     gives -36) leaves the library without data, and the next call tries again.
//  2. A recognition while the data is missing answers the loading failure (-36 or -37) and
//     leaves the result zeroed; it never reports success with empty fields.
//  3. The library keeps process-wide state and serves one calling thread at a time.
//  4. Image files are checked before use (BMP headers, offsets, compression, length; TIFF and
//     JPEG sample forms); a file that fails reads as unreadable (-26 for kind 1, 1 for kind 2).
//  5. A 1-bit picture has no grey levels for the first-generation pipeline and reads as
//     unreadable there; kind 2 answers 2 for it.
//  6. The image entry answers 100 for sizes no work image can hold (a side of 0 or less, above
//     16384 pixels, or more than 64 M pixels), as for a failed allocation.
//  7. Texts are bounded to their slots and fields and cut on GBK character boundaries; a line
//     keeps at most 127 characters. The head photo is kept apart from the line boxes.
//  8. The characters of each line come from the character recogniser behind
//     zdv/CharRecogniser.h; the pipelines find the side, the lines, the fields and the photo.
//  9. No exception leaves an export: a pipeline that fails with one answers -34 and leaves the
//     result zeroed.
// 10. A zdvdic.dat of templates alone, without the trained model block the classifier needs,
//     is refused (-36).
#pragma once

#include <cstddef>
#include <cstdint>

#define ZDV_API extern "C" __attribute__((visibility("default")))

enum {
  ZDV_OK = 0,
  ZDV_BAD_KIND = 3,
  ZDV_NO_MEMORY = 100,
  ZDV_BAD_IMAGE_TYPE = 111,
  ZDV_FILE_UNREADABLE_KIND1 = -26,
  ZDV_FILE_UNREADABLE_KIND2 = 1,
  ZDV_BAD_DEPTH_KIND2 = 2,
  ZDV_NOT_READ = -34,
  ZDV_NO_DICTIONARY = -36,
  ZDV_NO_PAIR_LISTS = -37,
};

enum { ZDV_SLOT_COUNT = 10, ZDV_SLOT_BYTES = 256 };

// The caller's record, 2720 bytes.
struct zdv_card_result {
  char slot[ZDV_SLOT_COUNT][ZDV_SLOT_BYTES];  // 0 unused, 1 name, 2 sex, 3 birth, 4 nation,
                                               // 5 validity start, 6 validity end, 7 address,
                                               // 8 identity number, 9 issuing authority
  int32_t photoLeft;                           // head photo, inclusive, in the normalised image
  int32_t photoRight;
  int32_t photoFirstRow;                       // lower edge on the card (rows bottom first)
  int32_t photoLastRow;
  uint8_t reserved[144];
};
static_assert(sizeof(zdv_card_result) == 2720);
static_assert(offsetof(zdv_card_result, photoLeft) == 2560);
static_assert(offsetof(zdv_card_result, photoLastRow) == 2572);

ZDV_API int zdv_initialize_cap(const char* dataDir, const char* reserved);
ZDV_API int zdv_recognise_file_cap(const char* imageFile, int kind, const char* normImageFile,
                                   const char* headPhotoFile, zdv_card_result* result);
ZDV_API int zdv_recognise_image_buff_cap(const uint8_t* image, int width, int height,
                                         int imageType, int kind, const char* normImageFile,
                                         const char* headPhotoFile, zdv_card_result* result);
