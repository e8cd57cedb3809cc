// The window rules: the character-pair bonus, the three-character rules and the small-kana rules.
#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "charlib/japanese_classes.h"
#include "state.h"

namespace jglyphset {
namespace {

constexpr int kPairBonus = 15;
// Percents of the line's character width and height from which a kana box holds a full kana.
constexpr int kFullKanaWidth = 93;
constexpr int kFullKanaHeight = 77;
constexpr int kKu = 6369, kAngleBracket = 6634, kClosingAngleBracket = 6635, kLessThan = 6651;  // く 〈 〉 ＜
constexpr int kIdeographicStop = 6587, kFullWidthStop = 6589, kMiddleDot = 6590;                // 。 ． ・

int Lead(int c) { return charlib::JapaneseClassLead(c); }
bool Double(int c) { return Lead(c) >= 0x80; }
bool Single(int c) { return Lead(c) < 0x80; }
bool Upper(int c) { return std::isupper(Lead(c)) != 0; }
bool Lower(int c) { return std::islower(Lead(c)) != 0; }
bool Digit(int c) { return std::isdigit(Lead(c)) != 0; }
bool Kanji(int c) { return c >= 0 && c < 6355; }
bool Hiragana(int c) { return c >= 6355 && c <= 6437; }
bool Katakana(int c) { return c >= 6438 && c <= 6523; }
bool Kana(int c) { return c >= 6355 && c <= 6523; }
bool KanaPlus(int c) { return Kana(c) || c == 6612 || c == 6693; }
// A katakana or the long vowel mark that follows one.
bool KatakanaSide(int c) { return Katakana(c) || c == 6612 || c == 6693; }
bool Numeral(int c) {
  static constexpr int kSet[] = {75, 2150, 1049, 1078, 813, 2940, 1150, 2267, 632, 6574, 6524, 6611, 6548, 6675, 6480};
  return std::find(std::begin(kSet), std::end(kSet), c) != std::end(kSet);
}
bool Bar(int c) { return c == 6675 || c == 6612 || c == 6693 || c == 6613 || c == 6645; }

int SmallForm(int c) { return c == 6448 ? 6522 : c - 1; }

// Gives the first not yet rewarded candidate of `slot` whose code is `code` the bonus; true when
// such a candidate exists (whether or not it still had its bonus).
int FindCode(const Slot& slot, std::uint16_t code) {
  for (int k = 0; k < kMaxCandidates && slot.cls[k] != -1; ++k)
    if (charlib::JapaneseClassCode(slot.cls[k]) == code) return k;
  return -1;
}

void Reward(Slot& slot, int k) {
  if (slot.bonus[k]) return;
  slot.bonus[k] = true;
  slot.dist[k] -= kPairBonus;
}

void PairPass(const PairTable& pairs, Slot& left, Slot& right, bool rewardLeft) {
  for (int x = 0; x < kMaxCandidates && left.cls[x] != -1; ++x) {
    const int c = left.cls[x];
    if (c < 0 || c >= charlib::kJapaneseTableSize) continue;
    const std::uint16_t bytes = static_cast<std::uint16_t>(charlib::kJapaneseClassLead[c] | charlib::kJapaneseClassTrail[c] << 8);
    if (bytes == 0) continue;
    for (const std::uint16_t* d = pairs.ListFor(bytes); *d != 0; ++d) {
      const int y = FindCode(right, *d);
      if (y < 0) continue;
      if (rewardLeft) Reward(left, x);
      Reward(right, y);
    }
  }
}

}  // namespace

void PairBonus(const PairTable* pairs, Slot window[3], int counter) {
  if (!pairs) return;
  const int s = counter % 3, p = (counter + 2) % 3, q = (counter + 1) % 3;
  if (counter >= 1) PairPass(*pairs, window[p], window[s], true);
  if (counter >= 2) PairPass(*pairs, window[q], window[p], false);
}

void ContextRules(const Slot& before, Slot& middle, const Slot& after, const RuleContext& ctx) {
  const bool V = ctx.vertical;
  const LineMetrics& lm = *ctx.m;
  const int B = before.Best(), A = after.Best();
  int M = middle.Best();
  if (M < 0) return;
  int& cur = middle.cls[0];
  const BoxRecord &bb = before.box, &mb = middle.box, &ab = after.box;
  const int mw = V ? mb.across : mb.along, mh = V ? mb.along : mb.across;
  auto pos = [](const BoxRecord& b) { return int(b.topL); };
  auto ext = [](const BoxRecord& b) { return int(b.across); };
  auto len = [](const BoxRecord& b) { return int(b.along); };
  // Across-line position of a box's near edge (P) and far edge (e), in the line's direction.
  auto P = [&](const BoxRecord& b) { return V ? pos(b) - ext(b) : pos(b); };
  auto lineEnd = [&](const BoxRecord& b) {
    return V ? int(b.lineStart) - int(b.lineExtent) + 1 : int(b.lineStart) + int(b.lineExtent) - 1;
  };
  auto centre = [&]() {
    if (ctx.boxIndex == 1) return ext(ab) / 2 + P(ab);
    if (ctx.boxIndex == 0) return ext(bb) / 2 + P(bb);
    return (ext(ab) / 2 + ext(bb) / 2 + P(ab) + P(bb)) / 2;
  };

  // 1 to 10: kana twins and look-alikes by the script of the neighbours.
  if (M == 6494 && (Hiragana(B) || Hiragana(A) || Kanji(B) || Kanji(A)) && !KatakanaSide(B) && !KatakanaSide(A))
    cur = 6411;
  if (M == 6411 && (Katakana(B) || Katakana(A))) cur = 6494;
  if (M == 75 && Kana(B) && Kana(A) && !V) cur = 6612;
  if (M == 3083 && (Katakana(B) || Katakana(A))) cur = 6512;
  if (M == 6410 && (Katakana(B) || Katakana(A))) cur = 6493;
  if (M == 6412 && (Katakana(B) || Katakana(A))) cur = 6495;
  if (M == 6428 && Katakana(B) && Katakana(A)) cur = 6511;
  // ヘ, ペ look the same in both scripts: the hiragana unless katakana stands beside them.
  const bool hiraganaSide = Hiragana(B) || Hiragana(A) || Kanji(B) || Kanji(A);
  if (M == 6493 && hiraganaSide && !KatakanaSide(B) && !KatakanaSide(A)) cur = 6410;
  if (M == 6495 && hiraganaSide && !KatakanaSide(B) && !KatakanaSide(A)) cur = 6412;
  // リ beside a hiragana is り, unless a katakana stands on its other side: a katakana word ends
  // before its particle (メモリを) and starts after one (のリスト).
  if (M == 6511 && (Hiragana(B) || Hiragana(A)) && !KatakanaSide(B) && !KatakanaSide(A)) cur = 6428;

  // 11: vertical bars, ones and ells.
  if (M == 6525 || M == 6542 || M == 6571 || M == 6619) {
    [&] {
      if (!(Numeral(B) && Numeral(A))) {
        const bool afterTall = 4 * ext(ab) < len(ab), beforeTall = 4 * ext(bb) < len(bb);
        if (V && 4 * mw < mh && ((afterTall && Kanji(B)) || (beforeTall && Kanji(A))) && Double(B) && Double(A))
          cur = 6613;
      } else {
        if (V) cur = 6613;
        return;
      }
      const bool first = (KanaPlus(B) && Double(A)) || (KanaPlus(A) && Double(B));
      if (first) {
        if (V) cur = 6612;
      } else if (KanaPlus(A) && Single(B)) {
        return;
      }
      if (Double(B) && Double(A) && cur == 6571 && !V) cur = 6525;
    }();
  }
  // 12
  if (M == 6619) {
    if (Upper(B) && Upper(A))
      cur = 6542;
    else if (Lower(B) && Lower(A))
      cur = 6571;
    else if (V)
      cur = 6613;
    if (V && (cur == 6542 || cur == 6571) && B == 6613) cur = 6613;
    M = cur;
  }
  // 13: a small round letter between characters is a full stop.
  if (Lead(M) == 'o' || Lead(M) == '0' || Lead(M) == 'O') {
    const int t = std::max(std::max(len(bb) / 3, ext(bb) / 3) + 3, 15);
    if (len(mb) <= t && ext(mb) <= t && ((Double(B) && Double(A)) || (ctx.boxIndex == 0 && Double(B)))) cur = 6587;
  }
  bool jump = false;
  // 14
  if (M == 6645) {
    if ((Kanji(B) || Kanji(A)) && 3 * mh < mw)
      cur = 75;
    else if (!V && KanaPlus(B) && KanaPlus(A))
      cur = 6612;
    else if (V)
      jump = true;
  }
  if (!jump) {
    // 15
    if (V && (M == 6693 || M == 6612) && A == 6524) cur = 6525;
    // 16, 17: middle dot and full stop by their height in the line.
    if (M == 6590 && ext(mb) < mb.lineExtent / 3 && len(mb) < mb.lineExtent / 3 &&
        (ext(ab) > lm.halfAcross || ext(bb) > lm.halfAcross)) {
      const BoxRecord& nb = ext(ab) > lm.halfAcross ? ab : bb;
      auto e = [&](const BoxRecord& b) { return V ? pos(b) - ext(b) : pos(b) + ext(b); };
      const int t = std::max(ext(mb), lm.charAcross / 5);
      if (!(std::abs(e(mb) - e(nb)) >= t && std::abs(e(mb) - lineEnd(mb)) >= t)) cur = 6589;
    } else if (M == 6589 && ext(mb) < mb.lineExtent / 2 && len(mb) < mb.lineExtent / 2) {
      int c = 0;
      if (((B < 6524 || Bar(B)) && (A < 6524 || Bar(A))) || (Digit(B) && Digit(A)))
        c = centre();
      else if (ctx.boxIndex == 1 && (A < 6524 || Single(A)))
        c = ext(ab) / 2 + P(ab);
      if (c > 0 && std::abs(ext(mb) / 2 - c + P(mb)) < std::min(ext(mb), 8)) {
        cur = 6590;
        M = 6590;
      }
    }
    // 18
    if (V && (M == 6693 || M == 6613) && B != 6613 && A != 6613) {
      if (Single(B) && Single(A))
        cur = 6571;
      else if (!KanaPlus(B)) {
        if (Lower(A) || Lower(B))
          cur = 6571;
        else if (Upper(A) || Upper(B))
          cur = 6542;
      }
    }
    // 19
    if (M == 2866 && (KatakanaSide(B) || KatakanaSide(A))) {
      cur = 6448;
    } else if ((M == 6659 || M == 6596) && !Digit(B)) {
      if (V || (pos(bb) + ext(bb)) - (pos(mb) + ext(mb)) <= lm.charAcross / 5) cur = 6587;
    }
    // 20
    if (V && (M == 6631 || M == 6643) && 3 * mw < mh) cur = 6693;
    // 21
    if (M == 6577 && Double(B) && std::abs(pos(mb) - int(mb.lineStart)) <= lm.charAcross / 5 &&
        (middle.cls[1] == 6638 || middle.cls[2] == 6638))
      cur = 6638;
    // 22
    if (V && (M == 6565 || M == 6579) && 3 * mw < mh && KanaPlus(B)) cur = 6693;
    // 23
    if (M == 6545 && Double(B) && A == 6392) cur = 6377;
    // 24, 25
    if (!V && M == 6589 && Single(B)) {
      jump = true;
    } else {
      if (!V && ((M == 6589 && Double(B)) || M == 6442)) {
        const int c = centre();
        if (c > 0 && ext(mb) / 2 + c < pos(mb)) {
          if (M == 6589 && (middle.cls[1] == 6588 || mw + 2 <= mh)) cur = 6588;
          if (M == 6442 && mw < 15 && mh < 15) cur = 6587;
        }
      }
      if (M == 6531 && (A == 6438 || (KanaPlus(B) && KanaPlus(A))) && std::abs(mh - mw) < mw / 3) cur = 6490;
    }
  }
  // 一 before a kanji, where no katakana comes before it, is the numeral and not the long
  // vowel mark or a dash (一緒, と一人); カ after a kanji and before kana or the line's end is 力
  // (協力に), where a katakana counter stands between kanji (三カ月).
  if (!V && (M == 6612 || M == 6613) && !KatakanaSide(B) && Kanji(A)) cur = 75;
  if (M == 6448 && Kanji(B) && !Kanji(A) && !KatakanaSide(A) && (A < 0 || !Single(A))) cur = 2866;
  // く, narrow, reads as an angle bracket or a less-than sign in serif faces at small sizes; before
  // a hiragana (くだ, くて, くな), where no bracket opens, it is く when it is among the candidates.
  if ((M == kAngleBracket || M == kLessThan) && Hiragana(A))
    for (int k = 1; k < kMaxCandidates && middle.cls[k] != -1; ++k)
      if (middle.cls[k] == kKu) {
        cur = kKu;
        break;
      }
  // ． low in the line after a kana or kanji, and not before a digit or letter, is the full stop
  // 。 whose ring small print has filled: Japanese text ends its sentences with 。, and ．
  // stands between digits and letters. So is ・ wholly below the middle of the line (a middle
  // dot stands at its middle).
  if (!V && (cur == kFullWidthStop || cur == kMiddleDot) && (Kanji(B) || KanaPlus(B)) && (A < 0 || !Single(A))) {
    const int c = centre();
    if (c > 0 && (cur == kFullWidthStop ? pos(mb) + ext(mb) / 2 : pos(mb)) > c) cur = kIdeographicStop;
  }
  // 26: kanji that look like katakana, between kana.
  if (KanaPlus(B) && KanaPlus(A)) {
    static constexpr int kTwins[][2] = {{2753, 6468}, {854, 6445}, {2267, 6484}, {2150, 6480}, {3203, 6501}};
    for (const auto& t : kTwins)
      if (M == t[0]) cur = t[1];
  }
}

bool FullKanaSize(int along, int across, const LineMetrics& m) {
  return 100 * along >= kFullKanaWidth * m.charAlong && 100 * across >= kFullKanaHeight * m.charAcross;
}

void UnmatchedAngleBracketsAreKu(_lineinfo* line) {
  for (_charinfo* c = line->chars; c; c = c->next) {
    if (c->code[0] != kAngleBracket) continue;
    bool closed = false;
    for (const _charinfo* d = c->next; d && !closed; d = d->next) closed = d->code[0] == kClosingAngleBracket;
    if (closed) continue;
    for (int k = 1; k < c->nCand && k < 10; ++k)
      if (c->code[k] == kKu) {
        std::swap(c->code[0], c->code[k]);
        break;
      }
  }
}

int FullKanaOf(int c) { return c == 6522 ? 6448 : c == 6523 ? 6454 : c + 1; }

void SmallKanaRules(const Slot& before, Slot& middle, const Slot& after, const RuleContext& ctx) {
  const bool V = ctx.vertical;
  const int B = before.Best(), A = after.Best();
  int& M = middle.cls[0];
  if (M < 0) return;
  const BoxRecord &bb = before.box, &mb = middle.box, &ab = after.box;
  auto pos = [](const BoxRecord& b) { return int(b.topL); };
  auto ext = [](const BoxRecord& b) { return int(b.across); };
  if (!Kana(B) && IsSmallKana(M) && M != 6389 && M != 6472) {
    M = FullKanaOf(M);
    return;
  }
  bool madeSmall = false;
  if (ctx.boxIndex != 1 && IsFullKana(M) && M != 6390 && M != 6473 && Kana(B) && !IsSmallKana(B)) {
    const int dt = pos(mb) - pos(bb);
    const int db = (pos(bb) + ext(bb)) - (pos(mb) + ext(mb));
    const bool small = V ? (ext(bb) < 7 * db && dt < db) : (ext(bb) < 7 * dt && 2 * db < dt + 1);
    if (small) {
      M = SmallForm(M);
      madeSmall = true;
    }
  }
  if (!madeSmall && (M == 6390 || M == 6473 || (B == 6490 && IsFullKana(M))) && Kana(A)) {
    const int dt = pos(mb) - pos(ab);
    const int db = (pos(ab) + ext(ab)) - (pos(mb) + ext(mb));
    const bool small = V ? (ext(ab) < 7 * db && dt < db) : (ext(ab) < 7 * dt && db < dt);
    if (small) M = SmallForm(M);
  }
  // A small kana is narrower than the line's characters or lower than three quarters of them (ャ
  // narrow and tall, ュ wide and low); a box as wide and as tall as that holds the full form,
  // whatever its place (い after the raised voiced mark of ざ, つ before a taller kana).
  if (!V && IsSmallKana(M) && FullKanaSize(mb.along, mb.across, *ctx.m)) M = FullKanaOf(M);
}

}  // namespace jglyphset
