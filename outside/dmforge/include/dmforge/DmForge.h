// DmForge.h - DataMatrix pictures of codes (DmForge.dll), on libdmtx.
//
//   Make                 writes the ECC200 DataMatrix symbol of text's length bytes as a 24-bit
//                        BMP file at fileName (a GBK path); 1 when written, 0 otherwise
//   MakeFn               the type of Make, for the programs that load the library by name
//   dmforge::Symbol      a symbol as modules and as a picture
//   dmforge::Encode      the symbol of some bytes: the smallest square symbol in the encoder's
//                        own choice of encodation, or 16 x 16 modules in Base256 when asked
//
// Notes
//  1. The bytes are encoded exactly as given (GBK text passes through unchanged); a reader gives
//     the same bytes back.
//  2. Make's pictures have 2 pixels a module and a white margin of 2 pixels, so a short label
//     number fits an 8 mm box at the picture's own size (96 pixels an inch).
//  3. Encode takes both sizes (4 and 5 by default, the card-kind pictures). The finder's solid
//     edges lie left and at the bottom.
//  4. option and mode of Make are accepted and ignored: every symbol is square ECC200.
//  5. Make writes through a temporary file and a rename: after a failed call no file, or the old
//     one, stands at fileName, never a half-written one.
//  6. Nothing is written for an empty text, a negative or too long length, or a null argument.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

extern "C" {
__attribute__((visibility("default"))) int Make(const char* text, int length, int option,
                                                const char* fileName, int mode);
}
using MakeFn = int (*)(const char* text, int length, int option, const char* fileName, int mode);

namespace dmforge {

constexpr int kModulePixels = 4;
constexpr int kMarginPixels = 5;
constexpr int kMakeModulePixels = 2;
constexpr int kMakeMarginPixels = 2;

struct Symbol {
  int modules = 0;             // modules a side
  int pixels = 0;              // picture side: modules * module pixels + 2 * margin
  std::vector<uint8_t> grey;   // pixels * pixels, top row first, 0 black, 255 white
};

std::optional<Symbol> Encode(const std::string& bytes, bool base256Square16 = false,
                             int modulePixels = kModulePixels, int marginPixels = kMarginPixels);

}  // namespace dmforge
