// JGLYPHSET.dll: the exports, the first-call initialisation, the main loop over regions, lines
// and boxes, the line measures, the commit window with the emission of result characters, and
// the digit/letter fix at the end of a call.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "charlib/japanese_classes.h"
#include "jglyph/jglyph.h"
#include "platform/paths.h"
#include "platform/records.h"
#include "state.h"

namespace jglyphset {
namespace {

constexpr int kSecondLevelBias = 16;
// A runaway or circular box list stops here.
constexpr std::size_t kMaxBoxesPerLine = 65535;

void NoLineOut(const char*) {}

void ReportInitError(Library& lib) {
  if (lib.messageHook)
    lib.messageHook("Init error!", "Message !");
  else
    std::fprintf(stderr, "JGLYPHSET: Init error! (jglyph.db or jcpost.db missing or damaged)\n");
}

std::optional<std::vector<std::uint8_t>> ReadFile(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return platform::ReadWholeFile(platform::ResolveCase(path));
}

bool Initialise(Library& lib, const char* dictDir) {
  if (lib.initialised) return true;
  if (!dictDir || !RVKX_JGLYPH_Initial(dictDir)) return false;
  const auto file = ReadFile(std::string(dictDir) + "\\jcpost.db");
  if (!file) return false;
  auto pairs = ParsePairTable(*file);
  if (!pairs) return false;
  lib.pairs = std::move(pairs);
  lib.bias.assign(charlib::kJapaneseClassCount, 0);
  for (int c = charlib::kJapaneseSecondLevel; c < charlib::kJapaneseKanjiCount; ++c) lib.bias[c] = kSecondLevelBias;
  lib.initialised = true;
  return true;
}

// The class of a character the line segmentation already read.
int ClassOfAscii(int ch) {
  switch (ch) {
    case '%': return 6667;
    case '.': return 6589;
    case '/': return 6615;
    case ':': return 6591;
    case ';': return 6592;
    case '\\': return 6616;
    default: break;
  }
  for (int c = charlib::kJapaneseFirstDigit; c < charlib::kJapaneseFirstSymbol; ++c)
    if (charlib::JapaneseClassLead(c) == ch) return c;
  return charlib::kJapaneseFirstSymbol;  // 、
}

bool IsDigitClass(int c) { return std::isdigit(charlib::JapaneseClassLead(c)) != 0; }
bool IsUpperClass(int c) { return std::isupper(charlib::JapaneseClassLead(c)) != 0; }
bool IsLowerClass(int c) { return std::islower(charlib::JapaneseClassLead(c)) != 0; }

void AppendText(std::string& text, int cls) {
  const std::uint16_t code = charlib::JapaneseClassCode(cls);
  if (code == 0) return;
  text += static_cast<char>(code & 0xFF);
  if ((code & 0xFF) >= 0x80) text += static_cast<char>(code >> 8);
}

void ReportLine(Library& lib) {
  lib.lineOut(lib.text.c_str());
  lib.lineOut("\n");
  lib.text.clear();
}

void AttachPending(Library& lib) {
  _lineinfo* line = lib.waitingLine;
  line->chars = lib.pendingFirst;
  int n = 0;
  for (_charinfo* c = lib.pendingFirst; c; c = c->next) ++n;
  line->nChars = static_cast<std::int16_t>(std::min(n, 0x7FFF));
  // Every character enters with category 0, so the line's letter is "S".
  for (_charinfo* c = lib.pendingFirst; c; c = c->next) c->type = (c->type & ~0xFF) | 'S';
  lib.waitingLine = nullptr;
  lib.pendingFirst = lib.pendingLast = nullptr;
}

}  // namespace

int ResultScore(int cls, int dist) {
  bool doubtful = (dist > 80 && cls >= 0) || (cls > 6354 && dist > 74);
  if (cls == 6612 && dist < 150) doubtful = false;
  int score = dist < 0 ? 0 : dist;
  if (dist < 150) score = doubtful ? std::max(score, 81) : std::min(score, 79);
  return std::min(score, 0xFFFF);
}

namespace {

void Emit(Library& lib, const Slot& slot) {
  const int b = slot.cls[0];
  const int d = slot.dist[0];
  auto* node = new (std::nothrow) _charinfo{};
  if (node) {
    const BoxRecord& box = slot.box;
    if (box.boxFlags & 0x80) {
      node->top = box.leftL;
      node->bottom = box.leftL + box.along - 1;
      node->right = box.topL;
      node->left = box.topL - box.across + 1;
    } else {
      node->top = box.topL;
      node->bottom = box.topL + box.across - 1;
      node->left = box.leftL;
      node->right = box.leftL + box.along - 1;
    }
    node->score[0] = static_cast<std::uint16_t>(ResultScore(b, d));
    int n = 0;
    node->code[n++] = static_cast<std::uint16_t>(b);
    for (int i = 0; i < kMaxCandidates && slot.committed[i] != -1 && n < kWindowCandidates; ++i)
      if (slot.committed[i] != b) node->code[n++] = static_cast<std::uint16_t>(slot.committed[i]);
    node->nCand = static_cast<std::int16_t>(n);
    node->type = box.cutFlag | ((box.boxFlags & 0x1C) ? 0x200 : 0) | (b > 6692 ? 0x800 : 0);
    if (b != -1 && slot.gapKind >= 2) node->spaceKind = slot.gapKind == 2 ? 2 : 4;
    if (lib.pendingLast)
      lib.pendingLast->next = node;
    else
      lib.pendingFirst = node;
    lib.pendingLast = node;
  }
  if (lib.waitingLine) AttachPending(lib);
  if (slot.lineEnd) ReportLine(lib);
  if (b != -1) {
    if (slot.gapKind >= 2) lib.text += ' ';
    AppendText(lib.text, b);
  }
}

// The three-character rules and the small-kana rules on slot p, then its emission.
void Finalise(Library& lib, int p, int q, int s) {
  SortCandidates(lib.window[p].cls, lib.window[p].dist, kWindowCandidates);
  RuleContext ctx;
  ctx.vertical = (lib.window[p].box.boxFlags & 0x80) != 0;
  ctx.boxIndex = lib.boxIndex;
  ctx.m = &lib.line.m;
  ContextRules(lib.window[q], lib.window[p], lib.window[s], ctx);
  SmallKanaRules(lib.window[q], lib.window[p], lib.window[s], ctx);
  Emit(lib, lib.window[p]);
}

// Digit/letter fix of one line, on code[0] (still class indexes).
void FixDigitsAndLetters(_lineinfo* line) {
  std::vector<_charinfo*> chars;
  for (_charinfo* c = line->chars; c; c = c->next) chars.push_back(c);
  auto cls = [&](std::size_t i) { return static_cast<int>(chars[i]->code[0]); };
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const bool hasPrev = i > 0, hasNext = i + 1 < chars.size();
    auto prevIs = [&](bool (*test)(int)) { return hasPrev && test(cls(i - 1)); };
    auto nextIs = [&](bool (*test)(int)) { return hasNext && test(cls(i + 1)); };
    const int lead = charlib::JapaneseClassLead(cls(i));
    if ((lead == 'l' || lead == 'I') && (nextIs(IsDigitClass) || prevIs(IsDigitClass))) chars[i]->code[0] = 6525;
    int now = charlib::JapaneseClassLead(cls(i));
    if ((now == 'o' || now == 'O') && (nextIs(IsDigitClass) || prevIs(IsDigitClass))) chars[i]->code[0] = 6524;
    now = charlib::JapaneseClassLead(cls(i));
    if ((now == '0' || now == 'o') && prevIs(IsUpperClass) && nextIs(IsUpperClass)) chars[i]->code[0] = 6548;
    now = charlib::JapaneseClassLead(cls(i));
    if ((now == '0' || now == 'O') && prevIs(IsLowerClass) && nextIs(IsLowerClass)) chars[i]->code[0] = 6574;
  }
}

// previous: the last box of the run before this one on the same input line, or null.
int GapKind(const LineWork& line, int i, const BoxRecord* previous) {
  const BoxRecord& b = line.boxes[i];
  const int charAlong = line.m.charAlong;
  if (i == 0 && !previous) {
    const int g = std::max(0, int(b.leftL) - int(b.lineLeftL));
    return g > 0 ? 2 * (g / (charAlong + 2)) : 0;
  }
  const BoxRecord& p = i == 0 ? *previous : line.boxes[i - 1];
  const int g = std::max(0, int(b.leftL) - (int(p.leftL) + int(p.along)));
  if (g > 2 * charAlong) return 2;
  if (g > (charAlong + 2) / 3) return 1;
  return 0;
}

bool LowSet(const LineWork& line, int i) {
  if (i == 0) return false;
  const int c = line.m.charAcross / 6;
  if (!line.vertical) {
    const int d = std::max(0, line.farOffset[i - 1] - line.farOffset[i]);
    return d < c && d < line.offset[i] - line.offset[i - 1] - c;
  }
  return line.farOffset[i] - line.farOffset[i - 1] >= c && std::abs(line.offset[i] - line.offset[i - 1]) < 5;
}

bool PagePixel(const Library& lib, int x, int y) {
  if (x < 0 || y < 0 || x >= lib.pageWidth || y >= lib.pageHeight) return false;
  const std::size_t rowBytes = (std::size_t(lib.pageWidth) + 7) / 8;
  return (lib.page[rowBytes * y + (x >> 3)] >> (7 - (x & 7))) & 1;
}

// The box as packed rows in the line frame: one row per across-line pixel (a vertical box turned:
// rows from its right edge leftwards, each running from its top down).
void CropBox(Library& lib, const BoxRecord& b, bool vertical) {
  const int along = b.along, across = b.across;
  const int rowBytes = (along + 7) / 8;
  lib.crop.assign(std::size_t(rowBytes) * across, 0);
  lib.cropLength = along;
  lib.cropRows = across;
  for (int r = 0; r < across; ++r)
    for (int k = 0; k < along; ++k) {
      const bool ink = vertical ? PagePixel(lib, int(b.topL) - r, int(b.leftL) + k) : PagePixel(lib, int(b.leftL) + k, int(b.topL) + r);
      if (ink) lib.crop[std::size_t(r) * rowBytes + (k >> 3)] |= std::uint8_t(0x80 >> (k & 7));
    }
}

// Renders the turned crop of a vertical box upright.
void RenderTurned(const std::uint8_t* bits, int width, int height, Glyph64& glyph) {
  const int rowBytes = (width + 7) / 8;
  auto ink = [&](int x, int y) { return (bits[std::size_t(y) * rowBytes + (x >> 3)] >> (7 - (x & 7))) & 1; };
  auto rowInk = [&](int y) {
    for (int x = 0; x < width; ++x)
      if (ink(x, y)) return true;
    return false;
  };
  glyph.fill(0);
  int top = 0;
  while (top < height && !rowInk(top)) ++top;
  if (top == height) top = 0;
  int bottom = height - 1;
  for (int y = height - 1; y >= height / 2; --y)
    if (rowInk(y)) {
      bottom = y;
      break;
    }
  int left = width, right = -1;
  for (int y = top; y <= bottom; ++y)
    for (int x = 0; x < width; ++x)
      if (ink(x, y)) left = std::min(left, x), right = std::max(right, x);
  if (right < 0) left = 0, right = width - 1;
  const int W = right - left + 1, H = bottom - top + 1;
  for (int k = 0; k < 62; ++k)
    for (int t = 0; t < 62; ++t) {
      const int y = top + t * H / 62, x = left + k * W / 62;
      if (y < height && x < width && ink(x, y)) glyph[(1 + k) * 64 + (62 - t)] = 1;
    }
}

void TakeCandidates(Candidates& cand, const RECG_CANDIDATES& rec, int n) {
  cand.Clear();
  n = std::clamp(n, 0, kMaxCandidates);
  for (int k = 0; k < n; ++k) cand.cls[k] = rec.cls[k], cand.dist[k] = rec.dist[k];
}

void ClassifyBox(Library& lib, int i) {
  const LineWork& line = lib.line;
  const int w = lib.w, h = lib.h;
  const int mode = lib.vertical ? 'V' : 'H';
  if (lib.vertical)
    RenderTurned(lib.crop.data(), lib.cropLength, lib.cropRows, lib.glyph);
  else
    NormaliseGlyph64(lib.crop.data(), lib.glyph, lib.cropLength, lib.cropRows);
  RVKX_JGLYPH_EXTRACTFTR(lib.glyph.data(), lib.features);
  ComputeShapeStats(lib.glyph, lib.stats);
  RECG_CANDIDATES rec = RequestRecord(line, i);
  int n = 0;
  if (w + 2 >= 3 * h || (h < 8 && w >= 2 * h)) {
    n = RVKX_JGLYPHB_SYMB_RECG(lib.features, short(w), short(h), &rec, mode);
  } else if (h + 2 >= 3 * w) {
    if (lib.vertical && (lib.classByte & 3) == 0) {
      lib.cand.Clear();
      lib.cand.cls[0] = 6613;
      lib.cand.dist[0] = RVKX_JGLYPHB_GETDISTANCE(lib.features, 6619) / 16;
      return;
    }
    n = RVKX_JGLYPHB_SYMB_RECG(lib.features, short(w), short(h), &rec, mode);
  } else if (w > lib.view.halfAlong && h > lib.view.halfAcross) {
    n = RVKX_JGLYPHB_NORMAL_RECG(lib.features, short(w), short(h), &rec, mode);
  } else {
    SmallBoxRecognise(lib, i, static_cast<int>(line.boxes.size()));
    return;
  }
  TakeCandidates(lib.cand, rec, n);
}

void ProcessBox(Library& lib, int i) {
  LineWork& line = lib.line;
  const BoxRecord& b = line.boxes[i];
  Slot& slot = lib.window[lib.counter % 3];
  slot.gapKind = GapKind(line, i, lib.hasRunBefore ? &lib.runBefore : nullptr);
  slot.lineEnd = lib.newLinePending ? 1 : 0;
  lib.boxIndex = i;
  lib.vertical = line.vertical;
  lib.classByte = b.boxFlags & 0x7F;
  lib.w = line.vertical ? b.across : b.along;
  lib.h = line.vertical ? b.along : b.across;
  lib.lowSet = LowSet(line, i);
  lib.commitBox = b;
  if (std::size_t(b.across) * ((std::size_t(b.along) + 7) / 8) > std::size_t(kMaxCropBytes)) {
    const int cls[2] = {6586, -1}, dist[2] = {0, 0};
    CommitCharacter(lib, cls, dist, b);
    return;
  }
  CropBox(lib, b, line.vertical);
  if (b.along >= 24 || b.across >= 24) Despeckle(lib.crop.data(), lib.cropLength, lib.cropRows);
  if (lib.classByte == 32) {
    lib.pendingSpace = true;
    return;
  }
  if (lib.classByte >= 33 && lib.classByte <= 125) {
    if (lib.pendingSpace) slot.gapKind = 1;
    const int cls[2] = {ClassOfAscii(lib.classByte), -1}, dist[2] = {0, 0};
    CommitCharacter(lib, cls, dist, b);
    lib.pendingSpace = false;
    return;
  }
  ClassifyBox(lib, i);
  for (int k = 0; k < kMaxCandidates && lib.cand.cls[k] != -1; ++k)
    if (lib.cand.cls[k] >= 0 && lib.cand.cls[k] < int(lib.bias.size())) lib.cand.dist[k] += lib.bias[lib.cand.cls[k]];
  SortCandidates(lib.cand.cls, lib.cand.dist, kMaxCandidates);
  FinishBox(lib);
}

}  // namespace

