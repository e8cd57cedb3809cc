// CardRecords.h - the working records of the card pipelines.
//
//   LineRecord   one recognised line: its box, a box and a reading per character and the text,
//                in which every character takes two bytes (a one-byte character is stored twice)
//   CardFields   the fields of one card with the position box of each
//   RecogniseLineText   reads one line box of a second-generation card through the recogniser
//
// Notes
//  1. A line record holds at most 127 characters (254 text bytes and the terminator of the
//     fixed record it stands for); characters beyond are dropped.
//  2. Field texts are bounded to their widths (name 32 bytes, address 256, ...) with their
//     terminators, cut on GBK character boundaries.
#pragma once

#include <string>
#include <vector>

#include "CardImage.h"
#include "Primitives.h"
#include "zdv/CharRecogniser.h"

namespace zdv {

constexpr int kMaxLineChars = 127;

struct CharBox {
  int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
};

struct LineRecord {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  std::vector<CharBox> boxes;
  std::vector<CharReading> readings;  // one per box
  std::string text;
  int chars() const { return static_cast<int>(text.size() / 2); }
  std::string charAt(int k) const { return text.substr(2 * static_cast<size_t>(k), 2); }
  bool twoByteAt(int k) const;
  // The reading of character k; an unknown reading when the recogniser told none.
  CharReading readingAt(int k) const;
  // Appends one character (one or two GBK bytes); false when the record is full.
  bool Append(const std::string& character, const CharBox& box, const CharReading& reading = {});
  // Drops the first k characters.
  void DropFront(int k);
};

struct CardFields {
  std::string name, sex, nation, birth, address, number, issue, validity;
  PageBox name_pos, sex_pos, nation_pos, birth_pos, address_pos, issue_pos, validity_pos,
      number_pos;
  int nameColumn = 0;  // left column of the name's first character (second generation)
  // The name's first character as the recogniser read it, and how surely (first generation).
  std::string nameLeadText;
  CharReading nameLead;
  // Cuts every text to its field width, on character boundaries.
  void Bound();
};

// Field widths in bytes, terminator included.
constexpr size_t kNameBytes = 32, kSexBytes = 4, kNationBytes = 32, kBirthBytes = 32,
                 kAddressBytes = 256, kNumberBytes = 32, kIssueBytes = 16, kValidityBytes = 40;

std::string CutText(const std::string& text, size_t capacity);

// Second-generation line recognition: the line box cut from `image` as a bordered line image,
// read by the installed recogniser (numberMode 1 for the identity number).
void RecogniseLineText(const GreyImage& image, const Rect& box, LineRecord& record,
                       int numberMode, int frontSide);

}  // namespace zdv
