// The card kit's broad people hold only characters the recogniser reports: a name or an address
// with an excluded class could never read right, whatever the recogniser did.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "charrec/CodeSpace.h"
#include "charrec/DataFiles.h"
#include "platform/codepage.h"
#include "testkit/IdCard.h"

using namespace zdv::charrec;

namespace {

// The two-byte characters of a GBK text.
std::vector<std::string> WideCharacters(const std::string& gbk) {
  std::vector<std::string> out;
  for (size_t i = 0; i < gbk.size(); ++i)
    if (static_cast<unsigned char>(gbk[i]) >= 0x80 && i + 1 < gbk.size()) out.push_back(gbk.substr(i++, 2));
  return out;
}

}  // namespace

TEST(CardKitPeople, NamesAndAddressesHoldOnlyReportedClassesAndStayBroad) {
  CharDictionary dict;
  dict.SetModel(ModelConstants{});  // applies the excluded and re-admitted lists
  std::set<std::string> given, rareGiven;
  for (uint32_t seed = 1; seed <= 12000; ++seed) {
    const int generation = seed % 2 ? 1 : 2;
    const testkit::IdPerson p = testkit::MakePerson(seed, generation, testkit::PersonLists::kBroad);
    for (const auto& [field, utf8] : {std::pair{"name", p.name}, {"address", p.address}}) {
      const auto gbk = platform::Utf8ToGbk(utf8);
      ASSERT_TRUE(gbk) << seed << " " << field;
      for (const std::string& c : WideCharacters(*gbk)) {
        const int code = CodeOfText(c);
        ASSERT_GE(code, 0) << seed << " " << field << " " << utf8;
        EXPECT_FALSE(dict.Excluded(code))
            << "seed " << seed << " " << field << " " << utf8 << " holds "
            << platform::GbkToUtf8Lossy(c);
      }
    }
    // The given name: the characters after a surname of one (or, now and then, two).
    const std::vector<std::string> name = WideCharacters(*platform::Utf8ToGbk(p.name));
    for (size_t i = name.size() > 2 ? name.size() - 2 : 1; i < name.size(); ++i) {
      given.insert(name[i]);
      if (static_cast<unsigned char>(name[i][0]) >= 0xD8) rareGiven.insert(name[i]);
    }
  }
  // Broad otherwise: thousands of distinct given-name characters, hundreds of them rare.
  EXPECT_GT(given.size(), 2000u);
  EXPECT_GT(rareGiven.size(), 500u);
}
