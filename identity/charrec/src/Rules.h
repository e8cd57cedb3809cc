// Rules.h - the character rules of the line reader: digit and letter shape rules and the rule
// families the first pass asks at each cell position.
//
//   LearnedDigits            per-field running means of the feature codes of accepted digits
//   count_holes ... has_right_waist   measures of the 64 x 64 character image
//   ShapeContext             what the shape and number rules read of the line
//   fix_alnum_by_shape       first-pass corrections of look-alike digits, letters and hanzi
//   fix_digit_in_number      second-pass corrections on the identity-number line
//   single_cell_rules ...    the rule families of the first pass (CellRule of LineState.h)
//
// Notes
//  1. Candidate lists are changed in place; "X first" swaps the first two codes and keeps the
//     distances, which stay sorted. Only the rules that say so write a distance.
//  2. Learned distances are raw sums of squared byte differences over the 64-byte feature
//     code; -1 means the digit has not been learned.
//  3. The image measures take the image row-major from the top, 1 (non-zero) ink; row 0 and
//     column 0 are the image's empty border.
#pragma once

#include <array>
#include <cstdint>

#include "charrec/Classifier.h"
#include "charrec/CodeSpace.h"
#include "charrec/DataFiles.h"

namespace zdv::charrec {

// Codes the rules name.
namespace code {
constexpr int kBa = 42, kBei = 110, kBu = 210, kChang = 285, kChang2 = 288, kChen = 309,
              kChu = 367, kChuan = 383, kCun = 444, kDao = 501, kDeng = 512, kDian = 540,
              kGong = 849, kGong2 = 856, kGong3 = 858, kGuan = 901, kGuo = 934, kHai = 942,
              kHan = 965, kHang = 967, kHao = 976, kHeng = 1005, kHu = 1024, kHua = 1048,
              kJiang = 1234, kJin = 1298, kKou = 1467, kKuan = 1486, kLi = 1584, kLian = 1607,
              kLin = 1654, kLiu = 1682, kLv = 1723, kMen = 1822, kMing = 1876, kNan = 1926,
              kNan2 = 1927, kNian = 1953, kNv = 1987, kPing = 2096, kQu = 2249, kRi = 2308,
              kSao = 2357, kShan = 2378, kShe = 2414, kSheng = 2439, kSheng2 = 2444,
              kShi = 2457, kShen2 = 2461, kShi2 = 2491, kShui = 2551, kSi = 2573, kSi2 = 2577,
              kSu = 2590, kSu2 = 2599, kSun = 2616, kTian = 2707, kTong = 2733, kWang = 2810,
              kWei = 2829, kWen = 2855, kWu = 2888, kXiao = 3008, kXie = 3034, kYang = 3185,
              kYe = 3217, kYi = 3222, kYin = 3283, kYou = 3334, kYu = 3353, kYu2 = 3370,
              kYue = 3417, kZhang = 3514, kZhe = 3544, kZheng = 3574, kZhi = 3578,
              kZhi2 = 3599, kZhong = 3619, kZhou = 3631, kZhou2 = 3632, kZhu = 3666,
              kZhuang = 3680, kYun = 4031, kChi = 4640, kEr = 657;
constexpr int kOne = kFirstDigit + 1;
constexpr int Digit(int d) { return kFirstDigit + d; }
// Characters only the shape rules name.
constexpr int kZhi3 = 3588, kShen = 2423, kYiHook = 3245;  // 直 申 乙
}  // namespace code

// Code classes of the rules.
inline bool IsHanzi(int c) { return c >= 0 && c < kFirstDigit; }
inline bool IsLevel1(int c) { return c >= 0 && c < kLevel1Classes; }
inline bool IsDigit(int c) { return c >= kFirstDigit && c < kFirstDigit + 10; }
inline bool IsNarrow(int c) { return c == kFirstDigit || (c >= kFirstDigit + 2 && c <= 6755); }
inline bool IsOne(int c) { return c == code::kOne; }
// A digit or letter other than "1" (the shape rules' own class: 6721..6755 without 6722).
inline bool IsAlnumNotOne(int c) { return IsNarrow(c); }
// One-byte characters: digits, letters and signs.
inline bool IsOneByte(int c) { return c >= kFirstDigit && c <= kCloseBracket; }
inline int DigitOf(int c) { return IsDigit(c) ? c - kFirstDigit : -1; }

// Running means of the feature codes of the digits accepted on the current field box.
struct LearnedDigits {
  std::array<Feature, 10> mean{};
  std::array<int, 10> count{};

