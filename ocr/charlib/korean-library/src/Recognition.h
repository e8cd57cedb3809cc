// Recognition.h - the working state of one recognition call of KGLYPHSET.dll and the steps
// that share it: box records and line measures, box classification and the second-stage gate,
// box re-segmentation, the commit window, the context fix and character emission.
//
// Index
//   BoxRecord, LineMetrics, GlyphFeatures, WindowSlot, PieceRecord   working records
//   RecogCall                       the per-call context (one zeroed block per call)
//   BuildBoxRecords, MeasureLine    one input line into box records and line measures
//   ClassifyBox, ClassifyGlyph64    classification through kglyph.dll
//   SecondStageGate                 re-rank, split or not, commit
//   ResegmentBox, NormaliseGlyph64  cutting a box into pieces; the 64 x 64 rendering
//   ResetSecondStage, SortCandidates, CommitToWindow   the three-slot commit window
//   ContextFix                      neighbours' correction of the character leaving the window
//   EmitCharacter                   one result character from a window slot
//
// Notes
//  1. Class lists are int32 and end with -1; distances are paired with them by position.
//  2. Coordinates are in the line frame: along the line (left in a horizontal line, top in a
//     vertical one) and across it (top, or the right edge in a vertical line).
//  3. The page is packed 1-bit rows, row 0 on top, most significant bit leftmost, set bit ink.
#pragma once

#include <cstdint>
#include <string>

#include "charlib/records.h"
#include "kglyph/kglyph.h"
#include "kglyphset/WordCheck.h"

namespace kglyphset {

constexpr int kMaxLineBoxes = 255;
constexpr int kPerBoxEntries = 500;
constexpr int kMaxCropBytes = 10000;
constexpr int kMaxCropPixels = 80000;
constexpr int kMaxPieces = 16;

struct BoxRecord {
  std::uint16_t lineStart = 0, lineExtent = 0;
  std::uint8_t boxCount = 0, index = 0, boxFlags = 0;
  std::uint16_t topL = 0, leftL = 0, across = 0, along = 0, lineLeftL = 0;
};

struct LineMetrics {
  std::int32_t boxCount, lineExtent, lineStart, lineEnd, lowerBand, charAlong, charAcross,
      halfAcross, twoThirdsAcross, halfAlong, twoThirdsAlong, gapLimit;
};

struct GlyphFeatures {
  std::uint8_t glyph[64][64];
  std::uint8_t reduced[32][32];
  std::int32_t rowInk[64], colInk[64], colRuns[64], rowRuns[64];
  std::int32_t colFirstTop[64], colFirstBottom[64], rowFirstStart[64], rowFirstEnd[64];
  std::int32_t rowRunHist[16], colRunHist[16];
  std::int32_t zero, cornerInk, inkBands;
};

struct WindowSlot {
  std::int32_t sorted[17];     // classes, sorted again when the slot is finalised
  std::int32_t dist[17];       // distances paired with `sorted`
  std::int32_t committed[17];  // classes as committed
  std::int32_t mark[17];
  BoxRecord box;
  std::int32_t gapKind, lineEnd;
  std::int32_t aux0;  // first auxiliary value of the classification
};

struct PieceRecord {
  BoxRecord box;
  std::uint16_t count;
  std::uint16_t cls[10];
  std::uint16_t dist[10];
};

struct RecogCall {
  // Result building.
  _lineinfo* waitingLine;
  _charinfo* pendingFirst;
  _charinfo* pendingLast;
  std::string* text;  // line text of the current line (EUC-KR)
  void (*lineOut)(char*);

  // The box just classified.
  std::int32_t candCls[11], candDist[11], candAux[11];
  std::uint8_t crop[kMaxCropBytes + 8];
  GlyphFeatures glyph;
  std::int32_t inkCount;
  std::int32_t edgeRuns[12][32];  // the twelve edge-run arrays of the reduced glyph

  // The line.
  BoxRecord boxes[kMaxLineBoxes];
  std::int32_t alongSize[kPerBoxEntries], acrossSize[kPerBoxEntries], offset[kPerBoxEntries],
      farOffset[kPerBoxEntries], midOffset[kPerBoxEntries], gap[kPerBoxEntries];
  LineMetrics metrics;
  bool lineVertical;

