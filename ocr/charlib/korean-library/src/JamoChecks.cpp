// Stroke counts of the jamo that the classifier confuses (ㅓ/ㅕ, ㅐ/ㅒ, ㅔ/ㅖ, ㅗ/ㅛ, ㅜ/ㅠ, ㄷ,
// ㅌ, ㅣ) in the 32 x 32 glyph of a box; a candidate whose strokes disagree is penalised.
#include <iconv.h>

#include <array>
#include <cstring>
#include <vector>

#include "Recognition.h"
#include "charlib/korean_classes.h"

namespace kglyphset {
namespace {

// The keys of one syllable. third is the second key of a compound vowel, or else the first key of
// the final, and 0 when there is neither; count is the number of all keys. 과 is r, h, k and 곡 is
// r, h, r, both with count 3, so third has to be looked at to tell them apart.
struct Letters {
  char initial, vowel, third;
  int count;
};

// The two-set keyboard keys of every Hangul syllable class.
const std::array<Letters, charlib::kKoreanHangulCount>& SyllableLetters() {
  // Built once, on the first call, and shared by later ones. A class that cannot be converted to a
  // syllable keeps an entry of zeros, which matches none of the letter tests, so its distance
  // stays as it was.
  static const std::array<Letters, charlib::kKoreanHangulCount> table = [] {
    std::array<Letters, charlib::kKoreanHangulCount> t{};
    static const char* kInitial = "rRseEfaqQtTdwWczxvg";
    static const char* kVowel[21] = {"k", "o", "i", "O", "j", "p", "u", "P", "h", "hk", "ho",
                                     "hl", "y", "n", "nj", "np", "nl", "b", "m", "ml", "l"};
    static const char* kFinal[28] = {"", "r", "R", "rt", "s", "sw", "sg", "e", "f", "fr", "fa", "fq", "ft", "fx",
                                     "fv", "fg", "a", "q", "qt", "t", "T", "d", "w", "c", "z", "x", "v", "g"};
    iconv_t cd = iconv_open("UTF-32LE", "EUC-KR");
    for (int cls = 0; cls < charlib::kKoreanHangulCount; ++cls) {
      const std::uint16_t code = charlib::KoreanClassCode(cls);
      char in[2] = {static_cast<char>(code & 0xFF), static_cast<char>(code >> 8)};
      char32_t u = 0;
      char* ip = in;
      char* op = reinterpret_cast<char*>(&u);
      std::size_t il = 2, ol = 4;
      if (cd == reinterpret_cast<iconv_t>(-1) || iconv(cd, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1) ||
          u < 0xAC00 || u > 0xD7A3)
        continue;
      // Unicode orders syllables by initial, vowel and final, with 588 to an initial and 28 to a
      // vowel. 한 (U+D55C) gives 10588: initial 18 (g), remainder 4, so vowel 0 (k) and final 4
      // (s), count 3.
      const int s = static_cast<int>(u - 0xAC00);
      const char* vowel = kVowel[(s % 588) / 28];
      const char* final = kFinal[s % 28];
      Letters& l = t[cls];
      l.initial = kInitial[s / 588];
      l.vowel = vowel[0];
      l.third = vowel[1] ? vowel[1] : final[0];
      l.count = 1 + static_cast<int>(std::strlen(vowel) + std::strlen(final));
    }
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    return t;
  }();
  return table;
}

// The values index edgeRuns directly, so their order must stay that of the runs stored there.
enum { kLeft1, kLeft2, kRight1, kRight2, kTop1, kTop2, kBottom1, kBottom2, kLeftM, kRightM, kBottomM, kTopM };

struct Strokes {
  const RecogCall& call;
  const GlyphFeatures& glyph;
  const std::int32_t* F(int which) const { return call.edgeRuns[which]; }
  // Pixels outside the grid count as blank, which is what ends the stem walk in Stems at the
  // border.
  bool Ink(int r, int c) const { return r >= 0 && r < 32 && c >= 0 && c < 32 && glyph.reduced[r][c] != 0; }