  void Clear();
  void Fold(int digit, const Feature& f);
  int Distance(const Feature& f, int digit) const;  // learned_digit_distance
};

// learned_digit_template: folds the cell's feature code into the digit it was read as, when
// the range is one cell and the best code is a digit.
void learn_digit_template(LearnedDigits& learned, int first, int last, const Candidates& result,
                          const Feature& cellFeature);
int learned_digit_distance(const LearnedDigits& learned, const Feature& f, int digit);
int match_learned_3_or_8(const LearnedDigits& learned, const Feature& f);

// Image measures. count_holes closes diagonal gaps of the image in place first.
int count_holes(uint8_t* image, int width, int rows, int minSize);
void find_row_band(const uint8_t* image, int width, int rows, int* firstEmpty, int* nextInk);
int row_ink(const uint8_t* image, int width, int row);
int count_two_run_rows(const uint8_t* image, int stride, int rows, int len);
int has_wide_gap_lower_half(const uint8_t* image, int width, int height);
int has_right_waist(const uint8_t* image, int width, int height);

// The line values the shape and number rules read.
struct ShapeContext {
  int lastDigitWidth = 0;   // LDW
  int lastDigitHeight = 0;  // LDH
  int runWidth = 0;         // RW
  int charCount = 0;        // characters emitted on the line
  int lineIndex = 0;
  int prevCode = -1, prevDist = 500, prevWidth = 0;  // the last record
  int prev2Code = -1;                                // the one before it
  // Number rules: the range being read.
  int firstCellWidth = 0, firstCellHeight = 0;
  bool cellsEqualHeight = false;  // a two-cell range whose cells are equally high
  int fullColumns = 0;            // count_full_columns of a single cell
};

void fix_alnum_by_shape(int W, int H, Candidates& work, const uint8_t* image,
                        const ShapeContext& ctx);
void fix_digit_in_number(int first, int last, int W, int H, Candidates& work, uint8_t* image,
                         const Feature& feature, const LearnedDigits& learned,
                         const ShapeContext& ctx);

class LineCellState;

// The rule families of the first pass (CellRule): each answers 1 when it emitted or dropped
// (the position moved as the family says), 0 when it does not apply.
int single_cell_rules(LineCellState& st, int& position, int n);
int separated_cell_accept(LineCellState& st, int& position, int n);
int merge_five_six(LineCellState& st, int& position, int n);
int merge_four(LineCellState& st, int& position, int n);
int merge_three(LineCellState& st, int& position, int n);
int merge_pair(LineCellState& st, int& position, int n);
int merge_pair_late(LineCellState& st, int& position, int n);
int merge_pair_last(LineCellState& st, int& position, int n);
int month_pair_cut(LineCellState& st, int& position, int n);
int recut_pair(LineCellState& st, int& position, int n);
int seven_one_cut(LineCellState& st, int& position, int n);
int trim_rules(LineCellState& st, int& position, int n);

// First-character splits: the dispatcher and its members in the order it asks them.
int split_first_char(LineCellState& st, int& position, int n);
int split_halves(LineCellState& st, int& position, int n);
int split_profile(LineCellState& st, int& position, int n);
int split_low_peak_digit(LineCellState& st, int& position, int n);
int split_low_dip(LineCellState& st, int& position, int n);
int split_high_peak(LineCellState& st, int& position, int n);
int split_high_peak_late(LineCellState& st, int& position, int n);
int split_middle(LineCellState& st, int& position, int n);
int split_run_width(LineCellState& st, int& position, int n);
int split_digit_width(LineCellState& st, int& position, int n);
int split_square(LineCellState& st, int& position, int n);
int split_equal(LineCellState& st, int& position, int n);

// Digit-run splits.
int split_digits(LineCellState& st, int& position, int n);
int split_digit_pair(LineCellState& st, int& position, int n);
int split_digit_triple(LineCellState& st, int& position, int n);
int split_digit_half(LineCellState& st, int& position, int n);
int split_low_peak_run(LineCellState& st, int& position, int n);
int split_high_peak_digit(LineCellState& st, int& position, int n);
int split_low_dip_digit(LineCellState& st, int& position, int n);

// Date splits.
int split_dates(LineCellState& st, int& position, int n);
int split_one_before_date(LineCellState& st, int& position, int n);
int split_after_digit(LineCellState& st, int& position, int n);
int split_day_digit(LineCellState& st, int& position, int n);
int split_yi_ri(LineCellState& st, int& position, int n);
int split_leading_one(LineCellState& st, int& position, int n);
int split_half_two_run(LineCellState& st, int& position, int n);
int split_tail_digit(LineCellState& st, int& position, int n);
int split_month_after_year(LineCellState& st, int& position, int n);
int split_day_after_month(LineCellState& st, int& position, int n);

}  // namespace zdv::charrec
