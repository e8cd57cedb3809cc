// First-generation field corrections: a fixed chain over the parsed fields that repairs typical
// misreadings of names, nations, digits and addresses, reconciles the birth date with the
// digits of the identity number and brings the dates into the form year-month-day. Every field
// is edited as a string and cut to its width at the end.
#include <algorithm>
#include <cstring>

#include "Fields.h"
#include "GbkText.h"
#include "Vocabulary.h"

namespace zdv {
namespace {

bool Digit(char c) { return c >= '0' && c <= '9'; }

// GBK characters of a text: two bytes when the first is 0x80 or above.
std::vector<std::string> Chars(const std::string& s) {
  std::vector<std::string> out;
  for (size_t i = 0; i < s.size();) {
    // A high byte at the very end has no partner and becomes an entry of one byte, so the loop
    // does not read past the text.
    const size_t n = IsHigh(s[i]) && i + 1 < s.size() ? 2 : 1;
    out.push_back(s.substr(i, n));
    i += n;
  }
  return out;
}

std::string Join(const std::vector<std::string>& chars) {
  std::string s;
  for (const std::string& c : chars) s += c;
  return s;
}

void CleanName(std::string& name) {
  const auto c = Chars(name);
  // Three two-byte characters with a middle one unlike its neighbours pass untouched, so a middle
  // 一 survives here although the filter below would drop it.
  if (c.size() == 3 && c[0].size() == 2 && c[1].size() == 2 && c[2].size() == 2 && c[1] != c[0] &&
      c[1] != c[2])
    return;
  // Otherwise one-byte characters and 一, which a stray stroke can look like, are dropped. A name
  // with fewer than two characters left is emptied.
  std::vector<std::string> kept;
  for (const std::string& ch : c)
    if (IsHigh(ch[0]) && ch != "一") kept.push_back(ch);
  name = kept.size() < 2 ? std::string() : Join(kept);
}

void CorrectNation(std::string& nation) {
  if (nation.empty()) {
    nation = "汉族";
    return;
  }
  int k = vocab::kNationCount;
  // The first character alone selects the nation, so entries that share one resolve to the first
  // in the table.
  const std::string first = nation.substr(0, 2);
  for (int i = 0; i < vocab::kNationCount; ++i)
    if (std::string(vocab::kNations[i]).substr(0, 2) == first) {
      k = i;
      break;
    }
  if (k < vocab::kNationCount) {
    const std::string table = vocab::kNations[k];
    if (table == "汉" && nation.size() > 2) {
      nation = "汉族";
      return;
    }
    // More than five characters after a start of 藏 are not believed, and the common nation is used
    // instead.
    if (table == "藏" && nation.size() > 10) {
      nation = "汉族";
      return;
    }
    // One-character nations lose whatever was read after them. Longer ones keep their text, which
    // is cut at 族 further down.
    if (table == "仫佬") nation = "仫佬";
    else if (table.size() == 2) nation = nation.substr(0, 2);
  } else if (StartsWith(nation, "辑")) {
    nation = "彝";
  } else if (ByteFind(nation, "古") >= 0) {
    nation = "蒙古";
  } else {
    nation = "汉族";
  }
  // Text behind the first 族 is cut off, and a missing 族 is added: 回 becomes 回族.
  const int zu = ByteFind(nation, "族");
  if (zu >= 0) nation.resize(static_cast<size_t>(zu) + 2);
  else nation += "族";
}

bool EvenDigit(char c) { return c == '0' || c == '2' || c == '4' || c == '6' || c == '8'; }

void CorrectSex(CardFields& f) {
  // The printed character decides when it was read. Otherwise the sex digit of the identity number
  // does, the 15th of 15 or the 17th of 18, even for women; a number of another length gives 男.
  if (ByteFind(f.sex, "男") >= 0) f.sex = "男";
  else if (ByteFind(f.sex, "女") >= 0) f.sex = "女";
  else if ((f.number.size() == 15 && EvenDigit(f.number[14])) ||
           (f.number.size() == 18 && EvenDigit(f.number[16])))
    f.sex = "女";
  else f.sex = "男";
}

// A date "Y/M/D" split at its slashes.
struct Date {
  std::string year, month, day;
  bool ok = false;
};
Date Split(const std::string& s) {
  Date d;
  const size_t a = s.find('/');
  if (a == std::string::npos) return d;
  const size_t b = s.find('/', a + 1);
  d.year = s.substr(0, a);
  // With a single slash the year and month are still filled, but ok stays false. With no slash all
  // parts stay empty.
  d.month = b == std::string::npos ? s.substr(a + 1) : s.substr(a + 1, b - a - 1);
  d.day = b == std::string::npos ? std::string() : s.substr(b + 1);
  d.ok = b != std::string::npos;
  return d;
}
std::string Make(const Date& d) { return d.year + "/" + d.month + "/" + d.day; }

void ReplaceAll(std::string& s, char from, char to) { std::replace(s.begin(), s.end(), from, to); }

void BirthDigitFixes(CardFields& f) {
  std::string& b = f.birth;
  ReplaceAll(b, 'C', '0');
  // Years are repaired digit by digit: 1905 becomes 1985, and with the slash in place 1785 and
  // 7985 both become 1985.
  if (StartsWith(b, "190")) b[2] = '8';
  if (b.size() > 4 && b[4] == '/' && b[0] == '1') b[1] = '9';
  if (b.size() > 4 && b[4] == '/' && b[1] == '9' && b[0] != '1') b[0] = '1';
  // Ten characters mean a two-digit month and day, so byte 8 is the tens digit of the day:
  // 1985/10/42 becomes 1985/10/12.
  if (b.size() > 9 && b[8] == '4') b[8] = '1';
  std::string& n = f.number;
  // A number whose year starts with 1 but not 19 takes all four year digits from a well-formed
  // printed birth date. A one-digit month also sets the second month digit of the number, at index
  // 11.
  if (n.size() == 18 && n[6] == '1' && n[7] != '9' && b.size() > 4 && b[4] == '/' &&
      StartsWith(b, "19") && Digit(b[2]) && b[2] >= '4' && Digit(b[3])) {
    n.replace(6, 4, b.substr(0, 4));
    const Date d = Split(b);
    if (d.month.size() == 1 && d.month[0] != '0' && Digit(d.month[0])) n[11] = d.month[0];
  }
}

void IssueFirstPass(std::string& issue) {
  ReplaceAll(issue, 'C', '0');
  Date d = Split(issue);
  if (d.year.empty() && d.month.empty()) return;
  // The leading 1 was lost: 998/0/12 becomes 1998/10/12. A decade of 0 is then raised to 9, so 905
  // ends as 1995.
  if (d.year.size() == 3 && d.year[0] == '9') {
    d.year = "1" + d.year;
    if (d.month == "0") d.month = "10";
    if (d.year[1] == '9' && d.year[2] == '0') d.year[2] = '9';
    issue = Make(d);
    return;
  }
  if (d.year.size() == 3 && d.year[0] == '0') {
    issue = Make(Date{"2" + d.year, d.month, d.day, true});
    return;
  }
  if (d.month == "0") d.month = "10";
  std::string& y = d.year;
  if (y.size() == 4) {
    // A year with 00 in the middle belongs to the 2000s, so 1003 becomes 2003. The test below then
    // limits the decade: 2083/18/5 becomes 2003/10/5.
    if (y[1] == '0' && y[2] == '0' && y[0] != '2') y[0] = '2';
    if (y[0] == '2' && y[1] == '0' && y[2] >= '2') {
      y[2] = '0';
      if (d.month == "18") d.month = "10";
    }
    if (y[1] == '9' && y[2] == '9' && y[3] == '9' && y[0] != '1') y[0] = '1';
    // Years 1980 to 1983 and 190x move to the 1990s, so 1982 becomes 1992, while 1984 and later
    // stay.
    if (y[0] == '1' && y[1] == '9' && ((y[2] == '8' && y[3] <= '3') || y[2] == '0')) y[2] = '9';
    if (y[1] == '9' && y[0] > '2') y[0] = '1';
    if (y[0] == '1' && y[1] == '0' && d.day == "0") {
      issue.clear();
      return;
    }
  }
  issue = Make(d);
}

void CorrectValidity(CardFields& f) {
  std::string& v = f.validity;
  if (v.empty() || ByteFind(v, "个月", 1) >= 0 || ByteFind(v, "长期") >= 0) return;
  // In a text such as 10年 the second byte of 年 is byte 3, so a high byte there shows two digits
  // followed by a character. That allows one digit to be repaired alone: 70年 becomes 10年 and 28年
  // becomes 20年.
  const bool fourthHigh = v.size() > 3 && IsHigh(v[3]);
  if (v[0] != '1' && v[0] != '2' && v.size() > 1 && v[1] == '0' && fourthHigh) {
    v[0] = '1';
  } else if (v[0] == '2' && v.size() > 1 && v[1] != '0' && fourthHigh) {
    v[1] = '0';
  } else if (v[0] == '1' && v.size() > 1 && v[1] != '0' && v[1] != '5' && fourthHigh) {
    v = "10年";
  } else if (v.size() >= 7 || ByteFind(v, "年") == 1 ||
             (v[0] > '2' && v.size() > 1 && !IsHigh(v[1]) && ByteFind(v, "年") == 2)) {
    v = "10年";
  } else {
    // The validity is compared with the last two bytes of the issue date. If they are equal, the
    // day of issue may have been read again, so only 10, 15 and 20 are accepted. If they differ, a
    // start with 1 or 2 is kept as read.
    const std::string& issue = f.issue;
    const bool equal = issue.size() >= 2 && v.size() >= 2 &&
                       v.compare(0, 2, issue, issue.size() - 2, 2) == 0;
    if (!equal) {
      if (v[0] == '0') v = "10年";
      else if (v[0] == '1' || v[0] == '2') {
      } else if (!(v.size() > 1 && (v[1] == '0' || v[1] == '5'))) v = "10年";
    } else if (!(StartsWith(v, "10") || StartsWith(v, "15") || StartsWith(v, "20"))) {
      v = "10年";
    }
  }
}

// Birth date against the birth digits of the identity number.
void Reconcile(CardFields& f) {
  std::string& n = f.number;
  // The state says how far the number's birth digits count. Unusable ones change nothing,
  // implausible ones are overwritten by a usable printed date, and plausible ones replace an
  // unusable printed date or are compared with a usable one.
  enum State { kUnusable, kImplausible, kPlausible } state = kUnusable;
  std::string N;
  if (n.size() == 15 && std::all_of(n.begin(), n.end(), Digit)) {
    // A 15-digit number holds the birth date as six digits without a century, so 19 is put in
    // front and both layouts compare as eight digits.
    N = "19" + n.substr(6, 6);
    if (n[6] == '1' || n[6] == '2' || (n[8] == '2' && n[9] == '2')) state = kUnusable;
    else if (n[6] == '3' && n[9] == '8' && n[11] == '1') state = kImplausible;
    else state = kPlausible;
  } else if (n.size() == 18 || (n.size() == 17 && StartsWith(n, "33"))) {
    N = n.substr(6, 8);
    // A century read as 10 or 13 is repaired in the number as well as in the copy, so the two stay
    // equal.
    if (StartsWith(N, "10") || StartsWith(N, "13")) {
      N[1] = '9';
      n[7] = '9';
    }
    if (N[0] == '1' && N[1] <= '7' && N[4] <= '3') {
      state = kImplausible;
    } else {
      // A 17-digit number is filled up to 18 characters at the end, which leaves the birth digits
      // at 6 to 13.
      if (n.size() == 17) n += '1';
      state = N.substr(4, 2) == "41" ? kImplausible : kPlausible;
    }
  } else if (n.size() == 14 || n.size() == 17) {
    n += '1';
    state = kUnusable;
  }
  if (state == kUnusable) return;
  const Date d = Split(f.birth);
  std::string B;
  bool usable = d.ok && f.birth.size() >= 8 && d.year.size() == 4 && !d.month.empty() &&
                d.month.size() <= 2 && !d.day.empty() && d.day.size() <= 2;
  if (usable) {
    // The printed date is brought to the same eight digits, 1985/3/7 to 19850307, so that single
    // positions can be compared with N.
    B = d.year + (d.month.size() == 1 ? "0" + d.month : d.month) +
        (d.day.size() == 1 ? "0" + d.day : d.day);
    if (!std::all_of(B.begin(), B.end(), Digit)) usable = false;
    if (usable && B.substr(4, 2) == "00" && B[6] >= '4' && B[7] >= '4') usable = false;
  }
  auto birthText = [](const std::string& x) {
    return x.substr(0, 4) + "/" + x.substr(4, 2) + "/" + x.substr(6, 2);
  };
  auto writeBack = [&](const std::string& x) {
    std::string v = x;
    if (v[0] == '4') v[0] = '1';
    if (v.find('/') != std::string::npos) return;
    // The 15-digit layout takes the last six digits only, since it has no place for the century.
    if (n.size() == 15) n.replace(6, 6, v.substr(2, 6));
    else if (n.size() >= 14) n.replace(6, 8, v);
  };
  if (state == kPlausible && !usable) {
    f.birth = birthText(N);
    return;
  }
  if (state == kImplausible && usable) {
    writeBack(B);
    return;
  }
  if (!usable) return;
  if (!((N[0] == '1' || N[0] == '2') || (N[1] == '9' || N[1] == '0'))) return;
  if (B == N) return;
  // 1. day tens
  const bool noPartAgrees =
      B.substr(0, 4) != N.substr(0, 4) && B.substr(4, 2) != N.substr(4, 2) && B.substr(6, 2) != N.substr(6, 2);
  // A tens digit of the day cannot be above 3, so the side with 0 to 2 repairs the other: 25 in
  // print turns a 75 in the number into 25.
  if (B[6] <= '2' && N[6] > '3') {
    N[6] = B[6];
  } else if (N[6] <= '2' && B[6] > '3') {
    if (noPartAgrees && N[4] >= '3' && N[6] >= '3' && N[7] > '4') return;
    B[6] = N[6];
  }
  // 2. year
  if (B[0] == '1' && B[2] == '8' && N[2] == '0') N[2] = '8';
  else if (B.substr(4, 4) == N.substr(4, 4) && N[3] == '9' && B[3] == '1') N[3] = '1';
  // 3. month
  const char e = B[4], fch = B[5], c = N[4], u = N[5];
  if (e == '0' || e == '1') {
    // A month starts with 0 or 1, so a printed 12 turns 72 in the number into 12. If the number
    // had 00 and the printed tens digit is 0, the second digit is copied too.
    if (c >= '2' || N.substr(4, 2) == "00") {
      const bool wasZero = N.substr(4, 2) == "00";
      N[4] = e;
      if (wasZero && e == '0') N[5] = fch;
    }
  } else if (c == '0' || c == '1') {
    B[4] = c;
  }
  // No month lies above 12, so a printed 17 against 11 in the number becomes 11.
  if (e == '1' && fch > '2' && c == '1') {
    if (u <= '2') B[5] = u;
    else if (fch <= '2') N[5] = fch;
  }
  if (N[4] == '1' && N[5] >= '3' && B[5] <= '2') N[5] = B[5];
  // 4. comparison again
  const bool ye = B.substr(0, 4) == N.substr(0, 4), me = B.substr(4, 2) == N.substr(4, 2),
             de = B.substr(6, 2) == N.substr(6, 2);
  if (ye && !me && de) {
    if (B[4] == N[4] && B[5] == '0' && N[5] == '1') N[5] = '0';
    else B.replace(4, 2, N.substr(4, 2));
  } else if (ye && !me && !de) {
    // A printed month and day may each have lost a digit. Printed 0102 against 1125 in the number
    // matches in the 1 and the 2, so the number's 1125 is taken.
    if (((B[5] == N[4] || B[5] == N[5]) && (B[7] == N[6] || B[7] == N[7])) || d.day == "0")
      B.replace(4, 4, N.substr(4, 4));
  } else if (ye && me && !de) {
    const char t = B[6], m = B[7], t2 = N[6], m2 = N[7];
    // A day printed as 2 against 25 has only the tens digit left, so the number's day is used. The
    // branches that follow weigh digits that look alike, and the side that wins depends on the
    // pair.
    if (m == t2 || (m == m2 && m > '2') || d.day.empty()) {
      B.replace(6, 2, N.substr(6, 2));
    } else if (((m == '0' || m == '3' || m == '9') && m2 == '8') || (m == '1' && m2 == '7') ||
               (m == '3' && m2 == '5') || (m == '4' && m2 == '3') || (m == '8' && m2 == '6')) {
      B.replace(6, 2, N.substr(6, 2));
    } else if ((m == '1' || m == '6') && m2 == '5' && t == t2) {
      B[7] = '5';
    } else if (m == '5' && (m2 == '3' || m2 == '6')) {
      N[7] = '5';
    } else if (B.substr(6, 2) == "00" || (t != t2 && m != m2)) {
      B.replace(6, 2, N.substr(6, 2));
    } else if (t == '3' && t2 == '1' && m == m2) {
      N[6] = '3';
    }
  } else if (!ye && me && de) {
    if (B[3] != N[3]) {
      // The last year digit normally comes from the number, but 2 against 7 and 1 against 0 favour
      // the print: with 1992 and 1997 the number becomes 1992.
      if ((B[3] == '2' && N[3] == '7') || (B[3] == '1' && N[3] == '0')) N[3] = B[3];
      else B[3] = N[3];
    } else if (N[2] == '8' && B[2] == '6') {
      B[2] = '8';
    } else if (N[2] == '6' && B[2] == '8') {
      B[2] = '6';
    } else if (N[2] == '9' && B[2] == '8') {
      N[2] = '8';
    }
  } else if (!ye && me && !de) {
    if (B.substr(0, 3) == N.substr(0, 3) && N[7] == B[7] && B[6] == '1' && N[7] <= '3') {
      N[6] = '1';
      N[3] = B[3];
    }
  } else if (!ye && !me) {
    if (N[4] == '9' && N[5] > '0') N[4] = '0';
    // With year and month both different, the print has too little in common with the number to
    // repair it, so the number's date replaces it whole.
    B = N;
  }
  // 5.
  f.birth = birthText(B);
  // The repaired digits go back into the number, because BirthFromNumber later builds the birth
  // date from them.
  writeBack(N);
}

void IssueSecondPass(std::string& issue) {
  ReplaceAll(issue, '(', '0');
  ReplaceAll(issue, ')', '0');
  Date d = Split(issue);
  // A year of three digits starting with 1 has lost its first 9: 198 becomes 1998.
  if (d.year.size() == 3 && d.year[0] == '1') {
    d.year = "19" + d.year.substr(1);
    issue = Make(d);
    return;
  }
  if (d.year.size() != 4) return;
  std::string& y = d.year;
  if (d.month == "0") d.month = "10";
  // A month above 12 has its second digit misread: 17 becomes 11, the others up to 19 become 10.
  if (d.month == "17") d.month = "11";
  else if (d.month.size() == 2 && d.month[0] == '1' && d.month[1] >= '3' && d.month[1] <= '9')
    d.month = "10";
  if (y[0] == '1' && y[1] == '9' && y[2] == '4') y[2] = '9';
  if (y[0] == '1') y[1] = '9';
  // A year starting with 2 is forced into 2000 to 2009, keeping only its last digit: 2013 becomes
  // 2003.
  if (y[0] == '2') {
    y[1] = '0';
    y[2] = '0';
  }
  issue = Make(d);
}

void BirthFromNumber(CardFields& f) {
  std::string& b = f.birth;
  const std::string& n = f.number;
  {
    Date d = Split(b);
    if (b.size() <= 9 && d.month == "0") {
      d.month = "6";
      b = Make(d);
    }
  }
  if (n.size() == 18) {
    // Reconcile has already weighed both sources, so the number's digits replace the printed date
    // entirely.
    b = n.substr(6, 4) + "/" + n.substr(10, 2) + "/" + n.substr(12, 2);
    return;
  }
  if (n.size() != 15) return;
  std::string& num = f.number;
  Date d = Split(b);
  std::string y = d.year;
  while (y.size() < 4) y += '0';
  if (!(y[0] == '2' && num[6] == '0')) {
    y[0] = '1';
    y[1] = '9';
  }
  if (y[2] == '7' && num[6] == '1' && !f.validity.empty() && f.validity[0] == '1') num[6] = '7';
  else if (y[2] == '0' && num[6] == '0') {
    y[2] = '8';
    num[6] = '8';
  }
  // From here the number supplies the last two year digits, the month and the day; the printed
  // date contributes only the century.
  y[2] = num[6];
  // A day printed as a single 7 shows that 01 in the number is a misread 07, so the number is
  // changed before the day is copied.
  if (d.month.size() == 1 && d.day == "7" && num.substr(10, 2) == "01") num[11] = '7';
  y[3] = num[7];
  b = y + "/" + num.substr(8, 2) + "/" + num.substr(10, 2);
}

// Past this distance the reading of a name's first character is poor: well-printed characters
// of the card lines read within 20.
constexpr int kPoorReading = 20;

// A fixed surname swap mends a typical misreading; it applies only when the first character's
// reading leaves room for it: the reading is unknown, its distance poor, or the swap's target
// read nearly as well. A surname read surely stays as read.
bool LeadInDoubt(const CardFields& f, const std::string& target) {
  const CharReading& r = f.nameLead;
  // The reading describes the character as it was recognised. If the first character has changed
  // since, for example because CleanName dropped one, the reading says nothing about the new one
  // and the swap is allowed.
  if (r.distance < 0 || f.nameLeadText != f.name.substr(0, 2)) return true;
  if (r.distance > kPoorReading) return true;
  return std::find(r.close.begin(), r.close.end(), target) != r.close.end();
}

void CorrectSurname(CardFields& f) {
  std::string& name = f.name;
  if (name.size() < 4) {
    name.clear();
    return;
  }
  struct Swap {
    const char* from;
    const char* to;
  };
  static const Swap kSwaps[] = {{"红", "任"}, {"越", "赵"}, {"伯", "柏"}, {"岛", "马"},
                                {"票", "栗"}, {"三", "王"}, {"书", "韦"}, {"天", "关"},
                                {"贸", "贾"}, {"股", "殷"}};
  // The character is kept as it was before the swaps, so a swapped surname is not tested again by
  // the 旺 rule.
  const std::string first = name.substr(0, 2);
  for (const Swap& s : kSwaps)
    if (first == s.from) {
      if (LeadInDoubt(f, s.to)) name.replace(0, 2, s.to);
      break;
    }
  if (first == "旺" && StartsWith(f.nation, "汉") && LeadInDoubt(f, "王"))
    name.replace(0, 2, "王");
  // A wide 张 can be split into two characters: 弓长伟 becomes 张伟. This comes before the characters
  // are counted, because the rules below depend on the length of the name.
  if (StartsWith(name, "弓长")) name = "张" + name.substr(4);
  if (StartsWith(name, "菡")) name.replace(0, 2, "薛");
  auto c = Chars(name);
  if (c.size() >= 2 && (c[1] == "固" || c[1] == "困")) c[1] = "国";
  if (c.size() == 2) {
    for (auto& ch : c)
      if (ch == "品") ch = "晶";
    if (c[0] == "二") c[0] = "于";
    if (c[1] == "攻") c[1] = "玫";
  } else if (c.size() == 3) {
    if (c[0] + c[1] == "建围") c[1] = "国";
    if (c[1] + c[2] == "建围") c[2] = "国";
    if (c[2] == "攻") c[2] = "玫";
    else if (c[2] == "恰") c[2] = "怡";
    else if (c[2] == "蝎") c[2] = "竭";
    if (c[1] == "王") c[1] = "玉";
  }
  name = Join(c);
}

// Word `w` stands at character k of the address (first byte-search occurrence at byte 2k).
bool At(const std::string& a, const char* w, int k) { return ByteFind(a, w) == 2 * k; }
void SetChar(std::string& a, int k, const char* c) {
  const size_t i = 2 * static_cast<size_t>(k);
  if (i + 2 <= a.size()) a.replace(i, 2, c);
}

void CountyCorrections(CardFields& f) {
  std::string& a = f.address;
  // CorrectAddress must have run before, since these rules need a repaired province at the start.
  // After XX省 the county begins at character 3, after 广西 at 2.
  if (StartsWith(a, "江苏")) {
    if (At(a, "澳水县", 3)) SetChar(a, 3, "溧");
    else if (At(a, "漂阳", 3)) SetChar(a, 3, "溧");
    else if (At(a, "漂水", 3)) SetChar(a, 3, "溧");
    else if (At(a, "旬容", 3)) SetChar(a, 3, "句");
    else if (At(a, "句容", 3)) SetChar(a, 2, "省");
    else if (At(a, "沛", 3)) SetChar(a, 4, "县");
  } else if (StartsWith(a, "四川")) {
    if (At(a, "江油山", 3)) SetChar(a, 5, "市");
    else if (At(a, "连安", 3)) SetChar(a, 3, "蓬");
    else if (At(a, "邀宁", 3)) SetChar(a, 3, "遂");
    // This test stands outside the chain above so that it also sees a 遂宁 just repaired from 邀宁.
    // The city then confirms the area code in the number: 5100 and 6109 at its start both become
    // 5109.
    if (At(a, "遂宁", 3)) {
      std::string& n = f.number;
      if (n.size() >= 4 && n[0] == '5' && n[3] == '0') n[3] = '9';
      if (n.size() >= 4 && n[0] == '6' && n[3] == '9') n[0] = '5';
    }
  } else if (StartsWith(a, "湖北")) {
    if (At(a, "钟洋", 3)) SetChar(a, 4, "祥");
  } else if (StartsWith(a, "湖南")) {
    if (At(a, "沅汀", 3)) SetChar(a, 4, "江");
    else if (At(a, "醋陵", 3)) SetChar(a, 3, "醴");
  } else if (StartsWith(a, "河北")) {
    if (At(a, "丰宁", 3) && At(a, "族", 6)) SetChar(a, 5, "满");
    else if (At(a, "宁", 4) && At(a, "满族", 5)) SetChar(a, 3, "丰");
    else if (At(a, "临潭", 3)) SetChar(a, 4, "漳");
    else if (At(a, "昊桥", 3)) SetChar(a, 3, "吴");
  } else if (StartsWith(a, "河南")) {
    if (At(a, "詹河", 3)) SetChar(a, 3, "唐");
  } else if (StartsWith(a, "山东")) {
    if (At(a, "邺", 3)) SetChar(a, 4, "城");
    else if (At(a, "郅城", 3) || At(a, "郢城", 3) || At(a, "郑城", 3)) SetChar(a, 3, "邺");
    else if (At(a, "膝州", 3)) SetChar(a, 3, "腾");
  } else if (StartsWith(a, "甘肃")) {
    if (At(a, "做县", 3)) SetChar(a, 3, "徽");
    else if (At(a, "徽", 3)) SetChar(a, 4, "县");
    else if (At(a, "足西", 3)) SetChar(a, 3, "定");
  } else if (StartsWith(a, "广西")) {
    if (At(a, "五林", 2)) SetChar(a, 2, "玉");
    else if (At(a, "钦", 2)) SetChar(a, 3, "州");
    else if (At(a, "台浦", 2)) SetChar(a, 2, "合");
  } else if (StartsWith(a, "山西")) {
    if (At(a, "更石", 3)) SetChar(a, 3, "灵");
    else if (At(a, "垣", 4)) SetChar(a, 3, "襄");
  } else if (StartsWith(a, "广东")) {
    if (At(a, "忠阳", 3)) SetChar(a, 3, "惠");
  } else if (At(a, "庆", 1)) {
    SetChar(a, 0, "重");
  }
}

void DateForm(std::string& date) {
  // The year must have four characters, so a slash anywhere but at byte 4 empties the date.
  if (date.size() < 5 || date[4] != '/') {
    date.clear();
    return;
  }
  // The second slash tells the width of the month. 1985/10/5 has nine characters and gets a zero
  // at byte 8, giving 1985-10-05.
  if (date.size() > 7 && date[7] == '/') {
    date[4] = '-';
    date[7] = '-';
    if (date.size() == 9) date.insert(8, "0");
  } else if (date.size() > 6 && date[6] == '/') {
    date[4] = '-';
    date[6] = '-';
    // The zero for the month goes in first and moves the day to byte 8, where the next test
    // expects it: 1985/3/7 becomes 1985-03-7 and then 1985-03-07.
    date.insert(5, "0");
    if (date.size() == 9) date.insert(8, "0");
  } else {
    date.clear();
  }
}

}  // namespace

void CorrectCardFields(CardFields& f) {
  CleanName(f.name);
  // The nation has to be settled before CorrectSurname, whose 旺 rule applies only to 汉.
  CorrectNation(f.nation);
  CorrectSex(f);
  BirthDigitFixes(f);
  // The issue date is repaired before CorrectValidity, which compares the validity with its last
  // digits.
  IssueFirstPass(f.issue);
  CorrectValidity(f);
  // The digit fixes must come first, because Reconcile compares the two dates position by
  // position.
  Reconcile(f);
  IssueSecondPass(f.issue);
  CorrectAddress(f);
  BirthFromNumber(f);
  CorrectSurname(f);
  CountyCorrections(f);
  f.name = KeepTwoByteChars(f.name);
  f.nation = KeepTwoByteChars(f.nation);
  f.sex = KeepTwoByteChars(f.sex);
  // The dates change form only after every other step, since the corrections split them at their
  // slashes.
  DateForm(f.birth);
  DateForm(f.issue);
  f.Bound();
}

}  // namespace zdv
