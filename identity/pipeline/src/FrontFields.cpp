// Second-generation front: which recognised line carries which field. The layout delivers the
// identity number as record 0 and the lines above it from the top of the card downwards: the
// name, the sex and nation, the birth date, then one to three address lines.
#include <algorithm>

#include "Fields.h"
#include "GbkText.h"
#include "Vocabulary.h"

namespace zdv {
namespace {

// Each character takes two bytes and an ASCII one is stored twice, so character k sits in bytes 2k
// and 2k + 1: 1990 is held as 11999900.
bool IsDoubledDigit(const std::string& text, int k) {
  const size_t i = 2 * static_cast<size_t>(k);
  return i + 1 < text.size() && text[i] >= '0' && text[i] <= '9' && text[i] == text[i + 1];
}

int DoubledDigitCount(const LineRecord& r, int n) {
  int a = 0;
  for (int k = 0; k < std::min(n, r.chars()); ++k) a += IsDoubledDigit(r.text, k);
  return a;
}

bool IsSingleStored(const std::string& text, int k) {
  const size_t i = 2 * static_cast<size_t>(k);
  const auto c = static_cast<unsigned char>(text[i]);
  return c >= 0x01 && c <= 0x7F && text[i] == text[i + 1];
}

// Fewer than 16 characters leave the number empty, and TakeBirth then reads the birth line
// instead. From a longer line the last 18 characters count: of 20, the first two are dropped.
void TakeNumber(const LineRecord& r, CardFields& f) {
  const int c = r.chars();
  if (c < 16) return;
  f.number = c <= 18 ? Undouble(r.text, 0, c) : Undouble(r.text, c - 18, 18);
}

// Looks for the birth line, the first with at least four digits that outnumber its other
// characters, and takes the line two above it: birth at 3 gives 1. Without a usable birth line the
// first non-empty line is taken.
int ChooseNameLine(const std::vector<LineRecord>& records, int X) {
  int n = -1;
  for (int k = 1; k < X; ++k) {
    const int c = records[k].chars();
    const int a = DoubledDigitCount(records[k], c);
    if (a >= 4 && a > c - a) {
      n = k - 2;
      break;
    }
  }
  if (n == -1) {
    n = X;
    for (int k = 1; k < X; ++k)
      if (!records[k].text.empty()) {
        n = k;
        break;
      }
  }
  if (n < 1 || X - n < 4) n = 1;
  // A line with the nation label, or a sex character together with 民 or 尔, is the one below the
  // name. Asking for n >= 2 keeps the step up from reaching the number in record 0.
  if (n >= 2 && n < X) {
    const std::string& t = records[n].text;
    const bool male = EvenContains(t, "男"), female = EvenContains(t, "女");
    const bool min = EvenContains(t, "民"), er = EvenContains(t, "尔");
    if (EvenContains(t, "民族") || (male && (min || er)) || (female && (min || er))) --n;
  }
  return n;
}

void TakeName(const LineRecord& r, CardFields& f) {
  const int c = r.chars();
  if (c == 0) return;
  const CharBox& lastBox = r.boxes[c - 1];
  // The last character gives the reference height: at 40 rows the name starts with the first box
  // whose y1 - y0 exceeds 32, which passes over smaller print before it.
  const int h = lastBox.y1 - lastBox.y0 + 1;
  int start = -1;
  for (int k = 0; k < c; ++k) {
    if (r.boxes[k].y1 - r.boxes[k].y0 > (4 * h) / 5) {
      start = k;
      break;
    }
  }
  if (start < 0 || start > c - 2) start = 0;
  struct Kept {
    std::string text;
    CharBox box;
  };
  std::vector<Kept> kept;
  for (int k = start; k < c; ++k)
    if (r.twoByteAt(k)) kept.push_back({r.charAt(k), r.boxes[k]});
  int N = static_cast<int>(kept.size());
  if (N < 2 || N > 10) return;
  // A last character standing far off is dropped when the gap before its neighbour is narrow; for
  // 二 a gap of 21 is already enough.
  if (N >= 3) {
    const int gLast = kept[N - 1].box.x0 - kept[N - 2].box.x1;
    const int gPrev = kept[N - 2].box.x0 - kept[N - 3].box.x1;
    if ((gLast >= 150 && gPrev <= 20) || (gLast > 20 && gPrev <= 10 && kept[N - 1].text == "二")) {
      kept.pop_back();
      --N;
    }
  }
  std::string name;
  auto gapBefore = [&](int j) { return kept[j].box.x0 - kept[j - 1].box.x1; };
  for (int j = 0; j < N; ++j) {
    // A dot needs three or more characters on each side and a gap above 15 and above four times
    // both neighbouring gaps: with gaps 5, 25, 6 it is set, since 25 exceeds 20 and 24.
    if (j > 2 && j < N - 2) {
      const int g = gapBefore(j);
      if (g > std::max(4 * gapBefore(j - 1), 15) && g > std::max(4 * gapBefore(j + 1), 15))
        name += "·";
    }
    name += kept[j].text;
  }
  f.name = CutText(name, kNameBytes);
  // TakeAddress compares against this column, so the name must be taken first.
  f.nameColumn = r.boxes[start].x0;
  f.name_pos = PageBox{r.boxes[start].x0, r.x1, r.y0, r.y1};
}

void TakeAddress(const std::vector<LineRecord>& records, int X, int n, CardFields& f) {
  if (X - n + 1 <= 4) return;
  std::string address;
  bool appended = false;
  for (int k = n + 3; k < X; ++k) {
    const LineRecord& r = records[k];
    const int c = r.chars();
    if (c == 0) continue;
    if (!appended) {
      // Until some address text has been taken, a line that reads as a birth date or is all digits
      // is passed over, which absorbs a layout shifted by a line.
      const int a = DoubledDigitCount(r, c);
      if ((a >= c / 2 && EvenContains(r.text, "月") && EvenContains(r.text, "日")) || a == c)
        continue;
    }
    int start = 0;
    while (start < 3 && start < c && r.boxes[start].x1 < f.nameColumn) ++start;
    // A line beginning with 新疆 restarts the address, and what earlier lines gave is dropped.
    if (EvenFind(r.text, "新疆") == 0) address.clear();
    address += Undouble(r.text, start, c - start);
    appended = true;
  }
  f.address = CutText(address, kAddressBytes);
}

bool AlignedWith(const CharBox& a, const CharBox& b) {
  return std::abs(a.y0 - b.y0) <= 2 && std::abs(a.y1 - b.y1) <= 2;
}

void TakeBirth(const std::vector<LineRecord>& records, int X, int n, CardFields& f) {
  // The number is preferred to the birth line: its characters 7 to 14, such as 19900307, give
  // 1990/03/07.
  if (!f.number.empty()) {
    if (f.number.size() < 14) return;
    f.birth = f.number.substr(6, 4) + "/" + f.number.substr(10, 2) + "/" + f.number.substr(12, 2);
    return;
  }
  if (n + 2 >= X) return;
  const LineRecord& r = records[n + 2];
  // These are 19 and 20 in doubled form. The year must start at the first or second character, so
  // at most one stray character may precede it.
  int at = EvenFind(r.text, "1199");
  if (at < 0) at = EvenFind(r.text, "2200");
  if (at < 0 || at / 2 >= 2) return;
  int k = at / 2;
  const int c = r.chars();
  if (k + 3 >= c || !IsDoubledDigit(r.text, k + 2) || !IsDoubledDigit(r.text, k + 3)) return;
  std::string birth;
  for (int i = 0; i < 4; ++i) birth += r.text[2 * (k + i)];
  birth += "/";
  k += 4;
  // Steps over one character that is two-byte or out of line with the one before it, so i must be
  // at least 1.
  auto skipSeparator = [&](int& i) {
    if (i < c && (r.twoByteAt(i) || !AlignedWith(r.boxes[i], r.boxes[i - 1]))) ++i;
  };
  skipSeparator(k);
  if (k >= c || !IsDoubledDigit(r.text, k)) return;
  const int first = k;
  std::string month(1, r.text[2 * k]);
  ++k;
  // The second month digit must stand less than 20 columns from the first, otherwise the day's
  // digit could be taken for it: a 3 with a distant 7 gives 03.
  if (k < c && IsSingleStored(r.text, k) && r.text[2 * k] >= '0' && r.text[2 * k] <= '9' &&
      AlignedWith(r.boxes[k], r.boxes[first]) && r.boxes[k].x0 - r.boxes[first].x1 < 20) {
    month += r.text[2 * k];
    ++k;
  } else {
    month = "0" + month;
  }
  birth += month + "/";
  if (k < c) skipSeparator(k);
  if (k >= c || !IsDoubledDigit(r.text, k)) return;
  std::string day(1, r.text[2 * k]);
  const int dayFirst = k;
  ++k;
  if (k < c && IsDoubledDigit(r.text, k) && AlignedWith(r.boxes[k], r.boxes[dayFirst])) {
    day += r.text[2 * k];
  } else {
    day = "0" + day;
  }
  f.birth = birth + day;
}

void TakeSex(const std::vector<LineRecord>& records, int X, int n, CardFields& f) {
  if (n + 1 < X) {
    const std::string& t = records[n + 1].text;
    if (EvenContains(t, "男")) {
      f.sex = "男";
      return;
    }
    if (EvenContains(t, "女")) {
      f.sex = "女";
      return;
    }
  }
  if (f.number.size() == 18) {
    const char d = f.number[16];
    // An even 17th character means female; anything else there, digit or not, gives male.
    f.sex = (d == '0' || d == '2' || d == '4' || d == '6' || d == '8') ? "女" : "男";
  }
}

void TakeNation(const std::vector<LineRecord>& records, int X, int n, CardFields& f) {
  if (n + 1 >= X) {
    return;
  }
  const std::string& t = records[n + 1].text;
  for (int i = 0; i < vocab::kNationCount; ++i) {
    if (EvenContains(t, vocab::kNations[i])) {
      f.nation = std::string(vocab::kNations[i]) + "族";
      return;
    }
  }
  const std::string rest = t.size() >= 2 ? t.substr(2) : std::string();
  int best = 0, bestIndex = -1, scored = 0;
  for (int i = 0; i < vocab::kNationCount; ++i) {
    const std::string name = vocab::kNations[i];
    if (name.size() > rest.size()) continue;
    int score = 0;
    // Every aligned place of the name in the text counts, also where the name runs past the
    // text's end (its characters beyond count as unequal).
    for (size_t pos = 0; pos + 2 <= rest.size(); pos += 2) {
      int equal = 0;
      for (size_t k = 0; k + 1 < name.size() && pos + k + 2 <= rest.size(); k += 2)
        if (IsHigh(rest[pos + k]) && rest.compare(pos + k, 2, name, k, 2) == 0) ++equal;
      score = std::max(score, equal);
    }
    if (score > 0) ++scored;
    if (score > best) {
      best = score;
      bestIndex = i;
    }
  }
  // One equal character is enough when a single nation scored at all; otherwise two must agree.
  // Between equal scores the earlier table entry stays.
  if ((scored == 1 && best > 0) || best > 1) f.nation = vocab::kNations[bestIndex];
  else f.nation = "汉族";
}

}  // namespace

std::string Undouble(const std::string& text, int from, int count) {
  std::string out;
  for (int k = from; k < from + count; ++k) {
    const size_t i = 2 * static_cast<size_t>(k);
    if (i + 1 >= text.size()) break;
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x01 && c <= 0x7F && text[i] == text[i + 1]) out += text[i];
    else out.append(text, i, 2);
  }
  return out;
}

void AssignFrontFields(const std::vector<LineRecord>& records, int count, CardFields& f) {
  f = CardFields{};
  const int X = std::min<int>(count, static_cast<int>(records.size()));
  if (X <= 0) return;
  // The number goes first because the birth date and the sex fall back on or prefer it, and the
  // name goes before the address, which uses its column.
  TakeNumber(records[0], f);
  const int n = ChooseNameLine(records, X);
  if (n < X) TakeName(records[n], f);
  TakeAddress(records, X, n, f);
  TakeBirth(records, X, n, f);
  TakeSex(records, X, n, f);
  TakeNation(records, X, n, f);
}

void CorrectFrontFields(CardFields& f) {
  // The birth date may be cut from the number, whose characters are not checked to be digits, so a
  // misread C can get in.
  for (char& ch : f.birth)
    if (ch == 'C') ch = '0';
  CorrectAddress(f);
  if (StartsWith(f.name, "干")) f.name.replace(0, 2, "于");
  f.Bound();
}

}  // namespace zdv
