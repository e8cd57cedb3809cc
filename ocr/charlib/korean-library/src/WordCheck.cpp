// The word check over the trie: ending split, candidate combinations, fixed corrections and the
// base-form lookup.
#include "kglyphset/WordCheck.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "Syllables.h"
#include "platform/codepage.h"

namespace {

using kglyphset::Final;
using kglyphset::kFinalB;
using kglyphset::kFinalM;
using kglyphset::WithFinal;

std::uint16_t Code(const char* utf8) {
  const auto euc = platform::Convert(utf8, platform::kCpUtf8, platform::kCpEucKr);
  if (!euc || euc->size() != 2) return 0;
  return static_cast<std::uint16_t>(static_cast<unsigned char>((*euc)[0]) |
                                    static_cast<unsigned char>((*euc)[1]) << 8);
}

std::vector<std::pair<std::uint16_t, std::uint16_t>> Pairs(std::initializer_list<const char*> words) {
  std::vector<std::pair<std::uint16_t, std::uint16_t>> out;
  for (const char* w : words) {
    const std::string s(w);
    // Each Hangul syllable is three UTF-8 bytes.
    out.emplace_back(Code(s.substr(0, 3).c_str()), Code(s.substr(3, 3).c_str()));
  }
  return out;
}

struct Tables {
  std::vector<std::pair<std::uint16_t, std::uint16_t>> groupA = Pairs({"게서", "테서", "하다", "라고", "까요"});
  std::vector<std::pair<std::uint16_t, std::uint16_t>> groupB =
      Pairs({"에게", "한테", "에서", "으세", "후에", "으러", "에는", "있따", "없다", "있다", "않다",
             "야여", "어야", "아야", "이란", "든지", "사람", "자기", "오다", "가다", "으시", "이다",
             "으로", "이여", "께서", "구나", "아요", "니다", "면서", "니까", "지만"});
  std::vector<std::uint16_t> particles;
  std::uint16_t gal = Code("갈"), eul = Code("을"), geot = Code("것"), bon = Code("본"), han = Code("한"),
                bo = Code("보"), ha = Code("하"), da = Code("다"), ni = Code("니"), kka = Code("까"),
                seup = Code("습"), ip = Code("입");
  std::vector<std::uint16_t> haForms;
  Tables() {
    for (const char* p : {"하", "해", "했", "한", "할", "함", "합"}) haForms.push_back(Code(p));
    for (const char* p : {"가", "이", "를", "믈", "의", "에", "께", "다", "도", "고", "음", "기", "은", "을", "시",
                          "었", "였", "겠", "는", "야", "여", "아", "로", "눼", "못", "지", "분", "러", "와", "과", "세"})
      particles.push_back(Code(p));
  }
};

const Tables& T() {
  static const Tables tables;
  return tables;
}

bool HasPair(const std::vector<std::pair<std::uint16_t, std::uint16_t>>& pairs, std::uint16_t a, std::uint16_t b) {
  return std::find(pairs.begin(), pairs.end(), std::make_pair(a, b)) != pairs.end();
}

_charinfo* At(_charinfo* first, int position) {
  _charinfo* c = first;
  for (int i = 1; c && i < position; ++i) c = c->next;
  return c;
}

void SwapFirstTwo(_charinfo* c) { std::swap(c->code[0], c->code[1]); }

// Glyphs under this height in pixels are small print (8 pt and less at 300 dpi).
constexpr int kSmallPrintHeight = 36;
constexpr int kSecondBehindLimit = 30;
constexpr int kThirdBehindLimit = 20;
constexpr int kCloseParticleLimit = 10;

// How many of a character's candidates a reading may take: the best and a second no more than
// 30 behind it, and for a glyph of small print a third no more than 20 behind as well (the best
// readings of small grainy glyphs are often one stroke off: 죽 for 축, 황 for 활). A candidate
// without a Hangul code is never taken.
int ReadingsOf(const _charinfo* c) {
  const int behind1 = int{c->score[1]} - int{c->score[0]}, behind2 = int{c->score[2]} - int{c->score[0]};
  if (c->nCand < 2 || behind1 > kSecondBehindLimit) return 1;
  const int height = c->bottom - c->top + 1;
  const bool small = height > 0 && height < kSmallPrintHeight;
  return small && c->nCand >= 3 && c->score[2] != 0 && behind2 <= kThirdBehindLimit ? 3 : 2;
}

int TryCombinations(_charinfo* first, int length, KRecogContext* ctx) {
  std::vector<_charinfo*> chars;
  for (_charinfo* c = first; c && static_cast<int>(chars.size()) < length; c = c->next) chars.push_back(c);
  if (static_cast<int>(chars.size()) < length) return -1;
  std::vector<int> readings(length);
  int combos = 1;
  for (int i = 0; i < length; ++i) combos *= readings[i] = ReadingsOf(chars[i]);
  std::vector<int> pick(length, 0);
  for (int combo = 0; combo < combos; ++combo) {
    // The combination as digits, the last character's changing fastest.
    for (int i = length - 1, rest = combo; i >= 0; --i) pick[i] = rest % readings[i], rest /= readings[i];
    std::string text;
    bool usable = true;
    for (int i = 0; i < length && usable; ++i) {
      const _charinfo* c = chars[i];
      usable = charlib::IsHangulCode(c->code[pick[i]]);
      text += static_cast<char>(c->code[pick[i]] & 0xFF);
      text += static_cast<char>(c->code[pick[i]] >> 8);
    }
    if (!usable) continue;
    if (IsWordTrieCreator(ctx->trie, text.data(), static_cast<int>(text.size())) != 1) continue;
    for (int i = 0; i < length; ++i)
      if (pick[i] != 0) std::swap(chars[i]->code[0], chars[i]->code[pick[i]]);
    return 1;
  }
  return -1;
}

void BaseFormCheck(_charinfo* first, _charinfo* stemEnd, int length, KRecogContext* ctx) {
  const Tables& t = T();
  if (stemEnd->code[0] != t.bon && stemEnd->code[0] != t.han) return;
  const std::uint16_t code = stemEnd->code[0];
  const std::int16_t nCand = stemEnd->nCand;
  _charinfo* next = stemEnd->next;
  stemEnd->code[0] = code == t.bon ? t.bo : t.ha;
  stemEnd->nCand = 1;
  _charinfo da{};
  da.nCand = 1;
  da.code[0] = t.da;
  da.score[0] = 10;
  stemEnd->next = &da;
  CheckWord(first, &da, length + 1, ctx);
  stemEnd->code[0] = code;
  stemEnd->nCand = nCand;
  stemEnd->next = next;
}

// The syllable before the formal endings 니다 and 니까 (합니다, 바랍니다, 갑니까) carries the
// ending's ㅂ; none is there when the word does not end so.
_charinfo* FormalEndingCarrier(_charinfo* stemEnd, _charinfo* last) {
  const Tables& t = T();
  _charinfo* ni = stemEnd ? stemEnd->next : nullptr;
  if (!ni || ni->next != last || ni->code[0] != t.ni || (last->code[0] != t.da && last->code[0] != t.kka))
    return nullptr;
  return stemEnd;
}

// ㅁ니다 is no Korean: a carrier read with a final ㅁ whose close second has the final ㅂ in its
// place (람 and 랍) is read with the ㅂ.
void PreferFinalB(_charinfo* carrier) {
  if (Final(carrier->code[0]) != kFinalM || carrier->code[1] != WithFinal(carrier->code[0], kFinalB)) return;
  if (int{carrier->score[1]} - int{carrier->score[0]} <= 30) SwapFirstTwo(carrier);
}

// The stem of a word in a formal ending: the carrier without its ㅂ (바랍 is 바라), or the
// syllables before a carrier 습 or 입 (있습니다, 예정입니다). The carrier keeps its reading.
int CheckFormalStem(_charinfo* first, _charinfo* carrier, int length, KRecogContext* ctx) {
  const Tables& t = T();
  if (carrier->code[0] == t.seup || carrier->code[0] == t.ip) {
    --length;
    if (length < 2 || length > 5) return kWordCheckCannotExamine;
    return TryCombinations(first, length, ctx);
  }
  if (length < 2 || length > 5) return kWordCheckCannotExamine;
  const std::uint16_t code0 = carrier->code[0], code1 = carrier->code[1];
  if (const std::uint16_t bare = WithFinal(code0, 0)) carrier->code[0] = bare;
  carrier->code[1] = 0;
  const int result = TryCombinations(first, length, ctx);
  carrier->code[0] = code0;
  carrier->code[1] = code1;
  return result;
}

// A verb of a noun and 하다 (참여합니다, 확정하였습니다, 참고하시기): the syllables before the
// first form of 하 that has two or more ahead of it are looked up as the noun. `otherwise` is
// the result when there is no such 하 or the noun is no word.
int CheckNounBeforeHa(_charinfo* first, _charinfo* last, KRecogContext* ctx, int otherwise) {
  const Tables& t = T();
  int p = 1;
  for (_charinfo* c = first; c; c = c->next, ++p) {
    if (p >= 3 && std::find(t.haForms.begin(), t.haForms.end(), c->code[0]) != t.haForms.end())
      return p - 1 <= 5 && TryCombinations(first, p - 1, ctx) == 1 ? 1 : otherwise;
    if (c == last) break;
  }
  return otherwise;
}

// A last syllable read as no particle, with a particle second no more than 10 behind it.
bool CloseParticle(const _charinfo* c) {
  const Tables& t = T();
  return c->nCand >= 2 && int{c->score[1]} - int{c->score[0]} <= kCloseParticleLimit &&
         std::find(t.particles.begin(), t.particles.end(), c->code[1]) != t.particles.end() &&
         std::find(t.particles.begin(), t.particles.end(), c->code[0]) == t.particles.end();
}

}  // namespace

