// ZDV_Image_Process.h - geometric and brightness calibration and correction of the document
// camera's frames (ZDV_Image_Process.dll), driven by the scanner SDK.
//
// Index
//   Records      zdv_calibrate_param (the 1,908-byte distortion block the camera stores)
//   Building     zdv_create_distort_data     grid corners of a chart frame -> distortion block
//                zdv_create_brightness_data  white-card frames + block -> brightness file
//                zdv_create_calibrate_data   both in one call
//   Correcting   zdv_init_calibrate_param    load a block and a brightness file
//                zdv_free_calibrate_param    release what is loaded and the card-type table
//                zdv_image_process           correct one frame and crop it to a card type
//
// Notes
//  1. Frames are 1280 x 1024: grey frames one byte a pixel, colour frames three (B, G, R), rows
//     in the order the camera sends them.
//  2. The card types come from "ZDV_Image_Process.ini" in the folder of this library, read when
//     the library is attached to a process and written with the default eight when it is missing.
//  3. A configuration without at least two card types, or whose card type 0 does not start at
//     (0, 0) with a nonzero size for both lights, makes the library refuse to load.
//  4. A card type whose rectangle does not lie inside the type-0 size of its light, or has no
//     area, is refused by zdv_image_process (-3).
//  5. Results (imgcalib::Result): 0 success; -1 .. -8 bad arguments (each function lists its
//     own); -1 also a failed allocation where a function says so.
//  6. -3001 grid not found, a map or region outside the frame, a file for another configuration;
//     -3002 file not opened or created; -3004 file short; -3005 no calibration loaded.
//  7. -3006 wrong block or file tag.
//  8. Level offsets of the brightness file are stored as signed bytes; an offset outside
//     -128..127 is clamped to that range.
//  9. Neighbours that a sharpening kernel or the bilinear sampling would take from outside the
//     frame are taken from the nearest edge pixel.
// 10. A brightness file is accepted only when its gain region lies inside the frame and covers
//     the source rectangle of every card type (-3001 otherwise).
// 11. One caller at a time; the loaded calibration is process-wide.
#pragma once

#include <cstddef>
#include <cstdint>

#define ZDV_IMAGE_API extern "C" __attribute__((visibility("default")))

// The distortion block: sensor positions of the 25 x 19 corners of the calibration chart.
struct zdv_calibrate_param {
  uint32_t tag;       // 0x02040000
  int16_t width;      // frame the grid was found in (1280)
  int16_t height;     // (1024)
  int16_t x[19][25];  // sensor x of corner (row, column)
  int16_t y[19][25];  // sensor y
};
static_assert(sizeof(zdv_calibrate_param) == 1908);
static_assert(offsetof(zdv_calibrate_param, x) == 8 && offsetof(zdv_calibrate_param, y) == 958);

// Finds the chart's corners in gridImage (changed in place: flattened against whiteRef and
// stretched). 0 (block written, *blockSize = 1908); -1 null gridImage; -2 null whiteRef;
// -3 width or -4 height not those of a camera frame; -5 null block; -6 null blockSize or one
// below 1908; -3001 the grid is not found as required.
ZDV_IMAGE_API int zdv_create_distort_data(uint8_t* gridImage, const uint8_t* whiteRef, int width,
                                    int height, zdv_calibrate_param* block, int* blockSize);

// Builds the brightness file from a grey and a colour frame of the white card.
// -1 irRef null, -2 colorRef null, -3 width not 1280, -4 height not 1024, -5 block null,
// -6 blockSize not 1908, -7 file null or empty; -3006, -3001, -1, -3002, -3004; 0 written.
ZDV_IMAGE_API int zdv_create_brightness_data(const uint8_t* irRef, const uint8_t* colorRef, int width,
                                       int height, const zdv_calibrate_param* block,
                                       int blockSize, const char* file);

// The grid finder and the brightness builder in one call; out receives the block.
ZDV_IMAGE_API int zdv_create_calibrate_data(const uint8_t* gridImage, const uint8_t* irRef,
                                      const uint8_t* colorRef, int width, int height,
                                      zdv_calibrate_param* out, unsigned* size, const char* file);

// Loads a block and a brightness file: -1 block null, -2 blockSize not 1908, -3 file null or
// empty; then -3006, -3001, -3002, -3004, -1; 0 loaded. A failure leaves nothing loaded.
ZDV_IMAGE_API int zdv_init_calibrate_param(const zdv_calibrate_param* block, int blockSize,
                                     const char* file);

// Releases the loaded calibration and the card-type table; always 0.
ZDV_IMAGE_API int zdv_free_calibrate_param();

// Corrects a frame (in place) and writes the crop of the card type into out.
// mode 0 grey (infrared), 1 colour (white light). -1 image null, -2 mode, -3 card type,
// -5 width null, -6 height null; then the crop size is reported; -4 out null (the size query),
// -3005 no calibration loaded; 0 done. out holds rows of the crop width (x 3 for colour) bytes
// rounded up to a multiple of 4, the padding bytes 0 before the tone step.
ZDV_IMAGE_API int zdv_image_process(uint8_t* image, int mode, int cardType, uint8_t* out, int* width,
                              int* height);
