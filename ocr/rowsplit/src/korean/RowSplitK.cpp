// RowSplitK.cpp - the exports of RowSplitK.dll.
#include "rowsplit/RowSplitK.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "frame/chain.h"
#include "frame/rowsegment.h"
#include "cutter.h"
#include "pipeline.h"
#include "post/korean_post.h"
#include "post/post.h"
#include "kglyphset/KGLYPHSET.h"
#include "latin/Latn20.h"
#include "platform/globalmem.h"
#include "platform/paths.h"

namespace {

using rowsplit::Plane;
using rowsplit::korean::SplitContext;
using namespace rowsplit::korean;

// Exports the Korean line cutter and recogniser as C functions. A recognition call builds its own
// SplitContext, opens the classifier under dictDir, and turns the blocks into a line list, then
// segment regions, then a result list, closing the classifier before it returns. RecogniseSegments
// is the shared last step; unless the raw result is asked for, it runs the post-recognition, which
// calls back into this code to read or cut a doubtful stretch again. The caller's two callbacks
// travel to that second reading through file-wide pointers. The cutting and recognition entries
// turn exceptions into null results.
constexpr size_t kMaxClassifierPath = 255;
constexpr size_t kMaxDictDir = 382;
constexpr int kRecutBoxes = 500;  // the box array of a re-cut

std::unique_ptr<SplitContext> NewContext() {
  // The nothrow form gives null only when the context's own block cannot be had. The vectors
  // inside it allocate during construction and can still throw, so callers need the try block that
  // the exports put around this.
  auto ctx = std::unique_ptr<SplitContext>(new (std::nothrow) SplitContext);
  if (ctx) rowsplit::korean::InitSplitContext(ctx.get());
  return ctx;
}


// The file name is appended directly, so dictDir must already end in a separator. The length limit
// applies to the bytes before the conversion to UTF-8, and an empty string tells the caller that
// the path was too long.
std::string ClassifierPath(const char* dictDir) {
  std::string path = std::string(dictDir) + "kglyph.db";
  if (path.size() > kMaxClassifierPath) return {};
  std::replace(path.begin(), path.end(), '\\', '/');
  return platform::ResolveCase(platform::GbkPathToUtf8(path));
}

// The callbacks of the recognition in progress, for the steps that report lines.
RowSplitLineOut gLineOut = nullptr;
// Both pointers are set by RecogniseSegments just before post-recognition and cleared after it;
// RereadWithLibrary reads them because its own parameters have no room for callbacks.
RowSplitCancel gCancel = nullptr;

// Recognises a segmentation with the character library and hands back its result on this
// library's heap. The context holds the open classifier.
// The post-recognition's second reading of a doubtful stretch: the Korean library without the
// dictionary, its result copied onto the post-recognition's heap and freed here.
_regioninfo* RereadWithLibrary(const rowsplit::post::RegionCrop& crop, _seg_regioninfo* seg, void* user) {
  auto* ctx = static_cast<SplitContext*>(user);
  std::vector<unsigned char> bits = crop.bits;  // the library takes a writable page
  _regioninfo* lib = KX_KGLYPHSET_RecogIdx_NODYNAMIC(bits.data(), crop.width, crop.height, seg, ctx->option1,
                                                     const_cast<char*>(ctx->dictDir), ctx->classifier, gLineOut, gCancel);
  if (!lib) return nullptr;
  _regioninfo* copy = rowsplit::post::CopyRegion(lib);
  KX_KGLYPHSET_FreeInfo(lib);
  return copy;
}

// The post-recognition's re-cut of a doubtful stretch with the Korean cutter: the box copied
// from the byte column at or left of it, its boxes given back in crop coordinates.
bool RecutWithCutter(const rowsplit::post::RegionCrop& crop, const rowsplit::post::CropBox& box, int lineHeight,
                     int textHeight, std::vector<rowsplit::post::CropBox>* out, void* user) {
  // Starting on a byte boundary, a box whose left edge is 13 gives x0 = 8. The copy loop then
  // begins at x = 5, so columns 8 to 12 stay white and ink left of the box does not enter the cut.
  const int x0 = 8 * (std::max(box.left, 0) / 8);
  const int right = std::min(box.right, crop.width - 1), top = std::max(box.top, 0), bottom = std::min(box.bottom, crop.height - 1);
  if (right < x0 || bottom < top) return false;
  // Box edges are inclusive, hence the + 1. The copy's stride is rounded up, but the crop's is
  // width / 8, which relies on a crop width that is a multiple of 8.
  const int w = right - x0 + 1, h = bottom - top + 1, stride = (w + 7) / 8, cropStride = crop.width / 8;
  std::vector<unsigned char> bits(static_cast<size_t>(stride) * h, 0);
  for (int y = 0; y < h; ++y)
    for (int x = std::max(box.left, 0) - x0; x < w; ++x) {
      const int cx = x0 + x;
      if ((crop.bits[static_cast<size_t>(top + y) * cropStride + cx / 8] >> (7 - cx % 8)) & 1)
        bits[static_cast<size_t>(y) * stride + x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
    }
  std::vector<RowSplitBox> boxes(kRecutBoxes);
  // A refused size gives 0 and a lack of memory gives -1; in both cases the loop below adds
  // nothing.
  const int n = RecutBox(bits.data(), w, h, boxes.data(), kRecutBoxes, lineHeight, textHeight, static_cast<SplitContext*>(user));
  for (int k = 0; k < n; ++k) {
    const RowSplitBox& b = boxes[static_cast<size_t>(k)];
    // The cutter reports widths, the post-recognition wants inclusive edges. With x0 = 8, a box at
    // left 3 with width 10 becomes 11 to 20.
    out->push_back({b.left + x0, b.top + top, b.left + b.width - 1 + x0, b.top + b.height - 1 + top});
  }
  return !out->empty();
}

_regioninfo* RecogniseSegments(_seg_regioninfo* seg, const Plane& page, char* dictDir, int option1, int option2, int raw,
                               RowSplitLineOut lineOut, RowSplitCancel cancel, SplitContext* ctx) {
  _regioninfo* lib = KX_KGLYPHSET_RecogIdx(page.bits, page.width, page.height, seg, option1, dictDir, ctx->classifier,
                                           lineOut, cancel);
  if (!lib) return nullptr;
  // The context must be filled before post-recognition starts, since both callbacks receive it as
  // their user pointer. Setting recutting stops the valley cuts in the decision rules. dictDir is
  // borrowed, not copied, so it has to stay valid for the whole call.
  if (!raw) {
    ctx->recutting = 1;
    ctx->dictDir = dictDir;
    ctx->option1 = option1;
    ctx->option2 = option2;
    gLineOut = lineOut;
    gCancel = cancel;
  }
  _regioninfo* result = raw ? charlib::CopyRegionList(lib)
                            : rowsplit::post::PostRecognizeRegions(page.bits, page.width, page.height, lib,
                                                                   rowsplit::post::Script::kKorean, ctx->enabled != 0,
                                                                   RereadWithLibrary, ctx, RecutWithCutter, ctx);
  gLineOut = nullptr;
  gCancel = nullptr;
  KX_KGLYPHSET_FreeInfo(lib);
  return result;
}

// The open classifier of dictDir in a new context; null when either fails.
std::unique_ptr<SplitContext> ContextWithClassifier(const char* dictDir) {
  if (!dictDir) return nullptr;
  auto ctx = NewContext();
  if (!ctx) return nullptr;
  std::string path = ClassifierPath(dictDir);
  if (path.empty()) return nullptr;
  ctx->classifier = KGLYPH_Open(path.c_str());
  if (!ctx->classifier) return nullptr;
  return ctx;
}

}  // namespace

extern "C" {

int KX_KR40_Init(char* dictDir) {
  if (!dictDir) return 0;
  // At most 383 bytes are read, so an overlong path is refused without looking for its end.
  size_t n = strnlen(dictDir, kMaxDictDir + 1);
  if (n > kMaxDictDir) return 0;
  CDictInfo info{};
  info.tag = 101;
  std::memcpy(info.path, dictDir, n);
  // The backslash replaces the terminator of the source string; the zero bytes that end the path
  // come from the value-initialised info.
  info.path[n] = '\\';
  info.last = 1;
  std::string folder(dictDir, n);
  std::replace(folder.begin(), folder.end(), '\\', '/');
  // The same folder goes out in two forms: UTF-8 with forward slashes as the first argument, and
  // the caller's own bytes with a trailing backslash inside info. The library's 0 becomes 1 here,
  // so callers see 1 for success.
  return KX_LATN20_Init(platform::GbkPathToUtf8(folder).c_str(), info) == 0 ? 1 : 0;
}

void KX_KR40_Term(void) { KX_LATN20_Term(); }

LINEINDEX* GetIdx(void* hImage, int width, int height, _recblock* blocks, char*) {
  try {
    auto ctx = NewContext();
    if (!ctx) return nullptr;
    return GetIdxInContext(hImage, width, height, blocks, ctx.get());
  } catch (...) {
    return nullptr;
  }
}

void FreeIdx(LINEINDEX* list) { FreeLineIndex(list); }

_seg_regioninfo* KX_KR40_SegImg(void* hImage, short width, short height, _recblock* blocks, char* dictDir) {
  try {
    if (!dictDir) return nullptr;
    auto ctx = NewContext();
    if (!ctx) return nullptr;
    std::string path = ClassifierPath(dictDir);
    if (path.empty()) return nullptr;
    ctx->classifier = KGLYPH_Open(path.c_str());
    if (!ctx->classifier) return nullptr;
    // GetIdx makes a fresh context without a classifier, so these lines are cut without classifier
    // scores, while KX_KR40_RECOGIMG cuts in the context that holds its open classifier.
    LINEINDEX* list = GetIdx(hImage, width, height, blocks, dictDir);
    // The returned head is stored back before BuildSegRegions reads the list, because reversing a
    // chain changes which element comes first.
    for (LINEINDEX* li = list; li; li = li->next)
      if (li->vertical & 1) li->chain = ReverseVerticalLines(li->chain);
    _seg_regioninfo* regions = BuildSegRegions(list, blocks);
    // The line list goes before the regions are handed out, so the regions must not point into it.
    FreeLineIndex(list);
    KGLYPH_Close(ctx->classifier);
    return regions;
  } catch (...) {
    return nullptr;
  }
}

void KX_KR40_FreeSegInfo(_seg_regioninfo* regions) { FreeSegRegions(regions); }

_regioninfo* KX_KR40_Recog(_seg_regioninfo* seg, void* hImage, short width, short height, char* dictDir, int option1,
                           int option2, int raw, RowSplitLineOut lineOut, RowSplitCancel cancel) {
  try {
    if (!seg) return nullptr;
    auto ctx = ContextWithClassifier(dictDir);
    if (!ctx) return nullptr;
    _regioninfo* result = nullptr;
    {
      LockedPage page(hImage, width, height);
      if (page.ok()) result = RecogniseSegments(seg, page.plane(), dictDir, option1, option2, raw, lineOut, cancel, ctx.get());
    }
    // The page object's block has ended by now, so the page is released before the classifier is
    // closed.
    KGLYPH_Close(ctx->classifier);
    return result;
  } catch (...) {
    return nullptr;
  }
}

_regioninfo* KX_KR40_RECOGIMG(void* hImage, short width, short height, _recblock* blocks, char* dictDir, int option1,
                              int option2, int raw, RowSplitLineOut lineOut, RowSplitCancel cancel) {
  try {
    auto ctx = ContextWithClassifier(dictDir);
    if (!ctx) return nullptr;
    LINEINDEX* list = GetIdxInContext(hImage, width, height, blocks, ctx.get());
    for (LINEINDEX* li = list; li; li = li->next)
      if (li->vertical & 1) li->chain = ReverseVerticalLines(li->chain);
    _seg_regioninfo* seg = BuildSegRegions(list, blocks);
    FreeLineIndex(list);
    _regioninfo* result = nullptr;
    // A null segmentation skips recognition but still reaches the clean-up below, and the call
    // returns null.
    if (seg) {
      LockedPage page(hImage, width, height);
      if (page.ok()) result = RecogniseSegments(seg, page.plane(), dictDir, option1, option2, raw, lineOut, cancel, ctx.get());
    }
    FreeSegRegions(seg);
    KGLYPH_Close(ctx->classifier);
    return result;
  } catch (...) {
    return nullptr;
  }
}

void KX_KR40_FREERGNINFO(_regioninfo* regions) { charlib::FreeRegionList(regions); }

// The return value is 0 on every path; the outcome is in *out, which is null after refused
// arguments or an exception.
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

INDEXCHAIN* GetHorWordIdx(void* hImage, int width, int height, ROWLINE* lines, ROWLINE* eraseRects, INDEXCHAIN* pending,
                          void* ctx) {
  try {
    LockedPage page(hImage, width, height);
    if (!page.ok()) return nullptr;
    // Declared outside the if so that a context made here lives until the chain is built. A ctx
    // passed by the caller must be a SplitContext, as CutLine casts it back, and stays the
    // caller's.
    std::unique_ptr<SplitContext> own;
    if (!ctx) {
      own = NewContext();
      if (!own) return nullptr;
      ctx = own.get();
    }
    return rowsplit::ChainHorLines(page.plane(), lines, eraseRects, pending, rowsplit::korean::CutLine,
                                   rowsplit::kKoreanBoxCapacity, ctx);
  } catch (...) {
    return nullptr;
  }
}

INDEXCHAIN* GetVerWordIdx(void* hImage, int width, int height, ROWLINE* lines, void* ctx) {
  try {
    LockedPage page(hImage, width, height);
    if (!page.ok()) return nullptr;
    std::unique_ptr<SplitContext> own;
    if (!ctx) {
      own = NewContext();
      if (!own) return nullptr;
      ctx = own.get();
    }
    return rowsplit::ChainVerLines(page.plane(), lines, rowsplit::korean::CutLine, rowsplit::kKoreanBoxCapacity, ctx);
  } catch (...) {
    return nullptr;
  }
}

void FreeChainIdx(INDEXCHAIN* chain) { rowsplit::FreeChain(chain); }

ROWLINE* AnSegment(void) { return rowsplit::FixedSegmentLines(); }

}  // extern "C"
