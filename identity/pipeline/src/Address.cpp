// Address corrections: words the character recogniser is known to misread in addresses, the
// Beijing districts, the province at the start and the county names that settle it. The
// address is edited as a string and cut to its field width at the end, so no edit can run past
// the field or split a character.
#include <algorithm>

#include "Fields.h"
#include "GbkText.h"
#include "Vocabulary.h"

namespace zdv {
namespace {

// Character k of the address: bytes 2k and 2k + 1.
std::string Char(const std::string& a, int k) {
  // A position past the end gives an empty string, so a caller can compare the result with a
  // character without checking the length first.
  const size_t i = 2 * static_cast<size_t>(k);
  return i + 2 <= a.size() ? a.substr(i, 2) : std::string();
}

// A position past the end is ignored, so an edit here does not lengthen a short address. Callers
// pass two-byte characters, which keeps every later character at its place.
void SetChar(std::string& a, int k, const std::string& c) {
  const size_t i = 2 * static_cast<size_t>(k);
  if (i + 2 <= a.size()) a.replace(i, 2, c);
}

// The word's first occurrence (byte search) starts at character k.
bool At(const std::string& a, const std::string& word, int k) { return ByteFind(a, word) == 2 * k; }

// Both ends are checked before the compare, so callers may pass a position before the start, such
// as o - 2 with o at 0, or one past the text.
bool Has(const std::string& a, int pos, const std::string& word) {
  return pos >= 0 && static_cast<size_t>(pos) + word.size() <= a.size() &&
         a.compare(static_cast<size_t>(pos), word.size(), word) == 0;
}

bool OneByte(const std::string& a, int i) {
  return i >= 0 && i < static_cast<int>(a.size()) && !IsHigh(a[i]);
}

// Whether a county or city name of the vocabulary starts at byte pos of the address.
bool CountyNameAt(const std::string& a, int pos) {
  // Each row is searched in full here, without the kMaxCountySearch limit that Counties applies.
  for (int row = 0; row < vocab::kProvinceCount; ++row) {
    const vocab::CountyRow& r = vocab::kCountyRows[row];
    for (int i = 0; i < r.count; ++i)
      if (Has(a, pos, r.names[i])) return true;
  }
  return false;
}

// Each rule looks for its word once (first occurrence); the table order decides.
void WordCorrections(std::string& a) {
  int p;
  // At byte 0 the missing 哈 is put in front; at byte 2 it takes the place of the misread first
  // character. A find further in is left alone, since everything before it would be lost.
  if ((p = ByteFind(a, "尔滨")) >= 0 && p <= 2) a = "哈" + a.substr(p);
  if ((p = ByteFind(a, "胡网")) >= 0) a.replace(p + 2, 2, "同");
  if ((p = ByteFind(a, "堤日")) >= 0) a.replace(p + 2, 2, "口");
  if ((p = ByteFind(a, "詹山市")) >= 0) a.replace(p, 2, "唐");
  if ((p = ByteFind(a, "奇岛市")) >= 0) a.replace(p, 2, "青");
  if ((p = ByteFind(a, "山乐")) >= 0) a.replace(p + 2, 2, "东");
  if ((p = ByteFind(a, "工体系")) >= 0) a.replace(p + 2, 2, "程");
  if ((p = ByteFind(a, "典体")) >= 0) a.replace(p, 2, "集");
  if ((p = ByteFind(a, "浦族")) >= 0) a.replace(p, 2, "满");
  if ((p = ByteFind(a, "年元")) >= 0) a.replace(p, 2, "单");
  if ((p = ByteFind(a, "蛛")) >= 0) a.replace(p, 2, "珠");
  // 栋 follows a building number, so the change needs a one-byte character before it. The test p >=
  // 1 keeps p - 1 inside the text.
  if ((p = ByteFind(a, "拣")) >= 1 && OneByte(a, p - 1)) a.replace(p, 2, "栋");
  // 杨 read as 扬, but not in the places that are written with 扬 (扬州, 扬中).
  if ((p = ByteFind(a, "扬")) >= 0 && !CountyNameAt(a, p)) a.replace(p, 2, "杨");
  if ((p = ByteFind(a, "卜街")) >= 0) a.replace(p, 2, "上");
  if ((p = ByteFind(a, "娈")) >= 1 && OneByte(a, p - 1)) a.replace(p, 2, "委");
  // 市 as the fifth character is enough evidence: the four characters before it are rewritten
  // whole, whatever the middle ones were read as.
  if ((StartsWith(a, "乌") || StartsWith(a, "鸟")) && Has(a, 8, "市"))
    a.replace(0, 8, "乌鲁木齐");
  if ((p = ByteFind(a, "安阳商")) >= 0) a.replace(p + 4, 2, "市");
  if ((p = ByteFind(a, "号梅")) >= 0) a.replace(p + 2, 2, "楼");
  if ((p = ByteFind(a, "苣")) >= 2) {
    const std::string before = a.substr(p - 2, 2);
    if (before == "东" || before == "北" || before == "南" || before == "中" || before == "西")
      a.replace(p, 2, "巷");
  }
  // 阳 can be read as two separate one-byte characters, so 沈1B市 becomes 沈阳市. Two equal bytes are
  // left alone, and the length test makes sure 市 still fits behind them.
  if ((p = ByteFind(a, "沈")) >= 0 && p + 6 <= static_cast<int>(a.size()) &&
      OneByte(a, p + 2) && OneByte(a, p + 3) && a[p + 2] != a[p + 3] &&
      Has(a, p + 4, "市"))
    a.replace(p + 2, 2, "阳");
  if (At(a, "龙江", 1)) {
    SetChar(a, 0, "黑");
    SetChar(a, 3, "省");
  }
  // The third character is overwritten without a look at it: 郑州布 becomes 郑州市. CorrectAddress
  // relies on this when it tests for 郑州市.
  if (StartsWith(a, "郑州")) SetChar(a, 2, "市");
  if (StartsWith(a, "长春")) SetChar(a, 2, "市");
  if ((p = ByteFind(a, "咐")) >= 0) a.replace(p, 2, "附");
  if ((p = ByteFind(a, "地安11")) >= 0) a.replace(p + 4, 2, "门");
  if ((p = ByteFind(a, "馋11")) >= 0) a.replace(p + 2, 2, "口");
  if ((p = ByteFind(a, "C1然")) >= 0) a.replace(p, 2, "自");
  if (StartsWith(a, "北京") && Char(a, 4) == "武") SetChar(a, 3, "宣");
  if (At(a, "海市", 1)) SetChar(a, 0, "上");
  if (StartsWith(a, "湖南") && (At(a, "来阳", 3) || At(a, "未阳", 3) || At(a, "末阳", 3)))
    SetChar(a, 3, "耒");
  if (StartsWith(a, "河北") && At(a, "宁音", 3)) SetChar(a, 4, "晋");
  if (StartsWith(a, "河南")) {
    if (At(a, "嗣氏", 3)) {
      SetChar(a, 3, "尉");
    } else if (At(a, "嗣民", 3) || At(a, "尉民", 3)) {
      SetChar(a, 3, "尉");
      SetChar(a, 4, "氏");
    } else if (At(a, "嫡山", 3)) {
      SetChar(a, 3, "确");
    } else if (At(a, "淮限", 3)) {
      SetChar(a, 4, "阳");
    } else if (At(a, "勇邑", 3) || At(a, "翼邑", 3)) {
      SetChar(a, 3, "夏");
    }
  }
  if (StartsWith(a, "河南") && (p = ByteFind(a, "小浪庄镇")) >= 0) a.replace(p + 4, 2, "底");
  if (StartsWith(a, "安徽")) {
    if (At(a, "耀溪", 3)) SetChar(a, 3, "濉");
    else if (At(a, "奥湖", 3)) SetChar(a, 3, "巢");
  }
  if (StartsWith(a, "山东") && At(a, "曲革", 3)) {
    SetChar(a, 3, "曲");
    SetChar(a, 4, "阜");
  }
  if (At(a, "肃省", 1)) SetChar(a, 0, "甘");
  // This removes the end of the printed label, 址 and the one character before it, so that the
  // province moves to character 0, where the later steps look for it.
  if (At(a, "址", 1)) a.erase(0, std::min<size_t>(4, a.size()));
  if (Char(a, 0) == "北" && Char(a, 2) == "市") SetChar(a, 1, "京");
}

void BeijingDistricts(std::string& a) {
  if (!StartsWith(a, "北京")) return;
  // The row is picked by its fixed index, so Beijing must stay at row 22 of the vocabulary.
  // ProvinceNearStart and Counties also rely on 22 as the first row that is not an ordinary
  // province.
  const vocab::CountyRow& beijing = vocab::kCountyRows[22];
  const std::string c2 = Char(a, 2);
  bool known = false;
  for (int i = 0; i < beijing.count; ++i)
    if (std::string(beijing.names[i]).substr(0, 2) == c2) known = true;
  // 北京布 becomes 北京市, but a character that begins a district name stays, because the district may
  // follow 北京 directly.
  if (!known) SetChar(a, 2, "市");
  const std::string c3 = Char(a, 3), c4 = Char(a, 4);
  // The first character of a district settles the rest: the first name in table order that begins
  // with character 3 is written out from byte 8. The replaced length is limited to what is left of
  // the address, so a short one grows to hold the full name.
  for (int i = 0; i < beijing.count; ++i) {
    const std::string name = beijing.names[i];
    if (!c3.empty() && name.substr(0, 2) == c3) {
      const std::string rest = name.substr(2);
      if (a.size() < 8) return;
      a.replace(8, std::min(rest.size(), a.size() - 8), rest);
      return;
    }
  }
  // If character 3 begins no district, character 4 is tried as the second half of a name and
  // supplies the first half. The fixed limit needs at least 16 names in the row.
  for (int i = 0; i < 16; ++i) {
    const std::string name = beijing.names[i];
    if (!c4.empty() && name.size() >= 4 && name.substr(2, 2) == c4) {
      SetChar(a, 3, name.substr(0, 2));
      return;
    }
  }
}

bool IsOneOf(const std::string& p, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (p == n) return true;
  return false;
}

// One of the county names made of the k-th characters of first and second is completed from
// the character read right; a place of the vocabulary already standing there (长春, beside the
// pair 珲春) is left as it is.
void PairFix(std::string& a, const char* first, const char* second, int c1, int c2) {
  if (CountyNameAt(a, 2 * c1)) return;
  const std::string f = first, s = second;
  const std::string x = Char(a, c1);
  // The two strings run in parallel, character k of one belonging to character k of the other.
  // With the pair 珲春, a 珲 at c1 writes 春 at c2.
  for (size_t k = 0; !x.empty() && k + 2 <= f.size(); k += 2)
    if (f.compare(k, 2, x) == 0) {
      SetChar(a, c2, s.substr(k, 2));
      break;
    }
  // The other direction reads c2 again, after the loop above may have repaired it.
  const std::string y = Char(a, c2);
  for (size_t k = 0; !y.empty() && k + 2 <= s.size(); k += 2)
    if (s.compare(k, 2, y) == 0) {
      SetChar(a, c1, f.substr(k, 2));
      break;
    }
}

void ProvinceByFirstChar(std::string& a) {
  const std::string first = Char(a, 0);
  if (first.empty()) return;
  std::string p;
  // Provinces that share a first character, such as 河北 and 河南, resolve to the one listed first, so
  // the table order matters here.
  for (int i = 0; i < vocab::kProvinceCount; ++i)
    if (std::string(vocab::kProvinces[i]).substr(0, 2) == first) {
      p = vocab::kProvinces[i];
      break;
    }
  if (p.empty()) return;
  const bool twoChar = IsOneOf(p, {"安徽", "浙江", "四川"});
  if (At(a, "省", 2) && twoChar) SetChar(a, 1, p.substr(2, 2));
  // 市 at character 5 fits two characters of province, 省 and a two-character city, as in 河南省开封市, so
  // character 2 has to be 省.
  if (At(a, "市", 5)) {
    if (twoChar) SetChar(a, 1, p.substr(2, 2));
    if (IsOneOf(p, {"河南", "山西", "陕西", "辽宁", "吉林", "四川", "广东"})) SetChar(a, 2, "省");
  } else if (At(a, "市", 6) || At(a, "县", 6)) {
    // With a three-character province the same layout moves on by one: in 黑龙江省 the 省 is character
    // 3. For 江苏 a 市 or 县 at 6 means a three-character place name.
    if (p == "黑龙江") SetChar(a, 3, "省");
    if (p == "江苏") SetChar(a, 2, "省");
  }
  if ((At(a, "县", 5) || At(a, "县", 4)) && IsOneOf(p, {"河南", "山西", "安徽", "浙江", "四川"}))
    SetChar(a, 2, "省");
}

// True when a province near the start ended the corrections.
bool ProvinceNearStart(std::string& a) {
  for (int i = 0; i < vocab::kProvinceCount; ++i) {
    // A start below byte 5 leaves room for up to two stray characters before the province. The
    // first match in table order decides and ends the search, even if nothing needed changing.
    const int at = ByteFind(a, vocab::kProvinces[i]);
    if (at < 0 || at >= 5) continue;
    const std::string p = vocab::kProvinces[i];
    // Rows below 22 are written with 省, so the county pair starts at character 3. 广西 has no 省, and
    // its pair starts at 2.
    if (i < 22) {
      for (int k = 0; k < vocab::kCountyPairCount; ++k)
        if (p == vocab::kCountyPairs[k].province)
          PairFix(a, vocab::kCountyPairs[k].first, vocab::kCountyPairs[k].second, 3, 4);
    } else if (IsOneOf(p, {"北京", "上海", "天津"})) {
      SetChar(a, 2, "市");
    } else if (p == "广西") {
      PairFix(a, vocab::kGuangxiPair.first, vocab::kGuangxiPair.second, 2, 3);
    }
    return true;
  }
  return false;
}

void Counties(std::string& a) {
  for (int row = 0; row < vocab::kProvinceCount; ++row) {
    const vocab::CountyRow& r = vocab::kCountyRows[row];
    const std::string p = r.province;
    const int searched = std::min(r.count, vocab::kMaxCountySearch);
    for (int i = 0; i < searched; ++i) {
      const std::string name = r.names[i];
      const int o = ByteFind(a, name);
      if (o < 0) continue;
      if (o < 4) {
        // A county name at byte 2 leaves room for just one character before it, which is taken as
        // the province's one-character short form.
        if (o == 2 && p == "河北") SetChar(a, 0, "冀");
        if (o == 2 && p == "安徽") SetChar(a, 0, "皖");
        if (o == 2 && p == "广西") {
          a = "广西" + a.substr(static_cast<size_t>(o));
          break;  // on with the next row
        }
      }
      // The text before the county is replaced only when 省 stands right before it, or when 市 or 县
      // follows and it starts at bytes 4 to 7. With 唐山 in the 河北 row, X北省唐山市 has the name at byte
      // 6 and becomes 河北省唐山市.
      const bool afterSheng = Has(a, o - 2, "省");
      const size_t end = static_cast<size_t>(o) + name.size();
      const bool cityAfter = Has(a, static_cast<int>(end), "市") || Has(a, static_cast<int>(end), "县") ||
                             (name.size() >= 2 && name.compare(name.size() - 2, 2, "县") == 0);
      if (o <= 10 && (afterSheng || (cityAfter && o >= 4 && o <= 7))) {
        if (row < 22) a = p + "省" + a.substr(static_cast<size_t>(o));
        else if (p == "内蒙古") a = "内蒙古" + a.substr(static_cast<size_t>(o));
        return;
      }
    }
  }
}

}  // namespace

void CorrectAddress(CardFields& f) {
  std::string a = f.address;
  // Fewer than three characters cannot make a usable address, so the field is emptied.
  if (a.size() < 6) {
    f.address.clear();
    return;
  }
  // The rules count characters in steps of two bytes from the start, so a single stray byte in
  // front would shift every position they test.
  if (!IsHigh(a[0]) && a.size() > 1 && IsHigh(a[1])) a.erase(0, 1);
  WordCorrections(a);
  BeijingDistricts(a);
  if (StartsWith(a, "郑州市") && At(a, "友爱路", 6)) {
    SetChar(a, 3, "中");
    SetChar(a, 4, "原");
    SetChar(a, 5, "区");
  }
  ProvinceByFirstChar(a);
  // The counties are used to derive the province only if none was found near the start; otherwise
  // a good province could be overwritten.
  if (!ProvinceNearStart(a)) Counties(a);
  f.address = CutText(a, kAddressBytes);
}

}  // namespace zdv
