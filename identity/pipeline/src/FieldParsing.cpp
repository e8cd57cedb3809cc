// First-generation field parsing: which recognised line carries which field, found by labels,
// by the kind of characters a line holds and by the gaps between character boxes. Lines come
// from the top of the card; every character of a line text takes two bytes.
#include <algorithm>
#include <cstdlib>

#include "Fields.h"
#include "GbkText.h"
#include "Vocabulary.h"

namespace zdv {
namespace {

struct Parser {
  const std::vector<LineRecord>& lines;
  int n;
  CardFields& f;
  int leftmost = 10000;
  int numberLine = -1;
  int units = 0;

  const LineRecord& L(int k) const { return lines[k]; }
  int C(int k) const { return L(k).chars(); }
  bool Two(int k, int i) const { return L(k).twoByteAt(i); }
  char Byte(int k, int i) const { return L(k).text[2 * static_cast<size_t>(i)]; }
  std::string Ch(int k, int i) const { return L(k).charAt(i); }
  // A box past the line's characters (a line read empty has none) reads as an empty box.
  const CharBox& Bx(int k, int i) const {
    static const CharBox kNone{};
    const std::vector<CharBox>& b = L(k).boxes;
    return i >= 0 && static_cast<size_t>(i) < b.size() ? b[static_cast<size_t>(i)] : kNone;
  }
  int Gap(int k, int i) const { return Bx(k, i + 1).x0 - Bx(k, i).x1 + 1; }
  bool Has(int k, const char* w) const { return k >= 0 && k < n && EvenContains(L(k).text, w); }
  int Find(int k, const char* w) const {
    if (k < 0 || k >= n) return -1;
    const int at = EvenFind(L(k).text, w);
    return at < 0 ? -1 : at / 2;
  }
  int OneByteCount(int k) const {
    int c = 0;
    for (int i = 0; i < C(k); ++i) c += !Two(k, i);
    return c;
  }
  bool IsDigitAt(int k, int i) const {
    return i < C(k) && !Two(k, i) && Byte(k, i) >= '0' && Byte(k, i) <= '9';
  }

  // Index of the first character after the label of line k (gap rule).
  int LabelEnd(int k) {
    const int c = C(k);
    if (c > 128) return 0;
    int end = c;
    for (int i = 0; i + 1 < c; ++i) {
      const int g = Gap(k, i);
      if (g < 15) continue;
      if (g > 30) {
        end = i + 1;
        break;
      }
      const int next = i + 2 < c ? Gap(k, i + 1) : 0;
      if (next < g || L(k).text.size() < 8) {
        if (i > 0) {
          end = i + 1;
          break;
        }
        const int g1 = next, g2 = i + 3 < c ? Gap(k, i + 2) : 0;
        if (g2 <= 30 || g1 >= g2) {
          end = 1;
          break;
        }
        continue;
      }
      if (next >= 30 && i + 2 < c) {
        const int wi = Bx(k, i).x1 - Bx(k, i).x0;
        if (Bx(k, i + 1).x1 - Bx(k, i + 1).x0 >= 2 * wi && Bx(k, i + 2).x1 - Bx(k, i + 2).x0 >= 2 * wi) {
          end = i + 1;
          break;
        }
      }
    }
    if (end > 4 && (k > 0 || c - end > 4)) return 0;
    if (end <= 1 || c < 2) {
      if (c >= 2 && !Two(k, 0) && !Two(k, 1) && Byte(k, 0) == '1' && Byte(k, 1) == '9') return 0;
    }
    if (L(k).text.size() >= 8 && L(k).text.compare(2, 6, "龙江省") == 0) {
      const_cast<LineRecord&>(L(k)).text.replace(0, 2, "黑");
      return 0;
    }
    return end;
  }

  int HeightRule(int k) {
    int hist[104] = {};
    for (int i = 0; i < C(k); ++i) {
      const int h = Bx(k, i).y1 - Bx(k, i).y0;
      if (h >= 10 && h <= 100)
        for (int v = h - 2; v <= h; ++v) ++hist[v];
    }
    int m = 0;
    for (int v = 0; v < 104; ++v)
      if (hist[v] >= hist[m]) m = v;
    if (hist[m] <= 5) return 0;
    for (int i = 0; i + 1 < C(k); ++i) {
      const int h = Bx(k, i).y1 - Bx(k, i).y0, hn = Bx(k, i + 1).y1 - Bx(k, i + 1).y0;
      if (h >= m + 15 && hn <= m + 5) return i + 1;
    }
    return C(k);
  }

  int Number() {
    for (int k = n - 1; k >= 0; --k) {
      if (L(k).y0 > 350) continue;
      const int one = OneByteCount(k), two = C(k) - one;
      if (two > 2 || one <= 9) continue;
      std::string number;
      for (int i = 0; i < C(k); ++i)
        if (!Two(k, i)) number += Byte(k, i);
      f.number = number;
      f.number_pos = PageBox{Bx(k, 0).x0, Bx(k, C(k) - 1).x1, L(k).y0, L(k).y1};
      leftmost = std::min(leftmost, Bx(k, 0).x0);
      numberLine = k;
      return k;
    }
    return -1;
  }

