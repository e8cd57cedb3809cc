// CheckIdCard.h - is a resident identity number well formed?
//
//   cCheckIdCard::Check           1 for a well-formed 18- or 15-character number, else 0
//   cCheckIdCard::Check18         region code, birth date YYYYMMDD at position 6, check character
//   cCheckIdCard::Check15         the 15-digit form, judged after To18
//   cCheckIdCard::CheckBirthDate  month 1..12, day within the month (leap years by the calendar)
//   cCheckIdCard::CheckDigit      the weighted sum of the first 17 characters picks the 18th
//   cCheckIdCard::To18            the 18-character form of a 15-character number ("" otherwise)
//
// Numbers are byte strings (the scanner delivers GBK text); lengths are counted in bytes.
// Characters other than digits among the first 17 enter the sum with their code minus '0', as
// the rule is written; such a number practically never matches its check character.
#pragma once

#include <string>
#include <string_view>

class cCheckIdCard {
 public:
  virtual ~cCheckIdCard() = default;

  int Check(std::string_view number) const;
  int Check18(std::string_view number) const;
  int Check15(std::string_view number) const;
  bool CheckBirthDate(std::string_view year, std::string_view month, std::string_view day) const;
  bool CheckDigit(std::string_view number) const;
  std::string To18(std::string_view number) const;
};
