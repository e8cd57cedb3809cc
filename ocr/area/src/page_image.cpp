// page_image.cpp - CPageImage: life of the page, its handles, and the polarity of 1-bit pages.
//
//   CPageImage, ~CPageImage, Clear, LoadFromDib, AttachPlane, SetRecognitionImage,
//   ReadHandleBytes, WriteHandleBytes, InvertPlane, NormalizePolarity, SetColorInvertMode,
//   AllocPlane, RunWord, RecordPoint
#include "area/page_image.h"

#include <atomic>
#include <cstring>

#include "page_dib.h"

namespace area {
namespace {

using platform::GlobalAlloc;
using platform::GlobalFree;
using platform::kGmemMoveable;
using platform::kGmemZeroInit;

// Shared by all pages of the process. NormalizePolarity inverts always at -1, decides by the
// content at 0 and leaves the page alone at other values.
std::atomic<int> g_colorInvertMode{0};

constexpr int kMinResolution = 75;

// GlobalUnlock returns nonzero while locks remain, so the loop drops outstanding ones before the
// block is freed. The handle is nulled through the reference, which makes a second call harmless.
void FreeHandle(HGLOBAL& h) {
  if (h) {
    while (platform::GlobalUnlock(h)) {
    }
    GlobalFree(h);
    h = nullptr;
  }
}

}  // namespace

CPageImage::CPageImage() = default;

CPageImage::~CPageImage() { Clear(); }

// The page owns its three handles and releases them here, also on destruction. Width, height and
// resolution keep their old values.
void CPageImage::Clear() {
  FreeHandle(plane);
  FreeHandle(dib);
  FreeHandle(recognitionImage);
  bitsPerPixel = 0;
}

bool CPageImage::EnsurePlane() {
  if (plane) return true;
  if (width <= 0 || height <= 0) return false;
  plane = GlobalAlloc(kGmemMoveable | kGmemZeroInit, PlaneBytes());
  return plane != nullptr;
}

// Takes ownership of h whatever happens: a failure frees it, a 1-bit page frees it after copying
// the bits, and a deeper page keeps it as dib. Returns 0 on success and 1 on failure.
int CPageImage::LoadFromDib(HGLOBAL h) {
  FreeHandle(plane);
  FreeHandle(dib);
  bitsPerPixel = 0;
  auto fail = [&]() {
    FreeHandle(h);
    bitsPerPixel = 0;
    return 1;
  };
  PageDib view;
  if (!view.Open(h)) return fail();
  if (view.header.biCompression != BI_RGB) return fail();
  // 1-bit pages whose first palette entry is dark: bits inverted, so that 1 is the darker colour.
  if (view.header.biBitCount == 1 && view.palette()[0].rgbBlue == 0) {
    view.Close();
    DibObject* wrapped = DibFromHandle(h);
    if (!wrapped) return fail();
    DibObject* inverted = DibInvert(wrapped, 1);
    DibFree(wrapped);  // frees h with it
    // Already freed with the wrapper; nulling it keeps fail() from freeing it again.
    h = nullptr;
    if (!inverted) return fail();
    h = DibToHandle(inverted);
    if (!h) {
      DibFree(inverted);
      return fail();
    }
    if (!view.Open(h) || view.header.biCompression != BI_RGB) return fail();
  }
  const BITMAPINFOHEADER& info = view.header;
  // Converts pixels per metre to dots per inch, rounded: 11811 gives 300. The larger axis counts,
  // and a value of 75 or less leaves the resolution as it was.
  const int32_t dpiX = int32_t(info.biXPelsPerMeter * 254.0 / 10000 + 0.5);
  const int32_t dpiY = int32_t(info.biYPelsPerMeter * 254.0 / 10000 + 0.5);
  const int32_t dpi = std::max(dpiX, dpiY);
  if (dpi > kMinResolution) resolution = dpi;
  const int depth = info.biBitCount;
  if (depth != 1 && depth != 8 && depth != 24) return fail();
  width = info.biWidth;
  height = info.biHeight;
  plane = GlobalAlloc(kGmemMoveable | kGmemZeroInit, PlaneBytes());
  if (!plane) return fail();
  if (depth == 1) {
    LockedBlock out(plane);
    const size_t rowBytes = PlaneRowBytes();
    // The bits past the width carry no pixels; they are cleared, so that an inverted page
    // shows no ink there.
    const uint8_t tail = width % 8 ? uint8_t(0xFF << (8 - width % 8)) : 0xFF;
    for (int32_t r = 0; r < height; ++r) {
      // DIB rows run bottom-up and the plane top-down, so the order is reversed; the DIB's row
      // padding is dropped.
      uint8_t* row = out.get() + size_t(height - 1 - r) * rowBytes;
      std::memcpy(row, view.bits + size_t(r) * view.stride, rowBytes);
      row[rowBytes - 1] &= tail;
    }
  }
  bitsPerPixel = depth;
  view.Close();
  if (depth == 1) {
    FreeHandle(h);
  } else {
    dib = h;
    Binarize();
  }
  return 0;
}

// Takes over the handle without freeing a plane already held, and sets the resolution to 300.
void CPageImage::AttachPlane(HGLOBAL handle, int32_t w, int32_t h) {
  plane = handle;
  bitsPerPixel = 1;
  width = w;
  height = h;
  resolution = 300;
}

// The new block is obtained first, so a failure keeps the old plane. Width and height are left for
// the caller to update.
int CPageImage::AllocPlane(size_t bytes) {
  HGLOBAL fresh = GlobalAlloc(kGmemMoveable | kGmemZeroInit, bytes);
  if (!fresh) return 0;
  FreeHandle(plane);
  plane = fresh;
  return 1;
}

// Word 0 of the first record holds the number of records. With 5 words per record and 3 records,
// fromLast reads from word 10 on.
int32_t RunWord(const int32_t* first, int32_t recordWords, int32_t word, bool fromLast) {
  if (!first || recordWords <= 0 || word < 0 || word >= recordWords) return 0;
  const int32_t length = first[0];
  const int32_t* record = first;
  if (fromLast)
    for (int32_t i = 1; i < length; ++i) record += recordWords;
  return record[word];
}

PlanePoint RecordPoint(const int32_t* record, int32_t kind) {
  if (!record) return {0, 0};
  switch (kind) {
    case 1:
    case 2:
      return {record[0], record[1]};
    case 3:
      return {record[3], record[4]};
    default:
      return {0, 0};
  }
}

// The old image is freed before the new one is stored, so the handle already held must not be
// passed again.
void CPageImage::SetRecognitionImage(HGLOBAL image) {
  FreeHandle(recognitionImage);
  recognitionImage = image;
}

// All or nothing: a range reaching past the block copies no bytes and returns 0. The sum is formed
// in size_t so that it cannot overflow an int.
int CPageImage::ReadHandleBytes(HGLOBAL h, int offset, uint8_t* buffer, int n) {
  LockedBlock block(h);
  if (!block || !buffer || offset < 0 || n < 0 || size_t(offset) + size_t(n) > block.size()) return 0;
  std::memcpy(buffer, block.get() + offset, size_t(n));
  return n;
}

int CPageImage::WriteHandleBytes(HGLOBAL h, int offset, const uint8_t* data, int n) {
  LockedBlock block(h);
  if (!block || !data || offset < 0 || n < 0 || size_t(offset) + size_t(n) > block.size()) return 0;
  std::memcpy(block.get() + offset, data, size_t(n));
  return n;
}

void CPageImage::InvertPlane() {
  LockedBlock p(plane);
  if (!p) return;
  const size_t n = std::min(PlaneBytes(), p.size());
  for (size_t i = 0; i < n; ++i) p.get()[i] = uint8_t(~p.get()[i]);
}

void CPageImage::NormalizePolarity() {
  if (bitsPerPixel != 1) return;
  const int mode = g_colorInvertMode.load();
  if (mode == -1) {
    InvertPlane();
    return;
  }
  if (mode != 0) return;
  // Counts whole bytes that are black, white or mixed. With 300 full, 100 empty and 600 mixed, 300
  // > 77 and 300 > 200, so the plane is inverted; with 150 empty the second test fails. The lock
  // ends with the scope, before InvertPlane takes its own.
  uint64_t full = 0, empty = 0, mixed = 0;
  {
    LockedBlock p(plane);
    if (!p) return;
    const size_t n = std::min(PlaneBytes(), p.size());
    for (size_t i = 0; i < n; ++i) {
      const uint8_t v = p.get()[i];
      if (v == 0xFF) ++full;
      else if (v == 0) ++empty;
      else ++mixed;
    }
  }
  if (full > (empty + mixed) / 9 && full > 2 * empty) InvertPlane();
}

void CPageImage::SetColorInvertMode(int mode) { g_colorInvertMode.store(mode); }

int CPageImage::ColorInvertMode() { return g_colorInvertMode.load(); }

}  // namespace area