  // Whether cell i of line k is a two-byte reading of the digits "11" printed close enough to
  // touch: the serifs of the two strokes read as 且, 丑 or 卫.
  bool ElevenRead(int k, int i) const {
    if (i < 0 || i >= C(k) || !Two(k, i)) return false;
    const std::string ch = Ch(k, i);
    return ch == "且" || ch == "丑" || ch == "卫";
  }

  enum class SecondDay { kNone, kDigit, kUnit };

  // What stands right after the first day digit d of the issue line k: a second day digit, the
  // unit "日" read as a digit, or neither. A second digit stands within 27 columns of the first.
  //  - A '3' or '8' with no "日" after it whose box is more than a sixth taller than the first
  //    digit's is the "日" itself (the character is taller than the digits of its line): the
  //    day keeps one digit and the unit counts.
  //  - A '1' is a digit only when its height is within a fifth of the first digit's and it is
  //    higher than wide; a shorter or taller stroke (a speck, a bar, the split-off side of the
  //    "日") is not joined.
  SecondDay IssueSecondDay(int k, int d) const {
    const int c = C(k);
    if (d + 1 >= c || Two(k, d + 1) || Bx(k, d + 1).x0 - Bx(k, d).x1 > 27) return SecondDay::kNone;
    if (Two(k, d)) return SecondDay::kDigit;  // a first digit read as a two-byte character
    const char b = Byte(k, d + 1);
    const int h0 = std::max(BoxHeight(k, d), 1), h1 = BoxHeight(k, d + 1);
    if ((b == '3' || b == '8') && !(d + 2 < c && Ch(k, d + 2) == "日") && 6 * h1 > 7 * h0)
      return SecondDay::kUnit;
    if (b == '1' && (5 * std::abs(h1 - h0) > h0 || BoxWidth(k, d + 1) > h1)) return SecondDay::kNone;
    return SecondDay::kDigit;
  }