  // The commit window.
  WindowSlot slot[3];
  BoxRecord current;  // box record of the character being committed
  std::int32_t windowState;
  std::int32_t counter;
  std::int32_t boxAlong, boxAcross;  // w and h of the current box or piece
  std::int32_t boxVertical, boxClass, boxIndex;

  // Second stage.
  std::int32_t bestBeforeSplit, extentBeforeSplit;
  std::int32_t splitDisabled;
  std::int32_t forceMiddle;  // the gate asks the splitter for a middle cut
  std::int32_t lastWord;
  PieceRecord pieces[kMaxPieces];
  bool noDictionary;
  bool flushing;  // the last character leaves the window: it has no right neighbour
  char direction;

  KRecogContext word;  // the word trie of the dictionary pass
  KGLYPH_HANDLE* kglyph;

  // The page.
  const std::uint8_t* page;
  std::int32_t pageWidth, pageHeight;
};

// Line steps.
int BuildBoxRecords(const _seg_lineinfo* line, const _seg_charinfo* first, int count, RecogCall& call);
void MeasureLine(int n, RecogCall& call);
int ClassifyBox(RecogCall& call, int x0, int x1, int y0, int y1, int alongThreshold, int acrossThreshold,
                RECG_CANDIDATES& out, char direction, int mode);
int ClassifyGlyph64(RecogCall& call, const std::uint8_t glyph[64][64], int pieceSize, RECG_CANDIDATES& out);
void SecondStageGate(RecogCall& call, int count);

// The second stage's re-ranking (distances change in place; the caller sorts afterwards).
void RerankCandidates(RecogCall& call, std::int32_t* classes, std::int32_t* distances, const LineMetrics& metrics,
                      const GlyphFeatures& glyph, int w, int h);
void CheckJamoStrokes(RecogCall& call, std::int32_t* classes, std::int32_t* distances, const GlyphFeatures& glyph);
int FixLetterCase(int cls, const LineMetrics& metrics, int W, int H);
// The Hangul syllable shape rules for candidate i (class c, changed in place); true: done.
bool SyllableShapeRules(int i, int& c, std::int32_t* classes, std::int32_t* distances, const GlyphFeatures& glyph);

// The column near the middle of a box (left..right, top..bottom on the page) where a box read as
// D is cut in two: of the seven middle columns the one with the least ink crossing no more
// strokes; a column right of the current choice must have a quarter of their distance less ink.
int SplitColumnOfD(const RecogCall& call, int left, int right, int top, int bottom);

// Re-segmentation and the window.
int ResegmentBox(RecogCall& call, const std::uint8_t* bits, int along, int across, int vertical,
                 PieceRecord* out, const BoxRecord& box);
int NormaliseGlyph64(const std::uint8_t* bits, std::uint8_t glyph[64][64], int width, int height);
void ResetSecondStage(RecogCall& call);
int SortCandidates(std::int32_t* classes, std::int32_t* distances, int n);
int CommitToWindow(RecogCall& call, const std::int32_t* classes, const std::int32_t* distances, int counter,
                   int maxCount);

// The dictionary variant's pass over the finished list.
void PostPass(RecogCall& call, _regioninfo* list);
// The word starts of one line from the gaps between its characters (KRWordSeg's step for a line).
void SegmentLineWords(_lineinfo* line);
// Word starts the gaps missed, from the pitch of Hangul and Hanja: the distance between the
// centres of two such neighbours is one pitch inside a word and one and a space between words;
// a distance over 1.14 times the line's pitch inside words starts a word (lines of at least
// four such neighbours; other characters keep their gaps).
void AddPitchWordGaps(_lineinfo* line);
// The word trie's file in the dictionary folder, whichever separator the folder name uses.
std::string WordTriePath(const char* dictDir);

// Context fix and emission.
void ContextFix(RecogCall& call, int counter);
void EmitCharacter(RecogCall& call, int slot);
// Attaches the pending characters to the line waiting for them and sets its category letter.
void CloseWaitingLine(RecogCall& call);
// Hands the line text to the callback, then "\n", and empties it.
void ReportLine(RecogCall& call);

}  // namespace kglyphset
