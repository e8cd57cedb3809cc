// RowSplit.cpp - the Chinese line segmenter and recogniser on Tesseract 5.
#include "rowsplit_cn/RowSplit.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ocrlept/plane_pix.h"
#include "platform/codepage.h"
#include "platform/globalmem.h"
#include "platform/ordinals.h"

// The number gap at 6 is deliberate to keep: KX_CHN40_FreeRecogInfo is exported as 7, so closing
// the gap would move it for anyone who binds by number.
SUITE_ORDINALS({1, "KX_CHN40_Init"}, {2, "KX_CHN40_Term"}, {3, "KX_CHN40_SegImg"}, {4, "KX_CHN40_Recog"},
               {5, "KX_CHN40_FreeSegInfo"}, {7, "KX_CHN40_FreeRecogInfo"})

namespace {

// The recognised character counts as the first candidate, so at most nine alternatives follow it
// in code[] and score[].
constexpr int kMaxCandidates = 10;
// One blank row or column inside a line is bridged and two split it: ink at 0-4 and 6-9 is one
// run, ink at 0-4 and 7-9 is two.
constexpr int kMinLineGap = 1;

// The mutex guards both the folder and the engines. KX_CHN40_Recog holds it for the whole
// recognition, so calls run one after another, and the sink and cancel callbacks run under it:
// they must not call Init, Term or Recog, as the mutex is not recursive.
struct State {
  std::mutex mutex;
  std::string dataFolder;
  // The key is the language alone. Once an engine exists, a different data folder has no effect on
  // that language until KX_CHN40_Term empties the map.
  std::map<std::string, std::unique_ptr<tesseract::TessBaseAPI>> engines;
};

State& TheState() {
  static State s;
  return s;
}

// Removes every trailing separator of either kind, so "/data//" becomes "/data".
std::string StripSeparator(std::string s) {
  while (!s.empty() && (s.back() == '\\' || s.back() == '/')) s.pop_back();
  return s;
}

// The caller must hold the state's mutex. The map owns the engine, so the returned pointer is good
// until KX_CHN40_Term. A failure is not remembered: null is returned and the next call tries
// again.
tesseract::TessBaseAPI* EngineFor(const std::string& lang, const std::string& dataFolder) {
  State& s = TheState();
  auto found = s.engines.find(lang);
  if (found != s.engines.end()) return found->second.get();
  const std::string folder = ocrlept::TessdataFolder(dataFolder, lang);
  if (folder.empty()) return nullptr;
  auto api = std::make_unique<tesseract::TessBaseAPI>();
  if (api->Init(folder.c_str(), lang.c_str(), tesseract::OEM_LSTM_ONLY) != 0) return nullptr;
  api->SetVariable("debug_file", "/dev/null");
  // The plain pointer is taken before the move, which leaves api empty.
  tesseract::TessBaseAPI* raw = api.get();
  s.engines.emplace(lang, std::move(api));
  return raw;
}

int CodePageOf(int letter) {
  switch (letter) {
    case 'B': return platform::kCpBig5;
    case 'J': return platform::kCpShiftJis;
    case 'H': return platform::kCpEucKr;
    default: return platform::kCpGbk;
  }
}

// One character's code, lead byte first in memory (the low half).
uint16_t CodeOf(const std::string& utf8, int codePage) {
  auto bytes = platform::Convert(utf8, platform::kCpUtf8, codePage);
  // Whatever does not come out as one or two bytes becomes '?', which is a one-byte code and is
  // therefore handled like a Latin character further on.
  if (!bytes || bytes->empty() || bytes->size() > 2) return '?';
  const auto b0 = uint8_t((*bytes)[0]);
  if (bytes->size() == 1) return b0;
  // The GBK bytes D6 D0 give 0xD0D6. A zero high half thus marks a one-byte code, and the callers
  // test for exactly that.
  return uint16_t(b0 | (uint8_t((*bytes)[1]) << 8));
}

// Confidence 100 gives 0, 60 gives 80 and 0 gives 200. The clamp keeps the value in range for the
// unsigned cast, and the added half rounds to the nearest whole number.
uint16_t DistanceOf(float confidence) {
  const float c = std::clamp(confidence, 0.0f, 100.0f);
  return uint16_t(2.0f * (100.0f - c) + 0.5f);
}

// Both ends are inclusive and count from the start of the profile, so the block's or column's
// origin must be added to get page pixels.
struct Span {
  int from, to;
};

// Runs of profile entries above zero, gaps of at most kMinLineGap joined.
std::vector<Span> Runs(const std::vector<int>& profile) {
  std::vector<Span> runs;
  int start = -1, lastInk = -1;
  // For {0,3,2,0,1,0,0,4} the single zero at 3 is bridged, while the two zeros at 5 and 6 close
  // the run {1,4} when index 7 is reached; {7,7} is added after the loop.
  for (int i = 0; i < int(profile.size()); ++i) {
    if (profile[size_t(i)] == 0) continue;
    if (start < 0) {
      start = i;
    } else if (i - lastInk - 1 > kMinLineGap) {
      runs.push_back({start, lastInk});
      start = i;
    }
    lastInk = i;
  }
  // The last run has no later ink to close it. A profile of zeros leaves start at -1 and gives an
  // empty list.
  if (start >= 0) runs.push_back({start, lastInk});
  return runs;
}

// Pixel x = 10 is in byte 1 of its row, shifted down by 5. There is no range check, so the caller
// must keep x and y inside the plane.
bool Bit(const uint8_t* plane, size_t rowBytes, int x, int y) {
  return (plane[size_t(y) * rowBytes + size_t(x >> 3)] >> (7 - (x & 7))) & 1;
}

// Returns a new region owned by the caller and never null, with its box clipped to the page. The
// engine's box is inclusive on all sides, hence the width - 1 and height - 1 limits.
_seg_regioninfo* SegmentBlock(const uint8_t* plane, int width, int height, const _recblock& b) {
  auto* region = new _seg_regioninfo{};
  const int left = std::max(0, b.left), top = std::max(0, b.top);
  const int right = std::min(width - 1, b.right), bottom = std::min(height - 1, b.bottom);
  region->left = left, region->top = top, region->right = right, region->bottom = bottom;
  // Bit 0 marks vertical text; ReadRegion tests it to choose between block and column reading.
  region->flags = b.direction == 1 ? 1 : 0;
  // A block that lies wholly off the page still gives a region, without lines, so the regions stay
  // in step with the blocks.
  if (right < left || bottom < top) return region;
  const size_t rowBytes = (size_t(width) + 7) / 8;
  const bool vertical = b.direction == 1;
  // Vertical text counts ink per pixel column and horizontal text per pixel row, so blank
  // stretches between lines show up as zeros.
  std::vector<int> profile(size_t(vertical ? right - left + 1 : bottom - top + 1), 0);
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x)
      if (Bit(plane, rowBytes, x, y)) ++profile[size_t(vertical ? x - left : y - top)];
  // Points at the link to fill next, which appends in order without a special case for the first
  // line.
  _seg_lineinfo** tail = &region->lines;
  for (const Span& s : Runs(profile)) {
    // A line is tight only in the direction of the profile; in the other one it spans the whole
    // clipped block.
    auto* line = new _seg_lineinfo{};
    if (vertical) {
      line->left = left + s.from, line->right = left + s.to, line->top = top, line->bottom = bottom;
    } else {
      line->left = left, line->right = right, line->top = top + s.from, line->bottom = top + s.to;
    }
    *tail = line;
    tail = &line->next;
    ++region->nLines;
  }
  // Vertical columns read from the right.
  if (vertical && region->lines) {
    // Runs come out left to right, so the links are turned round in place: columns 1, 2, 3 become
    // 3, 2, 1. Nothing may be appended through tail after this, as it no longer points at the end.
    _seg_lineinfo* reversed = nullptr;
    for (_seg_lineinfo* l = region->lines; l;) {
      _seg_lineinfo* next = l->next;
      l->next = reversed;
      reversed = l;
      l = next;
    }
    region->lines = reversed;
  }
  return region;
}