  // Issue date and validity from line k.
  bool IssueFrom(int k) {
    if (k < 0 || k >= n || L(k).text.size() < 12) return false;
    const int c = C(k);
    f.issue_pos.left = L(k).x0;
    int i = 0;
    while (i < c && Two(k, i)) ++i;
    if (i + 2 < c && Byte(k, i + 1) == '1' && Byte(k, i + 2) == '9' && Byte(k, i) != '1' &&
        Byte(k, i) != '2')
      ++i;
    std::string year;
    auto oneByte = [&](int j) { return j < c && !Two(k, j); };
    if (oneByte(i) && (Byte(k, i) == '9' || Byte(k, i) == '0') && oneByte(i + 1) && i + 2 < c &&
        Two(k, i + 2)) {
      year = std::string("19") + Byte(k, i) + Byte(k, i + 1);
      i += 2;
    } else if (oneByte(i) && (Byte(k, i) == '9' || Byte(k, i) == '0')) {
      for (int j = 0; j < 3 && i < c; ++j, ++i)
        if (oneByte(i)) year += Byte(k, i);
    } else if (oneByte(i) && (Byte(k, i) >= '1' && Byte(k, i) <= '3') && i + 1 < c &&
               Ch(k, i + 1) == "年") {
      year = std::string("200") + Byte(k, i);
      i += 1;
    } else {
      for (int j = 0; j < 4 && i < c; ++j, ++i)
        if (oneByte(i)) year += Byte(k, i);
    }
    std::string issue = year + "/";
    // Month: u is where "年" is expected.
    int u = i;
    if (u < c && u > 0) {
      const int before = Bx(k, u).x0 - Bx(k, u - 1).x1;
      const bool back =
          (oneByte(u) && Byte(k, u) == '1' && oneByte(u + 1) &&
           (Byte(k, u + 1) == '1' || Byte(k, u + 1) == '2') && before > 50) ||
          (oneByte(u) && u + 1 < c && Two(k, u + 1) && before > 60) ||
          (oneByte(u) && oneByte(u + 1) && before > 80 && Bx(k, u + 1).x0 - Bx(k, u).x1 > 60);
      if (back) --u;
    }
    ++units;
    int m = u + 1;
    if (m >= c) {
      f.issue = issue;
      return true;
    }
    std::string month = ElevenRead(k, m) ? "11" : std::string(1, Two(k, m) ? '0' : Byte(k, m));
    if (month.size() == 1 && m + 1 < c && oneByte(m + 1) && (month[0] == '0' || month[0] == '1')) {
      const int dh = std::abs(Bx(k, m + 1).y1 - Bx(k, m).y1), dl = std::abs(Bx(k, m + 1).y0 - Bx(k, m).y0);
      if ((dh < 6 || dl < 8) && dh < 10 && dl < 10 && Bx(k, m + 1).x0 - Bx(k, m).x1 <= 27) {
        month += Byte(k, m + 1);
        ++m;
      }
    }
    issue += month + "/";
    int d = m + 1;
    if (d < c && Ch(k, d) == "月") ++units;
    if (d < c) {
      const int dhm = std::abs((Bx(k, d).y1 - Bx(k, d).y0) - (Bx(k, m).y1 - Bx(k, m).y0));
      const int after = Bx(k, d).x0 - Bx(k, m).x1;
      if (Two(k, d) || dhm > 10 || after < 40 ||
          (after < 60 && dhm > 2 && d >= c - 5 && Byte(k, d) > '3'))
        ++d;
    }
    if (d < c) {
      std::string day = ElevenRead(k, d) ? "11" : std::string(1, Two(k, d) ? '0' : Byte(k, d));
      const SecondDay second = day.size() == 2 ? SecondDay::kNone : IssueSecondDay(k, d);
      if (second == SecondDay::kDigit) {
        day += Byte(k, d + 1);
        ++d;
      }
      issue += day;
      if (second == SecondDay::kUnit || (d + 1 < c && Ch(k, d + 1) == "日")) ++units;
      f.issue_pos = PageBox{f.issue_pos.left, Bx(k, d).x1, L(k).y0, L(k).y1};
    }
    f.issue = issue;
    // Validity from the end of the line.
    std::string v;
    int j = c - 1;
    if (c > 10 && Bx(k, c - 3).x0 > 799 && Ch(k, c - 1) == "年" && oneByte(c - 2) &&
        Byte(k, c - 2) == '0' && oneByte(c - 3) && (Byte(k, c - 3) == '1' || Byte(k, c - 3) == '2')) {
      v = std::string(1, Byte(k, c - 3)) + '0';
    } else {
      while (j >= 0 && !Two(k, j)) --j;  // one-byte characters at the end
      std::string digits;
      int first = j + 1;
      for (int q = first; q < c && digits.size() < 2; ++q) digits += Byte(k, q);
      // The unit before them may be "年" or "个月".
      // Only the units of a validity stand after its digits; a date's "日" ends no validity.
      int end = c - 1;
      while (end >= 0 && Two(k, end) &&
             (Ch(k, end) == "年" || Ch(k, end) == "个" || Ch(k, end) == "月"))
        --end;
      // "10" whose 0 was read as "口".
      const bool oneZero = end >= 6 && end + 1 < c && Ch(k, end) == "口" && oneByte(end - 1) &&
                           Byte(k, end - 1) == '1';
      if (end >= 0 && Two(k, end)) end = oneZero ? end - 1 : -1;
      int startDigits = end;
      while (startDigits > 0 && !Two(k, startDigits - 1)) --startDigits;
      digits.clear();
      for (int q = startDigits; q <= end && digits.size() < 2; ++q)
        if (q >= 0) digits += Byte(k, q);
      const bool months =
          (end + 1 < c && Ch(k, end + 1) == "个") || (end + 2 < c && Ch(k, end + 2) == "月");
      // A lone digit past the label is the second of "10" or "20" whose first digit went into
      // the character before it, which then stands wider than the one before that: a 2 widens
      // it by 17 columns or more, a 1 by less.
      if (oneZero) {
        digits = "10";
      } else if (digits == "0" && !months && startDigits >= 5) {
        const int a = BoxWidth(k, startDigits - 1), b = BoxWidth(k, startDigits - 2);
        if (a - b < 15 || (a < 30 && b < 10))
          digits = "10";
        else if (a - b >= 17)
          digits = "20";
      }
      v = digits;
      if (months) v += "个月";
      const std::string rest = L(k).text;
      for (const char* w : {"长期", "长朋", "长叶", "长片", "长朗"})
        if (EvenContains(rest, w)) v = "长期";
      if (v == "02" && end + 1 < c && !Two(k, end + 1) && Byte(k, end + 1) == '0') v = "20";
      if (startDigits >= 0 && startDigits <= end)
        f.validity_pos = PageBox{Bx(k, startDigits).x0, Bx(k, end).x1, L(k).y0, L(k).y1};
    }
    f.validity = v;
    return true;
  }

  // The issue date and validity of a line found by the search from the bottom: the digits are
  // taken by their gaps, not by their places behind the units.
  void IssueByGaps(int k) {
    const int c = C(k);
    auto oneByte = [&](int j) { return j >= 0 && j < c && !Two(k, j); };
    int i = 0;
    while (i < c && !(oneByte(i) && i + 1 < c && Gap(k, i) < 21)) ++i;
    if (i >= c) return;
    std::string issue;
    for (int j = 0; j < 4 && i < c; ++j, ++i)
      if (oneByte(i)) issue += Byte(k, i);
    issue += '/';
    int last = i - 1;
    while (i < c && !oneByte(i)) ++i;  // "年"
    if (i < c) {
      issue += Byte(k, i);
      last = i;
      if ((Byte(k, i) == '0' || Byte(k, i) == '1') && oneByte(i + 1) && Gap(k, i) <= 20) {
        issue += Byte(k, ++i);
        last = i;
      }
      ++i;
    }
    issue += '/';
    while (i < c && !oneByte(i)) ++i;  // "月"
    if (i < c) {
      issue += Byte(k, i);
      last = i;
      const CharBox& b = Bx(k, i);
      if (Byte(k, i) >= '0' && Byte(k, i) <= '3' && oneByte(i + 1) && Gap(k, i) <= 20 &&
          3 * (b.y1 - b.y0) > 2 * (b.x1 - b.x0)) {
        issue += Byte(k, ++i);
        last = i;
      }
    }
    f.issue = issue;
    f.issue_pos = PageBox{L(k).x0, Bx(k, std::max(last, 0)).x1, L(k).y0, L(k).y1};
    // The validity: the one-byte characters at the end, before a trailing unit ("年", or "个月"
    // which the validity keeps).
    int end = c - 1;
    bool months = false;
    while (end >= 0 && Two(k, end) &&
           (Ch(k, end) == "个" || Ch(k, end) == "月" || Ch(k, end) == "年")) {
      months = months || Ch(k, end) != "年";
      --end;
    }
    int start = end + 1;
    while (start > 0 && oneByte(start - 1)) --start;
    std::string v;
    for (int q = start; q <= end; ++q) v += Byte(k, q);
    if (months) v += "个月";
    f.validity = v;
    if (start <= end) f.validity_pos = PageBox{Bx(k, start).x0, Bx(k, end).x1, L(k).y0, L(k).y1};
  }

