// First-generation cards: layout, ordered and repaired line boxes, line recognition, parsing and
// corrections, re-reads of an incomplete name and address end, a plausibility check with one
// more try on the card turned round, and the head photo from the field positions.
#include <algorithm>
#include <cstring>

#include "CardRecords.h"
#include "Fields.h"
#include "FirstGeneration.h"
#include "FirstLayout.h"
#include "GbkText.h"
#include "Pipelines.h"
#include "State.h"
#include "Vocabulary.h"

namespace zdv {
namespace {

// A box holds both its edge columns and rows.
int Width(const Rect& r) { return r.x1 - r.x0 + 1; }
int Height(const Rect& r) { return r.y1 - r.y0 + 1; }
// An all-zero box marks one that was removed or merged away; the repair loops skip it instead of
// erasing it, so indexes stay valid.
bool Zero(const Rect& r) { return r.x0 == 0 && r.x1 == 0 && r.y0 == 0 && r.y1 == 0; }

// Rows count upwards, so the greatest y0 comes first and the list runs from the top of the card
// down. Only the first 20 boxes are sorted; later ones stay where they are, and boxes with equal
// y0 keep their order.
void OrderBoxes(std::vector<Rect>& boxes) {
  const size_t n = std::min<size_t>(boxes.size(), 20);
  std::stable_sort(boxes.begin(), boxes.begin() + static_cast<long>(n),
                   [](const Rect& a, const Rect& b) { return a.y0 > b.y0; });
}

}  // namespace

// Compares each box only with those after it, so the input must already run from the top down.
// Fewer than four boxes are returned unchanged. The result can need ordering again, because
// merging changes y0.
std::vector<Rect> RepairBoxes(const std::vector<Rect>& in) {
  if (in.size() < 4) return in;
  std::vector<Rect> boxes = in, out;
  for (size_t mi = 0; mi < boxes.size(); ++mi) {
    if (Zero(boxes[mi])) continue;
    // M is a copy that grows as it absorbs boxes, and later comparisons see the grown size. G
    // refers into the list, so clearing it also stops it from getting a turn as M.
    Rect M = boxes[mi];
    bool dropped = false;
    for (size_t gi = mi + 1; gi < boxes.size() && !dropped; ++gi) {
      Rect& G = boxes[gi];
      if (Zero(G)) continue;
      // Only boxes sharing at least 10 rows are compared: rows 500-540 and 460-505 share too few,
      // so both stay as separate lines.
      if (!(G.y1 - 10 >= M.y0 && M.y1 >= G.y0 + 10)) continue;
      // G is dropped when it is a narrower box crossing M from below to more than 30 rows above
      // it, or when M covers it to within a few pixels.
      if ((G.x0 > M.x0 && G.x1 + 10 < M.x1 && G.y0 < M.y0 && G.y1 - 30 > M.y1) ||
          (M.y1 > G.y1 - 3 && M.y0 < G.y0 + 5 && M.x1 > G.x1 - 3 && M.x0 < G.x0 - 10)) {
        G = Rect{};
        continue;
      }
      const int d = std::abs(M.y0 - G.y0);
      if (d < 4 && M.y1 - G.y1 > 35 && std::abs(Height(G) - 45) < 9) {
        // A tall, narrow M on the right joins a normal-height G on its left, taking G's upper edge
        // to cut off the excess height. M on rows 300-390 and G on rows 302-345 give rows 300-345.
        if (Height(M) > 80 && Width(M) < 200 && M.x0 > 800 && G.x1 < M.x0) {
          M = Rect{std::min(M.x0, G.x0), std::max(M.x1, G.x1), std::min(M.y0, G.y0), G.y1};
          G = Rect{};
          continue;
        }
        if (M.y0 > 639 && M.x1 <= G.x0 + 20 && M.x0 + 200 < G.x0 && G.x1 - M.x1 > 79) {
          M.x1 = G.x1;
          G = Rect{};
          continue;
        }
      }
      // The reverse case: G is the tall one, so the joined box keeps the upper edge of M.
      if (d < 6 && G.y1 - M.y1 > 19 && Height(G) > 75 && std::abs(Height(M) - 50) < 10 &&
          ((G.x0 > 450 && M.x0 < 400) || G.x1 <= M.x0)) {
        M = Rect{std::min(M.x0, G.x0), std::max(M.x1, G.x1), std::min(M.y0, G.y0), M.y1};
        G = Rect{};
        continue;
      }
      // A tall G reaching further down gives M its columns but not its rows, so the line below is
      // not pulled in.
      if (Height(G) > 80 && std::abs(Height(M) - 55) < 11 && M.y0 - G.y0 > 10 && M.y1 - G.y1 > 10 &&
          G.x0 < M.x0 && M.x0 + 300 < G.x1) {
        M.x0 = std::min(M.x0, G.x0);
        M.x1 = std::max(M.x1, G.x1);
        G = Rect{};
        continue;
      }
      // Upper edges more than 35 rows apart mean different lines, and both boxes stay. So does an
      // M over 25 rows higher at the top and over 30 at the bottom.
      const int e = M.y1 - G.y1;
      if (std::abs(e) > 35 || (e > 25 && M.y0 - G.y0 > 30)) continue;
      if (G.x1 - G.x0 < 100 && G.y1 - G.y0 > 129) {
        G = Rect{};
      } else if (G.x1 <= M.x0 + 5 || M.x1 <= G.x0 + 6) {
        // Pieces side by side become one line covering both. Once six lines are kept, a much
        // deeper piece no longer lowers the bottom: rows 100-150 and 55-145 then give 100-150, not
        // 55-150.
        const int high = std::max(M.y1, G.y1);
        int low = std::min(M.y0, G.y0);
        if (out.size() >= 6 && std::abs(M.y0 - G.y0) >= 41 && high - std::max(M.y0, G.y0) >= 36)
          low = std::max(M.y0, G.y0);
        M = Rect{std::min(M.x0, G.x0), std::max(M.x1, G.x1), low, high};
        G = Rect{};
      } else if (G.x1 < M.x1 && G.x0 > M.x0) {
        G = Rect{};
      } else if (M.x1 < G.x1 && M.x0 > G.x0) {
        // M lies within the columns of G, so G stands for the line and gets its own turn later.
        dropped = true;
      }
    }
    if (!dropped) out.push_back(M);
  }
  out.erase(std::remove_if(out.begin(), out.end(), [](const Rect& r) { return r.x0 > 1000; }),
            out.end());
  int n = static_cast<int>(out.size());
  // Trims narrow leftovers below the last wide line. The branch needs at least nine boxes, which
  // also keeps the three indexes from the end valid.
  if (n >= 9) {
    const Rect &L1 = out[n - 1], &L2 = out[n - 2], &L3 = out[n - 3];
    if (Width(L1) < 100 && Width(L2) > 500) n -= 1;
    else if (Width(L3) > 500 && Width(L2) < 100 && L1.y0 < 40 && n >= 10) n -= 2;
  } else if (n >= 7 && n <= 8) {
    if (Height(out[n - 1]) <= 24) n -= 1;
  }
  out.resize(static_cast<size_t>(n));
  // Of two boxes sharing more than 4 columns and at least two thirds of the shorter one's height,
  // the shorter goes; at equal height it is the second. For heights 45 and 61 the limit is 30
  // rows. Cleared boxes have width 1, so the size test skips them.
  for (size_t a = 0; a < out.size(); ++a) {
    for (size_t b = 0; b < out.size(); ++b) {
      if (a == b) continue;
      Rect &A = out[a], &Bb = out[b];
      if (Width(A) <= 1 || Height(A) <= 1 || Width(Bb) <= 1 || Height(Bb) <= 1) continue;
      const int oy = std::min(A.y1, Bb.y1) - std::max(A.y0, Bb.y0);
      const int ox = std::min(A.x1, Bb.x1) - std::max(A.x0, Bb.x0);
      if (Height(A) < Height(Bb)) {
        if (oy >= 2 * Height(A) / 3 && ox > 4) {
          A = Rect{};
          break;
        }
      } else if (oy >= 2 * Height(Bb) / 3 && ox > 4) {
        Bb = Rect{};
      }
    }
  }
  std::vector<Rect> kept;
  // Besides flat specks, this removes the boxes cleared above, whose height is 1.
  for (const Rect& r : out)
    if (Height(r) > 20 && Width(r) > 1) kept.push_back(r);
  return kept;
}

// Joins a short first box with the wide one just right of it on the same row. The second box takes
// the whole area and the first shrinks to a single point, which RecogniseLines rejects by size. It
// stays in the list, so box indexes and the count do not change. Needs ordered boxes.
void MergeNameLabel(std::vector<Rect>& b) {
  if (b.size() < 2) return;
  Rect &a = b[0], &c = b[1];
  if (std::abs(a.y0 - c.y0) <= 10 && a.y1 > c.y1 + 10 && c.x0 > a.x1 && c.x0 - a.x1 < 80 &&
      a.x1 - a.x0 < 150 && a.x1 < 460 && c.x1 - c.x0 >= 200) {
    c.y0 = std::min(a.y0, c.y0);
    c.y1 = a.y1;
    c.x0 = a.x0;
    a.x1 = a.x0;
    a.y0 = a.y1;
  }
}

// Points of the plausibility check; 3 or more pass.
int FieldScore(const CardFields& f) {
  struct Count {
    int two = 0, one = 0;
  };
  auto count = [](const std::string& s) {
    Count c;
    for (size_t i = 0; i < s.size();) {
      if (i + 1 < s.size() && IsHigh(s[i]) && IsHigh(s[i + 1])) {
        ++c.two;
        i += 2;
      } else {
        ++c.one;
        ++i;
      }
    }
    return c;
  };
  // A name of two to four two-byte characters, or a number of at least 11 one-byte characters,
  // passes alone; the other fields give one point each and must add up.
  int score = 0;
  const Count name = count(f.name), birth = count(f.birth), number = count(f.number),
              nation = count(f.nation), issue = count(f.issue), sex = count(f.sex),
              address = count(f.address);
  if (name.one == 0 && name.two >= 2 && name.two <= 4) score += 3;
  if (birth.two == 0 && birth.one >= 7 && birth.one <= 10) score += 1;
  if (number.two == 0 && number.one >= 11) score += 4;
  // An empty nation also earns this point, so a card with nothing read scores 1, not 0.
  if (nation.one == 0 && nation.two <= 6) score += 1;
  if (issue.two == 0 && issue.one >= 7 && issue.one <= 10) score += 1;
  if (sex.one == 0 && sex.two == 1 && (StartsWith(f.sex, "男") || StartsWith(f.sex, "女"))) score += 1;
  if (address.two >= 1) score += 1;
  return score;
}

// Head photo from the field positions, in columns scaled to the input width.
Rect HeadPhoto(const CardFields& f, const Rect& photoBox, int W0, int H0, int normHeight) {
  int sx = 0, sy = 0, k = 0;
  if (f.name_pos.left > 0) {
    sx += f.name_pos.left;
    sy += f.name_pos.low - 150;
    ++k;
  }
  if (f.sex_pos.left > 0) {
    sx += f.sex_pos.left + f.sex_pos.low - 60;
    ++k;
  }
  if (f.birth_pos.left > 0) {
    sx += f.birth_pos.left;
    sy += f.birth_pos.low + 30;
    ++k;
  }
  if (f.issue_pos.left > 0) {
    sx += f.issue_pos.left + 130;
    sy += f.issue_pos.low + 320;
    ++k;
  }
  int fl, g, low, top;
  if (k > 0) {
    // Averages the estimates of the fields found. With only a name at left 500, low 700, and
    // normHeight 1000, the averages are 500 and 550, giving columns 60 to 310 and rows 550 to 900
    // before the limits below.
    const int ax = sx / k, ay = sy / k;
    fl = ax >= 610 ? ax - 550 : 60;
    g = fl + 250;
    top = ay + 300 < normHeight - 100 ? ay + 350 : ay + 300;
    low = ay;
  } else {
    // With no field located, the photo box found by the layout is used.
    fl = photoBox.x0;
    g = photoBox.x1;
    low = photoBox.y0;
    top = photoBox.y1;
  }
  fl = std::clamp(fl, 0, W0 - 1);
  g = std::clamp(g, 0, std::max(W0 - 50, 0));
  low = low < 50 ? 50 : low - 10;
  low = std::min(low, H0 - 1);
  if (top < 0) top = std::min(low + 100, H0 - 50);
  top = std::min(top, H0 - 10);
  if (low > top) low = std::max(top - 300, 50);
  // fl and g are thousandths of the width: at W0 1200, columns 60 and 310 become 72 and 392, the
  // right one including 20 extra columns. The 64-bit product cannot overflow.
  const int left = static_cast<int>(static_cast<int64_t>(fl) * W0 / 1000);
  const int right = std::min(static_cast<int>(static_cast<int64_t>(g) * W0 / 1000) + 20, W0 - 10);
  return Rect{left, right, low, top};
}

namespace {

// Returns false only when the recogniser reports -1; a box without characters still succeeds with
// an empty record. The shared context must hold this picture's size before the call.
bool ReadBox(const GreyImage& image, const Rect& box, LineRecord& record) {
  record = LineRecord{};
  ZdvState& state = ZdvState::Get();
  state.context.pageWidth = image.width;
  state.context.pageHeight = image.height;
  std::vector<PageChar> chars;
  const PageBox pb{box.x0, box.x1, box.y0, box.y1};
  if (state.Recogniser().RecogniseFieldBox(image.view(), pb, chars, state.context) == -1)
    return false;
  // Copying stops at the first character the record refuses, and the line is still used with those
  // before it.
  for (const PageChar& c : chars)
    if (!record.Append(c.text, CharBox{c.box.left, c.box.right, c.box.low, c.box.high},
                       c.reading))
      break;
  record.x0 = box.x0;
  record.x1 = box.x1;
  record.y0 = box.y0;
  record.y1 = box.y1;
  return true;
}

// Sets the label column once, from the first line containing one of the labels, and drops whatever
// was read before the label. Once the column is set, later lines are left as they are.
void FindLabel(LineRecord& r, int& labelColumn) {
  if (labelColumn >= 1) return;
  for (const char* label : {"姓名", "性别", "出生", "住址"}) {
    const int at = EvenFind(r.text, label);
    if (at < 0) continue;
    // The text holds two bytes per character, so a label at byte 2 means one character to drop.
    r.DropFront(at / 2);
    labelColumn = r.boxes.empty() ? labelColumn : r.boxes.front().x0;
    return;
  }
}

}  // namespace

// j walks the boxes while i counts the lines read, so they drift apart when boxes are skipped. P,
// the previous box read, and label, the label column, steer how later boxes are filtered and
// widened.
int RecogniseLines(const GreyImage& image, std::vector<Rect>& boxes,
                   std::vector<LineRecord>& records) {
  ZdvState& state = ZdvState::Get();
  RecogniserContext& ctx = state.context;
  const int W = image.width, H = image.height;
  const int count = static_cast<int>(boxes.size());
  ctx.expectedLineHeight = H - 1;
  int label = -1;
  int i = 0;
  Rect P{};
  records.clear();
  for (int j = 0; j < count && i < 32; ++j) {
    ctx.lineIndex = j;
    Rect b = boxes[j];
    // Size before any adjustment; the later tests on w and h deliberately see the box as found.
    const int w = Width(b), h = Height(b);
    // The address line of a card whose label column lies well inside starts at the column.
    if (i == 5 && count > 8 && records.size() > 4 && StartsWith(records[4].text, "住址") &&
        b.x0 > 680 && b.x1 < 1000 && label > 300)
      b.x0 = label;
    // A line ending less than 30 columns short of the previous one counts as its continuation,
    // which excuses it from the limits on starting far to the right.
    const bool continuing = i > 0 && P.x1 - 30 < b.x1 && b.x1 < P.x1;
    if (!((w > 200 || h > 29) && h > 25 && (w > 100 || b.x0 < 901) &&
          (b.x0 < 800 || b.x1 > 1099 || continuing)))
      continue;
    if (b.x0 > 680 && label >= 1 && label <= 399 &&
        !((j == 3 && Height(boxes[3]) > 100 && !records.empty() &&
           StartsWith(records.back().text, "出生")) ||
          continuing))
      continue;
    const bool last = j == count - 1;
    if (last) {
      if (b.x1 > 800 && b.x1 < 1070 && b.x1 + 35 < W) b.x1 += 38;
      if (h > 71 && b.y0 < 50 && Height(boxes[0]) < 41) b.y0 += 15;
      if (label >= 1 && b.x0 > label + 100) b.x0 = label;
      else if (b.x0 > 420) b.x0 -= 10;
    } else if (i == 3 && b.x1 < 430 && count == 7 && records.size() > 2 &&
               (StartsWith(records[2].text, "出生") || StartsWith(records[2].text, "出兰"))) {
      // A short box after the birth line in a seven-box layout is stretched to column 1000. The
      // second spelling tested is a misreading of the same label.
      b.y1 += 5;
      b.x1 = 1000;
    } else if (i > 0 || W <= 1000) {
      if (j == 2) {
        if (b.x1 > 900 && W > 1100) b.x1 += 50;
        // The last box was handled above, so a box after index 2 exists.
        if (b.y0 - boxes[3].y1 > 50) b.y0 -= 5;
      } else {
        if (W > 1000 && b.x1 > 775 && b.x1 + 20 < W) b.x1 += b.x1 < 1000 ? 40 : b.x1 <= 1079 ? 20 : 10;
        if (i > 5 && b.x1 + 20 < W && b.x1 <= P.x1 && j >= count - 2) b.x1 += 20;
      }
      b.x1 = std::min(b.x1, W - 5);
      if (label < 1) {
        if (b.x0 > 520) b.x0 -= 10;
      } else {
        // Pulls the left edge towards the label column. With the label at 300, a start of 250
        // becomes 290, one of 470 on the fourth box becomes 300, and one of 430 low on the card
        // becomes 310.
        const int c = label;
        if (b.x0 < c - 20 && (j < count - 2 || b.x0 < boxes[j + 1].x0 - 10)) b.x0 = c - 10;
        else if (b.x0 >= c + 150 && (j == 3 || j == count - 2)) b.x0 = c;
        else if (b.x0 >= c + 120 && j != count - 3 && b.y1 <= 229) b.x0 -= 120;
        else if (b.x0 > 520) b.x0 -= 10;
      }
    } else {
      // The first line of a wide card: a box reaching past column 1000 that holds a single line
      // of text took in something right of it.
      bool moved = false;
      if (count > 6 && b.x1 > 1000 && TwoLineTest(image, b.x0, b.y0, b.y1) == 0) {
        b.x1 -= b.x1 < 1081 ? 200 : 235;
        moved = true;
      } else if (count == 6) {
        if (b.x1 <= 649) b.x1 += 35, moved = true;
      } else if (count == 7) {
        if (b.x1 < 565 && b.x0 > 380) b.x1 += 150, moved = true;
      } else if (count >= 8) {
        if (b.x1 < 600 && b.x0 >= 361 && b.y0 >= 601) b.x1 += 150, moved = true;
      }
      // Without moved, a box ending at 590 could be widened twice, to 740 and then 890.
      if (!moved && j == 0 && count > 8) {
        if (b.x1 < 760 && b.x0 > 350 && b.y0 > 600) b.x1 += 150;
        else if (b.x1 < 912 && b.x0 > 350 && b.y0 > 600) b.x1 += 20;
      }
    }
    if (j == 0 && count > 1 && h < 36 && b.y0 - boxes[1].y1 > 50 && b.y1 < H - 10) b.y1 += 3;
    // Whatever the adjustments did, the box read stays inside the picture.
    b.x1 = std::min(b.x1, W - 1);
    b.y1 = std::min(b.y1, H - 1);
    b.x0 = std::max(b.x0, 0);
    b.y0 = std::max(b.y0, 0);
    // A box of 39 columns or fewer is read only if nearly square, as a single character is: 38 by
    // 40 passes anywhere, 30 by 35 only from the fifth box on.
    if (!(w > 39 || std::abs(w - h) < 4 || (std::abs(w - h) < 6 && j > 3))) continue;
    LineRecord r;
    // After a failed read, i, P and label stay as they were, so the next box is judged against the
    // last line that could be read.
    if (!ReadBox(image, b, r)) continue;
    ctx.expectedLineHeight = Height(b);
    // Must come before the record is stored, since it shortens the text that the start-of-line
    // tests look at.
    FindLabel(r, label);
    records.push_back(r);
    P = b;
    ++i;
    ctx.recognisedLines = i;
  }
  return i;
}

namespace {

// Zero in any edge means the position was not set.
bool Known(const PageBox& b) { return b.left && b.right && b.low && b.high; }

bool RegionUsable(const Rect& r, int W, int H) {
  return r.x1 - r.x0 + 1 >= 20 && r.y1 - r.y0 + 1 >= 20 && r.x1 <= W - 10 && r.x0 >= 200 &&
         r.y0 >= 200 && r.y1 <= H - 10;
}

// A name of other than two or three characters is read again from where the fields put it.
void RereadName(const GreyImage& image, CardFields& f) {
  // Bytes, two per character, so 4 to 6 covers names of two and three characters.
  const size_t n = f.name.size();
  if (n >= 4 && n <= 6) return;
  const PageBox &R0 = f.name_pos, &R1 = f.sex_pos, &R3 = f.birth_pos, &R5 = f.issue_pos,
                &R7 = f.number_pos;
  Rect r;
  if (Known(R0)) {
    if (n >= 7) {
      r = Rect{std::max(R0.left, R7.left), R0.right, R0.low, R0.high};
    } else if (n == 0 && R0.high - R0.low >= 71) {
      // An empty name in a field of double height is looked for in the upper half: rows 700-780
      // give 740-780.
      r = Rect{std::max(R0.left, R7.left) - 10, R0.right, R0.low + (R0.high - R0.low) / 2, R0.high};
    } else if (n == 0 && Known(R7)) {
      r = Rect{R0.left, R7.right - 100, R0.low, R0.high};
    } else {
      return;
    }
  } else if (Known(R7) && Known(R3) && Known(R1)) {
    // The name row is projected as far above the sex row as the birth row is below it, with 10
    // rows of margin. Sex on 600-640 and birth on 520-560 give 670-730.
    r = Rect{R7.left - 20, R7.right - 100, 2 * R1.low - 10 - R3.low, 2 * R1.high + 10 - R3.high};
  } else if (Known(R7) && Known(R5) && R1.low > 0) {
    // Without a birth position, the distance from number to issue row serves as the line spacing,
    // and the number's height as the line height.
    const int low = R5.low - R7.low - 10 + R1.low;
    r = Rect{R7.left - 20, R7.right - 100, low, low + (R7.high - R7.low + 1) - 1 + 10};
  } else {
    return;
  }
  if (!RegionUsable(r, image.width, image.height)) return;
  ZdvState::Get().context.lineIndex = 0;
  LineRecord record;
  if (!ReadBox(image, r, record) || record.text.size() >= 101) return;
  // The new reading replaces the name only if it has two or three two-byte characters and starts
  // with a single-character surname; otherwise the old name stays.
  const std::string two = KeepTwoByteChars(record.text);
  if ((two.size() == 4 || two.size() == 6) && IsSingleSurname(two.substr(0, 2))) f.name = two;
}

// The end of an address that wrapped below its last line.
void ReadAddressTail(const GreyImage& image, CardFields& f) {
  const PageBox &R4 = f.address_pos, &R5 = f.issue_pos;
  const int W = image.width, H = image.height;
  if (f.address.size() < 5 || R4.left < 300 || R4.left > 800 || R4.low < 100 ||
      R4.high > 2 * H / 3 || R5.left < 300 || R5.left > 800)
    return;
  // a is the height of the address box and g the gap down to the issue line. A gap under twice
  // that height counts as near.
  const int a = R4.high - R4.low, g = R4.low - R5.high;
  const bool near = g < 2 * a;
  Rect r;
  if (near) {
    const int s = R5.high - R5.low;
    // In the near case, the address must be at least two issue lines high and the gap nearly as
    // large, or there is no room for another line.
    if (a < 2 * s || g + 1 < 2 * s - 2) return;
    r = Rect{R4.left, R4.left + 100, R5.high + g / 4, R4.low - 10};
  } else {
    r = Rect{R4.left - 10, R4.left + 90, R5.high + g / 3, R4.low - 10};
  }
  if (!RegionUsable(r, W, H)) return;
  RecogniserContext& ctx = ZdvState::Get().context;
  // The flag lives in the shared context, so it is cleared right after the read, before the early
  // return can leave it set for other lines.
  ctx.addressTail = 1;
  ctx.lineIndex = 3;
  LineRecord record;
  const bool read = ReadBox(image, r, record);
  ctx.addressTail = 0;
  if (!read) return;
  const std::string& raw = record.text;
  if (raw.size() == 2 && IsHigh(raw[0]) && IsHigh(raw[1])) {
    f.address = CutText(f.address + raw, kAddressBytes);
    return;
  }
  // A near gap accepts only the single two-byte character handled above; short number endings are
  // accepted only from a wide gap.
  if (near) return;
  std::string converted;
  int ones = 0, twos = 0;
  for (int k = 0; k < record.chars(); ++k) {
    const std::string c = record.charAt(k);
    // A horizontal stroke here is taken as a dash and counted as one-byte. Thus a stroke and two
    // digits are appended as "-12", and "12号" also fits, but "123号" has too many one-byte
    // characters.
    if (c == "一") {
      converted += '-';
      ++ones;
    } else if (record.twoByteAt(k)) {
      converted += c;
      ++twos;
    } else {
      converted += c[0];
      ++ones;
    }
  }
  if ((twos == 0 && ones >= 1 && ones <= 3) || (twos == 1 && (ones == 1 || ones == 2)))
    f.address = CutText(f.address + converted, kAddressBytes);
}

// Keeps a pass's picture, lines and fields together, because the field positions only make sense
// in that pass's work picture.
struct Pass {
  FirstLayout layout;
  std::vector<LineRecord> records;
  CardFields fields;
  int code = 0;
};

void RunPass(GreyImage& image, const char* normImageFile, Pass& pass, bool rereads) {
  const int count = LayoutFirstGeneration(image, pass.layout, normImageFile);
  if (count <= 0) {
    pass.code = ZDV_NOT_READ;
    return;
  }
  std::vector<Rect> boxes = pass.layout.lines;
  // Ordering is needed before the repair, which only looks ahead, and again after it, because
  // MergeNameLabel relies on the first two boxes being the top ones.
  OrderBoxes(boxes);
  boxes = RepairBoxes(boxes);
  OrderBoxes(boxes);
  MergeNameLabel(boxes);
  ZdvState::Get().context.lastLineIndex = static_cast<int>(boxes.size()) - 1;
  const int n = RecogniseLines(pass.layout.work, boxes, pass.records);
  ParseFirstGeneration(pass.records, n, pass.fields);
  CorrectCardFields(pass.fields);
  // Comes after the corrections, because both re-reads decide from the corrected text lengths and
  // the field positions.
  if (rereads) {
    RereadName(pass.layout.work, pass.fields);
    ReadAddressTail(pass.layout.work, pass.fields);
  }
  pass.code = 0;
}

void PutSlot(zdv_card_result* result, int slot, const std::string& text) {
  PutText(result->slot[slot], ZDV_SLOT_BYTES, text);
}

}  // namespace

int FirstGenerationRead(GreyImage& image, const char* normImageFile, const char* headPhotoFile,
                        zdv_card_result* result) {
  ZdvState& state = ZdvState::Get();
  // The context is shared between reads, so values from an earlier card must be reset first.
  state.context.addressTail = 0;
  state.context.secondGeneration = 0;
  const int W0 = image.width, H0 = image.height;
  Pass pass;
  RunPass(image, normImageFile, pass, true);
  if (pass.code != 0) return pass.code;
  bool passed = FieldScore(pass.fields) >= 3;
  // A photo found by the layout rules out the turned try. Otherwise the picture is turned in place
  // and stays turned for the caller.
  if (!passed && !pass.layout.photoFound) {
    Turn180InPlace(image);
    Pass again;
    RunPass(image, normImageFile, again, false);
    if (again.code != 0) return again.code;
    // The second pass replaces the first without comparing scores.
    pass = std::move(again);
    passed = FieldScore(pass.fields) >= 3;
  }
  // ZDV_OK comes back here with nothing written to the result, so the return code alone does not
  // tell that fields were filled.
  if (!passed && !pass.layout.photoFound) return ZDV_OK;
  const GreyImage& norm = pass.layout.work;
  const Rect head = HeadPhoto(pass.fields, pass.layout.photo, W0, H0, norm.height);
  result->photoLeft = head.x0;
  result->photoRight = head.x1;
  result->photoFirstRow = head.y0;
  result->photoLastRow = head.y1;
  // The rectangle was limited by the input size but the pixels come from the normalised picture,
  // so it is checked against that before copying. If it does not fit, the file is skipped while
  // the positions and fields are still reported.
  if (headPhotoFile && head.x1 >= head.x0 && head.y1 >= head.y0 && head.x1 < norm.width &&
      head.y1 < norm.height && head.x0 >= 0 && head.y0 >= 0) {
    GreyImage cut(head.x1 - head.x0 + 1, head.y1 - head.y0 + 1, 0);
    for (int r = 0; r < cut.height; ++r)
      std::memcpy(cut.row(r), norm.row(head.y0 + r) + head.x0, static_cast<size_t>(cut.width));
    SaveImageFile(headPhotoFile, cut);
  }
  const CardFields& f = pass.fields;
  // Slots are filled from 1; slot 0 is not written here.
  PutSlot(result, 1, f.name);
  PutSlot(result, 2, f.sex);
  PutSlot(result, 3, f.birth);
  PutSlot(result, 4, f.nation);
  PutSlot(result, 5, f.issue);
  PutSlot(result, 6, f.validity);
  PutSlot(result, 7, f.address);
  PutSlot(result, 8, f.number);
  return ZDV_OK;
}

}  // namespace zdv