// Each next pointer is read before its node is deleted. Null is accepted, and character lists are
// freed too, although SegmentBlock makes none.
void FreeSegList(_seg_regioninfo* seg) {
  while (seg) {
    for (_seg_lineinfo* l = seg->lines; l;) {
      for (_seg_charinfo* c = l->chars; c;) {
        _seg_charinfo* n = c->next;
        delete c;
        c = n;
      }
      _seg_lineinfo* n = l->next;
      delete l;
      l = n;
    }
    _seg_regioninfo* n = seg->next;
    delete seg;
    seg = n;
  }
}

// Frees characters, then their line, then the region, reading each link before the delete. Null
// and lists cut short by a cancel are both fine.
void FreeRecogList(_regioninfo* r) {
  while (r) {
    for (_lineinfo* l = r->lines; l;) {
      for (_charinfo* c = l->chars; c;) {
        _charinfo* n = c->next;
        delete c;
        c = n;
      }
      _lineinfo* n = l->next;
      delete l;
      l = n;
    }
    _regioninfo* n = r->next;
    delete r;
    r = n;
  }
}

// Takes the place of a null sink in KX_CHN40_Recog.
void NoLine(char*) {}

// A comma read between two Chinese characters, or after one at the end of the line, is the
// full-width comma of Chinese text: the recogniser gives the Latin one for either. Its word
// spaces go with it, as they came from the single-byte code.
void FullWidthCommas(_lineinfo* line, int codePage) {
  const uint16_t comma = CodeOf("\xEF\xBC\x8C", codePage);  // U+FF0C
  // A code page without the full-width comma yields '?' here; leaving the line alone keeps its
  // Latin commas from turning into question marks.
  if ((comma & 0xFF00) == 0) return;
  const _charinfo* before = nullptr;
  for (_charinfo* c = line->chars; c; before = c, c = c->next) {
    // The character before must be two-byte, so "3,000" keeps its comma. In a pair of commas after
    // a Chinese character neither changes, because each has a one-byte neighbour.
    if (c->code[0] != ',' || !before || before->type != 'H') continue;
    _charinfo* after = c->next;
    if (after && after->type != 'H') continue;
    // Only the first code is replaced; the other candidates and the scores stay as they were read.
    c->code[0] = comma;
    c->type = 'H';
    c->spaceKind = 0;
    if (after) after->spaceKind = 0;
  }
}