  // Rising rows of F in from..to for threshold t; `last` gets the last one.
  int Rising(const std::int32_t* f, int from, int to, int t, int* last = nullptr) const {
    int n = 0;
    // Counts upward crossings, so a stroke several rows thick counts once: 3, 9, 10, 2, 8 with
    // threshold 8 gives two. The start is held at row 1 because the row before is read; a run
    // already long before the window is not counted.
    for (int r = std::max(from, 1); r <= to && r < 32; ++r)
      if (f[r] >= t && f[r - 1] < t) {
        ++n;
        if (last) *last = r;
      }
    return n;
  }

  bool Eo(const Letters& l) const {  // ㅓ
    if (l.vowel != 'j' && l.third != 'j') return true;
    int from, to;
    // The rows searched depend on the number of keys, since a final below pushes the vowel up:
    // 12..21 without one, rows from 4 or 6 with one.
    if (l.count == 2 || (l.vowel != 'j' && l.count == 3)) from = 12, to = 21;
    else if (l.vowel != 'j') from = 4, to = 15;
    else from = 6, to = l.count == 3 && l.third == 's' ? 18 : 15;
    int last = -1;
    const std::int32_t* f = F(kRight1);
    if (Rising(f, from, to, 8, &last) != 1) return false;
    // Up to two more long rows are added to the row of the rise, and the result must reach row 9.
    // A rise at 7 with rows 8 and 9 long passes; a rise at 6 reaches at most 8 and fails.
    int row = last;
    if (last + 1 < 32 && f[last + 1] >= 8) ++row;
    if (last + 2 < 32 && f[last + 2] >= 8) ++row;
    return row >= 9;
  }
  bool Yeo(const Letters& l) const {  // ㅕ
    return l.count == 2 ? Rising(F(kRight1), 12, 21, 8) >= 2 : Rising(F(kRight1), 4, 18, 8) >= 2;
  }
  bool Yae(const Letters& l) const {  // ㅒ
    return (l.count == 2 ? Rising(F(kRight1), 12, 21, 8) : Rising(F(kRight1), 4, 16, 8)) == 2;
  }
  bool Ae(const Letters& l) const {  // ㅐ
    const bool low = l.count == 2 || (l.count == 3 && l.third == 'o');
    return (low ? Rising(F(kRight1), 12, 21, 8) : Rising(F(kRight1), 4, 16, 8)) == 1;
  }
  bool Digeut(const Letters& l) const {  // ㄷ
    if (l.initial != 'e') return true;
    // 다 대 댜 더 데 뎌 디: the ㄷ fills the height of the box.
    const bool tall = l.count == 2 && std::strchr("koijpul", l.vowel);
    int from = tall ? 5 : 0, to = tall ? 24 : 18;
    // Cuts the window at the first row from 10 down where the middle run is long, so that strokes
    // below the ㄷ are not counted with it.
    for (int r = std::max(from, 10); r <= to; ++r)
      if (F(kLeftM)[r] >= 10) {
        to = r;
        break;
      }
    const std::int32_t* f = F(kLeft1);
    int n = 0;
    for (int r = from; r <= to; ++r)
      if (f[r] >= 10 && (r == 0 || f[r - 1] < 10)) ++n;
    return n == 2;
  }
  bool InitialTieut(const Letters& l) const {  // initial ㅌ
    if (l.initial != 'x') return true;
    // 타 태 탸 터 테 텨 톄 티.
    const bool tall = l.count == 2 && std::strchr("koijpuPl", l.vowel);
    const int from = tall ? 4 : 2, to = tall ? 29 : 18;
    const std::int32_t* f = F(kLeft1);
    int n = 0;
    for (int r = std::max(from, 1); r <= to; ++r) {
      // Once a first stroke has been counted, a long middle run marks the end of the letter, and
      // the count stops there.
      if (n > 0 && F(kLeftM)[r] > 10) break;
      if (f[r] >= 10 && f[r - 1] < 10) ++n;
    }
    return n == 3;
  }
  bool FinalTieut(const Letters& l) const {  // final ㅌ
    if (l.third != 'x') return true;
    const std::int32_t* f = F(kBottom1);
    int n = 0;
    for (int c = 2; c <= 18; ++c)
      if (f[c] >= 10 && f[c - 1] < 10 && F(kBottomM)[c] < 8) ++n;
    return n == 1;
  }
  bool I(int cls, const Letters& l) const {  // ㅣ
    if (l.initial == 'x' || l.initial == 'e' || (l.initial == 'f' && l.vowel == 'l') || cls == 1498) return true;
    const bool low = (l.count == 2 && l.vowel == 'l') || (l.count == 3 && l.third == 'l');
    const int from = low ? 5 : 4, to = low ? 19 : 16;
    const std::int32_t* f = F(kRight1);
    // A run that falls from 10 or more to below 10 inside the window is taken as the edge of a
    // side stroke, which a plain ㅣ does not have.
    for (int r = from; r <= to; ++r)
      if (f[r] >= 10 && f[r + 1] < 10) return false;
    return true;
  }
  bool E(const Letters& l) const {  // ㅔ
    const bool low = (l.count == 2 && l.vowel == 'p') || (l.count == 3 && l.third == 'p');
    return (low ? Rising(F(kRight2), 8, 24, 10) : Rising(F(kRight2), 5, 16, 10)) == 1;
  }
  bool Ye(const Letters& l) const {  // ㅖ
    const int from = l.count == 2 ? 8 : 5, to = l.count == 2 ? 24 : 16;
    if (Rising(F(kRight2), from, to, 10) != 2) return false;
    const std::int32_t* f = F(kRight1);
    for (int r = std::max(from, 1); r <= to; ++r)
      if (f[r] >= 11 && f[r - 1] < 9) return false;
    return true;
  }

