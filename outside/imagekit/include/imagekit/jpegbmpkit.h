// jpegbmpkit.h - JpegBmpKit.dll: converts picture files and rewrites them in place.
//
// Index
//   JpgToBmp      any readable picture -> 24-bit BMP (the target's name does not matter)
//   BmpToJpg      any readable picture -> JPEG of the given quality
//   BmpToImg      any readable picture -> one of the fifteen export formats
//   IncreaseBpp   any readable picture (BMP of 1..32 bits, JPEG, ...) -> 24-bit BMP
//   ColorDegree   how colourful a picture is
//   JpgToPng      any readable picture -> PNG with pure white transparent
//   Mix2, Mix     rewrite a picture in its own format
//   Mix2Bitmap    Mix2's rewrite of a 24-bit bitmap, on its pixels in memory
//
// Notes
//  1. Paths are NUL-terminated GBK. The source's format is told by its magic bytes, never by its
//     name.
//  2. Every target is written through a temporary file and a rename: source = target is safe,
//     and a failed conversion leaves the target as it was.
//  3. The int entries return 1 when the target was written and 0 when nothing was written
//     (unreadable source, unknown format number, a format no library can write, write error).
//  4. BmpToImg format numbers: 1 .bmp, 2 .gif, 3 .jpg (quality 100), 4 .png, 5 .ico, 6 .tif,
//     7 .tga, 8 .pcx, 9 .wbmp, 10 .wmf, 11 .jp2, 12 .jpc, 13 .pgx, 14 .pnm, 15 .ras.
//  5. For .tif the option holds the TIFF compression in its low 16 bits and the JPEG quality in
//     its high 16 bits; 0 means none.
//  6. BMP, JPEG, PNG and TIFF are our own codecs on libjpeg-turbo, libpng and libtiff; the other
//     formats go through Magick++.
//  7. WMF (10) has no writer on this platform and always fails; ICO (5) fails for pictures larger
//     than 256 pixels a side.
//  8. ColorDegree is the Hasler-Suesstrunk colourfulness times 16: sqrt(sd_rg^2 + sd_yb^2) +
//     0.3 sqrt(mean_rg^2 + mean_yb^2), with rg = R - G and yb = (R + G) / 2 - B.
//  9. So a grey picture gives 0 and the callers' black-and-white limit 160 sits at colourfulness
//     10, below "slightly colourful" (15); an unreadable picture gives -1.
// 10. Mix2 (and Mix, the same) decodes the picture and writes it back in the format it had, so
//     every finished photo leaves with one canonical layout and no metadata.
// 11. Mix2 writes BMP as a plain 24-bit BMP, JPEG at quality 100 (4:4:4), PNG and TIFF
//     uncompressed-exact; other formats fail.
// 12. Mix2Bitmap takes the pixel array of a 24-bit BMP (rows bottom-up, blue, green, red, rows
//     padded to 4 bytes) and leaves in it what Mix2 leaves in that BMP's file: the same pixels.
// 13. Mix2Bitmap returns 1, or 0 (nothing touched) for a null array or a size out of the picture
//     limits.
// 14. IncreaseBpp accepts 24 as the depth only.
#pragma once

#include "platform/ordinals.h"

SUITE_EXPORT int JpgToBmp(const char* jpegPath, const char* bmpPath);
SUITE_EXPORT int BmpToJpg(const char* bmpPath, const char* jpegPath, int quality);
SUITE_EXPORT int BmpToImg(const char* bmpPath, const char* targetPath, int format, int option);
SUITE_EXPORT int IncreaseBpp(const char* sourcePath, const char* targetPath, int bitsPerPixel);
SUITE_EXPORT double ColorDegree(const char* picturePath);
SUITE_EXPORT int JpgToPng(const char* sourcePath, const char* pngPath);
SUITE_EXPORT int Mix2(const char* sourcePath, const char* targetPath);
SUITE_EXPORT int Mix(const char* sourcePath, const char* targetPath);
SUITE_EXPORT int Mix2Bitmap(unsigned char* pixels, int width, int height);