// The line's characters in the code page, a space before each that starts a word.
std::string LineText(const _lineinfo& line) {
  std::string text;
  for (const _charinfo* c = line.chars; c; c = c->next) {
    if (c->spaceKind) text += ' ';
    // The low half goes out first, so 0xD0D6 is written as the bytes D6 D0.
    text += char(c->code[0] & 0xFF);
    if (c->code[0] & 0xFF00) text += char(c->code[0] >> 8);
  }
  return text;
}

// Reads one region into `out` (lines in reading order, page coordinates).
// Reads the rectangle (page pixels, inclusive) and appends its lines to `out`.
void ReadBlock(tesseract::TessBaseAPI* api, const uint8_t* plane, int width, int height, int left, int top, int right,
               int bottom, int codePage, _regioninfo* out, RowSplitLineSink sink) {
  // A frame of white around the crop helps the line finder; with one of 10 pixels it read a
  // character at the foot of a block wrongly (支 as 文) that it reads right on the whole page.
  constexpr int kMargin = 32;
  // When an image step or the recognition fails, the function returns with nothing added, and the
  // region simply stays without these lines.
  ocrlept::PixPtr crop = ocrlept::PlaneToPix(plane, width, height, left, top, right, bottom);
  if (!crop) return;
  ocrlept::PixPtr framed(pixAddBorder(crop.get(), kMargin, 0));
  if (!framed) return;
  // Read with soft edges: hard ones make the recogniser add and confuse characters (plane_pix.h).
  ocrlept::PixPtr soft = ocrlept::SoftGrey(framed.get());
  if (!soft) return;
  // Tesseract finds the lines inside the block itself, so the line boxes from segmentation are not
  // used for horizontal text.
  api->SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
  api->SetImage(soft.get());
  // Has to follow SetImage, since the resolution belongs to the image that is set.
  api->SetSourceResolution(300);
  if (api->Recognize(nullptr) != 0) return;
  std::unique_ptr<tesseract::ResultIterator> it(api->GetIterator());
  if (!it) return;
  // Takes recogniser coordinates back to the page: with left = 100, dx is 68, and a box starting
  // at 32, just inside the frame, starts at page pixel 100.
  const int dx = left - kMargin, dy = top - kMargin;
  _lineinfo** lineTail = &out->lines;
  while (*lineTail) lineTail = &(*lineTail)->next;
  _lineinfo* line = nullptr;
  _charinfo** charTail = nullptr;
  bool previousSingle = false;
  // Commas are settled before the text is built, so the sink receives the same codes as the list.
  // The pointer handed to the sink is to a local string and ends with the call.
  auto finishLine = [&]() {
    if (!line) return;
    FullWidthCommas(line, codePage);
    if (sink) {
      std::string text = LineText(*line) + "\n";
      sink(text.data());
    }
    line = nullptr;
  };
  if (it->Empty(tesseract::RIL_SYMBOL)) return;
  do {
    // The first symbol opens a line in any case, so line and charTail are set before a character
    // is linked.
    if (!line || it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
      finishLine();
      line = new _lineinfo{};
      int l, t, r, b;
      it->BoundingBox(tesseract::RIL_TEXTLINE, &l, &t, &r, &b);
      // Tesseract's right and bottom edges lie one past the box and ours are inclusive, hence the
      // - 1: with dx = 68, 32 to 52 becomes 100 to 119.
      line->left = l + dx, line->top = t + dy, line->right = r - 1 + dx, line->bottom = b - 1 + dy;
      *lineTail = line;
      lineTail = &line->next;
      ++out->nLines;
      charTail = &line->chars;
      previousSingle = false;
    }
    std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_SYMBOL));
    // In a do loop, continue goes to the it->Next test, so an empty symbol is passed over without
    // stalling.
    if (!text || !text[0]) continue;
    auto* c = new _charinfo{};
    const uint16_t code = CodeOf(text.get(), codePage);
    const bool single = (code & 0xFF00) == 0;
    c->code[0] = code;
    // A character is as sure as its word: turned or garbled print often gives confident single
    // symbols in words the recogniser itself doubts.
    c->score[0] = DistanceOf(std::min(it->Confidence(tesseract::RIL_SYMBOL), it->Confidence(tesseract::RIL_WORD)));
    c->nCand = 1;
    tesseract::ChoiceIterator choices(*it);
    do {
      const char* alt = choices.GetUTF8Text();
      // The text belongs to the iterator and is not freed here. Once ten codes are held, the
      // remaining choices are walked without being stored.
      if (!alt || c->nCand >= kMaxCandidates) continue;
      const uint16_t altCode = CodeOf(alt, codePage);
      // Compared after conversion, so an alternative that ends up with the chosen character's code
      // is not listed again.
      if (altCode == code) continue;
      c->code[c->nCand] = altCode;
      // Alternatives keep their own confidence without the word's limit, so one can have a smaller
      // distance than the chosen character.
      c->score[c->nCand] = DistanceOf(choices.Confidence());
      ++c->nCand;
    } while (choices.Next());
    // The count test prevents a space at the start of a line. In "中 abc" the 'a' gets one, and in
    // "abc 中" the 中 does, through previousSingle; two Chinese words get none.
    if (it->IsAtBeginningOf(tesseract::RIL_WORD) && line->nChars > 0 && (single || previousSingle))
      c->spaceKind = 1;
    int l, t, r, b;
    it->BoundingBox(tesseract::RIL_SYMBOL, &l, &t, &r, &b);
    c->left = l + dx, c->top = t + dy, c->right = r - 1 + dx, c->bottom = b - 1 + dy;
    // 'S' is a digit, 'E' any other one-byte code including '?', and 'H' a two-byte code.
    // FullWidthCommas relies on 'H'.
    c->type = single ? ((code >= '0' && code <= '9') ? 'S' : 'E') : 'H';
    *charTail = c;
    charTail = &c->next;
    ++line->nChars;
    previousSingle = single;
  } while (it->Next(tesseract::RIL_SYMBOL));
  // No later symbol closes the last line, so it is finished here.
  finishLine();
}


