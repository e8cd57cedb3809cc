/*
 * Judges identity numbers by length, region, birth date and check character, using constant tables
 * and no stored state. Check sends 18-byte input straight to Check18, while 15-byte input is first
 * widened by To18 and then takes the same path. Check18 stops at the first failing test.
 * ExpectedCheckChar serves both sides: To18 uses it to create the last character and CheckDigit to
 * verify it.
 */
#include "readers/CheckIdCard.h"

#include <array>

namespace {

constexpr std::array<std::string_view, 35> kRegionCodes = {
    "11", "12", "13", "14", "15", "21", "22", "23", "31", "32", "33", "34",
    "35", "36", "37", "41", "42", "43", "44", "45", "46", "50", "51", "52",
    "53", "54", "61", "62", "63", "64", "65", "71", "81", "82", "91"};
constexpr std::array<int, 12> kDaysPerMonth = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr std::array<int, 17> kWeights = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
// Indexed by the weighted sum modulo 11, so it needs exactly eleven entries, for remainders 0 to
// 10.
constexpr std::string_view kCheckChars = "10X98765432";

// Leading decimal digits as an integer; no digits give 0.
int LeadingInt(std::string_view text) {
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
    // Stopping here also keeps the next multiplication by ten within the range of int.
    if (value > 100000000) break;  // far beyond any date part
  }
  return value;
}

// Needs at least 17 characters. Sixteen zeros followed by a 1 give the sum 1 * 2 = 2, which picks
// 'X'.
char ExpectedCheckChar(std::string_view first17) {
  long sum = 0;
  for (size_t i = 0; i < 17; ++i) {
    // The cast keeps bytes from 0x80 up positive where char is signed; characters below '0' still
    // contribute negative values.
    sum += (static_cast<unsigned char>(first17[i]) - '0') * kWeights[i];
  }
  long remainder = sum % 11;
  // The remainder takes the sign of the sum, so -3 becomes 8 and the index stays within the table.
  if (remainder < 0) remainder += 11;
  return kCheckChars[static_cast<size_t>(remainder)];
}

}  // namespace

int cCheckIdCard::Check(std::string_view number) const {
  if (number.size() == 18) return Check18(number);
  if (number.size() == 15) return Check15(number);
  return 0;
}

int cCheckIdCard::Check18(std::string_view number) const {
  if (number.size() != 18) return 0;
  bool regionOk = false;
  for (std::string_view code : kRegionCodes) {
    if (number.substr(0, 2) == code) regionOk = true;
  }
  if (!regionOk) return 0;
  std::string_view birth = number.substr(6, 8);
  if (!CheckBirthDate(birth.substr(0, 4), birth.substr(4, 2), birth.substr(6, 2))) return 0;
  if (!CheckDigit(number)) return 0;
  return 1;
}

int cCheckIdCard::Check15(std::string_view number) const {
  std::string full = To18(number);
  if (full.empty()) return 0;
  // To18 has just computed the check character, so it always matches here; region and birth date
  // decide the result.
  return Check18(full);
}

bool cCheckIdCard::CheckBirthDate(std::string_view year, std::string_view month,
                                  std::string_view day) const {
  int y = LeadingInt(year);
  int m = LeadingInt(month);
  int d = LeadingInt(day);
  if (m < 1 || m > 12) return false;
  int days = kDaysPerMonth[static_cast<size_t>(m - 1)];
  // 2000 counts as a leap year and 1900 does not. The year matters only for 29 February and has no
  // range of its own.
  bool leap = (y % 400 == 0) || (y % 4 == 0 && y % 100 != 0);
  if (m == 2 && leap) days = 29;
  return d >= 1 && d <= days;
}

bool cCheckIdCard::CheckDigit(std::string_view number) const {
  if (number.size() < 18) return false;
  return number[17] == ExpectedCheckChar(number.substr(0, 17));
}

std::string cCheckIdCard::To18(std::string_view number) const {
  if (number.size() != 15) return {};
  std::string full;
  full.reserve(18);
  full.append(number.substr(0, 6));
  full.append("19");
  full.append(number.substr(6, 9));
  // At this point full holds 6 + 2 + 9 = 17 characters, just what the check character is computed
  // from.
  full.push_back(ExpectedCheckChar(full));
  return full;
}
