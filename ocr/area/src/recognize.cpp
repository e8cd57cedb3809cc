// recognize.cpp - COCREngine: recognition of a laid-out page by language, and the Latin passes.
#include <algorithm>
#include <cstring>

#include "area/ocr_engine.h"
#include "area/progress_windows.h"

namespace area {

using platform::GlobalAlloc;
using platform::GlobalFree;
using platform::kGmemMoveable;
using platform::kGmemZeroInit;

namespace {

// Recognition of a page starts in Recognize, which picks the path by recLetter: 'E' sends the
// whole page to the Latin recogniser, other letters read the Latin regions first and then segment
// and recognise the rest. Each pass hands its library a copy of the page plane and a linked list
// of blocks in layout order. Results come back in that order, and their line counts are written to
// the columns, which later tells how to interleave Latin text with the other text. Marks in the
// text carry indexes into the records, so both must grow together. Result lists are released
// through the library that made them.
void NoLine(char*) {}
int NeverCancel() { return 0; }

// The comparison is strict, so a box whose left equals its right is refused.
bool HasArea(const CBox& b) { return b.left < b.right && b.top < b.bottom; }

// The blocks the recognisers get, in layout order: text regions of the given flags, and the
// cells of tables (their grids rebuilt on `gridPage`). Each block names the column it stands for.
struct Block {
  CColumn* column;
  int direction;
};

// Results are matched to blocks by position alone, so two calls for the same results must give the
// same order. Passing no gridPage leaves the tables as an earlier call built them.
std::vector<Block> CollectBlocks(CImageBound* root, CPageImage* gridPage, const GridLibrary& grid, int32_t textMask) {
  std::vector<Block> blocks;
  for (CRectRoot* child = root->FirstChild(); child; child = root->NextChild()) {
    if (child->flags == kRegionTable) {
      auto* table = static_cast<CTable*>(child);
      if (gridPage) {
        if (table->Grid()) table->Clear();
        table->BuildGrid(gridPage, grid);
        // Cells are built only when the new grid has left the table without children.
        if (table->ChildCount() == 0 && table->Grid()) table->BuildCells();
      }
      for (int i = 0; i < table->ChildCount(); ++i) {
        auto* cell = static_cast<CColumn*>(table->Child(i));
        if (HasArea(*cell)) blocks.push_back({cell, 0});
      }
    } else if ((child->flags & textMask) && (child->flags == kRegionHorizontal || child->flags == kRegionVertical ||
                                             child->flags == kRegionLatin)) {
      if (HasArea(*child)) blocks.push_back({static_cast<CColumn*>(child), child->flags == kRegionVertical ? 1 : 0});
    }
  }
  return blocks;
}

// Pairs the n-th result with the n-th block. If the results run out, or there are none, the
// remaining columns keep the counts they had.
template <class Region>
void PairLineCounts(const std::vector<Block>& blocks, const Region* results) {
  const Region* r = results;
  for (const Block& b : blocks) {
    if (!r) break;
    b.column->lineCount = r->nLines;
    r = r->next;
  }
}

int CountRegionChars(const _regioninfo* r) {
  int n = 0;
  for (; r; r = r->next)
    for (const _lineinfo* l = r->lines; l; l = l->next)
      for (const _charinfo* c = l->chars; c; c = c->next) ++n;
  return n;
}

// Counts by the words' own totals, a negative total counting as 0; RecognizeLatinPage takes a sum
// of 0 as nothing recognised.
int CountLatinChars(const _regioninfoeng* r) {
  int n = 0;
  for (; r; r = r->next)
    for (const _lineinfoeng* l = r->lines; l; l = l->next)
      for (const _wordinfoeng* w = l->words; w; w = w->next) n += std::max<int>(0, w->nChars);
  return n;
}

// The links point into the vector, so it is sized once before any address is taken and must not
// grow or be copied afterwards. The object has to outlive the library call that walks it. No
// blocks give a null head.
struct RecBlockList {
  std::vector<_recblock> nodes;
  _recblock* Head() { return nodes.empty() ? nullptr : nodes.data(); }
  explicit RecBlockList(const std::vector<Block>& blocks) {
    nodes.resize(blocks.size());
    for (size_t i = 0; i < blocks.size(); ++i) {
      const CColumn* c = blocks[i].column;
      nodes[i] = {blocks[i].direction, c->left, c->top, c->right, c->bottom, i + 1 < blocks.size() ? &nodes[i + 1] : nullptr};
    }
  }
};

// Same linking as RecBlockList, but the fields run top, bottom, left, right and are 16-bit, so
// coordinates must stay within 32767.
struct LatinBlockList {
  std::vector<_recblockeng> nodes;
  _recblockeng* Head() { return nodes.empty() ? nullptr : nodes.data(); }
  explicit LatinBlockList(const std::vector<Block>& blocks) {
    nodes.resize(blocks.size());
    for (size_t i = 0; i < blocks.size(); ++i) {
      const CColumn* c = blocks[i].column;
      nodes[i] = {int16_t(c->top), int16_t(c->bottom), int16_t(c->left), int16_t(c->right),
                  i + 1 < blocks.size() ? &nodes[i + 1] : nullptr};
    }
  }
};

// Initialises the Latin recogniser once per process with the data folder.
void EnsureLatinReady(const std::string& dataFolder) {
  static bool done = false;
  LatinLibrary& lib = Libraries().latin;
  if (done || !lib.init) return;
  // Set before the call, so initialisation is tried once whatever its outcome and the first data
  // folder holds for the process. A library without init leaves it unset, and a later call can
  // still succeed.
  done = true;
  CDictInfo info{};
  info.tag = 101;
  info.last = 1;
  const std::string path = dataFolder + "\\";
  // The structure starts zeroed and the last byte is not written, so a path that is too long is
  // cut but still ends in a zero.
  std::strncpy(info.path, path.c_str(), sizeof info.path - 1);
  lib.init(info.path, info);
}

}  // namespace

// Gives the caller a new block to own, or null when there is no plane, no memory or no lock.
HGLOBAL COCREngine::CopyPlane() const {
  if (!page_ || !page_->plane) return nullptr;
  const size_t bytes = page_->PlaneBytes();
  HGLOBAL copy = GlobalAlloc(kGmemMoveable | kGmemZeroInit, bytes);
  if (!copy) return nullptr;
  LockedBlock from(page_->plane), to(copy);
  // The size test keeps the copy from reading past a plane block smaller than the page's
  // dimensions call for.
  if (!from || !to || from.size() < bytes) {
    GlobalFree(copy);
    return nullptr;
  }
  std::memcpy(to.get(), from.get(), bytes);
  return copy;
}

// A 1-bit page is left as it is. With regions, either the whole page is converted with an empty
// frame (24-bit and colourFrame) or each region by itself; without regions PreparePage does the
// work.
void COCREngine::BinarizeForRecognition() {
  if (!page_ || page_->bitsPerPixel == 1) return;
  if (root_ && root_->ChildCount() > 0) {
    if (page_->bitsPerPixel == 24 && colourFrame) {
      PlaneRect frame{0, 0, 0, 0};
      page_->BinarizeWithFrame(&frame);
      return;
    }
    for (int i = 0; i < root_->ChildCount(); ++i) {
      const CRectRoot* c = root_->Child(i);
      // Right and bottom are inclusive, so on a page 2480 wide the right edge is held to 2479.
      page_->BinarizeRect(c->left, c->top, std::min(c->right, page_->width - 1), std::min(c->bottom, page_->height - 1));
    }
    return;
  }
  PreparePage();
}

// Letters other than 'J' and 'K' use the Chinese library. Segmenting, recognising and freeing must
// all go through the same choice, as each works on lists the library made.
const SegmenterLibrary* COCREngine::SegmenterOfLetter() const {
  EngineLibraries& libs = Libraries();
  if (recLetter == 'J') return &libs.japanese;
  if (recLetter == 'K') return &libs.korean;
  return &libs.chinese;
}

// Returns 0 only when the plane could not be copied. A 1 does not promise segments: the caller
// must test *out, which stays null without a usable library or without blocks.
int COCREngine::SegmentText(_seg_regioninfo** out) {
  *out = nullptr;
  BinarizeForRecognition();
  page_->SetRecognitionImage(nullptr);
  HGLOBAL copy = CopyPlane();
  if (!copy) return 0;
  CPageImage temp;
  // The grids are built on the copy, so what that changes in the image reaches the recogniser but
  // not the page's own plane.
  temp.AttachPlane(copy, page_->width, page_->height);
  const std::vector<Block> blocks = CollectBlocks(root_.get(), &temp, Libraries().grid, kRegionHorizontal | kRegionVertical);
  RecBlockList list(blocks);
  const SegmenterLibrary* seg = SegmenterOfLetter();
  if (seg->Usable() && list.Head()) {
    std::string folder = dataFolder_ + "\\";
    *out = seg->segImg(copy, short(page_->width), short(page_->height), list.Head(), folder.data());
  }
  PairLineCounts(blocks, *out);
  // The copy is taken from temp before the page receives it, so that only one image holds the
  // handle. RecognizeText fetches it from there.
  temp.DetachPlane();
  page_->SetRecognitionImage(copy);
  return 1;
}

// Returns 1 only if at least one character was found. On 0 *out may still hold an empty list,
// which the caller has to free.
int COCREngine::RecognizeText(_seg_regioninfo* seg, _regioninfo** out) {
  // The progress windows' classes are registered at every recognition (a second registration
  // answers 0 and changes nothing); no window is made: the line sink drops the recognisers' lines
  // and the cancel poll never cancels.
  win::RegisterChildWindowClass();
  win::RegisterPopupWindowClass();
  *out = nullptr;
  const SegmenterLibrary* lib = SegmenterOfLetter();
  HGLOBAL image = page_->GetRecognitionImage();
  if (lib->Usable() && seg && image) {
    // The libraries for 'J' and 'K' get the folder with a closing backslash and no cancel poll;
    // the other gets the bare folder, an output letter and a flag for 'B'.
    if (recLetter == 'J' || recLetter == 'K') {
      std::string folder = dataFolder_ + "\\";
      *out = lib->recog(seg, image, short(page_->width), short(page_->height), folder.data(), 0, 0, 0, NoLine, nullptr);
    } else {
      std::string folder = dataFolder_;
      // An outLetter of 'E' falls back to the recognition letter: 'B' with 'E' passes 'B', while
      // 'B' with 'G' passes 'G'.
      const char letter = outLetter == 'E' ? recLetter : outLetter;
      *out = lib->recog(seg, image, short(page_->width), short(page_->height), folder.data(), letter,
                        recLetter == 'B' ? 1 : 0, 0, NoLine, NeverCancel);
    }
  }
  // The image served this one call and is dropped only now, after the recogniser has read it.
  page_->SetRecognitionImage(nullptr);
  if (*out) {
    // Collected without a grid page, the blocks are those SegmentText used, and the recognised
    // line counts replace the segmented ones.
    const std::vector<Block> blocks = CollectBlocks(root_.get(), nullptr, GridLibrary{}, kRegionHorizontal | kRegionVertical);
    PairLineCounts(blocks, *out);
  }
  return *out && CountRegionChars(*out) > 0 ? 1 : 0;
}

// On 1 the caller owns the list and releases it after loading; on 0 everything is already released
// and *out is null.
int COCREngine::RecognizeLatinPage(_regioninfoeng** out) {
  *out = nullptr;
  BinarizeForRecognition();
  page_->SetRecognitionImage(nullptr);
  HGLOBAL copy = CopyPlane();
  if (!copy) return 0;
  CPageImage temp;
  temp.AttachPlane(copy, page_->width, page_->height);
  // Latin regions join the text regions and table cells here, since one recogniser reads the whole
  // page.
  const std::vector<Block> blocks =
      CollectBlocks(root_.get(), &temp, Libraries().grid, kRegionHorizontal | kRegionVertical | kRegionLatin);
  LatinBlockList list(blocks);
  LatinLibrary& lib = Libraries().latin;
  if (lib.Usable()) {
    EnsureLatinReady(dataFolder_);
    // The recogniser reads the copy, from which the grids' rules were cleared.
    LockedBlock bits(copy);
    if (bits) *out = lib.recog(bits.get(), short(page_->width), short(page_->height), list.Head(), nullptr, nullptr);
  }
  if (!*out || CountLatinChars(*out) == 0) {
    if (*out) lib.release(*out);
    *out = nullptr;
    return 0;
  }
  PairLineCounts(blocks, *out);
  return 1;
}

// Reads only the regions flagged Latin, taking no table cells. Each test that can end the call
// early comes before the copy is made, so those exits have nothing to free.
int COCREngine::RecognizeLatinRegions(_regioninfoeng** out) {
  *out = nullptr;
  page_->SetRecognitionImage(nullptr);
  LatinLibrary& lib = Libraries().latin;
  if (!lib.Usable()) return 0;
  std::vector<Block> blocks;
  for (int i = 0; i < root_->ChildCount(); ++i) {
    CRectRoot* c = root_->Child(i);
    if (c->flags == kRegionLatin) blocks.push_back({static_cast<CColumn*>(c), 0});
  }
  // A page without Latin regions starts no Latin recogniser.
  if (blocks.empty()) return 0;
  HGLOBAL copy = CopyPlane();
  if (!copy) return 0;
  LatinBlockList list(blocks);
  EnsureLatinReady(dataFolder_);
  {
    LockedBlock bits(copy);
    if (bits) *out = lib.recog(bits.get(), short(page_->width), short(page_->height), list.Head(), nullptr, nullptr);
  }
  // The braces above end the lock before the block is freed.
  GlobalFree(copy);
  // Clearing comes before pairing, so that the line counts written next are the ones that stay.
  for (const Block& b : blocks) b.column->Clear();
  PairLineCounts(blocks, *out);
  return *out ? 1 : 0;
}

// Turns the list into marked text and matching records, with region and index numbers starting at
// 0; AppendLatinResults then moves them behind what the store already holds.
int COCREngine::MergeLatinResult(const _regioninfoeng* list) {
  if (!list) return 0;
  std::vector<uint8_t> text;
  std::vector<OCRCharInfo> recs;
  uint16_t index = 0;
  int region = -1;
  for (auto* r = list; r; r = r->next) {
    int lineIndex = 0;
    for (auto* l = r->lines; l; l = l->next, ++lineIndex) {
      int charIndex = 0;
      for (auto* w = l->words; w; w = w->next) {
        // Spaces are plain bytes without a mark or record, so they use up no index.
        for (int s = 0; s < w->spaces; ++s) text.push_back(' ');
        for (auto* c = w->chars; c; c = c->next, ++charIndex) {
          // A character without candidates, or with a first code above 128, is shown as '~'.
          const uint16_t first = c->nCand > 0 ? c->code[0] : '~';
          const uint8_t shown = first <= 128 ? uint8_t(first) : '~';
          // The index is split low byte first: character 300 gives 44 and 1. AppendLatinResults
          // relies on this layout when it rewrites the two bytes.
          text.insert(text.end(), {kMarkByte, 0, shown, uint8_t(index & 0xFF), uint8_t(index >> 8), kMarkByte});
          OCRCharInfo rec{};
          rec.lineX = l->left, rec.lineTop = l->top;
          // Bounds are inclusive, so top 10 and bottom 29 make a thickness of 20.
          rec.lineThickness = int16_t(l->bottom - l->top + 1);
          rec.lineLength = int16_t(l->right - l->left + 1);
          // The number advances at a character, not at a region, so a region without any
          // characters uses none up.
          if (lineIndex == 0 && charIndex == 0) ++region;
          rec.region = int16_t(region);
          rec.line = uint8_t(lineIndex);
          rec.lineChars = charIndex == 0 ? 1 : 0;
          rec.index = uint8_t(charIndex);
          rec.kind = uint8_t(c->type & 0x7F);
          rec.cross = c->top, rec.along = c->left;
          rec.crossExtent = int16_t(c->bottom - c->top + 1);
          rec.alongExtent = int16_t(std::max(1, c->right - c->left + 1));
          const unsigned d = c->score[0];
          // The score falls into three bands: up to 80 gives 'A', 81 to 150 gives 'D', and 151 or
          // more gives 'E'.
          rec.confidence = d > 150 ? 'E' : d <= 80 ? 'A' : 'D';
          for (int k = 0; k < std::clamp<int>(c->nCand, 0, 10); ++k) {
            uint16_t code = c->code[k] > 128 ? uint16_t('~') : c->code[k];
            // A one-byte code goes into the high byte: 0x41 is stored as 0x4100.
            rec.candidates[k] = code < 256 ? uint16_t(code << 8) : code;
          }
          recs.push_back(rec);
          ++index;
        }
      }
      // An empty line gets its line end too, because AppendLatinResults hands out text by counting
      // lines.
      text.push_back('\r');
      text.push_back('\n');
    }
  }
  text.push_back('\r');
  text.push_back('\n');
  return AppendLatinResults(text, recs);
}

int COCREngine::AppendLatinResults(const std::vector<uint8_t>& added, const std::vector<OCRCharInfo>& addedRecords) {
  // Appended regions follow the highest region index of the store.
  int offset = 0;
  // If the highest region in the store is 4, Latin region 0 becomes 5; an empty store leaves the
  // numbers unchanged.
  for (const OCRCharInfo& r : records) offset = std::max(offset, r.region + 1);
  const size_t base = records.size();
  for (OCRCharInfo r : addedRecords) {
    r.region = int16_t(r.region + offset);
    records.push_back(r);
  }
  std::vector<uint8_t> latin = added;
  for (size_t i = 0; i < latin.size();) {
    // Only whole marks are rewritten, and each is skipped as a unit, so an index byte that equals
    // the mark byte does not start a false mark. With 300 records present, index 5 becomes 305,
    // stored as 49 and 1.
    if (latin[i] == kMarkByte && i + kMarkBytes <= latin.size()) {
      const size_t idx = (size_t(latin[i + 3]) | size_t(latin[i + 4]) << 8) + base;
      latin[i + 3] = uint8_t(idx & 0xFF), latin[i + 4] = uint8_t(idx >> 8);
      i += kMarkBytes;
    } else {
      ++i;
    }
  }
  // Rebuild in layout order; whatever no region claims stays at the end.
  const std::vector<uint8_t> old = std::move(text);
  text.clear();
  // These two editors serve only to find line ends in each text by the store's own rule.
  COCREditor oldView, latinView;
  oldView.text = old;
  latinView.text = latin;
  size_t oldAt = 0, latinAt = 0;
  // Moves up to the given number of lines to the new text and advances that source's position; it
  // stops quietly when the source runs out.
  auto take = [&](const COCREditor& from, size_t& at, int lines) {
    for (int k = 0; k < lines && at < from.text.size(); ++k) {
      const size_t end = from.LineEnd(at);
      text.insert(text.end(), from.text.begin() + long(at), from.text.begin() + long(end));
      at = end;
    }
  };
  // Each region claims its lineCount from its own source: a text region of 3 lines, a Latin one of
  // 2 and a text region of 4 take 3 old, 2 Latin and 4 old lines.
  if (root_) {
    for (int i = 0; i < root_->ChildCount(); ++i) {
      CRectRoot* c = root_->Child(i);
      if (c->flags == kRegionTable) {
        auto* t = static_cast<CTable*>(c);
        if (!t->Grid()) continue;
        for (int k = 0; k < t->ChildCount(); ++k) take(oldView, oldAt, static_cast<CColumn*>(t->Child(k))->lineCount);
      } else if (c->flags == kRegionHorizontal || c->flags == kRegionVertical) {
        take(oldView, oldAt, static_cast<CColumn*>(c)->lineCount);
      } else if (c->flags == kRegionLatin) {
        take(latinView, latinAt, static_cast<CColumn*>(c)->lineCount);
      }
    }
  }
  // Unclaimed text is kept, the old before the Latin, which includes the blank line
  // MergeLatinResult adds at the end.
  text.insert(text.end(), old.begin() + long(oldAt), old.end());
  text.insert(text.end(), latin.begin() + long(latinAt), latin.end());
  lineCount = CountAllLines();
  return 1;
}

int COCREngine::Recognize() {
  Reset();
  if (!page_ || !root_ || root_->ChildCount() == 0) return kx70::kNothingRecognised;
  if (recLetter == 'E') {
    _regioninfoeng* latin = nullptr;
    if (RecognizeLatinPage(&latin)) {
      LoadLatinResults(latin);
      Libraries().latin.release(latin);
      resultFlag = 1;
      AssembleText(true);
    }
  } else {
    _regioninfoeng* latin = nullptr;
    // This has to run before SegmentText: if it yields nothing, the Latin regions are turned into
    // horizontal ones below and are then segmented with the rest.
    RecognizeLatinRegions(&latin);
    if (!latin) {
      for (int i = 0; i < root_->ChildCount(); ++i) {
        CRectRoot* c = root_->Child(i);
        if (c->flags == kRegionLatin) root_->ReplaceChild(c, kRegionHorizontal);
      }
    }
    // Clearing the pointer after the release makes a second call do nothing.
    auto mergeLatin = [&]() {
      if (!latin) return;
      MergeLatinResult(latin);
      Libraries().latin.release(latin);
      latin = nullptr;
    };
    _seg_regioninfo* seg = nullptr;
    SegmentText(&seg);
    const SegmenterLibrary* lib = SegmenterOfLetter();
    if (!seg) {
      page_->SetRecognitionImage(nullptr);
      if (!latin) return kx70::kNothingRecognised;
      // Latin text alone: it becomes the store's content.
      loadedFlag = 1;
      text.clear();
      // One blank record takes index 0, so the first Latin character is rebased to index 1.
      records.assign(1, OCRCharInfo{});
      mergeLatin();
    } else {
      _regioninfo* result = nullptr;
      const int found = RecognizeText(seg, &result);
      // The segments are needed until RecognizeText returns and are freed whether or not it found
      // anything.
      lib->freeSeg(seg);
      if (found) {
        LoadRegionResults(result);
        lib->freeRgn(result);
        // Merging follows loading, because it appends to the loaded records and weaves its lines
        // into the loaded text.
        mergeLatin();
        AssembleText();
      } else {
        if (result) lib->freeRgn(result);
        if (!latin) return kx70::kNothingRecognised;
        loadedFlag = 1;
        text.clear();
        records.assign(1, OCRCharInfo{});
        mergeLatin();
      }
    }
    resultFlag = 1;
  }
  BeforePageFile();
  // The page file is attempted even when the text is empty, and a failed write takes precedence
  // over the empty-text result.
  if (writePageFiles && !WritePageFile()) return kx70::kNotWritten;
  return text.empty() ? kx70::kNothingRecognised : kx70::kOk;
}

}  // namespace area
