// The field rules of the re-ranking and the fixed corrections of a read line.
#include "LineRules.h"

#include <algorithm>
#include <cstdlib>

#include "charrec/CodeSpace.h"

namespace zdv::charrec {
namespace {

int C(const char* gbk) { return CodeOfGlyph(gbk); }

// How much farther than the best candidate a listed surname may read and still take the lead
// after 名: a surname outside the lists read clearly (咸 at 7) has its listed look-alikes (成
// at 22) well behind it, a listed one misread has it within a few points.
constexpr int kSurnameLead = 3;

bool In(int code, const std::vector<int>& set) {
  return std::find(set.begin(), set.end(), code) != set.end();
}

bool IsDigit09(int c) { return IsDigitCode(c); }
// A digit or letter other than "1".
bool AlnumNotOne(int c) { return c >= kFirstDigit && c <= 6755 && c != kFirstDigit + 1; }
bool Level1(int c) { return c >= 0 && c < kLevel1Classes; }
bool Chinese(int c) { return c >= 0 && c < kChineseClasses; }

int Code(const std::vector<CharRecord>& chars, int i, int k = 0) {
  return i >= 0 && i < static_cast<int>(chars.size()) ? chars[i].cand.code(k) : -1;
}
// Past either end the distance is 500, poor enough to fail a test such as the limit of 60 in
// FieldScore. Code gives -1 there, so rules can ask for neighbours without bounds checks of their
// own.
int Dist(const std::vector<CharRecord>& chars, int i, int k = 0) {
  return i >= 0 && i < static_cast<int>(chars.size()) ? chars[i].cand.dist(k) : 500;
}

}  // namespace

int FieldScore(const std::vector<CharRecord>& chars, int i, int j, int code, int score,
               int prevCode, int prevScore, int prevBest, const LineState& state,
               const LineMeasures& m, bool lastFlag) {
  static const std::vector<int> units = CodesOf("幢号室组");
  static const std::vector<int> setP = CodesOf("军鹏辉秉幸闯雪");
  static const std::vector<int> setQ = CodesOf("健凤尧勤雷奎廷金贵清霞");
  static const std::vector<int> setR = CodesOf("匡几鹃浦壳奖仅伸墅搬寺逆娲里盟罂婴");
  static const std::vector<int> first3 = CodesOf("骨僻肌");
  static const std::vector<int> late7 = CodesOf("墨鹅扛");
  static const std::vector<int> last8 = CodesOf("斑姓址");
  static const std::vector<int> last4 = CodesOf("班处唇风");
  static const std::vector<int> last2 = CodesOf("段肌始挑游余资佘");
  static const std::vector<int> addr5 = CodesOf("侗滚届嗣铀胀垌罹");
  static const std::vector<int> numerals = CodesOf("八二九六七三四五一");
  static const std::vector<int> addr3 = CodesOf("矮舶稠巾谢也睁淼");
  static const int lu = C("路"), ke = C("柯"), hao4 = C("昊"), wu = C("吴"), xi = C("西"),
                   yuan = C("园"), min = C("民"), yao = C("瑶"), lei = C("蕾"), zhuang = C("壮"),
                   diao = C("刁"), yi2 = C("怡"), qia = C("恰"), yong = C("永"), shui = C("水"),
                   yu4 = C("昱"), xiao = C("销"), cun = C("村"), pu = C("铺"), li = C("里"),
                   xian = C("县"), sheng = C("省"), zhuang2 = C("庄"), shi = C("市"),
                   zu = C("组"), shen = C("申"), qu = C("区"), nan = C("楠"), shu = C("树"),
                   hao = C("号"), tun = C("屯"), dian = C("电"), mu = C("牡");
  const int n = static_cast<int>(chars.size());
  const CharRecord& r = chars[i];
  const int line = state.lineIndex;
  const int next = Code(chars, i + 1);
  const int prev = Code(chars, i - 1);
  int s = score;
  if (IsDigit09(prevBest) && In(code, units)) s -= 3;
  if (AlnumNotOne(next) && Dist(chars, i + 1) <= 60 && code == lu) s -= 1;
  if (line == 0 && i < 3 && code == ke) s -= 6;
  // On a tie with 吴 the candidate 昊 steps back by one, so 吴 keeps the lead.
  if (code == hao4 && j > 0 && prevCode == wu && prevScore == score) s += 1;
  if (prev == xi && code == yuan) s -= 2;
  if (i > 2 && Code(chars, i - 2) == min && code == yao && i > 0 &&
      r.column - (chars[i - 1].column + chars[i - 1].width) > 30)
    s = std::max(0, s - 8);
  if (n > 8 && code == lei) s += 2;
  if (AlnumNotOne(code) && r.width > 30 && std::abs(r.width - m.runWidth) <= 2) s += 10;
  if (r.width < 16 && m.lastDigitWidth > 20 && r.height > 30 && Chinese(code)) s += 3;
  const bool last = i == n - 1;
  if (line <= 1) {
    if (lastFlag && last && code == zhuang) s -= 2;
    if (i == 2 && j == 0 && code == diao) s -= 4;
    if (last && code == yi2) s -= 8;
    if (last && j == 0 && code == qia) s += 4;
    if (i <= 2 && (In(code, first3) || code == DigitCode(8))) s += 2;
    if (i >= 3 && In(code, late7)) s += 7;
    // Replaces the sum so far instead of adding to it: with 水 at 18 and 永 at 22, a difference of
    // 4, 永 gets 17 and passes 水.
    if (i == n - 2 && j == 1 && code == yong && prevCode == shui && score - prevScore < 6)
      s = prevScore - 1;
    if (In(code, setR) || code == DigitCode(4)) s += 2;
    if (n == 5 && In(code, setP)) s -= 2;
    if (n == 5 && code == yu4) s -= 4;
    if (last) {
      if (In(code, last8)) s += 8;
      if (In(code, last4)) s += 4;
      if (In(code, last2)) s += 2;
      if (In(code, setQ)) s -= 2;
    }
  } else if (line >= 3) {
    if (In(code, addr5)) s += 5;
    if (code == xiao && next == cun) s += 5;
    if (code == pu && next == cun) s -= 3;
    if (code == li && In(prev, numerals)) s -= 3;
    if (i >= 6 && code == xian && Code(chars, i - 3) == sheng) s -= 3;
    if ((line == 3 || line == 4) && code == zhuang2 && next == cun) s -= 3;
    if ((code == shen && next == qu) || (code == nan && next == shu)) s += 6;
    if ((code == zhuang2 || code == hao) && i >= n - 2) s -= 2;
    if (code == tun || code == dian) {
      const bool digitAfter = next >= DigitCode(2) && next <= DigitCode(8);
      // The look-alikes 屯 and 电 move in opposite directions, so a difference of up to 5 between
      // them is turned round: 屯 at 20 and 电 at 18 become 17 and 21 before a digit from 2 to 8.
      if (digitAfter) s += code == tun ? -3 : 3;
      else if (last && line >= 6) s += code == tun ? -2 : 2;
    }
    if (IsAlnumCode(prev) && code == mu) s += 3;
    if (In(code, addr3) || (code == shi && next == zu)) s += 3;
  }
  return std::max(0, s);
}

// The main loop works from left to right, so a rule sees the corrections already made to earlier
// characters but the original reading of those to the right. The line can lose its last character,
// so callers must not keep an old count.
void CorrectLineCodes(std::vector<CharRecord>& chars, const LineState& state,
                      const LineMeasures& m,
                      const std::function<bool(const std::string&)>& isSurname) {
  static const int yi = C("一"), xi2 = C("习"), nian = C("年"), gong3 = C("弓"), hao = C("号"),
                   zhen = C("镇"), pi = C("皮"), qi = C("戚"), zang = C("臧"), jian = C("建"),
                   ting = C("汀"), jiang = C("江"), bao = C("宝"), ji = C("鸡"), hao4 = C("昊"),
                   wu = C("吴"), nan2 = C("男"), ming = C("名"), pi2 = C("邳"), liang = C("粱"),
                   liang2 = C("梁"), ji4 = C("季"), li = C("李"), gong = C("工"), wang = C("王"),
                   er = C("二"), yue = C("月"), ri = C("日"), qian = C("签"), shi = C("市"),
                   sheng = C("省"), qu = C("区"), zhang = C("彰"), peng = C("彭"),
                   zhu = C("住"), zhi = C("址");
  static const std::vector<int> addressWords = CodesOf("号栋楼层街道路门幢弄阁群区大牌巷单胡房室");
  const int line = state.lineIndex, Z = state.lastLineIndex;
  int n = static_cast<int>(chars.size());
  auto code = [&](int i, int k = 0) { return Code(chars, i, k); };
  auto dist = [&](int i, int k = 0) { return Dist(chars, i, k); };
  // Only codes change, here and in the swaps; distances stay with their rank, so dist(i) still
  // tells how well the original first candidate read.
  auto set0 = [&](int i, int c) { chars[i].cand.c[0].code = c; };
  auto swap01 = [&](int i) { std::swap(chars[i].cand.c[0].code, chars[i].cand.c[1].code); };
  auto swapK = [&](int i, int k) { std::swap(chars[i].cand.c[0].code, chars[i].cand.c[k].code); };
  auto among = [&](int i, int c, int upTo) {
    for (int k = 0; k <= upTo && k < chars[i].cand.count; ++k)
      if (chars[i].cand.c[k].code == c) return k;
    return -1;
  };
  const bool lineStartsAddress = n > 0 && (code(0) == zhu || code(0) == zhi);
  for (int i = 0; i < n; ++i) {
    CharRecord& r = chars[i];
    // Snapshots of the reading on entry. After a set0 or a swap they no longer match the record,
    // so rules that build on a correction ask code(i) again.
    const int c0 = code(i), c1 = code(i, 1), c2 = code(i, 2);
    const int d0 = dist(i), d1 = dist(i, 1);
    if (c0 == kOpenBracket) continue;
    const int prevCode = code(i - 1), nextCode = code(i + 1);
    const int gap = i > 0 ? r.column - (chars[i - 1].column + chars[i - 1].width) : r.column;
    const bool last = i == n - 1;
    if (r.height <= 5 && c1 == yi && Chinese(c0)) set0(i, yi);
    if (i == 3 && c0 == xi2 && nextCode == nian && code(2) == DigitCode(0) &&
        code(1) == DigitCode(0) && code(0) == DigitCode(2))
      set0(i, DigitCode(4));
    // For a last character after a letter or digit this block is the end of the loop body: its
    // continue skips the rules further down even when nothing was changed.
    if (last && i > 0 && AlnumNotOne(prevCode) && r.height >= m.runHeight - 2 && !m.secondPass) {
      const CharRecord& p = chars[i - 1];
      if (((c0 == gong3 || c0 == xi2 || c0 == DigitCode(9)) && c1 == hao) ||
          (c0 == xi2 && c1 == DigitCode(9) && c2 == hao)) {
        // 号 stands lower and taller than the digits before it. A neighbour at row 5, 30 high, and
        // this character at row 10, 38 high, differ by 5 and 8 and pass; 9 is kept as the second
        // choice.
        if (r.row - p.row > 4 && r.height - p.height > 6) {
          set0(i, hao);
          chars[i].cand.c[1].code = DigitCode(9);
        } else if (r.width - p.width > 8 && r.width >= m.runWidth - 7 && m.runWidth > 29) {
          set0(i, hao);
        }
      } else if (c1 == DigitCode(0) && std::abs(r.width - m.lastDigitWidth) <= 1 &&
                 std::abs(r.row - p.row) <= 1 && std::abs(r.height - p.height) <= 2 &&
                 2 * r.width < r.height + 2) {
        swap01(i);
      } else if (c0 == zhen && c1 == xi2 && c2 == hao && dist(i, 2) == d0) {
        chars[i].cand.c[2].code = zhen;
        set0(i, hao);
      } else if (c0 == xi2) {
        set0(i, hao);
      }
      continue;
    }
    if (line == 0 && n == 5 && i == 4 && c0 == pi && Chinese(c1) && d1 - d0 <= 3) swap01(i);
    if (line == 0 && (n == 4 || n == 5) && d1 - d0 <= 3) {
      if (i == 2 && c0 == qi && c1 == zang && d1 - d0 <= 2) swap01(i);
      if (i == 3 && c0 == zhen && c1 == jian) swap01(i);
    }
    if (line == 0 && (i == 3 || i == 4) && code(i) == ting) set0(i, jiang);
    if (c1 == bao && d1 - d0 <= 2 && nextCode == ji) set0(i, bao);
    if (c0 == hao4 && c1 == wu && n > 7 && d1 - d0 <= 2) swap01(i);
    if (line > 0 && i <= 2 && c1 == nan2 && d1 == d0) swap01(i);
    if (code(i) == yi && !last && nextCode > kFirstDigit) set0(i, kDash);
    if (code(i) == kFirstDigit + 1) {
      if (Chinese(c1) && r.width > 25) {
        set0(i, c1);
      } else if (i == 0 && nextCode == kFirstDigit + 1 && dist(i + 1) < d0 - 15 &&
                 r.width >= 16 && chars[i + 1].width <= 10 && m.lastDigitWidth <= 20 &&
                 c1 == DigitCode(4) && dist(i + 1, 1) - dist(i + 1) <= 6) {
        // A wide "1" followed by a narrow and much clearer one becomes 4 if 4 was its second
        // choice. Distances of 60 and 40 pass, since 40 is below 60 - 15.
        set0(i, DigitCode(4));
      } else if (last && i > 0 && r.height >= 51 && r.height > m.runHeight + 5 &&
                 r.row - chars[i - 1].row >= 10 && Level1(prevCode) && dist(i - 1) <= 14 &&
                 gap >= 31 && line >= 3 && lineStartsAddress) {
        // pop_back ends the life of r and makes n stale, so the function returns at once; the
        // passes after the loop do not run for such a line.
        chars.pop_back();
        return;
      }
    }
    if ((i == 2 && prevCode == ming && line <= 2) || (i == 2 && code(i) == pi2 && line <= 1)) {
      // A listed surname among the first candidates takes the lead when it reads nearly as well
      // as the best: a clear reading of a surname outside the lists (咸, 邝, 宰) stays.
      if (isSurname) {
        for (int k = 0; k <= 3 && k < r.cand.count; ++k) {
          int c = r.cand.c[k].code;
          if (c == liang) c = liang2;
          if (c >= 0 && isSurname(CodeText(c))) {
            if (r.cand.c[k].dist - r.cand.c[0].dist <= kSurnameLead) {
              r.cand.c[k].code = r.cand.c[0].code;
              set0(i, c);
            }
            // The first listed surname ends the search even when it lies too far behind to take
            // the lead, so a later one is not tried.
            break;
          }
        }
      }
      if (code(i) == ji4 && code(i, 1) == li && dist(i, 1) == dist(i)) swap01(i);
    }
    if (prevCode > 6720 && prevCode < 6755 && Level1(code(i)) && gap < 40) {
      for (int k = 0; k <= 2 && k < r.cand.count; ++k) {
        const int c = r.cand.c[k].code;
        // Candidates are tried in rank order, and a non-Chinese one or one more than 9 behind the
        // best ends the search. With the best at 12, 号 at 20 moves up, but at 22 it does not.
        if (!Chinese(c) || r.cand.c[k].dist - d0 > 9) break;
        if (In(c, addressWords)) {
          if (k) swapK(i, k);
          break;
        }
      }
    }
    // 工 has the outline of a "1" with serifs, so width and neighbours decide. At the start of the
    // line it can pass with two letters or digits after it, or with 号 next; otherwise it must be
    // at most 19 wide and narrower than an adjoining letter or digit other than "1".
    if (code(i) == gong) {
      const int nextW = i + 1 < n ? chars[i + 1].width : 0;
      const int prevW = i > 0 ? chars[i - 1].width : 0;
      if ((c1 == kFirstDigit + 1 || c2 == kFirstDigit + 1) && i == 0 && m.runWidth > 25 &&
          r.width < 20 && IsAlnumCode(code(1)) && IsAlnumCode(code(2)))
        set0(i, kFirstDigit + 1);
      else if (i == 0 && r.width + 10 <= m.runWidth && r.width < 25 && nextCode == hao)
        set0(i, kFirstDigit + 1);
      else if (AlnumNotOne(prevCode) && r.width <= 19 && r.width < prevW)
        set0(i, kFirstDigit + 1);
      else if (AlnumNotOne(nextCode) && r.width <= 19 && r.width < nextW)
        set0(i, kFirstDigit + 1);
    }
    if (code(i) == wang && IsAlnumCode(prevCode) && IsAlnumCode(nextCode) && r.width < 20 &&
        r.width <= chars[i + 1].width)
      set0(i, kFirstDigit + 1);
    if (code(i) == er && i >= 2 && AlnumNotOne(nextCode) && r.width < 25 &&
        r.width + 5 < chars[i + 1].width && gap > 34)
      set0(i, kFirstDigit + 1);
    // A 日 after a day number can read as 6, 8 or 9. It has to be among the first eight candidates
    // and start more than 3 rows below the top of the digit before it; then the date around it
    // decides, with 月 two places back as in 月5日, or 年 four back and 签 next.
    const int ci = code(i);
    if ((ci == DigitCode(6) || ci == DigitCode(8) || ci == DigitCode(9)) && i >= 2 &&
        IsDigitCode(prevCode) && among(i, ri, 7) >= 0 && r.row - chars[i - 1].row > 3) {
      if (code(i - 2) == yue && Chinese(nextCode) && r.height < m.lastDigitHeight - 4)
        set0(i, ri);
      else if (i >= 6 && code(i - 4) == nian && nextCode == qian &&
               (r.height <= m.lastDigitHeight - 4 || code(i - 2) == yue))
        set0(i, ri);
    }
    // No two-digit day begins with 8 or 9, so 月80 becomes 月30 if 3 was the second choice and the
    // next digit starts within 40 columns.
    if (prevCode == yue && i < n - 2) {
      if ((code(i) == DigitCode(8) || code(i) == DigitCode(9)) && code(i, 1) == DigitCode(3) &&
          (nextCode == DigitCode(0) || nextCode == DigitCode(1)) &&
          chars[i + 1].column - r.column <= 40)
        set0(i, DigitCode(3));
      else if (Chinese(code(i)) && r.width <= 20 && 5 * r.width <= 3 * m.runWidth) {
        // A narrow Chinese reading right after 月 is taken for the first digit of the day: the
        // second candidate if that is 1, 2 or 3, else 1. At a runWidth of 30 the widest piece
        // accepted is 18.
        const int k1 = code(i, 1);
        set0(i, k1 >= DigitCode(1) && k1 <= DigitCode(3) ? k1 : DigitCode(1));
      }
    }
    if (i >= 6 && code(i, 1) == shi && dist(i, 1) - dist(i) <= 2 && code(i - 2) == sheng &&
        code(i - 1) != shi && code(i - 2) != shi)
      swap01(i);
    if (i >= 9 && code(i, 1) == qu && dist(i, 1) - dist(i) <= 8 && code(i - 2) == shi &&
        code(i - 4) == sheng && prevCode != qu && nextCode != qu)
      swap01(i);
    if (i == 2 && line > 0 && code(i, 1) == nan2 && dist(i, 1) - dist(i) <= 2) swap01(i);
    // With three characters left the surname comes first, so 彰 gives way to 彭 if that was the
    // second or third choice.
    if (line <= 1 && i == n - 3 && code(i) == zhang && Level1(code(i + 1)) && Level1(code(i + 2)) &&
        (code(i, 1) == peng || code(i, 2) == peng))
      set0(i, peng);
    if (code(i) == DigitCode(9) && i >= 5 && AlnumNotOne(prevCode) && code(i, 1) == hao &&
        dist(i, 1) - dist(i) <= 2 && (line == Z - 2 || line == Z - 3) && i > 0 &&
        r.height > chars[i - 1].height + 6 && chars[i - 1].height > 30)
      set0(i, hao);
  }
  n = static_cast<int>(chars.size());
  // Completes a year: 2, 0, 1 and a narrow Chinese character become 2011. The width limit of 20
  // keeps full-width characters as they are.
  if (n >= 4 && code(0) == DigitCode(2) && code(1) == DigitCode(0) && IsDigitCode(code(2)) &&
      Level1(code(3)) && chars[3].width <= 20 && m.runWidth > 30)
    set0(3, kFirstDigit + 1);
  static const int huai = C("淮"), yang = C("阳"), nan3 = C("难"), ya = C("雅"), zhun = C("准"),
                   meng = C("孟"), jin = C("津"), yuan = C("园"), jiu = C("韭"), xian = C("县"),
                   cun = C("村"), gu = C("固"), da = C("大"), xiao = C("小"), wu5 = C("五"),
                   guan = C("关"), liang3 = C("两"), xi = C("西"), po = C("破"), po2 = C("坡"),
                   li4 = C("利"), dun = C("顿"), zhuang = C("幢"), ban = C("板"), gen = C("根"),
                   xing = C("姓"), yue2 = C("越"), zhao = C("赵");
  auto within = [&](int i, int c, int from, int to, int limit) {
    for (int k = from; k <= to && k < chars[i].cand.count; ++k)
      if (chars[i].cand.c[k].code == c && chars[i].cand.c[k].dist - dist(i) <= limit) return k;
    return -1;
  };
  if (line == 3 || line == Z - 1 || line == Z - 2) {
    for (int i = 1; i <= n - 2; ++i) {
      const int p = code(i - 1), c = code(i), nx = code(i + 1);
      // With 省 before it and one of these characters after it, 淮 needs only to be among the first
      // five candidates, however far behind it reads.
      if (p == sheng && (nx == yang || nx == nan3 || nx == ya || nx == zhun) && among(i, huai, 4) >= 0)
        set0(i, huai);
      if (p == sheng && c == meng && code(i + 1, 1) == jin && dist(i + 1, 1) - dist(i + 1) <= 5)
        set0(i + 1, jin);
      if (nx == yuan) {
        const int k = among(i, jiu, 4);
        if (k >= 0 && dist(i, 1) - dist(i) <= 2) set0(i, jiu);
      }
      if (i == n - 2 && i >= 6 && (code(i - 2) == xian || code(i - 2) == shi)) {
        const int k = within(i + 1, zhen, 1, 2, 2);
        if (k >= 0) set0(i + 1, zhen);
      }
      if (nx == cun && c == gu && within(i, yuan, 1, 2, 2) >= 0) set0(i, yuan);
      if ((p == da || p == xiao) && c == wu5 && code(i, 1) == wang && dist(i, 1) - dist(i) <= 1)
        set0(i, wang);
      if (c == guan && p == liang3 && code(i - 1, 1) == xi && dist(i - 1, 1) - dist(i - 1) <= 8)
        set0(i - 1, xi);
      if (c == po && nx == cun && within(i, po2, 0, 4, 5) >= 0) set0(i, po2);
    }
    if (n > 0) {
      const int i = n - 1;
      if (code(i) == li4 && code(i, 1) == cun && dist(i, 1) - dist(i) <= 5) set0(i, cun);
      // Neither the other candidates nor the distance is asked here: a final 顿 on these lines
      // becomes 幢.
      if (code(i) == dun) set0(i, zhuang);
      if (code(i) == DigitCode(9) && i > 0 && IsAlnumCode(code(i - 1)) && code(i, 1) == hao &&
          dist(i, 1) - dist(i) <= 5 && n > 4)
        set0(i, hao);
    }
  }
  if (line == 0) {
    for (int i = 0; i < n; ++i) {
      if (code(i) == ban && code(i, 1) == gen && dist(i, 1) - dist(i) <= 5) set0(i, gen);
      if ((code(i) == xing || code(i) == ming) && i + 1 < n && code(i + 1) == yue2 &&
          dist(i + 1) > 20)
        set0(i + 1, zhao);
    }
    // Three characters of even width and then a very wide sixth piece: after widths of 40, 42 and
    // 45, one of 110 is removed. n has to follow, because set0 indexes chars without a bounds
    // check.
    if (n == 6 && chars[5].width > 99 && chars[5].width > 2 * chars[3].width &&
        std::abs(chars[2].width - chars[3].width) <= 10 &&
        std::abs(chars[3].width - chars[4].width) <= 10 &&
        std::abs(chars[2].width - chars[4].width) <= 10) {
      chars.pop_back();
      n = 5;
    }
  }
  // Neighbour pairs: the first or the second character changes.
  static const struct {
    const char* from;
    const char* to;
  } kPairs[] = {{"二业", "工业"}, {"寸八", "十八"}, {"舍杭", "余杭"}, {"扬家", "杨家"},
                {"媒矿", "煤矿"}, {"牟福", "幸福"}, {"人道", "大道"}, {"人街", "大街"},
                {"禾央", "未央"}, {"求里", "东里"}, {"妈头", "码头"}, {"庙字", "庙宇"},
                {"沙摊", "沙滩"}, {"光人", "光大"}, {"警较", "警校"}, {"警营", "警官"},
                {"余航", "余杭"}, {"晋词", "晋祠"}};
  static const std::vector<std::pair<std::vector<int>, std::vector<int>>> pairs = [] {
    std::vector<std::pair<std::vector<int>, std::vector<int>>> v;
    for (const auto& p : kPairs) v.emplace_back(CodesOf(p.from), CodesOf(p.to));
    return v;
  }();
  // The first matching pair wins, whatever the distances. The next step starts from the corrected
  // second character, so one replacement can lead to another. Table entries that do not give two
  // codes on each side are passed over.
  for (int i = 0; i + 1 < n; ++i)
    for (const auto& [from, to] : pairs)
      if (from.size() == 2 && to.size() == 2 && code(i) == from[0] && code(i + 1) == from[1]) {
        set0(i, to[0]);
        set0(i + 1, to[1]);
        break;
      }
  bool close = false;
  // One closing bracket anywhere in the line is enough to keep the opening ones; without it, each
  // opening bracket is taken for a "1".
  for (int i = 0; i < n; ++i) close |= code(i) == kCloseBracket;
  if (!close)
    for (int i = 0; i < n; ++i)
      if (code(i) == kOpenBracket) set0(i, kFirstDigit + 1);
}

}  // namespace zdv::charrec
