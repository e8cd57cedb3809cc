// Fields.h - from recognised lines to card fields, and the field corrections.
//
//   AssignFrontFields       second-generation front: number, name, address, birth, sex, nation
//   CorrectFrontFields      its final corrections ('C' to '0', the address, a first "干")
//   CorrectAddress          corrections of misread address words, provinces and counties
//   CorrectCardFields       the whole correction chain of a first-generation card
//   Undouble                a record text with its doubled one-byte characters made single
#pragma once

#include <string>
#include <vector>

#include "CardRecords.h"

namespace zdv {

std::string Undouble(const std::string& text, int from, int count);

void AssignFrontFields(const std::vector<LineRecord>& records, int count, CardFields& fields);
void CorrectFrontFields(CardFields& fields);

// First generation: the fields of the recognised lines (from the top of the card).
void ParseFirstGeneration(const std::vector<LineRecord>& lines, int count, CardFields& fields);

void CorrectAddress(CardFields& fields);
void CorrectCardFields(CardFields& fields);

}  // namespace zdv