Library& S() {
  static Library lib;
  return lib;
}

void ResetCall(Library& lib) {
  for (Slot& s : lib.window) {
    s.Clear();
    s.gapKind = s.lineEnd = 0;
  }
  lib.text.clear();
  lib.counter = 0;
  lib.committedOnLine = 0;
  lib.pendingFirst = lib.pendingLast = nullptr;
  lib.waitingLine = nullptr;
  lib.pendingSpace = false;
  lib.newLinePending = false;
  lib.lineMetrics.clear();
}

int SortCandidates(int* cls, int* dist, int n) {
  // Each of the first n places takes the smallest distance among the entries up to the -1 end.
  int i = 0;
  for (; i < n && cls[i] != -1; ++i)
    for (int j = i + 1; cls[j] != -1; ++j)
      if (dist[i] > dist[j]) std::swap(cls[i], cls[j]), std::swap(dist[i], dist[j]);
  cls[i] = -1;
  return i;
}

int NormaliseGlyph64(const std::uint8_t* bits, Glyph64& glyph, int width, int height) {
  glyph.fill(0);
  if (width < 1 || height < 1) return 0;
  const int rowBytes = (width + 7) / 8;
  auto ink = [&](int x, int y) { return (bits[std::size_t(y) * rowBytes + (x >> 3)] >> (7 - (x & 7))) & 1; };
  auto rowInk = [&](int y) {
    for (int x = 0; x < width; ++x)
      if (ink(x, y)) return true;
    return false;
  };
  int top = 0;
  while (top < height && !rowInk(top)) ++top;
  if (top == height) top = 0;
  int bottom = height - 1;
  for (int y = height - 1; y >= height / 2; --y)
    if (rowInk(y)) {
      bottom = y;
      break;
    }
  int left = width, right = -1;
  for (int y = top; y <= bottom; ++y)
    for (int x = 0; x < width; ++x)
      if (ink(x, y)) left = std::min(left, x), right = std::max(right, x);
  if (right < 0) left = 0, right = width - 1;
  const int w = right - left + 1, h = bottom - top + 1;
  for (int r = 1; r <= 62; ++r) {
    const int y = top + ((r - 1) * h) / 62;
    std::uint8_t* row = &glyph[r * 64];
    for (int i = 0; i < 64; ++i) {
      const int x = left + (i * w) / 64;
      if (x < width && y < height && ink(x, y)) row[i] = 1;
    }
    if (row[0]) row[1] = 1;
    if (row[63]) row[62] = 1;
    row[0] = row[63] = 0;
  }
  return 0;
}