  int IssueLine(int N) {
    if (N > 0 && IssueFrom(N - 1)) return N - 1;
    const int lowest = std::max(2, n - (n >= 9 ? 5 : 4));
    for (int k = n - 1; k >= lowest; --k) {
      if (Has(k, "出生")) return -1;
      const int one = OneByteCount(k);
      if (C(k) <= 12 || one < 7 || one > 12) continue;
      // A year of the 1980s or 1990s at the start of the bottom line.
      const bool year = k == n - 1 && C(k) >= 4 && !Two(k, 0) && !Two(k, 1) && Byte(k, 0) == '1' &&
                        Byte(k, 1) == '9' && IsDigitAt(k, 2) &&
                        (Byte(k, 2) == '8' || Byte(k, 2) == '9') && IsDigitAt(k, 3);
      if (Has(k, "签发") || Has(k, "有效") || Has(k, "效期") || Has(k, "期限") || year ||
          Has(k, "年") || Has(k, "月") || Has(k, "日")) {
        IssueByGaps(k);
        return k;
      }
    }
    return -1;
  }

  int Birth(int I) {
    if (n < 2) return -1;
    int B = -1;
    for (int k = 1; k <= 4 && k < n; ++k) {
      if (I == k + 1) return -1;
      if (Has(k, "出生")) {
        B = k;
        break;
      }
      const bool sexWords = Has(k, "男") || Has(k, "女") || Has(k, "汉") || Has(k, "壮");
      const bool nextSex = Has(k + 1, "男") || Has(k + 1, "女");
      const bool nextNation = (Has(k + 1, "汉") || Has(k + 1, "壮")) && !(k + 1 < n && L(k + 1).y0 <= 380);
      const int one = OneByteCount(k);
      if (!sexWords && !nextSex && !nextNation && one > 5 && (one == C(k) || (C(k) >= 8 && C(k) <= 18))) {
        B = k;
        break;
      }
    }
    if (B < 0 || (I > 0 && B >= I)) return -1;
    int s = LabelEnd(B);
    if (s == 0) s = HeightRule(B);
    // No label left of the field column: the field starts at the line's first character.
    if (s >= C(B) || Bx(B, 0).x0 > leftmost - 5) s = 0;
    int i = s;
    // "主" in a box at least twice as high as wide is a '1' with serifs.
    auto one = [&](int j) {
      return Ch(B, j) == "主" && BoxHeight(B, j) >= 2 * BoxWidth(B, j);
    };
    while (i < C(B) && (Two(B, i) || Byte(B, i) == '-') && !one(i)) ++i;
    if (i >= C(B)) return B;
    std::string year;
    f.birth_pos.left = Bx(B, i).x0;
    leftmost = std::min(leftmost, Bx(B, i).x0);
    // Four characters, of which only the digits are written (a "年" read early is skipped).
    for (int j = 0; j < 4 && i < C(B); ++j, ++i)
      if (one(i) || !Two(B, i)) year += one(i) ? '1' : Byte(B, i);
    if (year.size() >= 3 && year[0] == '9' && year[1] == '8') {
      year = "1" + year.substr(0, 3);
      --i;
    }
    int lo = 10000, hi = -1;
    for (int j = s; j < C(B); ++j) {
      lo = std::min(lo, Bx(B, j).y0);
      hi = std::max(hi, Bx(B, j).y1);
    }
    std::string birth = year + "/";
    while (i < C(B) && Two(B, i)) ++i;  // "年"
    std::string month;
    if (i < C(B)) month += Byte(B, i++);
    if (IsDigitAt(B, i) && Bx(B, i).x0 - Bx(B, i - 1).x1 <= 25) month += Byte(B, i++);
    birth += month + "/";
    while (i < C(B) && Two(B, i)) ++i;  // "月"
    // A stray '1' far before the day digit and its "日", off the rows of both its neighbours.
    if (i > 0 && i + 2 < C(B) && !Two(B, i) && Byte(B, i) == '1' && IsDigitAt(B, i + 1) &&
        Ch(B, i + 2) == "日" && Bx(B, i + 1).x0 - Bx(B, i).x1 > 50 &&
        std::abs(Bx(B, i).y1 - Bx(B, i + 1).y1) > 3 && std::abs(Bx(B, i).y1 - Bx(B, i - 1).y1) > 4)
      ++i;
    std::string day;
    if (i < C(B)) day += Byte(B, i++);
    if (!day.empty() && IsDigitAt(B, i)) {
      // "1x日" may stand wider apart than other days; a wide low '1' after a first digit above
      // '2' is a horizontal stroke, never a day digit.
      const int reach = day[0] == '1' && i + 1 < C(B) && Ch(B, i + 1) == "日" ? 30 : 25;
      const bool bar = Byte(B, i) == '1' && BoxWidth(B, i) >= 2 * BoxHeight(B, i) &&
                       BoxHeight(B, i) < 21 && day[0] > '2';
      if (Bx(B, i).x0 - Bx(B, i - 1).x1 <= reach && !bar) day += Byte(B, i++);
    }
    birth += day;
    f.birth = birth;
    f.birth_pos = PageBox{f.birth_pos.left, Bx(B, std::max(i - 1, 0)).x1, lo, hi};
    return B;
  }

