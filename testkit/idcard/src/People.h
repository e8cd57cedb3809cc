// People.h - the card kit's lists of surnames, nations, regions and place-name characters, and the
// characters no card name prints (UTF-8).
#pragma once

namespace testkit::people {

struct Region {
  const char* code;      // six digits (a municipality's district) or four (a prefecture-level city)
  const char* province;  // "北京市", "湖北省", "广西壮族自治区"
  const char* name;      // the district or the city
};

extern const char* const kSingleSurnames;  // one character each
extern const char* const kDoubleSurnames[];
extern const int kDoubleSurnameCount;
extern const char* const kNations[];
extern const int kNationCount;
extern const Region kRegions[];
extern const int kRegionCount;
extern const char* const kPlaceCharacters;
extern const char* const kUnprintedInNames;  // characters no name is drawn with

}  // namespace testkit::people
