/*
 * Turns the recogniser's reading of one line box into a record where each character takes two text
 * bytes, so character k starts at byte 2k. RecogniseLineText cuts the line from the page, has it
 * read and moves every character box back into page coordinates before appending it. Text, boxes
 * and readings must be edited together, as DropFront and Append do, or their indexes drift apart.
 */
#include "CardRecords.h"

#include <algorithm>

#include "GbkText.h"
#include "State.h"
#include "platform/codepage.h"

namespace zdv {

bool LineRecord::twoByteAt(int k) const {
  const size_t i = 2 * static_cast<size_t>(k);
  return i + 1 < text.size() && IsHigh(text[i]) && IsHigh(text[i + 1]);
}

CharReading LineRecord::readingAt(int k) const {
  return k >= 0 && static_cast<size_t>(k) < readings.size() ? readings[k] : CharReading{};
}

void LineRecord::DropFront(int k) {
  k = std::clamp(k, 0, chars());
  text.erase(0, 2 * static_cast<size_t>(k));
  // Boxes and readings can be fewer than the characters, so each erase is limited to its own
  // length.
  boxes.erase(boxes.begin(), boxes.begin() + std::min<size_t>(k, boxes.size()));
  readings.erase(readings.begin(), readings.begin() + std::min<size_t>(k, readings.size()));
}

bool LineRecord::Append(const std::string& character, const CharBox& box,
                        const CharReading& reading) {
  if (chars() >= kMaxLineChars || character.empty() || character.size() > 2) return false;
  if (character.size() == 1) {
    // A digit 7 is stored as 77, which keeps the two-byte step.
    text += character;
    text += character;
  } else {
    text += character;
  }
  boxes.push_back(box);
  readings.push_back(reading);
  return true;
}

std::string CutText(const std::string& text, size_t capacity) {
  // One byte of the capacity is kept for the terminator, so capacity must be at least 1.
  return text.substr(0, platform::GbkPrefixLength(text, capacity - 1));
}

void CardFields::Bound() {
  name = CutText(name, kNameBytes);
  sex = CutText(sex, kSexBytes);
  nation = CutText(nation, kNationBytes);
  birth = CutText(birth, kBirthBytes);
  address = CutText(address, kAddressBytes);
  number = CutText(number, kNumberBytes);
  issue = CutText(issue, kIssueBytes);
  validity = CutText(validity, kValidityBytes);
}

void RecogniseLineText(const GreyImage& image, const Rect& box, LineRecord& record,
                       int numberMode, int frontSide) {
  record.text.clear();
  record.boxes.clear();
  record.readings.clear();
  ZdvState& state = ZdvState::Get();
  const LineImageBuffer line = CutLineImage(image, box.x0, box.y0, box.x1, box.y1);
  LineImage view{line.pixels.data(), line.width, line.height};
  state.context.pageWidth = image.width;
  state.context.pageHeight = image.height;
  // The flag holds for this one call and is cleared right after it, because the context is shared
  // by all readings.
  state.context.secondGeneration = numberMode ? 0 : 1;
  std::vector<LineChar> chars =
      state.Recogniser().RecogniseLine(view, box.x0, box.y1, numberMode, frontSide, state.context);
  state.context.secondGeneration = 0;
  if (chars.size() >= 200) return;  // a line of 200 characters or more yields none
  for (const LineChar& c : chars) {
    CharBox b;
    // Columns and rows of the line image count from 1, and its rows run downwards while page rows
    // run upwards. With box.y1 at 200, row 3 and height 20, the character spans rows 178 to 198.
    b.x0 = box.x0 + c.column - 1;
    b.x1 = b.x0 + c.width;
    b.y1 = box.y1 - (c.row - 1);
    b.y0 = b.y1 - c.height;
    if (!record.Append(c.text, b)) break;
  }
}

}  // namespace zdv