  int SexNation(int B) {
    int S = -1;
    const int from = B < 1 ? n - 1 : B;
    for (int k = from; k >= 0 && S < 0; --k) {
      int score = Has(k, "性") + Has(k, "别") + Has(k, "民") + 2 * Has(k, "汉族") + Has(k, "族");
      if (Has(k, "性别") || Has(k, "民族") || Has(k, "男民") || Has(k, "女民") ||
          (k >= 1 && k <= 3 && (Has(k, "男") || Has(k, "女"))) || score > 1)
        S = k;
    }
    if (S < 0) {
      if (B == n - 1) return -1;
      S = B - 1;
      if (S < 0) return -1;
      // The top line standing far above the next (more than three line heights and 100 rows)
      // is no sex line: it is print above the card's fields.
      if (S == 0 && n > 1 && L(0).y0 - L(1).y1 > std::max(3 * (L(1).y1 - L(1).y0), 100)) return -1;
    }
    int k = S;
    if (S == 2 && !Has(2, "男") && !Has(2, "女") && (Has(1, "男") || Has(1, "女") || Has(1, "汉"))) k = 1;
    int sexAt = -1;
    for (int i = 0; i < C(k); ++i)
      if (Ch(k, i) == "男" || Ch(k, i) == "女") {
        sexAt = i;
        break;
      }
    if (sexAt < 0) {
      const int e = LabelEnd(k);
      sexAt = e == 0 ? 2 : e - 1;
      if (sexAt + 1 < C(k) && (Ch(k, sexAt + 1) == "男" || Ch(k, sexAt + 1) == "女")) ++sexAt;
    }
    if (sexAt >= 0 && sexAt < C(k)) {
      f.sex = Ch(k, sexAt);
      int lo = 10000, hi = -1;
      for (int i = sexAt; i < C(k); ++i) {
        lo = std::min(lo, Bx(k, i).y0);
        hi = std::max(hi, Bx(k, i).y1);
      }
      f.sex_pos = PageBox{Bx(k, sexAt).x0, Bx(k, sexAt).x1, lo, hi};
    }
    // Nation.
    if (Has(k - 1, "汉族") || Has(k + 1, "汉族")) {
      const int o = Has(k - 1, "汉族") ? k - 1 : k + 1;
      f.nation = "汉族";
      f.nation_pos = PageBox{L(o).x0, L(o).x1, L(o).y0, L(o).y1};
      return S;
    }
    const std::string text = L(k).text;
    const size_t after = static_cast<size_t>(std::max(sexAt + 1, 0)) * 2;
    int from2 = -1;
    for (int i = 0; i < vocab::kNationCount && from2 < 0; ++i) {
      const int at = EvenFind(text, vocab::kNations[i], after);
      if (at >= 0) from2 = at;
    }
    std::string T;
    if (from2 < 0) {
      if (EvenContains(text, "维") || EvenContains(text, "吾")) {
        f.nation = "维吾尔";
        return S;
      }
      const size_t start = static_cast<size_t>(sexAt + 3) * 2;
      if (start >= text.size()) {
        f.nation = "汉族";
        return S;
      }
      from2 = static_cast<int>(start);
    }
    for (size_t i = static_cast<size_t>(from2); i + 1 < text.size(); i += 2)
      if (IsHigh(text[i]) && IsHigh(text[i + 1])) T.append(text, i, 2);
    int best = 0, bestIndex = -1, positive = 0;
    for (int i = 0; i < vocab::kNationCount; ++i) {
      const std::string name = vocab::kNations[i];
      int score = 0;
      for (size_t pos = 0; pos + 2 <= T.size(); pos += 2) {
        int eq = 0;
        for (size_t q = 0; q + 1 < name.size() && pos + q + 2 <= T.size(); q += 2)
          eq += T.compare(pos + q, 2, name, q, 2) == 0;
        score = std::max(score, eq);
      }
      if (score > 0) ++positive;
      if (score > best) {
        best = score;
        bestIndex = i;
      }
    }
    f.nation = positive == 1 && bestIndex >= 0 ? std::string(vocab::kNations[bestIndex]) : T;
    f.nation_pos = PageBox{L(k).x1 - 20, L(k).x1, L(k).y0, L(k).y1};
    return S;
  }

  int BoxHeight(int k, int i) const { return Bx(k, i).y1 - Bx(k, i).y0; }
  int BoxWidth(int k, int i) const { return Bx(k, i).x1 - Bx(k, i).x0; }
  bool Surname(int k, int i) const { return i >= 0 && i < C(k) && Two(k, i) && IsSingleSurname(Ch(k, i)); }

