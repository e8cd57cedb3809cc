// KX_KGLYPHSET_RecogIdx and KX_KGLYPHSET_RecogIdx_NODYNAMIC: the loop over regions, lines and
// boxes that classifies every box, passes it through the second stage and the commit window
// and builds the result list.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "Recognition.h"
#include "kglyphset/KGLYPHSET.h"
#include "platform/paths.h"

namespace kglyphset {

// Callers name the folder with either separator ("BIN\\" from the page engine).
std::string WordTriePath(const char* dictDir) {
  std::string path = std::string(dictDir ? dictDir : "") + "Kelistksc.db";
  std::replace(path.begin(), path.end(), '\\', '/');
  return platform::ResolveCase(platform::GbkPathToUtf8(path));
}

namespace {

void NoLineOut(char*) {}

// The line-text callback of the call in progress (one call at a time per process).
void (*g_lineOut)(char*) = &NoLineOut;

_regioninfo* Recognise(const unsigned char* bits, int width, int height, const _seg_regioninfo* seg,
                       const char* dictDir, void* kglyph, void (*lineOut)(char*), int (*cancel)(),
                       bool withDictionary) {
  // One zeroed block per call.
  std::unique_ptr<RecogCall> call(new (std::nothrow) RecogCall());
  if (!call) return nullptr;
  ResetSecondStage(*call);
  call->kglyph = static_cast<KGLYPH_HANDLE*>(kglyph);
  call->noDictionary = !withDictionary;

  TrieDictCreator* trie = nullptr;
  if (withDictionary) {
    trie = new (std::nothrow) TrieDictCreator;
    if (trie) {
      InitTrieDictCreator(trie);
      OpenTrieCreator(trie, WordTriePath(dictDir).c_str(), 0);  // a missing file leaves the trie empty
    }
  }
  call->word.trie = trie;
  auto releaseTrie = [&] {
    if (trie) DeleteTrieDictCreator(trie);
    trie = nullptr;
    call->word.trie = nullptr;
  };
  if (!bits || !seg) {
    releaseTrie();
    return nullptr;
  }
  g_lineOut = lineOut ? lineOut : &NoLineOut;
  std::string text;
  call->text = &text;
  call->lineOut = g_lineOut;
  call->page = bits;
  call->pageWidth = width;
  call->pageHeight = height;

  _regioninfo* head = nullptr;
  _regioninfo* tail = nullptr;
  bool cancelled = false;
  for (const _seg_regioninfo* in = seg; in && !cancelled; in = in->next) {
    _regioninfo* region = new (std::nothrow) _regioninfo;
    if (!region) {
      charlib::FreeRegionList(head);
      charlib::FreeCharList(call->pendingFirst);
      releaseTrie();
      return nullptr;
    }
    std::memset(region, 0, sizeof *region);
    charlib::InitRegionNode(region);
    region->left = in->left;
    region->top = in->top;
    region->right = in->right;
    region->bottom = in->bottom;
    region->flags = in->flags;
    (tail ? tail->next : head) = region;
    tail = region;
    _lineinfo* lastLine = nullptr;

    for (const _seg_lineinfo* line = in->lines; line; line = line->next) {
      // A line holds the low byte of its count in boxes; a longer chain than the count says
      // (a count of 256 or more) is read whole and cut into lines of at most 255 boxes.
      int total = line->nChars & 0xFF;
      if ((line->nChars & 0xFFFF) > 0xFF) {
        total = 0;
        for (const _seg_charinfo* b = line->chars; b && total < (line->nChars & 0xFFFF); b = b->next) ++total;
      }
      const _seg_charinfo* chunk = line->chars;
      for (int done = 0; done < total || (done == 0 && total == 0);) {
        const int count = std::min(total - done, kMaxLineBoxes);
        const int n = BuildBoxRecords(line, chunk, count, *call);
        for (int i = 0; i < count && chunk; ++i) chunk = chunk->next;
        done += std::max(count, 1);
        if (n == 0) continue;
        MeasureLine(n, *call);
        const LineMetrics& m = call->metrics;
        const int minSize = (m.halfAlong + 3) / 5;

        _lineinfo* node = new (std::nothrow) _lineinfo;
        if (!node) {
          // The region keeps no lines; the characters waiting for this region go too.
          charlib::FreeLineList(region->lines);
          region->lines = nullptr;
          region->nLines = 0;
          lastLine = nullptr;
          charlib::FreeCharList(call->pendingFirst);
          call->pendingFirst = call->pendingLast = nullptr;
          call->waitingLine = nullptr;
          continue;
        }
        std::memset(node, 0, sizeof *node);
        charlib::InitLineNode(node);
        node->left = line->left;
        node->top = line->top;
        node->right = line->right;
        node->bottom = line->bottom;
        (lastLine ? lastLine->next : region->lines) = node;
        lastLine = node;

        for (int i = 0; i < n; ++i) {
          const BoxRecord& b = call->boxes[i];
          WindowSlot& s = call->slot[call->counter % 3];
          int g;
          if (i == 0) {
            g = std::max(0, b.leftL - b.lineLeftL);
            s.gapKind = g > 0 ? 2 * (g / (m.charAlong + 2)) : 0;
          } else {
            g = std::max(0, call->gap[i]);
            s.gapKind = g > 2 * m.charAlong ? 2 : g > (m.charAlong + 2) / 3 ? 1 : 0;
          }
          s.lineEnd = b.index == 0 && call->counter != 0 ? 1 : 0;
          call->boxAlong = b.along;
          call->boxAcross = b.across;
          call->boxVertical = call->lineVertical ? 1 : 0;
          call->boxClass = b.boxFlags & 0x7F;
          call->boxIndex = b.index;
          call->current = b;
          if (b.along < minSize && b.across < minSize && !(b.boxFlags & 0x60)) continue;

          std::int32_t cls[11], dist[11];
          if (std::size_t(b.along + 7) / 8 * b.across > std::size_t(kMaxCropBytes)) {
            // Too large to crop: entered as 、 without classification.
            cls[0] = 7300, dist[0] = 0, cls[1] = -1;
            call->candAux[0] = 0;
            CommitToWindow(*call, cls, dist, call->counter, 10);
            ++call->counter;
            continue;
          }
          const int x0 = b.leftL, x1 = b.leftL + b.along - 1;
          const int y0 = call->lineVertical ? b.topL - b.across + 1 : b.topL;
          const int y1 = call->lineVertical ? b.topL : b.topL + b.across - 1;
          RECG_CANDIDATES cand{};
          const int found = ClassifyBox(*call, x0, x1, y0, y1, 2 * m.halfAlong, 2 * m.halfAcross, cand,
                                        call->lineVertical ? 'V' : 'H', 1);
          const int k = std::min(found, 10);
          for (int j = 0; j < k; ++j) {
            call->candCls[j] = cand.cls[j];
            call->candDist[j] = cand.dist[j];
            call->candAux[j] = static_cast<std::int16_t>(cand.aux[j]);
          }
          call->candCls[k] = -1;
          if (k == 0) call->candAux[0] = 0;
          SecondStageGate(*call, k);
        }
        call->waitingLine = node;
        ++region->nLines;
        if (cancel && cancel() != 0) cancelled = true;
      }
    }
  }

  if (!cancelled && call->counter > 0) {
    // Flush: the last committed character leaves the window.
    call->flushing = true;
    ContextFix(*call, call->counter);
    call->flushing = false;
    EmitCharacter(*call, (call->counter + 2) % 3);
  }
  // After a cancel the last character stays out; the characters before it still go to their
  // line. Without a cancel the last line's text is reported too.
  CloseWaitingLine(*call);
  charlib::FreeCharList(call->pendingFirst);
  call->pendingFirst = call->pendingLast = nullptr;
  if (!cancelled && !text.empty()) ReportLine(*call);
  if (withDictionary) PostPass(*call, head);
  releaseTrie();
  return head;
}

}  // namespace
}  // namespace kglyphset

_regioninfo* KX_KGLYPHSET_RecogIdx(unsigned char* bits, int width, int height, _seg_regioninfo* seg,
                                   int reserved, char* dictDir, void* kglyph, void (*lineOut)(char*),
                                   int (*cancel)()) {
  static_cast<void>(reserved);
  return kglyphset::Recognise(bits, width, height, seg, dictDir, kglyph,
                              lineOut, cancel, true);
}

_regioninfo* KX_KGLYPHSET_RecogIdx_NODYNAMIC(unsigned char* bits, int width, int height, _seg_regioninfo* seg,
                                             int reserved, char* dictDir, void* kglyph,
                                             void (*lineOut)(char*), int (*cancel)()) {
  static_cast<void>(reserved);
  return kglyphset::Recognise(bits, width, height, seg, dictDir, kglyph,
                              lineOut, cancel, false);
}