RECG_CANDIDATES RequestRecord(const LineWork& line, int i) {
  RECG_CANDIDATES rec{};
  rec.cls[1] = static_cast<std::uint16_t>(std::max(0, line.m.lineExtent - 1));
  rec.cls[2] = static_cast<std::uint16_t>(line.offset[i]);
  rec.cls[3] = static_cast<std::uint16_t>(line.farOffset[i]);
  rec.cls[4] = static_cast<std::uint16_t>(std::max(0, line.m.charAcross));
  return rec;
}

void CommitCharacter(Library& lib, const int* cls, const int* dist, const BoxRecord& box) {
  const int s = lib.counter % 3;
  Slot& slot = lib.window[s];
  int n = 0;
  for (; n < kWindowCandidates && cls[n] != -1; ++n) {
    slot.cls[n] = slot.committed[n] = cls[n];
    slot.dist[n] = dist[n];
    slot.bonus[n] = false;
  }
  for (int k = n; k <= kMaxCandidates; ++k) slot.cls[k] = slot.committed[k] = -1, slot.dist[k] = 0, slot.bonus[k] = false;
  slot.box = box;
  lib.newLinePending = false;
  PairBonus(lib.pairs ? &*lib.pairs : nullptr, lib.window, lib.counter);
  if (lib.counter != 0) Finalise(lib, (lib.counter + 2) % 3, (lib.counter + 1) % 3, s);
  ++lib.counter;
  ++lib.committedOnLine;
}