  // The bar of ㅗ ㅛ ㅜ ㅠ: the first row 12..22 with a long left run; -1 when none.
  int Bar(int shifts) const {
    const std::int32_t* f = F(kLeft1);
    for (int r = 12; r <= 22; ++r)
      if (f[r] >= 29) {
        // Moves down through a thick bar while the run does not get shorter. With runs 29, 31, 30
        // from row 15 and two shifts, the answer is row 16.
        for (int s = 0; s < shifts && r + 1 < 32; ++s)
          if (f[r + 1] >= f[r]) ++r;
        return r;
      }
    return -1;
  }
  // Measures the ink in each column from the bar row up or down, the bar row included, and counts
  // groups of neighbouring columns that reach the threshold. Lengths 1, 6, 7, 6, 1 with threshold
  // 6 are one stem, however thick.
  int Stems(int bar, int from, int to, int threshold, bool above) const {
    int n = 0, previous = 0;
    for (int c = from; c <= to; ++c) {
      int len = 0;
      if (Ink(bar, c)) {
        len = 1;
        for (int r = above ? bar - 1 : bar + 1; Ink(r, c); r += above ? -1 : 1) ++len;
      }
      if (len >= threshold && previous < threshold) ++n;
      previous = len;
    }
    return n;
  }
  bool FirstComponentIsBar() const {
    // The first 8-connected component of the 64 x 64 glyph, seeds taken column by column.
    std::vector<std::uint8_t> seen(64 * 64, 0);
    for (int c = 1; c < 63; ++c)
      for (int r = 1; r < 63; ++r) {
        if (!glyph.glyph[r][c]) continue;
        int top = r, bottom = r, left = c, right = c;
        std::vector<std::pair<int, int>> stack{{r, c}};
        // A pixel is marked when it is pushed, not when it is popped, so none enters the stack
        // twice.
        seen[r * 64 + c] = 1;
        while (!stack.empty()) {
          const auto [y, x] = stack.back();
          stack.pop_back();
          top = std::min(top, y), bottom = std::max(bottom, y), left = std::min(left, x), right = std::max(right, x);
          for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
              const int ny = y + dy, nx = x + dx;
              if (ny < 1 || nx < 1 || ny > 62 || nx > 62 || seen[ny * 64 + nx] || !glyph.glyph[ny][nx]) continue;
              seen[ny * 64 + nx] = 1;
              stack.push_back({ny, nx});
            }
        }
        // Returns after the first component found; the later ones are not looked at. It counts as
        // a bar when at least 58 wide and at most 10 high.
        return right - left + 1 >= 58 && bottom - top + 1 <= 10;
      }
    return false;
  }
  bool O() const {  // ㅗ
    // A wide flat bar that touches nothing cannot belong to ㅗ, whose stem is joined to it.
    if (FirstComponentIsBar()) return false;
    const int bar = Bar(1);
    return bar >= 0 && Stems(bar, 2, 29, 6, true) == 1;
  }
  bool Yo() const {  // ㅛ
    const int bar = Bar(0);
    return bar >= 0 && Stems(bar, 2, 29, 5, true) >= 2;
  }
  bool U(const Letters& l, bool yu) const {  // ㅜ, ㅠ
    // Syllables with another number of keys, and the compounds ㅝ, ㅞ and ㅟ, are passed without
    // measuring.
    if (l.count != 3 || l.third == 'p' || l.third == 'l' || l.third == 'j') return true;
    const int bar = Bar(2);
    if (bar < 0) return false;
    const int n = Stems(bar, 10, yu ? 27 : 25, yu ? 7 : 5, false);
    return yu ? n >= 2 : n == 1;
  }
};

}  // namespace

