// Vocabulary.h - the card-text word lists of the recogniser, in GBK, in their search order.
//
//   kSingleSurnames   375 surname characters in one string (a surname stands at an even offset)
//   kDoubleSurnames   33 two-character surnames
//   kNations          56 nation names without "族"; the index is the nation number
//   kProvinces        31 province names; the index is the province number
//   kCountyRows       one row of county and city names per province, in province order
//   kCountyPairs      county names of two characters kept as two strings, per province
//   kGuangxiPair      the pair "扶" / "绥" of 广西
//
// The lists are generated from data/vocabulary.txt by the build. The first-match rules of the
// parsing and the corrections depend on the order; the word searches are even-offset searches
// except in the county rows, which are searched as plain bytes.
#pragma once

namespace zdv::vocab {

struct CountyRow {
  const char* province;
  const char* const* names;
  int count;
};

struct CountyPair {
  const char* province;
  const char* first;
  const char* second;
};

constexpr int kMaxCountySearch = 128;  // a row is searched for at most its first 128 names

extern const char kSingleSurnames[];
extern const char* const kDoubleSurnames[];
extern const int kDoubleSurnameCount;
extern const char* const kNations[];
extern const int kNationCount;
extern const char* const kProvinces[];
extern const int kProvinceCount;
extern const CountyRow kCountyRows[];
extern const CountyPair kCountyPairs[];
extern const int kCountyPairCount;
extern const CountyPair kGuangxiPair;

}  // namespace zdv::vocab
