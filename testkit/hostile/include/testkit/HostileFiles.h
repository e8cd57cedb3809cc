// HostileFiles.h - small files that break readers of outside input, made on the spot by tests
// and by the fuzz seeds (nothing of the kind is kept in the repository).
//
// Index
//   JpegDeclaring        a valid little JPEG whose frame header declares another size
//   BmpHeadersOnly       the 54 bytes of a 24-bit BMP's headers with a chosen width and height
//   SmallJpeg            a w x h colour JPEG of a smooth pattern (baseline or progressive)
//   SmallBmp             a w x h BMP of any depth and header form, pixels of a pattern
//   PdfOfObjects         a PDF file of these objects (1, 2, ...; 1 the catalogue) and its
//                        cross-reference table; PdfStream an object of a stream with its length
//   PdfStrokingLines     an A4 page that strokes one line across itself perStream^(levels + 1)
//                        times, in a few kilobytes
//   PeakMemoryBytes      the process's peak resident memory so far (getrusage)
//
// Notes
//  1. JpegDeclaring encodes a 16 x 16 picture, baseline or progressive, then writes width and
//     height into its SOF marker: a progressive one declaring 65500 x 65500 is about 1.3 kB and
//     asks a decoder without limits for some 12 GB of coefficient buffers.
//  2. BmpHeadersOnly leaves the pixel data out, so every size but 0 x 0 claims more than the
//     file holds; a width such as 0x7fffffff overflows arithmetic done on it unchecked.
//  3. PdfStrokingLines nests form XObjects: the page draws a form perStream times, each form the
//     one below it as often, the last the line. 100 and 2 make 10^6 strokes in about 4 kB.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testkit::hostile {

// fullColour: colour components at full size (4:4:4) instead of libjpeg's default 4:2:0.
std::vector<uint8_t> SmallJpeg(int width, int height, bool progressive, int quality = 90,
                               bool fullColour = false);
std::vector<uint8_t> JpegDeclaring(uint16_t width, uint16_t height, bool progressive,
                                   bool fullColour = false);
std::vector<uint8_t> BmpHeadersOnly(int32_t width, int32_t height);

struct BmpForm {
  int bits = 24;               // 1, 4, 8, 16, 24 or 32
  uint32_t headerSize = 40;    // 12 (core), 40, 52, 56, 108 or 124
  bool topDown = false;        // rows stored from the top (a negative height)
  bool bitFields = false;      // 16 and 32 bits: masks after the header (compression 3)
};
std::vector<uint8_t> SmallBmp(int width, int height, const BmpForm& form);
std::string PdfOfObjects(const std::vector<std::string>& objects);
std::string PdfStream(const std::string& dictionary, const std::string& content);
std::string PdfStrokingLines(int perStream, int levels);
int64_t PeakMemoryBytes();

}  // namespace testkit::hostile
