// Second-generation cards: the side is told by the large title of the back; the back gives the
// issuing authority and the validity dates, the front the personal fields and the photo.
#include <algorithm>
#include <cstring>

#include "CardRecords.h"
#include "Fields.h"
#include "GbkText.h"
#include "LineFinding.h"
#include "Pipelines.h"
#include "State.h"

namespace zdv {
namespace {

// Takes the threshold from the middle half of the image in both directions, keeps the glyph-high
// components and answers the first joined group of title size. title is written only on success.
bool FindBackTitle(const GreyImage& image, int maxGroups, TextGroup& title) {
  const int W = image.width, H = image.height;
  int T = 0;
  RectThreshold(image, Rect{W / 4, 3 * W / 4, H / 4, 3 * H / 4}, T);
  std::vector<ComponentBox> comps;
  if (!FindComponents(image, T, comps) || comps.empty()) return false;
  std::vector<ComponentBox> tall;
  for (const ComponentBox& c : comps)
    if (c.height() >= 71 && c.height() <= 94) tall.push_back(c);
  for (const TextGroup& g : GroupComponents(tall, maxGroups, JoinRule::kTitle)) {
      // A component of 71 to 80 rows may belong to the title, but the whole group must span at
      // least 81.
      if (g.members >= 4 && g.members <= 6 && g.height() >= 81 && g.height() <= 94 &&
        g.width() >= 401 && g.width() <= 649) {
      title = g;
      return true;
    }
  }
  return false;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

void PutSlot(zdv_card_result* result, int slot, const std::string& text) {
  PutText(result->slot[slot], ZDV_SLOT_BYTES, text);
}

// Rewrites the shared line context for the next recogniser calls. Both column values go back to 0,
// so no column found on an earlier line carries over.
void SetLineContext(int lineIndex, int lastLineIndex, int recognised) {
  RecogniserContext& context = ZdvState::Get().context;
  context.lineIndex = lineIndex;
  context.lastLineIndex = lastLineIndex;
  context.recognisedLines = recognised;
  context.leftmostFieldColumn = 0;
  context.labelColumn = 0;
}

}  // namespace

// Rows run bottom first, so a title in the lower half means an upside-down card. On 0 the image is
// untouched, and the front reading starts from it as it came.
int DetectCardBack(GreyImage& image) {
  TextGroup title;
  if (!FindBackTitle(image, 10, title)) return 0;
  if (title.y0 < image.height / 2) Turn180InPlace(image);
  return 1;
}

// The validity dates of a card back from the doubled text of its lower line.
void BackValidity(const std::string& V, std::string& start, std::string& end) {
  start.clear();
  end.clear();
  const size_t L = V.size();
  // Each digit takes two bytes, so the eight digits stand at even offsets 0 to 14:
  // 2200110000110022 gives 2010-01-02. One non-digit empties the whole date.
  if (L > 14) {
    start = {V[0], V[2], V[4], V[6], '-', V[8], V[10], '-', V[12], V[14]};
    for (int i : {0, 2, 4, 6, 8, 10, 12, 14})
      if (!IsDigit(V[i])) {
        start.clear();
        break;
      }
  }
  // Tested before the length check: eight doubled digits and the two characters make 16 + 4 = 20
  // bytes, which the limit of 30 would refuse.
  if (EvenContains(V, "长期")) {
    end = "长期";
    return;
  }
  if (L < 30) return;
  int digits = 0;
  for (size_t i = 16; i < L; i += 2) {
    if (!IsDigit(V[i])) continue;
    end += V[i];
    ++digits;
    if (digits == 4 || digits == 6) end += '-';
  }
  // Seven digits give nine characters, a day without its last digit. When its first digit equals
  // that of the start day, the last one is borrowed: 2020-01-0 after 2010-01-02 becomes
  // 2020-01-02.
  if (end.size() == 9 && start.size() >= 10 && end[8] == start[8]) end += start[9];
  if (end.size() < 10) {
    end.clear();
    return;
  }
  for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (!IsDigit(end[i])) {
      end.clear();
      return;
    }
}

// Writes only slots 5, 6 and 9; the rest of result stays as the caller left it.
int ReadCardBack(GreyImage& image, const char* normImageFile, zdv_card_result* result) {
  TextGroup title;
  if (!FindBackTitle(image, 50, title)) return ZDV_NOT_READ;
  Smooth3x3(image);
  const int W = image.width, H = image.height;
  int left, right, lowest, highest;
  // Both branches give the same window relative to the upright title. Its left edge after the turn
  // is W - 1 - x1, hence 79 and 549 here against 80 and 550 below: with W = 1000 and x1 = 600 the
  // edge is 399 and left is 479 either way.
  if (title.y0 < 340) {
    left = (W - title.x1) <= 300 ? 380 : (W - title.x1) + 79;
    right = std::min((W - title.x1) + 549, 850);
    lowest = H - title.y1 - 321;
    highest = H - title.y1 - 181;
    Turn180InPlace(image);
  } else {
    left = title.x0 < 300 ? 380 : title.x0 + 80;
    right = std::min(title.x0 + 550, 850);
    lowest = title.y0 - 320;
    highest = title.y0 - 180;
  }
  // Runs before the window check, so the upright, smoothed image is saved even for a card that is
  // then refused.
  if (normImageFile) SaveImageFile(normImageFile, image);
  if (!(left >= 0 && left <= right && right <= W - 1 && lowest >= 0 && lowest <= highest &&
        highest <= H - 1))
    return ZDV_NOT_READ;
  Rect lines[2];
  if (LocateBackLines(image, left, right, lowest, highest, lines) != 2) return ZDV_NOT_READ;
  LineRecord records[2];
  ZdvState::Get().context.recognisedLines = 3;
  for (int i = 0; i < 2; ++i) {
    SetLineContext(3, ZdvState::Get().context.lastLineIndex, 3);
    const Rect& b = lines[i];
    if (b.x1 - b.x0 + 3 > 40 && b.y1 - b.y0 + 3 > 10) RecogniseLineText(image, b, records[i], 0, 0);
    records[i].x0 = b.x0;
    records[i].y0 = b.y0;
    records[i].x1 = b.x1;
    records[i].y1 = b.y1;
  }
  PutSlot(result, 9, records[0].text);
  std::string start, end;
  BackValidity(records[1].text, start, end);
  PutSlot(result, 5, start);
  PutSlot(result, 6, end);
  return ZDV_OK;
}

namespace {

// Completes boxes that hold only part of a glyph, in place, then reads them. A box too small to
// read leaves its record as initialised, so record i still belongs to box i.
int RecogniseFrontLines(const GreyImage& work, std::vector<Rect>& boxes,
                        std::vector<LineRecord>& records) {
  const int n = static_cast<int>(boxes.size());
  SetLineContext(0, n - 1, 0);
  auto height = [](const Rect& r) { return r.y1 - r.y0; };
  if (n >= 6) {
    Rect& last = boxes[n - 1];
    const Rect& before = boxes[n - 2];
    const int below = before.y0 - last.y1;
    // A sliver of a lone last glyph grows downwards to the height of the line before: rows 262 to
    // 275 under rows 300 to 340 become 235 to 275. It also gets 50 columns, since a width of 20
    // would fail the size test below.
    if (last.x1 - last.x0 <= 20 && below >= 20 && below <= 30) {
      last.y0 -= std::max(0, height(before) - height(last));
      last.x0 = before.x0;
      last.x1 = before.x0 + 50;
    } else if (before.y0 - last.y0 >= 45 && before.y0 - last.y0 <= 55 &&
               std::abs(before.x0 - last.x0) <= 5 && height(before) > height(last) + 10) {
      // Here the glyph's upper part is absent, so the box grows upwards: rows 250 to 265 under
      // rows 300 to 340 become 250 to 290.
      last.y1 = last.y0 + height(before);
    }
  }
  if (n == 7 && std::abs(boxes[4].x0 - boxes[5].x0) <= 5) {
    const int above = boxes[4].y0 - boxes[5].y1;
    if (above >= 18 && above <= 25 && height(boxes[4]) > height(boxes[5]) + 10)
      boxes[5].y0 = boxes[5].y1 - height(boxes[4]);
  }
  records.assign(kFrontLines, LineRecord{});
  for (int i = 0; i < n && i < kFrontLines; ++i) {
    Rect b = boxes[i];
    b.x0 = std::max(b.x0, 0);
    b.y0 = std::max(b.y0, 0);
    b.x1 = std::min(b.x1, work.width - 1);
    b.y1 = std::min(b.y1, work.height - 1);
    if (b.x1 - b.x0 + 3 > 40 && b.y1 - b.y0 + 3 > 22) {
      // Hands the current recognisedLines back, so that only the indices and columns change
      // between lines.
      if (i >= 1) SetLineContext(i - 1, n - 1, ZdvState::Get().context.recognisedLines);
      RecogniseLineText(work, b, records[i], i == 0 ? 1 : 0, 1);
      records[i].x0 = b.x0;
      records[i].y0 = b.y0;
      records[i].x1 = b.x1;
      records[i].y1 = b.y1;
    }
  }
  return n;
}

// Reads a window 10 to 67 rows below the last line for a lone character of the address. The first
// box lies lowest on the card; the 150 rows demanded above it keep the window clear of it. Called
// after CorrectFrontFields, so the added character is not corrected.
void RecogniseLastAddressChar(const GreyImage& work, const std::vector<LineRecord>& records,
                              int n, CardFields& f) {
  if (f.address.size() < 5 || (n != 5 && n != 6) || f.number.size() < 15) return;
  const LineRecord& last = records[n - 1];
  if (last.y0 <= 0 || records[0].y1 <= 0 || last.y0 - records[0].y1 < 150) return;
  const int X = last.x0, Y = last.y0;
  if (X + 100 > work.width - 10 || Y - 10 > work.height - 10 || Y - 67 < 0 || X < 0) return;
  SetLineContext(5, 5, ZdvState::Get().context.recognisedLines);
  LineRecord extra;
  RecogniseLineText(work, Rect{X, X + 100, Y - 67, Y - 10}, extra, 0, 1);
  // Exactly one two-byte character is accepted; a single ASCII digit or two characters are
  // dropped.
  if (extra.text.size() == 2 && IsHigh(extra.text[0]) && IsHigh(extra.text[1]))
    f.address = CutText(f.address + extra.text, kAddressBytes);
}

}  // namespace

// The first box is the measure of one line: a box more than 20 rows taller counts as two lines. At
// most one box is added, and not beyond kFrontLines.
void FitFrontLineBoxes(std::vector<Rect>& boxes) {
  boxes.erase(std::remove_if(boxes.begin(), boxes.end(),
                             [](const Rect& r) { return r.y1 - r.y0 < 20; }),
              boxes.end());
  if (boxes.size() < 2) return;
  const int H0 = boxes[0].y1 - boxes[0].y0 + 20;
  auto height = [](const Rect& r) { return r.y1 - r.y0; };
  auto keepLowerHalf = [](Rect& r) { r.y1 = (r.y0 + r.y1) / 2 - 1; };
  if (height(boxes[1]) > H0) keepLowerHalf(boxes[1]);
  // Splits the last box, upper half first: with a limit of 60, rows 200 to 300 become 250 to 300
  // and 200 to 249. The copy must be taken before the original is cut.
  if (height(boxes.back()) > H0 && static_cast<int>(boxes.size()) < kFrontLines) {
    Rect lower = boxes.back();
    keepLowerHalf(lower);
    boxes.back().y0 = (boxes.back().y0 + boxes.back().y1) / 2;
    boxes.push_back(lower);
  }
  // The box before the last, split or not, is halved as well when it is still too tall.
  Rect& before = boxes[boxes.size() - 2];
  if (height(before) > H0) keepLowerHalf(before);
}

int ReadCardFront(GreyImage& image, const char* normImageFile, const char* headPhotoFile,
                  zdv_card_result* result) {
  FrontLayout layout;
  int count = LayoutCardFront(image, layout, normImageFile);
  // -200 gets one more try on the turned image; a second -200 falls under the count test below.
  if (count == -200) {
    Turn180InPlace(image);
    layout = FrontLayout{};
    count = LayoutCardFront(image, layout, normImageFile);
  }
  if (count < 1) return ZDV_NOT_READ;
  std::vector<Rect> boxes(layout.lines, layout.lines + std::min(count, kFrontLines));
  FitFrontLineBoxes(boxes);
  if (boxes.empty()) return ZDV_NOT_READ;
  const GreyImage& work = layout.work;
  std::vector<LineRecord> records;
  const int n = RecogniseFrontLines(work, boxes, records);
  CardFields f;
  AssignFrontFields(records, n, f);
  CorrectFrontFields(f);
  RecogniseLastAddressChar(work, records, n, f);

  Rect photo = layout.photo;
  photo.x0 = std::clamp(photo.x0, 0, image.width - 1);
  photo.x1 = std::clamp(photo.x1, 0, image.width - 1);
  photo.y0 = std::clamp(photo.y0, 0, image.height - 1);
  photo.y1 = std::clamp(photo.y1, 0, image.height - 1);
  // Cleared only after the reading, so the failure returns above leave result untouched. Slot 0
  // stays empty, and the photo edges stay 0 without a usable rectangle.
  std::memset(result, 0, sizeof *result);
  // The rectangle was clamped to image but the pixels come from work, so its far edges are tested
  // against work before rows are copied.
  if (photo.x1 >= photo.x0 && photo.y1 >= photo.y0 && photo.x1 < work.width &&
      photo.y1 < work.height) {
    GreyImage cut(photo.x1 - photo.x0 + 1, photo.y1 - photo.y0 + 1, 0);
    for (int r = 0; r < cut.height; ++r)
      std::memcpy(cut.row(r), work.row(photo.y0 + r) + photo.x0, static_cast<size_t>(cut.width));
    if (headPhotoFile) SaveImageFile(headPhotoFile, cut);
    result->photoLeft = photo.x0;
    result->photoRight = photo.x1;
    result->photoFirstRow = photo.y0;
    result->photoLastRow = photo.y1;
  }
  std::string birth = f.birth;
  for (char& c : birth)
    if (c == '/') c = '-';
  PutSlot(result, 1, f.name);
  PutSlot(result, 2, f.sex);
  PutSlot(result, 3, birth);
  PutSlot(result, 4, f.nation);
  PutSlot(result, 5, f.issue);
  PutSlot(result, 6, f.validity);
  PutSlot(result, 7, f.address);
  PutSlot(result, 8, f.number);
  PutSlot(result, 9, " ");
  return ZDV_OK;
}

int SecondGenerationRead(GreyImage& image, const char* normImageFile, const char* headPhotoFile,
                         zdv_card_result* result) {
  ZdvState::Get().context.secondGeneration = 0;
  if (DetectCardBack(image) == 1) return ReadCardBack(image, normImageFile, result);
  return ReadCardFront(image, normImageFile, headPhotoFile, result);
}

}  // namespace zdv