// A column of vertical text: its characters (runs of the row profile) are laid side by side into
// one horizontal line, which the recogniser reads as such; boxes go back to the column.
void ReadColumn(tesseract::TessBaseAPI* api, const uint8_t* plane, int width, int height, const _seg_lineinfo& column,
                int codePage, _regioninfo* out, RowSplitLineSink sink) {
  constexpr int kGap = 12, kMargin = 10;
  const size_t rowBytes = (size_t(width) + 7) / 8;
  std::vector<int> profile(size_t(column.bottom - column.top + 1), 0);
  for (int y = column.top; y <= column.bottom; ++y)
    for (int x = column.left; x <= column.right; ++x)
      if (Bit(plane, rowBytes, x, y)) ++profile[size_t(y - column.top)];
  std::vector<Span> chars;
  const int w = column.right - column.left + 1;
  // Gaps inside a character (between its parts) are shorter than a tenth of the column's width.
  int start = -1, lastInk = -1;
  // With a column 40 wide the limit is 4: four blank rows stay inside a character and five split
  // it. Narrow columns use a limit of 2.
  for (int i = 0; i < int(profile.size()); ++i) {
    if (!profile[size_t(i)]) continue;
    if (start < 0) start = i;
    else if (i - lastInk - 1 > std::max(2, w / 10)) chars.push_back({start, lastInk}), start = i;
    lastInk = i;
  }
  if (start >= 0) chars.push_back({start, lastInk});
  if (chars.empty()) return;
  // For w = 40 and three characters the slots start at 10, 62 and 114, and the strip is 176 wide
  // and 60 high.
  int stripWidth = kMargin;
  std::vector<int> at;
  for (size_t k = 0; k < chars.size(); ++k) at.push_back(stripWidth), stripWidth += w + kGap;
  ocrlept::PixPtr strip(pixCreate(stripWidth + kMargin, w + 2 * kMargin, 1));
  if (!strip) return;
  for (size_t k = 0; k < chars.size(); ++k) {
    ocrlept::PixPtr piece = ocrlept::PlaneToPix(plane, width, height, column.left, column.top + chars[k].from,
                                                column.right, column.top + chars[k].to);
    if (!piece) return;
    // The character stands upright in the strip, at its place along the line.
    const int ph = chars[k].to - chars[k].from + 1;
    // A new Pix is all zero, so the gaps and margins around the copied pieces stay white.
    pixRasterop(strip.get(), at[k], kMargin, w, ph, PIX_SRC, piece.get(), 0, 0);
  }
  ocrlept::PixPtr soft = ocrlept::SoftGrey(strip.get());
  if (!soft) return;
  // The strip is one line by construction, so the loop below needs no line breaks.
  api->SetPageSegMode(tesseract::PSM_SINGLE_LINE);
  api->SetImage(soft.get());
  api->SetSourceResolution(300);
  if (api->Recognize(nullptr) != 0) return;
  std::unique_ptr<tesseract::ResultIterator> it(api->GetIterator());
  // Tested before the line is allocated, so a column in which nothing is read adds no line.
  if (!it || it->Empty(tesseract::RIL_SYMBOL)) return;
  auto* line = new _lineinfo{};
  line->left = column.left, line->top = column.top, line->right = column.right, line->bottom = column.bottom;
  _lineinfo** tail = &out->lines;
  while (*tail) tail = &(*tail)->next;
  *tail = line;
  ++out->nLines;
  _charinfo** charTail = &line->chars;
  std::string text;
  do {
    std::unique_ptr<char[]> utf8(it->GetUTF8Text(tesseract::RIL_SYMBOL));
    if (!utf8 || !utf8[0]) continue;
    int l, t, r, b;
    it->BoundingBox(tesseract::RIL_SYMBOL, &l, &t, &r, &b);
    // The box centre picks the slot. With slots at 10, 62 and 114, a box from 64 to 100 has its
    // centre at 82 and belongs to slot 1; a centre in a gap goes to the slot before it.
    size_t k = 0;
    while (k + 1 < chars.size() && at[k + 1] <= (l + r) / 2) ++k;
    auto* c = new _charinfo{};
    c->code[0] = CodeOf(utf8.get(), codePage);
    c->score[0] = DistanceOf(std::min(it->Confidence(tesseract::RIL_SYMBOL), it->Confidence(tesseract::RIL_WORD)));
    c->nCand = 1;
    c->left = column.left, c->right = column.right;
    // The box is that of the source run, not of the symbol in the strip, so two symbols read from
    // one slot share a box.
    c->top = column.top + chars[k].from, c->bottom = column.top + chars[k].to;
    c->type = (c->code[0] & 0xFF00) ? 'H' : 'E';
    *charTail = c;
    charTail = &c->next;
    ++line->nChars;
    text += utf8.get();
  } while (it->Next(tesseract::RIL_SYMBOL));
  if (sink) {
    // The column's text is gathered in UTF-8 and converted once as a whole; no word spaces are put
    // in.
    std::string bytes = platform::ConvertLossy(text, platform::kCpUtf8, codePage) + "\n";
    sink(bytes.data());
  }
}

