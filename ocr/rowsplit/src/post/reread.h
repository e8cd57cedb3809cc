// reread.h - the passes over the Latin reader's chain of a region's runs: readings that do not
// look like Latin text removed, vertical words filtered, doubtful stretches read again, zeros
// mended, and the chain made into characters.
//
// Index
//   LatinChain           the chain as a vector of nodes in order (crop coordinates)
//   CropToPage           a crop box in page coordinates
//   WordEnds             where the passes take a word to end
//   FilterRunReadings    a run's reading that does not look Latin is removed
//   DropTildeStretches   rejected stretches of vertical runs removed
//   FilterVerticalWords  words of vertical runs that are too short, poor or odd removed
//   RereadDoubtful       stretches the Latin reader could not read, read again
//   ReadBoxLatin         one box read by the Latin reader
//   FixZeroInWords       'o' among digits becomes '0'
//   ChainToChars         one character per node, in page coordinates
//
// Notes
//  1. A node's right is left + width - 1 and its bottom top + height - 1; the gap from a to b is
//     b.left - (a.left + a.width).
//  2. A letter or digit is well read below a distance of 60.
//  3. Removed nodes are freed at once; the vector keeps the order of the chain.
#pragma once

#include <utility>
#include <vector>

#include "post.h"

namespace rowsplit::post {

struct LatinChain {
  std::vector<INDEXCHAIN*> nodes;
  LatinChain() = default;
  explicit LatinChain(INDEXCHAIN* head);
  ~LatinChain();
  LatinChain(const LatinChain&) = delete;
  LatinChain& operator=(const LatinChain&) = delete;
  LatinChain(LatinChain&& other) noexcept : nodes(std::move(other.nodes)) { other.nodes.clear(); }
  // The nodes [first, last) freed and taken out.
  void Remove(size_t first, size_t last);
  // Nodes put in place of [first, last) (the old ones freed).
  void Replace(size_t first, size_t last, std::vector<INDEXCHAIN*> fresh);
  // The nodes linked along next; the vector is emptied.
  INDEXCHAIN* Release();
};

// A box in crop coordinates moved to page coordinates (a vertical crop turned back).
void CropToPage(const _regioninfo* region, int& left, int& top, int& right, int& bottom);

// The block the Latin reader is given for a run: a few white rows and columns round it, since
// glyphs cut tight at their ink are misread far more often.
_recblockeng LatinBlock(const RegionCrop& crop, const RunRect& run, const PostContext& ctx);

// True when b starts a new word after a.
bool WordEnds(const INDEXCHAIN* a, const INDEXCHAIN* b, const PostContext& ctx);

void FilterRunReadings(LatinChain& chain, const std::vector<RunRect>& runs, bool vertical, const PostContext& ctx);
void DropTildeStretches(LatinChain& chain, const PostContext& ctx);
void FilterVerticalWords(LatinChain& chain, const PostContext& ctx);
void FixZeroInWords(LatinChain& chain, const PostContext& ctx);
// The re-reading passes: which nodes a pass visits. The Japanese library reads again only what the
// Latin reader rejected ('~'); the Korean one also stretches of two poor nodes, and an 'o' before
// a tall 'l' or ']'.
enum class RereadWhich { kRejected, kDoubtful, kOBeforeL };
// Each visited node's stretch is read again by the library (merged into the region when good
// enough), else by the Latin reader as one box; what neither reads well is removed.
void RereadDoubtful(LatinChain& chain, const std::vector<RunRect>& runs, const RegionCrop& crop, _regioninfo* region,
                    const PostContext& ctx, RereadWhich which);
// One box of the crop read by the Latin reader as a line.
LatinChain ReadBoxLatin(const RegionCrop& crop, const RunRect& box, const PostContext& ctx);

// Null for an empty chain; when memory runs out, the Japanese library keeps the characters made
// so far and the Korean one none.
_charinfo* ChainToChars(const LatinChain& chain, const _regioninfo* region, const PostContext& ctx);

}  // namespace rowsplit::post