  // Line 0 carries the name rather than line 1: it has a single surname among its first four
  // characters (or one followed by exactly two more characters), and line 1 has no tall surname
  // character among its first four.
  bool SurnameLeadsLine0() const {
    if (n < 2) return false;
    bool line0 = false;
    for (int i = 0; i < C(0); ++i) {
      if (!Surname(0, i)) continue;
      const bool twoAfter = C(0) - i - 1 == 2 && Two(0, i + 1) && Two(0, i + 2);
      if (i < 4 || twoAfter) line0 = true;
    }
    if (!line0) return false;
    const int tall = std::min((L(1).y1 - L(1).y0) / 2, 25);
    for (int i = 0; i < std::min(C(1), 4); ++i)
      if (Surname(1, i) && BoxHeight(1, i) > tall) return false;
    return true;
  }

  // The name's first character, from the first candidate h after the label, by the shapes of
  // the boxes around it.
  int NameStart(int k, int h) const {
    const int c = C(k);
    if (c == 3 && h == 1) {
      const int g01 = Gap(k, 0), g12 = Gap(k, 1);
      const int dl = std::abs(Bx(k, 0).y0 - Bx(k, 1).y0);
      const int dh = std::abs(BoxHeight(k, 0) - BoxHeight(k, 1));
      const int dw = std::abs(BoxWidth(k, 0) - BoxWidth(k, 1));
      // Character 0 looks like the others: it is part of the name, not a label.
      const bool alike =
          (dl <= (BoxHeight(k, 1) + 3) / 7 && dh <= 8 && dw <= 11 && 2 * g01 >= g12) ||
          (dl <= 10 && dh <= 8 && (dw <= 4 || (dw <= 10 && Bx(k, 0).x0 > 470)));
      if (g01 < 6 * g12 && alike) return 0;
      return h;
    }
    if (c == 4 && h == 1) {
      if (Bx(k, 3).x1 - Bx(k, 2).x0 >= Bx(k, 2).x1 - Bx(k, 1).x0 + 100 && !Surname(k, 1) &&
          Surname(k, 2))
        return 2;
      return h;
    }
    if (c == 5 && h == 3) {
      if (L(k).text.compare(4, 2, "王") == 0 && Bx(k, 3).x0 - Bx(k, 2).x1 > 19) return 2;
    }
    if (h >= 2 && h < c) {
      const int hh = std::max(BoxHeight(k, h), 1);
      const bool alike = std::abs(BoxHeight(k, h - 1) - hh) <= hh / 10 &&
                         std::abs(Bx(k, h - 1).y0 - Bx(k, h).y0) <= hh / 10 &&
                         std::abs(BoxHeight(k, h - 2) - BoxHeight(k, h - 1)) <= hh / 10 &&
                         BoxWidth(k, h) < 2 * std::max(BoxWidth(k, h - 1), 1);
      const int left = c - h;
      const bool shortName = left == 3 || left == 4 || c == 3 || c == 4;
      if (alike && Surname(k, h - 1) && !Surname(k, h) && shortName) return h - 1;
      // A character before a listed surname is dropped only when its box differs from the
      // surname's (a label piece or a speck): a surname outside the lists (宰) and the first
      // character of a double surname (南宫) print like the rest of the name.
      const int hn = std::max(BoxHeight(k, h + 1), 1);
      const bool likeNext = h + 1 < c && std::abs(BoxHeight(k, h) - hn) <= hn / 10 &&
                            std::abs(Bx(k, h).y0 - Bx(k, h + 1).y0) <= hn / 10 &&
                            std::abs(BoxWidth(k, h) - BoxWidth(k, h + 1)) <= hn / 5;
      if (!alike && !likeNext && !Surname(k, h) && Surname(k, h + 1) && shortName) return h + 1;
    }
    return h;
  }

  // How many of the remain characters from h make the name: a narrow fourth character after a
  // surname belongs to no name, and a long name after a surname is cut where the boxes change.
  int NameLength(int k, int h, int remain) const {
    if (!Surname(k, h)) return remain;
    if (remain == 4) {
      const int last = h + 3;
      if (BoxWidth(k, last) * 5 < BoxHeight(k, h) * 3 ||
          BoxWidth(k, last) * 3 < BoxWidth(k, h + 1) * 2)
        return 3;
      return remain;
    }
    if (remain >= 5 && !EvenContains(f.nation, "藏")) {
      // A character whose height or gap breaks from the name's first ones starts another field.
      auto breaks = [&](int i) {
        const int ref = std::max(BoxHeight(k, h + 1), 1);
        const int gapRef = std::max(Gap(k, h), 1);
        return std::abs(BoxHeight(k, i) - ref) * 5 > ref || Gap(k, i - 1) > 2 * gapRef + 10;
      };
      if (breaks(h + 2)) return 2;
      if (breaks(h + 3)) return 3;
    }
    return remain;
  }