void ReadRegion(tesseract::TessBaseAPI* api, const uint8_t* plane, int width, int height, const _seg_regioninfo& seg,
                int codePage, _regioninfo* out, RowSplitLineSink sink) {
  // Box and flags are copied before the early return, so a region without lines still answers with
  // its place on the page.
  out->left = seg.left, out->top = seg.top, out->right = seg.right, out->bottom = seg.bottom;
  out->flags = seg.flags;
  if (seg.nLines <= 0 || seg.right < seg.left || seg.bottom < seg.top) return;
  if (!(seg.flags & 1)) {
    ReadBlock(api, plane, width, height, seg.left, seg.top, seg.right, seg.bottom, codePage, out, sink);
    return;
  }
  // Vertical text: each column (right to left) is one line.
  for (const _seg_lineinfo* column = seg.lines; column; column = column->next)
    ReadColumn(api, plane, width, height, *column, codePage, out, sink);
}

}  // namespace

// Null clears the stored folder. Engines that are already loaded are kept and go on using the
// folder they were made with.
int KX_CHN40_Init(char* dataFolder) {
  State& s = TheState();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.dataFolder = dataFolder ? StripSeparator(dataFolder) : std::string();
  return 1;
}

// Waits for a running recognition through the mutex, then destroys the engines. The folder stays
// stored, so a later KX_CHN40_Recog can load them again.
void KX_CHN40_Term(void) {
  State& s = TheState();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.engines.clear();
}

