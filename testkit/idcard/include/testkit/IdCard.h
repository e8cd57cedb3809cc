// IdCard.h - synthetic scans of resident identity cards (first and second generation, front
// and back) with their ground truth, for the tests and demos of the card recogniser.
//
//   IdPerson / MakePerson   a made-up person from a seed (name, sex, nation, birth, address,
//                           authority, validity dates, a valid identity number), from a few
//                           common names and six districts, or from the broad lists: surnames of
//                           over 400, given names over the whole GB2312 set (but for the
//                           pronouns, particles, interjections and words of illness and crime
//                           that no card name prints), the 56 nations, every province and
//                           prefecture-level city with made-up districts, streets and house
//                           numbers such as 11, 111, 1101
//   IdNumberCheckDigit / IsValidIdNumber / MakeIdNumber   the national check-digit rule
//   RenderIdCard            draws one side at about 300 dpi (1011 x 638 pixels) with Debian's CJK
//                           fonts, a head photo, and printed-and-copied effects
//   SaveIdCard              writes the picture (BMP, JPEG, PNG by extension)
//
// Notes
//  1. Texts in IdPerson are UTF-8; ground-truth texts are GBK, as the recogniser reports them.
//  2. Ground truth is given on the upright card before any effect: columns from the left, rows
//     counted from the bottom of the picture (stored row order), both ends inclusive.
//  3. A recogniser that undoes the turn sees the card at these positions around the picture's
//     centre.
//  4. Every truth line lists the characters a card recogniser can report (Chinese characters,
//     digits, letters, '-'); punctuation printed on the card, such as the dots of a date, is
//     drawn but not listed.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <QImage>

namespace testkit {

struct IdPerson {
  std::string name, sex, nation, address, authority;  // UTF-8
  int birthYear = 1980, birthMonth = 1, birthDay = 1;
  std::string number;                                 // 18 characters (15 allowed on generation 1)
  std::string validFrom, validTo;                     // "2005.01.01", "2025.01.01" or "长期"
  std::string issueDate;                              // first generation: "1995.06.01"
  std::string validity;                               // first generation: "10年", "20年", "长期"
};

enum class PersonLists { kFew, kBroad };
IdPerson MakePerson(uint32_t seed, int generation, PersonLists lists = PersonLists::kFew);

char IdNumberCheckDigit(const std::string& first17);
bool IsValidIdNumber(const std::string& number);  // 18 with its check digit, or 15 digits
std::string MakeIdNumber(const std::string& region, int year, int month, int day, int serial);

enum class CardSide { kFront, kBack };

struct IdCardEffects {
  double angleDegrees = 0;  // turn, up to 3 degrees either way
  bool upsideDown = false;
  double blurRadius = 0;    // box blur, pixels
  double noise = 0;         // standard deviation of grey noise
  int jpegQuality = 0;      // > 0: encoded and decoded once as a JPEG of that quality
};

struct TruthChar {
  std::string text;  // GBK, one or two bytes
  int left = 0, right = 0, low = 0, high = 0;
};

struct TruthLine {
  std::string field;  // "name", "sex", "nation", "birth", "address", "number", "authority", ...
  std::vector<TruthChar> chars;
  int left = 0, right = 0, low = 0, high = 0;
};

struct IdCardImage {
  QImage image;  // Format_RGB888, the card after the effects
  int generation = 2;
  CardSide side = CardSide::kFront;
  IdCardEffects effects;
  std::vector<TruthLine> lines;
  std::map<std::string, std::string> fields;  // GBK field values as the recogniser reports them
  int photoLeft = 0, photoRight = 0, photoLow = 0, photoHigh = 0;  // printed photo area
};

IdCardImage RenderIdCard(const IdPerson& person, int generation, CardSide side,
                         const IdCardEffects& effects = {}, uint32_t seed = 1);
bool SaveIdCard(const IdCardImage& card, const std::string& path);

// Folder of the head photos (testkit/idcard/data of the source tree).
std::string IdCardDataFolder();

}  // namespace testkit
