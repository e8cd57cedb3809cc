// dib_kit.cpp - bitmaps in memory: headers, memory kinds, copies, conversions, turns.
//
//   header rules      DibStride, DibColorCount, DibInfoBytes, DibPixelBytes, DibKindOf,
//                     DibNormalizeHeader
//   memory            DibMemAlloc, DibMemFree, TempMapAlloc, TempMapFree, AllocMemory
//   objects           DibCreate, DibCreateFromHeader, DibFree, DibFromHandle, DibToHandle,
//                     DibWrapPacked, DibWrapParts, DibFreeWrapped, DibCopyRect, DibCropHandle
//   pixels            DibGetPixel, DibPaletteIs, DibReadRow, DibReadRowMirrored
//   transforms        DibMapColors, DibInvert, DibToGray8, DibToRgb24, DibRotate90, DibFlip
#include "area/dib_kit.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

#include "picturefiles/bmp.h"

namespace area {
namespace {

using platform::GlobalAlloc;
using platform::GlobalFree;
using platform::GlobalLock;
using platform::GlobalSize;
using platform::GlobalUnlock;
using platform::kGmemMoveable;
using platform::kGmemZeroInit;

// DibInfoBytes, CompactLongHeader and the creators all count on a 40-byte header with the palette
// or masks directly behind it. Longer headers are cut or copied down to this size before those
// rules apply.
constexpr uint32_t kHeaderBytes = 40;
constexpr uint32_t kMaskBytes = 12;

bool SupportedBitCount(uint32_t bc) {
  return bc == 1 || bc == 4 || bc == 8 || bc == 16 || bc == 24 || bc == 32;
}

// The weights add up to 256, so the shift by 8 keeps the full range: white gives 255 * 256 >> 8 =
// 255, and the result can't exceed 255.
uint32_t Luma(uint8_t r, uint8_t g, uint8_t b) { return (77u * r + 150u * g + 29u * b) >> 8; }

// Returns one of three shared tables and its entry count: black and white, 16 grey steps of 17 (0,
// 17, ... 255), or 256 grey steps. The tables are filled once under call_once, so threads may ask
// for them at the same time. The reserved byte of each entry is 0, which matters to the byte
// comparison in DibPaletteIs.
const RGBQUAD* StandardPalette(int which, uint32_t& count) {
  static RGBQUAD two[2];
  static RGBQUAD ramp16[16];
  static RGBQUAD ramp256[256];
  static std::once_flag once;
  std::call_once(once, [] {
    two[0] = {0, 0, 0, 0};
    two[1] = {255, 255, 255, 0};
    for (int i = 0; i < 16; ++i) ramp16[i] = {uint8_t(i * 17), uint8_t(i * 17), uint8_t(i * 17), 0};
    for (int i = 0; i < 256; ++i) ramp256[i] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
  });
  switch (which) {
    case 0: count = 2; return two;
    case 1: count = 16; return ramp16;
    default: count = 256; return ramp256;
  }
}

// Pointer -> handle of the movable blocks the kit hands out through DibMemAlloc.
struct BlockTable {
  // Guards handles, since DibMemAlloc and DibMemFree may run on several threads.
  std::mutex mutex;
  std::unordered_map<void*, HGLOBAL> handles;
};
BlockTable& Blocks() {
  static BlockTable table;
  return table;
}

// One movable block, locked; its handle through *handle.
uint8_t* GlobalBlockAlloc(uint64_t bytes, HGLOBAL* handle) {
  HGLOBAL h = GlobalAlloc(kGmemMoveable | kGmemZeroInit, size_t(bytes));
  if (!h) return nullptr;
  auto* p = static_cast<uint8_t*>(GlobalLock(h));
  if (!p) {
    // The handle isn't passed out on this path, so the block has to be released here or it would
    // leak.
    GlobalFree(h);
    return nullptr;
  }
  *handle = h;
  return p;
}

void GlobalBlockFree(HGLOBAL h) {
  if (!h) return;
  // A block may have been locked more than once, so unlocking repeats until GlobalUnlock returns
  // zero, and only then is the block freed.
  while (GlobalUnlock(h)) {
  }
  GlobalFree(h);
}

// A block of the given kind (0: chosen by the pixel bytes it holds). kind receives the kind
// taken.
uint8_t* BlockAlloc(uint64_t bytes, uint32_t& kind, HGLOBAL* handle, uint64_t pixelBytes) {
  *handle = nullptr;
  // Automatic choice: below kDibSmallLimit a global block is tried first, then the C heap, then
  // mapped memory. kind is rewritten before each attempt, so on success it names the allocator
  // that really supplied the block, which BlockFree needs to pick the matching release.
  if (kind == kDibMemAuto) {
    if (pixelBytes < kDibSmallLimit) {
      kind = kDibMemSmall;
      if (uint8_t* p = GlobalBlockAlloc(bytes, handle)) return p;
    }
    kind = kDibMemVirtual;
    // calloc may return null for a size of 0, which would look like a failed allocation, so at
    // least one byte is requested. Like the other two sources it gives zeroed memory, and the code
    // that creates bitmaps relies on that for palettes and row padding.
    if (void* p = std::calloc(1, size_t(bytes ? bytes : 1))) return static_cast<uint8_t*>(p);
    kind = kDibMemMapped;
    return static_cast<uint8_t*>(TempMapAlloc(bytes));
  }
  switch (kind) {
    case kDibMemFixed:
    case kDibMemMoveable:
    case kDibMemSmall: return GlobalBlockAlloc(bytes, handle);
    case kDibMemVirtual: return static_cast<uint8_t*>(std::calloc(1, size_t(bytes ? bytes : 1)));
    case kDibMemMapped: return static_cast<uint8_t*>(TempMapAlloc(bytes));
    default: return nullptr;
  }
}

// kind must be the one BlockAlloc reported. The global kinds are released through handle and
// ignore the address apart from the null test. kDibMemAuto falls to the default and frees nothing,
// which leaves the borrowed pixels of a wrapped bitmap alone.
void BlockFree(uint8_t* p, uint32_t kind, HGLOBAL handle) {
  if (!p) return;
  switch (kind) {
    case kDibMemFixed:
    case kDibMemMoveable:
    case kDibMemSmall: GlobalBlockFree(handle); break;
    case kDibMemVirtual: std::free(p); break;
    case kDibMemMapped: TempMapFree(p); break;
    default: break;
  }
}

// The memory of one bitmap: info bytes and pixel bytes, contiguous or in two blocks.
DibMemory* AllocMemory(uint32_t infoBytes, uint64_t pixelBytes, uint32_t memKind, bool contiguous) {
  // The limit is tested on the 64-bit size, before it is narrowed to the 32-bit bitsBytes below.
  if (pixelBytes > kDibMaxPixelBytes) return nullptr;
  auto* m = new (std::nothrow) DibMemory{};
  if (!m) return nullptr;
  m->infoBytes = infoBytes;
  m->bitsBytes = uint32_t(pixelBytes);
  if (contiguous) {
    uint32_t kind = memKind;
    // The automatic choice looks at the pixel bytes alone, so a large palette doesn't push a small
    // bitmap over the limit.
    uint8_t* block = BlockAlloc(uint64_t(infoBytes) + pixelBytes, kind, &m->infoHandle, pixelBytes);
    if (!block) {
      delete m;
      return nullptr;
    }
    // The kind taken is stored, not the one requested. A bitmap that owns its memory therefore
    // doesn't carry kDibMemAuto, which leaves that value free to mark wrapped bitmaps.
    m->memKind = kind;
    m->contiguous = 1;
    m->info = reinterpret_cast<BITMAPINFOHEADER*>(block);
    m->bits = block + infoBytes;
    return m;
  }
  // With two blocks the info part is a global block whatever memKind says; memKind then describes
  // the pixel block, and FreeMemory follows the same split.
  uint8_t* info = GlobalBlockAlloc(infoBytes, &m->infoHandle);
  if (!info) {
    delete m;
    return nullptr;
  }
  uint32_t kind = memKind;
  uint8_t* bits = BlockAlloc(pixelBytes, kind, &m->bitsHandle, pixelBytes);
  if (!bits) {
    GlobalBlockFree(m->infoHandle);
    delete m;
    return nullptr;
  }
  m->memKind = kind;
  m->contiguous = 0;
  m->info = reinterpret_cast<BITMAPINFOHEADER*>(info);
  m->bits = bits;
  return m;
}

// In the contiguous case bits points into the info block, so there is a single block to release.
// Otherwise the pixels and the info bytes are released separately.
void FreeMemory(DibMemory* m) {
  if (!m) return;
  if (m->contiguous) {
    BlockFree(reinterpret_cast<uint8_t*>(m->info), m->memKind, m->infoHandle);
  } else {
    BlockFree(m->bits, m->memKind, m->bitsHandle);
    GlobalBlockFree(m->infoHandle);
  }
  delete m;
}

bool Valid(const DibObject* d) { return d && d->memory && d->memory->info && d->memory->bits; }

// Takes ownership of m and frees it when the object can't be allocated, so callers must not touch
// m after a null return. The header and the palette or masks must already be in place, because
// DibKindOf reads both to work out the kind.
DibObject* MakeObject(DibMemory* m) {
  auto* d = new (std::nothrow) DibObject{};
  if (!d) {
    FreeMemory(m);
    return nullptr;
  }
  d->memory = m;
  d->kind = DibKindOf(m->info);
  d->stride = DibStride(*m->info);
  d->keyEnabled = 1;
  // -1 means no key colour; DibMapColors then changes every colour.
  d->keyColor = -1;
  return d;
}

// A bitmap like src (kind, palette, resolution) of another size.
DibObject* CreateLike(const DibObject* src, int32_t width, int32_t height, uint32_t memKind) {
  BITMAPINFOHEADER h = *src->memory->info;
  h.biWidth = width;
  h.biHeight = height;
  // The old size belongs to the old dimensions. Zero makes DibNormalizeHeader compute it again for
  // the new ones.
  h.biSizeImage = 0;
  // Memory blocks made or adopted here have their palette or masks 40 bytes behind the start of
  // the info part, so that address can be passed on as the source of the colour table.
  DibObject* d = DibCreateFromHeader(&h, reinterpret_cast<const uint8_t*>(src->memory->info) + kHeaderBytes,
                                     memKind);
  if (d) d->keyColor = src->keyColor;
  return d;
}

// Pixels narrower than a byte are packed from the high bits down. With 1 bit, x = 10 is bit 5 of
// byte 1; with 4 bits, x = 5 is the low half of byte 2. The default reads a whole byte, so this
// suits bit counts up to 8.
uint32_t PixelIndex(const uint8_t* row, uint32_t bitCount, int32_t x) {
  switch (bitCount) {
    case 1: return (row[x / 8] >> (7 - x % 8)) & 1;
    case 4: return (x % 2 == 0) ? row[x / 2] >> 4 : row[x / 2] & 0x0F;
    default: return row[x];
  }
}

// Writes the counterpart of PixelIndex and leaves the neighbouring pixels in the same byte as they
// were. For 4 bits v must be at most 15.
void SetPixelIndex(uint8_t* row, uint32_t bitCount, int32_t x, uint32_t v) {
  if (bitCount == 1) {
    const uint8_t mask = uint8_t(0x80 >> (x % 8));
    row[x / 8] = v ? uint8_t(row[x / 8] | mask) : uint8_t(row[x / 8] & ~mask);
  } else if (bitCount == 4) {
    if (x % 2 == 0) row[x / 2] = uint8_t((row[x / 2] & 0x0F) | (v << 4));
    else row[x / 2] = uint8_t((row[x / 2] & 0xF0) | (v & 0x0F));
  } else {
    row[x] = uint8_t(v);
  }
}

// Moves pixel x of src to pixel dx of dst (any supported bit count).
void MovePixel(uint8_t* dst, int32_t dx, const uint8_t* src, int32_t x, uint32_t bitCount) {
  if (bitCount < 8) {
    SetPixelIndex(dst, bitCount, dx, PixelIndex(src, bitCount, x));
    return;
  }
  const uint32_t n = bitCount / 8;
  std::memcpy(dst + size_t(dx) * n, src + size_t(x) * n, n);
}

// Builds the little-endian 16-bit value from bytes, so neither the alignment of the row nor the
// byte order of the machine matters.
uint16_t Word(const uint8_t* row, int32_t x) { return uint16_t(row[2 * x] | row[2 * x + 1] << 8); }

// Each 5-bit channel lands in the top bits of its byte and the low 3 bits stay 0, so the brightest
// value is 248, not 255: 0x7FFF gives 248, 248, 248.
void Rgb555(uint16_t v, uint8_t& r, uint8_t& g, uint8_t& b) {
  r = uint8_t((v >> 7) & 0xF8);
  g = uint8_t((v >> 2) & 0xF8);
  b = uint8_t((v << 3) & 0xFF);
}
// Green has 6 bits here and keeps 2 low zero bits, so 0xFFFF gives 248, 252, 248.
void Rgb565(uint16_t v, uint8_t& r, uint8_t& g, uint8_t& b) {
  r = uint8_t((v >> 8) & 0xF8);
  g = uint8_t((v >> 3) & 0xFC);
  b = uint8_t((v << 3) & 0xFF);
}

// Cuts a header longer than 40 bytes down to 40 in a packed block of n bytes, moving what
// follows (the bit-field masks kept in place) behind it. False when the block is too short.
bool CompactLongHeader(uint8_t* p, size_t n) {
  auto* h = reinterpret_cast<BITMAPINFOHEADER*>(p);
  // The caller must have made sure that n covers at least 40 bytes, since the header fields are
  // read before n is looked at.
  if (h->biSize <= kHeaderBytes) return true;
  if (h->biSize > n) return false;
  const bool masks = h->biCompression == BI_BITFIELDS;
  const size_t keep = masks ? kHeaderBytes + kMaskBytes : kHeaderBytes;
  // With a 124-byte header and no masks, the bytes from 124 on move down to 40. With masks, bytes
  // 40 to 51 stay where they are and the rest moves to 52. The ranges can overlap, hence memmove.
  const size_t from = std::max<size_t>(h->biSize, keep);
  if (masks && h->biSize < keep) return false;
  std::memmove(p + keep, p + from, n - from);
  h->biSize = kHeaderBytes;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Header rules

uint32_t DibStride(const BITMAPINFOHEADER& h) {
  // Widened to 64 bits before the sign is changed, because the negative of INT32_MIN doesn't fit
  // in 32 bits.
  const int64_t w = h.biWidth < 0 ? -int64_t(h.biWidth) : h.biWidth;
  return uint32_t(picturefiles::BmpStride(w, h.biBitCount));
}

// Zero or an excessive biClrUsed means a full table: for 8 bits, 16 stays 16, while 0 and 300 both
// give 256. Deeper bitmaps have no palette and give 0.
uint32_t DibColorCount(const BITMAPINFOHEADER& h) {
  if (h.biBitCount > 8) return 0;
  const uint32_t full = 1u << h.biBitCount;
  return (h.biClrUsed > 0 && h.biClrUsed < full) ? h.biClrUsed : full;
}

// The distance from the header to the pixels in a packed bitmap with a 40-byte header: 40 + 4 *
// 256 = 1064 for a full 8-bit palette, 104 for a full 4-bit one, 52 with bit-field masks.
uint32_t DibInfoBytes(const BITMAPINFOHEADER& h) {
  if (h.biBitCount <= 8) return kHeaderBytes + 4 * DibColorCount(h);
  if (h.biCompression == BI_BITFIELDS) return kHeaderBytes + kMaskBytes;
  return kHeaderBytes;
}

uint64_t DibPixelBytes(const BITMAPINFOHEADER& h) {
  // Run-length data has no size that follows from the dimensions, so the header's own figure is
  // the only source. DibNormalizeHeader refuses such a header when the figure is 0.
  if (h.biCompression == BI_RLE4 || h.biCompression == BI_RLE8) return h.biSizeImage;
  const uint64_t rows = uint64_t(h.biHeight < 0 ? -int64_t(h.biHeight) : h.biHeight);
  return uint64_t(DibStride(h)) * rows;
}

uint32_t DibKindOf(const BITMAPINFOHEADER* h) {
  if (!h) return kDibUnsupported;
  const auto* palette = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const uint8_t*>(h) + kHeaderBytes);
  // A shorter palette isn't compared with the grey ramps, as the comparison would read past its
  // last entry into the pixels.
  const bool full = h->biBitCount <= 8 && DibColorCount(*h) == (1u << h->biBitCount);
  switch (h->biBitCount) {
    case 1: return kDibPal1;
    case 4:
      if (h->biCompression == BI_RLE4) return kDibRle4;
      return (full && DibPaletteIs(palette, 1)) ? kDibGray4 : kDibPal4;
    case 8:
      if (h->biCompression == BI_RLE8) return kDibRle8;
      return (full && DibPaletteIs(palette, 2)) ? kDibGray8 : kDibPal8;
    case 16: {
      if (h->biCompression == BI_BITFIELDS) {
        // The first mask tells the two 16-bit layouts apart: 0xF800 is red in the top 5 bits,
        // which means 565. Anything else is treated as 555.
        uint32_t red;
        std::memcpy(&red, palette, 4);
        if (red == 0xF800) return kDib565;
      }
      return kDib555;
    }
    case 24: return kDibRgb24;
    case 32: return kDibRgb32;
    default: return kDibUnsupported;
  }
}

// Brings a header into the form the rest of the kit expects: positive dimensions, one plane, a
// supported depth, an explicit colour count and a matching image size. Returns 0 when that isn't
// possible, and by then some fields may have been changed, so pass a copy if the original is still
// needed.
int DibNormalizeHeader(BITMAPINFOHEADER* h) {
  if (!h || h->biSize < kHeaderBytes || h->biWidth == 0 || h->biHeight == 0) return 0;
  // Negating INT32_MIN below would overflow.
  if (h->biWidth == INT32_MIN || h->biHeight == INT32_MIN) return 0;
  if (h->biWidth < 0) h->biWidth = -h->biWidth;
  // The sign of the height says that rows run from the top down, and it is lost here. Callers that
  // care about row order must look at it first, as DibFromHandle and DibWrapParts do.
  if (h->biHeight < 0) h->biHeight = -h->biHeight;
  if (h->biPlanes != 1) {
    if (h->biPlanes != 0) {
      // Several planes are folded into one deeper plane: 4 planes of 1 bit become 4 bits per
      // pixel. The 32-bit limit keeps the product within biBitCount, and depths such as 3 are
      // refused further down.
      const uint32_t bits = uint32_t(h->biBitCount) * h->biPlanes;
      if (bits > 32) return 0;
      h->biBitCount = uint16_t(bits);
    }
    h->biPlanes = 1;
  }
  if (!SupportedBitCount(h->biBitCount)) return 0;
  // Comes after the depth test because DibColorCount shifts by biBitCount. From here on biClrUsed
  // holds the real number of palette entries.
  h->biClrUsed = h->biBitCount <= 8 ? DibColorCount(*h) : 0;
  switch (h->biCompression) {
    case BI_RGB: break;
    case BI_RLE8:
      if (h->biBitCount != 8 || h->biSizeImage == 0) return 0;
      break;
    case BI_RLE4:
      if (h->biBitCount != 4 || h->biSizeImage == 0) return 0;
      break;
    case BI_BITFIELDS:
      if (h->biBitCount != 16 && h->biBitCount != 32) return 0;
      break;
    default: return 0;
  }
  const bool rle = h->biCompression == BI_RLE4 || h->biCompression == BI_RLE8;
  const uint64_t computed = DibPixelBytes(*h);
  if (computed == 0 || computed > kDibMaxPixelBytes) return 0;
  // For uncompressed data the computed size wins over whatever the header claimed. For run-length
  // data the claimed size stands.
  if (h->biSizeImage == 0 || (!rle && h->biSizeImage != computed)) h->biSizeImage = uint32_t(computed);
  // When one resolution is missing, the other is used for both directions; if both are 0 they stay
  // 0.
  if (h->biXPelsPerMeter == 0 && h->biYPelsPerMeter != 0) h->biXPelsPerMeter = h->biYPelsPerMeter;
  if (h->biYPelsPerMeter == 0 && h->biXPelsPerMeter != 0) h->biYPelsPerMeter = h->biXPelsPerMeter;
  return 1;
}

// ---------------------------------------------------------------------------------------------
// Memory

void* DibMemAlloc(uint64_t bytes, uint32_t memKind) {
  // The kind picked for an automatic request would stay in a local variable here, and the caller
  // couldn't name it to DibMemFree.
  if (memKind == kDibMemAuto) return nullptr;
  HGLOBAL h = nullptr;
  uint32_t kind = memKind;
  uint8_t* p = BlockAlloc(bytes, kind, &h, bytes);
  // Heap and mapped blocks have no handle and aren't recorded; DibMemFree releases them by
  // address.
  if (p && h) {
    BlockTable& t = Blocks();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.handles[p] = h;
  }
  return p;
}

// memKind must be the kind given to DibMemAlloc, since it selects how the block is released. The
// table supplies the handle for the global kinds.
void DibMemFree(void* block, uint32_t memKind) {
  if (!block) return;
  HGLOBAL h = nullptr;
  {
    BlockTable& t = Blocks();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.handles.find(block);
    if (it != t.handles.end()) {
      h = it->second;
      // The entry goes before the block is freed. If it were removed afterwards, another thread
      // could already have received the same address and would lose its new entry.
      t.handles.erase(it);
    }
  }
  BlockFree(static_cast<uint8_t*>(block), memKind, h);
}

// Anonymous mapped memory, its size kept in front of the block.
void* TempMapAlloc(uint64_t bytes) {
  // The prefix holds the total length that munmap needs. Sixteen bytes, more than a size_t takes,
  // keep the returned address on a 16-byte boundary. A request for 1000 bytes maps 1016 and
  // returns the view plus 16.
  constexpr size_t kPrefix = 16;
  const size_t total = size_t(bytes) + kPrefix;
  void* view = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (view == MAP_FAILED) return nullptr;
  std::memcpy(view, &total, sizeof total);
  return static_cast<uint8_t*>(view) + kPrefix;
}

void TempMapFree(void* block) {
  if (!block) return;
  // Steps back over the same 16 bytes as kPrefix in TempMapAlloc; the two must change together.
  // Addresses from other allocators must not come here.
  uint8_t* view = static_cast<uint8_t*>(block) - 16;
  size_t total;
  std::memcpy(&total, view, sizeof total);
  munmap(view, total);
}

// ---------------------------------------------------------------------------------------------
// Objects

DibObject* DibCreateFromHeader(const BITMAPINFOHEADER* header, const void* paletteOrMasks, uint32_t memKind) {
  if (!header) return nullptr;
  BITMAPINFOHEADER h = *header;
  // The copy holds just the first 40 bytes of the caller's header, so its size field is set to
  // match, whatever length the original had.
  h.biSize = kHeaderBytes;
  if (!DibNormalizeHeader(&h)) return nullptr;
  const uint32_t infoBytes = DibInfoBytes(h);
  DibMemory* m = AllocMemory(infoBytes, DibPixelBytes(h), memKind, true);
  if (!m) return nullptr;
  std::memcpy(m->info, &h, kHeaderBytes);
  uint8_t* after = reinterpret_cast<uint8_t*>(m->info) + kHeaderBytes;
  if (h.biBitCount <= 8) {
    // paletteOrMasks must hold as many entries as DibColorCount gives. Without it the palette
    // stays black, because the block was allocated zeroed.
    if (paletteOrMasks) std::memcpy(after, paletteOrMasks, 4 * DibColorCount(h));
  } else if (h.biCompression == BI_BITFIELDS) {
    if (h.biBitCount == 16) {
      const uint32_t masks[3] = {0xF800, 0x07E0, 0x001F};
      std::memcpy(after, masks, kMaskBytes);
    } else if (paletteOrMasks) {
      std::memcpy(after, paletteOrMasks, kMaskBytes);
    }
  }
  return MakeObject(m);
}

DibObject* DibCreate(uint32_t kind, int32_t width, int32_t height, const RGBQUAD* palette, uint32_t colorCount,
                     int32_t xPelsPerMeter, int32_t yPelsPerMeter, uint32_t memKind) {
  BITMAPINFOHEADER h{};
  h.biSize = kHeaderBytes;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biXPelsPerMeter = xPelsPerMeter;
  h.biYPelsPerMeter = yPelsPerMeter;
  h.biCompression = BI_RGB;
  const RGBQUAD* pal = nullptr;
  uint32_t n = 0;
  switch (kind) {
    case kDibPal1: h.biBitCount = 1; pal = StandardPalette(0, n); break;
    case kDibGray4: h.biBitCount = 4; pal = StandardPalette(1, n); break;
    case kDibGray8: h.biBitCount = 8; pal = StandardPalette(2, n); break;
    case kDibPal4:
    case kDibPal8: {
      h.biBitCount = kind == kDibPal4 ? 4 : 8;
      const uint32_t full = 1u << h.biBitCount;
      // Zero or too many colours means a full palette, and palette must then have that many
      // entries: for kDibPal4, a count of 20 is cut to 16.
      n = (colorCount == 0 || colorCount > full) ? full : colorCount;
      pal = palette;
      break;
    }
    case kDib555: h.biBitCount = 16; break;
    // The masks themselves are written by DibCreateFromHeader, which is what makes DibKindOf
    // report kDib565 for the result.
    case kDib565: h.biBitCount = 16; h.biCompression = BI_BITFIELDS; break;
    case kDibRgb24: h.biBitCount = 24; break;
    case kDibRgb32: h.biBitCount = 32; break;
    default: return nullptr;
  }
  h.biClrUsed = n;
  // The table covers the largest palette, so DibCreateFromHeader can copy n entries from it even
  // when the caller gave no palette; those entries are then black.
  std::vector<RGBQUAD> table(256, RGBQUAD{0, 0, 0, 0});
  if (pal) std::copy(pal, pal + n, table.begin());
  return DibCreateFromHeader(&h, h.biBitCount <= 8 ? table.data() : nullptr, memKind);
}

void DibFree(DibObject* dib) {
  if (!dib) return;
  // kDibMemAuto in a finished bitmap marks one made by DibWrapParts, whose pixels belong to
  // someone else.
  if (dib->memory && dib->memory->memKind == kDibMemAuto) {
    DibFreeWrapped(dib);
    return;
  }
  FreeMemory(dib->memory);
  delete dib;
}

// Adopts the block without copying: on success the bitmap keeps it locked and owns it, and DibFree
// releases it. The header is rewritten in place, and top-down rows are turned over, so the
// contents of the handle change.
DibObject* DibFromHandle(HGLOBAL packed) {
  auto* p = static_cast<uint8_t*>(GlobalLock(packed));
  if (!p) return nullptr;
  const size_t n = GlobalSize(packed);
  auto fail = [&]() -> DibObject* {
    GlobalUnlock(packed);
    return nullptr;
  };
  if (n < kHeaderBytes) return fail();
  auto* h = reinterpret_cast<BITMAPINFOHEADER*>(p);
  if (!CompactLongHeader(p, n)) return fail();
  // Read before DibNormalizeHeader makes the height positive.
  const bool topDown = h->biHeight < 0;
  if (!DibNormalizeHeader(h)) return fail();
  const uint32_t infoBytes = DibInfoBytes(*h);
  const uint64_t pixelBytes = DibPixelBytes(*h);
  // Tested in 64 bits against the real size of the block, before any pixel is touched.
  if (uint64_t(infoBytes) + pixelBytes > n) return fail();
  if (topDown) {
    // Run-length rows have no fixed length, so they can't be swapped by stride.
    if (h->biCompression != BI_RGB && h->biCompression != BI_BITFIELDS) return fail();
    const uint32_t stride = DibStride(*h);
    std::vector<uint8_t> tmp(stride);
    uint8_t* bits = p + infoBytes;
    // Swaps rows from both ends towards the middle; with an odd height the middle row stays. For 5
    // rows the pairs are 0 and 4, then 1 and 3.
    for (int32_t i = 0, j = h->biHeight - 1; i < j; ++i, --j) {
      std::memcpy(tmp.data(), bits + size_t(i) * stride, stride);
      std::memcpy(bits + size_t(i) * stride, bits + size_t(j) * stride, stride);
      std::memcpy(bits + size_t(j) * stride, tmp.data(), stride);
    }
  }
  auto* m = new (std::nothrow) DibMemory{};
  if (!m) return fail();
  m->info = h;
  m->bits = p + infoBytes;
  m->infoBytes = infoBytes;
  m->bitsBytes = uint32_t(pixelBytes);
  // Marks the block as a movable one with a handle, so DibToHandle can give the same handle back
  // without a copy.
  m->memKind = kDibMemMoveable;
  m->contiguous = 1;
  m->infoHandle = packed;
  return MakeObject(m);
}

// Turns the bitmap into a packed global block. On success dib is gone and the caller owns the
// handle; when null is returned the caller still owns dib.
HGLOBAL DibToHandle(DibObject* dib) {
  if (!Valid(dib)) return nullptr;
  DibMemory* m = dib->memory;
  if ((m->memKind == kDibMemMoveable || m->memKind == kDibMemSmall) && m->contiguous && m->infoHandle) {
    HGLOBAL h = m->infoHandle;
    // The handle leaves fully unlocked. Only the bookkeeping objects are deleted, because the
    // block itself is the result.
    while (GlobalUnlock(h)) {
    }
    delete m;
    delete dib;
    return h;
  }
  HGLOBAL h = GlobalAlloc(kGmemMoveable | kGmemZeroInit, size_t(m->infoBytes) + m->bitsBytes);
  if (!h) return nullptr;
  auto* p = static_cast<uint8_t*>(GlobalLock(h));
  // Info bytes and pixels are laid out back to back, so a bitmap held in two blocks also comes out
  // packed.
  std::memcpy(p, m->info, m->infoBytes);
  std::memcpy(p + m->infoBytes, m->bits, m->bitsBytes);
  GlobalUnlock(h);
  DibFree(dib);
  return h;
}

// Makes a bitmap over pixels that stay the caller's, so bits must outlive it. The header and
// palette are copied into a block of their own, which means that palette changes don't reach the
// caller's header, while pixel changes do reach bits.
DibObject* DibWrapParts(const BITMAPINFOHEADER* header, void* bits) {
  // A negative height is refused here because DibNormalizeHeader would drop the sign and the rows
  // would then be taken in the opposite order.
  if (!header || !bits || header->biSize < kHeaderBytes || header->biHeight < 0) return nullptr;
  BITMAPINFOHEADER h = *header;
  h.biSize = kHeaderBytes;
  if (!DibNormalizeHeader(&h)) return nullptr;
  auto* m = new (std::nothrow) DibMemory{};
  if (!m) return nullptr;
  m->infoBytes = DibInfoBytes(h);
  uint8_t* info = GlobalBlockAlloc(m->infoBytes, &m->infoHandle);
  if (!info) {
    delete m;
    return nullptr;
  }
  std::memcpy(info, &h, kHeaderBytes);
  // The source is reached through the header's own size, so a longer header is skipped in full,
  // while the copy has its table at byte 40.
  std::memcpy(info + kHeaderBytes, reinterpret_cast<const uint8_t*>(header) + header->biSize,
              m->infoBytes - kHeaderBytes);
  m->info = reinterpret_cast<BITMAPINFOHEADER*>(info);
  m->bits = static_cast<uint8_t*>(bits);
  m->bitsBytes = uint32_t(DibPixelBytes(h));
  m->memKind = kDibMemAuto;
  m->contiguous = 0;
  return MakeObject(m);
}

DibObject* DibWrapPacked(const void* packed) {
  if (!packed) return nullptr;
  const auto* h = static_cast<const BITMAPINFOHEADER*>(packed);
  if (h->biSize < kHeaderBytes) return nullptr;
  BITMAPINFOHEADER copy = *h;
  copy.biSize = kHeaderBytes;
  if (!DibNormalizeHeader(&copy)) return nullptr;
  const uint32_t after = DibInfoBytes(copy) - kHeaderBytes;
  // The pixels follow the full original header plus the palette or masks, so biSize is used here
  // and not 40. The size of the block isn't known at this point; the caller must have checked it,
  // as DibCropHandle does.
  auto* bits = const_cast<uint8_t*>(static_cast<const uint8_t*>(packed)) + h->biSize + after;
  return DibWrapParts(h, bits);
}

void DibFreeWrapped(DibObject* dib) {
  if (!dib) return;
  DibMemory* m = dib->memory;
  // Releases the copied info block and leaves the pixels. A bitmap that owns its memory is passed
  // to FreeMemory instead.
  if (m && m->memKind == kDibMemAuto) {
    GlobalBlockFree(m->infoHandle);
    delete m;
    delete dib;
    return;
  }
  FreeMemory(m);
  delete dib;
}

DibObject* DibCopyRect(const DibObject* dib, const DibRect* rect, uint32_t memKind) {
  if (!Valid(dib)) return nullptr;
  const int32_t W = DibWidth(dib), H = DibHeight(dib);
  DibRect r = rect ? *rect : DibRect{0, 0, W, H};
  // Clips the rectangle to the bitmap. With W = 100, left = -5 and right = 150 become 0 and 100;
  // left = 120 is pulled back to 100, equals right and counts as empty, so the result is null.
  const int32_t right = r.right < 0 ? 0 : std::min(W, r.right);
  const int32_t left = r.left < 0 ? 0 : std::min(r.left, right);
  const int32_t bottom = r.bottom < 0 ? 0 : std::min(H, r.bottom);
  const int32_t top = r.top < 0 ? 0 : std::min(r.top, bottom);
  if (left == right || top == bottom) return nullptr;
  // Run-length data can't be addressed by row and column.
  if (dib->kind == kDibRle4 || dib->kind == kDibRle8 || dib->kind == kDibUnsupported) return nullptr;
  DibObject* out = CreateLike(dib, right - left, bottom - top, memKind);
  if (!out) return nullptr;
  // DibReadRow may deliver a byte more than the cut row needs, and a full output row with its
  // padding is copied out afterwards. The source stride plus 4 has room for both.
  std::vector<uint8_t> scratch(dib->stride + 4);
  for (int32_t y = bottom - 1; y >= top; --y) {
    // Clears what the previous row left, so the padding of the output row is zero.
    std::fill(scratch.begin(), scratch.end(), 0);
    DibReadRow(scratch.data(), dib, left, right, y);
    std::memcpy(DibRow(out, y - top), scratch.data(), out->stride);
  }
  return out;
}

DibObject* DibCropHandle(HGLOBAL packed, const DibRect* rect, int, uint32_t memKind) {
  const void* p = GlobalLock(packed);
  if (!p) return nullptr;
  DibObject* out = nullptr;
  const size_t n = GlobalSize(packed);
  BITMAPINFOHEADER h;
  if (n >= kHeaderBytes) {
    std::memcpy(&h, p, kHeaderBytes);
    BITMAPINFOHEADER c = h;
    c.biSize = kHeaderBytes;
    // Since DibWrapPacked can't see the size of the block, the whole extent is proved here first:
    // original header, palette or masks, and pixels. The check works on copy c because h must keep
    // its real biSize.
    if (h.biSize >= kHeaderBytes && DibNormalizeHeader(&c) &&
        uint64_t(h.biSize) + DibInfoBytes(c) - kHeaderBytes + DibPixelBytes(c) <= n) {
      if (DibObject* w = DibWrapPacked(p)) {
        out = DibCopyRect(w, rect, memKind);
        // The wrapper borrows the locked block, so both the copy and its release come before
        // GlobalUnlock.
        DibFreeWrapped(w);
      }
    }
  }
  GlobalUnlock(packed);
  return out;
}

// ---------------------------------------------------------------------------------------------
// Pixels

void DibGetPixel(const DibObject* dib, uint8_t out[3], int32_t x, int32_t y) {
  if (!Valid(dib) || x < 0 || y < 0 || x >= DibWidth(dib) || y >= DibHeight(dib)) return;
  const uint8_t* row = DibRow(dib, y);
  const RGBQUAD* pal = DibPalette(dib);
  switch (dib->kind) {
    case kDibPal1:
    case kDibPal4:
    case kDibGray4:
    case kDibPal8:
    case kDibGray8: {
      const uint32_t i = PixelIndex(row, DibBitCount(dib), x);
      // A short palette can be smaller than the index range of the pixels; an index beyond it
      // reads as black.
      if (i >= DibColorCount(*dib->memory->info)) {
        out[0] = out[1] = out[2] = 0;
        return;
      }
      out[0] = pal[i].rgbRed;
      out[1] = pal[i].rgbGreen;
      out[2] = pal[i].rgbBlue;
      return;
    }
    case kDib555: Rgb555(Word(row, x), out[0], out[1], out[2]); return;
    case kDib565: Rgb565(Word(row, x), out[0], out[1], out[2]); return;
    case kDibRgb24:
    case kDibRgb32: {
      const uint8_t* p = row + size_t(x) * (DibBitCount(dib) / 8);
      // Pixels are stored as blue, green, red.
      out[0] = p[2];
      out[1] = p[1];
      out[2] = p[0];
      return;
    }
    default: return;
  }
}

int DibPaletteIs(const RGBQUAD* palette, int which) {
  if (!palette) return 0;
  uint32_t n = 0;
  const RGBQUAD* standard = StandardPalette(which, n);
  // Compares raw bytes, the reserved one included, so a grey ramp with non-zero reserved bytes
  // doesn't match. palette must have as many entries as the standard table.
  return std::memcmp(palette, standard, 4 * n) == 0 ? 1 : 0;
}

// Copies pixels x0 up to but not including x1, shifted so that x0 starts at the first bit of
// buffer. Returns 0 for a bad range or run-length data. Bits behind the last pixel are not cleared
// and may hold pixels from beyond x1.
int DibReadRow(uint8_t* buffer, const DibObject* dib, int32_t x0, int32_t x1, int32_t y) {
  if (!Valid(dib) || !buffer || x0 < 0 || x1 < x0 || x1 > DibWidth(dib) || y < 0 || y >= DibHeight(dib)) return 0;
  const uint8_t* row = DibRow(dib, y);
  const uint32_t bc = DibBitCount(dib);
  if (dib->kind == kDibRle4 || dib->kind == kDibRle8) return 0;
  switch (bc) {
    case 1: {
      const int32_t first = x0 / 8, end = (x1 + 7) / 8;
      // Counts the bytes touched in the source, which can be one more than the pixels need: x0 = 7
      // and x1 = 9 touch 2 bytes for 2 pixels. The buffer must have room for them.
      const int32_t n = end - first;
      std::memcpy(buffer, row + first, size_t(n));
      const int shift = x0 % 8;
      if (shift) {
        for (int32_t i = 0; i < n; ++i) {
          const uint8_t next = i + 1 < n ? buffer[i + 1] : 0;
          // Works in place from left to right, so buffer[i + 1] is still unshifted when its top
          // bits are taken. For x0 = 3 each byte gives up its first 3 bits and gains 3 from the
          // next one.
          buffer[i] = uint8_t(buffer[i] << shift | next >> (8 - shift));
        }
      }
      return 1;
    }
    case 4: {
      const int32_t first = x0 / 2, end = (x1 + 1) / 2;
      const int32_t n = end - first;
      std::memcpy(buffer, row + first, size_t(n));
      if (x0 % 2) {
        for (int32_t i = 0; i < n; ++i) {
          const uint8_t next = i + 1 < n ? buffer[i + 1] : 0;
          // For x0 = 1 and x1 = 4, two bytes are read: the first becomes pixels 1 and 2, the
          // second pixel 3 followed by a zero half.
          buffer[i] = uint8_t(buffer[i] << 4 | next >> 4);
        }
      }
      return 1;
    }
    case 8:
    case 16:
    case 24:
    case 32: {
      const uint32_t bpp = bc / 8;
      std::memcpy(buffer, row + size_t(x0) * bpp, size_t(x1 - x0) * bpp);
      return 1;
    }
    default: return 0;
  }
}

int DibReadRowMirrored(uint8_t* buffer, const DibObject* dib, int32_t x0, int32_t x1, int32_t y) {
  if (!Valid(dib) || !buffer || x0 < 0 || x1 < x0 || x1 > DibWidth(dib) || y < 0 || y >= DibHeight(dib)) return 0;
  if (dib->kind == kDibRle4 || dib->kind == kDibRle8) return 0;
  const uint8_t* row = DibRow(dib, y);
  const uint32_t bc = DibBitCount(dib);
  const int32_t n = x1 - x0;
  if (bc < 8) {
    // SetPixelIndex changes just its own bits, so the bytes are cleared first to give the unused
    // tail of the last one a fixed value: 10 pixels of 1 bit clear 2 bytes.
    std::memset(buffer, 0, size_t((n * int32_t(bc) + 7) / 8));
    for (int32_t i = 0; i < n; ++i) SetPixelIndex(buffer, bc, i, PixelIndex(row, bc, x1 - 1 - i));
    return 1;
  }
  if (!SupportedBitCount(bc)) return 0;
  const uint32_t bpp = bc / 8;
  // Whole pixels are copied, not bytes, so the channel order within each pixel survives the
  // mirroring.
  for (int32_t i = 0; i < n; ++i) std::memcpy(buffer + size_t(i) * bpp, row + size_t(x1 - 1 - i) * bpp, bpp);
  return 1;
}

// ---------------------------------------------------------------------------------------------
// Transforms

DibObject* DibMapColors(DibObject* dib, DibColorFn fn, void* user, int copy) {
  if (!Valid(dib) || !fn) return nullptr;
  DibObject* d = dib;
  if (copy) {
    uint32_t kind = dib->memory->memKind;
    d = DibCopyRect(dib, nullptr, kind == kDibMemAuto ? kDibMemAuto : kind);
    if (!d) return nullptr;
  }
  const int32_t key = d->keyColor;
  auto keyed = [key](uint8_t r, uint8_t g, uint8_t b) {
    // The key is packed with red in the lowest byte, so pure red is 255 and pure blue is 255 <<
    // 16. For 16-bit pixels the comparison uses the expanded values, where white is 248 and not
    // 255.
    return key != -1 && int32_t(r | g << 8 | b << 16) == key;
  };
  const int32_t W = DibWidth(d), H = DibHeight(d);
  // Depends on the palette kinds being numbered in one run from kDibPal1 to kDibRle8. The pixels
  // aren't touched, which is why run-length bitmaps can be changed in place; with copy set they
  // fail earlier, in DibCopyRect.
  if (d->kind >= kDibPal1 && d->kind <= kDibRle8) {
    RGBQUAD* pal = DibPalette(d);
    const uint32_t n = DibColorCount(*d->memory->info);
    for (uint32_t i = 0; i < n; ++i) {
      if (keyed(pal[i].rgbRed, pal[i].rgbGreen, pal[i].rgbBlue)) continue;
      fn(pal[i].rgbRed, pal[i].rgbGreen, pal[i].rgbBlue, user);
    }
  } else if (d->kind == kDib555 || d->kind == kDib565) {
    for (int32_t y = 0; y < H; ++y) {
      uint8_t* row = DibRow(d, y);
      for (int32_t x = 0; x < W; ++x) {
        uint8_t r, g, b;
        const uint16_t v = Word(row, x);
        if (d->kind == kDib555) Rgb555(v, r, g, b);
        else Rgb565(v, r, g, b);
        if (keyed(r, g, b)) continue;
        fn(r, g, b, user);
        // Packs the result back by dropping the low bits of each channel, so small changes made by
        // fn can vanish: 248 and 255 both become 31.
        const uint16_t packed = d->kind == kDib555 ? uint16_t((r >> 3) << 10 | (g >> 3) << 5 | b >> 3)
                                                   : uint16_t((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
        row[2 * x] = uint8_t(packed);
        row[2 * x + 1] = uint8_t(packed >> 8);
      }
    }
  } else if (d->kind == kDibRgb24 || d->kind == kDibRgb32) {
    const uint32_t bpp = DibBitCount(d) / 8;
    for (int32_t y = 0; y < H; ++y) {
      uint8_t* p = DibRow(d, y);
      for (int32_t x = 0; x < W; ++x, p += bpp) {
        if (keyed(p[2], p[1], p[0])) continue;
        // fn receives references into the row, so its changes land directly in the pixel. The
        // fourth byte of a 32-bit pixel isn't passed on.
        fn(p[2], p[1], p[0], user);
      }
    }
  }
  // A changed palette can change the kind: a grey 8-bit bitmap whose ramp was altered becomes
  // kDibPal8, and a palette that now equals the ramp becomes kDibGray8.
  d->kind = DibKindOf(d->memory->info);
  return d;
}

DibObject* DibInvert(DibObject* dib, int copy) {
  if (!Valid(dib)) return nullptr;
  // These two kinds have their pixel values inverted, not their palette. An inverted ramp would no
  // longer match the standard one, and the bitmap would stop being kDibGray8.
  if (dib->kind != kDibPal1 && dib->kind != kDibGray8) {
    return DibMapColors(
        dib,
        [](uint8_t& r, uint8_t& g, uint8_t& b, void*) {
          r = uint8_t(255 - r);
          g = uint8_t(255 - g);
          b = uint8_t(255 - b);
        },
        nullptr, copy);
  }
  DibObject* d = copy ? DibCopyRect(dib, nullptr, dib->memory->memKind) : dib;
  if (!d) return nullptr;
  const int32_t W = DibWidth(d), H = DibHeight(d);
  for (int32_t y = 0; y < H; ++y) {
    uint8_t* row = DibRow(d, y);
    if (d->kind == kDibPal1) {
      // Inverts whole bytes over the full stride, so the padding bits flip as well.
      for (uint32_t i = 0; i < d->stride; ++i) row[i] = uint8_t(~row[i]);
    } else {
      for (int32_t x = 0; x < W; ++x) row[x] = uint8_t(255 - row[x]);
    }
  }
  return d;
}

DibObject* DibToGray8(const DibObject* dib) {
  if (!Valid(dib)) return nullptr;
  const uint32_t k = dib->kind;
  if (k == kDibUnsupported || k == kDibRle4 || k == kDibRle8) return nullptr;
  // The copy is movable whatever memory the source uses, unlike the converted results below, which
  // ask for the source's kind.
  if (k == kDibGray8) return DibCopyRect(dib, nullptr, kDibMemMoveable);
  const BITMAPINFOHEADER& src = *dib->memory->info;
  DibObject* out = DibCreate(kDibGray8, src.biWidth, src.biHeight, nullptr, 0, src.biXPelsPerMeter,
                             src.biYPelsPerMeter, dib->memory->memKind);
  if (!out) return nullptr;
  const RGBQUAD* pal = DibPalette(dib);
  const int32_t W = src.biWidth, H = src.biHeight;
  // A 1-bit bitmap becomes pure black and white, whatever its two colours are: the lighter entry
  // gives 255 and the darker 0. When both are equally light, set bits become black.
  uint8_t set1 = 0, clear1 = 255;
  if (k == kDibPal1 && Luma(pal[0].rgbRed, pal[0].rgbGreen, pal[0].rgbBlue) <
                           Luma(pal[1].rgbRed, pal[1].rgbGreen, pal[1].rgbBlue)) {
    set1 = 255;
    clear1 = 0;
  }
  const uint32_t colours = DibColorCount(src);
  for (int32_t y = 0; y < H; ++y) {
    const uint8_t* row = DibRow(dib, y);
    uint8_t* o = DibRow(out, y);
    for (int32_t x = 0; x < W; ++x) {
      uint32_t v = 0;
      switch (k) {
        case kDibPal1: v = PixelIndex(row, 1, x) ? set1 : clear1; break;
        case kDibPal4:
        case kDibPal8: {
          const uint32_t i = PixelIndex(row, src.biBitCount, x);
          v = i < colours ? Luma(pal[i].rgbRed, pal[i].rgbGreen, pal[i].rgbBlue) : 0;
          break;
        }
        // Spreads 16 levels over the byte range, 15 * 17 = 255, the same steps as the standard
        // 16-entry ramp.
        case kDibGray4: v = PixelIndex(row, 4, x) * 17; break;
        case kDib555: {
          const uint32_t w = Word(row, x);
          // The same weights as Luma, with the scaling to 8 bits folded in: 1200 = 150 * 8 and 232
          // = 29 * 8, while red is already scaled by its mask. 0x7FFF gives 63488 >> 8 = 248.
          v = (((w >> 7) & 0xF8) * 77 + ((w >> 5) & 0x1F) * 1200 + (w & 0x1F) * 232) >> 8;
          break;
        }
        case kDib565: {
          const uint32_t w = Word(row, x);
          // Red is 77 * 8 = 616, and green, having 6 bits, is 150 * 4 = 600. 0xFFFF gives 64088 >>
          // 8 = 250.
          v = ((w >> 11) * 616 + ((w >> 5) & 0x3F) * 600 + (w & 0x1F) * 232) >> 8;
          break;
        }
        default: {
          const uint8_t* p = row + size_t(x) * (src.biBitCount / 8);
          v = (29u * p[0] + 150u * p[1] + 77u * p[2]) >> 8;
          break;
        }
      }
      o[x] = uint8_t(std::min<uint32_t>(v, 255));
    }
  }
  return out;
}

DibObject* DibToRgb24(const DibObject* dib) {
  if (!Valid(dib)) return nullptr;
  const uint32_t k = dib->kind;
  if (k == kDibUnsupported || k == kDibRle4 || k == kDibRle8) return nullptr;
  if (k == kDibRgb24) return DibCopyRect(dib, nullptr, kDibMemMoveable);
  const BITMAPINFOHEADER& src = *dib->memory->info;
  DibObject* out = DibCreate(kDibRgb24, src.biWidth, src.biHeight, nullptr, 0, src.biXPelsPerMeter,
                             src.biYPelsPerMeter, dib->memory->memKind);
  if (!out) return nullptr;
  const RGBQUAD* pal = DibPalette(dib);
  const uint32_t colours = DibColorCount(src);
  const int32_t W = src.biWidth, H = src.biHeight;
  for (int32_t y = 0; y < H; ++y) {
    const uint8_t* row = DibRow(dib, y);
    uint8_t* o = DibRow(out, y);
    for (int32_t x = 0; x < W; ++x, o += 3) {
      uint8_t r = 0, g = 0, b = 0;
      switch (k) {
        case kDibPal1:
        case kDibPal4:
        case kDibPal8: {
          const uint32_t i = PixelIndex(row, src.biBitCount, x);
          if (i < colours) {
            r = pal[i].rgbRed;
            g = pal[i].rgbGreen;
            b = pal[i].rgbBlue;
          }
          break;
        }
        case kDibGray4: r = g = b = uint8_t(PixelIndex(row, 4, x) * 17); break;
        case kDibGray8: r = g = b = row[x]; break;
        case kDib555: Rgb555(Word(row, x), r, g, b); break;
        case kDib565: Rgb565(Word(row, x), r, g, b); break;
        // Only 32-bit pixels get here, since the 24-bit kind returned early; their fourth byte is
        // dropped.
        default: {
          const uint8_t* p = row + size_t(x) * 4;
          r = p[2];
          g = p[1];
          b = p[0];
          break;
        }
      }
      o[0] = b;
      o[1] = g;
      o[2] = r;
    }
  }
  return out;
}

DibObject* DibRotate90(const DibObject* dib, int counterClockwise) {
  if (!Valid(dib) || dib->kind == kDibRle4 || dib->kind == kDibRle8 || dib->kind == kDibUnsupported) return nullptr;
  const int32_t W = DibWidth(dib), H = DibHeight(dib);
  // Width and height change places. The new row length is worked out from the new width, so the
  // two strides generally differ.
  DibObject* out = CreateLike(dib, H, W, dib->memory->memKind);
  if (!out) return nullptr;
  const uint32_t bc = DibBitCount(dib);
  // Starts from all ones, padding included, so the loop has to write only the zero pixels.
  if (bc == 1) std::memset(out->memory->bits, 0xFF, out->memory->bitsBytes);
  for (int32_t y = 0; y < H; ++y) {
    const uint8_t* row = DibRow(dib, y);
    for (int32_t x = 0; x < W; ++x) {
      // Clockwise, the first row becomes the last column: with W = 3 and H = 2, pixel (0, 0) goes
      // to (1, 0). Counter-clockwise it goes to (0, 2).
      const int32_t nx = counterClockwise ? y : H - 1 - y;
      const int32_t ny = counterClockwise ? W - 1 - x : x;
      if (bc == 1) {
        if (!PixelIndex(row, 1, x)) SetPixelIndex(DibRow(out, ny), 1, nx, 0);
      } else {
        MovePixel(DibRow(out, ny), nx, row, x, bc);
      }
    }
  }
  return out;
}

// Mode 0 mirrors each row left to right, mode 1 reverses the order of the rows, and any other mode
// does both, which is a half turn. The source isn't changed.
DibObject* DibFlip(const DibObject* dib, int mode) {
  if (!Valid(dib) || dib->kind == kDibRle4 || dib->kind == kDibRle8 || dib->kind == kDibUnsupported) return nullptr;
  const int32_t W = DibWidth(dib), H = DibHeight(dib);
  DibObject* out = CreateLike(dib, W, H, dib->memory->memKind);
  if (!out) return nullptr;
  std::vector<uint8_t> a(dib->stride + 4), b(dib->stride + 4);
  // Handles rows in pairs from the outside in. Rounding up includes the middle row of an odd
  // height: for H = 5 the last pair is 2 and 2, and both writes store the same row.
  for (int32_t i = 0; i < (H + 1) / 2; ++i) {
    const int32_t j = H - 1 - i;
    std::fill(a.begin(), a.end(), 0);
    std::fill(b.begin(), b.end(), 0);
    if (mode == 0) {
      DibReadRowMirrored(a.data(), dib, 0, W, i);
      DibReadRowMirrored(b.data(), dib, 0, W, j);
      std::memcpy(DibRow(out, i), a.data(), out->stride);
      std::memcpy(DibRow(out, j), b.data(), out->stride);
    } else {
      // The rows are written crosswise below, i to j and j to i, so the choice of reader decides
      // whether they are mirrored as well.
      auto read = mode == 1 ? DibReadRow : DibReadRowMirrored;
      read(a.data(), dib, 0, W, i);
      read(b.data(), dib, 0, W, j);
      std::memcpy(DibRow(out, j), a.data(), out->stride);
      std::memcpy(DibRow(out, i), b.data(), out->stride);
    }
  }
  return out;
}

}  // namespace area