_seg_regioninfo* KX_CHN40_SegImg(void* image, short width, short height, _recblock* blocks, char*) {
  auto handle = static_cast<platform::HGLOBAL>(image);
  if (!handle || width <= 0 || height <= 0 || !blocks) return nullptr;
  auto* plane = static_cast<const uint8_t*>(platform::GlobalLock(handle));
  if (!plane) return nullptr;
  const size_t need = (size_t(width) + 7) / 8 * size_t(height);
  _seg_regioninfo* head = nullptr;
  // The size is checked before any pixel is read; a block too small for the stated size ends in
  // null, by way of the same unlock.
  if (platform::GlobalSize(handle) >= need) {
    _seg_regioninfo** tail = &head;
    bool anyLine = false;
    for (_recblock* b = blocks; b; b = b->next) {
      // The clipped right and bottom edges are written back into the caller's own block records.
      if (b->bottom > height - 1) b->bottom = height - 1;
      if (b->right > width - 1) b->right = width - 1;
      _seg_regioninfo* region = SegmentBlock(plane, width, height, *b);
      anyLine = anyLine || region->nLines > 0;
      *tail = region;
      tail = &region->next;
    }
    // The regions already made are freed here, as the caller gets null and could not free them.
    if (!anyLine) {
      FreeSegList(head);
      head = nullptr;
    }
  }
  platform::GlobalUnlock(handle);
  return head;
}

_regioninfo* KX_CHN40_Recog(_seg_regioninfo* seg, void* image, short width, short height, char* dataFolder,
                            int outLetter, int big5, int, RowSplitLineSink sink, RowSplitCancelPoll cancel) {
  auto handle = static_cast<platform::HGLOBAL>(image);
  if (!seg || !handle || width <= 0 || height <= 0) return nullptr;
  State& s = TheState();
  std::lock_guard<std::mutex> lock(s.mutex);
  // A folder given with the call goes before the one stored by KX_CHN40_Init.
  const std::string folder = dataFolder ? StripSeparator(dataFolder) : s.dataFolder;
  // big5 chooses only the language that is read; the output code page follows outLetter, so the
  // two can differ.
  tesseract::TessBaseAPI* api = EngineFor(big5 ? "chi_tra" : "chi_sim", folder);
  if (!api) return nullptr;
  auto* plane = static_cast<const uint8_t*>(platform::GlobalLock(handle));
  if (!plane) return nullptr;
  const size_t need = (size_t(width) + 7) / 8 * size_t(height);
  // Every return after GlobalLock succeeds has to unlock first.
  if (platform::GlobalSize(handle) < need) {
    platform::GlobalUnlock(handle);
    return nullptr;
  }
  if (!sink) sink = NoLine;
  const int codePage = CodePageOf(outLetter);
  _regioninfo* head = nullptr;
  _regioninfo** tail = &head;
  for (_seg_regioninfo* r = seg; r; r = r->next) {
    auto* out = new _regioninfo{};
    ReadRegion(api, plane, width, height, *r, codePage, out, sink);
    *tail = out;
    tail = &out->next;
    // Asked after the region is linked, so a cancel keeps what has been read and the list may be
    // shorter than the segmentation list.
    if (cancel && cancel()) break;
  }
  // Drops the image and the results but keeps the loaded language data, so the next call need not
  // load it again.
  api->Clear();
  platform::GlobalUnlock(handle);
  return head;
}

void KX_CHN40_FreeSegInfo(_seg_regioninfo* seg) { FreeSegList(seg); }

void KX_CHN40_FreeRecogInfo(_regioninfo* regions) { FreeRecogList(regions); }