// edgeRuns in call and the pixels in glyph must describe the same box, since the checks mix both.
// Distances change in place and the lists are not sorted again, so afterwards a later candidate
// may have the smaller distance. Penalties add up: 덕 failing both the ㄷ and the ㅓ test gains 28.
void CheckJamoStrokes(RecogCall& call, std::int32_t* classes, std::int32_t* distances, const GlyphFeatures& glyph) {
  const auto& letters = SyllableLetters();
  const Strokes s{call, glyph};
  for (int i = 0; i < 5 && classes[i] != -1; ++i) {
    const int cls = classes[i];
    if (cls < 0 || cls >= charlib::kKoreanHangulCount) continue;
    const Letters& l = letters[cls];
    std::int32_t& d = distances[i];
    const char V1 = l.vowel, L3 = l.third, I = l.initial;
    const int N = l.count;
    if ((V1 == 'j' || L3 == 'j') && !s.Eo(l)) d += 14;
    if ((V1 == 'u' || L3 == 'u') && !s.Yeo(l)) d += 14;
    if ((V1 == 'o' || L3 == 'o') && !s.Ae(l)) d += 14;
    if ((I == 'e' || L3 == 'e') && !s.Digeut(l)) d += 14;
    if (I == 'x' && !s.InitialTieut(l)) d += 14;
    // The final ㅌ test works both ways: a match takes 7 off and a miss adds 7.
    if (L3 == 'x' && N == 3) d += s.FinalTieut(l) ? -7 : 7;
    if ((V1 == 'l' || L3 == 'l') && !s.I(cls, l)) d += 7;
    if ((V1 == 'p' || L3 == 'p') && !s.E(l)) d += 14;
    if (V1 == 'P' && !s.Ye(l)) d += 14;
    // 곡 is checked, but 과 is not, because its third key belongs to a compound vowel. L3 is tested
    // first because strchr also finds the closing zero of its string.
    if (V1 == 'h' && N == 3 && !(L3 && std::strchr("OoPpjkuil", L3)) && !s.O()) d += 14;
    if (V1 == 'y' && N == 3 && !s.Yo()) d += 14;
    if (V1 == 'n' && N == 3) d += s.U(l, false) ? -2 : 14;
    if (V1 == 'b' && N == 3 && !s.U(l, true)) d += 14;
    if (V1 == 'O' && !s.Yae(l)) d += 14;
  }
}

}  // namespace kglyphset
