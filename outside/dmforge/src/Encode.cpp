// Encode.cpp - the encoder call and the upright picture.
#include <dmtx.h>

#include <algorithm>
#include <memory>

#include "dmforge/DmForge.h"

namespace dmforge {

namespace {
// The longest text a square ECC200 symbol holds as bytes (144 x 144 in Base256).
constexpr int kMaxBytes = 1556;
}

// Has libdmtx draw the symbol, then copies the drawing into a plain black and white picture and
// turns it upright if needed. Empty or overlong input, a failed encoding or an unexpected picture
// size gives nullopt.
std::optional<Symbol> Encode(const std::string& bytes, bool base256Square16, int modulePixels,
                             int marginPixels) {
  if (bytes.empty() || bytes.size() > static_cast<size_t>(kMaxBytes)) return std::nullopt;
  // dmtxEncodeDestroy wants the address of the pointer, so the deleter wraps it.
  std::unique_ptr<DmtxEncode, void (*)(DmtxEncode*)> enc(dmtxEncodeCreate(), [](DmtxEncode* e) {
    dmtxEncodeDestroy(&e);
  });
  if (!enc) return std::nullopt;
  dmtxEncodeSetProp(enc.get(), DmtxPropScheme, base256Square16 ? DmtxSchemeBase256 : DmtxSchemeAutoBest);
  dmtxEncodeSetProp(enc.get(), DmtxPropSizeRequest,
                    base256Square16 ? DmtxSymbol16x16 : DmtxSymbolSquareAuto);
  dmtxEncodeSetProp(enc.get(), DmtxPropModuleSize, modulePixels);
  dmtxEncodeSetProp(enc.get(), DmtxPropMarginSize, marginPixels);
  std::vector<unsigned char> data(bytes.begin(), bytes.end());
  if (dmtxEncodeDataMatrix(enc.get(), static_cast<int>(data.size()), data.data()) != DmtxPass)
    return std::nullopt;
  // The image belongs to the encoder and goes with it, so its pixels are copied out before enc is
  // destroyed.
  DmtxImage* image = enc->image;
  const int w = dmtxImageGetProp(image, DmtxPropWidth);
  const int h = dmtxImageGetProp(image, DmtxPropHeight);
  // Also protects the division below from a module size of 0.
  if (w != h || w <= 2 * marginPixels || modulePixels < 1) return std::nullopt;
  Symbol symbol;
  symbol.pixels = w;
  // With the default sizes, a side of 74 gives (74 - 2 * 5) / 4 = 16 modules.
  symbol.modules = (w - 2 * marginPixels) / modulePixels;
  symbol.grey.resize(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int v = 0;
      dmtxImageGetPixelValue(image, x, y, 0, &v);
      symbol.grey[static_cast<size_t>(y) * w + x] = v < 128 ? 0 : 255;
    }
  // The encoder may give its rows bottom first: the solid finder edge belongs at the bottom.
  const int firstModuleRow = marginPixels + modulePixels / 2;
  // In an upright symbol the top row alternates black and white. If it is black throughout, the
  // solid edge is on top and the rows are swapped end for end.
  bool topSolid = true;
  for (int x = marginPixels; x < w - marginPixels; ++x)
    topSolid = topSolid && symbol.grey[static_cast<size_t>(firstModuleRow) * w + x] == 0;
  if (topSolid)
    for (int y = 0; y < h / 2; ++y)
      std::swap_ranges(symbol.grey.begin() + static_cast<ptrdiff_t>(y) * w,
                       symbol.grey.begin() + static_cast<ptrdiff_t>(y + 1) * w,
                       symbol.grey.begin() + static_cast<ptrdiff_t>(h - 1 - y) * w);
  return symbol;
}

}  // namespace dmforge

