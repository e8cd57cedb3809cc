// WltRS.h - stand-in for the outside chip-photo decoder that the scanner SDK loads for every
// identity-card chip read.
//
//   GetBmp   decode the photo file written from a card's chip and write it as a 24-bit BMP
//            beside it (same name, extension ".bmp": "Picture.wlt" -> "Picture.bmp")
//
// The photo format decoded here is the one the simulated camera's chip blocks carry: the 1,024
// photo bytes hold a plain uncompressed BMP (8-bit with a palette of up to 256 entries, or
// 24-bit), zero bytes after it. The compressed photos of real identity-card chips are not
// decoded; a real decoder must take the same file and mode and write the photo, answering 1.
//
// GetBmp results (WltRSResult): 1 decoded and written; -1 null name or the file cannot be read
// or is not 1,024 bytes; -2 the bytes are not a photo of this format (header, sizes, palette or
// pixel indexes out of bounds); -3 the picture cannot be written. `mode` is not interpreted.
#pragma once

#define WLTRS_API extern "C" __attribute__((visibility("default")))

enum WltRSResult {
  WLTRS_DECODED = 1,
  WLTRS_UNREADABLE = -1,
  WLTRS_FOREIGN = -2,
  WLTRS_UNWRITABLE = -3,
};

WLTRS_API int GetBmp(const char* wltFile, int mode);
