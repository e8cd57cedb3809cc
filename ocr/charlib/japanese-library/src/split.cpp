// Finishing a box: re-scoring, the split decision, cutting and merging, and the commit of the
// resulting characters.
#include <algorithm>

#include "charlib/japanese_classes.h"
#include "state.h"

namespace jglyphset {

bool SplitCandidate(const Library& lib, int b, int d, bool& middleCut) {
  const int w = lib.w, h = lib.h, t = lib.classByte & 3;
  const int lead = charlib::JapaneseClassLead(b);
  middleCut = false;
  bool yes = (d > 80 && b >= 0 && b < 6355) || (b >= 6524 && b <= 6585 && d > 70);
  if (lead == 'r' && w < h) yes = false;
  if (2 * w < h && t < 2) yes = false;
  if (b == 6655) yes = true, middleCut = true;
  if (d >= 90) yes = true;
  if (lead == 'u' && t >= 2) yes = true;
  if (w < 16 && h < 16) yes = false;
  if ((b == 2267 || b == 1581) && d < 120) yes = false;
  if (lib.stats.inkCount * 100 / 3844 >= 60) yes = false;
  static constexpr int kNever[] = {1049, 1581, 6397, 6595, 6615, 6616, 6520, 6466, 6365, 6366, 6460, 6472, 6473,
                                   6511, 6411, 6412, 6484, 6485, 6486, 3083, 6512, 6428, 839, 6375, 6359, 6360};
  if ((b == 297 && d < 120) || b >= 6693 || std::find(std::begin(kNever), std::end(kNever), b) != std::end(kNever))
    yes = false;
  if (lib.vertical && (b == 6593 || b == 6373)) yes = false;
  if (lib.vertical && 4 * w < h && w < std::max(lib.line.m.charAlong, lib.line.m.charAcross) / 3) yes = false;
  return yes;
}

void FinishBox(Library& lib) {
  Candidates& c = lib.cand;
  Rescore(c.cls, c.dist, lib.view, lib.stats, lib.w, lib.h, lib.vertical, lib.lowSet);
  SortCandidates(c.cls, c.dist, kMaxCandidates);
  bool middleCut = false;
  const bool candidate = c.cls[0] != -1 && SplitCandidate(lib, c.cls[0], c.dist[0], middleCut);
  if (!lib.splitDisabled && candidate) {
    // Cutting and merging come in a later step of this library.
  }
  CommitCharacter(lib, c.cls, c.dist, lib.commitBox);
}

}  // namespace jglyphset