_regioninfo* Recognise(const unsigned char* bits, int width, int height, const _seg_regioninfo* seg, const char* dictDir,
                       LineOut lineOut, int (*cancel)()) {
  Library& lib = S();
  if (!bits || !seg) return nullptr;
  lib.lineOut = lineOut ? lineOut : NoLineOut;
  if (!Initialise(lib, dictDir)) {
    ReportInitError(lib);
    return nullptr;
  }
  ResetCall(lib);
  lib.page = bits;
  lib.pageWidth = std::max(0, width);
  lib.pageHeight = std::max(0, height);

  _regioninfo* head = nullptr;
  _regioninfo* lastRegion = nullptr;
  bool cancelled = false, failed = false;
  for (const _seg_regioninfo* r = seg; r && !failed; r = r->next) {
    auto* region = new (std::nothrow) _regioninfo{};
    if (!region) {
      failed = true;
      break;
    }
    region->left = r->left, region->top = r->top, region->right = r->right, region->bottom = r->bottom;
    region->flags = r->flags;
    (lastRegion ? lastRegion->next : head) = region;
    lastRegion = region;
    _lineinfo* lastLine = nullptr;
    for (const _seg_lineinfo* l = r->lines; l; l = l->next) {
      std::vector<const _seg_charinfo*> boxes;
      for (const _seg_charinfo* c = l->chars; c && boxes.size() < kMaxBoxesPerLine; c = c->next)
        boxes.push_back(c);
      if (boxes.empty()) continue;
      auto* line = new (std::nothrow) _lineinfo{};
      if (!line) {
        failed = true;
        break;
      }
      line->left = l->left, line->top = l->top, line->right = l->right, line->bottom = l->bottom;
      (lastLine ? lastLine->next : region->lines) = line;
      lastLine = line;
      lib.committedOnLine = 0;
      // The first character committed on this line ends the previous one (a leading space box
      // does not take the mark with it).
      lib.newLinePending = lib.counter != 0;
      lib.hasRunBefore = false;
      for (std::size_t first = 0; first < boxes.size(); first += kBoxesPerLine) {
        const std::size_t count = std::min<std::size_t>(kBoxesPerLine, boxes.size() - first);
        BuildLine(lib.line, *l, std::vector<const _seg_charinfo*>(boxes.begin() + first, boxes.begin() + first + count));
        MeasureLine(lib.line);
        if (first == 0) lib.lineMetrics[line] = lib.line.m;
        lib.view = lib.line.m;
        if (lib.line.vertical) {
          // Box sizes in a vertical line are compared page width with the across measures and
          // page height with the along ones: the pairs are exchanged for the whole line.
          std::swap(lib.view.halfAlong, lib.view.halfAcross);
          std::swap(lib.view.twoThirdsAlong, lib.view.twoThirdsAcross);
        }
        for (std::size_t i = 0; i < count; ++i) ProcessBox(lib, static_cast<int>(i));
        lib.runBefore = lib.line.boxes.back();
        lib.hasRunBefore = true;
      }
      lib.waitingLine = line;
      ++region->nLines;
      if (cancel && cancel() != 0) cancelled = true;
    }
    if (cancelled) break;
  }
  if (!failed && !cancelled) {
    // Flush: the last character has no right neighbour.
    const int p = (lib.counter + 2) % 3;
    if (lib.counter != 0) {
      Slot& after = lib.window[lib.counter % 3];
      after.Clear();
      lib.boxIndex = 0;
      Finalise(lib, p, (lib.counter + 1) % 3, lib.counter % 3);
    }
    if (lib.waitingLine) AttachPending(lib);
    if (!lib.text.empty() || lib.counter != 0) ReportLine(lib);
  }
  if (failed || cancelled) {
    charlib::FreeCharList(lib.pendingFirst);
    lib.pendingFirst = lib.pendingLast = nullptr;
    lib.waitingLine = nullptr;
    charlib::FreeRegionList(head);
    return nullptr;
  }
  for (_regioninfo* r = head; r; r = r->next)
    for (_lineinfo* l = r->lines; l; l = l->next) {
      if (r->flags != 1) JoinSplitCharacters(lib, l);
      UnmatchedAngleBracketsAreKu(l);
      FixDigitsAndLetters(l);
      for (_charinfo* c = l->chars; c; c = c->next)
        for (int k = 0; k < c->nCand && k < 10; ++k) c->code[k] = charlib::JapaneseClassCode(c->code[k]);
    }
  return head;
}


}  // namespace jglyphset

