// RowSplitK.cpp - the exports of RowSplitK.dll.
#include "rowsplit/RowSplitK.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "frame/chain.h"
#include "frame/rowsegment.h"
#include "cutter.h"
#include "pipeline.h"
#include "latin/Latn20.h"
#include "platform/globalmem.h"
#include "platform/paths.h"

namespace {

using rowsplit::Plane;
using rowsplit::korean::SplitContext;
using namespace rowsplit::korean;

constexpr size_t kMaxClassifierPath = 255;
constexpr size_t kMaxDictDir = 382;

std::unique_ptr<SplitContext> NewContext() {
  auto ctx = std::unique_ptr<SplitContext>(new (std::nothrow) SplitContext);
  if (ctx) rowsplit::korean::InitSplitContext(ctx.get());
  return ctx;
}

std::string ClassifierPath(const char* dictDir) {
  std::string path = std::string(dictDir) + "kglyph.db";
  if (path.size() > kMaxClassifierPath) return {};
  std::replace(path.begin(), path.end(), '\\', '/');
  return platform::ResolveCase(platform::GbkPathToUtf8(path));
}

}  // namespace

extern "C" {

int KX_KR40_Init(char* dictDir) {
  if (!dictDir) return 0;
  size_t n = strnlen(dictDir, kMaxDictDir + 1);
  if (n > kMaxDictDir) return 0;
  CDictInfo info{};
  info.tag = 101;
  std::memcpy(info.path, dictDir, n);
  info.path[n] = '\\';
  info.last = 1;
  std::string folder(dictDir, n);
  std::replace(folder.begin(), folder.end(), '\\', '/');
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
    LINEINDEX* list = GetIdx(hImage, width, height, blocks, dictDir);
    for (LINEINDEX* li = list; li; li = li->next)
      if (li->vertical & 1) li->chain = ReverseVerticalLines(li->chain);
    _seg_regioninfo* regions = BuildSegRegions(list, blocks);
    FreeLineIndex(list);
    KGLYPH_Close(ctx->classifier);
    return regions;
  } catch (...) {
    return nullptr;
  }
}

void KX_KR40_FreeSegInfo(_seg_regioninfo* regions) { FreeSegRegions(regions); }

void KX_KR40_FREERGNINFO(_regioninfo* regions) { charlib::FreeRegionList(regions); }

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