int SplitEnding(_charinfo* first, _charinfo* last, _charinfo** stemEnd) {
  const Tables& t = T();
  int p = 1;
  _charinfo* prev = nullptr;
  for (_charinfo* c = first; c && c != last; c = c->next, ++p) prev = c;
  if (prev) {
    if (HasPair(t.groupA, prev->code[0], last->code[0])) {
      *stemEnd = p - 3 < 2 ? first : At(first, p - 3);
      return p - 3;
    }
    if (HasPair(t.groupB, prev->code[0], last->code[0])) {
      *stemEnd = p - 2 < 2 ? first : At(first, p - 2);
      return p - 2;
    }
  }
  if (std::find(t.particles.begin(), t.particles.end(), last->code[0]) != t.particles.end()) {
    *stemEnd = prev;
    return -p;
  }
  *stemEnd = last;
  return p;
}

int CheckWord(_charinfo* first, _charinfo* last, int length, KRecogContext* ctx) {
  if (!ctx || !ctx->trie || !first || !last) return kWordCheckCannotExamine;
  const Tables& t = T();
  _charinfo* stemEnd = nullptr;
  bool particle = false;
  _charinfo* carrier = nullptr;
  const bool whole = length == 0;
  if (length == 0) {
    const int split = SplitEnding(first, last, &stemEnd);
    if (split > 0) carrier = FormalEndingCarrier(stemEnd, last);
    if (stemEnd && stemEnd != last && stemEnd->code[0] == t.gal) SwapFirstTwo(stemEnd);
    if (split < 0) {
      particle = true;
      length = -split;
      last->score[1] = static_cast<std::uint16_t>(last->score[1] + 40);
    } else {
      length = split;
    }
  }
  if (carrier) {
    PreferFinalB(carrier);
    if (Final(carrier->code[0]) == kFinalB) {
      const int result = CheckFormalStem(first, carrier, length, ctx);
      return result == 1 || !whole ? result : CheckNounBeforeHa(first, last, ctx, result);
    }
  }
  if (length > 5 || length < 2)
    return whole ? CheckNounBeforeHa(first, last, ctx, kWordCheckCannotExamine) : kWordCheckCannotExamine;
  int result = TryCombinations(first, length, ctx);
  if (result != 1 && particle && stemEnd && stemEnd != first) result = CheckWord(first, stemEnd, length - 1, ctx);
  // A particle read second at the end of a word that is not found (내용온 for 내용은): the stem
  // without it is looked up, and the particle is read when the stem is a word.
  if (result != 1 && whole && !particle && stemEnd == last && length >= 3 && CloseParticle(last)) {
    result = CheckWord(first, At(first, length - 1), length - 1, ctx);
    if (result == 1) SwapFirstTwo(last);
  }
  if (result != 1 && last->code[1] == t.eul) SwapFirstTwo(last);
  if (result != 1 && length == 2 && particle && first->code[1] == t.geot && first->code[0] != t.geot)
    SwapFirstTwo(first);
  if (result != 1 && stemEnd) BaseFormCheck(first, stemEnd, length, ctx);
  if (result != 1 && whole) result = CheckNounBeforeHa(first, last, ctx, result);
  return result;
}