  void Name(int S, int B) {
    int G = -1;
    auto height = [&](int k) { return L(k).y1 - L(k).y0; };
    if (S == 0) return;
    if (S == -1) {
      if (n > 0 && (Has(0, "姓") || B == 1 || C(0) - OneByteCount(0) > 1)) G = 0;
    } else if (S == 1) {
      G = 0;
    } else if (S >= 2) {
      if ((height(S - 1) < 36 && height(S - 2) > 45) || Has(S - 2, "姓名") || Has(S - 1, "民族") ||
          (Has(S - 1, "性") && (Has(S - 1, "男") || Has(S - 1, "女"))))
        G = S - 2;
      else if (S == 3 && height(2) < height(1))
        G = 1;
      else if (S == 2 && height(1) < height(0))
        G = SurnameLeadsLine0() ? 0 : 1;
      else
        G = S - 1;
    }
    if (G < 0 || G >= n || C(G) == 0) return;
    int h = LabelEnd(G);
    while (h < C(G) && (!Two(G, h) || Bx(G, h).x1 - Bx(G, h).x0 < 22 || Ch(G, h) == "姓")) ++h;
    if (C(G) == 2) h = 0;
    if (h >= C(G)) return;
    h = NameStart(G, h);
    int end = C(G);  // one past the last name character
    // A line longer than 15 characters gives at most 7.
    if (C(G) > 15) end = std::min(end, h + 7);
    const int remain = end - h;
    std::string name;
    if (remain < 7) {
      end = h + NameLength(G, h, remain);
      for (int i = h; i < end; ++i) name += Ch(G, i);
    } else {
      for (int i = h; i < end; ++i) {
        name += Ch(G, i);
        if (i + 2 < end && Gap(G, i) > 19) name += "·";
      }
    }
    f.name = Undouble(name, 0, static_cast<int>(name.size() / 2));
    f.nameLeadText = Ch(G, h);
    f.nameLead = L(G).readingAt(h);
    int lo = 10000, hi = -1;
    for (int i = h; i < C(G); ++i) {
      lo = std::min(lo, Bx(G, i).y0);
      hi = std::max(hi, Bx(G, i).y1);
    }
    f.name_pos = PageBox{Bx(G, h).x0, L(G).x1, lo, hi};
    leftmost = std::min(leftmost, Bx(G, h).x0);
  }

  int Keywords(int k) const {
    int s = 0;
    for (const char* w : {"省", "市", "镇", "县", "区", "乡", "圩"}) s += Has(k, w);
    return s;
  }

  int FirstLineStart(int k, int s) {
    const std::string& t = L(k).text;
    auto startsProvince = [&](size_t at) {
      for (int i = 0; i < vocab::kProvinceCount; ++i)
        if (t.compare(at, std::string(vocab::kProvinces[i]).size(), vocab::kProvinces[i]) == 0)
          return true;
      return false;
    };
    if (t.size() >= 4 && t.compare(2, 2, "址") == 0) return 2;
    if (t.size() > 2 && startsProvince(2)) return 1;
    if (startsProvince(0)) return 0;
    if (t.size() > 4 && startsProvince(4)) return 2;
    const PageBox& name = f.name_pos;
    if (name.left && name.right && name.low && name.high) {
      // Past the label: the characters packed close together, up to the name's column.
      while (s < C(k) && Bx(k, s).x1 < name.left) {
        if (s == 2 && k + 1 < n && (L(k + 1).x0 < Bx(k, 2).x0 || L(k + 1).x0 <= Bx(k, 2).x1 - 20))
          break;
        if (s >= 1 && Bx(k, s).x0 - Bx(k, s - 1).x1 > 25) break;
        ++s;
      }
    }
    // Stray one-byte characters, and a province abbreviation before "广西".
    while (s < C(k) && (!Two(k, s) || (s + 1 < C(k) && !Two(k, s + 1) && C(k) - s >= 9 &&
                                       t.compare(2 * static_cast<size_t>(s + 2), 4, "广西") == 0)))
      ++s;
    return s;
  }

  // Copies characters start.. of line k. With `gaps`, a gap between two Chinese characters past
  // the fourth that is wider than a character and 50 columns stands for a "一" the recogniser
  // lost in it: inside a later line, or before the last character of any line.
  void AppendLine(int k, int start, std::string& address, bool first, bool gaps = true) {
    for (int i = start; i < C(k); ++i) {
      if (gaps && i > 3 && Two(k, i) && i > 0 && Two(k, i - 1)) {
        const int g = Bx(k, i).x0 - Bx(k, i - 1).x1;
        const int wch = Bx(k, i).x1 - Bx(k, i).x0;
        if (g >= std::max(5 * wch / 4, 50) && ((!first && i != C(k) - 1) || i == C(k) - 1))
          address += "一";
      }
      if (Two(k, i)) address += Ch(k, i);
      else address += Byte(k, i);
    }
  }

  // Left column of line k's first character (of the line box when it has none).
  int LineLeft(int k) const {
    if (k < 0 || k >= n) return 0;
    return C(k) > 0 ? Bx(k, 0).x0 : L(k).x0;
  }

  // Where the address text of line k starts: after "住址" when the line holds it, else at the
  // label end. A later line whose first character does not stand 10 columns left of the field
  // column has no label and starts at 0; the first line's start is corrected by its own rule.
  int AddressStart(int k, bool first) {
    int s = LabelEnd(k);
    if (Bx(k, 0).x0 > leftmost - 10 && !first) s = 0;
    const int at = Find(k, "住址");
    if (at >= 0 && EvenContains(L(k).text, "住址")) s = at + 2;
    if (first) s = FirstLineStart(k, s);
    return s;
  }

