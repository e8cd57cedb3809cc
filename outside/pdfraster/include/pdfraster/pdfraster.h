// pdfraster.h - PdfRaster.dll: pages of PDF documents rendered to packed DIBs, on Poppler.
//
//   process6   () -> nothing; called before any other function
//   process5   (path, int* error, 0, 0) -> document handle; *error 0 opened, 7 not opened
//              (missing, damaged, encrypted or not a PDF), and then the handle is null
//   process2   (document) -> number of pages; 0 for a null handle
//   process7   (document, page (1-based), 0, 0, 0, 0, int* error) -> movable block holding a
//              24-bit packed DIB of that page at 300 dpi, owned by the caller; null with
//              *error 1 for a page that does not exist, 2 for a page that cannot be rendered,
//              would exceed the picture limits or overruns the render limits (note 4)
//   process4   (document) -> closes it
//   process3   () -> nothing; called last
//
// Notes
//  1. The path is GBK text, as the engine passes it. The library shows no message.
//  2. Transparent page areas are laid on white; the DIB states 300 dpi (11811 pels per metre).
//  3. Limits: kMaxSide pixels a side and kMaxPixels pixels, as for every picture of the suite.
//  4. Each page is rendered in a child process held to 10 seconds of processor time, 30 seconds
//     in all, and the memory of its pictures plus 512 MiB; past any of them the page answers 2.
#pragma once

#include "platform/globalmem.h"

extern "C" {

#define PDFRASTER_EXPORT __attribute__((visibility("default")))

PDFRASTER_EXPORT void process6();
PDFRASTER_EXPORT void* process5(const char* path, int* error, int unused1, int unused2);
PDFRASTER_EXPORT int process2(void* document);
PDFRASTER_EXPORT platform::HGLOBAL process7(void* document, int page, int unused1, int unused2, int unused3,
                                            int unused4, int* error);
PDFRASTER_EXPORT void process4(void* document);
PDFRASTER_EXPORT void process3();

using PdfProcess6Fn = void (*)();
using PdfProcess5Fn = void* (*)(const char*, int*, int, int);
using PdfProcess2Fn = int (*)(void*);
using PdfProcess7Fn = platform::HGLOBAL (*)(void*, int, int, int, int, int, int*);
using PdfProcess4Fn = void (*)(void*);
using PdfProcess3Fn = void (*)();

}  // extern "C"

// The *error values of process5 and process7.
namespace pdfraster {
enum Error : int { kOpened = 0, kNoPage = 1, kNotRendered = 2, kNotOpened = 7 };
}  // namespace pdfraster
