// The code table of the recogniser, built from the GB2312 order.
#include "charrec/CodeSpace.h"

#include <cstring>
#include <unordered_map>

namespace zdv::charrec {
namespace {

// Radicals of GB2312 level 2 that have no class.
const char kNoClass[] =
    "丨丿丶匚刂冂亻勹亠冫冖讠卩阝廴凵艹廾扌囗彡犭夂饣忄丬氵宀辶彐屮纟巛攴攵灬礻肀钅疒衤虍";

// Positions that report a look-alike character: position glyph, reported text.
const char* const kLookAlikes[][2] = {
    {"瓣", "办"}, {"辫", "办"}, {"饥", "机"}, {"橇", "机"}, {"孪", "李"}, {"呜", "鸣"},
    {"衔", "街"}, {"匾", "区"}, {"虢", "号"}, {"蝙", "编"}, {"鳊", "编"},
};

// The position in this string is the offset from kFirstDigit, so the order fixes the codes. I, J
// and O have no class.
const char kAlnum[] = "0123456789ABCDEFGHKLMNPQRSTUVWXYZ";

// Two names per code: glyph is the character of the position, text is what gets reported for it.
// Templates and priors are indexed by these codes, so the build order below is part of the data
// format.
struct Tables {
  std::vector<std::string> text, glyph;
  std::unordered_map<std::string, int> byText, byGlyph;

  Tables() {
    text.reserve(kClassCount);
    auto isNoClass = [](const char* c) {
      // Steps by two bytes, as each entry is a double-byte character.
      for (const char* p = kNoClass; *p; p += 2)
        if (p[0] == c[0] && p[1] == c[1]) return true;
      return false;
    };
    for (int lead = 0xB0; lead <= 0xF7; ++lead) {
      for (int trail = 0xA1; trail <= 0xFE; ++trail) {
        if (lead == 0xD7 && trail > 0xF9) continue;  // unassigned end of row 55
        const char c[3] = {static_cast<char>(lead), static_cast<char>(trail), 0};
        // A skipped character takes no number and moves the later ones down, so editing kNoClass
        // would renumber the classes.
        if (isNoClass(c)) continue;
        glyph.emplace_back(c, 2);
        text.emplace_back(c, 2);
      }
    }
    // Changes the reported text and leaves the glyph, so the position stays reachable through
    // CodeOfGlyph.
    for (const auto& pair : kLookAlikes) {
      for (size_t i = 0; i < glyph.size(); ++i)
        if (glyph[i] == pair[0]) text[i] = pair[1];
    }
    // Appended in the order of the code constants: alphanumerics, then the dash, two positions
    // without text, the comma, the brackets and two extra characters.
    for (const char* p = kAlnum; *p; ++p) text.emplace_back(1, *p);
    text.emplace_back("-");
    text.emplace_back();
    text.emplace_back();
    text.emplace_back(",");
    text.emplace_back("(");
    text.emplace_back(")");
    text.emplace_back("樑");
    text.emplace_back("赟");
    glyph.resize(kChineseClasses);
    for (int c = kChineseClasses; c < kClassCount; ++c) glyph.push_back(text[c]);
    // A text maps to the position of its own character, else to the first that reports it.
    for (int c = 0; c < kClassCount; ++c)
      if (!text[c].empty() && text[c] == glyph[c]) byText.emplace(text[c], c);
    // emplace keeps an existing entry, so the own positions entered above win. The text 编 finds
    // its own code, not that of 蝙 or 鳊, which report the same.
    for (int c = 0; c < kClassCount; ++c) {
      if (!text[c].empty()) byText.emplace(text[c], c);
      byGlyph.emplace(glyph[c], c);
    }
  }
};

const Tables& T() {
  static const Tables tables;
  return tables;
}

const std::string kEmpty;

}  // namespace

// The reference stays valid for the life of the program; a code out of range yields an empty
// string.
const std::string& CodeText(int code) {
  return code >= 0 && code < kClassCount ? T().text[code] : kEmpty;
}

const std::string& CodeGlyph(int code) {
  return code >= 0 && code < kClassCount ? T().glyph[code] : kEmpty;
}

int CodeOfText(const std::string& gbk) {
  auto it = T().byText.find(gbk);
  return it == T().byText.end() ? -1 : it->second;
}

int CodeOfGlyph(const std::string& gbk) {
  auto it = T().byGlyph.find(gbk);
  return it == T().byGlyph.end() ? -1 : it->second;
}

char AlnumChar(int code) { return IsAlnumCode(code) ? kAlnum[code - kFirstDigit] : 0; }

// Returns -1 for characters without a class, lower-case letters among them.
int CodeOfAlnum(char c) {
  if (c == '-') return kDash;
  if (c == ',') return kComma;
  if (c == '(') return kOpenBracket;
  if (c == ')') return kCloseBracket;
  // strchr would also match the terminating zero, so c = 0 has to be excluded first.
  const char* p = c ? std::strchr(kAlnum, c) : nullptr;
  return p ? kFirstDigit + static_cast<int>(p - kAlnum) : -1;
}

// Skips characters without a class, so the result may be shorter than the input and positions may
// shift. A single byte left at the end is ignored.
std::vector<int> CodesOf(const char* gbk) {
  std::vector<int> codes;
  for (const char* p = gbk; p[0] && p[1]; p += 2) {
    const int c = CodeOfGlyph(std::string(p, 2));
    if (c >= 0) codes.push_back(c);
  }
  return codes;
}

}  // namespace zdv::charrec