  void Address(int B, int I) {
    std::string address;
    int F = -1, last = -1;
    bool gaps = true, single = false;
    // The start of an address line taken alone (no issue line): after "住址"; at 0 when its
    // first character does not stand 10 columns left of the field column or its third is "省"
    // (a province of two characters, no label); else at its label end.
    auto loneStart = [&](int k) {
      const int at = Find(k, "住址");
      if (at >= 0) return at + 2;
      if (Bx(k, 0).x0 > leftmost - 10 || (C(k) > 2 && Ch(k, 2) == "省")) return 0;
      return LabelEnd(k);
    };
    if (B >= 0 && I > 0) {
      // Cards of the Korean nation print the name and address in Korean as well: lines of it
      // between the birth line and the address are passed over by where they start.
      const bool korean = StartsWith(f.nation, "朝鲜");
      F = B + 1;
      if (B + 2 < n && Find(B + 2, "住址") == 0) {
        if (Keywords(B + 1) >= 2)
          F = B + 1;
        else if (korean && I - B >= 4 && LineLeft(B + 1) - LineLeft(B + 2) <= 10 &&
                 LineLeft(B + 3) - LineLeft(B + 2) >= 60)
          F = B + 3;
        else
          F = B + 2;
      } else if (korean && I - B > 3 && LineLeft(B + 3) >= leftmost &&
                 LineLeft(B + 2) < leftmost - 50) {
        F = B + 3;
      }
      if (StartsWith(f.nation, "维吾尔") && I - B > 3) F = std::max(F, I - 2);
      last = I - 1;
    } else {
      int sum = 0;
      for (int k = 0; k < n; ++k) {
        sum += Keywords(k);
        if (Has(k, "住址") || sum > 1) {
          F = k;
          break;
        }
      }
      if (F >= 0) {
        gaps = false;
        if (I <= 0) {
          if (C(F) == 0) return;
          const int s = loneStart(F);
          if (s >= C(F)) return;
          AppendLine(F, s, address, true, false);
          f.address = CutText(address, kAddressBytes);
          f.address_pos = PageBox{Bx(F, s).x0, L(F).x1, L(F).y0, L(F).y1};
          return;
        }
        last = I - 1;
      } else if (I > 0) {
        F = last = I - 1;
        single = true;
      } else if (B >= 0 && B < n - 1) {
        // Line B + 1, and line B + 2 whole when it starts under the first copied character.
        const int k = B + 1;
        if (C(k) == 0) return;
        const int s = AddressStart(k, true);
        if (C(k) - s <= 4 || s >= C(k)) return;
        AppendLine(k, s, address, true);
        if (k + 1 < n && k + 1 != numberLine && C(k + 1) > 0 &&
            std::abs(LineLeft(k + 1) - Bx(k, s).x0) <= 5)
          AppendLine(k + 1, 0, address, false, false);
        f.address = CutText(address, kAddressBytes);
        f.address_pos = PageBox{Bx(k, s).x0, L(k).x1, L(k).y0, L(k).y1};
        return;
      }
    }
    if (F < 0 || F >= n) return;
    int lo = 800, hi = -1, left = 1000, right = -1;
    bool first = true;
    for (int k = F; k <= last && k < n; ++k) {
      if (C(k) == 0) continue;  // a line read empty adds nothing
      const int s = AddressStart(k, first);
      if (first && C(k) - s <= 4) continue;
      if (s >= C(k)) continue;
      AppendLine(k, s, address, first, gaps);
      if (single) {
        f.address_pos = PageBox{Bx(k, s).x0, L(k).x1, L(k).y0, L(k).y1};
      } else {
        left = std::min(left, Bx(k, s).x0);
        right = std::max(right, L(k).x1);
        lo = std::min(lo, L(k).y0);
        hi = std::max(hi, L(k).y1);
      }
      first = false;
    }
    f.address = CutText(address, kAddressBytes);
    if (!address.empty() && !single)
      f.address_pos = PageBox{std::min(left, leftmost), right, lo, hi};
  }
};

}  // namespace

void ParseFirstGeneration(const std::vector<LineRecord>& lines, int count, CardFields& f) {
  f = CardFields{};
  const int n = std::min<int>(count, static_cast<int>(lines.size()));
  if (n <= 0) return;
  Parser p{lines, n, f};
  const int N = p.Number();
  const int I = p.IssueLine(N);
  int B = p.Birth(I);
  int digits = 0;
  for (char c : f.birth) digits += c >= '0' && c <= '9';
  if (B >= 0 && (B == I || digits <= 1)) {
    f.birth.clear();
    B = -1;
  }
  int S = p.SexNation(B);
  if (S == 0 && f.birth.size() < 7) S = -1;
  if ((I > 0 && S != 0) || (B > 0 && (I > 0 || N > 0))) p.Name(S, B);
  p.Address(B, I);
  if (!f.validity.empty() && ByteFind(f.validity, "个月", 1) < 0 && ByteFind(f.validity, "长期") < 0)
    f.validity += "年";
  f.Bound();
}

}  // namespace zdv
