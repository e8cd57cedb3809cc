// state.h - the working records of the Japanese character library and its internal steps.
//
// Index
//   BoxRecord, LineMetrics, ShapeStats, Slot, Candidates, LineWork, Library   records
//   S / ResetCall                   the process-wide state and its per-call reset
//   BuildLine / MeasureLine         box records, per-box arrays and line measures
//   Despeckle / ComputeShapeStats   crop cleaning and glyph statistics
//   SmallBoxRecognise / Rescore     small boxes and the candidate re-scoring
//   PairBonus / ContextRules / SmallKanaRules   the window rules
//   FinishBox / CommitCharacter     split and merge, then the commit window
//   NormaliseGlyph64 / SortCandidates           shared helpers
//
// Notes
//  1. All state of the library is one process-wide Library object; each recognition call
//     resets the per-call part. The library serves one call at a time.
//  2. Candidate lists are int32 classes ended by -1 with a parallel distance list.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "charlib/records.h"
#include "jglyphset/pairs.h"

namespace jglyphset {

using Glyph64 = std::array<std::uint8_t, 64 * 64>;

struct BoxRecord {
  std::uint16_t lineStart = 0, lineExtent = 0;
  std::uint8_t boxCount = 0, index = 0, boxFlags = 0;
  std::uint16_t topL = 0, leftL = 0, across = 0, along = 0, lineLeftL = 0;
  std::uint16_t cutFlag = 0;
};

struct LineMetrics {
  int boxCount = 0, lineExtent = 0, lineStart = 0, lineEnd = 0, halfExtent = 0;
  int charAlong = 0, charAcross = 0, halfAcross = 0, twoThirdsAcross = 0, halfAlong = 0, twoThirdsAlong = 0;
  int gapLimit = 10;
};

struct ShapeStats {
  int inkCount = 1;
  int rowInk[64], colInk[64], rowRuns[64], colRuns[64];
  int rowRunHist[16], colRunHist[16];
  int rowLeftEdge[64], rowRightEdge[64];
  int cornerInk = 0;
};

constexpr int kMaxCandidates = 10;
constexpr int kWindowCandidates = 9;
constexpr int kMaxCropBytes = 20000;
constexpr int kBoxesPerLine = 255;

struct Candidates {
  int cls[kMaxCandidates + 1];
  int dist[kMaxCandidates + 1];
  Candidates() { Clear(); }
  void Clear() {
    for (int i = 0; i <= kMaxCandidates; ++i) cls[i] = -1, dist[i] = 0;
  }
  int Count() const {
    int n = 0;
    while (n < kMaxCandidates && cls[n] != -1) ++n;
    return n;
  }
};

// One slot of the three-slot commit window.
struct Slot {
  int cls[kMaxCandidates + 1];        // re-sorted list, -1 ended
  int dist[kMaxCandidates + 1];
  int committed[kMaxCandidates + 1];  // the list as committed
  bool bonus[kMaxCandidates + 1];
  BoxRecord box;
  int gapKind = 0, lineEnd = 0;
  Slot() { Clear(); }
  void Clear() {
    for (int i = 0; i <= kMaxCandidates; ++i) cls[i] = committed[i] = -1, dist[i] = 0, bonus[i] = false;
  }
  int Best() const { return cls[0]; }
  bool Empty() const { return cls[0] == -1; }
};

// The line under work: box records and per-box arrays in the line frame.
struct LineWork {
  LineMetrics m;
  bool vertical = false;
  std::vector<BoxRecord> boxes;
  std::vector<const _seg_charinfo*> input;
  std::vector<int> acrossSize, alongSize, offset, farOffset, midOffset, gap;
};

using LineOut = void (*)(const char*);
using MessageHook = void (*)(const char* text, const char* caption);

struct Library {
  // Loaded once.
  bool initialised = false;
  std::vector<std::int16_t> bias;
  std::optional<PairTable> pairs;
  // Settings that outlive a call.
  bool splitDisabled = false;
  MessageHook messageHook = nullptr;
  // Per call.
  LineOut lineOut = nullptr;
  const std::uint8_t* page = nullptr;
  int pageWidth = 0, pageHeight = 0;
  LineWork line;
  LineMetrics view;  // the line's metrics as this box uses them (pairs exchanged in vertical lines)
  int w = 0, h = 0, boxIndex = 0, classByte = 0, boxFlags = 0;
  bool vertical = false, lowSet = false;
  std::vector<std::uint8_t> crop;
  int cropLength = 0, cropRows = 0;  // pixels along, rows across
  Glyph64 glyph{};
  ShapeStats stats;
  std::uint8_t features[64] = {};
  Candidates cand;
  Slot window[3];
  BoxRecord commitBox;
  int counter = 0;
  int committedOnLine = 0;  // characters committed on the current line
  _charinfo* pendingFirst = nullptr;
  _charinfo* pendingLast = nullptr;
  _lineinfo* waitingLine = nullptr;
  std::string text;
  bool pendingSpace = false;
  bool newLinePending = false;
  // The measures of each result line of the call (of its first run of boxes), for the joins
  // made on the result.
  std::unordered_map<const _lineinfo*, LineMetrics> lineMetrics;
  // The last box of the previous run of boxes of a long input line.
  BoxRecord runBefore;
  bool hasRunBefore = false;
};

Library& S();
void ResetCall(Library& lib);

// The whole recognition call over the process-wide state.
_regioninfo* Recognise(const unsigned char* bits, int width, int height, const _seg_regioninfo* seg, const char* dictDir,
                       LineOut lineOut, int (*cancel)());

// Reads boxes [first, first + count) of the input list into the line work and measures it.
void BuildLine(LineWork& line, const _seg_lineinfo& input, const std::vector<const _seg_charinfo*>& boxes);
void MeasureLine(LineWork& line);

// Candidate request record of the symbol recogniser for box i.
RECG_CANDIDATES RequestRecord(const LineWork& line, int i);

bool IsSmallKana(int cls);
// The full form of a small kana (ぁ -> あ, ヵ -> カ, ヶ -> ケ).
int FullKanaOf(int cls);
bool IsFullKana(int cls);
void Despeckle(std::uint8_t* crop, int width, int height);
void ComputeShapeStats(const Glyph64& glyph, ShapeStats& stats);
int SmallBoxRecognise(Library& lib, int i, int n);
void Rescore(int* cls, int* dist, const LineMetrics& view, const ShapeStats& stats, int w, int h, bool vertical,
             bool lowSet);

// The window rules. The counter is the one of the character just committed.
void PairBonus(const PairTable* pairs, Slot window[3], int counter);
struct RuleContext {
  bool vertical = false;
  int boxIndex = 0;  // index in its line of the box whose commit triggered the rules
  const LineMetrics* m = nullptr;
};
void ContextRules(const Slot& before, Slot& middle, const Slot& after, const RuleContext& ctx);
void SmallKanaRules(const Slot& before, Slot& middle, const Slot& after, const RuleContext& ctx);
// An opening angle bracket that no closing one follows on its line, with く among its candidates,
// is く (narrow, in serif faces at small sizes). Codes are still class indexes.
void UnmatchedAngleBracketsAreKu(_lineinfo* line);
// Whether a kana box of a horizontal line is as wide as the line's characters and at least three
// quarters of their height: a small kana is narrower (ャ) or lower (ュ), so the box holds a full one.
bool FullKanaSize(int along, int across, const LineMetrics& m);

// Whether the box under work (best class b, distance d after re-scoring) may be cut; sets
// middleCut for ∞.
bool SplitCandidate(const Library& lib, int b, int d, bool& middleCut);
void FinishBox(Library& lib);
// A character cut in two before the classifier (い read as t and 、, に as ｜ and こ): in a
// horizontal line two pieces close together, one of them narrow, together no wider than 1.2 line
// heights, are classified as one box and become that kana or kanji when it reads well and closer
// than its pieces did, or when it reads fairly and better than each piece; a pair that holds a
// character and the mark at the line's foot after it, cut elsewhere than between them, becomes
// the two again. Codes are still class indexes.
void JoinSplitCharacters(const Library& lib, _lineinfo* line);
// The score a result character carries for its class and distance: at most 79 when it is read
// well, at least 81 when it is doubtful (kanji over 80, other classes over 74).
int ResultScore(int cls, int dist);
// Commits one character (at most kWindowCandidates entries) with the given box record.
void CommitCharacter(Library& lib, const int* cls, const int* dist, const BoxRecord& box);

int NormaliseGlyph64(const std::uint8_t* bits, Glyph64& glyph, int width, int height);
int SortCandidates(int* cls, int* dist, int n);

}  // namespace jglyphset
