// orientation.cpp - COCREngine::DetectOrientation: the quarter turn in which a page reads best.
#include <cstring>
#include <memory>
#include <vector>

#include "area/dib_kit.h"
#include "area/image_utils.h"
#include "area/ocr_engine.h"

namespace area {

namespace {

// Percentage of characters read without doubt at which a turn is accepted at once and the
// remaining trials are skipped.
constexpr double kGoodScore = 85.0;
constexpr int kMaxSamples = 10;
constexpr int kTallRegion = 150;

// A packed 1-bit DIB (palette white, black) of a plane.
HGLOBAL PlaneToDib(const CPageImage& page) {
  HGLOBAL dib = nullptr;
  if (!Create1BitDib(&dib, page.width, page.height) || !dib) return nullptr;
  BITMAPINFOHEADER* header = nullptr;
  uint8_t* bits = nullptr;
  LockedBlock plane(page.plane);
  if (!plane || !GetDibParts(dib, &header, &bits)) {
    platform::GlobalFree(dib);
    return nullptr;
  }
  PlaneToDibBits(bits, plane.get(), page.width, page.height, header);
  platform::GlobalUnlock(dib);
  return dib;
}

// Turns a packed DIB: 180 degrees, or a quarter turn counter-clockwise.
HGLOBAL Turned(HGLOBAL packed, bool half) {
  // The turn works on a copy, so the caller still owns and frees the block passed in.
  HGLOBAL copy = CopyGlobalBlock(packed);
  if (!copy) return nullptr;
  DibObject* dib = DibFromHandle(copy);
  if (!dib) return nullptr;
  DibObject* turned = half ? DibFlip(dib, 2) : DibRotate90(dib, 1);
  DibFree(dib);
  if (!turned) return nullptr;
  HGLOBAL out = DibToHandle(turned);
  return out;
}

}  // namespace

// Tries the page upright, then after a half turn, then in the two quarter positions, with the same
// sample regions carried along. Returns the number of clockwise quarter turns, 0 to 3, that reads
// best, or -1 on failure, such as a page without regions.
int COCREngine::DetectOrientation(const std::string& imagePath) {
  if (OpenImageFile(imagePath) != 0) return -1;
  Layout();
  if (!root_ || root_->ChildCount() == 0) return -1;
  const int32_t W = page_->width, H = page_->height;
  std::vector<CRectRoot*> hor, ver, tables;
  for (int i = 0; i < root_->ChildCount(); ++i) {
    CRectRoot* c = root_->Child(i);
    const bool area = c->left < c->right && c->top < c->bottom;
    if (c->flags == kRegionHorizontal && area) hor.push_back(c);
    if (c->flags == kRegionVertical && area) ver.push_back(c);
    if (c->flags == kRegionTable) tables.push_back(c);
  }
  std::vector<OCRRegion> samples;
  // A single region is taken as it is. Otherwise the first one thicker than 150 pixels is enough,
  // and failing that the first two are used.
  auto pick = [&](const std::vector<CRectRoot*>& list, bool vertical) {
    const int type = vertical ? 1 : 0;
    if (list.size() == 1) {
      samples.push_back({list[0]->left, list[0]->top, list[0]->right, list[0]->bottom, type});
      return;
    }
    for (CRectRoot* c : list)
      if ((vertical ? c->right - c->left : c->bottom - c->top) > kTallRegion) {
        samples.push_back({c->left, c->top, c->right, c->bottom, type});
        return;
      }
    for (size_t i = 0; i < 2 && i < list.size(); ++i)
      samples.push_back({list[i]->left, list[i]->top, list[i]->right, list[i]->bottom, type});
  };
  if (hor.size() > ver.size()) {
    pick(hor, false);
  } else if (ver.size() > hor.size()) {
    pick(ver, true);
  } else {
    // Equal counts, zero included, leave the direction open: without a table the page is taken as
    // upright, with one its cells serve as samples.
    if (tables.empty()) return 0;
    CPageImage temp;
    HGLOBAL copy = CopyPlane();
    if (!copy) return -1;
    temp.AttachPlane(copy, W, H);
    auto* table = static_cast<CTable*>(tables[0]);
    table->BuildGrid(&temp, Libraries().grid);
    for (int i = 0; i < table->ChildCount() && int(samples.size()) < kMaxSamples; ++i) {
      const CRectRoot* c = table->Child(i);
      if (c->left < c->right && c->top < c->bottom) samples.push_back({c->left, c->top, c->right, c->bottom, 0});
    }
  }
  // Each trial is a whole recognition and writes the page file of the page it reads: the image's
  // own for the upright trial, the in-memory page's for the turned ones.
  auto score = [&]() {
    SetRegions(int(samples.size()), samples.data());
    if (Recognize() != 0) return 0.0;
    int chars = 0, doubtful = 0;
    if (CountResult(&chars, &doubtful) != 0) return 0.0;
    // With 200 characters and 20 doubtful ones this is 90, above the 85 needed. The floor of 1
    // keeps an empty result from dividing by zero.
    return 100.0 * (chars - doubtful) / std::max(1, chars);
  };
  double scores[4] = {0, 0, 0, 0};
  scores[0] = score();
  if (scores[0] >= kGoodScore) return 0;
  HGLOBAL upright = PlaneToDib(*page_);
  int result = -2;
  if (upright) {
    HGLOBAL half = Turned(upright, true);
    if (half) {
      // Mirrors both axes, and left and right swap so that the box stays ordered: with W at 1000,
      // 100 to 300 becomes 700 to 900.
      for (OCRRegion& s : samples) s = {W - s.right, H - s.bottom, W - s.left, H - s.top, s.type};
      // OpenImage uses up the block it gets, so a copy goes in while the half turn is still needed
      // for the next one.
      if (HGLOBAL open = CopyGlobalBlock(half); open && OpenImage(open)) scores[2] = score();
      CloseImage();
      if (scores[2] >= kGoodScore) result = 2;
      HGLOBAL quarter = result == -2 ? Turned(half, false) : nullptr;
      if (quarter) {
        // Counter-clockwise, the new x is the old y and the new y is W minus the old x; horizontal
        // lines become vertical, hence 1 - type. On top of the half turn this makes one quarter
        // clockwise, so the score goes to 1.
        for (OCRRegion& s : samples) s = {s.top, W - s.right, s.bottom, W - s.left, 1 - s.type};
        if (HGLOBAL open = CopyGlobalBlock(quarter); open && OpenImage(open)) scores[1] = score();
        CloseImage();
        if (scores[1] >= kGoodScore) result = 1;
        HGLOBAL three = result == -2 ? Turned(quarter, true) : nullptr;
        if (three) {
          for (OCRRegion& s : samples) s = {H - s.right, W - s.bottom, H - s.left, W - s.top, s.type};
          if (OpenImage(three)) scores[3] = score();
          CloseImage();
          if (scores[3] >= kGoodScore) result = 3;
        }
        platform::GlobalFree(quarter);
      }
      platform::GlobalFree(half);
    }
    platform::GlobalFree(upright);
  }
  if (result >= 0) return result;
  // No turn reached the mark. The strict comparison keeps the lower number on a tie, so upright
  // wins if nothing could be read.
  int best = 0;
  static const int kOrder[] = {0, 1, 2, 3};
  for (int turn : kOrder)
    if (scores[turn] > scores[best]) best = turn;
  return best;
}

}  // namespace area
