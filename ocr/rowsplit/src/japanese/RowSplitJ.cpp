// RowSplitJ.cpp - the exports of rowsplitj.dll.
#include "rowsplit/rowsplitj.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "cutter.h"
#include "frame/chain.h"
#include "frame/rowsegment.h"
#include "jglyph/jglyph.h"
#include "jglyphset/JGLYPHSET.h"
#include "korean/pipeline.h"
#include "latin/Latn20.h"
#include "platform/globalmem.h"
#include "platform/paths.h"
#include "post/korean_post.h"
#include "post/post.h"
#include "prune.h"

namespace {

using rowsplit::Plane;
using rowsplit::korean::LockedPage;

// KX_JPN40_Init copies at most this many characters and then writes a backslash at path[n], so the
// path field has to hold more than 382.
constexpr size_t kMaxDictDir = 382;

// Once set, LoadClassifier returns before it looks at dictDir, so the first directory that loads
// stays in use for later calls.
bool gClassifierLoaded = false;
// Read by Recognise, which hands it to the library before reading and, as a yes or no, to the
// post-recognition.
int gSplitEnabled = 1;

std::string Utf8Folder(const char* dictDir) {
  std::string folder(dictDir);
  std::replace(folder.begin(), folder.end(), '\\', '/');
  return platform::GbkPathToUtf8(folder);
}

// A failed load leaves the flag false, so the next call tries again. A null directory is refused
// only while nothing is loaded.
bool LoadClassifier(const char* dictDir) {
  if (gClassifierLoaded) return true;
  if (!dictDir) return false;
  gClassifierLoaded = RVKX_JGLYPH_Initial(Utf8Folder(dictDir).c_str()) == 1;
  return gClassifierLoaded;
}

void FreeLineIndex(LINEINDEX* list) { rowsplit::korean::FreeLineIndex(list); }

// Blocks to one chain per block; what was built stays when memory runs out.
LINEINDEX* CutBlocks(void* hImage, int width, int height, _recblock* blocks) {
  LockedPage page(hImage, width, height);
  if (!page.ok()) return nullptr;
  rowsplit::korean::ClearOutsideBlocks(page.plane(), blocks);
  BLOCKLine* blockLines = rowsplit::SegmentBlocks(page.plane(), blocks);
  LINEINDEX* head = nullptr;
  // Points at the link to fill next, so nodes are appended in block order and the first one needs
  // no special case.
  LINEINDEX** tail = &head;
  for (BLOCKLine* bl = blockLines; bl; bl = bl->next) {
    auto* node = new (std::nothrow) LINEINDEX{};
    if (!node) break;
    node->blockIndex = bl->blockIndex;
    node->vertical = bl->direction;
    // Bit 0 of the direction picks the chaining function. Both get CutLine as the cutter, which
    // gives no box when its capacity is below kBoxSlots.
    if (bl->direction & 1)
      node->chain = rowsplit::ChainVerLines(page.plane(), bl->lines, rowsplit::japanese::CutLine,
                                            rowsplit::kJapaneseBoxCapacity, nullptr);
    else
      node->chain = rowsplit::ChainHorLines(page.plane(), bl->lines, nullptr, nullptr, rowsplit::japanese::CutLine,
                                            rowsplit::kJapaneseBoxCapacity, nullptr, rowsplit::kJapaneseLines);
    *tail = node;
    tail = &node->next;
  }
  // The block lines are needed until the last chain is built, since the loop reads bl->lines. The
  // early break also comes through here.
  rowsplit::FreeBlockLines(blockLines);
  return head;
}

// GetIdx locks the page itself, so the caller must not rely on a lock held here. A failed GetIdx
// gives a null list, which BuildSegRegions still receives together with the blocks.
_seg_regioninfo* Segment(void* hImage, int width, int height, _recblock* blocks, char* dictDir) {
  LINEINDEX* list = GetIdx(hImage, width, height, blocks, dictDir);
  // Only this path reverses vertical chains: a caller of GetIdx gets them in the order
  // ChainVerLines left them. The returned head replaces the old one, because the first node
  // changes.
  for (LINEINDEX* li = list; li; li = li->next)
    if (li->vertical & 1) li->chain = rowsplit::korean::ReverseVerticalLines(li->chain);
  _seg_regioninfo* regions = rowsplit::korean::BuildSegRegions(list, blocks);
  FreeLineIndex(list);
  return regions;
}


// The library's callback receives the text alone, so the caller's function has to be reachable
// from a global. Recognise sets it before reading and clears it on both of its returns.
RowSplitLineOut gLineOut = nullptr;
void LineOutAdapter(const char* text) {
  if (gLineOut) gLineOut(const_cast<char*>(text));
}

// The options of the running recognition, for the post-recognition's second readings.
struct RereadOptions {
  // Lives on Recognise's stack; its pointers are borrowed from that call's arguments and must not
  // be kept beyond it.
  int option1 = 0;
  const char* dictDir = nullptr;
  RowSplitCancel cancel = nullptr;
};

// A stretch of a crop read again by the Japanese library, its result copied onto the
// post-recognition's heap and freed here.
_regioninfo* RereadWithLibrary(const rowsplit::post::RegionCrop& crop, _seg_regioninfo* seg, void* user) {
  // user is the RereadOptions that Recognise passed along with this function, so a second reading
  // runs with the same option, dictionary and cancel callback as the first.
  auto* o = static_cast<RereadOptions*>(user);
  _regioninfo* lib = KX_JGLYPHSET_RecogIdx(crop.bits.data(), crop.width, crop.height, seg, o->option1, o->dictDir,
                                           gLineOut ? LineOutAdapter : nullptr, o->cancel);
  if (!lib) return nullptr;
  _regioninfo* copy = rowsplit::post::CopyRegion(lib);
  KX_JGLYPHSET_FreeInfo(lib);
  return copy;
}

// A stretch of a crop cut into character boxes by the Japanese cutter at the line's character
// height (the post-recognition gives it as both heights): the box is copied into a byte-aligned
// image from the byte its left column lies in, and the boxes come back in crop coordinates.
bool RecutWithCutter(const rowsplit::post::RegionCrop& crop, const rowsplit::post::CropBox& box, int,
                     int charHeight, std::vector<rowsplit::post::CropBox>* out, void*) {
  // Rounds the left edge down to a multiple of 8: a box starting at column 21 gives x0 = 16. The
  // copy loop starts at x = 5, so columns 16 to 20 stay white in the new image.
  const int x0 = 8 * (std::max(box.left, 0) / 8);
  const int right = std::min(box.right, crop.width - 1), top = std::max(box.top, 0), bottom = std::min(box.bottom, crop.height - 1);
  if (right < x0 || bottom < top) return false;
  // The new image's rows are rounded up to whole bytes (w = 45 takes 6), but the crop's row length
  // is width / 8 without rounding, so crop widths must be multiples of 8.
  const int w = right - x0 + 1, h = bottom - top + 1, stride = (w + 7) / 8, cropStride = crop.width / 8;
  std::vector<unsigned char> bits(static_cast<size_t>(stride) * h, 0);
  for (int y = 0; y < h; ++y)
    for (int x = std::max(box.left, 0) - x0; x < w; ++x) {
      int cx = x0 + x;
      // The leftmost pixel is the highest bit of a byte: column 21 is bit 2 of byte 2.
      if ((crop.bits[static_cast<size_t>(top + y) * cropStride + cx / 8] >> (7 - cx % 8)) & 1)
        bits[static_cast<size_t>(y) * stride + x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
    }
  // RecutLine returns 0 for a capacity below kBoxSlots, so a smaller array would find nothing.
  std::vector<RowSplitBox> boxes(rowsplit::japanese::kBoxSlots);
  int n = rowsplit::japanese::RecutLine(bits.data(), w, h, boxes.data(), static_cast<int>(boxes.size()), charHeight);
  for (int k = 0; k < n; ++k) {
    const RowSplitBox& b = boxes[static_cast<size_t>(k)];
    // Turns left and width into inclusive edges and adds the image's origin: with x0 = 16, left 5
    // and width 20 become columns 21 to 40.
    out->push_back({b.left + x0, b.top + top, b.left + b.width - 1 + x0, b.top + b.height - 1 + top});
  }
  // Boxes are appended without clearing, so the result tells whether this call found some only if
  // out came in empty.
  return !out->empty();
}

// Reads the regions with the library, then either copies the result as it is (raw nonzero) or runs
// the post-recognition over it. The library's own list is freed here in both cases, and the caller
// owns what is returned.
_regioninfo* Recognise(_seg_regioninfo* seg, const Plane& page, char* dictDir, int option1, int raw,
                       RowSplitLineOut lineOut, RowSplitCancel cancel) {
  KX_JGLYPHSET_EnableSplit2(gSplitEnabled);
  gLineOut = lineOut;
  RereadOptions options{option1, dictDir, cancel};
  _regioninfo* lib = KX_JGLYPHSET_RecogIdx(page.bits, page.width, page.height, seg, option1, dictDir,
                                           lineOut ? LineOutAdapter : nullptr, cancel);
  if (!lib) {
    gLineOut = nullptr;
    return nullptr;
  }
  _regioninfo* result = raw ? charlib::CopyRegionList(lib)
                            : rowsplit::post::PostRecognizeRegions(page.bits, page.width, page.height, lib,
                                                                   rowsplit::post::Script::kJapanese, gSplitEnabled != 0,
                                                                   RereadWithLibrary, &options, RecutWithCutter, nullptr);
  KX_JGLYPHSET_FreeInfo(lib);
  // Cleared only after the post-recognition, because RereadWithLibrary still reads it for the
  // second readings.
  gLineOut = nullptr;
  return result;
}

}  // namespace

extern "C" {

int KX_JPN40_Init(char* dictDir) {
  if (!dictDir) return 0;
  // Looks at no more than 383 characters, so a longer string is refused without being read to its
  // end; exactly 382 still pass.
  size_t n = strnlen(dictDir, kMaxDictDir + 1);
  if (n > kMaxDictDir) return 0;
  // Zeroed first: the copy below brings no terminator of its own.
  CDictInfo info{};
  info.tag = 101;
  std::memcpy(info.path, dictDir, n);
  info.path[n] = '\\';
  info.last = 1;
  // KX_LATN20_Init reports success as 0, this export as 1.
  return KX_LATN20_Init(Utf8Folder(std::string(dictDir, n).c_str()).c_str(), info) == 0 ? 1 : 0;
}

void KX_JPN40_Term(void) { KX_LATN20_Term(); }

// Takes effect at the next Recognise, which passes the value on to the library.
void KX_JPN40_EnableSplit2(int enable) { gSplitEnabled = enable; }

// Returns null both when the classifier cannot be loaded and when the page cannot be locked. Like
// the other exports with a catch-all, it keeps C++ exceptions from crossing the C interface.
LINEINDEX* GetIdx(void* hImage, int width, int height, _recblock* blocks, char* dictDir) {
  try {
    if (!LoadClassifier(dictDir)) return nullptr;
    return CutBlocks(hImage, width, height, blocks);
  } catch (...) {
    return nullptr;
  }
}

void FreeIdx(LINEINDEX* list) { FreeLineIndex(list); }

_seg_regioninfo* KX_JPN40_SegImg(void* hImage, short width, short height, _recblock* blocks, char* dictDir) {
  try {
    return Segment(hImage, width, height, blocks, dictDir);
  } catch (...) {
    return nullptr;
  }
}

void KX_JPN40_FreeSegInfo(_seg_regioninfo* regions) { rowsplit::korean::FreeSegRegions(regions); }

// The segmentation stays the caller's and is not freed here. Unlike KX_JPN40_RECOGIMG, the result
// is not passed through PruneRecognizedLines.
_regioninfo* KX_JPN40_Recog(_seg_regioninfo* seg, void* hImage, short width, short height, char* dictDir, int option1,
                            int, int raw, RowSplitLineOut lineOut, RowSplitCancel cancel) {
  try {
    if (!seg || !dictDir) return nullptr;
    LockedPage page(hImage, width, height);
    if (!page.ok()) return nullptr;
    return Recognise(seg, page.plane(), dictDir, option1, raw, lineOut, cancel);
  } catch (...) {
    return nullptr;
  }
}

_regioninfo* KX_JPN40_RECOGIMG(void* hImage, short width, short height, _recblock* blocks, char* dictDir, int option1,
                               int, int raw, RowSplitLineOut lineOut, RowSplitCancel cancel) {
  try {
    if (!dictDir) return nullptr;
    _seg_regioninfo* seg = Segment(hImage, width, height, blocks, dictDir);
    if (!seg) return nullptr;
    _regioninfo* result = nullptr;
    {
      // Segment has already ended its own lock, so the page is locked anew; the inner scope ends
      // this lock before the regions are freed.
      LockedPage page(hImage, width, height);
      if (page.ok()) result = Recognise(seg, page.plane(), dictDir, option1, raw, lineOut, cancel);
    }
    rowsplit::korean::FreeSegRegions(seg);
    // Reached with a null result when the page could not be locked or the reading gave nothing, so
    // the pruning has to accept null.
    rowsplit::japanese::PruneRecognizedLines(result);
    return result;
  } catch (...) {
    return nullptr;
  }
}

void KX_JPN40_FREERGNINFO(_regioninfo* regions) { charlib::FreeRegionList(regions); }

// Returns 0 on every path, so a caller can tell the outcome only from *out, which is null on
// refusal or failure.
int GetRowSegment(unsigned char* bits, int width, int height, _recblock* blocks, BLOCKLine** out) {
  if (!out) return 0;
  *out = nullptr;
  if (!bits || width <= 0 || height <= 0 || width > ROWSPLIT_MAX_SIDE || height > ROWSPLIT_MAX_SIDE) return 0;
  try {
    *out = rowsplit::SegmentBlocks(Plane(bits, width, height), blocks);
  } catch (...) {
    *out = nullptr;
  }
  return 0;
}

void FreeBLOCKLine(BLOCKLine* list) { rowsplit::FreeBlockLines(list); }

// Does not load the classifier as GetIdx does, although the cutter's probes ask it, so it has to
// be loaded beforehand. The unnamed parameters are ignored.
INDEXCHAIN* GetHorWordIdx(void* hImage, int width, int height, ROWLINE* lines, ROWLINE*, INDEXCHAIN*, void*) {
  try {
    LockedPage page(hImage, width, height);
    if (!page.ok()) return nullptr;
    return rowsplit::ChainHorLines(page.plane(), lines, nullptr, nullptr, rowsplit::japanese::CutLine,
                                   rowsplit::kJapaneseBoxCapacity, nullptr, rowsplit::kJapaneseLines);
  } catch (...) {
    return nullptr;
  }
}

INDEXCHAIN* GetVerWordIdx(void* hImage, int width, int height, ROWLINE* lines, void*) {
  try {
    LockedPage page(hImage, width, height);
    if (!page.ok()) return nullptr;
    return rowsplit::ChainVerLines(page.plane(), lines, rowsplit::japanese::CutLine, rowsplit::kJapaneseBoxCapacity,
                                   nullptr);
  } catch (...) {
    return nullptr;
  }
}

void FreeChainIdx(INDEXCHAIN* chain) { rowsplit::FreeChain(chain); }

ROWLINE* AnSegment(void) { return rowsplit::FixedSegmentLines(); }

}  // extern "C"
